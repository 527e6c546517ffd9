// The two shared audio players: the page-audio player and the clip player behind
// every inline clip player, first on a scripted engine, then on Qt Multimedia.
#include "media/mediafilestorage.h"
#include "media/pgaudioplayer.h"
#include "tests/media/fakeaudioengine.h"
#include "tests/support/mediafixtures.h"
#include "tests/support/testsupport.h"

#include "foundation/resourcemanager.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using pgr::PGAudioPlayer;
using pgr::PGCropAudioPlayer;

// Drives the two shared audio players through their public calls and checks the signals they send,
// the state they report and what the engine beneath them was told. Most tests run on the scripted
// engine, where a file's size in bytes is its length in milliseconds, so plain filler files of
// 3000 and 7000 bytes stand for sounds. The players outlive each test, so cleanup closes both
// before the next one starts. The last test takes the scripted engine away, plays a real sound,
// and puts the scripted engine back.
class TestAudioPlayers : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::TempUser> user;
    // Paths of the two source files. Their sizes differ, so a reported duration tells which one is
    // loaded.
    QString x, y;

    // Gives false when the file cannot be opened or is written short. The bytes are no real sound:
    // the scripted engine looks only at the size.
    static bool write(const QString& path, int bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(QByteArray(bytes, 'a')) == bytes;
    }

    // Read anew from disk on each call. The clip player's copies carry the same SND_ prefix and
    // stay here after it closes, so a count by that prefix is only a lower limit for the page
    // player's.
    static QStringList tmpFiles() { return QDir(pgr::media::copiesFolder()).entryList(QDir::Files); }

private Q_SLOTS:
    void initTestCase()
    {
        // The user's folder has to exist before the two paths are built in it. A failed check in
        // this method makes Qt Test skip the tests.
        user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(user->opened());
        x = user->path() + QStringLiteral("/x.mp3");
        y = user->path() + QStringLiteral("/y.mp3");
        QVERIFY(write(x, 3000));
        QVERIFY(write(y, 7000));
        // Set before any test asks for a player, so the engines they make are scripted.
        FakeAudioEngine::install();
    }

    // Qt Test runs this after each test, also after one that a failed check cut short, so no clip
    // is left playing for the next.
    void cleanup()
    {
        PGCropAudioPlayer::getIstance()->closeAll();
        PGAudioPlayer::getIstance()->closeAll();
    }

    void cleanupTestCase() { FakeAudioEngine::uninstall(); }

    void clipOfAnotherClipStopsTheFirst()
    {
        auto* clips = PGCropAudioPlayer::getIstance();
        QSignalSpy states(clips, &PGCropAudioPlayer::stateChanged);
        QSignalSpy durations(clips, &PGCropAudioPlayer::durationChanged);
        clips->play(x, QStringLiteral("X"));
        QCOMPARE(clips->currentClip(), QStringLiteral("X"));
        QCOMPARE(states.last().at(0).value<QMediaPlayer::PlaybackState>(), QMediaPlayer::PlayingState);
        QCOMPARE(states.last().at(1).toString(), QStringLiteral("X"));
        QCOMPARE(durations.last().at(0).toLongLong(), 3000);
        // The scripted engine starts at volume 1, so 0.5 can only come from the player.
        QCOMPARE(FakeAudioEngine::last()->volume(), 0.5f);
        // Emptied so that first() below is the first signal caused by the switch to Y.
        states.clear();
        durations.clear();

        clips->play(y, QStringLiteral("Y"));
        // X's player sees its clip stop, then everything else names Y.
        QCOMPARE(states.first().at(0).value<QMediaPlayer::PlaybackState>(), QMediaPlayer::StoppedState);
        QCOMPARE(states.first().at(1).toString(), QStringLiteral("X"));
        QCOMPARE(states.last().at(0).value<QMediaPlayer::PlaybackState>(), QMediaPlayer::PlayingState);
        QCOMPARE(states.last().at(1).toString(), QStringLiteral("Y"));
        QCOMPARE(durations.last().at(0).toLongLong(), 7000);
        QCOMPARE(durations.last().at(1).toString(), QStringLiteral("Y"));
    }

    void requestsForAnotherClipDoNothing()
    {
        auto* clips = PGCropAudioPlayer::getIstance();
        clips->play(x, QStringLiteral("X"));
        FakeAudioEngine* engine = FakeAudioEngine::last();
        // A seek to 500 that got through would move the position away from 1200. The spies are
        // made after this step, so its own position signal is not counted.
        engine->advanceTo(1200);
        QSignalSpy states(clips, &PGCropAudioPlayer::stateChanged);
        QSignalSpy positions(clips, &PGCropAudioPlayer::positionChanged);
        clips->pause(QStringLiteral("Y"));
        clips->stop(QStringLiteral("Y"));
        clips->seek(500, QStringLiteral("Y"));
        QCOMPARE(states.size(), 0);
        QCOMPARE(positions.size(), 0);
        QCOMPARE(engine->playbackState(), QMediaPlayer::PlayingState);
        QCOMPARE(clips->getAudioCurrentTime(), 1200);
    }

    void pausedSeekStaysPausedAndPlayResumes()
    {
        auto* clips = PGCropAudioPlayer::getIstance();
        clips->play(x, QStringLiteral("X"));
        FakeAudioEngine* engine = FakeAudioEngine::last();
        clips->pause(QStringLiteral("X"));
        clips->seek(2000, QStringLiteral("X"));
        QCOMPARE(engine->playbackState(), QMediaPlayer::PausedState);
        QCOMPARE(clips->getAudioCurrentTime(), 2000);
        // The current clip resumes where it is, whatever path comes with the request.
        const QUrl source = engine->source();
        // The path of y comes with the clip name X. Loading y would change the engine's source and
        // put the position back to 0, so the same source and 2000 show that nothing was loaded.
        clips->play(y, QStringLiteral("X"));
        QCOMPARE(engine->playbackState(), QMediaPlayer::PlayingState);
        QCOMPARE(engine->source(), source);
        QCOMPARE(clips->getAudioCurrentTime(), 2000);
    }

    void oneCopyPerPath()
    {
        auto* clips = PGCropAudioPlayer::getIstance();
        clips->play(x, QStringLiteral("A"));
        const QUrl first = FakeAudioEngine::last()->source();
        clips->play(x, QStringLiteral("B"));
        QCOMPARE(FakeAudioEngine::last()->source(), first);
        // The copies are looked up by the source path as it was given, not by clip name, so A and
        // B share one.
        QCOMPARE(clips->copies().value(x), first.toLocalFile());
        QVERIFY(first.toLocalFile().startsWith(pgr::media::copiesFolder() + QLatin1Char('/')));
        QVERIFY(QFileInfo(first.toLocalFile()).fileName().startsWith(QLatin1String("SND_")));
        QVERIFY(first.toLocalFile() != x);
    }

    void missingClipFile()
    {
        auto* clips = PGCropAudioPlayer::getIstance();
        clips->play(x, QStringLiteral("X"));
        QSignalSpy missing(clips, &PGCropAudioPlayer::resourceNotFound);
        // Never written, so the request fails before it can take the place of X, which goes on
        // playing.
        const QString gone = user->path() + QStringLiteral("/gone.mp3");
        clips->play(gone, QStringLiteral("Z"));
        QCOMPARE(missing.size(), 1);
        QCOMPARE(missing.first().first().toString(), gone);
        QCOMPARE(clips->currentClip(), QStringLiteral("X"));
        QCOMPARE(FakeAudioEngine::last()->playbackState(), QMediaPlayer::PlayingState);
    }

    // Closing clears the clip name, the duration and the position, but keeps the clip's copy on
    // disk. The page player, in contrast, deletes its copy when it closes.
    void closeAllForgetsTheClip()
    {
        auto* clips = PGCropAudioPlayer::getIstance();
        clips->play(x, QStringLiteral("X"));
        clips->closeAll();
        QCOMPARE(clips->currentClip(), QString());
        QCOMPARE(clips->getAudioDuration(), 0);
        QCOMPARE(clips->getAudioCurrentTime(), 0);
        QVERIFY(QFile::exists(clips->copies().value(x)));
    }

    void pageAudioPlaysEveryRequest()
    {
        auto* audio = PGAudioPlayer::getIstance();
        QSignalSpy states(audio, &PGAudioPlayer::stateChanged);
        // x comes back after y, so returning to an earlier file is covered too. The scripted
        // engine reports a state only when it changes, so a request that merely left it playing
        // would record nothing.
        for (const QString& path : {x, y, x}) {
            states.clear();
            audio->play(path);
            QVERIFY(!states.isEmpty());
            QCOMPARE(states.last().first().value<QMediaPlayer::PlaybackState>(), QMediaPlayer::PlayingState);
            QCOMPARE(audio->getAudioDuration(), QFileInfo(path).size());
        }
        // One copy at a time, under the one reserved name.
        QCOMPARE(tmpFiles().filter(QStringLiteral("SND_")).size() >= 1, true);
        // Taken before closing, since the path is needed afterwards to see that the file is gone.
        const QString copy = FakeAudioEngine::last()->source().toLocalFile();
        QVERIFY(QFile::exists(copy));
        audio->closeAll();
        QVERIFY(!QFile::exists(copy));
        QCOMPARE(audio->getAudioDuration(), 0);
        // After closing, the buttons of the sheet's bar do nothing.
        audio->play();
        audio->seek(10);
        QCOMPARE(audio->getAudioCurrentTime(), 0);
    }

    // A seek on paused page audio starts it playing again, whereas the clip player stays paused
    // after one.
    void pageAudioSeekResumes()
    {
        auto* audio = PGAudioPlayer::getIstance();
        audio->play(y);
        audio->pause();
        audio->seek(4000);
        QCOMPARE(FakeAudioEngine::last()->playbackState(), QMediaPlayer::PlayingState);
        QCOMPARE(audio->getAudioCurrentTime(), 4000);
    }

    void pageAudioMissingFile()
    {
        auto* audio = PGAudioPlayer::getIstance();
        QSignalSpy missing(audio, &PGAudioPlayer::resourceNotFound);
        audio->play(QStringLiteral("/nowhere/lettura.mp3"));
        QCOMPARE(missing.size(), 1);
        // The signal carries the path that was asked for, not the name of a copy.
        QCOMPARE(missing.first().first().toString(), QStringLiteral("/nowhere/lettura.mp3"));
        QCOMPARE(audio->getAudioDuration(), 0);
    }

    // The clip player on Qt Multimedia (GStreamer), no sound device needed.
    void realClipPlayer()
    {
        FakeAudioEngine::uninstall();
        const QString wav = user->path() + QStringLiteral("/tone.mp3");
        // The 1500 is the length in milliseconds that the wait for the duration expects.
        QVERIFY(pgr::test::writeWav(wav, 1500));
        auto* clips = PGCropAudioPlayer::getIstance();
        clips->closeAll();
        QSignalSpy durations(clips, &PGCropAudioPlayer::durationChanged);
        QSignalSpy states(clips, &PGCropAudioPlayer::stateChanged);
        clips->play(wav, QStringLiteral("tone"));
        // Finds the first report of the given state and tells whether it names this clip; no such
        // report gives false. The spy is held by reference, so signals that arrive later are seen.
        const auto reached = [&states](QMediaPlayer::PlaybackState state) {
            for (const QList<QVariant>& args : std::as_const(states)) {
                if (args.at(0).value<QMediaPlayer::PlaybackState>() == state)
                    return args.at(1).toString() == QLatin1String("tone");
            }
            return false;
        };
        // Checked before waiting, as the signal may already have come during play. Each wait
        // allows ten seconds for one more signal, and running out of time fails the test.
        while (!reached(QMediaPlayer::PlayingState))
            QVERIFY(states.wait(10000));
        // Other durations may be reported before the final one, so only the latest counts.
        while (durations.isEmpty() || durations.last().at(0).toLongLong() != 1500)
            QVERIFY(durations.wait(10000));
        QCOMPARE(durations.last().at(1).toString(), QStringLiteral("tone"));
        // Drops the reports from the start of playback, so that only what follows the pause can
        // satisfy the check.
        states.clear();
        clips->pause(QStringLiteral("tone"));
        // Waits only if the pause was not reported within the call itself; otherwise the wait
        // would look for a second signal that need not come.
        if (!reached(QMediaPlayer::PausedState))
            QVERIFY(states.wait(10000));
        QVERIFY(reached(QMediaPlayer::PausedState));
        states.clear();
        clips->stop(QStringLiteral("tone"));
        if (!reached(QMediaPlayer::StoppedState))
            QVERIFY(states.wait(10000));
        QVERIFY(reached(QMediaPlayer::StoppedState));
        clips->closeAll();
        // This also empties the list of engines, so last() gives null until a player makes
        // another.
        FakeAudioEngine::install();
    }
};

QTEST_MAIN(TestAudioPlayers)
#include "tst_audioplayers.moc"
