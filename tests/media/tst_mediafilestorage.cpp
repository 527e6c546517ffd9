// The temporary copies of media files handed to players outside the reading view.
#include "foundation/resourcemanager.h"
#include "foundation/safepath.h"
#include "guards/shownfolders.h"
#include "media/mediafilestorage.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTest>

#include <unistd.h>

using pgr::test::modeOf;

class TestMediaFileStorage : public QObject
{
    Q_OBJECT

    static bool write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

private Q_SLOTS:
    void oneCopyPerSource()
    {
        pgr::test::TempDataRoot root;
        QDir(root.path()).mkpath(QStringLiteral("book/video"));
        const QString source = root.path() + QStringLiteral("/book/video/clip.mov");
        QVERIFY(write(source, "video"));
        MediaFileStorage storage;
        const QString copy = storage.setupTemporaryFile(source, QStringLiteral(".mp4"));
        QVERIFY(copy.startsWith(pgr::privateTempRootPath(QStringLiteral("PagoraX-media")) + QLatin1Char('/')));
        QVERIFY(copy.endsWith(QLatin1String(".mp4")));
        QVERIFY(QFile::exists(copy));
        QVERIFY(QFile::exists(source));
        // The second request gets the same copy and makes none.
        QVERIFY(QFile::remove(source));
        QCOMPARE(storage.setupTemporaryFile(source, QStringLiteral(".mp4")), copy);
        QVERIFY(write(source, "video"));
        // Another text for the same file is another source.
        const QString other = root.path() + QStringLiteral("/book/video/../video/clip.mov");
        const QString second = storage.setupTemporaryFile(other, QStringLiteral(".mp4"));
        QVERIFY(second != copy);
        QVERIFY(QFile::exists(second));
        QCOMPARE(storage.copies().size(), 2);
    }

    void failedCopyIsRetried()
    {
        pgr::test::TempDataRoot root;
        const QString source = root.path() + QStringLiteral("/later.mp4");
        MediaFileStorage storage;
        const QString copy = storage.setupTemporaryFile(source, QStringLiteral(".mp4"));
        QVERIFY(copy.startsWith(pgr::privateTempRootPath(QStringLiteral("PagoraX-media")) + QLatin1Char('/')));
        QVERIFY(!QFile::exists(copy));
        // Once the file is there, the next request makes the copy, under the same name.
        QVERIFY(write(source, "arrived"));
        QCOMPARE(storage.setupTemporaryFile(source, QStringLiteral(".mp4")), copy);
        QFile made(copy);
        QVERIFY(made.open(QIODevice::ReadOnly));
        QCOMPARE(made.readAll(), QByteArray("arrived"));
    }

    void copiesGoWithTheStorage()
    {
        pgr::test::TempDataRoot root;
        const QString source = root.path() + QStringLiteral("/clip.mp4");
        QVERIFY(write(source, "video"));
        QString copy;
        {
            MediaFileStorage storage;
            copy = storage.setupTemporaryFile(source, QStringLiteral(".mp4"));
            QVERIFY(QFile::exists(copy));
        }
        QVERIFY(!QFile::exists(copy));
        QVERIFY(QFile::exists(source));
    }

    // The one copy every player makes: an older file of the name gives way, and a copy
    // that cannot be made leaves no file behind.
    void copyReplacesTheOlderCopy()
    {
        pgr::test::TempDataRoot root;
        const QString source = root.path() + QStringLiteral("/lettura.mp3");
        const QString copy = root.path() + QStringLiteral("/copy.mp3");
        QVERIFY(write(source, "new"));
        QVERIFY(write(copy, "older and longer"));
        QVERIFY(pgr::media::copyMediaFile(source, copy));
        QFile made(copy);
        QVERIFY(made.open(QIODevice::ReadOnly));
        QCOMPARE(made.readAll(), QByteArray("new"));
        made.close();

        QVERIFY(!pgr::media::copyMediaFile(root.path() + QStringLiteral("/missing.mp3"), copy));
        QVERIFY(!QFile::exists(copy));
        QVERIFY(!pgr::media::copyMediaFile(source, QString()));
    }

    // The audio copies' names: a free one in the run's folder of copies, and a new
    // one per request for the disc edition.
    void audioCopyNames()
    {
        pgr::test::TempUser user;
        QVERIFY(user.opened());
        const QDir tmp(pgr::media::copiesFolder());
        const QString reserved = pgr::media::reserveAudioCopyName();
        QCOMPARE(QFileInfo(reserved).absolutePath(), tmp.absolutePath());
        QVERIFY(QFileInfo(reserved).fileName().startsWith(QLatin1String("SND_")));
        QVERIFY(reserved.endsWith(QLatin1String(".mp3")));
        QVERIFY(!QFile::exists(reserved));
        QVERIFY(pgr::media::reserveAudioCopyName() != reserved);

        const QString disc = pgr::media::discAudioCopyName();
        QCOMPARE(QFileInfo(disc).absolutePath(), tmp.absolutePath());
        QVERIFY(QFileInfo(disc).fileName().startsWith(QLatin1String("pagora-audio-")));
        QVERIFY(disc.endsWith(QLatin1String("-file.mp3")));
        QVERIFY(pgr::media::discAudioCopyName() != disc);
    }

    // Every copy is the user's alone (0600), in a folder of the run inside a private
    // temporary folder of the user's, both private (0700), whatever the source's own
    // permissions.
    void copiesArePrivate()
    {
        pgr::test::TempDataRoot root;
        const QString source = root.path() + QStringLiteral("/film.mp4");
        QVERIFY(write(source, "video"));
        QVERIFY(QFile::setPermissions(source, QFileDevice::Permissions(0x6644)));
        MediaFileStorage storage;
        const QStringList copies{storage.setupTemporaryFile(source, QStringLiteral(".mp4")),
                                 pgr::media::temporaryCopy(source, QStringLiteral(".mp4"))};
        const QString audio = pgr::media::reserveAudioCopyName();
        QVERIFY(pgr::media::copyMediaFile(source, audio));
        for (const QString& copy : copies + QStringList{audio}) {
            QVERIFY2(QFile::exists(copy), qPrintable(copy));
            QCOMPARE(modeOf(copy), 0600);
            const QFileInfo run(QFileInfo(copy).absolutePath());
            QCOMPARE(run.absoluteFilePath(), pgr::media::copiesFolder());
            QCOMPARE(modeOf(run.absoluteFilePath()), 0700);
            QCOMPARE(modeOf(run.absolutePath()), 0700);
            QCOMPARE(run.absolutePath(), pgr::privateTempRootPath(QStringLiteral("PagoraX-media")));
        }
    }

    // The run's folder goes with every copy in it, whichever player still holds one;
    // the next copy makes a new folder.
    void copiesGoWithTheRun()
    {
        pgr::test::TempDataRoot root;
        const QString source = root.path() + QStringLiteral("/lettura.mp3");
        QVERIFY(write(source, "audio"));
        const QString copy = pgr::media::temporaryCopy(source, QStringLiteral(".mp4"));
        MediaFileStorage storage;
        const QString stored = storage.setupTemporaryFile(source, QStringLiteral(".mp4"));
        const QString folder = pgr::media::copiesFolder();
        QVERIFY(QFile::exists(copy));
        QVERIFY(QFile::exists(stored));
        QVERIFY(pgr::registeredShownFolders().contains(folder));
        pgr::media::removeCopiesFolder();
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral(".lock")));
        // The views no longer look for it.
        QVERIFY(!pgr::registeredShownFolders().contains(folder));
        const QString next = pgr::media::temporaryCopy(source, QStringLiteral(".mp4"));
        QVERIFY(QFile::exists(next));
        QVERIFY(pgr::media::copiesFolder() != folder);
        // The storage's copy is made again, in the new folder.
        const QString again = storage.setupTemporaryFile(source, QStringLiteral(".mp4"));
        QVERIFY(QFile::exists(again));
        QCOMPARE(QFileInfo(again).absolutePath(), pgr::media::copiesFolder());
    }

    // A start removes the folders that runs which are over left (a crash removes
    // nothing), and leaves those of runs still going and its own.
    void leftoversOfEndedRuns()
    {
        pgr::test::TempDataRoot root;
        const QString source = root.path() + QStringLiteral("/film.mp4");
        QVERIFY(write(source, "video"));
        const QString own = pgr::media::temporaryCopy(source, QStringLiteral(".mp4"));
        const QString base = QFileInfo(pgr::media::copiesFolder()).absolutePath();
        // A run that ended by a crash: its lock names a process that is gone.
        const QString crashed = base + QStringLiteral("/run-crashed");
        QVERIFY(QDir().mkpath(crashed));
        QVERIFY(write(crashed + QStringLiteral("/copy.mp4"), "video"));
        QVERIFY(write(crashed + QStringLiteral(".lock"), "999999999\nPagoraX\n\n"));
        // One without its lock, and a lock without its folder.
        QVERIFY(QDir().mkpath(base + QStringLiteral("/run-unlocked/sub")));
        QVERIFY(write(base + QStringLiteral("/run-gone.lock"), "999999999\nPagoraX\n\n"));
        // A run still going holds its lock.
        const QString going = base + QStringLiteral("/run-going");
        QLockFile held(going + QStringLiteral(".lock"));
        QVERIFY(held.tryLock(0));
        QVERIFY(QDir().mkpath(going));
        QVERIFY(write(going + QStringLiteral("/copy.mp4"), "video"));

        pgr::media::removeLeftoverCopies();
        QVERIFY(!QFileInfo::exists(crashed));
        QVERIFY(!QFileInfo::exists(crashed + QStringLiteral(".lock")));
        QVERIFY(!QFileInfo::exists(base + QStringLiteral("/run-unlocked")));
        QVERIFY(!QFileInfo::exists(base + QStringLiteral("/run-gone.lock")));
        QVERIFY(QFile::exists(going + QStringLiteral("/copy.mp4")));
        QVERIFY(QFile::exists(own));
    }

    // The names of the shared temporary folder that held the copies are nobody's to
    // take: made first by another account (a link to a folder of the user's, or a
    // folder of theirs), they stand in the way of no copy, and nothing is written into
    // them. A link in the user's own place is refused, and no copy is made through it.
    void plantedCopiesFolder_data()
    {
        QTest::addColumn<QString>("name"); // planted in the shared temporary folder; "" the user's own place
        QTest::addColumn<int>("how");
        const QString withId = QStringLiteral("PagoraX-media-%1").arg(::getuid());
        QTest::newRow("a link under the name with the user's id") << withId << int(pgr::test::Planted::Link);
        QTest::newRow("another account's folder under the name with the user's id")
            << withId << int(pgr::test::Planted::Folder);
        QTest::newRow("another account's folder under the bare name")
            << QStringLiteral("PagoraX-media") << int(pgr::test::Planted::Folder);
        QTest::newRow("a link in the user's own place") << QString() << int(pgr::test::Planted::Link);
    }
    void plantedCopiesFolder()
    {
        QFETCH(QString, name);
        QFETCH(int, how);
        pgr::test::TempDataRoot root;
        pgr::media::removeCopiesFolder();
        const QString source = root.path() + QStringLiteral("/film.mp4");
        QVERIFY(write(source, "video"));
        const QString elsewhere = root.path() + QStringLiteral("/elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        const QString own = pgr::privateTempRootPath(QStringLiteral("PagoraX-media"));
        const QString planted = name.isEmpty() ? own : QDir::tempPath() + QLatin1Char('/') + name;
        QVERIFY(pgr::test::plantAsAnotherAccount(planted, pgr::test::Planted(how), elsewhere));
        MediaFileStorage storage;
        if (name.isEmpty()) {
            QCOMPARE(pgr::media::copiesFolder(), QString());
            QCOMPARE(pgr::media::temporaryCopy(source, QStringLiteral(".mp4")), QString());
            QCOMPARE(storage.setupTemporaryFile(source, QStringLiteral(".mp4")), QString());
            QCOMPARE(pgr::media::reserveAudioCopyName(), QString());
            QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
            return;
        }
        const QStringList copies{storage.setupTemporaryFile(source, QStringLiteral(".mp4")),
                                 pgr::media::temporaryCopy(source, QStringLiteral(".mp4"))};
        for (const QString& copy : copies) {
            QVERIFY2(QFile::exists(copy), qPrintable(copy));
            QCOMPARE(modeOf(copy), 0600);
            QVERIFY(copy.startsWith(own + QLatin1Char('/')));
            QCOMPARE(modeOf(QFileInfo(copy).absolutePath()), 0700);
        }
        QCOMPARE(modeOf(own), 0700);
        QVERIFY(pgr::isOwnFolder(own));
        QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(QDir(planted).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        pgr::media::removeCopiesFolder();
    }
};

QTEST_GUILESS_MAIN(TestMediaFileStorage)
#include "tst_mediafilestorage.moc"
