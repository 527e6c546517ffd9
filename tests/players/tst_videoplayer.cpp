// The QML video player: loading, the missing file, play events, the clip player's
// mouse (move, resize, media clipping) and its temporary copies.
#include "players/videoplayer.h"
#include "tests/players/qmlwarnings.h"
#include "tests/players/shots.h"
#include "tests/support/deephtml.h"
#include "tests/support/hostiletext.h"
#include "tests/support/mediafixtures.h"
#include "tests/support/qmlitems.h"
#include "tests/support/testsupport.h"

#include "catalog/unit.h"
#include "content/pageinfo.h"
#include "foundation/globals.h"
#include "foundation/safepath.h"

#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QTest>

// Each test builds its own player on the stack or under a page widget, so a player's state does
// not pass to the next test. What they share is the user's folder, the sample clip in it and the
// global current tool, which cleanup() puts back.
class TestVideoPlayer : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::TempUser> user;
    // Path of the sample clip, written once in initTestCase(). The players work on copies of it,
    // so it has to survive the whole run.
    QString video;

    // Describes a local file with a fixed id and ISBN, which later checks compare with. With
    // `clip` true the player acts as a clip on a page: it can be dragged and resized and sends no
    // play event.
    VideoMetadata record(const QString& path, bool clip = false) const
    {
        VideoMetadata metadata;
        metadata.setVideoUrl(QUrl::fromLocalFile(path));
        metadata.setPgrid(QStringLiteral("V1"));
        metadata.setIsbn(QStringLiteral("9788800000001"));
        metadata.setMediaClipping(clip);
        return metadata;
    }

    // Searches the visual items below the root. The media player object is not a visual item, so
    // the tests look for it with findChild() instead.
    static QQuickItem* item(VideoPlayer& player, const char* name)
    {
        return pgr::test::qmlItemNamed(player.rootItem(), QLatin1String(name));
    }

    // Plays the video in `player` (a Kitaboo video, with its position tags) with
    // one subtitle file, of the cues `srt`, and shows it.
    void playWithSubtitles(VideoPlayer& player, const QByteArray& srt) const
    {
        // Each call overwrites the same file, so two players with different cues cannot be
        // prepared side by side. The file is closed before playMedia() so that the cues are on
        // disk when the player reads them.
        const QString path = user->path() + QStringLiteral("/cues.srt");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(srt);
        file.close();
        VideoMetadata metadata = record(video);
        metadata.setKitabooVideo(true);
        metadata.setSubtitlesPath(path);
        player.resize(640, 400);
        player.playMedia(metadata);
        player.show();
        QVERIFY(QTest::qWaitForWindowExposed(&player));
    }

    // Clicks a control of the QML view at its centre.
    static void clickControl(VideoPlayer& player, const char* name)
    {
        QQuickItem* control = item(player, name);
        QVERIFY(control);
        // The centre is turned from the control's own coordinates into those of the scene, which
        // match the pixels of the view. The click is sent to the view because the QML controls
        // live there and not in the outer player widget.
        const QPointF centre = control->mapToScene(QPointF(control->width() / 2, control->height() / 2));
        QTest::mouseClick(player.view(), Qt::LeftButton, {}, centre.toPoint());
    }

private Q_SLOTS:
    void initTestCase()
    {
        user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(user->opened());
        video = user->path() + QStringLiteral("/clip.mp4");
        QVERIFY(pgr::test::writeWav(video, 1500));
    }

    // The tool is process-wide, and mediaClippingToolCaptures() changes it. Left at
    // "mediaclipping", it would turn the presses of a later drag test into captures.
    void cleanup() { Globals::getInstance()->setCurrentTool(QStringLiteral("select")); }

    void loadsPausedWithoutWarnings()
    {
        // Created ahead of the player so that warnings given while the QML document loads are
        // collected too.
        QmlWarnings warnings;
        VideoPlayer player;
        player.resize(640, 400);
        player.playMedia(record(video));
        player.show();
        QVERIFY(QTest::qWaitForWindowExposed(&player));
        QVERIFY(player.rootItem());
        QObject* media = player.rootItem()->findChild<QObject*>(QStringLiteral("mediaPlayer"));
        QVERIFY(media);
        QCOMPARE(media->property("source").toUrl(), QUrl::fromLocalFile(player.temporaryPath()));
        // A copy in the user's private folder of media copies.
        QVERIFY(player.temporaryPath().startsWith(pgr::privateTempRootPath(QStringLiteral("PagoraX-media")) +
                                                  QLatin1Char('/')));
        QVERIFY(player.temporaryPath().endsWith(QLatin1String(".mp4")));
        QVERIFY(QFile::exists(player.temporaryPath()));
        QCOMPARE(player.rootItem()->property("playingStatus").toBool(), false);
        mediaShot(player.view(), QStringLiteral("video_player"));
        // The file exists, so there is no error to show, and the record has no subtitles path, so
        // there is no subtitles button either.
        QVERIFY(!item(player, "errorText")->isVisible());
        QVERIFY(!item(player, "subtitlesButton")->isVisible());
        QCOMPARE(warnings.lines(), QStringList());
    }

    // The QML document's full-screen button takes the view out of the window and puts
    // it back.
    void fullScreenButtonTogglesTheView()
    {
        QmlWarnings warnings;
        VideoPlayer player;
        player.resize(640, 400);
        player.playMedia(record(video));
        player.show();
        QVERIFY(QTest::qWaitForWindowExposed(&player));
        clickControl(player, "fullscreenButton");
        QVERIFY(player.isFullScreen());
        QVERIFY(player.view()->isWindow());
        // The view is now a window of its own, and it must be on screen before the second click
        // can reach the button.
        QVERIFY(QTest::qWaitForWindowExposed(player.view()));
        clickControl(player, "fullscreenButton");
        QVERIFY(!player.isFullScreen());
        QCOMPARE(player.view()->parentWidget(), &player);
        QCOMPARE(warnings.lines(), QStringList());
    }

    // The full-screen window closed with its title bar (or by the program), or hidden:
    // the video comes back into the player, paused, and full screen works again.
    void fullScreenWindowClosedComesBack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("title bar") << QStringLiteral("title bar");
        QTest::newRow("close()") << QStringLiteral("close");
        QTest::newRow("hidden") << QStringLiteral("hide");
    }
    void fullScreenWindowClosedComesBack()
    {
        QFETCH(QString, how);
        QmlWarnings warnings;
        VideoPlayer player;
        player.resize(640, 400);
        player.playMedia(record(video));
        player.show();
        QVERIFY(QTest::qWaitForWindowExposed(&player));
        // The second round starts from the player the first one left behind, so it fails if the
        // return from full screen leaves any state that blocks playing or going full screen again.
        for (int round = 0; round < 2; ++round) {
            clickControl(player, "playButton");
            // The video has to be playing before it goes full screen; otherwise the check at the
            // end of the round, that it is paused, would prove nothing.
            QVERIFY(player.rootItem()->property("playingStatus").toBool());
            clickControl(player, "fullscreenButton");
            QVERIFY(player.isFullScreen());
            QVERIFY(QTest::qWaitForWindowExposed(player.view()));
            if (how == QLatin1String("title bar")) {
                // A title bar's close reaches the native window handle first, while close() in the
                // next branch starts at the widget. The two take different ways into the player,
                // so each has its row.
                QCloseEvent close;
                QCoreApplication::sendEvent(player.view()->windowHandle(), &close);
            } else if (how == QLatin1String("close")) {
                player.view()->close();
            } else {
                player.view()->hide();
            }
            // The return may need a turn of the event loop, so the check is repeated until it
            // holds or times out. The ones after it can then be made at once.
            QTRY_VERIFY(!player.isFullScreen());
            QCOMPARE(player.view()->parentWidget(), &player);
            QVERIFY(player.view()->isVisible());
            QVERIFY(!player.rootItem()->property("playingStatus").toBool());
        }
        QCOMPARE(warnings.lines(), QStringList());
    }

    // A cue of two lines shows on two lines, its italics kept.
    void twoLineCueShowsOnTwoLines()
    {
        QmlWarnings warnings;
        VideoPlayer player;
        playWithSubtitles(player, "1\n00:00:00,000 --> 00:00:02,500\n<i>Hello</i>\nWorld\n\n");
        QQuickItem* subtitle = item(player, "subtitleText");
        QVERIFY(subtitle);
        // The cue runs from 0 to 2500 ms, so 1000 falls inside it. Its text is set on the item
        // directly, which tests the layout without playing the video up to that moment.
        const QString cue = player.subtitleLines().subtitleFor(1000);
        subtitle->setProperty("text", cue);
        QCOMPARE(subtitle->property("lineCount").toInt(), 2);
        QCOMPARE(cue, QStringLiteral("<i>Hello</i><br/>World"));
        QCOMPARE(warnings.lines(), QStringList());
    }

    // A cue from the book shows its styling, but what its markup names is never
    // read: no picture outside the book, not even one whose tag a position tag
    // splits, no endless device.
    void cueReadsNothing_data()
    {
        pgr::test::addRefusedRows("markup", true);
        // Taking out the position tag joins "im" and "g" into a picture tag. The row fails if
        // pictures are looked for only before that tag is removed.
        QTest::newRow("picture split by a position tag") << QStringLiteral("<im{\\an8}g src=\"file://%OUT%\">");
    }
    void cueReadsNothing()
    {
        QFETCH(QString, markup);
        QmlWarnings warnings;
        pgr::test::HostilePictures pictures;
        // The watch starts before the player exists, so reads made while the subtitles load count
        // as well as those made when the cue is shown.
        pgr::test::OutsideWatch watch(pictures);
        VideoPlayer player;
        playWithSubtitles(player,
                          "1\n00:00:00,000 --> 00:00:02,500\n<i>Hello</i>" + pictures.named(markup).toUtf8() + "\n\n");
        QQuickItem* subtitle = item(player, "subtitleText");
        QVERIFY(subtitle);
        player.showCue();
        // Shows that the cue did reach the item. An empty text would read nothing and let the last
        // check pass for the wrong reason.
        QVERIFY2(subtitle->property("text").toString().startsWith(QLatin1String("<i>Hello</i>")),
                 qPrintable(subtitle->property("text").toString()));
        QCOMPARE(warnings.lines(), QStringList());
        const QStringList read = watch.readsShowing(subtitle);
        QVERIFY2(read.isEmpty(), qPrintable(read.join(QLatin1Char(','))));
    }

    // A cue whose layout costs more than its length (a book's subtitles may hold any), 64 KB
    // long in its file (the subtitles' reader keeps the first 4 KB of a cue): it shows in a
    // moment, within a bound of memory.
    void costlyCueShowsAtOnce_data()
    {
        QTest::addColumn<QString>("markup");
        for (const auto& [name, markup] : pgr::test::costlyTextRows(64 * 1024))
            QTest::newRow(qPrintable(name)) << markup;
    }
    void costlyCueShowsAtOnce()
    {
        QFETCH(QString, markup);
        QmlWarnings warnings;
        VideoPlayer player;
        playWithSubtitles(player, "1\n00:00:00,000 --> 00:00:02,500\n" + markup.toUtf8() + "\n\n");
        QQuickItem* subtitle = item(player, "subtitleText");
        QVERIFY(subtitle);
        const pgr::test::HangGuard hang(QString::fromLatin1(QTest::currentDataTag()));
        // Memory and time are measured from here, after the player has loaded and been exposed, so
        // the bounds apply to showing the cue and not to starting the QML view.
        pgr::test::StepMemory memory;
        pgr::test::WorkClock time;
        player.showCue();
        // Asks for the text's height inside the measured span, so that the layout's cost is
        // counted and not left for a later frame.
        subtitle->implicitHeight();
        QVERIFY2(time.elapsed() < pgr::test::hostileTextBoundMs(), qPrintable(QString::number(time.elapsed())));
        QVERIFY2(memory.peakMb() < pgr::test::memoryBoundMb(), qPrintable(QString::number(memory.peakMb())));
        // The start of the text must still be there: a cue dropped for being too costly would meet
        // both bounds but fail here.
        QVERIFY2(subtitle->property("text").toString().startsWith(QLatin1String("parola")),
                 qPrintable(subtitle->property("text").toString().left(200)));
        QCOMPARE(warnings.lines(), QStringList());
    }

    void missingFile()
    {
        QmlWarnings warnings;
        VideoPlayer player;
        player.resize(640, 400);
        QSignalSpy events(&player, &VideoPlayer::playEvent);
        player.playMedia(record(user->path() + QStringLiteral("/nowhere.mp4")));
        player.show();
        QQuickItem* error = item(player, "errorText");
        QVERIFY(error && error->isVisible());
        QCOMPARE(error->property("text").toString(), QStringLiteral("Video non trovato"));
        mediaShot(player.view(), QStringLiteral("video_not_found"));
        // With no source there is nothing to copy, so no temporary file may be left behind.
        QVERIFY(!QFile::exists(player.temporaryPath()));
        // Without a video a start reports nothing and the full-screen button does nothing.
        QMetaObject::invokeMethod(player.rootItem(), "play");
        QCOMPARE(events.size(), 0);
        player.toggleFullScreen();
        QVERIFY(!player.isFullScreen());
        QCOMPARE(warnings.lines(), QStringList());
    }

    // The three clicks play, pause and play again. That is two starts but one event, since a
    // player reports only the first.
    void onePlayEventPerPlayer()
    {
        QmlWarnings warnings;
        VideoPlayer player;
        player.resize(640, 400);
        VideoMetadata metadata = record(video);
        // A default page is enough: the test checks that the page keys are in the payload, not
        // what they hold.
        pgr::PageInfo page;
        metadata.setPage(QVariant::fromValue(page));
        pgr::Unit unit;
        unit.setPgrid(QStringLiteral("U1"));
        unit.setCaption(QStringLiteral("Unità 1"));
        unit.setDisplayTitle(QStringLiteral("L'acqua"));
        metadata.setUnit(unit);
        player.playMedia(metadata);
        player.show();
        QVERIFY(QTest::qWaitForWindowExposed(&player));
        QSignalSpy events(&player, &VideoPlayer::playEvent);
        clickControl(player, "playButton");
        QCOMPARE(player.rootItem()->property("playingStatus").toBool(), true);
        clickControl(player, "playButton");
        QCOMPARE(player.rootItem()->property("playingStatus").toBool(), false);
        clickControl(player, "playButton");
        QCOMPARE(events.size(), 1);
        const QVariantMap payload = events.first().first().toMap();
        // A QVariantMap keeps its keys sorted, so the expected list is in alphabetical order and
        // the comparison also fails on an extra key.
        QCOMPARE(payload.keys(), (QStringList{"chapter_caption", "chapter_displayTitle", "chapter_pgrid", "isbn",
                                              "page", "page_number", "pgrid", "title"}));
        QCOMPARE(payload.value("isbn").toString(), QStringLiteral("9788800000001"));
        QCOMPARE(payload.value("pgrid").toString(), QStringLiteral("V1"));
        QCOMPARE(payload.value("chapter_pgrid").toString(), QStringLiteral("U1"));
        QCOMPARE(payload.value("chapter_caption").toString(), QStringLiteral("Unità 1"));
        // The title is the URL of the original file, although the player is reading its temporary
        // copy.
        QCOMPARE(payload.value("title").toUrl(), QUrl::fromLocalFile(video));
        // Hiding the player pauses the video.
        player.hide();
        QCOMPARE(player.rootItem()->property("playingStatus").toBool(), false);
        QCOMPARE(warnings.lines(), QStringList());
    }

    void clipPlayerSendsNoPlayEvent()
    {
        VideoPlayer player;
        player.resize(300, 200);
        player.playMedia(record(video, true));
        QSignalSpy events(&player, &VideoPlayer::playEvent);
        // Starts the video through the root's own function, without a click, so the player need
        // not be shown. Two starts make sure that not even the first is reported for a clip.
        QMetaObject::invokeMethod(player.rootItem(), "play");
        QMetaObject::invokeMethod(player.rootItem(), "play");
        QCOMPARE(events.size(), 0);
        QVERIFY(player.resizeGrip());
        QCOMPARE(player.resizeGrip()->geometry(), QRect(270, 170, 30, 30));
    }

    void clipPlayerMovesAndResizes()
    {
        QWidget page;
        page.resize(900, 700);
        auto* player = new VideoPlayer(&page);
        player->setGeometry(100, 100, 300, 200);
        // Pins the minimum and the maximum size to 300 by 200. The drag to 340 by 230 further down
        // works only if the player lifts that limit itself.
        player->setFixedSize(300, 200);
        player->playMedia(record(video, true));
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QSignalSpy saves(player, &VideoPlayer::saveMediaRequested);

        // 50 pixels from the bottom-right pixel (x plus y distance) moves...
        const QPoint corner(player->width() - 1, player->height() - 1);
        // The corner pixel is (299, 199), so this is (274, 174), at a distance of 25 + 25 = 50.
        // That is the nearest distance that still moves the player.
        const QPoint moveAt = corner - QPoint(25, 25);
        const QPoint before = player->pos();
        QTest::mousePress(player, Qt::LeftButton, {}, moveAt);
        QCOMPARE(player->currentDragMode(), VideoPlayer::DragMode::Move);
        QTest::mouseMove(player, moveAt + QPoint(30, 20));
        QCOMPARE(player->pos(), before + QPoint(30, 20));
        QCOMPARE(player->size(), QSize(300, 200));
        // The player has moved by (30, 20) with the pointer, so in its own coordinates the pointer
        // is back where it was pressed.
        QTest::mouseRelease(player, Qt::LeftButton, {}, moveAt);
        QCOMPARE(saves.size(), 1);
        QCOMPARE(saves.first().first().toString(), QStringLiteral("V1"));
        QCOMPARE(player->currentDragMode(), VideoPlayer::DragMode::None);

        // ...one pixel nearer resizes...
        const QPoint resizeAt = corner - QPoint(25, 24);
        QTest::mousePress(player, Qt::LeftButton, {}, resizeAt);
        QCOMPARE(player->currentDragMode(), VideoPlayer::DragMode::Resize);
        QTest::mouseMove(player, resizeAt + QPoint(40, 30));
        // The drag of (40, 30) is added to 300 by 200, and the grip follows the new corner: 340 -
        // 30 = 310 and 230 - 30 = 200.
        QCOMPARE(player->size(), QSize(340, 230));
        QCOMPARE(player->resizeGrip()->geometry(), QRect(310, 200, 30, 30));
        // ...never below 170 x 170.
        QTest::mouseMove(player, QPoint(5, 5));
        QCOMPARE(player->size(), QSize(170, 170));
        QTest::mouseRelease(player, Qt::LeftButton, {}, QPoint(5, 5));
        // One save for each finished drag: the two moves of the resize added none of their own.
        QCOMPARE(saves.size(), 2);
    }

    void mediaClippingToolCaptures()
    {
        QWidget page;
        page.resize(900, 700);
        auto* player = new VideoPlayer(&page);
        player->setGeometry(100, 100, 300, 200);
        player->playMedia(record(video, true));
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        Globals::getInstance()->setCurrentTool(QStringLiteral("mediaclipping"));
        QSignalSpy captures(player, &VideoPlayer::capture);
        QSignalSpy saves(player, &VideoPlayer::saveMediaRequested);
        const QPoint before = player->pos();
        // This point is 149 + 119 = 268 from the corner, where a press with the select tool would
        // start a move. With the clipping tool the press is a capture, and the release saves
        // nothing and leaves the player in place.
        QTest::mousePress(player->view(), Qt::LeftButton, {}, QPoint(150, 80));
        QCOMPARE(captures.size(), 1);
        QTest::mouseRelease(player->view(), Qt::LeftButton, {}, QPoint(150, 80));
        QCOMPARE(saves.size(), 0);
        QCOMPARE(player->pos(), before);
    }

    void secondVideoDropsTheFirstCopy()
    {
        const QString other = user->path() + QStringLiteral("/other.mp4");
        QVERIFY(pgr::test::writeWav(other, 500));
        // Declared outside the block so that the path can still be checked after the player is
        // destroyed.
        QString second;
        {
            VideoPlayer player;
            player.playMedia(record(video));
            const QString first = player.temporaryPath();
            QVERIFY(QFile::exists(first));
            player.playMedia(record(other));
            second = player.temporaryPath();
            QVERIFY(second != first);
            // Loading another video deletes the copy of the one before, so a player holds at most
            // one copy at a time.
            QVERIFY(!QFile::exists(first));
            QVERIFY(QFile::exists(second));
        }
        // The destructor removes the last copy. The two originals must remain, since the player
        // may delete only what it copied itself.
        QVERIFY(!QFile::exists(second));
        QVERIFY(QFile::exists(video));
        QVERIFY(QFile::exists(other));
    }
};

QTEST_MAIN(TestVideoPlayer)
#include "tst_videoplayer.moc"
