#include "catalog/volume.h"
#include "content/contentreference.h"
#include "contentwindows/boardviewinterface.h"
#include "contentwindows/mapviewinterface.h"
#include "foundation/globals.h"
#include "library/library.h"
#include "library/librarysync.h"
#include "media/pgaudioplayer.h"
#include "pageview/pageview.h"
#include "pageview/pageviewwidget.h"
#include "panels/resourceviewqml.h"
#include "reader/contentstack.h"
#include "reader/contentstackview.h"
#include "reader/masterwidget.h"
#include "rightbar/rightbarwidget.h"
#include "tests/reader/readerfixture.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A left bar that records what the screen tells it.
class FakeLeftBar : public LeftBar
{
    Q_OBJECT

public:
    using LeftBar::LeftBar;
    int closed = 0;
    QList<QList<QString>> nodes;
    int volumeUnit = -1;

    void closeAll() override { ++closed; }
    void on_addNodeRequest(QList<QString> texts) override { nodes.append(texts); }
    void setVolume(const pgr::Volume& volume, int unitId) override
    {
        Q_UNUSED(volume);
        volumeUnit = unitId;
    }
};

class FakeBoard : public BoardViewInterface
{
    Q_OBJECT

public:
    using BoardViewInterface::BoardViewInterface;
    void openBlackboard(const pgr::Unit&) override {}
    void saveContentAndCloseWidget() override
    {
        ++closeRequests;
        Q_EMIT contentSaved();
    }
    static inline int closeRequests = 0;
};

class RecordingMap : public MapViewInterface
{
    Q_OBJECT

public:
    using MapViewInterface::MapViewInterface;
    void openMap(const QString& id, const QString&) override { mapId = id; }
    void insertNode(const QString& text) override { nodes << text; }
    void on_startClipDrag() override {}

    QString mapId;
    QStringList nodes;
};

// The page's picture in the page view (the pixmap at the bottom of the scene).
QImage pagePicture(PageView* view)
{
    for (QGraphicsItem* item : view->scene()->items()) {
        auto* pixmap = dynamic_cast<QGraphicsPixmapItem*>(item);
        if (pixmap && pixmap->zValue() == 0)
            return pixmap->pixmap().toImage();
    }
    return {};
}

// True when the picture is not one plain colour: a rendered page has print on it.
bool printed(const QImage& image)
{
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(image.width() / 2, image.height() / 2);
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            if (image.pixel(x, y) != first)
                return true;
        }
    }
    return false;
}

} // namespace

// The reading screen over the sample book, and the stand-alone content page.
class TestReadingScreen : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pgr::test::ReaderFixture> m_fixture;

    static FakeLeftBar* leftBarOf(QWidget* page)
    {
        return qobject_cast<FakeLeftBar*>(page->findChild<QWidget*>("leftBar"));
    }
    static void regenerateLibrary()
    {
        delete Globals::library;
        Globals::library = new Library();
        Globals::library->generateBooks();
        // Past the first library sync, as the program is once it runs.
        LibrarySyncEvents::instance()->notifySyncLibraryComplete();
    }
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // The screen on show at the size of a reading window.
    static bool shown(MasterWidget& screen)
    {
        screen.resize(1200, 800);
        screen.show();
        return QTest::qWaitForWindowExposed(&screen);
    }
    // Until the guard goes, the stack's maps are recording windows.
    static auto recordingMaps()
    {
        MapViewInterface::setFactory([](QWidget* parent) { return new RecordingMap(parent); });
        return qScopeGuard([] { MapViewInterface::setFactory({}); });
    }
    pgr::test::FakeWindow* addWindow(ContentStack* stack, const QString& name)
    {
        auto* window = new pgr::test::FakeWindow(name, stack);
        stack->stackedWidget()->addWidget(window);
        stack->stackedWidget()->setCurrentWidget(window);
        return window;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_fixture = std::make_unique<pgr::test::ReaderFixture>();
        QVERIFY(m_fixture->ok());
        MasterWidget::setLeftBarBuilder([](QWidget* parent) { return new FakeLeftBar(parent); });
        BoardViewInterface::setFactory([](QWidget* parent) { return new FakeBoard(parent); });
    }
    void cleanupTestCase()
    {
        MasterWidget::setLeftBarBuilder({});
        BoardViewInterface::setFactory({});
        m_fixture.reset();
    }
    void init() { m_fixture->resetVolume(); }

    void unitsOpenOnTheirFirstPage()
    {
        MasterWidget screen;
        QVERIFY(shown(screen));
        QSignalSpy moved(&screen, &MasterWidget::movePlayerToPageView);
        QVERIFY(screen.openUnit(m_fixture->unit(0).getId(), 1));
        QCOMPARE(screen.unit().getId(), m_fixture->unit(0).getId());
        QCOMPARE(moved.count(), 1);
        QCOMPARE(leftBarOf(&screen)->volumeUnit, m_fixture->unit(0).getId());
        QCOMPARE(leftBarOf(&screen)->closed, 1);
        QCOMPARE(screen.paneSizes().value(0), 0); // collapsed
        QVERIFY(!screen.handleEnabled());
        QCOMPARE(pgr::ContentReference::getInstance().getContentReference(), qMakePair(m_fixture->unit(0).getId(), 1));
        // The page itself is on show once the PDF layer has drawn it.
        QTRY_VERIFY_WITH_TIMEOUT(printed(pagePicture(screen.pageView()->pageView())), 10000);
        pgr::test::keepPicture(screen.grab().toImage(), QStringLiteral("reading-screen"));

        // Unit B of the same book: the pane collapses whole (the page view leaves
        // its panel mode, its zoom goes back), the annotated button stays.
        auto* annotated = screen.pageView()->findChild<QPushButton*>(QStringLiteral("annotatedButton"));
        const bool checkedBefore = annotated && annotated->isChecked();
        screen.expandSplit();
        auto* zoom = screen.pageView()->findChild<QSlider*>(QStringLiteral("zoomSlider"));
        QVERIFY(zoom);
        zoom->setValue(3);
        QVERIFY(screen.pageView()->isZoomActive());
        const QStringList panelHidden{"singlePageButton", "doublePageButton", "line_1"};
        for (const QString& name : panelHidden)
            QVERIFY2(!screen.pageView()->findChild<QWidget*>(name)->isVisibleTo(screen.pageView()), qPrintable(name));
        QVERIFY(screen.openUnit(m_fixture->unit(1).getId(), 1));
        QCOMPARE(screen.paneSizes().value(0), 0);
        QVERIFY(!screen.handleEnabled());
        for (const QString& name : panelHidden)
            QVERIFY2(screen.pageView()->findChild<QWidget*>(name)->isVisibleTo(screen.pageView()), qPrintable(name));
        QVERIFY(!screen.pageView()->isZoomActive());
        if (annotated)
            QCOMPARE(annotated->isChecked(), checkedBefore);
        QCOMPARE(screen.unit().getId(), m_fixture->unit(1).getId());
    }

    void aMissingUnitOrBaseIsNotOpened()
    {
        MasterWidget screen;
        QVERIFY(!screen.openUnit(987654, 1)); // no such unit
        QCOMPARE(screen.unit().getId(), -1);

        // Without its configuration the unit's base archive is missing.
        const pgr::Unit unit = m_fixture->unit(0);
        const QString config = unit.getConfigAbsolutePath().filePath();
        QVERIFY(QFile::rename(config, config + ".away"));
        QSignalSpy missing(&screen, qOverload<QList<QString>, pgr::Unit>(&MasterWidget::resource404NotFound));
        QVERIFY(!screen.openUnit(unit.getId(), 2));
        QVERIFY(QFile::rename(config + ".away", config));
        QCOMPARE(missing.count(), 1);
        QCOMPARE(missing.first().at(0).value<QList<QString>>(), QList<QString>{"base"});
        QCOMPARE(missing.first().at(1).value<pgr::Unit>().getId(), unit.getId());
        QCOMPARE(screen.unit().getId(), -1);
        // The overlay has brought the base: the screen itself repeats the opening.
        screen.on_pageView_openPageItemRequested(true);
        QCOMPARE(screen.unit().getId(), -1); // queued
        QTRY_COMPARE(screen.unit().getId(), unit.getId());
    }

    // The page item whose files the overlay went to fetch is opened again once they
    // are here. The repeat runs queued, as the requester's does, with the refreshing
    // flag up while it runs: a download that ends at once cannot repeat the request
    // inside its own report.
    void theRepeatOfAPageItemIsQueued()
    {
        MasterWidget screen;
        pgr::test::ScriptedResponder answers;
        QTemporaryDir folder;
        const QString video = folder.filePath(QStringLiteral("video/assente.mp4"));
        QVERIFY(QDir().mkpath(QFileInfo(video).path()));
        QFile file(video);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QVariantMap item{{QStringLiteral("type"), QStringLiteral("video")},
                               {QStringLiteral("asset"), QStringLiteral("video/assente.mp4")},
                               {QStringLiteral("assetAbsolutePath"), video}};
        QSignalSpy missing(screen.requests(), &ReadingRequests::resource404NotFound);
        // Opened while its file was there: nothing was reported missing.
        Q_EMIT screen.pageView()->openPageItemRequested(pgr::PageInfo(), item);
        QCOMPARE(screen.rememberedItem(), item);
        QCOMPARE(missing.count(), 0);
        QVERIFY(QFile::remove(video));
        screen.on_pageView_openPageItemRequested(true);
        QCOMPARE(missing.count(), 0); // queued
        QTRY_COMPARE(missing.count(), 1);
        QCOMPARE(missing.first().at(0).value<QList<QString>>(), QList<QString>{QStringLiteral("video/assente")});
        QCOMPARE(missing.first().at(2).toBool(), true);
    }

    // What the screen's parts ask of the main window arrives once on the screen's
    // requests: audio of the page view and of the content stack, clip confirmations,
    // missing archives of the page view, the stack and the right bar (with the
    // screen's refreshing flag), and the screen's own.
    void partsRequestOnceOnTheScreensRequests()
    {
        MasterWidget screen;
        ReadingRequests* requests = screen.requests();
        QVERIFY(requests);
        QSignalSpy audio(requests, &ReadingRequests::openAudioRequested);
        QSignalSpy clips(requests, &ReadingRequests::performClipAnimation);
        QSignalSpy missing(requests, &ReadingRequests::resource404NotFound);
        const pgr::Unit unit = m_fixture->unit(0);

        Q_EMIT screen.pageView()->openAudioRequested(QStringLiteral("/a/one.mp3"), QStringLiteral("pageView"), {});
        Q_EMIT screen.contentStack()->openAudioRequested(QStringLiteral("/a/two.mp3"), QStringLiteral("stack"), {});
        QCOMPARE(audio.count(), 2);
        QCOMPARE(audio.at(0).at(0).toString(), QStringLiteral("/a/one.mp3"));
        QCOMPARE(audio.at(1).at(1).toString(), QStringLiteral("stack"));

        // A clip taken on the page or in a window of the stack.
        Q_EMIT screen.pageView()->performClipAnimation();
        QCOMPARE(clips.count(), 1);
        Q_EMIT screen.contentStack()->performClipAnimation();
        QCOMPARE(clips.count(), 2);

        Q_EMIT screen.pageView()->resource404NotFound({QStringLiteral("audio")}, unit);
        Q_EMIT screen.contentStack()->resource404NotFound(QList<QString>{QStringLiteral("video")}, unit,
                                                          QStringList{QStringLiteral("mp4")});
        Q_EMIT screen.rightBar()->resource404NotFound({QStringLiteral("doc")}, unit);
        QCOMPARE(missing.count(), 3);
        QCOMPARE(missing.at(0).at(0).value<QList<QString>>(), QList<QString>{QStringLiteral("audio")});
        QCOMPARE(missing.at(0).at(1).value<pgr::Unit>().getId(), unit.getId());
        QCOMPARE(missing.at(0).at(2).toBool(), false);
        QCOMPARE(missing.at(1).at(3).toStringList(), QStringList{QStringLiteral("mp4")});
        QCOMPARE(missing.at(2).at(0).value<QList<QString>>(), QList<QString>{QStringLiteral("doc")});

        // The screen's own signals go there too.
        Q_EMIT screen.resource404NotFound({QStringLiteral("base")}, unit);
        QCOMPARE(missing.count(), 4);
        QCOMPARE(missing.last().at(2).toBool(), false);
        Q_EMIT screen.openAudioRequested(QStringLiteral("/a/three.mp3"), QStringLiteral("MasterWidget"), {});
        QCOMPARE(audio.count(), 3);
        Q_EMIT screen.performClipAnimation();
        QCOMPARE(clips.count(), 3);
    }

    void anApplicationUnitGoesToTheExtraPage()
    {
        const pgr::Unit unit = m_fixture->unit(2);
        const QString config = unit.getConfigAbsolutePath().filePath();
        QFile file(config);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray original = file.readAll();
        file.close();
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("<unit><application path=\"app/index.html\"/></unit>");
        file.close();
        // A fresh library reads the changed configuration.
        regenerateLibrary();
        MasterWidget screen;
        QSignalSpy extra(&screen, &MasterWidget::extraSelected);
        const bool opened = screen.openUnit(unit.getId(), 1);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(original);
        file.close();
        regenerateLibrary();
        QVERIFY(opened);
        QCOMPARE(extra.count(), 1);
        QCOMPARE(extra.first().first().toInt(), unit.getId());
    }

    void thePaneMovesBetweenItsStates()
    {
        MasterWidget screen;
        QVERIFY(shown(screen));
        QVERIFY(screen.openUnit(m_fixture->unit(0).getId(), 1));
        const int width = screen.splitter()->width();
        screen.expandSplit();
        QVERIFY(screen.handleEnabled());
        const QList<int> split = screen.paneSizes();
        QVERIFY(split.value(0) > 0 && split.value(1) > 0);
        QVERIFY(qAbs(split.value(0) - split.value(1)) <= 1);
        // Expanding again only enables the handle.
        screen.maximizeForMediaNavigator(false);    // split: no new sizes, handle disabled
        const QList<int> kept = screen.paneSizes(); // the thinner handle gives its pixels to both sides
        QVERIFY(qAbs(kept.value(0) - split.value(0)) <= 3 && qAbs(kept.value(1) - split.value(1)) <= 3);
        QVERIFY(!screen.handleEnabled());
        screen.expandSplit();
        QVERIFY(qAbs(screen.paneSizes().value(0) - split.value(0)) <= 3);
        QVERIFY(screen.handleEnabled());
        // Maximise twice: content stack only, then half and half again.
        QPushButton* maximise = screen.contentStack()->findChild<QPushButton*>(QStringLiteral("maximizeButton"));
        maximise->click();
        QCOMPARE(screen.paneSizes().value(1), 0);
        QVERIFY(pgr::ContentReference::getInstance().getDashBoardFullScreenMode());
        maximise->click();
        const QList<int> again = screen.paneSizes();
        QVERIFY(qAbs(again.value(0) - again.value(1)) <= 1);
        QVERIFY(qAbs(again.value(0) + again.value(1) + screen.splitter()->handleWidth() - width) <= 2);
        // Collapsed, the media navigator maximises the stack with the handle disabled.
        screen.closeStackedWidget();
        QCOMPARE(screen.paneSizes().value(0), 0);
        screen.maximizeForMediaNavigator(false);
        QCOMPARE(screen.paneSizes().value(1), 0);
        QVERIFY(screen.paneSizes().value(0) > 0);
        QVERIFY(!screen.handleEnabled());
    }

    void theBoardTogglesWithThePane()
    {
        MasterWidget screen;
        screen.resize(1200, 800);
        screen.show();
        QVERIFY(screen.openUnit(m_fixture->unit(0).getId(), 1));
        addWindow(screen.contentStack(), QStringLiteral("page item"));
        FakeBoard::closeRequests = 0;
        FakeLeftBar* bar = leftBarOf(&screen);
        Q_EMIT bar->toggleBlackboardActionRequested();
        QVERIFY(qobject_cast<FakeBoard*>(screen.contentStack()->stackedWidget()->currentWidget()));
        if (!pgr::test::picturesFolder().isEmpty()) {
            QTest::qWait(1000); // the page redrawn for the narrower pane
            pgr::test::keepPicture(screen.grab().toImage(), QStringLiteral("reading-screen-split"));
        }
        QVERIFY(screen.paneSizes().value(0) > 0);
        QVERIFY(screen.handleEnabled());
        QSignalSpy closed(screen.contentStack(), &ContentStack::contentStackClosed);
        Q_EMIT bar->toggleBlackboardActionRequested();
        QCOMPARE(FakeBoard::closeRequests, 1); // the board saved before it went
        QCOMPARE(closed.count(), 1);           // then the stack closed
        QCOMPARE(screen.contentStack()->stackedWidget()->count(), 0);
        QCOMPARE(screen.paneSizes().value(0), 0);
    }

    void missingAssetsAreOfferedForDownload()
    {
        // In a book of the older format every asset lies in the unit's "base".
        m_fixture->setVolumeVersion(2.0);
        regenerateLibrary();
        auto restore = qScopeGuard([this] {
            m_fixture->resetVolume();
            regenerateLibrary();
        });
        MasterWidget screen;
        QVERIFY(screen.openUnit(m_fixture->unit(0).getId(), 1));
        // A page item was asked for; its video is missing.
        const pgr::PageInfo page = screen.pageView()->getPage();
        const QVariantMap item{{"type", "none-such"}, {"pgrid", "item-1"}};
        {
            pgr::test::ScriptedResponder answers;
            Q_EMIT screen.pageView()->openPageItemRequested(page, item);
        }
        QCOMPARE(screen.rememberedItem(), item); // to open again once its files are here
        QCOMPARE(screen.rememberedPage().pgrId(), page.pgrId());
        // No: nothing changes and nothing is fetched.
        pgr::test::ScriptedResponder answers;
        answers.answerNext(QMessageBox::No);
        Q_EMIT screen.contentStack()->resourceNotFound(QStringLiteral("video/clip.mp4"));
        QCOMPARE(answers.operations(), QStringList{QStringLiteral("askForDownload")});
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().text,
                 QStringLiteral("Non hai ancora scaricato questa risorsa. Vuoi scaricarla?"));
        QCOMPARE(answers.boxes.first().labels.value(QMessageBox::Yes), QStringLiteral("Si"));
        QCOMPARE(answers.boxes.first().defaultButton, QMessageBox::No);
        QCOMPARE(screen.rememberedItem(), item);
        QCOMPARE(screen.rememberedPage().pgrId(), page.pgrId());
        // Si, offline: the item stays remembered and the user is told to connect.
        answers.answerNext(QMessageBox::Yes);
        Q_EMIT screen.contentStack()->resourceNotFound(QStringLiteral("video/clip.mp4"));
        QCOMPARE(screen.rememberedItem(), item);
        QCOMPARE(answers.operations().last(), QStringLiteral("networkIsDownMessage"));
        QCOMPARE(answers.boxes.last().text,
                 QStringLiteral("Per poter effettuare questa operazione devi essere connesso a Internet"));
    }

    // A map picked in the resources panel while the screen is on show opens in its
    // content stack; hidden, the screen leaves it to others.
    void mapsOfTheResourcesPanelOpenInTheStack()
    {
        const auto restore = recordingMaps();
        MasterWidget screen;
        QVERIFY(shown(screen));
        QVERIFY(screen.openUnit(m_fixture->unit(0).getId(), 1));
        ResourceViewQml* panel = ResourceViewQml::getInstance();
        QStackedWidget* windows = screen.contentStack()->stackedWidget();
        Q_EMIT panel->mapRequested(QStringLiteral("m1"), QList<QString>{QStringLiteral("acqua")});
        auto* map = qobject_cast<RecordingMap*>(windows->currentWidget());
        QVERIFY(map);
        QCOMPARE(map->mapId, QStringLiteral("m1"));
        QCOMPARE(map->nodes, QStringList{QStringLiteral("acqua")});
        Q_EMIT panel->newMapRequested();
        QCOMPARE(windows->count(), 2);
        QCOMPARE(qobject_cast<RecordingMap*>(windows->currentWidget())->mapId, QString());
        Q_EMIT panel->mapRequested(QStringLiteral("m2"));
        Q_EMIT panel->newMapRequested(QList<QString>{QStringLiteral("sale")});
        QCOMPARE(windows->count(), 4);
        QCOMPARE(qobject_cast<RecordingMap*>(windows->currentWidget())->nodes, QStringList{QStringLiteral("sale")});
        screen.hide();
        Q_EMIT panel->mapRequested(QStringLiteral("m3"));
        QCOMPARE(windows->count(), 4);
    }

    // The pane opens beside the page on show, never at the page of an earlier request
    // (here one of the unit opened before).
    void thePaneOpensBesideThePageOnShow()
    {
        const auto restore = recordingMaps();
        MasterWidget screen;
        QVERIFY(shown(screen));
        PageView* view = screen.pageView()->pageView();
        QVERIFY(screen.openUnit(m_fixture->unit(0).getId(), 3));
        const pgr::PageInfo asked = view->getPagePair().second;
        QCOMPARE(asked.sourcePageNumber(), 3);
        Q_EMIT screen.pageView()->mapRequested(asked, QStringLiteral("m1"), QString());
        QVERIFY(screen.paneSizes().value(0) > 0);
        screen.contentStack()->closeContentStack();
        QCOMPARE(screen.paneSizes().value(0), 0);

        QVERIFY(screen.openUnit(m_fixture->unit(1).getId(), 1));
        const QPair<pgr::PageInfo, pgr::PageInfo> read = view->getPagePair();
        Q_EMIT ResourceViewQml::getInstance()->mapRequested(QStringLiteral("m2"));
        QVERIFY(screen.paneSizes().value(0) > 0);
        QVERIFY(screen.pageView()->isSinglePageMode());
        const pgr::PageInfo shown = view->getPage();
        QVERIFY2(shown.pgrId() == read.first.pgrId() || shown.pgrId() == read.second.pgrId(),
                 qPrintable(shown.toString()));
        QCOMPARE(view->getUnit().getId(), m_fixture->unit(1).getId());
    }

    // An audio file the shared page-audio player cannot find is offered for
    // download, as any missing asset.
    void missingPageAudioIsOfferedForDownload()
    {
        m_fixture->setVolumeVersion(2.0);
        regenerateLibrary();
        auto restore = qScopeGuard([this] {
            m_fixture->resetVolume();
            regenerateLibrary();
        });
        // The book is open, as the main window leaves it.
        Globals::library->setCurrentBook(Globals::library->getBook(m_fixture->volume().getIsbn()));
        MasterWidget screen;
        QVERIFY(screen.openUnit(m_fixture->unit(0).getId(), 1));
        screen.show();
        // A second screen, not on show (one that waits for its windows to save), asks nothing.
        MasterWidget leaving;
        QVERIFY(leaving.openUnit(m_fixture->unit(0).getId(), 1));
        pgr::test::ScriptedResponder answers;
        answers.answerNext(QMessageBox::No);
        Q_EMIT pgr::PGAudioPlayer::getIstance()->resourceNotFound(QStringLiteral("audio/lettura.mp3"));
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().text,
                 QStringLiteral("Non hai ancora scaricato questa risorsa. Vuoi scaricarla?"));
    }

    void nodesWithoutAMapGoToTheLeftBar()
    {
        MasterWidget screen;
        Q_EMIT screen.pageView()->addNodeRequest(QList<QString>{"acqua"});
        QCOMPARE(leftBarOf(&screen)->nodes, QList<QList<QString>>{QList<QString>{"acqua"}});
    }

    void leavingWaitsForUnsavedWindows()
    {
        MasterWidget screen;
        QPointer<pgr::test::FakeWindow> late = addWindow(screen.contentStack(), QStringLiteral("map"));
        late->closeDelay = 300;
        QSignalSpy finished(&screen, &MasterWidget::tearDownFinished);
        screen.tearDown();
        flushDeletes();
        QVERIFY(!late.isNull());
        QCOMPARE(finished.count(), 0);
        QVERIFY(finished.wait(10000));
        flushDeletes();
        QVERIFY(late.isNull());

        ContentStackView page;
        page.setup(m_fixture->unit(0));
        QPointer<pgr::test::FakeWindow> slow = addWindow(page.contentStack(), QStringLiteral("sheet"));
        slow->closeDelay = 300;
        QSignalSpy pageFinished(&page, &ContentStackView::tearDownFinished);
        page.tearDown();
        flushDeletes();
        QVERIFY(!slow.isNull());
        QVERIFY(pageFinished.wait(10000));
        flushDeletes();
        QVERIFY(slow.isNull());

        // The page's back: every window saves first, then the page says it closed.
        ContentStackView other;
        other.setup(m_fixture->unit(0));
        QPointer<pgr::test::FakeWindow> answering = addWindow(other.contentStack(), QStringLiteral("sheet"));
        answering->closeDelay = 300;
        QSignalSpy closed(&other, &ContentStackView::contentStackClosed);
        Q_EMIT leftBarOf(&other)->backActionRequested();
        QCOMPARE(closed.count(), 0);
        QCOMPARE(answering->closeRequests, 1);
        QVERIFY(closed.wait(10000));
        QCOMPARE(closed.count(), 1);

        // A window that declines to close while the screen goes (the user keeps a map
        // he can no longer see) goes all the same, and the screen finishes.
        MasterWidget going;
        QPointer<pgr::test::FakeWindow> keeping = addWindow(going.contentStack(), QStringLiteral("map"));
        keeping->declinedCloses = 1;
        QSignalSpy goingFinished(&going, &MasterWidget::tearDownFinished);
        going.tearDown();
        QCOMPARE(keeping->closeRequests, 1);
        QCOMPARE(goingFinished.count(), 1);
        flushDeletes();
        QVERIFY(keeping.isNull());
    }

    // A window the history dropped while it still saves (a content opened over it)
    // keeps the screen, and the stand-alone page, until it has answered.
    void leavingWaitsForADroppedWindow()
    {
        const QString pdf = m_fixture->copySamplePdf(0, QStringLiteral("dropped/d.pdf"));
        QVERIFY(!pdf.isEmpty());
        const QVariantMap item{{"type", "pdf"}, {"asset", "dropped/d.pdf"}, {"assetAbsolutePath", pdf}};
        MasterWidget screen;
        QVERIFY(screen.openUnit(m_fixture->unit(0).getId(), 1));
        ContentStack* stack = screen.contentStack();
        QPointer<pgr::test::FakeWindow> first = addWindow(stack, QStringLiteral("sheet"));
        QPointer<pgr::test::FakeWindow> dropped = addWindow(stack, QStringLiteral("map"));
        dropped->silentCloses = 1;
        stack->stackedWidget()->setCurrentWidget(first);
        stack->openContent({}, item);
        QCOMPARE(dropped->closeRequests, 1);
        QSignalSpy finished(&screen, &MasterWidget::tearDownFinished);
        screen.tearDown();
        QTRY_COMPARE(stack->stackedWidget()->count(), 0);
        QCOMPARE(finished.count(), 0);
        QVERIFY(dropped);
        Q_EMIT dropped->contentSaved();
        QCOMPARE(finished.count(), 1);
        flushDeletes();
        QVERIFY(dropped.isNull());
    }

    // Home and back leave the screen once its windows have saved and gone; a window
    // that stays (a map that could not be stored) keeps the reader here, with it. The
    // end of a session asks the same (closeWindows()), and hears how it went.
    void homeAndBackWaitForTheWindows_data()
    {
        QTest::addColumn<bool>("home");
        QTest::addColumn<int>("delay");
        QTest::addColumn<bool>("declines");
        QTest::newRow("home, at once") << true << 0 << false;
        QTest::newRow("home, later") << true << 200 << false;
        QTest::newRow("home, declined") << true << 0 << true;
        QTest::newRow("back, at once") << false << 0 << false;
        QTest::newRow("back, later") << false << 200 << false;
        QTest::newRow("back, declined") << false << 0 << true;
    }
    void homeAndBackWaitForTheWindows()
    {
        QFETCH(bool, home);
        QFETCH(int, delay);
        QFETCH(bool, declines);
        MasterWidget screen;
        QVERIFY(screen.openUnit(m_fixture->unit(0).getId(), 1));
        QPointer<pgr::test::FakeWindow> map = addWindow(screen.contentStack(), QStringLiteral("map"));
        map->closeDelay = delay;
        map->declinedCloses = declines ? 1 : 0;
        QSignalSpy shelf(&screen, &MasterWidget::bookshelfRequested);
        QSignalSpy book(&screen, &MasterWidget::bookSelected);
        QSignalSpy& left = home ? shelf : book;
        screen.expandSplit();
        // As the left bar's buttons do: the pane collapses, then the request.
        Q_EMIT leftBarOf(&screen)->closeSplitRequested();
        if (home)
            Q_EMIT leftBarOf(&screen)->homeActionRequested();
        else
            Q_EMIT leftBarOf(&screen)->backActionRequested();
        QCOMPARE(map->closeRequests, 1);
        // Until the window answers (a map that cannot be stored says why it stays) it is on
        // show beside the page.
        if (delay > 0)
            QVERIFY(screen.paneSizes().value(0) > 0);
        if (declines) {
            QTest::qWait(50);
            QCOMPARE(shelf.count() + book.count(), 0);
            QVERIFY(map);
            QCOMPARE(screen.contentStack()->stackedWidget()->currentWidget(), map.data());
            QVERIFY(!screen.contentStack()->isClosing());
            // The window that stays is on show beside the page again.
            QVERIFY(screen.paneSizes().value(0) > 0);
            // Asked once more, the window closes, and the end that asked hears so.
            QSignalSpy closed(&screen, &PagoraPage::windowsClosed);
            screen.closeWindows();
            QCOMPARE(closed.count(), 1);
            QCOMPARE(closed.first().first().toBool(), true);
            return;
        }
        QCOMPARE(left.count(), delay == 0 ? 1 : 0);
        QTRY_COMPARE(left.count(), 1);
        QCOMPARE(shelf.count() + book.count(), 1);
        if (!home)
            QCOMPARE(book.first().first().toInt(), m_fixture->unit(0).getVolumeId());
        QCOMPARE(screen.contentStack()->stackedWidget()->count(), 0);
    }

    // The end of a session with a window that stays: closeWindows() answers false, once.
    void closeWindowsTellsOfAWindowThatStays()
    {
        MasterWidget screen;
        QSignalSpy closed(&screen, &PagoraPage::windowsClosed);
        screen.closeWindows();
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.takeFirst().first().toBool(), true);
        QPointer<pgr::test::FakeWindow> map = addWindow(screen.contentStack(), QStringLiteral("map"));
        map->closeDelay = 100;
        map->declinedCloses = 1;
        screen.closeWindows();
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.takeFirst().first().toBool(), false);
        QVERIFY(map);
        QSignalSpy saved(&screen, &PagoraPage::windowsSaved);
        screen.saveWindows();
        QCOMPARE(saved.count(), 1);
        QCOMPARE(map->saveRequests, 1);
    }

    // The screen goes while a window it asked to save has not answered (a map
    // asking the user): the window goes with it, and nothing it says then reaches
    // the half-destroyed stack or screen.
    void aWindowAnsweringWhileTheScreenGoesTouchesNothing()
    {
        auto* screen = new MasterWidget;
        QPointer<pgr::test::FakeWindow> late = addWindow(screen->contentStack(), QStringLiteral("map"));
        late->closeDelay = -1;
        QSignalSpy closed(screen->contentStack(), &ContentStack::contentStackClosed);
        QSignalSpy finished(screen, &MasterWidget::tearDownFinished);
        screen->tearDown();
        QCOMPARE(late->closeRequests, 1);
        delete screen;
        QVERIFY(late.isNull());
        QCOMPARE(closed.count(), 0);
        QCOMPARE(finished.count(), 0);
    }

    // A window that opens while a close waits for an answer (the board, here) is
    // shown when the user closed the stack, and closes with the others when the
    // screen goes.
    void aWindowOpenedWhileTheStackClosesIsShownUnlessTheScreenGoes()
    {
        {
            MasterWidget screen;
            ContentStack* stack = screen.contentStack();
            QPointer<pgr::test::FakeWindow> late = addWindow(stack, QStringLiteral("map"));
            late->closeDelay = -1;
            QSignalSpy closed(stack, &ContentStack::contentStackClosed);
            stack->closeContentStack();
            QVERIFY(stack->isClosing());
            FakeBoard::closeRequests = 0;
            QVERIFY(stack->toggleBlackboard(m_fixture->unit(0)));
            QCOMPARE(FakeBoard::closeRequests, 0);
            QVERIFY(qobject_cast<FakeBoard*>(stack->stackedWidget()->currentWidget()));
            QVERIFY(!stack->isClosing());
            QCOMPARE(closed.count(), 0);
            // The silent window answers at last: it goes, the board stays.
            Q_EMIT late->contentSaved();
            QCOMPARE(stack->stackedWidget()->count(), 1);
            QCOMPARE(closed.count(), 0);
        }
        MasterWidget screen;
        ContentStack* stack = screen.contentStack();
        QPointer<pgr::test::FakeWindow> late = addWindow(stack, QStringLiteral("map"));
        late->closeDelay = -1;
        QSignalSpy closed(stack, &ContentStack::contentStackClosed);
        QSignalSpy finished(&screen, &MasterWidget::tearDownFinished);
        screen.tearDown();
        QVERIFY(stack->isClosing());
        FakeBoard::closeRequests = 0;
        stack->toggleBlackboard(m_fixture->unit(0));
        QCOMPARE(FakeBoard::closeRequests, 1);
        QCOMPARE(closed.count(), 0);
        Q_EMIT late->contentSaved();
        QCOMPARE(closed.count(), 1);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(stack->stackedWidget()->count(), 0);
        QVERIFY(!stack->isClosing());
    }

    void theStandAlonePageShowsItsRightBar()
    {
        ContentStackView page;
        page.resize(961, 501);
        page.setup(m_fixture->unit(0));
        page.show();
        page.hideRightBar();
        QVERIFY(!page.rightBar()->isVisible());
        pgr::test::ScriptedResponder answers; // the type below is not one the stack knows
        page.openContent(m_fixture->unit(0), {}, {{"type", "box"}});
        QVERIFY(page.rightBar()->isVisible());
        QVERIFY(page.contentStack()->findChild<QPushButton*>(QStringLiteral("maximizeButton"))->isHidden());
        QVERIFY(page.contentStack()->findChild<QPushButton*>(QStringLiteral("backwardButton"))->isHidden());
        QSignalSpy board(&page, &ContentStackView::blackboardSelected);
        Q_EMIT leftBarOf(&page)->toggleBlackboardActionRequested();
        QCOMPARE(board.count(), 1);
        QCOMPARE(board.first().first().toInt(), m_fixture->volume().getId());
    }
};

QTEST_MAIN(TestReadingScreen)
#include "tst_readingscreen.moc"
