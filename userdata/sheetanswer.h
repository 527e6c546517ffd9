#pragma once

#include "foundation/model.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace pgr {

class StateMeta;

// The user's answers to exercises (rows of ZSHEETANSWER): one header row per
// sheet or QTI document (type "sheet") with one row per answered item, and one
// row per SCORM activity (type "scorm", its own header).
class SheetAnswer : public Model
{
public:
    SheetAnswer();
    explicit SheetAnswer(int key);
    SheetAnswer(const SheetAnswer&) = default;
    SheetAnswer& operator=(const SheetAnswer&) = default;
    ~SheetAnswer() override;

    QString getPgrId() const { return m_pgrId; }
    void setPgrId(const QString& value);
    QString getSheetPgrId() const { return m_sheetPgrId; }
    void setSheetPgrId(const QString& value) { m_sheetPgrId = value; }
    QString getUserAnswer() const { return m_userAnswer; }
    void setUserAnswer(const QString& value) { m_userAnswer = value; }
    QString getTextAnswer() const { return m_textAnswer; }
    void setTextAnswer(const QString& value) { m_textAnswer = value; }
    QString getFlags() const { return m_flags; }
    void setFlags(const QString& value) { m_flags = value; }
    QString getUnitPgrId() const { return m_unitPgrId; }
    void setUnitPgrId(QString value) { m_unitPgrId = value; }
    QString getType() const { return m_type; }
    void setType(const QString& value) { m_type = value; }
    QString getParentPgrId() const { return m_parentPgrId; }
    void setParentPgrId(const QString& value) { m_parentPgrId = value; }
    QString getRecStatus() const { return m_recStatus; }
    void setRecStatus(const QString& value) { m_recStatus = value; }
    QString getVolumeIsbn() const { return m_volumeIsbn; }
    void setVolumeIsbn(const QString& value) { m_volumeIsbn = value; }
    QDateTime getLastUpdate() const { return m_lastUpdate; }
    void setLastUpdate(const QDateTime& value) { m_lastUpdate = value; }
    QDateTime getCreated() const { return m_created; }
    void setCreated(const QDateTime& value) { m_created = value; }

    QVariantMap toQMap() const;
    void fromQMap(const QMap<QString, QVariant>& map);

    // False when a statement fails (the row's or its sheet's header row's).
    bool save(const QDateTime& time);
    bool save();
    bool updateSheet(const QDateTime& time);
    bool remove(bool withSheet);
    void deleteSheet();
    bool removeAnswer();
    bool removeAll(bool withDeleted);
    bool removeAllFromIsbn(const QString& isbn);

    QList<SheetAnswer> findAll(const QString& condition, const QVariantMap& binds = {}) const;
    QList<SheetAnswer> findAll() const;
    // The live rows of a unit that name the book `isbn` itself (with an empty ISBN,
    // those naming no book).
    QList<SheetAnswer> findByUnitPgrIdAndIsbn(const QString& unit, const QString& isbn) const;
    QList<SheetAnswer> findToChangeUnitPgrId(const QString& unit, const QString& isbn) const;
    QList<SheetAnswer> findByPgrId(const QString& pgrId) const;
    // The rows of a pgrid in the book `isbn`, any status: the book's own, or when it
    // has none of its own the rows naming no book (older data, which every book
    // sharing the sheet opens until it writes a row of its own). Books that share a
    // unit (editions of one book) share its pgrids, so a caller that knows the book
    // looks its rows up here; with an empty ISBN (the book is not known) it is
    // findByPgrId().
    QList<SheetAnswer> findByPgrIdAndIsbn(const QString& pgrId, const QString& isbn) const;
    // The rows of a pgrid that name the book `isbn` itself (with an empty ISBN,
    // those naming no book), any status.
    QList<SheetAnswer> findByPgrIdOfBookOnly(const QString& pgrId, const QString& isbn) const;
    // A new row (not stored yet) with this row's pgrids, type and answer, of the
    // book `isbn`: what a book writes in place of a row naming no book.
    SheetAnswer copyForBook(const QString& isbn) const;
    // The rows of several pgrids read at once, by pgrid as given (each in the order
    // findByPgrId() answers it); a pgrid without rows has no entry. With an ISBN,
    // only the rows of that book or naming none, as findByPgrIdAndIsbn().
    QHash<QString, QList<SheetAnswer>> findByPgrIds(const QStringList& pgrIds, const QString& isbn = {}) const;
    QList<SheetAnswer> findAnswerBySheetPgrId(const QString& sheet) const;
    QList<SheetAnswer> findBySheetPgrId(const QString& sheet) const;
    // The live rows of a sheet (items only, or header and items) in the book `isbn`,
    // a row naming no book for a pgrid the book has no row of (a deleted row of the
    // book counts: what the book took away stays away in it); with an empty ISBN, of
    // every book.
    QList<SheetAnswer> findAnswerBySheetPgrIdAndIsbn(const QString& sheet, const QString& isbn) const;
    QList<SheetAnswer> findBySheetPgrIdAndIsbn(const QString& sheet, const QString& isbn) const;
    QList<SheetAnswer> findSheetChangedAfterSync(const StateMeta& state) const;

    // Cloud-state sheet entries. A header's entry holds the answers its book shows:
    // its own rows, and those naming no book that it has none of its own for; the
    // header naming no book holds only the rows naming none. An entry read back
    // stores its rows in the header's book alone (set it first), an empty one
    // meaning no book; false when a statement fails.
    QVariantMap toCloudQMap() const;
    bool fromCloudQMap(QMap<QString, QVariant> entry, QString unit, bool statusAsFlags, QDateTime time);
    bool saveV3ExercisesAnswersFromCloud(QMap<QString, QVariant> entry, bool statusAsFlags, QDateTime time);
    static QString convertTypeFromCloud(QString type);

private:
    // Runs `sql` (the column list of findAll() and its FROM are prepended) and hands
    // each row read to `row`, with the row's ZPGRID as stored; false when it fails.
    template <class Row> bool readRows(const QString& clause, const QVariantMap& binds, Row row) const;
    QVariantMap sheetEntry() const;
    // The live rows of the sheet `sheet` that belong to the book `isbn` or name
    // none (of every book when `isbn` is empty); with `answersOnly`, without the
    // sheet and SCORM header rows.
    QList<SheetAnswer> findOfBookBySheet(const QString& sheet, const QString& isbn, bool answersOnly) const;
    // What a header's cloud entry holds of the sheet `sheet`: findOfBookBySheet() for
    // a book, the live rows naming no book for the empty ISBN.
    QList<SheetAnswer> findForEntryBySheet(const QString& sheet, const QString& isbn, bool answersOnly) const;
    QVariantMap itemEntry() const;

    QString m_pgrId;
    QString m_sheetPgrId;
    QString m_userAnswer;
    QString m_textAnswer;
    QString m_flags;
    QString m_unitPgrId;
    QString m_type;
    QString m_parentPgrId;
    QString m_recStatus;
    QString m_volumeIsbn;
    QDateTime m_lastUpdate;
    QDateTime m_created;
};

} // namespace pgr
