// The answers of a sheet's items: found or created while the sheet is read, changed
// in memory by the items, written back when they changed.
#include "sheets/sheetconfig.h"

#include "foundation/dbconfig.h"
#include "foundation/dbsavepoint.h"
#include "sheets/sheetslog.h"

#include <QDateTime>

namespace pgr {

SheetConfig::StoredValue SheetConfig::storedValue(const SheetAnswer& answer)
{
    return {answer.getFlags(), answer.getUserAnswer(), answer.getTextAnswer()};
}

void SheetConfig::attachAnswer(const SheetItem& item, const QString& type, const QString& flags,
                               const QString& parentPgrid)
{
    pendingAnswers.append({item, type, flags, parentPgrid});
}

void SheetConfig::attachAnswers()
{
    const QList<PendingAnswer> pending = std::exchange(pendingAnswers, {});
    if (pending.isEmpty())
        return;
    // An item without pgrid shares the row stored under the empty pgrid: the text
    // must be empty, not null, or SQL stores and compares it as NULL and every
    // reading would add a row.
    const auto storedPgrid = [](const SheetItem& item) {
        return Model::cleanPgrId(item.pgrid.isNull() ? QStringLiteral("") : item.pgrid);
    };
    QStringList pgrids;
    for (const PendingAnswer& entry : pending) {
        const QString pgrid = storedPgrid(entry.item);
        if (!pgrids.contains(pgrid))
            pgrids.append(pgrid);
    }
    // Books that share a unit (an edition and its migrated edition) share its sheets'
    // pgrids: the answers are those of the book the sheet is opened in.
    const QString isbn = unit.getVolumeIsbn();
    QHash<QString, QList<SheetAnswer>> rowsByPgrid = SheetAnswer().findByPgrIds(pgrids, isbn);
    // A row written here also writes its sheet's header row, which the rows read
    // before do not show: after a write each item reads its rows itself.
    bool wrote = false;
    const QString sheet = Model::cleanPgrId(getSheetPgrId());
    for (const PendingAnswer& entry : pending) {
        const SheetItem& item = entry.item;
        const QString pgrid = storedPgrid(item);
        const QList<SheetAnswer> rows =
            wrote ? SheetAnswer().findByPgrIdAndIsbn(pgrid, isbn) : rowsByPgrid.value(pgrid);
        if (!rows.isEmpty()) {
            // Several rows may carry one pgrid (an item shared by sheets, a row deleted
            // by a cloud state): a live row of this sheet is the item's own.
            SheetAnswer found = rows.first();
            for (const SheetAnswer& row : rows) {
                if (row.getRecStatus() != QLatin1String("D") && row.getSheetPgrId() == sheet &&
                    row.getType() != QLatin1String("sheet")) {
                    found = row;
                    break;
                }
            }
            // A row naming no book (older data) opens in every book that shares the
            // sheet: this book reads it, and its first write makes a row of its own,
            // which the other books never see.
            if (!isbn.isEmpty() && found.getVolumeIsbn().isEmpty())
                found = found.copyForBook(isbn);
            answers.insert(item.pgrid, found);
            stored.insert(item.pgrid, storedValue(found));
            continue;
        }
        SheetAnswer answer;
        answer.setPgrId(pgrid);
        answer.setSheetPgrId(getSheetPgrId());
        answer.setUnitPgrId(getUnitPgrId());
        answer.setVolumeIsbn(isbn);
        answer.setParentPgrId(entry.parentPgrid.isNull() ? QStringLiteral("") : entry.parentPgrid);
        answer.setType(entry.type);
        answer.setFlags(entry.flags);
        if (!answer.save())
            qCWarning(lcSheets) << "sheet" << getSheetPgrId() << "could not store the answer of item" << item.pgrid;
        wrote = true;
        answers.insert(item.pgrid, answer);
        stored.insert(item.pgrid, storedValue(answer));
    }
}

void SheetConfig::attachPendingAnswers() const
{
    if (!pendingAnswers.isEmpty())
        const_cast<SheetConfig*>(this)->attachAnswers();
}

SheetAnswer& SheetConfig::answerOf(const SheetItem& item)
{
    attachPendingAnswers();
    const auto it = answers.find(item.pgrid);
    if (it == answers.end())
        throw QStringLiteral("SheetAnswer not found: ") + item.pgrid;
    return it.value();
}

const SheetAnswer& SheetConfig::answerOf(const SheetItem& item) const
{
    attachPendingAnswers();
    const auto it = answers.constFind(item.pgrid);
    if (it == answers.cend())
        throw QStringLiteral("SheetAnswer not found: ") + item.pgrid;
    return it.value();
}

QString SheetConfig::getAnswerFlag(const SheetItem& item) const
{
    return answerOf(item).getFlags();
}

void SheetConfig::setAnswerFlag(const SheetItem& item, const QString& flags)
{
    answerOf(item).setFlags(flags);
}

QString SheetConfig::getAnswerText(const SheetItem& item) const
{
    return answerOf(item).getUserAnswer();
}

void SheetConfig::setAnswerText(const SheetItem& item, const QString& userAnswer, const QString& textAnswer)
{
    SheetAnswer& answer = answerOf(item);
    answer.setUserAnswer(userAnswer);
    answer.setTextAnswer(textAnswer);
}

bool SheetConfig::saveAnswers()
{
    // Only what changed is written: an update stamps the row with a new time and the
    // status "U", which the cloud states take for a change of the user's. Answers not
    // used yet are found (or their rows made) first, as at any use.
    attachPendingAnswers();
    QList<QString> changed;
    for (auto it = answers.cbegin(); it != answers.cend(); ++it) {
        if (storedValue(it.value()) != stored.value(it.key()))
            changed.append(it.key());
    }
    if (changed.isEmpty())
        return true;
    // The sessions of users end with their open sheets saved first: a sheet still
    // open once its user's database has closed writes nowhere.
    if (!database.current()) {
        qCWarning(lcSheets) << "sheet" << getSheetPgrId()
                            << "is still open after its database closed:" << changed.size() << "answers not written";
        return true;
    }
    // All of them or none: a sheet whose answers cannot all be stored (a full disk)
    // keeps them in memory as they are, to be written at the next save, and the
    // rows stay as they were.
    QHash<QString, SheetAnswer> before;
    for (const QString& pgrid : std::as_const(changed))
        before.insert(pgrid, answers.value(pgrid));
    DbSavepoint savepoint(QStringLiteral("sheet_answers"));
    bool saved = savepoint.ok();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QString& pgrid : std::as_const(changed)) {
        if (!saved)
            break;
        saved = answers[pgrid].save(now) && savepoint.holds();
        if (!saved)
            qCWarning(lcSheets) << "sheet" << getSheetPgrId() << "could not save the answer of item" << pgrid;
    }
    if (!saved || !savepoint.release()) {
        savepoint.rollback();
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            answers.insert(it.key(), it.value());
        qCWarning(lcSheets) << "sheet" << getSheetPgrId() << "could not store its" << changed.size()
                            << "changed answers: none was written";
        return false;
    }
    for (const QString& pgrid : std::as_const(changed))
        stored.insert(pgrid, storedValue(answers.value(pgrid)));
    qCDebug(lcSheets) << "sheet" << getSheetPgrId() << "saved" << changed.size() << "answers";
    return true;
}

} // namespace pgr
