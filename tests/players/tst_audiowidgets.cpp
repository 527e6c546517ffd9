// The floating audio bar and the inline clip players on a scripted engine.
#include "foundation/resourcemanager.h"
#include "media/mediafilestorage.h"
#include "media/pgaudioplayer.h"
#include "players/audioplayerviewer.h"
#include "players/audioplayerwidget.h"
#include "tests/media/fakeaudioengine.h"
#include "tests/players/shots.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

// Drives the floating bar and the inline players through real mouse clicks and slider changes,
// then checks the labels, the buttons and the state of a scripted engine. The engine is installed
// once, before any player is built, and tests reach the one in use through
// FakeAudioEngine::last(). Two clip files of known size are written into a temporary user's folder
// and serve as read-only input for the tests. Inline players meet in the one PGCropAudioPlayer
// instance, so starting or deleting one shows in the others, and each test there uses clip ids of
// its own.
class TestAudioWidgets : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::TempUser> user;
    QString shortAudio, longAudio;

    // Returns true only when the file opened and took all its bytes. The file closes as the
    // function returns, so the content is on disk before a player reads it. The bytes are plain
    // filler, not audio.
    static bool write(const QString& path, int bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(QByteArray(bytes, 'a')) == bytes;
    }

private Q_SLOTS:
    // The order matters: the paths need the opened user, and the engine has to be in place before
    // a test creates its first player.
    void initTestCase()
    {
        user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(user->opened());
        shortAudio = user->path() + QStringLiteral("/short.mp3");
        longAudio = user->path() + QStringLiteral("/long.mp3");
        QVERIFY(write(shortAudio, 3000));
        // The size sets the length the tests expect: 200000 bytes play as 200000 ms, which gives
        // 03:20 and a slider maximum of 200.
        QVERIFY(write(longAudio, 200000));
        FakeAudioEngine::install();
    }

    void cleanupTestCase() { FakeAudioEngine::uninstall(); }

    // Calls the bar's slots directly, with no media loaded. The label starts with a fixed text,
    // and a new duration rewrites both halves: 158000 ms is 158 s, so 02:38, and the slider counts
    // whole seconds.
    void barTimeLabel()
    {
        AudioPlayerViewer bar;
        QCOMPARE(bar.timeLabel()->text(), QStringLiteral("00:04 / 2:38"));
        bar.on_durationChanged(158000);
        QCOMPARE(bar.timeLabel()->text(), QStringLiteral("00:00 / 02:38"));
        QCOMPARE(bar.timeTrack()->maximum(), 158);
        bar.on_durationChanged(3723000);
        // The hour appears only once a time reaches it: 725000 ms is 12:05 even beside a total of
        // 01:02:03, and 3723000 ms is 3600 + 120 + 3 seconds. The closing 0 checks that the hour
        // goes away again.
        const QList<QPair<qint64, QString>> positions{{7000, QStringLiteral("00:07")},
                                                      {725000, QStringLiteral("12:05")},
                                                      {3723000, QStringLiteral("01:02:03")},
                                                      {0, QStringLiteral("00:00")}};
        for (const auto& [ms, text] : positions) {
            bar.on_positionChanged(ms);
            QCOMPARE(bar.timeLabel()->text(), text + QStringLiteral(" / 01:02:03"));
            QCOMPARE(bar.timeTrack()->value(), int(ms / 1000));
        }
    }

    // setup() starts playback by itself, so the pause button shows without a click. Checks
    // isHidden(), which tells the button's own state.
    void barPlaysAndSwapsButtons()
    {
        AudioPlayerViewer bar;
        bar.show();
        QVERIFY(bar.playButton()->isHidden());
        bar.setup(shortAudio);
        QCOMPARE(bar.getPgrId(), shortAudio);
        FakeAudioEngine* engine = FakeAudioEngine::last();
        QCOMPARE(engine->playbackState(), QMediaPlayer::PlayingState);
        QCOMPARE(engine->volume(), 0.8f);
        QVERIFY(bar.playButton()->isHidden());
        QVERIFY(!bar.pauseButton()->isHidden());
        bar.resize(1030, 82);
        mediaShot(&bar, QStringLiteral("floating_bar"));
        QTest::mouseClick(bar.pauseButton(), Qt::LeftButton);
        QCOMPARE(engine->playbackState(), QMediaPlayer::PausedState);
        QVERIFY(!bar.playButton()->isHidden());
        QTest::mouseClick(bar.playButton(), Qt::LeftButton);
        QCOMPARE(engine->playbackState(), QMediaPlayer::PlayingState);
        QTest::mouseClick(bar.stopButton(), Qt::LeftButton);
        QCOMPARE(engine->playbackState(), QMediaPlayer::StoppedState);
        QVERIFY(!bar.playButton()->isHidden());
        // A second setup on the same bar plays too.
        bar.setup(longAudio);
        // The engine pointer taken after the first setup is still used here, so the bar has to
        // keep its engine when it loads another file.
        QCOMPARE(engine->playbackState(), QMediaPlayer::PlayingState);
        QCOMPARE(engine->duration(), 200000);
    }

    // The slider also moves when the engine reports a position, so a small difference must not
    // count as a seek by the user.
    void barSliderSeeksBeyondOneSecond()
    {
        AudioPlayerViewer bar;
        bar.setup(longAudio);
        FakeAudioEngine* engine = FakeAudioEngine::last();
        engine->advanceTo(10000);
        QCOMPARE(bar.timeTrack()->value(), 10);
        // From 10000 ms to 11 s is exactly one second, which is not enough to seek.
        bar.timeTrack()->setValue(11);
        QCOMPARE(engine->position(), 10000);
        engine->advanceTo(10400);
        // From 10400 ms to 12 s is 1600 ms, more than a second, so the engine jumps to 12000.
        bar.timeTrack()->setValue(12);
        QCOMPARE(engine->position(), 12000);
        // While the slider is held the reports leave it alone.
        bar.on_timeTrack_sliderPressed();
        engine->advanceTo(50000);
        QCOMPARE(bar.timeTrack()->value(), 12);
        // Letting go without having moved the slider must not pull the engine back to the old 12
        // s.
        bar.on_timeTrack_sliderReleased();
        QCOMPARE(engine->position(), 50000);
    }

    // Folding shrinks the bar to its show label while the bottom edge stays put, so the top moves
    // instead. Here the bottom is 600 + 82 - 1 = 681 before, during and after the fold.
    void barFoldsOnItsBottomEdge()
    {
        QWidget window;
        window.resize(1200, 800);
        auto* bar = new AudioPlayerViewer(&window);
        bar->setup(shortAudio);
        bar->setGeometry(50, 600, 1100, 82);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int bottom = bar->geometry().bottom();
        // The release is sent to the bar itself, so the label's centre has to be given in the
        // bar's coordinates.
        const QPoint hide = bar->hidePlayerLabel()->mapTo(bar, bar->hidePlayerLabel()->rect().center());
        QTest::mouseRelease(bar, Qt::LeftButton, {}, hide);
        QVERIFY(bar->playerFrame()->isHidden());
        QVERIFY(!bar->showPlayerLabel()->isHidden());
        QCOMPARE(bar->height(), bar->showPlayerLabel()->height());
        QCOMPARE(bar->geometry().bottom(), bottom);
        // Worked out only after folding, when the show label has its place in the shrunken bar.
        const QPoint show = bar->showPlayerLabel()->mapTo(bar, bar->showPlayerLabel()->rect().center());
        QTest::mouseRelease(bar, Qt::LeftButton, {}, show);
        QVERIFY(!bar->playerFrame()->isHidden());
        QCOMPARE(bar->height(), 82);
        QCOMPARE(bar->geometry().bottom(), bottom);
    }

    // The bar plays a copy from the copies folder. The close button announces the request and
    // leaves the bar alive, so its holder deletes it; afterwards the copy is gone and the source
    // file remains.
    void closingDeletesTheCopy()
    {
        auto* bar = new AudioPlayerViewer;
        bar->setup(shortAudio);
        const QString copy = bar->copyPath();
        QVERIFY(QFile::exists(copy));
        QVERIFY(copy.startsWith(pgr::media::copiesFolder() + QLatin1Char('/')));
        QSignalSpy close(bar, &AudioPlayerViewer::forcetoCloseAudioPlayer);
        QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
        QCOMPARE(close.size(), 1);
        delete bar;
        QVERIFY(!QFile::exists(copy));
        QVERIFY(QFile::exists(shortAudio));
    }

    // Starting the second clip takes the shared player from the first, whose buttons must go back
    // to play. The page is shown first because isVisible() is false for children of a hidden
    // window.
    void twoInlinePlayers()
    {
        QWidget page;
        auto* first = new audioPlayerWidget(QStringLiteral("A"), &page);
        auto* second = new audioPlayerWidget(QStringLiteral("B"), &page);
        first->setMedia(shortAudio);
        second->setMedia(longAudio);
        second->move(0, 60);
        page.show();
        QVERIFY(!first->currentTimeLabel()->isVisible());
        QTest::mouseClick(first->playButton(), Qt::LeftButton);
        QVERIFY(first->currentTimeLabel()->isVisible());
        QVERIFY(first->playButton()->isHidden());
        QVERIFY(!first->pauseButton()->isHidden());
        FakeAudioEngine::last()->advanceTo(1500);
        QCOMPARE(first->lastPosition(), 1500);
        QTest::mouseClick(second->playButton(), Qt::LeftButton);
        // Sends the length to the second player, which fills its label and slider from it.
        FakeAudioEngine::last()->announceDuration();
        mediaShot(&page, QStringLiteral("inline_players"));
        QVERIFY(!first->playButton()->isHidden());
        QVERIFY(first->pauseButton()->isHidden());
        QVERIFY(second->playButton()->isHidden());
        QCOMPARE(second->durationLabel()->text(), QStringLiteral("03:20"));
        QCOMPARE(second->timeTrack()->maximum(), 200);
        // The first loads again and goes to the last position reported for it (the
        // stop's, when another clip took over).
        const qint64 left = first->lastPosition();
        QTest::mouseClick(first->playButton(), Qt::LeftButton);
        QCOMPARE(pgr::PGCropAudioPlayer::getIstance()->currentClip(), QStringLiteral("A"));
        QCOMPARE(pgr::PGCropAudioPlayer::getIstance()->getAudioCurrentTime(), left);
        QVERIFY(!second->playButton()->isHidden());
    }

    // A seek while paused moves the position but stays paused, and the next play goes on from
    // 30000 ms rather than from the start.
    void pausedSliderSeekWithoutResuming()
    {
        QWidget page;
        auto* player = new audioPlayerWidget(QStringLiteral("C"), &page);
        player->setMedia(longAudio);
        page.show();
        QTest::mouseClick(player->playButton(), Qt::LeftButton);
        QTest::mouseClick(player->pauseButton(), Qt::LeftButton);
        FakeAudioEngine* engine = FakeAudioEngine::last();
        QCOMPARE(engine->playbackState(), QMediaPlayer::PausedState);
        player->timeTrack()->setValue(30);
        // setValue() does not emit sliderReleased, so the signal is raised by hand to end the
        // drag.
        QMetaObject::invokeMethod(player->timeTrack(), "sliderReleased");
        QCOMPARE(engine->playbackState(), QMediaPlayer::PausedState);
        QCOMPARE(engine->position(), 30000);
        QTest::mouseClick(player->playButton(), Qt::LeftButton);
        QCOMPARE(engine->playbackState(), QMediaPlayer::PlayingState);
        QCOMPARE(engine->position(), 30000);
    }

    // A drag reports the clip id once, on release, and not during the moves.
    void dragReportsOnceAndPanningNever()
    {
        QWidget page;
        page.resize(600, 400);
        auto* player = new audioPlayerWidget(QStringLiteral("D"), &page);
        player->setGeometry(100, 100, 270, 50);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QSignalSpy updated(player, &audioPlayerWidget::audioPlayerUpdated);
        const QPoint grip(2, 25);
        QTest::mousePress(player, Qt::LeftButton, {}, grip);
        QTest::mouseMove(player, grip + QPoint(20, 10));
        // Points are relative to the widget, which has already moved. The first move shifts it by
        // (20, 10) and this one by a further (40, 30), so it goes from (100, 100) to (160, 140).
        QTest::mouseMove(player, grip + QPoint(40, 30));
        QCOMPARE(updated.size(), 0);
        QTest::mouseRelease(player, Qt::LeftButton, {}, grip + QPoint(40, 30));
        QCOMPARE(updated.size(), 1);
        QCOMPARE(updated.first().first().toString(), QStringLiteral("D"));
        QCOMPARE(player->pos(), QPoint(160, 140));
        // With panning on, a press and release adds no report, so the count stays at 1.
        player->setPanning(true);
        QTest::mousePress(player, Qt::LeftButton, {}, grip);
        QTest::mouseRelease(player, Qt::LeftButton, {}, grip);
        QCOMPARE(updated.size(), 1);
    }

    // The deleted player never played, yet its deletion still unloads the clip of the other one:
    // the current clip id becomes empty and the duration 0.
    void deletingAnyPlayerSilencesTheClips()
    {
        QWidget page;
        auto* playing = new audioPlayerWidget(QStringLiteral("E"), &page);
        auto* idle = new audioPlayerWidget(QStringLiteral("F"), &page);
        playing->setMedia(shortAudio);
        page.show();
        QTest::mouseClick(playing->playButton(), Qt::LeftButton);
        QCOMPARE(pgr::PGCropAudioPlayer::getIstance()->currentClip(), QStringLiteral("E"));
        delete idle;
        QCOMPARE(pgr::PGCropAudioPlayer::getIstance()->currentClip(), QString());
        QCOMPARE(pgr::PGCropAudioPlayer::getIstance()->getAudioDuration(), 0);
    }
};

// Widgets need the application object that this macro creates before running the slots.
QTEST_MAIN(TestAudioWidgets)
#include "tst_audiowidgets.moc"
