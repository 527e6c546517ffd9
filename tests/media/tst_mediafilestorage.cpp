// The temporary copies of media files handed to players outside the reading view.
#include "foundation/resourcemanager.h"
#include "media/mediafilestorage.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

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
        QVERIFY(copy.startsWith(QDir::tempPath() + QLatin1Char('/')));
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
        QVERIFY(copy.startsWith(QDir::tempPath() + QLatin1Char('/')));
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

    // The audio copies' names: a free one in the user's temporary folder, and a new
    // one per request for the disc edition.
    void audioCopyNames()
    {
        pgr::test::TempUser user;
        QVERIFY(user.opened());
        const QDir tmp = pgr::ResourceManager().getTmpDir();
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
};

QTEST_GUILESS_MAIN(TestMediaFileStorage)
#include "tst_mediafilestorage.moc"
