/*
 * Declares a record that is both the row and the way to look rows up: setters fill it, save()
 * stores it, and the const find methods return fresh copies without changing the object they are
 * called on.
 */
#pragma once

#include "catalog/recordsql.h"
#include "foundation/model.h"

#include <QList>
#include <QString>

namespace pgr {

// One edition level of a volume (table ZPLUSBOOK): the level name, the ISBN of
// that edition and its four behaviour texts.
class PlusBook : public Model
{
public:
    PlusBook();
    // Sets the key without reading the row: the other fields keep their defaults until findAll
    // fills them.
    explicit PlusBook(int id);

    int getVolumeId() const { return m_volumeId; }
    void setVolumeId(int v) { m_volumeId = v; }
    QString getLevel() const { return m_level; }
    void setLevel(const QString& v) { m_level = v; }
    QString getIsbn() const { return m_isbn; }
    void setIsbn(const QString& v) { m_isbn = v; }
    QString getUnitBehavior() const { return m_unit; }
    void setUnitBehavior(const QString& v) { m_unit = v; }
    QString getPageBehavior() const { return m_page; }
    void setPageBehavior(const QString& v) { m_page = v; }
    QString getLinkBehavior() const { return m_link; }
    void setLinkBehavior(const QString& v) { m_link = v; }
    QString getSheetBehavior() const { return m_sheet; }
    void setSheetBehavior(const QString& v) { m_sheet = v; }

    // Inserts while the key is -1, otherwise updates the row of that key.
    bool save();

    QList<PlusBook> findAll(const QString& condition, const recordsql::Binds& binds = {}) const;
    QList<PlusBook> findByVolumeId(int volumeId) const;
    QList<PlusBook> findByVolumeIdLevel(int volumeId, const QString& level) const;
    QList<PlusBook> findByVolumeIdIsbn(int volumeId, const QString& isbn) const;

private:
    // -1 until a volume is set.
    int m_volumeId = -1;
    QString m_level;
    QString m_isbn;
    // The four behaviours start as "hidden", and a new record saved untouched stores that text.
    QString m_unit{QStringLiteral("hidden")};
    QString m_page{QStringLiteral("hidden")};
    QString m_link{QStringLiteral("hidden")};
    QString m_sheet{QStringLiteral("hidden")};
};

} // namespace pgr
