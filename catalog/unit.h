#pragma once

#include "catalog/recordsql.h"
#include "foundation/model.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

namespace pgr {

// One unit (chapter) of a volume (table ZUNIT), found by key or by its pgrid and
// its volume's ISBN.
class Unit : public Model
{
public:
    Unit();
    explicit Unit(int id);

    int getVolumeId() const { return m_volumeId; }
    void setVolumeId(int id) { m_volumeId = id; }
    QString getVolumeIsbn() const { return m_volumeIsbn; }
    void setVolumeIsbn(const QString& isbn) { m_volumeIsbn = isbn; }
    QStringList getPlusBook() const { return m_plusBook; }
    void setPlusBook(const QString& tags);
    void setPlusBook(const QList<QString>& tags);
    QString getArchiveFileName() const { return m_archiveFileName; }
    void setArchiveFileName(const QString& v) { m_archiveFileName = v; }
    QString getConfigFileName() const { return m_configFileName; }
    void setConfigFileName(const QString& v) { m_configFileName = v; }
    QString getPgrid() const { return m_pgrid; }
    void setPgrid(const QString& pgrid) { m_pgrid = cleanPgrId(pgrid); }
    QString getContentFileName() const { return m_contentFileName; }
    void setContentFileName(const QString& v) { m_contentFileName = v; }
    QString getDisplayTitle() const { return m_displayTitle; }
    void setDisplayTitle(const QString& v) { m_displayTitle = v; }
    QString getCaption() const { return m_caption; }
    void setCaption(const QString& v) { m_caption = v; }
    QString getName() const { return m_name; }
    void setName(const QString& v) { m_name = v; }
    QString getThumbnailUrl() const { return m_thumbnailUrl; }
    void setThumbnailUrl(const QString& v) { m_thumbnailUrl = v; }
    QString getTitle() const { return m_title; }
    void setTitle(const QString& v) { m_title = v; }
    QString getUnitUrl() const { return m_unitUrl; }
    void setUnitUrl(const QString& v) { m_unitUrl = v; }
    bool isUpToDate() const { return m_upToDate; }
    void setUpToDate(bool v) { m_upToDate = v; }
    bool isV2MigrationPending() const { return m_v2MigrationPending; }
    void setV2MigrationPending(bool v) { m_v2MigrationPending = v; }
    QString getDirName() const { return m_dirName; }
    void setDirName(const QString& v) { m_dirName = v; }
    int getUnitOrder() const { return m_unitOrder; }
    void setUnitOrder(int v) { m_unitOrder = v; }
    QString getChapterGroupTitle() const { return m_chapterGroupTitle; }
    void setChapterGroupTitle(QString v) { m_chapterGroupTitle = std::move(v); }

    // The unit folder inside the book folder (absolute). When the ISBN is empty or the
    // ISBN or the folder name would leave the user's folder: a QDir whose path is empty
    // (not the working folder), which callers check before they join names to it.
    QDir getAssetsBaseDir() const;
    QFileInfo getConfigAbsolutePath() const;
    // The unit's "base" archive is ready (no such archive: ready); never throws.
    bool isReady() const;
    QString toString() const;

    bool save();
    bool remove();
    void reload();

    QList<Unit> findAll(const QString& condition, const QString& order, const recordsql::Binds& binds = {}) const;
    QList<Unit> findAll() const;
    Unit findById(int id) const;
    Unit findByNameAndVolumeISBN(const QString& name, const QString& isbn) const;
    Unit findByArchiveAndVolumeISBN(const QString& archive, const QString& isbn) const;
    QList<Unit> findAllByVolumeISBN(const QString& isbn) const;
    Unit findByPgrIdAndVolumeISBN(const QString& pgrid, const QString& isbn) const;
    QList<Unit> findListByPgrId(const QString& pgrid) const;
    Unit findByPgrId(const QString& pgrid) const;
    QList<Unit> findByVolumeId(int volumeId) const;

private:
    int m_volumeId = -1;
    QString m_volumeIsbn;
    QStringList m_plusBook{QStringLiteral("0")};
    QString m_archiveFileName;
    QString m_configFileName;
    QString m_pgrid;
    QString m_contentFileName;
    QString m_displayTitle;
    QString m_caption;
    QString m_name;
    QString m_thumbnailUrl;
    QString m_title;
    QString m_unitUrl;
    bool m_upToDate = true;
    bool m_v2MigrationPending = false;
    QString m_dirName;
    int m_unitOrder = 0;
    QString m_chapterGroupTitle;
};

} // namespace pgr
