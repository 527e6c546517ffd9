#pragma once

// Stand-in pages, floating player and analytics listener for the routing tests:
// every call the main window makes on them and every event it sends is recorded
// as one line of text ("<page> <method> <arguments>"), and their signals are the
// ones the routes listen to.

#include "analytics/ieventlistener.h"
#include "catalog/unit.h"
#include "content/pageinfo.h"

#include <QPair>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class Chapter;

namespace pgr::test {

// What the stand-ins recorded, in order.
QStringList& routingEvents();
// The lines of `routingEvents()` that start with `prefix`.
QStringList routingEventsStartingWith(const QString& prefix);

class StandInRoutePage : public QWidget
{
    Q_OBJECT

public:
    explicit StandInRoutePage(const QString& name, QWidget* parent);
    ~StandInRoutePage() override;

    // What openUnit answers (the unit's base is on disk).
    static bool& openUnitSucceeds();
    // The page pair currentPagePair() answers.
    static QPair<pgr::PageInfo, pgr::PageInfo>& shownPages();

    int receiversOf(const char* signal) const { return receivers(signal); }

    int volumeId = -1;
    int unitId = -1;

public Q_SLOTS:
    void tearDown();
    void cleanSearch();
    void doRefresh() {}
    void clearContent() {}
    void refreshChangedDataInModel() {}
    // Chapters page.
    void showChapters(int volume);
    void setupBookFeatures(int volume);
    int getVolumeId() { return volumeId; }
    // Reading screen.
    bool openUnit(int unit, int page);
    // Thumbnails and extra activities.
    void showChapter(int unit);
    void showExtraUnit(int unit);
    int getUnitId() { return unitId; }
    // Maps and boards.
    void openVolumeMap(int volume, const QString& mapId);
    void openUnitMap(int unit, const QString& mapId);
    void openFlipbarMap(QString isbn, const QString& mapId, bool fromShelf);
    void contentSave();
    void openUnitBoard(int unit);
    void returnToBook();
    // Video page.
    void on_resourceSelected(int unit, const QString& pgrid, QMap<QString, QVariant> map);
    // Content stack.
    void setup(pgr::Unit unit);
    void openContent(pgr::Unit unit, pgr::PageInfo page, QMap<QString, QVariant> map);
    void hideRightBar();
    void stopDownload();
    // Kitaboo page.
    void setup(int unit, int page);
    void setMaxCachedPages(int pages);
    QPair<pgr::PageInfo, pgr::PageInfo> currentPagePair() { return shownPages(); }
    void pauseAllVideos();
    void openMap(QString path, QString side, Chapter* chapter, QMap<QString, QVariant> map, bool flag);
    void openMapAndAddNodes(QString mapId, const QList<QString>& nodes);
    void openTokenedHttpLinkDownload(QString asset, QString origin);

Q_SIGNALS:
    void bookshelfRequested();
    void bookSelected(int volumeId);
    void chapterSelected(int unitId, QString pgrid);
    void chapterSelected(int unitId, int page);
    void extraSelected(int unitId);
    void blackboardSelected(int unitId);
    void viewClosed();
    void videoViewclosed();
    void pageRequested(int unitId, int page);
    void lastPageRequested(int unitId, int page);
    // Reading screen.
    void resource404NotFound(QList<QString> names, pgr::Unit unit);
    void openAudioRequested(QString path, QString label, QVariantMap map);
    void closeAudioRequested();
    // Content stack.
    void contentStackClosed();
    void externalDocumentDownloadEnded();
    void closeDownloadModalAndStack();
    void downloadRequestFinished(bool started);
    void contentLoaded();
    void playEvent(QVariantMap facts);
    // Kitaboo page.
    void backPressed();
    void homePressed();
    void thumbsViewRequested(int unitId);
    void audioRequested(QString path, QVariantMap map);
    void kitabooResourceUpdateRequested(int volumeId, int unitId, QString name);
    void pageChanged(QString isbn, QString page);
};

class StandInAudioPlayer : public QWidget
{
    Q_OBJECT

public:
    explicit StandInAudioPlayer(QWidget* parent);
    ~StandInAudioPlayer() override;

public Q_SLOTS:
    void setup(const QString& path);
    QString getPgrId() { return m_path; }

Q_SIGNALS:
    void forcetoCloseAudioPlayer();

private:
    QString m_path;
};

// Every builder of the page table and the floating player: stand-ins.
void registerRoutingStandIns();

class RoutingListener : public analytics::IEventListener
{
    Q_OBJECT

public:
    void bookShelfView(int books, const QString& tab) override;
    void chaptersView(const QString& isbn) override;
    void thumbnailsView(const QString& isbn, const ChapterEventInfo& unit) override;
    void mapView(const QString& isbn, const ChapterEventInfo& unit, QString mapId) override;
    void audioPlay(QVariantMap facts) override;
    void videoPlay(QVariantMap facts) override;
    void glossaryPlay(const QString& isbn, const QString& pgrid) override;

public Q_SLOTS:
    void pageView(QString isbn, QString page);

public:
    QStringList events;
};

} // namespace pgr::test
