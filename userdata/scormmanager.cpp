#include "userdata/scormmanager.h"

#include "userdata/sheetanswer.h"

ScormDataModel ScormManager::load(const QMap<QString, QVariant>& map)
{
    const QString pgrid = map.value(QStringLiteral("pgrid")).toString();
    const QString url = map.value(QStringLiteral("assetAbsolutePath")).toString();
    const QString unit = map.value(QStringLiteral("unitPgrid")).toString();
    const QString isbn = map.value(QStringLiteral("isbn")).toString();
    const QList<pgr::SheetAnswer> rows = pgr::SheetAnswer().findBySheetPgrIdAndIsbn(pgrid, isbn);
    const QString data = rows.isEmpty() ? QString() : rows.first().getUserAnswer();
    return ScormDataModel(isbn, unit, pgrid, url, data);
}

void ScormManager::save(ScormDataModel model)
{
    // Stored as the finders look it up: trimmed, without braces. Books that share a
    // unit share its activities' pgrids: each book keeps its own row.
    const QString pgrid = pgr::Model::cleanPgrId(model.id());
    const QList<pgr::SheetAnswer> rows = pgr::SheetAnswer().findBySheetPgrIdAndIsbn(pgrid, model.isbn());
    pgr::SheetAnswer answer;
    if (!rows.isEmpty())
        answer = rows.first();
    else
        answer.setPgrId(pgrid);
    answer.setSheetPgrId(pgrid);
    answer.setUnitPgrId(model.unitPgrid());
    answer.setVolumeIsbn(model.isbn());
    answer.setUserAnswer(model.data());
    answer.setType(QStringLiteral("scorm"));
    answer.save();
}
