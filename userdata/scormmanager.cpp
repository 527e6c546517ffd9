#include "userdata/scormmanager.h"

#include "userdata/sheetanswer.h"
#include "userdata/userdatalog.h"

#include <QDebug>

namespace {

// The stored state of the activity `pgrid` in the book `isbn`: the book's own row,
// else a row stored before states carried their book (which every book sharing the
// unit opens until it saves a state of its own); none of another book.
QList<pgr::SheetAnswer> scormRows(const QString& pgrid, const QString& isbn, bool ownOnly)
{
    QList<pgr::SheetAnswer> rows;
    for (const pgr::SheetAnswer& row : pgr::SheetAnswer().findBySheetPgrIdAndIsbn(pgrid, isbn)) {
        if (row.getVolumeIsbn() == isbn || (!ownOnly && row.getVolumeIsbn().isEmpty()))
            rows.append(row);
    }
    return rows;
}

} // namespace

ScormDataModel ScormManager::load(const QMap<QString, QVariant>& map)
{
    const QString pgrid = map.value(QStringLiteral("pgrid")).toString();
    const QString url = map.value(QStringLiteral("assetAbsolutePath")).toString();
    const QString unit = map.value(QStringLiteral("unitPgrid")).toString();
    const QString isbn = map.value(QStringLiteral("isbn")).toString();
    // Books that share a unit share its activities' pgrids: without the book the
    // state would be any book's, so none is given.
    if (isbn.isEmpty()) {
        qCWarning(lcUserdata).noquote() << "the SCORM activity" << pgrid << "came without its book: no state is given";
        return ScormDataModel(isbn, unit, pgrid, url, QString());
    }
    const QList<pgr::SheetAnswer> rows = scormRows(pgr::Model::cleanPgrId(pgrid), isbn, false);
    const QString data = rows.isEmpty() ? QString() : rows.first().getUserAnswer();
    return ScormDataModel(isbn, unit, pgrid, url, data);
}

void ScormManager::save(ScormDataModel model)
{
    if (model.isbn().isEmpty()) {
        qCWarning(lcUserdata).noquote() << "the state of the SCORM activity" << model.id()
                                        << "came without its book: not stored";
        return;
    }
    // Stored as the finders look it up: trimmed, without braces. Books that share a
    // unit share its activities' pgrids: each book keeps its own row, and a row
    // stored before states carried their book stays the other books'.
    const QString pgrid = pgr::Model::cleanPgrId(model.id());
    const QList<pgr::SheetAnswer> rows = scormRows(pgrid, model.isbn(), true);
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
