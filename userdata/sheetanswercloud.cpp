// The exercise answers' sheet entries in a cloud state.
#include "userdata/sheetanswer.h"

#include "userdata/userdatalog.h"

#include <QDebug>

namespace pgr {

namespace {

// The sheet flag that a loaded status gives the items.
QString sheetFlag(const QString& status)
{
    // A status other than these two, "normal" included, gives an empty flag, so its items carry no
    // mark. For "solved" and "verified" this is the reverse of sheetEntry(), which turns flag "S"
    // into "solved" and "verified" into "verified".
    if (status == QLatin1String("solved"))
        return QStringLiteral("S");
    if (status == QLatin1String("verified"))
        return QStringLiteral("verified");
    return QString();
}

} // namespace

// Maps the type a row is stored with to the type a cloud entry uses, for example "inputable" to
// "input". The way back is the chain of exType branches in saveV3ExercisesAnswersFromCloud(), so a
// new type has to be added in both places.
QString SheetAnswer::convertTypeFromCloud(QString type)
{
    static const QMap<QString, QString> types{
        {QStringLiteral("inputable"), QStringLiteral("input")},
        {QStringLiteral("selectable"), QStringLiteral("select")},
        {QStringLiteral("tickable"), QStringLiteral("tick")},
        {QStringLiteral("draggable"), QStringLiteral("drag")},
        {QStringLiteral("hidden"), QStringLiteral("hidden")},
        {QStringLiteral("hottext"), QStringLiteral("hottext")},
    };
    // A type outside the table, such as "sheet" or "scorm", gives an empty string, which
    // itemEntry() takes as "no item to write".
    return types.value(type);
}

QVariantMap SheetAnswer::toCloudQMap() const
{
    if (m_type == QLatin1String("sheet") || m_type == QLatin1String("scorm"))
        return sheetEntry();
    return itemEntry();
}

// Groups the sheet's rows by m_parentPgrId into exercises, each with its list of items, and
// derives one status for the whole sheet from the flags of the rows.
QVariantMap SheetAnswer::sheetEntry() const
{
    QVariantMap entry;
    entry.insert(QStringLiteral("sheet_id"), m_pgrId);
    QString status = QStringLiteral("normal");
    // Only this book's rows: another book sharing the sheet's pgrids has its own entry,
    // and so do the rows naming no book (with the header naming none).
    const QList<SheetAnswer> rows = findForEntryBySheet(m_pgrId, m_volumeIsbn, m_type == QLatin1String("sheet"));
    // Being a QMap, it hands the exercises out sorted by their id, whatever the order of the rows.
    QMap<QString, QVariantMap> exercises;
    for (const SheetAnswer& row : rows) {
        // The header is described by the entry itself, and a deleted row must not come back
        // through the cloud.
        if (row.m_type == QLatin1String("sheet") || row.m_recStatus == QLatin1String("D"))
            continue;
        // A SCORM activity has one row and no items: its answer goes in whole as "exercise_items",
        // a string where the other types have a list. fromCloudQMap() reads it back the same way.
        if (row.m_type == QLatin1String("scorm")) {
            exercises.insert(m_pgrId, {{QStringLiteral("exercise_id"), m_pgrId},
                                       {QStringLiteral("exercise_type"), QStringLiteral("scorm")},
                                       {QStringLiteral("exercise_items"), row.m_userAnswer}});
            continue;
        }
        QVariantMap exercise = exercises.value(row.m_parentPgrId);
        // An empty map means this is the first row of the exercise, and that row's type becomes
        // the type of the whole exercise.
        if (exercise.isEmpty()) {
            exercise.insert(QStringLiteral("exercise_id"), row.m_parentPgrId);
            exercise.insert(QStringLiteral("exercise_type"), convertTypeFromCloud(row.m_type));
            exercise.insert(QStringLiteral("exercise_items"), QVariantList());
        }
        // The status carries over from row to row: a flag not named here leaves it as it was, so
        // the last row with a known flag decides. Flags "S", "", "OK" in that order end as
        // "verified".
        if (row.m_flags == QLatin1String("S"))
            status = QStringLiteral("solved");
        else if (row.m_flags == QLatin1String("OK") || row.m_flags == QLatin1String("KO") ||
                 row.m_flags == QLatin1String("verified"))
            status = QStringLiteral("verified");
        // On a hidden item flag "S" means the item is shown, not that the sheet is solved, so the
        // status just taken from it must not stand.
        if (row.m_type == QLatin1String("hidden"))
            status = QStringLiteral("normal");
        // The maps and lists are values, so the extended list has to be put back into the
        // exercise, and the exercise into the map, or the new item would be lost.
        QVariantList items = exercise.value(QStringLiteral("exercise_items")).toList();
        items.append(row.itemEntry());
        exercise.insert(QStringLiteral("exercise_items"), items);
        exercises.insert(row.m_parentPgrId, exercise);
    }
    entry.insert(QStringLiteral("status"), status);
    QVariantList list;
    for (const QVariantMap& exercise : std::as_const(exercises))
        list.append(exercise);
    entry.insert(QStringLiteral("exercises"), list);
    return entry;
}

QVariantMap SheetAnswer::itemEntry() const
{
    QVariantMap item;
    const QString type = convertTypeFromCloud(m_type);
    if (type.isEmpty())
        return item;
    // For example "c1:12,20:a, b:c" is cut at the first comma into "c1:12" and "20:a, b:c", giving
    // choice "c1", start "12", end "20" and text "a, b:c".
    if (type == QLatin1String("hottext")) {
        // "[choice:]start,end[:text]": the selected text is everything after the
        // first colon behind the end position, commas and colons included.
        const qsizetype comma = m_userAnswer.indexOf(QLatin1Char(','));
        QString startPart = comma < 0 ? m_userAnswer : m_userAnswer.left(comma);
        QString endPart = comma < 0 ? QString() : m_userAnswer.mid(comma + 1);
        // The last colon is the one before the number, so a choice may itself contain colons.
        const qsizetype startColon = startPart.lastIndexOf(QLatin1Char(':'));
        if (startColon >= 0) {
            item.insert(QStringLiteral("choice"), startPart.left(startColon));
            startPart = startPart.mid(startColon + 1);
        }
        item.insert(QStringLiteral("start"), startPart);
        const qsizetype endColon = endPart.indexOf(QLatin1Char(':'));
        if (endColon >= 0) {
            item.insert(QStringLiteral("text"), endPart.mid(endColon + 1));
            endPart = endPart.left(endColon);
        }
        item.insert(QStringLiteral("end"), endPart);
        // A span is written without its "item" id. The load finds it again by its exercise and its
        // answer text instead.
        return item;
    }
    item.insert(QStringLiteral("item"), m_pgrId);
    if (type == QLatin1String("input")) {
        item.insert(QStringLiteral("text"), m_userAnswer);
    } else if (type == QLatin1String("select")) {
        item.insert(QStringLiteral("selection"), m_textAnswer);
    } else if (type == QLatin1String("tick")) {
        item.insert(QStringLiteral("checked"), m_userAnswer == QLatin1String("Y"));
    } else if (type == QLatin1String("drag")) {
        // Three pieces lose the first and keep the position: "a,10,20" becomes "10,20". A row
        // loaded from the cloud already holds just the position and passes unchanged.
        QStringList pieces = m_userAnswer.split(QLatin1Char(','));
        if (pieces.size() == 3)
            pieces.removeFirst();
        item.insert(QStringLiteral("pos"), pieces.join(QLatin1Char(',')));
    } else if (type == QLatin1String("hidden")) {
        // Only flag "S", in either case, counts as shown; "U" or no flag gives hidden = true. The
        // load stores "U" and "S" to match.
        item.insert(QStringLiteral("hidden"), m_flags.toUpper() != QLatin1String("S"));
    }
    return item;
}

// Turns one sheet entry into rows: a SCORM entry becomes a single row saved here, any other goes
// on to saveV3ExercisesAnswersFromCloud() for the header and its items. An entry without
// "sheet_id" is skipped and counts as success.
bool SheetAnswer::fromCloudQMap(QMap<QString, QVariant> entry, QString unit, bool statusAsFlags, QDateTime time)
{
    if (!entry.contains(QStringLiteral("sheet_id")))
        return true;
    const QString sheetId = entry.value(QStringLiteral("sheet_id")).toString();
    if (getId() == -1) {
        // A blank value stands for the book's stored header when there is one, so
        // a state loaded twice keeps one header per sheet and book; a header of
        // another book, or naming none, stays that book's.
        const QList<SheetAnswer> stored = findByPgrIdOfBookOnly(sheetId, m_volumeIsbn);
        if (!stored.isEmpty()) {
            const QString isbn = m_volumeIsbn;
            *this = stored.first();
            // The assignment replaced all the fields with the stored ones, so the ISBN the caller
            // set is put back; the item rows take theirs from it.
            m_volumeIsbn = isbn;
        }
    }
    setPgrId(sheetId);
    m_sheetPgrId = sheetId;
    m_unitPgrId = unit;
    const QVariantList exercises = entry.value(QStringLiteral("exercises")).toList();
    // The first exercise alone decides whether the whole entry is a SCORM activity.
    if (!exercises.isEmpty() &&
        exercises.first().toMap().value(QStringLiteral("exercise_type")).toString() == QLatin1String("scorm")) {
        m_type = QStringLiteral("scorm");
        m_userAnswer = exercises.first().toMap().value(QStringLiteral("exercise_items")).toString();
        return save(time);
    }
    return saveV3ExercisesAnswersFromCloud(entry, statusAsFlags, time);
}

// Saves this object as the sheet's header, then one row per item. It relies on fromCloudQMap()
// having set the pgrid, the unit and the book, and it returns false at the first row that fails,
// without trying the rest.
bool SheetAnswer::saveV3ExercisesAnswersFromCloud(QMap<QString, QVariant> entry, bool statusAsFlags, QDateTime time)
{
    const QString status = entry.value(QStringLiteral("status")).toString();
    const QString flag = sheetFlag(status);
    const QString sheetId = entry.value(QStringLiteral("sheet_id")).toString();

    // The items belong to the header's book: they are looked up, and new ones
    // stored, in that book only (books that share a unit share its pgrids); the
    // header naming no book has items naming none.
    const QString isbn = m_volumeIsbn;

    m_parentPgrId = sheetId;
    m_type = QStringLiteral("sheet");
    m_flags = statusAsFlags ? status : flag;
    // The header goes first, so no item is written for a sheet whose header could not be stored.
    if (!save(time))
        return false;

    const QVariantList exercises = entry.value(QStringLiteral("exercises")).toList();
    for (const QVariant& exerciseValue : exercises) {
        const QVariantMap exercise = exerciseValue.toMap();
        const QString exType = exercise.value(QStringLiteral("exercise_type")).toString();
        const QString exId = exercise.value(QStringLiteral("exercise_id")).toString();
        const QVariantList items = exercise.value(QStringLiteral("exercise_items")).toList();
        for (const QVariant& itemValue : items) {
            const QVariantMap item = itemValue.toMap();
            SheetAnswer answerRow;
            QString answer;
            if (exType == QLatin1String("hottext")) {
                // Rebuilds the string that itemEntry() takes apart, in the same order: choice
                // "c1", start "12", end "20" and text "a" give "c1:12,20:a". The comparison below
                // needs the exact same text.
                answer = item.value(QStringLiteral("start")).toString() + QLatin1Char(',') +
                         item.value(QStringLiteral("end")).toString();
                if (item.contains(QStringLiteral("choice")) && !item.value(QStringLiteral("choice")).isNull())
                    answer = item.value(QStringLiteral("choice")).toString() + QLatin1Char(':') + answer;
                if (item.contains(QStringLiteral("text")) && !item.value(QStringLiteral("text")).isNull())
                    answer += QLatin1Char(':') + item.value(QStringLiteral("text")).toString();
                // A span loaded before keeps its row: loading the same state
                // again must not mark the span twice.
                bool reused = false;
                for (const SheetAnswer& existing : findAnswerBySheetPgrId(sheetId)) {
                    // The search by sheet does not filter by book, so the ISBN is compared here;
                    // without it a span of another edition would be taken over.
                    if (existing.m_volumeIsbn == isbn && existing.m_type == QLatin1String("hottext") &&
                        existing.m_parentPgrId == exId && existing.m_userAnswer == answer) {
                        answerRow = existing;
                        reused = true;
                        break;
                    }
                }
                answerRow.m_type = QStringLiteral("hottext");
                // The entry has no id for a span, so a new row needs one made here, while a reused
                // row keeps its own.
                if (!reused)
                    answerRow.setPgrId(newPgrId());
                answerRow.m_flags = flag;
            } else {
                const QString itemId = item.value(QStringLiteral("item")).toString();
                const QList<SheetAnswer> found = findByPgrIdOfBookOnly(itemId, isbn);
                // The row found is copied whole and then changed, so fields not set below keep
                // their stored values. With no row in this book a blank one starts with the item's
                // id.
                if (found.isEmpty())
                    answerRow.setPgrId(itemId);
                else
                    answerRow = found.first();
                if (exType == QLatin1String("input")) {
                    answerRow.m_type = QStringLiteral("inputable");
                    answer = item.value(QStringLiteral("text")).toString();
                    answerRow.m_flags = statusAsFlags ? status : flag;
                } else if (exType == QLatin1String("select")) {
                    answerRow.m_type = QStringLiteral("selectable");
                    answer = item.value(QStringLiteral("selection")).toString();
                    answerRow.m_flags = flag;
                } else if (exType == QLatin1String("tick")) {
                    answerRow.m_type = QStringLiteral("tickable");
                    answer = item.value(QStringLiteral("checked")).toBool() ? QStringLiteral("Y") : QString();
                    answerRow.m_flags = statusAsFlags ? status : flag;
                } else if (exType == QLatin1String("drag")) {
                    answerRow.m_type = QStringLiteral("draggable");
                    answer = item.value(QStringLiteral("pos")).toString();
                    answerRow.m_flags = flag;
                } else if (exType == QLatin1String("hidden")) {
                    answerRow.m_type = QStringLiteral("hidden");
                    // The status of the sheet plays no part here: the flag holds only whether the
                    // item is still covered, and the answer stays empty.
                    answerRow.m_flags =
                        item.value(QStringLiteral("hidden")).toBool() ? QStringLiteral("U") : QStringLiteral("S");
                }
            }
            // Both fields get the answer because itemEntry() reads a selection from m_textAnswer
            // and the other types from m_userAnswer.
            answerRow.m_userAnswer = answer;
            answerRow.m_textAnswer = answer;
            answerRow.m_sheetPgrId = sheetId;
            // Set on reused rows too, so a stored answer follows its exercise and unit when the
            // entry names different ones.
            answerRow.m_parentPgrId = exId;
            answerRow.m_unitPgrId = m_unitPgrId;
            answerRow.m_volumeIsbn = isbn;
            if (!answerRow.save(time)) {
                qCWarning(lcUserdata) << "could not store the answer" << answerRow.getPgrId() << "of sheet" << sheetId;
                return false;
            }
        }
    }
    return true;
}

} // namespace pgr
