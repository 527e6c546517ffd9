#include "shell/mainwindow.h"

#include "analytics/ieventlistener.h"
#include "foundation/globals.h"
#include "library/library.h"
#include "shell/pagerelease.h"
#include "shell/shelllog.h"
#include "sync/dbsync.h"

#include <QDebug>
#include <QMetaMethod>
#include <QStackedWidget>

namespace {

enum class WireTarget { Window, Listener };

// One row of a page's wiring: the page's signal, what it reaches, and whether it
// is an analytics fact (sent only outside the disc edition).
struct PageWire
{
    PageKind kind;
    const char* signal;
    const char* slot;
    WireTarget target = WireTarget::Window;
};

// Where each page's signals go. A row whose target slot releases the sender
// ("releaseSender...") takes the page out before the route runs.
const PageWire pageWiring[] = {
    {PageKind::Bookshelf, "bookSelected(int)", "on_bookSelected(int)"},
    {PageKind::Bookshelf, "lastPageRequested(int,int)", "on_lastBookPageSelected(int,int)"},
    {PageKind::Bookshelf, "syncProgress(int,int)", "on_SyncProgress(int,int)"},
    {PageKind::Bookshelf, "bookshelfView(int,QString)", "bookShelfView(int,QString)", WireTarget::Listener},
    {PageKind::Bookshelf, "pinSelected(QString)", "pinSelected(QString)", WireTarget::Listener},
    {PageKind::Bookshelf, "favoriteChanged(QString,bool)", "favoriteEvent(QString,bool)", WireTarget::Listener},
    {PageKind::Bookshelf, "searchFilterChanged(QString)", "searchIsbn(QString)", WireTarget::Listener},

    {PageKind::Chapters, "chapterSelected(int,QString)", "on_chapterSelected(int,QString)"},
    {PageKind::Chapters, "chapterSelected(int,int)", "on_pageRequested(int,int)"},
    {PageKind::Chapters, "extraSelected(int)", "on_extraSelected(int)"},
    {PageKind::Chapters, "bookshelfRequested()", "releaseSenderThenBookshelf()"},
    {PageKind::Chapters, "blackboardSelected(int)", "on_blackboardSelected(int)"},
    {PageKind::Chapters, "resourceDeleted(QString,ChapterEventInfo,QString)",
     "resourceDeleted(QString,ChapterEventInfo,QString)", WireTarget::Listener},

    {PageKind::Reading, "bookshelfRequested()", "releaseSenderThenBookshelf()"},
    {PageKind::Reading, "chapterSelected(int,QString)", "cleanSearchThenReleaseSenderThenChapter(int,QString)"},
    {PageKind::Reading, "bookSelected(int)", "removePagesThenBook(int)"},
    {PageKind::Reading, "extraSelected(int)", "releaseSenderThenExtra(int)"},
    {PageKind::Reading, "performClipAnimation()", "on_performClipAnimation()"},
    {PageKind::Reading, "startMediaLoading(QString)", "on_loadingMessage(QString)"},
    {PageKind::Reading, "stopMediaLoading()", "on_downloadAborted()"},
    {PageKind::Reading, "resource404NotFound(QList<QString>,pgr::Unit)",
     "on_resource404NotFound(QList<QString>,pgr::Unit)"},
    {PageKind::Reading, "resource404NotFound(QList<QString>,pgr::Unit,bool)",
     "on_resource404NotFound(QList<QString>,pgr::Unit,bool)"},
    {PageKind::Reading, "resource404NotFound(QList<QString>,pgr::Unit,bool,QStringList)",
     "on_resource404NotFound(QList<QString>,pgr::Unit,bool,QStringList)"},
    {PageKind::Reading, "showBrowserAlert()", "on_browserAlertRequest()"},
    {PageKind::Reading, "openAudioRequested(QString,QString,QVariantMap)",
     "on_openAudioRequested(QString,QString,QVariantMap)"},
    {PageKind::Reading, "openGlossaryAudioRequested(QString,QString,QString,QString)",
     "on_openGlossaryAudioRequested(QString,QString,QString,QString)"},
    {PageKind::Reading, "closeAudioRequested()", "closeAudioPlayerViewer()"},
    {PageKind::Reading, "movePlayerToPageView()", "moveAudioPlayer()"},
    {PageKind::Reading, "movePlayerBack()", "moveAudioPlayerFull()"},

    {PageKind::Thumbnails, "bookshelfRequested()", "releaseSenderThenBookshelf()"},
    {PageKind::Thumbnails, "bookSelected(int)", "releaseSenderThenBook(int)"},
    {PageKind::Thumbnails, "pageRequested(int,int)", "releaseSenderThenPage(int,int)"},
    {PageKind::Thumbnails, "blackboardSelected(int)", "on_blackboardSelected(int)"},
    {PageKind::Thumbnails, "thumbGenerationStarted()", "on_thumbGenerationStarted()"},
    {PageKind::Thumbnails, "thumbGenerationProgress(int,int)", "on_thumbGenerationProgress(int,int)"},
    {PageKind::Thumbnails, "thumbGenerationStopped()", "deleteCoveringFrame()"},

    {PageKind::Boards, "bookshelfRequested()", "releaseSenderThenBookshelf()"},
    {PageKind::Boards, "bookSelected(int)", "releaseSenderThenBook(int)"},
    {PageKind::Boards, "chapterSelected(int,QString)", "releaseSenderThenChapter(int,QString)"},
    {PageKind::Boards, "viewClosed()", "releaseSenderThenLastPage()"},
    {PageKind::Boards, "performClipAnimation()", "on_performClipAnimation()"},
    {PageKind::Boards, "boardsShown(QString,QString,QString)", "boardsView(QString,QString,QString)",
     WireTarget::Listener},

    {PageKind::Maps, "bookshelfRequested()", "releaseSenderThenBookshelf()"},
    {PageKind::Maps, "bookSelected(int)", "releaseSenderThenBook(int)"},
    {PageKind::Maps, "chapterSelected(int,QString)", "releaseSenderThenChapter(int,QString)"},
    {PageKind::Maps, "blackboardSelected(int)", "releaseSenderThenBlackboard(int)"},
    {PageKind::Maps, "viewClosed()", "releaseSender()"},
    {PageKind::Maps, "printEvent(QString,ChapterEventInfo,QString,QString)",
     "printEvent(QString,ChapterEventInfo,QString,QString)", WireTarget::Listener},

    {PageKind::Video, "bookshelfRequested()", "on_bookshelfRequested()"},
    {PageKind::Video, "bookSelected(int)", "on_bookSelected(int)"},
    {PageKind::Video, "videoViewclosed()", "releaseSenderThenLastPage()"},
    {PageKind::Video, "blackboardSelected(int)", "releaseSenderThenBlackboard(int)"},
    {PageKind::Video, "playEvent(QVariantMap)", "videoPlay(QVariantMap)", WireTarget::Listener},

    {PageKind::Extra, "bookshelfRequested()", "releaseSenderThenBookshelf()"},
    {PageKind::Extra, "bookSelected(int)", "releaseSenderThenBook(int)"},
    {PageKind::Extra, "blackboardSelected(int)", "on_blackboardSelected(int)"},
};

QMetaMethod pageMethod(const QObject* object, const char* signature)
{
    const QMetaObject* meta = object->metaObject();
    const int index = meta->indexOfMethod(QMetaObject::normalizedSignature(signature).constData());
    return index < 0 ? QMetaMethod() : meta->method(index);
}

// Released pages are deleted later: at once, or after 2000 ms for the pages whose
// views may still be finishing work of their own.
bool pageDeletedLater(PageKind kind)
{
    return kind == PageKind::Reading || kind == PageKind::Maps || kind == PageKind::Kitaboo;
}

// Pages that tear their views down themselves before they are released.
bool pageHasOwnTearDown(PageKind kind)
{
    return kind == PageKind::Reading || kind == PageKind::Boards || kind == PageKind::Kitaboo;
}

} // namespace

bool MainWindow::initPage(PageKind kind, int id)
{
    if (!PageBuilders::has(kind)) {
        qCInfo(lcShell) << PageBuilders::name(kind) << ": not available yet";
        return false;
    }
    // At most one page of each kind.
    if (page(kind))
        tearDownPage(kind);
    QWidget* built = PageBuilders::build(kind, this, id);
    if (!built) {
        qCWarning(lcShell) << "the builder of the" << PageBuilders::name(kind) << "made no page";
        return false;
    }
    m_pages[size_t(kind)] = built;
    m_stack->addWidget(built);
    wirePage(kind, built);
    return true;
}

void MainWindow::wirePage(PageKind kind, QWidget* built)
{
    for (const PageWire& wire : pageWiring) {
        if (wire.kind != kind)
            continue;
        const QMetaMethod signal = pageMethod(built, wire.signal);
        if (signal.methodType() != QMetaMethod::Signal) {
            qCDebug(lcShell) << "the" << PageBuilders::name(kind) << "has no signal" << wire.signal;
            continue;
        }
        QObject* receiver = this;
        if (wire.target == WireTarget::Listener) {
            if (Globals::dvdMode || !Globals::listener)
                continue;
            receiver = Globals::listener;
        }
        const QMetaMethod slot = pageMethod(receiver, wire.slot);
        if (!slot.isValid()) {
            qCDebug(lcShell) << wire.slot << ": not available yet";
            continue;
        }
        QObject::connect(built, signal, receiver, slot);
    }
    if (kind == PageKind::Bookshelf) {
        const QMetaMethod refresh = pageMethod(built, "doRefresh()");
        const QMetaMethod finished = pageMethod(pgr::DbSync::getInstance(), "syncFinished()");
        if (refresh.isValid())
            QObject::connect(pgr::DbSync::getInstance(), finished, built, refresh);
    }
}

int MainWindow::kindOf(const QObject* object) const
{
    if (!object)
        return -1;
    for (size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i] == object)
            return int(i);
    }
    return -1;
}

void MainWindow::tearDownPage(PageKind kind)
{
    QWidget* released = page(kind);
    if (!released)
        return;
    QObject::disconnect(released, nullptr, nullptr, nullptr);
    QObject::disconnect(pgr::DbSync::getInstance(), nullptr, released, nullptr);
    // Watching before the tear-down starts: a page with nothing to close says it
    // has finished at once.
    if (pageDeletedLater(kind))
        new PageRelease(released, 2000);
    if (pageHasOwnTearDown(kind) && pageMethod(released, "tearDown()").isValid())
        QMetaObject::invokeMethod(released, "tearDown", Qt::DirectConnection);
    m_stack->removeWidget(released);
    m_pages[size_t(kind)] = nullptr;
    if (!pageDeletedLater(kind))
        released->deleteLater();
}

void MainWindow::initChaptersPage(int volumeId)
{
    qCDebug(lcShell) << "init Chapters page... ";
    if (initPage(PageKind::Chapters, volumeId) && Globals::library)
        Globals::library->setCurrentViewType(Library::Chapters);
}

void MainWindow::initMasterPage()
{
    initPage(PageKind::Reading);
}

void MainWindow::initThumbsPage()
{
    initPage(PageKind::Thumbnails);
}

void MainWindow::initBoardsPage()
{
    initPage(PageKind::Boards);
}

void MainWindow::initMapsPage()
{
    initPage(PageKind::Maps);
}

void MainWindow::initVideoPage()
{
    initPage(PageKind::Video);
}

void MainWindow::initExtraPage()
{
    initPage(PageKind::Extra);
}

void MainWindow::tearDownBookshelfPage()
{
    tearDownPage(PageKind::Bookshelf);
}

void MainWindow::tearDownChaptersPage()
{
    tearDownPage(PageKind::Chapters);
}

void MainWindow::tearDownMainPage()
{
    tearDownPage(PageKind::Reading);
}

void MainWindow::tearDownThumbsPage()
{
    tearDownPage(PageKind::Thumbnails);
}

void MainWindow::tearDownBoardsPage()
{
    tearDownPage(PageKind::Boards);
}

void MainWindow::tearDownMapsPage()
{
    tearDownPage(PageKind::Maps);
}

void MainWindow::tearDownVideoPage()
{
    tearDownPage(PageKind::Video);
}

void MainWindow::tearDownExtraPage()
{
    tearDownPage(PageKind::Extra);
}

void MainWindow::tearDownKitabooPage()
{
    tearDownPage(PageKind::Kitaboo);
}

void MainWindow::tearDownContentStack()
{
    tearDownPage(PageKind::ContentStack);
}

void MainWindow::removeMediaPagesFromStack()
{
    for (PageKind kind : {PageKind::Boards, PageKind::Maps, PageKind::Video, PageKind::ContentStack})
        tearDownPage(kind);
}

void MainWindow::removePagesFromStack()
{
    removeMediaPagesFromStack();
    for (PageKind kind : {PageKind::Extra, PageKind::Kitaboo, PageKind::Reading, PageKind::Chapters,
                          PageKind::Bookshelf, PageKind::Thumbnails})
        tearDownPage(kind);
}

QString MainWindow::getCurrentWidgetName() const
{
    QWidget* current = m_stack ? m_stack->currentWidget() : nullptr;
    return current ? current->objectName() : QString();
}

void MainWindow::on_lastPageSelected()
{
    qCDebug(lcShell) << "LastPageSelected";
    m_stack->setCurrentIndex(m_returnIndex);
    if (Globals::library)
        Globals::library->setCurrentViewType(Library::BookPages);
}

void MainWindow::on_contentStackClosed()
{
    on_lastPageSelected();
}

void MainWindow::on_contentStackContentLoaded()
{
    if (QWidget* stack = page(PageKind::ContentStack))
        m_stack->setCurrentWidget(stack);
}

void MainWindow::killConnection(QMetaObject::Connection* connection)
{
    if (!connection)
        return;
    QObject::disconnect(*connection);
    delete connection;
}

void MainWindow::releaseSenderThenBookshelf()
{
    releaseSender();
    on_bookshelfRequested();
}

void MainWindow::releaseSenderThenBook(int volumeId)
{
    releaseSender();
    on_bookSelected(volumeId);
}

void MainWindow::releaseSenderThenChapter(int unitId, QString pgrid)
{
    releaseSender();
    on_chapterSelected(unitId, pgrid);
}

void MainWindow::releaseSenderThenPage(int unitId, int pageNumber)
{
    releaseSender();
    on_pageRequested(unitId, pageNumber);
}

void MainWindow::releaseSenderThenExtra(int unitId)
{
    releaseSender();
    on_extraSelected(unitId);
}

void MainWindow::releaseSenderThenLastPage()
{
    releaseSender();
    on_lastPageSelected();
}

void MainWindow::releaseSenderThenBlackboard(int unitId)
{
    releaseSender();
    on_blackboardSelected(unitId);
}

void MainWindow::releaseSender()
{
    const int kind = kindOf(sender());
    if (kind >= 0)
        tearDownPage(PageKind(kind));
}

void MainWindow::cleanSearchThenReleaseSenderThenChapter(int unitId, QString pgrid)
{
    if (QObject* reading = sender())
        QMetaObject::invokeMethod(reading, "cleanSearch", Qt::DirectConnection);
    releaseSenderThenChapter(unitId, pgrid);
}

void MainWindow::removePagesThenBook(int volumeId)
{
    removePagesFromStack();
    on_bookSelected(volumeId);
}
