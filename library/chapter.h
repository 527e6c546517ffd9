#pragma once

#include "catalog/unit.h"
#include "content/docstructure.h"
#include "content/pageinfo.h"
#include "content/unitconfig.h"
#include "library/chaptergroup.h"
#include "library/thumbnail.h"

#include <QDomElement>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariant>

#include <memory>

class Book;
class Resource;
class Thumbnail;

// One unit (chapter) of a book for the views: its archives as Resource objects,
// their download state folded into the chapter's progress, readiness and update
// flags, and the content queries answered by the book's format.
class Chapter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString pgrid READ pgrid NOTIFY pgridChanged)
    Q_PROPERTY(QString displayTitle READ displayTitle NOTIFY displayTitleChanged)
    Q_PROPERTY(QString caption READ caption NOTIFY captionChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(bool fullyDownloaded READ fullyDownloaded NOTIFY fullyDownloadedChanged)
    Q_PROPERTY(Book* book READ book NOTIFY bookChanged)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(int unitID READ unitID NOTIFY unitIDChanged)
    Q_PROPERTY(Thumbnail* thumbnail READ thumbnail NOTIFY thumbnailChanged)
    Q_PROPERTY(bool needsToBeUpdated READ needsToBeUpdated NOTIFY needsToBeUpdatedChanged)
    Q_PROPERTY(QString archiveName READ archiveName NOTIFY archiveNameChanged)
    Q_PROPERTY(QString dirName READ dirName NOTIFY dirNameChanged)
    Q_PROPERTY(float unitSize READ unitSize NOTIFY unitSizeChanged)
    Q_PROPERTY(float updateSize READ updateSize NOTIFY updateSizeChanged)
    Q_PROPERTY(bool hasResourcesButton READ hasResourcesButton NOTIFY hasResourcesButtonChanged)
    Q_PROPERTY(bool hasFolderButton READ hasFolderButton NOTIFY hasFolderButtonChanged)
    Q_PROPERTY(int downloadProgress READ downloadProgress WRITE setDownloadProgress NOTIFY downloadProgressChanged)
    Q_PROPERTY(QList<QObject*> resources READ resources NOTIFY resourcesChanged)
    Q_PROPERTY(bool downloading READ downloading NOTIFY downloadingChanged)

public:
    Chapter(pgr::Unit unit, QObject* parent);
    ~Chapter() override;

    Book* book() const { return m_book; }
    pgr::Unit unit() const { return m_unit; }
    ChapterEventInfo getChapterEventInfo() const { return m_eventInfo; }
    QString pgrid() const { return m_pgrid; }
    QString displayTitle() const { return m_displayTitle; }
    QString caption() const { return m_caption; }
    QString name() const { return m_name; }
    int unitID() const { return m_unitID; }
    QString archiveName() const { return m_archiveName; }
    QString dirName() const { return m_dirName; }
    float unitSize() const { return m_unitSize; }
    float updateSize() const { return m_updateSize; }
    bool ready() const { return m_ready; }
    int downloadProgress() const { return m_downloadProgress; }

    bool downloading() const;
    bool fullyDownloaded() const;
    bool needsToBeUpdated() const;
    bool hasFolderButton() const;
    bool hasResourcesButton() const;
    qint64 diskSpace() const;
    qint64 baseFileDiskSpace() const;
    qint64 remainingPagesDownloadSize() const;
    // (all bytes, update bytes) of the unit's archives of the selected edition.
    QPair<qint64, qint64> totalSize() const;

    // The unit's cover picture, made on first use and kept.
    Thumbnail* thumbnail();
    QList<QObject*> resources() const;
    QList<Resource*> resourceList() const { return m_resources; }
    Resource* resource(QString name) const;

    void updateReady();
    void setDownloadProgress(int progress);
    bool annotatedActive();
    void setAnnotatedActive(bool on);

    // Content queries, answered by the book's format.
    bool hasAnnotatedDocument();
    QString unitCloudName(pgr::PageInfo page);
    // The items laid over one page; none for books of other formats.
    QList<pgr::PageItem> pageItemsForPage(pgr::PageInfo& page);
    pgr::PageInfo findResourcePageByPgrId(QString const& pgrid, QString const& tag);
    pgr::PageInfo findResourcePage(QString const& name);
    QPair<QString, QString> assetAbsolutePath(QString const& asset);
    QPair<QString, QString> assetAbsolutePathWithSuffix(QString const& asset, QList<QString> const& suffixes);
    QString assetResource(QString& asset, QStringList const& list);
    // The pgrid of the nearest ancestor of type `parentType` of a resource (that
    // carries an asset); empty when none, and for books of other formats.
    QString pgrIdOfFirstAncestor(QString const& parentType, QString const& childPgrid, QString const& childType);
    QString pgrIdOfFirstAncestorWithAsset(QString const& parentType, QString const& asset, QString const& childType);
    // The unit configuration's audio element with that pgrid; throws the text
    // "Audio tag not found" when there is none. A null element for other formats.
    QDomElement audioConfig(QString const& pgrid);
    QString toggleForPage(pgr::PageInfo page, QString pgrid);
    QList<QVariant> findResource(QString const& type);
    QString assetIdFromPath(QString path);

public Q_SLOTS:
    void download();
    void cancelDownload();
    void downloadUpdatedUnitResources();
    void reloadResources();
    void reload();
    void downloadUnitBase();
    void unzipError();
    bool baseDownloaded();
    QString getUnitPgrid(QString defaultValue = QString());
    bool isApplication();
    bool isExplorer();
    QPair<QString, QString> documentAbsolutePath(bool annotated = true);
    double getVersion();
    pgr::DocStructure docStructure();
    // The book is of the program's own format (QML asks it too).
    bool isPagora() const;

Q_SIGNALS:
    void pgridChanged();
    void displayTitleChanged();
    void captionChanged();
    void isbnChanged();
    void readyChanged();
    void fullyDownloadedChanged();
    void bookChanged();
    void nameChanged();
    void unitIDChanged();
    void needsToBeUpdatedChanged();
    void archiveNameChanged();
    void dirNameChanged();
    void unitSizeChanged();
    void updateSizeChanged();
    void thumbnailChanged();
    void hasResourcesButtonChanged();
    void hasFolderButtonChanged();
    void downloadProgressChanged();
    void resourcesChanged();
    void downloadingChanged();
    void downloadCanceled(int unitID);
    void downloadFinished(QString error);
    void finishedDownloadingUpdates();
    void annotatedActiveChanged();

private Q_SLOTS:
    void on_resourceProgressChanged();
    void on_resourceReadyChanged();
    void on_resourceHasUpdatesChanged();
    void resourceDownloadFinished(QString error);
    void manageUnitConfig();

private:
    QList<pgr::UnitResource> unitResources() const;
    void finishIfIdle();

    pgr::Unit m_unit;
    std::unique_ptr<pgr::UnitConfig> m_unitConfig;
    Book* m_book = nullptr;
    int m_downloadProgress = 0;
    QList<Resource*> m_resources;
    QString m_pgrid;
    QString m_displayTitle;
    QString m_caption;
    bool m_ready = false;
    QString m_name;
    int m_unitID = -1;
    QString m_archiveName;
    QString m_dirName;
    float m_unitSize = 0;
    float m_updateSize = 0;
    bool m_annotatedActive = true;
    QString m_downloadError;
    // Whether the current run has an error already: the first error of a run is
    // the one reported.
    bool m_runHasError = false;
    QMap<QString, QString> m_assetPgrids;
    Thumbnail* m_thumbnail = nullptr;
    ChapterEventInfo m_eventInfo;
};
