/*
 * Offers a volume to the views through properties backed mostly by cached members. reloadVolume()
 * and the metadata slot refresh those copies, so a change in the stored record shows after a
 * reload. The download states and sizes are instead worked out from the chapters at each read,
 * which is why the private slots must signal whenever a chapter reports a change. Chapter pointers
 * handed out from here are good until the next reloadVolume(), which replaces the objects.
 */
#pragma once

#include "catalog/toolconfig.h"
#include "catalog/volume.h"
#include "content/infopopup.h"

#include <QDir>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class Chapter;
class ChapterGroup;
class TocEntry;
// Incomplete in this header although a unique_ptr to it is held below. The destructor is therefore
// defined in the source file, where the full type is known; an inline one would not compile for
// users of this header.
class XmlParserInterface;
namespace pgr {
class PgConfig;
}

// One volume of the current user's library for the views: the record's values,
// the book's metadata, its chapters and chapter groups, its description reader
// and the download of all its base pages.
class Book : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString topic READ topic NOTIFY topicChanged)
    Q_PROPERTY(QString level READ level NOTIFY levelChanged)
    Q_PROPERTY(int bookID READ bookID NOTIFY bookIDChanged)
    Q_PROPERTY(QString isbn READ isbn NOTIFY isbnChanged)
    Q_PROPERTY(QString plusBookIsbn READ plusBookIsbn NOTIFY plusBookIsbnChanged)
    Q_PROPERTY(double version READ version NOTIFY versionChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)
    Q_PROPERTY(QString author READ author NOTIFY authorChanged)
    Q_PROPERTY(QUrl thumbnail READ thumbnail NOTIFY thumbnailChanged)
    Q_PROPERTY(bool thumbnailReady READ thumbnailReady WRITE setThumbnailReady NOTIFY thumbnailReadyChanged)
    Q_PROPERTY(bool favorite READ favorite WRITE setFavorite NOTIFY favoriteChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(bool fullyDownloaded READ fullyDownloaded NOTIFY fullyDownloadedChanged)
    Q_PROPERTY(bool downloading READ downloading NOTIFY downloadingChanged)
    Q_PROPERTY(bool downloadingAllPages READ downloadingAllPages NOTIFY downloadingAllPagesChanged)
    Q_PROPERTY(bool lastViewed READ lastViewed NOTIFY lastViewedChanged)
    Q_PROPERTY(QString lastViewedPage READ lastViewedPage NOTIFY lastViewedPageChanged)
    Q_PROPERTY(int publisherID READ publisherID NOTIFY publisherIDChanged)
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(QString format READ format NOTIFY formatChanged)
    Q_PROPERTY(QList<QObject*> chapters READ chapterObjects NOTIFY chaptersChanged)
    Q_PROPERTY(QList<QObject*> tocEntries READ tocEntries NOTIFY tocEntriesChanged)
    Q_PROPERTY(QList<QObject*> tocResourceEntries READ tocResourceEntries NOTIFY tocResourceEntriesChanged)
    Q_PROPERTY(qulonglong remainingPagesDownloadSize READ remainingPagesDownloadSize NOTIFY
                   remainingPagesDownloadSizeChanged)
    Q_PROPERTY(int downloadProgress READ downloadProgress NOTIFY downloadProgressChanged)
    Q_PROPERTY(int publishTimeStamp READ publishTimeStamp NOTIFY publishTimeStampChanged)
    Q_PROPERTY(QList<QObject*> chapterGroups READ getChapterGroups NOTIFY chapterGroupsChanged)
    Q_PROPERTY(bool hasEdi READ hasEdi NOTIFY hasEdiChanged)
    Q_PROPERTY(bool hasTeacherResources READ hasTeacherResources NOTIFY hasTeacherResourcesChanged)
    Q_PROPERTY(bool isPreview READ isPreview NOTIFY isPreviewChanged)

public:
    Book(pgr::Volume volume, QObject* parent);
    ~Book() override;

    // A reference to the book's own record, not a copy: a later reload or setter shows through it.
    const pgr::Volume& volume() const { return m_volume; }
    QString title() const { return m_title; }
    QString isbn() const { return m_isbn; }
    QString author() const { return m_author; }
    QString level() const { return m_level; }
    QString topic() const { return m_topic; }
    bool visible() const { return m_visible; }
    bool ready() const { return m_ready; }
    bool downloadingAllPages() const { return m_downloadingAllPages; }
    bool lastViewed() const { return m_lastViewed; }
    bool favorite() const { return m_favorite; }
    QUrl thumbnail() const { return m_thumbnail; }
    bool thumbnailReady() const { return m_thumbnailReady; }
    double version() const { return m_version; }
    QString plusBookIsbn() const { return m_plusBookIsbn; }
    int publisherID() const { return m_publisherID; }
    QString format() const { return m_format; }
    int downloadProgress() const { return m_downloadProgress; }
    int revision() const { return m_revision; }
    int publishTimeStamp() const { return m_publishTimeStamp; }
    bool hasEdi() const { return m_hasEdi; }
    bool hasTeacherResources() const { return m_hasTeacherResources; }
    bool isPreview() const { return m_isPreview; }
    bool hasAnnotatedDocument() const { return m_hasAnnotatedDocument; }
    int bookID() const { return m_bookID; }
    QString getRelatedIsbns() const { return m_relatedIsbns; }
    QString lastViewedPage() const;

    bool pendingMigration() const { return m_volume.getPendingMigration(); }
    // The same condition as pendingMigration(): a volume waiting for migration is treated as
    // read-only.
    bool readOnly() const { return m_volume.getPendingMigration(); }
    // True from construction until a library sync ends or one of the client's start-up requests
    // fails.
    bool awaitingForSync() const { return m_awaitingForSync; }

    QList<Chapter*> chapters() const { return m_chapters; }
    QList<QObject*> chapterObjects() const;
    // Null for an unknown key. The argument's type picks the table: a text is looked up as pgrid,
    // a number as unit id.
    Chapter* chapter(QString unitPgrid) const { return m_chaptersByPgrid.value(unitPgrid); }
    Chapter* chapter(int unitId) const { return m_chaptersById.value(unitId); }
    QList<QObject*> getChapterGroups() const;

    // May return null, for example for a kitaboo book while its services are not available.
    XmlParserInterface* parser();
    QList<InfoPopup> extraContents();
    QList<pgr::ToolConfig> availableTools() const;

    void setFavorite(bool favorite);
    void setLastViewed(bool value);
    // Writes the page to the record at once; a page equal to the current one causes no save and no
    // signal.
    void setLastViewedPage(QString page);

    void reloadVolume();
    void reloadThumbnail();
    void reloadPosters();
    void reloadChapterIndex();
    bool checkBookIsReady() const;
    void checkAnnotatedDocumentAvailable();

    // Table of contents, read on first demand and again after a volume reload.
    void reloadToc();
    void reloadContentToc(QMap<QString, QVariant> toc);
    void reloadResourceToc(QMap<QString, QVariant> toc);
    QList<QObject*> tocEntries();
    QList<QObject*> tocResourceEntries();
    double tocVersion();

    bool fullyDownloaded() const;
    bool downloading() const;
    qulonglong remainingPagesDownloadSize() const;
    qint64 baseFilesDiskSpace() const;

public Q_SLOTS:
    void downloadAllPages();
    void cancelDownload();
    bool isVersionSupportedByApp();
    void setThumbnailReady(bool thumbnailReady);
    // Read from the record at each call, not cached like most of the values above.
    QDir directory() const { return m_volume.getDirectory(); }

Q_SIGNALS:
    void topicChanged();
    void levelChanged();
    void bookIDChanged();
    void isbnChanged();
    void titleChanged();
    void visibleChanged();
    void authorChanged();
    void favoriteChanged();
    void thumbnailChanged();
    void thumbnailReadyChanged();
    void readyChanged();
    void fullyDownloadedChanged();
    void downloadingChanged();
    void downloadingAllPagesChanged();
    void lastViewedChanged();
    void lastViewedPageChanged();
    void versionChanged();
    void plusBookIsbnChanged();
    void publisherIDChanged();
    void revisionChanged();
    void formatChanged();
    void chaptersChanged();
    void tocEntriesChanged();
    void tocResourceEntriesChanged();
    void remainingPagesDownloadSizeChanged();
    void downloadProgressChanged();
    // An empty error means that the downloads ended without one; otherwise it is the first error
    // reported since the last end or start of a run.
    void downloadFinished(QString error);
    void publishTimeStampChanged();
    void chapterGroupsChanged();
    void hasEdiChanged();
    void hasTeacherResourcesChanged();
    void isPreviewChanged();

private Q_SLOTS:
    void reloadMetadata();
    void chapterDownloadProgress();
    void chapterFullyDownloaded();
    void chapterCanceledDownload(int unitID);
    void chapterDownloadFinished(QString error);

private:
    // Clears the all-pages state and then reports the end. An empty error stands for success.
    void finishAllPages(const QString& error);
    // The weighted progress of the all-pages run over the queue.
    void updateRunProgress();

    pgr::Volume m_volume;
    // The shared settings object, not owned by the book.
    pgr::PgConfig* m_config = nullptr;
    int m_bookID = -1;
    bool m_downloadingAllPages = false;
    bool m_ready = false;
    QString m_title, m_isbn, m_topic, m_level;
    bool m_visible = false;
    QString m_author;
    bool m_favorite = false;
    int m_revision = 0;
    QUrl m_thumbnail;
    // Starts true and changes through its setter alone; reloadThumbnail() does not touch it.
    bool m_thumbnailReady = true;
    bool m_lastViewed = false;
    QString m_lastViewedPage;
    // Kept as a fraction, because isVersionSupportedByApp() compares it with a limit of 4.0.
    double m_version = 0;
    QString m_plusBookIsbn;
    int m_publisherID = 0;
    QString m_format;
    bool m_hasEdi = false;
    bool m_hasTeacherResources = false;
    bool m_isPreview = false;
    // Holds the chapters in the order of the volume's units. They are children of the book, so Qt
    // deletes them with it.
    QList<Chapter*> m_chapters;
    // Two lookups over the same objects as the list above. They must be emptied and refilled
    // together with it, and the pgrid table also after the chapters reload.
    QHash<int, Chapter*> m_chaptersById;
    QHash<QString, Chapter*> m_chaptersByPgrid;
    // The chapters of the current or last all-pages run. Entry i here belongs to entry i of
    // m_queueSizes, so additions and removals must touch both.
    QList<Chapter*> m_queue;
    // Bytes this run fetches for each queued chapter, 0 for one that was already complete.
    QList<quint64> m_queueSizes;
    // Sum of m_queueSizes and the divisor of the progress. It has to follow removals from the
    // queue, or the run could not reach 100.
    qint64 m_queueTotal = 0;
    // A percentage from 0 to 100. It keeps its last value when the queue weighs nothing, and
    // cancelDownload() sets it back to 0.
    int m_downloadProgress = 0;
    // Collects the first error until the last active chapter stops.
    QString m_lastDownloadError;
    bool m_hasAnnotatedDocument = false;
    int m_publishTimeStamp = 0;
    std::unique_ptr<XmlParserInterface> m_parser;
    bool m_awaitingForSync = true;
    // Groups list chapters that m_chapters holds too. They are rebuilt together, so a group does
    // not outlast its chapters' list.
    QList<ChapterGroup*> m_chapterGroups;
    QString m_relatedIsbns;
    QList<TocEntry*> m_tocEntries;
    QList<TocEntry*> m_tocResourceEntries;
    double m_tocVersion = 0;
    bool m_tocRead = false;
};
