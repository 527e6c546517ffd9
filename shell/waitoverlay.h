#pragma once

#include "reader/waitloadscreenprogress.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>

class QTimer;

// The main window's one full-window wait overlay and the watchdog of the library
// sync it covers: how many works cover the window, the overlay while one does, the
// watchdog that restarts on every progress report and on every byte the REST
// client receives, and the watches that end a sync when the network goes or the
// server fails. A watchdog that runs out warns once and gives the covered work up
// (pgr::DbSync::syncGivenUp()), so that nothing of it runs on behind the warning.
class WaitOverlay : public QObject
{
    Q_OBJECT

public:
    // The overlays cover `window`, which owns this object.
    explicit WaitOverlay(QWidget* window);
    ~WaitOverlay() override;

    WaitLoadScreenProgress* overlay() const { return m_overlay; }
    int coveringCount() const { return m_coveringCount; }
    // The watchdog's interval, 30 000 ms (a seam for the tests).
    void setWatchdogInterval(int ms) { m_watchdogInterval = ms; }
    static constexpr int defaultWatchdogInterval = 30000;
    bool watchdogRunning() const;

    // A new overlay of that kind over the whole window, shown on top.
    WaitLoadScreenProgress* show(WaitLoadScreenProgress::LoadingObject kind);
    // The overlay takes the window's size again.
    void fitToWindow();
    // The overlay goes without touching the covering count.
    void drop();

    // The library sync: started (with or without the overlay), ended, its progress,
    // ended with errors, and the watchdog's timeout. The works that borrow the
    // synchroniser's signals (a book's download) start and end the same way; the
    // library sync's own starts and ends (pgr::DbSync::announcesLibrarySync()) set and
    // clear one cover of its own, which none of the others' ends clears: started in the
    // background it covers nothing, and leaves the work on show its overlay and stop.
    void syncStarted(bool showOverlay);
    void syncComplete();
    void syncProgress(int done, int total);
    void syncFinishedWithErrors(const QList<QString>& errors);
    void timeoutChecked();
    // A books or metadata error ends the sync the library refresh runs.
    void watchRefresh();
    // The overlay goes and nothing covers the window any more. The covering count
    // never goes below zero: an end lowers only what a start raised.
    void uncover();
    // The thumbnails' generation and a media file's loading.
    void thumbGenerationStarted();
    void thumbGenerationProgress(int done, int total);
    void loadingMessage(const QString& message);
    // The work that covers the window alone may be stopped: the overlay offers its stop
    // button, whose press gives the work up (pgr::DbSync::syncGivenUp()) and uncovers
    // the window, without a box.
    void offerStop();

private:
    // What the library sync covers: nothing (none runs, or one in the background),
    // or one place in the count.
    enum class LibrarySync { None, Background, Covering };
    // An end: of the library sync's own cover, or of another work's.
    void endCover(bool librarySync);
    void coverOneMore();
    void stopCovered();
    void watchOnline();
    void onlineWatchHandler();
    void stopWatchdog();
    // Bytes arrived: the watchdog starts its interval again.
    void transferProgressed();
    void endOnlineWatch();
    void endRefreshWatch();

    QWidget* m_window = nullptr;
    QPointer<WaitLoadScreenProgress> m_overlay;
    int m_coveringCount = 0;
    LibrarySync m_librarySync = LibrarySync::None;
    bool m_syncDone = false;
    QTimer* m_watchdog = nullptr;
    int m_watchdogInterval = defaultWatchdogInterval;
    QMetaObject::Connection m_onlineWatch;
    QMetaObject::Connection m_transferWatch;
    QMetaObject::Connection m_overlayMessage;
    std::array<QMetaObject::Connection, 3> m_refreshWatch;
};
