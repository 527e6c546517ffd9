// The players of the media annotations on the page: where and how large they open,
// one player per annotation however often it is shown, what a move or a resize stores,
// the eraser, the pan, and no player at all while the players are not installed.

#include "annotation/imageitem.h"
#include "annotation/mediatool.h"
#include "annotation/overlayplayers.h"
#include "layerfixture.h"

#include <QMetaMethod>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace pgr;

namespace {

// Stands in for the real video player and only notes what the layer asks of it. Entry n of played
// and entry n of urls come from the same playMedia call, so a test can count the calls and check
// their arguments.
class FakeVideoPlayer : public OverlayVideoPlayer
{
public:
    using OverlayVideoPlayer::OverlayVideoPlayer;
    void playMedia(const Annotation& annotation, const QUrl& url) override
    {
        played.append(annotation.getPgrId());
        urls.append(url);
    }
    // How many connections the layer made to the player's report (the signal taken by
    // its member pointer, so that a renamed signal does not build).
    int reportReceivers() const
    {
        // QObject::receivers() wants the text that the SIGNAL() macro yields, a code digit
        // followed by the normalized signature, so the digit is put in front by hand. It is a
        // protected member, which is why the count is taken inside the player class.
        const QMetaMethod report = QMetaMethod::fromSignal(&OverlayVideoPlayer::saveMediaRequested);
        return receivers(QByteArray::number(QSIGNAL_CODE) + report.methodSignature());
    }
    QStringList played;
    QList<QUrl> urls;
};

// Keeps the last path it was given and counts the disconnects, so that a test can tell one
// disconnect from none or from several.
class FakeAudioPlayer : public OverlayAudioPlayer
{
public:
    using OverlayAudioPlayer::OverlayAudioPlayer;
    void setMedia(const QString& path) override { media = path; }
    void disconnectPlayer() override { ++disconnected; }
    QString media;
    int disconnected = 0;
};

// The factory the layer gets its players from. Both lists grow with each creation and never
// shrink, so their sizes tell how many players were made, including those already destroyed.
class FakePlayers : public OverlayPlayers
{
public:
    OverlayVideoPlayer* createVideoPlayer(QWidget* parent) override
    {
        // The parent widget owns the player. The QPointer in the list turns null once the player
        // is deleted, so an entry must be checked before use wherever deletion can have happened.
        auto* player = new FakeVideoPlayer(parent);
        videos.append(player);
        return player;
    }
    OverlayAudioPlayer* createAudioPlayer(const QString& pgrid, QWidget* parent) override
    {
        auto* player = new FakeAudioPlayer(pgrid, parent);
        audios.append(player);
        return player;
    }
    QList<QPointer<FakeVideoPlayer>> videos;
    QList<QPointer<FakeAudioPlayer>> audios;
};

// A layer whose zoom step a test sets directly through zoomStep, without any zooming on the page.
class MediaLayer : public test::LayerView
{
public:
    explicit MediaLayer(QWidget* parent) : LayerView(parent) {}
    int getZoom() override { return zoomStep; }
    int zoomStep = 1;
};

// Saves a media record on page ref. The first point is the place of the player, the optional
// second one its width and height, not an opposite corner. The link follows from pgrid and type:
// "v1" of type "media" gives /media/v1.mp4, "a1" of type "audio" gives /media/a1.mp3.
Annotation storeMedia(const QString& pgrid, const QString& type, const QString& ref, const QList<QPointF>& points)
{
    Annotation record;
    record.setPgrId(pgrid);
    record.setAnnotationType(type);
    record.setVolumeIsbn(test::LayerFixture::kIsbn);
    record.setUnitPgrId(QStringLiteral("unit-1"));
    record.setRef(ref);
    record.setPoints(points);
    record.setText(QStringLiteral("clip-") + pgrid);
    record.setLink(QStringLiteral("/media/") + pgrid + (type == QLatin1String("audio") ? ".mp3" : ".mp4"));
    record.save();
    return record;
}

// Looks the record up anew, so the result is what was saved and not a copy held by the test. The
// record has to exist, since first() must not be called on an empty list.
QList<QPointF> storedPoints(const QString& pgrid)
{
    return Annotation().findByPgrId(pgrid).first().getPoints();
}

} // namespace

// The tests share one pattern: store records, redraw so that the layer opens the players, take
// these from the lists in FakePlayers, emit their signals as a player would, and read the records
// back.
class TestMediaPlayers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void videoPlayerSize_data();
    void videoPlayerSize();
    void audioPlayerSize();
    void shownTwiceOnePlayer();
    void playerMovedOrResized();
    void audioPlayerMoved();
    void reportsKeepNoTools();
    void reportWithTheEraserDeletes();
    void reportWithoutAnnotationStoresNothing();
    void playersFollowThePan();
    void eraserOverAPlayer();
    void noPlayersInstalled();

private:
    // The page drawn again with the records as stored now.
    void redraw()
    {
        // Reloading comes first: the records were saved behind the layer's back, and the page is
        // then built from the fresh ones.
        view->forceReloadAnnotations();
        view->refreshCurrentPage(true);
    }

    std::unique_ptr<test::LayerFixture> fixture;
    std::unique_ptr<test::RecordingAnalytics> analytics;
    std::unique_ptr<FakePlayers> players;
    std::unique_ptr<QWidget> window;
    // Owned by the window as its child, hence a plain pointer that cleanup() sets to null once the
    // window is gone.
    MediaLayer* view = nullptr;
};

// Runs before each test and each data row. The factory is installed before the spread opens, and
// the window is shown first because a child widget counts as visible only while its ancestors are.
void TestMediaPlayers::init()
{
    fixture = std::make_unique<test::LayerFixture>();
    analytics = std::make_unique<test::RecordingAnalytics>();
    players = std::make_unique<FakePlayers>();
    OverlayPlayers::install(players.get());
    window = std::make_unique<QWidget>();
    window->resize(800, 500);
    view = new MediaLayer(window.get());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    view->openSpread();
}

// Takes things down in dependency order. The tool is set back while the view still exists, since
// Globals outlives the test. The window takes the view and the players with it, and the factory is
// uninstalled before it is freed, so no dangling pointer stays installed.
void TestMediaPlayers::cleanup()
{
    Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
    window.reset();
    view = nullptr;
    OverlayPlayers::install(nullptr);
    players.reset();
    analytics.reset();
    fixture.reset();
}

// Geometry is half of the stored values: place (100, 100) becomes (50, 50) and size (400, 300)
// becomes 200 x 150.
void TestMediaPlayers::videoPlayerSize_data()
{
    QTest::addColumn<QString>("ref");
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<QRect>("geometry");
    // Document units are twice the view's; the right page starts at view x 300.
    QTest::newRow("stored size") << "L1" << QList<QPointF>{{100, 100}, {400, 300}} << QRect(50, 50, 200, 150);
    // Without a second point there is no size to halve; the place is still taken from the first
    // point.
    QTest::newRow("one point: the default size") << "L1" << QList<QPointF>{{100, 100}} << QRect(50, 50, 167, 150);
    // Same record as in the first row, but on the right page: x is 300 + 100 / 2 = 350, while y
    // and the size do not change.
    QTest::newRow("right page") << "R1" << QList<QPointF>{{100, 100}, {400, 300}} << QRect(350, 50, 200, 150);
}

void TestMediaPlayers::videoPlayerSize()
{
    QFETCH(QString, ref);
    QFETCH(QList<QPointF>, points);
    QFETCH(QRect, geometry);
    storeMedia(QStringLiteral("v1"), QStringLiteral("media"), ref, points);
    redraw();
    QCOMPARE(players->videos.size(), 1);
    FakeVideoPlayer* player = players->videos.first();
    QCOMPARE(view->overlayFor(QStringLiteral("v1")), player);
    // The player is a child of the window and so a sibling of the view, not its child; its
    // geometry is in window coordinates.
    QCOMPARE(player->parentWidget(), window.get());
    QCOMPARE(player->geometry(), geometry);
    QVERIFY(player->isVisible());
    QCOMPARE(player->played, QStringList{QStringLiteral("v1")});
    QCOMPARE(player->urls, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/media/v1.mp4"))});
    // The thumbnail stays hidden under its player; the layer's tool is "select" again.
    auto* thumbnail = test::layerItem<ImageItem>(*view, QStringLiteral("v1"));
    QVERIFY(thumbnail && !thumbnail->isVisible());
    QCOMPARE(Globals::getInstance()->getCurrentTool().getName(), QStringLiteral("select"));
}

// The second point (900, 900) would make a player of 450 x 450 if it were used as it is for
// videos.
void TestMediaPlayers::audioPlayerSize()
{
    storeMedia(QStringLiteral("a1"), QStringLiteral("audio"), QStringLiteral("L1"), {{100, 100}, {900, 900}});
    redraw();
    QCOMPARE(players->audios.size(), 1);
    FakeAudioPlayer* player = players->audios.first();
    // Its own size whatever the record holds, at most 50 pixels high.
    QCOMPARE(player->geometry(), QRect(50, 50, 135, 25));
    QCOMPARE(player->maximumHeight(), 50);
    QCOMPARE(player->media, QStringLiteral("/media/a1.mp3"));
    QCOMPARE(player->origin(), QPoint(50, 50));
    view->destroyAllPlayers();
    // The plain pointer is read right after the call. Nothing that runs the event loop should come
    // in between, as a deferred deletion would then leave it dangling.
    QCOMPARE(player->disconnected, 1);
}

// The redraw opens both players, and the two direct calls show them again. The video is played
// twice, but by the same player and with a single connection, as a second one would store each
// report twice.
void TestMediaPlayers::shownTwiceOnePlayer()
{
    storeMedia(QStringLiteral("v1"), QStringLiteral("media"), QStringLiteral("L1"), {{100, 100}, {400, 300}});
    storeMedia(QStringLiteral("a1"), QStringLiteral("audio"), QStringLiteral("L1"), {{100, 500}});
    redraw();
    view->showMediaCapture(QStringLiteral("v1"), QPointF(0, 0));
    view->showAudioCapture(QStringLiteral("a1"));
    QCOMPARE(players->videos.size(), 1);
    QCOMPARE(players->audios.size(), 1);
    QCOMPARE(players->videos.first()->reportReceivers(), 1);
    QCOMPARE(players->videos.first()->played.size(), 2);
    QCOMPARE(view->overlays().size(), 2);
}

// A report writes the player's current geometry back in document units, doubling it: position (80,
// 90) is stored as (160, 180), and the size point stays (400, 300).
void TestMediaPlayers::playerMovedOrResized()
{
    storeMedia(QStringLiteral("v1"), QStringLiteral("media"), QStringLiteral("L1"), {{100, 100}, {400, 300}});
    redraw();
    FakeVideoPlayer* player = players->videos.first();
    player->move(80, 90);
    Q_EMIT player->saveMediaRequested(QStringLiteral("v1"));
    QCOMPARE(storedPoints(QStringLiteral("v1")), (QList<QPointF>{{160, 180}, {400, 300}}));
    QCOMPARE(Globals::getInstance()->getCurrentTool().getName(), QStringLiteral("select"));
    QVERIFY(!test::layerItem<ImageItem>(*view, QStringLiteral("v1"))->isVisible());

    // Only the size differs now: 250 x 100 is stored as (500, 200), and the first point keeps the
    // earlier move.
    player->setFixedSize(250, 100);
    Q_EMIT player->saveMediaRequested(QStringLiteral("v1"));
    QCOMPARE(storedPoints(QStringLiteral("v1")), (QList<QPointF>{{160, 180}, {500, 200}}));
}

// The audio player reports through a signal of its own. Position (60, 70) is stored as (120, 140),
// and the second point is kept.
void TestMediaPlayers::audioPlayerMoved()
{
    storeMedia(QStringLiteral("a1"), QStringLiteral("audio"), QStringLiteral("L1"), {{100, 100}, {270, 50}});
    redraw();
    FakeAudioPlayer* player = players->audios.first();
    player->move(60, 70);
    Q_EMIT player->audioPlayerUpdated(QStringLiteral("a1"));
    QCOMPARE(storedPoints(QStringLiteral("a1")), (QList<QPointF>{{120, 140}, {270, 50}}));
}

void TestMediaPlayers::reportsKeepNoTools()
{
    storeMedia(QStringLiteral("v1"), QStringLiteral("media"), QStringLiteral("L1"), {{100, 100}, {400, 300}});
    redraw();
    FakeVideoPlayer* player = players->videos.first();
    // Each report builds a tool of its own, which goes with the switch back to "select".
    for (int i = 0; i < 10; ++i) {
        player->move(80 + i, 90);
        Q_EMIT player->saveMediaRequested(QStringLiteral("v1"));
    }
    // The last round has i = 9, so the player stands at (89, 90), which doubles to (178, 180).
    QCOMPARE(storedPoints(QStringLiteral("v1")).first(), QPointF(178, 180));
    QCOMPARE(view->getCurrentTool()->toolName(), QStringLiteral("select"));
    QCOMPARE(view->mediaToolCount(), 0);
    // Chosen again and again from the palette, one media tool at a time is kept.
    ToolConfig media;
    media.setName(QStringLiteral("media"));
    for (int i = 0; i < 5; ++i)
        view->on_toolSelected(media);
    // Five selections in a row leave one tool, so each new one replaces its predecessor instead of
    // adding to it.
    QCOMPARE(view->mediaToolCount(), 1);
    view->on_toolSelected(QStringLiteral("select"));
    view->deleteMediaTools();
    QCOMPARE(view->mediaToolCount(), 0);
}

// With the eraser as current tool the same report means deletion. The record gets status "D" and
// keeps its old points: the move to (80, 90) is not stored as (160, 180).
void TestMediaPlayers::reportWithTheEraserDeletes()
{
    storeMedia(QStringLiteral("v1"), QStringLiteral("media"), QStringLiteral("L1"), {{100, 100}, {400, 300}});
    redraw();
    QPointer<FakeVideoPlayer> player = players->videos.first();
    Globals::getInstance()->setCurrentTool(QStringLiteral("gum"));
    player->move(80, 90);
    Q_EMIT player->saveMediaRequested(QStringLiteral("v1"));
    const Annotation record = Annotation().findByPgrId(QStringLiteral("v1")).first();
    QCOMPARE(record.getRecStatus(), QStringLiteral("D"));
    QCOMPARE(record.getPoints(), (QList<QPointF>{{100, 100}, {400, 300}}));
    QVERIFY(!test::layerItem<ImageItem>(*view, QStringLiteral("v1")));
    // The deletion may wait for the event loop, which QTRY_VERIFY keeps running until the QPointer
    // is null or the time is up.
    QTRY_VERIFY(player.isNull());
}

void TestMediaPlayers::reportWithoutAnnotationStoresNothing()
{
    storeMedia(QStringLiteral("v1"), QStringLiteral("media"), QStringLiteral("L1"), {{100, 100}, {400, 300}});
    redraw();
    FakeVideoPlayer* player = players->videos.first();
    Annotation record = Annotation().findByPgrId(QStringLiteral("v1")).first();
    // This takes the record out altogether, unlike the eraser, whose records are still found with
    // status "D". The late report must not bring it back.
    QVERIFY(record.removeAnnotation());
    player->move(10, 10);
    Q_EMIT player->saveMediaRequested(QStringLiteral("v1"));
    QVERIFY(Annotation().findByPgrId(QStringLiteral("v1")).isEmpty());
    // Shown for a pgrid without a record: no player.
    view->showMediaCapture(QStringLiteral("none"), QPointF());
    view->showAudioCapture(QStringLiteral("none"));
    QCOMPARE(players->videos.size(), 1);
    QVERIFY(players->audios.isEmpty());
}

void TestMediaPlayers::playersFollowThePan()
{
    // The viewport is made smaller than the page so that the scroll bars have a range; otherwise
    // setValue() would be clamped to 0.
    window->resize(300, 200);
    view->resize(300, 200);
    view->zoomStep = 2;
    storeMedia(QStringLiteral("v1"), QStringLiteral("media"), QStringLiteral("L1"), {{100, 100}, {200, 100}});
    storeMedia(QStringLiteral("a1"), QStringLiteral("audio"), QStringLiteral("L1"), {{100, 400}});
    redraw();
    FakeVideoPlayer* video = players->videos.first();
    FakeAudioPlayer* audio = players->audios.first();
    Globals::getInstance()->setCurrentTool(QStringLiteral("hand"));
    view->press(QPoint(250, 150));
    QVERIFY(audio->isPanning());
    view->horizontalScrollBar()->setValue(40);
    view->verticalScrollBar()->setValue(30);
    // The hand tool drags the page on: the pan is read after the move.
    view->move(QPoint(240, 140));
    const QPoint pan(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
    // With a pan of zero the two position checks below would pass even for players that never
    // moved.
    QVERIFY(pan.x() > 0 && pan.y() > 0);
    QCOMPARE(video->pos(), video->zoomPoint() - pan);
    QCOMPARE(audio->pos(), audio->origin() - pan);
    view->release(QPoint(240, 140));
    QVERIFY(!audio->isPanning());
}

void TestMediaPlayers::eraserOverAPlayer()
{
    storeMedia(QStringLiteral("a1"), QStringLiteral("audio"), QStringLiteral("L1"), {{100, 100}});
    storeMedia(QStringLiteral("v1"), QStringLiteral("media"), QStringLiteral("R1"), {{100, 100}, {200, 100}});
    redraw();
    Globals::getInstance()->setCurrentTool(QStringLiteral("gum"));
    // The drag covers (40, 40) to (70, 60) and so meets the audio player at (50, 50). The video
    // player sits on the right page, at x 350, and its record keeps status "C".
    view->stroke({QPointF(40, 40), QPointF(70, 60)});
    QCOMPARE(Annotation().findByPgrId(QStringLiteral("a1")).first().getRecStatus(), QStringLiteral("D"));
    QCOMPARE(Annotation().findByPgrId(QStringLiteral("v1")).first().getRecStatus(), QStringLiteral("C"));
    QCOMPARE(players->audios.first()->disconnected, 1);
}

void TestMediaPlayers::noPlayersInstalled()
{
    // Undoes the installation made by init(), before any media record is drawn.
    OverlayPlayers::install(nullptr);
    storeMedia(QStringLiteral("v1"), QStringLiteral("media"), QStringLiteral("L1"), {{100, 100}, {400, 300}});
    storeMedia(QStringLiteral("a1"), QStringLiteral("audio"), QStringLiteral("L1"), {{100, 500}});
    // The expected messages have to be announced before the redraw that logs them; the test fails
    // if one of them does not appear.
    QTest::ignoreMessage(QtInfoMsg, "Video player of \"v1\" not available yet");
    QTest::ignoreMessage(QtInfoMsg, "Audio player of \"a1\" not available yet");
    redraw();
    QVERIFY(view->overlays().isEmpty());
    // The thumbnails are there for the eraser, hidden.
    QVERIFY(test::layerItem<ImageItem>(*view, QStringLiteral("v1")));
}

QTEST_MAIN(TestMediaPlayers)
#include "tst_mediaplayers.moc"
