#pragma once

#include "foundation/model.h"

#include <QDateTime>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

namespace pgr {

// One downloadable archive of a unit (table ZUNITRESOURCE): the unit's "base"
// content or an extra pack, with its flags on this device and its edition-level
// tags. Dependencies between the archives of one unit live in
// ZUNITRESOURCEDEPENDENCY, which only this record reads and writes.
class UnitResource : public Model
{
public:
    UnitResource();
    explicit UnitResource(int id);

    QString getVolumeIsbn() const { return m_volumeIsbn; }
    void setVolumeIsbn(const QString& isbn) { m_volumeIsbn = isbn; }
    int getUnitId() const { return m_unitId; }
    void setUnitId(int unitId) { m_unitId = unitId; }
    QString getName() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    QString getTitle() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    QStringList getPlusBook() const { return m_plusBook; }
    // Tags from comma-separated text: trimmed, blank gives "0", empty pieces kept.
    void setPlusBook(const QString& tags);
    // Tags from a list: an empty list gives "0".
    void setPlusBook(const QList<QString>& tags);
    qint64 getSize() const { return m_size; }
    void setSize(qint64 size) { m_size = size; }
    // What the book's manifest says the archive unpacks to; 0 when it says nothing.
    qint64 getFullSize() const { return m_fullSize; }
    // The unpacked size shown to the user: the announced one, else a guess of
    // twice the archive.
    qint64 getShownFullSize() const;
    void setFullSize(qint64 size) { m_fullSize = size; }
    QDateTime getLastUpdate() const { return m_lastUpdate; }
    // Sets the time; updated becomes true only for a stored, ready record whose
    // known time is earlier than the new one.
    void setLastUpdate(const QDateTime& time);
    QString getArchiveFileName() const { return m_archiveFileName; }
    void setArchiveFileName(const QString& name) { m_archiveFileName = name; }
    bool isReady() const { return m_ready; }
    bool isReady() { return m_ready; }
    void setReady(bool ready) { m_ready = ready; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isUpdated() const { return m_updated; }
    void setUpdated(bool updated) { m_updated = updated; }
    bool getPin() const { return m_pin; }
    void setPin(bool pin) { m_pin = pin; }
    QString getDownloadPlusBooks() const { return m_downloadPlusBooks; }
    void setDownloadPlusBooks(const QString& tags) { m_downloadPlusBooks = tags; }

    // Levels of the n-th archive (groups joined with ":", levels with ",").
    QList<QString> getDownloadPlusBook(int n) const;
    // The book folder joined with the whole archive-name text; an empty QFileInfo
    // when the ISBN or the name would leave the user's folder.
    QFileInfo getArchiveAbsolutePath() const;
    // One entry per archive name (names joined with ":"); a name that would leave
    // the book folder gives an empty QFileInfo.
    QList<QFileInfo> getDownloadsAbsolutePath() const;
    // Sets the pin when every archive is on disk; not saved.
    void pinDownloaded();
    QString getSizeWithUnits() const;
    QString toString() const;

    bool save();
    // Deletes the dependency rows in both directions, then the row.
    bool remove();
    void refresh();

    QList<UnitResource> findAll(const QString& condition) const;
    UnitResource findById(int id) const;
    QList<UnitResource> findByVolumeIsbn(const QString& isbn) const;
    QList<UnitResource> findByUnitId(int unitId) const;
    QList<UnitResource> findByUnitIdName(int unitId, const QString& name) const;

    QList<UnitResource> findChildren() const;
    bool hasChild(const UnitResource& child) const;
    // Records that `child` depends on this resource; both must be stored and of
    // the same unit. The child's row is enabled when this one is ready.
    bool addChild(UnitResource child);
    // Sets the ready flag and enables (or disables) the dependent resources; false
    // when a row could not be stored.
    bool setReadyAndUpdateDependencies(bool ready);

    // The size as text: decimal units, two significant digits, never exponent
    // notation; 0 gives exactly "0 Kb".
    static QString sizeText(qint64 size);

private:
    QList<UnitResource> select(const QString& condition, const QVariantMap& binds) const;
    QString bookFolder() const;

    QString m_volumeIsbn;
    int m_unitId = -1;
    QString m_name;
    QString m_title;
    QStringList m_plusBook{QStringLiteral("0")};
    qint64 m_size = 0;
    qint64 m_fullSize = 0;
    QDateTime m_lastUpdate;
    QString m_archiveFileName;
    bool m_ready = false;
    bool m_enabled = false;
    bool m_updated = false;
    bool m_pin = false;
    QString m_downloadPlusBooks;

    friend class UnitResourceReader;
};

} // namespace pgr
