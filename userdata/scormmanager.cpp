#include "userdata/scormmanager.h"

#include "userdata/sheetanswer.h"

ScormDataModel ScormManager::load(const QMap<QString, QVariant>& map)
{
    const QString pgrid = map.value(QStringLiteral("pgrid")).toString();
    const QString url = map.value(QStringLiteral("assetAbsolutePath")).toString();
    const QString unit = map.value(QStringLiteral("unitPgrid")).toString();
    const QString isbn = map.value(QStringLiteral("isbn")).toString();
    const QList<pgr::SheetAnswer> rows = pgr::SheetAnswer().findBySheetPgrId(pgrid);
    const QString data = rows.isEmpty() ? QString() : rows.first().getUserAnswer();
    return ScormDataModel(isbn, unit, pgrid, url, data);
}

void ScormManager::save(ScormDataModel model)
{
    const QList<pgr::SheetAnswer> rows = pgr::SheetAnswer().findBySheetPgrId(model.id());
    pgr::SheetAnswer answer;
    if (!rows.isEmpty())
        answer = rows.first();
    else
        answer.setPgrId(model.id());
    answer.setSheetPgrId(model.id());
    answer.setUnitPgrId(model.unitPgrid());
    answer.setVolumeIsbn(model.isbn());
    answer.setUserAnswer(model.data());
    answer.setType(QStringLiteral("scorm"));
    answer.save();
}
