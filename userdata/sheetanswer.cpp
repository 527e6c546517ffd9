#include "userdata/sheetanswer.h"

#include "foundation/preparedstatements.h"
#include "userdata/recordsql.h"
#include "userdata/statemeta.h"
#include "userdata/userdatalog.h"

#include <QDebug>
#include <QSet>
#include <QSqlError>

#include <algorithm>

namespace pgr {

namespace {

const QString kSheetAnswerTable = QStringLiteral("ZSHEETANSWER");

// The rows of the book bound to :ISBN. Rows written before answers carried their
// book name none: whichever book reads them finds them (ofTheBook() below).
const QString kOfTheBook = QStringLiteral("(ZVOLUMEISBN=:ISBN OR IFNULL(ZVOLUMEISBN, '')='')");

// Of the rows read for the book `isbn` (its own and those naming no book), the
// book's own, and a row naming no book only for a pgrid of which the book has no
// row of its own. A row without a book is older data that every book sharing the
// sheet opens; the first book that writes it writes a row of its own, which from
// then on is that book's answer, while the older row stays the others'.
QList<SheetAnswer> ofTheBook(const QList<SheetAnswer>& rows, const QString& isbn)
{
    if (isbn.isEmpty())
        return rows;
    QSet<QString> own;
    for (const SheetAnswer& row : rows) {
        if (row.getVolumeIsbn() == isbn)
            own.insert(row.getPgrId());
    }
    if (own.isEmpty())
        return rows;
    QList<SheetAnswer> result;
    for (const SheetAnswer& row : rows) {
        if (row.getVolumeIsbn() == isbn || !own.contains(row.getPgrId()))
            result.append(row);
    }
    return result;
}

bool isHeaderType(const QString& type)
{
    return type == QLatin1String("sheet") || type == QLatin1String("scorm");
}

} // namespace

SheetAnswer::SheetAnswer() : Model(-1, kSheetAnswerTable) {}

SheetAnswer::SheetAnswer(int key) : Model(key, kSheetAnswerTable) {}

SheetAnswer::~SheetAnswer() = default;

void SheetAnswer::setPgrId(const QString& value)
{
    m_pgrId = cleanPgrId(value);
}

QVariantMap SheetAnswer::toQMap() const
{
    QVariantMap map;
    map.insert(QStringLiteral("id"), getId());
    map.insert(QStringLiteral("pgrId"), m_pgrId);
    map.insert(QStringLiteral("sheetPgrId"), m_sheetPgrId);
    map.insert(QStringLiteral("userAnswer"), m_userAnswer);
    map.insert(QStringLiteral("flags"), m_flags);
    map.insert(QStringLiteral("parentPgrId"), m_parentPgrId);
    map.insert(QStringLiteral("recStatus"), m_recStatus);
    map.insert(QStringLiteral("type"), m_type);
    map.insert(QStringLiteral("unitPgrId"), m_unitPgrId);
    map.insert(QStringLiteral("volumeIsbn"), m_volumeIsbn);
    // The chosen option's text of a drop-down choice: without it a restored choice
    // shows its index but not its text.
    map.insert(QStringLiteral("textAnswer"), m_textAnswer);
    return map;
}

void SheetAnswer::fromQMap(const QMap<QString, QVariant>& map)
{
    auto text = [&map](const char* key) { return map.value(QString::fromLatin1(key)).toString(); };
    setPgrId(text("pgrId"));
    m_sheetPgrId = text("sheetPgrId");
    m_userAnswer = text("userAnswer");
    m_flags = text("flags");
    m_parentPgrId = text("parentPgrId");
    m_recStatus = text("recStatus");
    m_type = text("type");
    m_unitPgrId = text("unitPgrId");
    m_volumeIsbn = text("volumeIsbn");
    if (map.contains(QStringLiteral("textAnswer")))
        m_textAnswer = text("textAnswer");
}

bool SheetAnswer::save(const QDateTime& time)
{
    if (!isHeaderType(m_type) && !updateSheet(time))
        return false;
    QVariantMap binds{
        {QStringLiteral(":PGRID"), m_pgrId},
        {QStringLiteral(":SHEETPGRID"), m_sheetPgrId},
        {QStringLiteral(":USERANSWER"), m_userAnswer},
        {QStringLiteral(":FLAGS"), m_flags},
        {QStringLiteral(":UNITPGRID"), m_unitPgrId},
        {QStringLiteral(":TYPE"), m_type},
        {QStringLiteral(":PARENTPGRID"), m_parentPgrId},
        {QStringLiteral(":LASTUPDATE"), records::timeValue(time)},
        {QStringLiteral(":VOLUMEISBN"), m_volumeIsbn},
        {QStringLiteral(":ZTEXTANSWER"), m_textAnswer},
    };
    QSqlQuery query = newQuery();
    if (getId() == -1) {
        m_recStatus = QStringLiteral("C");
        m_created = time;
        binds.insert(QStringLiteral(":RECSTATUS"), m_recStatus);
        binds.insert(QStringLiteral(":CREATED"), records::timeValue(time));
        return insertRow(
            QStringLiteral("INSERT INTO ZSHEETANSWER (ZPGRID, ZSHEETPGRID, ZUSERANSWER, ZFLAGS, ZUNITPGRID, ZTYPE, "
                           "ZPARENTPGRID, ZLASTUPDATE, ZRECSTATUS, ZVOLUMEISBN, ZCREATED, ZTEXTANSWER) VALUES (:PGRID, "
                           ":SHEETPGRID, :USERANSWER, :FLAGS, :UNITPGRID, :TYPE, :PARENTPGRID, :LASTUPDATE, "
                           ":RECSTATUS, :VOLUMEISBN, :CREATED, :ZTEXTANSWER)"),
            binds);
    }
    m_recStatus = QStringLiteral("U");
    binds.insert(QStringLiteral(":RECSTATUS"), m_recStatus);
    binds.insert(QStringLiteral(":PK"), getId());
    return execBound(query,
                     QStringLiteral("UPDATE ZSHEETANSWER SET ZPGRID=:PGRID, ZSHEETPGRID=:SHEETPGRID, "
                                    "ZUSERANSWER=:USERANSWER, ZFLAGS=:FLAGS, ZUNITPGRID=:UNITPGRID, ZTYPE=:TYPE, "
                                    "ZPARENTPGRID=:PARENTPGRID, ZLASTUPDATE=:LASTUPDATE, ZRECSTATUS=:RECSTATUS, "
                                    "ZVOLUMEISBN=:VOLUMEISBN, ZTEXTANSWER=:ZTEXTANSWER WHERE Z_PK=:PK"),
                     binds);
}

bool SheetAnswer::save()
{
    return save(QDateTime::currentDateTimeUtc());
}

bool SheetAnswer::updateSheet(const QDateTime& time)
{
    // The header of this row's own book: another book sharing the sheet's pgrid
    // keeps its header as it is, and so does a header naming no book (older data
    // that the other books still open). A row naming no book updates such a header.
    const QList<SheetAnswer> found = findByPgrIdOfBookOnly(m_sheetPgrId, m_volumeIsbn);
    // A book's first answer in a sheet whose header names no book: its own header
    // starts as a copy of that one.
    const QList<SheetAnswer> older =
        found.isEmpty() && !m_volumeIsbn.isEmpty() ? findByPgrIdOfBookOnly(m_sheetPgrId, QString()) : found;
    SheetAnswer header;
    if (found.isEmpty() && !older.isEmpty() && older.first().m_type == QLatin1String("sheet")) {
        header = older.first().copyForBook(m_volumeIsbn);
        if (header.m_unitPgrId.isEmpty())
            header.m_unitPgrId = m_unitPgrId;
    } else if (found.isEmpty()) {
        header.m_type = QStringLiteral("sheet");
        header.setPgrId(m_sheetPgrId);
        header.m_sheetPgrId = m_sheetPgrId;
        header.m_parentPgrId = m_sheetPgrId;
        header.m_unitPgrId = m_unitPgrId;
        header.m_volumeIsbn = m_volumeIsbn;
    } else {
        header = found.first();
    }
    return header.save(time);
}

bool SheetAnswer::remove(bool withSheet)
{
    m_recStatus = QStringLiteral("D");
    m_flags.clear();
    m_userAnswer.clear();
    m_textAnswer.clear();
    // The soft delete is a change like any other: it carries its time, so a
    // cloud state learns of it.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QSqlQuery query = newQuery();
    const bool ok = execBound(query,
                              QStringLiteral("UPDATE ZSHEETANSWER SET ZRECSTATUS=:ZRECSTATUS, ZFLAGS=:ZFLAGS, "
                                             "ZUSERANSWER=:ZUSERANSWER, ZTEXTANSWER=:ZTEXTANSWER, "
                                             "ZLASTUPDATE=:ZLASTUPDATE WHERE Z_PK=:PK"),
                              {{QStringLiteral(":ZRECSTATUS"), m_recStatus},
                               {QStringLiteral(":ZFLAGS"), m_flags},
                               {QStringLiteral(":ZUSERANSWER"), m_userAnswer},
                               {QStringLiteral(":ZTEXTANSWER"), m_textAnswer},
                               {QStringLiteral(":ZLASTUPDATE"), records::timeValue(now)},
                               {QStringLiteral(":PK"), getId()}});
    if (ok)
        m_lastUpdate = now;
    if (withSheet)
        deleteSheet();
    return ok;
}

void SheetAnswer::deleteSheet()
{
    // The live rows are read once and each is soft-deleted once: a row whose
    // update fails cannot bring the loop round again. Another book sharing the
    // sheet's pgrid keeps its rows, and so do the rows naming no book, which the
    // other books still open.
    QVariantMap binds{{QStringLiteral(":SHEET"), cleanPgrId(m_sheetPgrId)}};
    const QString book = records::bookCondition(binds, m_volumeIsbn);
    const QList<SheetAnswer> rows =
        findAll(records::liveCondition() + QStringLiteral(" AND ZSHEETPGRID=:SHEET AND ") + book, binds);
    for (SheetAnswer row : rows)
        row.remove(false);
}

bool SheetAnswer::removeAnswer()
{
    return Model::remove();
}

bool SheetAnswer::removeAll(bool withDeleted)
{
    return records::deleteRows(QStringLiteral("ZSHEETANSWER"), withDeleted, QStringLiteral("sheet answers"));
}

bool SheetAnswer::removeAllFromIsbn(const QString& isbn)
{
    return records::deleteRowsOfIsbn(QStringLiteral("ZSHEETANSWER"), QStringLiteral("ZVOLUMEISBN"), isbn);
}

template <class Row> bool SheetAnswer::readRows(const QString& clause, const QVariantMap& binds, Row row) const
{
    const QString sql =
        QStringLiteral("SELECT Z_PK, ZPGRID, ZSHEETPGRID, ZUSERANSWER, ZFLAGS, ZUNITPGRID, ZTYPE, "
                       "ZPARENTPGRID, ZRECSTATUS, ZVOLUMEISBN, ZLASTUPDATE, ZTEXTANSWER, ZCREATED FROM ") +
        getTableName() + clause;
    ReusedQuery reused(sql);
    QSqlQuery& query = reused.query();
    if (!reused.exec(binds)) {
        qCDebug(lcUserdata).noquote() << "error querying for sheet answers (" + query.lastError().text() + ")";
        qCDebug(lcUserdata).noquote() << sql;
        return false;
    }
    while (query.next()) {
        SheetAnswer a(query.value(0).toInt());
        const QString pgrid = query.value(1).toString();
        a.setPgrId(pgrid);
        a.m_sheetPgrId = query.value(2).toString();
        a.m_userAnswer = query.value(3).toString();
        a.m_flags = query.value(4).toString();
        a.m_unitPgrId = query.value(5).toString();
        a.m_type = query.value(6).toString();
        a.m_parentPgrId = query.value(7).toString();
        a.m_recStatus = query.value(8).toString();
        a.m_volumeIsbn = query.value(9).toString();
        a.m_lastUpdate = records::readTime(query.value(10));
        a.m_textAnswer = query.value(11).toString();
        a.m_created = records::readTime(query.value(12));
        row(pgrid, a);
    }
    return true;
}

QList<SheetAnswer> SheetAnswer::findAll(const QString& condition, const QVariantMap& binds) const
{
    QList<SheetAnswer> result;
    const QString where = condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition;
    readRows(where + QStringLiteral(" ORDER BY Z_PK ASC"), binds,
             [&result](const QString&, const SheetAnswer& answer) { result.append(answer); });
    return result;
}

QHash<QString, QList<SheetAnswer>> SheetAnswer::findByPgrIds(const QStringList& pgrIds, const QString& isbn) const
{
    QHash<QString, QList<SheetAnswer>> result;
    // A few hundred values per statement stay well below SQLite's limit of bound values.
    constexpr qsizetype chunk = 400;
    for (qsizetype start = 0; start < pgrIds.size(); start += chunk) {
        QStringList names;
        QVariantMap binds;
        QString ofTheBook;
        if (!isbn.isEmpty()) {
            ofTheBook = QStringLiteral(" AND ") + kOfTheBook;
            binds.insert(QStringLiteral(":ISBN"), isbn);
        }
        for (qsizetype i = start; i < std::min(pgrIds.size(), start + chunk); ++i) {
            const QString name = QStringLiteral(":P%1").arg(i - start);
            names.append(name);
            binds.insert(name, pgrIds.at(i));
        }
        readRows(QStringLiteral(" WHERE ZPGRID IN (") + names.join(QLatin1Char(',')) + QStringLiteral(")") + ofTheBook +
                     QStringLiteral(" ORDER BY Z_PK ASC"),
                 binds, [&result](const QString& pgrid, const SheetAnswer& answer) { result[pgrid].append(answer); });
    }
    for (auto it = result.begin(); it != result.end(); ++it)
        it.value() = ofTheBook(it.value(), isbn);
    return result;
}

QList<SheetAnswer> SheetAnswer::findAll() const
{
    return findAll(records::liveCondition());
}

QList<SheetAnswer> SheetAnswer::findByUnitPgrIdAndIsbn(const QString& unit, const QString& isbn) const
{
    if (!records::isUsableUnit(unit))
        return {};
    // Rows written before answers carried their book name none as NULL or as an
    // empty text: the empty ISBN finds both.
    QVariantMap binds;
    records::bindUnit(binds, unit);
    const QString book = records::bookCondition(binds, isbn);
    return findAll(records::liveCondition() + QStringLiteral(" AND ") + records::unitCondition() +
                       QStringLiteral(" AND ") + book,
                   binds);
}

QList<SheetAnswer> SheetAnswer::findToChangeUnitPgrId(const QString& unit, const QString& isbn) const
{
    if (!records::isUsableUnit(unit))
        return {};
    QVariantMap binds{{QStringLiteral(":ISBN"), isbn}};
    records::bindUnit(binds, unit);
    return findAll(records::unitCondition() + QStringLiteral(" AND ZVOLUMEISBN=:ISBN"), binds);
}

QList<SheetAnswer> SheetAnswer::findByPgrId(const QString& pgrId) const
{
    return findAll(QStringLiteral("ZPGRID=:PGRID"), {{QStringLiteral(":PGRID"), cleanPgrId(pgrId)}});
}

QList<SheetAnswer> SheetAnswer::findByPgrIdAndIsbn(const QString& pgrId, const QString& isbn) const
{
    if (isbn.isEmpty())
        return findByPgrId(pgrId);
    return ofTheBook(findAll(QStringLiteral("ZPGRID=:PGRID AND ") + kOfTheBook,
                             {{QStringLiteral(":PGRID"), cleanPgrId(pgrId)}, {QStringLiteral(":ISBN"), isbn}}),
                     isbn);
}

QList<SheetAnswer> SheetAnswer::findByPgrIdOfBookOnly(const QString& pgrId, const QString& isbn) const
{
    QVariantMap binds{{QStringLiteral(":PGRID"), cleanPgrId(pgrId)}};
    const QString book = records::bookCondition(binds, isbn);
    return findAll(QStringLiteral("ZPGRID=:PGRID AND ") + book, binds);
}

SheetAnswer SheetAnswer::copyForBook(const QString& isbn) const
{
    SheetAnswer copy;
    copy.setPgrId(m_pgrId);
    copy.m_sheetPgrId = m_sheetPgrId;
    copy.m_userAnswer = m_userAnswer;
    copy.m_textAnswer = m_textAnswer;
    copy.m_flags = m_flags;
    copy.m_unitPgrId = m_unitPgrId;
    copy.m_type = m_type;
    copy.m_parentPgrId = m_parentPgrId;
    copy.m_volumeIsbn = isbn;
    return copy;
}

QList<SheetAnswer> SheetAnswer::findOfBookBySheet(const QString& sheet, const QString& isbn, bool answersOnly) const
{
    QString condition = QStringLiteral("ZSHEETPGRID=:SHEET");
    QVariantMap binds{{QStringLiteral(":SHEET"), cleanPgrId(sheet)}};
    if (answersOnly)
        condition += QStringLiteral(" AND ZTYPE NOT IN ('sheet', 'scorm')");
    if (isbn.isEmpty())
        return findAll(records::liveCondition() + QStringLiteral(" AND ") + condition, binds);
    condition += QStringLiteral(" AND ") + kOfTheBook;
    binds.insert(QStringLiteral(":ISBN"), isbn);
    // The book's deleted rows count as its own: a row naming no book that the book
    // took away (a QTI mark reset in this book) stays away in this book, while the
    // other books still open it.
    QList<SheetAnswer> rows = ofTheBook(findAll(condition, binds), isbn);
    rows.removeIf([](const SheetAnswer& row) { return row.getRecStatus() == QLatin1String("D"); });
    return rows;
}

QList<SheetAnswer> SheetAnswer::findForEntryBySheet(const QString& sheet, const QString& isbn, bool answersOnly) const
{
    if (!isbn.isEmpty())
        return findOfBookBySheet(sheet, isbn, answersOnly);
    QVariantMap binds{{QStringLiteral(":SHEET"), cleanPgrId(sheet)}};
    QString condition =
        records::liveCondition() + QStringLiteral(" AND ZSHEETPGRID=:SHEET AND ") + records::bookCondition(binds, isbn);
    if (answersOnly)
        condition += QStringLiteral(" AND ZTYPE NOT IN ('sheet', 'scorm')");
    return findAll(condition, binds);
}

QList<SheetAnswer> SheetAnswer::findAnswerBySheetPgrId(const QString& sheet) const
{
    return findOfBookBySheet(sheet, QString(), true);
}

QList<SheetAnswer> SheetAnswer::findBySheetPgrId(const QString& sheet) const
{
    return findOfBookBySheet(sheet, QString(), false);
}

QList<SheetAnswer> SheetAnswer::findAnswerBySheetPgrIdAndIsbn(const QString& sheet, const QString& isbn) const
{
    return findOfBookBySheet(sheet, isbn, true);
}

QList<SheetAnswer> SheetAnswer::findBySheetPgrIdAndIsbn(const QString& sheet, const QString& isbn) const
{
    return findOfBookBySheet(sheet, isbn, false);
}

QList<SheetAnswer> SheetAnswer::findSheetChangedAfterSync(const StateMeta& state) const
{
    return findAll(QStringLiteral("ZTYPE IN ('sheet', 'scorm') AND ") +
                       records::changedAfterSyncCondition(QStringLiteral("ZLASTUPDATE")),
                   {{QStringLiteral(":syncedAt"), records::syncTimeText(state)}});
}

} // namespace pgr
