/*
 * Declares the record that holds a book's fields in memory and offers the queries and writes for
 * them. Setters change only the object; nothing reaches the database until save(), or
 * scheduleSave() followed by performSaves(). The finders are ordinary methods but take nothing
 * from the object's own fields, so they can be called on a temporary Volume() and return
 * independent copies. The edition methods keep the selected level and its ISBN in step with the
 * stored levels, and the favourite methods maintain a flag plus two times that a sync compares.
 * The queue of scheduled saves is static and therefore shared by all volumes.
 */
#pragma once

#include "catalog/recordsql.h"
#include "catalog/toolconfig.h"
#include "catalog/unit.h"
#include "catalog/unitresource.h"
#include "catalog/volumeresource.h"
#include "foundation/model.h"

#include <QDateTime>
#include <QDir>
#include <QMap>
#include <QString>
#include <QVariantMap>
#include <QVector>

namespace pgr {

// One book of the current user (table ZVOLUME), keyed for the rest of the system
// by its ISBN, which also names the book folder.
class Volume : public Model
{
public:
    // Starts with id -1, the mark of a volume that has no row; a successful save() replaces it.
    Volume();
    // Sets only the key and reads nothing: the other fields hold their defaults. Saving such an
    // object would write those defaults over the row, so use findById() to get a stored volume.
    explicit Volume(int id);

    bool getIsHidden() const { return m_hidden; }
    void setIsHidden(bool v) { m_hidden = v; }
    int getIndex() const { return m_index; }
    void setIndex(int v) { m_index = v; }
    bool getIsInvalid() const { return m_invalid; }
    void setIsInvalid(bool v) { m_invalid = v; }
    bool getUnitOrderEnabled() const { return m_unitOrderEnabled; }
    // Takes a number and stores whether it is non-zero: 0 gives false, 1 and 2 both give true.
    void setUnitOrderEnabled(int v) { m_unitOrderEnabled = v != 0; }
    int getLastUpdate() const { return m_lastUpdate; }
    void setLastUpdate(int v) { m_lastUpdate = v; }
    double getVersion() const { return m_version; }
    void setVersion(double v) { m_version = v; }
    // Keeps the previous version when the text is not a number.
    void setVersion(QString const& text);
    QString getCoverUrl() const { return m_coverUrl; }
    void setCoverUrl(const QString& v) { m_coverUrl = v; }
    QString getPlusBook() const { return m_plusBook; }
    void setPlusBook(const QString& v) { m_plusBook = v; }
    QString getPlusBookIsbn() const { return m_plusBookIsbn; }
    void setPlusBookIsbn(const QString& v) { m_plusBookIsbn = v; }
    QString getIsbn() const { return m_isbn; }
    void setIsbn(const QString& v) { m_isbn = v; }
    QString getLinkDefaults() const { return m_linkDefaults; }
    void setLinkDefaults(const QString& v) { m_linkDefaults = v; }
    QString getPageDefaults() const { return m_pageDefaults; }
    void setPageDefaults(const QString& v) { m_pageDefaults = v; }
    QString getSheetDefaults() const { return m_sheetDefaults; }
    void setSheetDefaults(const QString& v) { m_sheetDefaults = v; }
    QString getTitle() const { return m_title; }
    void setTitle(const QString& v) { m_title = v; }
    QString getUnitDefaults() const { return m_unitDefaults; }
    void setUnitDefaults(const QString& v) { m_unitDefaults = v; }
    QString getAuthor() const { return m_author; }
    void setAuthor(const QString& v) { m_author = v; }
    QString getCopyright() const { return m_copyright; }
    void setCopyright(const QString& v) { m_copyright = v; }
    QString getPublisher() const { return m_publisher; }
    void setPublisher(const QString& v) { m_publisher = v; }
    QString getBookTitle() const { return m_bookTitle; }
    void setBookTitle(const QString& v) { m_bookTitle = v; }
    bool getIsFavorite() const { return m_favorite; }
    // Changes the flag alone. updateDateFavorite() has to be called as well for
    // findFavoriteChangedAfterSync() to notice the change.
    void setFavorite(bool v) { m_favorite = v; }
    bool getHasUniquePgrId() const { return m_hasUniquePgrId; }
    void setHasUniquePgrId(bool v) { m_hasUniquePgrId = v; }
    bool getHasTOC() const { return m_hasToc; }
    void setHasTOC(bool v) { m_hasToc = v; }
    QString getBook() const { return m_book; }
    void setBook(const QString& v) { m_book = v; }
    bool getCoverUpdated() const { return m_coverUpdated; }
    void setCoverUpdated(bool v) { m_coverUpdated = v; }
    QString getLastPageVisited() const { return m_lastPageVisited; }
    void setLastPageVisited(const QString& v) { m_lastPageVisited = v; }
    QDateTime getCreatedFavorite() const { return m_createdFavorite; }
    void setCreatedFavorite(QDateTime const& v) { m_createdFavorite = v; }
    QDateTime getLastUpdatedFavorite() const { return m_lastUpdatedFavorite; }
    void setLastUpdatedFavorite(QDateTime const& v) { m_lastUpdatedFavorite = v; }
    QString getBookFormat() const { return m_format; }
    void setBookFormat(QString v) { m_format = std::move(v); }
    int getBookRevision() const { return m_bookRevision; }
    void setBookRevision(int v) { m_bookRevision = v; }
    bool getPendingMigration() const { return m_pendingMigration; }
    void setPendingMigration(bool v) { m_pendingMigration = v; }
    QString getRelatedIsbns() const { return m_relatedIsbns; }
    void setRelatedIsbns(const QString& v) { m_relatedIsbns = v; }
    bool getHasBaseSmall() const { return m_hasBaseSmall; }
    void setHasBaseSmall(bool v) { m_hasBaseSmall = v; }
    // False in the disc edition, else the stored flag.
    bool getHasEdi() const;
    void setHasEdi(bool v) { m_hasEdi = v; }
    bool getEdiAlertShown() const { return m_ediAlertShown; }
    void setEdiAlertShown(bool v) { m_ediAlertShown = v; }
    bool getHasTeacherResources() const { return m_hasTeacherResources; }
    void setHasTeacherResources(bool v) { m_hasTeacherResources = v; }
    bool getIsPreview() const { return m_isPreview; }
    void setIsPreview(bool v) { m_isPreview = v; }

    bool isVolumePagoraV2() const;
    // The book folder; an empty QDir path when the ISBN is not one plain name.
    QDir getDirectory() const;
    QString getCoverDir() const;
    QString toString() const;
    QVariantMap toQMap() const;

    QList<Unit> getUnits() const;
    QList<UnitResource> getUnitResources() const;
    QList<VolumeResource> getVolumeResources(QString const& type = QString()) const;
    // Writes this volume's id and ISBN into the caller's unit before saving it, hence the
    // non-const reference. False when the volume or the unit could not be saved.
    bool addUnit(Unit& unit);
    bool addVolumeResource(QString const& type, QString const& name, QString const& title,
                           QString const& archiveFileName);

    bool save();
    // Same as save(), but on a query supplied by the caller, so that several saves can share one.
    bool save(QSqlQuery& query);
    // Queues a copy for performSaves().
    void scheduleSave() const;
    // Writes the queue in one transaction, one row per ISBN, and empties it.
    static void performSaves();
    // Counts queued copies, not distinct books: a volume scheduled twice counts twice.
    static int scheduledSaveCount() { return int(scheduledSave.size()); }
    // Replaces the fields with those of the stored row, except the favourite times and the
    // dashboard type. Does nothing for a volume without a row and throws when the row no longer
    // exists.
    void reload();

    QList<Volume> findAll(QString const& condition, const recordsql::Binds& binds = {}) const;
    QList<Volume> findAll() const;
    Volume findById(int id) const;
    QList<Volume> findByIsbn(QString const& isbn) const;
    // Whether a volume with that ISBN is stored (what findByIsbn() would find, without
    // reading it).
    bool hasIsbn(QString const& isbn) const;
    QList<Volume> findByBook(QString const& book) const;
    QList<Volume> findAllVisibles() const;

    // Edition levels.
    bool hasPlusBook() const { return !m_plusBook.isEmpty(); }
    QString plusBookLevel() const { return m_plusBook; }
    QString plusBookLevelIsbn() const;
    QList<QString> getPlusbookLevels() const;
    QList<Unit> getPlusBookUnits() const;
    QList<UnitResource> getPlusBookUnitResources(Unit const& unit) const;
    QList<UnitResource> getPlusBookUnitResources() const;
    void addPlusBookLevels(QMap<QString, QString> const& levels);
    void tryMatchPlusbook(QMap<QString, QString> levels, QString isbn);
    void configPlusBookLevelIsbn(QString const& isbn);
    void clearPlusBookLevels();

    // Favourites.
    void updateDateFavorite(bool favorite, QDateTime time);
    void updateDateFavorite(bool favorite);
    QList<Volume> findFavorite() const;
    QList<Volume> findActivityOnFavorite() const;
    // The volumes whose favourite changed after `syncedAt` (a cloud state's sync
    // time); the overload below takes the state record itself.
    QList<Volume> findFavoriteChangedAfterSync(QDateTime const& syncedAt) const;
    // Accepts any type with a getSyncedAt() that yields a QDateTime. A QDateTime argument still
    // picks the function above, because a non-template overload wins when both match equally well.
    template <class State>
    QList<Volume> findFavoriteChangedAfterSync(State const& state) const
    {
        return findFavoriteChangedAfterSync(state.getSyncedAt());
    }
    bool removeFavoritesInfo(QList<Volume> volumes);
    bool removeFavorites();

    // Tool settings.
    QList<ToolConfig> getToolConfigs() const;
    bool addToolConfig(QString const& name, QList<QString> const& colors);

    // Holds copies in the order they were scheduled. performSaves() empties it after writing, and
    // the handler installed by scheduleSave() empties it when the database closes.
    static QVector<Volume> scheduledSave;

private:
    bool ensureSaved();
    QList<UnitResource> filterByLevel(const QList<UnitResource>& resources) const;

    // A new volume is hidden, and invalid too, until its creator says otherwise.
    bool m_hidden = true;
    int m_index = 0;
    bool m_invalid = true;
    bool m_unitOrderEnabled = false;
    int m_lastUpdate = 0;
    double m_version = 0.0;
    QString m_coverUrl{QLatin1String("")};
    // The selected edition level; "0" is the base level. It belongs with m_plusBookIsbn, and the
    // two are meant to change together.
    QString m_plusBook{QLatin1String("")};
    // May be set while the level is still empty: configPlusBookLevelIsbn() stores an ISBN it finds
    // no level for, and addPlusBookLevels() resolves it once the levels are known.
    QString m_plusBookIsbn{QLatin1String("")};
    // Identifies the book when a new volume is saved: if a row with this ISBN exists, that row is
    // updated. Set it before the first save.
    QString m_isbn{QLatin1String("")};
    QString m_linkDefaults{QLatin1String("")};
    // Null until set, and save() stores a null text as NULL.
    QString m_pageDefaults;
    QString m_sheetDefaults{QLatin1String("")};
    QString m_title{QLatin1String("")};
    QString m_unitDefaults{QLatin1String("")};
    QString m_author{QLatin1String("")};
    QString m_copyright{QLatin1String("")};
    QString m_publisher{QLatin1String("")};
    QString m_bookTitle{QLatin1String("")};
    bool m_favorite = false;
    bool m_hasUniquePgrId = true;
    bool m_hasToc = false;
    QString m_book{QLatin1String("")};
    // Written by save() and exported by toQMap(), but not filled by findAll(), so a volume read
    // from the database has the default here.
    QString m_dashboardType{QLatin1String("")};
    bool m_coverUpdated = false;
    QString m_lastPageVisited{QLatin1String("")};
    // Invalid until the volume is first marked as a favourite; un-marking does not clear it,
    // removeFavoritesInfo() does.
    QDateTime m_createdFavorite;
    // Moves with marking and un-marking alike, which lets a sync see a removed favourite too.
    QDateTime m_lastUpdatedFavorite;
    int m_bookRevision = 0;
    QString m_format{QLatin1String("")};
    bool m_pendingMigration = false;
    QString m_relatedIsbns{QLatin1String("")};
    bool m_hasBaseSmall = false;
    // The stored value; getHasEdi() may hide it.
    bool m_hasEdi = false;
    bool m_ediAlertShown = false;
    bool m_hasTeacherResources = false;
    bool m_isPreview = false;
};

} // namespace pgr
