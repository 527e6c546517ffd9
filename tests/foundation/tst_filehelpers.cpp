/*
 * Runs the free file functions on real files: writing in chunks, reading, joining paths, turning
 * text into file URLs, copying trees, measuring free space and zipping the debug log. Most tests
 * work in a scratch folder that init() resets, with path() turning a relative name into one inside
 * it; the two zip tests open a TempUser and use the folders ResourceManager gives instead. Writing
 * uses up the byte array it is given, so tests look at what is left in it as well as at the disk.
 * Expected warnings are announced before the call that causes them, since Qt Test fails a test
 * whose announced message never comes.
 */
#include "foundation/filehelpers.h"
#include "foundation/resourcemanager.h"
#include "foundation/zipmanager.h"
#include "tests/support/testsupport.h"

#include "tests/foundation/scratchfiles.h"
#include <QBuffer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <QStorageInfo>
#include <QTest>

#include <sys/stat.h>

class TestFileHelpers : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void writeOpenFileInChunks_data();
    void writeOpenFileInChunks();
    void writeFileReplacesAtomically();
    void writeFileFailureKeepsOldContent();
    void writeFileSetsPermissions();
    void writeFinishedReply();
    void readWholeFile();
    void pathJoin_data();
    void pathJoin();
    void normalizeFileUrl_data();
    void normalizeFileUrl();
    void copyRecursivelyCopiesTree();
    void copyRecursivelyOntoExistingFile();
    void copyRecursivelyMissingSource();
    void copyRecursivelySkipsSpecialFiles();
    void copyRecursivelySkipsHiddenEntries();
    void freeDiskSpaceIsAvailableSpace();
    void traceBackZip();
    void traceBackZipNeverStale();

private:
    pgr::test::ScratchFolder m_scratch;
    QString path(const QString& relative) const { return m_scratch.path(relative); }
};

void TestFileHelpers::init()
{
    // Tests share names such as src and dst. A dst/a.txt left by an earlier test would make a
    // later copy fail, because existing files are not overwritten.
    QVERIFY(m_scratch.reset());
}

void TestFileHelpers::writeOpenFileInChunks_data()
{
    QTest::addColumn<int>("chunk");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("left");
    // Eight bytes do not divide by 3: they go out as 3, 3 and 2, so the short last chunk is
    // covered.
    QTest::newRow("chunk of 3") << 3 << true << QByteArray("abcdefgh") << QByteArray();
    QTest::newRow("chunk larger than data") << 100 << true << QByteArray("abcdefgh") << QByteArray();
    // A chunk of 0 or less can make no progress, so the call has to give up with false instead of
    // looping, leaving the data whole and the file empty.
    QTest::newRow("chunk 0 writes nothing") << 0 << false << QByteArray() << QByteArray("abcdefgh");
    QTest::newRow("negative chunk") << -4 << false << QByteArray() << QByteArray("abcdefgh");
}

void TestFileHelpers::writeOpenFileInChunks()
{
    QFETCH(int, chunk);
    QFETCH(bool, ok);
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, left);
    QFile file(path("out.bin"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray data("abcdefgh");
    if (!ok)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Nothing written"));
    QCOMPARE(writeFile(file, data, chunk), ok);
    // Closing flushes QFile's buffer; without it the read below, which opens the file anew, could
    // miss bytes.
    file.close();
    QCOMPARE(data, left);
    QCOMPARE(pgr::test::readBytes(path("out.bin")), written);
}

void TestFileHelpers::writeFileReplacesAtomically()
{
    // The old text is longer than the new, so a write that only overwrote the start would show up
    // as "new content that is longer".
    QVERIFY(pgr::test::writeBytes(path("f.txt"), "old content that is longer"));
    QByteArray data("new");
    QVERIFY(writeFile(path("f.txt"), data, 2));
    QVERIFY(data.isEmpty());
    QCOMPARE(pgr::test::readBytes(path("f.txt")), QByteArray("new"));
}

void TestFileHelpers::writeFileFailureKeepsOldContent()
{
    QVERIFY(pgr::test::writeBytes(path("f.txt"), "old"));
    QByteArray data("new");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Nothing written"));
    // The chunk of 0 makes the write fail on a path that is otherwise writable. Truncating the
    // target before writing would already have lost "old".
    QVERIFY(!writeFile(path("f.txt"), data, 0));
    QCOMPARE(pgr::test::readBytes(path("f.txt")), QByteArray("old"));

    // Missing parent folders are not created, so this fails at opening.
    QByteArray more("x");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot open"));
    QVERIFY(!writeFile(path("no/such/folder/f.txt"), more, 16));

    // A full disk: /dev/full accepts the open and fails every write.
    if (QFile::exists(QStringLiteral("/dev/full"))) {
        QFile full(QStringLiteral("/dev/full"));
        // Unbuffered matters: with a buffer, QFile could accept a 4096-byte chunk and meet the
        // error only when flushing, after the write had seemed to succeed.
        QVERIFY(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        QByteArray bytes(8192, 'x');
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot write"));
        QVERIFY(!writeFile(full, bytes, 4096));
    }
}

void TestFileHelpers::writeFileSetsPermissions()
{
    QByteArray data("#!/bin/sh\n");
    const QFileDevice::Permissions perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // The permissions come before the chunk size. The ten bytes go out as 4, 4 and 2.
    QVERIFY(writeFile(path("run.sh"), data, perms, 4));
    QCOMPARE(pgr::test::readBytes(path("run.sh")), QByteArray("#!/bin/sh\n"));
    QVERIFY(QFileInfo(path("run.sh")).permission(QFileDevice::ExeOwner));
    // New files are commonly readable by others, so this shows that the given permissions replace
    // the default ones and are not added to them.
    QVERIFY(!QFileInfo(path("run.sh")).permission(QFileDevice::ReadOther));
}

void TestFileHelpers::writeFinishedReply()
{
    QVERIFY(pgr::test::writeBytes(path("served.bin"), QByteArray(10000, 'r')));
    QNetworkAccessManager nam;
    // A file URL gives a genuine QNetworkReply without any server. Its 10000 bytes are saved below
    // in chunks of 4096, 4096 and 1808.
    std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(QUrl::fromLocalFile(path("served.bin")))));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // A reply that has already finished will not signal again, and waiting for it would run into
    // the timeout.
    if (!reply->isFinished())
        QVERIFY(finished.wait(5000));
    QVERIFY(writeFile(path("saved.bin"), reply.get(), 4096));
    QCOMPARE(pgr::test::readBytes(path("saved.bin")), QByteArray(10000, 'r'));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot open"));
    QVERIFY(!writeFile(path("no/such/folder/saved.bin"), reply.get(), 4096));
    // A null reply is answered with false, and no warning is announced for it.
    QVERIFY(!writeFile(path("saved.bin"), static_cast<QNetworkReply*>(nullptr), 4096));
}

void TestFileHelpers::readWholeFile()
{
    // The length is given because the fifth byte is zero: without it QByteArray would stop after
    // four bytes, and a reader that cuts at the zero would go unnoticed.
    QVERIFY(pgr::test::writeBytes(path("img.bin"), QByteArray("\x89PNG\0data", 9)));
    QCOMPARE(getImageData(path("img.bin")), QByteArray("\x89PNG\0data", 9));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot read"));
    QVERIFY(getImageData(path("missing.bin")).isEmpty());
}

void TestFileHelpers::pathJoin_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("joined");
    QTest::newRow("slashes on both sides") << "a/"
                                           << "/b"
                                           << "a/b";
    QTest::newRow("plain") << "/x/y"
                           << "z.txt"
                           << "/x/y/z.txt";
    // Joined, this is "/x/./y/../z"; the single dot goes, ".." takes y with it, and "/x/z" is
    // left.
    QTest::newRow("dots cleaned") << "/x/./y"
                                  << "../z"
                                  << "/x/z";
}

void TestFileHelpers::pathJoin()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, joined);
    // The leading :: is needed, as the test method of the same name hides the free function.
    QCOMPARE(::pathJoin(a, b), joined);
}

void TestFileHelpers::normalizeFileUrl_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QUrl>("url");
    // Percent codes are decoded only in the URL form, so this row and the plain path below end up
    // as the same URL.
    QTest::newRow("file url") << "file:///tmp/a%20b.pdf" << QUrl::fromLocalFile(QStringLiteral("/tmp/a b.pdf"));
    QTest::newRow("plain path") << "/tmp/a b.pdf" << QUrl::fromLocalFile(QStringLiteral("/tmp/a b.pdf"));
    QTest::newRow("case-sensitive prefix") << "FILE:///tmp/x" << QUrl::fromLocalFile(QStringLiteral("FILE:///tmp/x"));
}

void TestFileHelpers::normalizeFileUrl()
{
    QFETCH(QString, text);
    QFETCH(QUrl, url);
    QCOMPARE(::normalizeFileUrl(text), url);
}

void TestFileHelpers::copyRecursivelyCopiesTree()
{
    QVERIFY(pgr::test::writeBytes(path("src/a.txt"), "a"));
    QVERIFY(pgr::test::writeBytes(path("src/sub/b.txt"), "b"));
    QVERIFY(pgr::test::writeBytes(path("src/sub/deeper/c.txt"), "c"));
    // dst does not exist yet, so the copy has to create it along with both nested folders.
    QVERIFY(copyRecursively(path("src"), path("dst"), true));
    QCOMPARE(pgr::test::readBytes(path("dst/a.txt")), QByteArray("a"));
    QCOMPARE(pgr::test::readBytes(path("dst/sub/deeper/c.txt")), QByteArray("c"));
}

void TestFileHelpers::copyRecursivelyOntoExistingFile()
{
    QVERIFY(pgr::test::writeBytes(path("src/a.txt"), "new"));
    QVERIFY(pgr::test::writeBytes(path("dst/a.txt"), "old"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot copy"));
    // An existing target file is neither overwritten nor passed over: the copy reports failure.
    QVERIFY(!copyRecursively(path("src"), path("dst"), true));
    QCOMPARE(pgr::test::readBytes(path("dst/a.txt")), QByteArray("old"));
}

void TestFileHelpers::copyRecursivelyMissingSource()
{
    // The last argument decides about a missing source: with false the copy fails and creates
    // nothing, with true it succeeds and leaves an empty target folder.
    QVERIFY(!copyRecursively(path("none"), path("dst1"), false));
    QVERIFY(!QDir(path("dst1")).exists());
    QVERIFY(copyRecursively(path("none"), path("dst2"), true));
    QVERIFY(QDir(path("dst2")).exists());
}

// A named pipe (or socket, device) in a folder is not a file to copy: opening a
// pipe for reading would wait for a writer for ever.
void TestFileHelpers::copyRecursivelySkipsSpecialFiles()
{
    QVERIFY(pgr::test::writeBytes(path("special/a.txt"), "A"));
    // The result is checked because without a real pipe the rest would pass without testing
    // anything.
    QCOMPARE(::mkfifo(QFile::encodeName(path("special/pipe")).constData(), 0600), 0);
    QVERIFY(copyRecursively(path("special"), path("special-copy"), true));
    QCOMPARE(pgr::test::readBytes(path("special-copy/a.txt")), QByteArray("A"));
    QVERIFY(!QFileInfo::exists(path("special-copy/pipe")));
}

// Hidden files and folders are no content: left out, so one that both trees hold does
// not fail the copy.
void TestFileHelpers::copyRecursivelySkipsHiddenEntries()
{
    QVERIFY(pgr::test::writeBytes(path("src/a.txt"), "A"));
    QVERIFY(pgr::test::writeBytes(path("src/.directory"), "source"));
    QVERIFY(pgr::test::writeBytes(path("src/.git/HEAD"), "ref"));
    // A hidden file one level down shows that the rule also holds inside subfolders, while its
    // neighbour b.txt is still copied.
    QVERIFY(pgr::test::writeBytes(path("src/sub/.hidden"), "h"));
    QVERIFY(pgr::test::writeBytes(path("src/sub/b.txt"), "B"));
    QVERIFY(pgr::test::writeBytes(path("dst/.directory"), "target"));
    QVERIFY(copyRecursively(path("src"), path("dst"), true));
    QCOMPARE(pgr::test::readBytes(path("dst/a.txt")), QByteArray("A"));
    QCOMPARE(pgr::test::readBytes(path("dst/sub/b.txt")), QByteArray("B"));
    QCOMPARE(pgr::test::readBytes(path("dst/.directory")), QByteArray("target"));
    QVERIFY(!QFileInfo::exists(path("dst/.git")));
    QVERIFY(!QFileInfo::exists(path("dst/sub/.hidden")));
}

void TestFileHelpers::freeDiskSpaceIsAvailableSpace()
{
    const QStorageInfo storage(m_scratch.root());
    const qint64 free = freeDiskSpace(QDir(m_scratch.root()));
    QVERIFY(free > 0);
    // Free bytes can include blocks reserved for the system, which this user cannot fill, so the
    // available space may be smaller but not larger.
    QVERIFY(free <= storage.bytesFree());
    // Within a megabyte of what the system says this user may use (other writers may run).
    QVERIFY(qAbs(free - storage.bytesAvailable()) < 1024 * 1024);
}

void TestFileHelpers::traceBackZip()
{
    pgr::test::TempUser user;
    QVERIFY(user.opened());
    pgr::ResourceManager folders;
    // The log goes into the working folder, where getTraceBackZipData() looks for it, and the
    // archive is expected in the temporary folder.
    QVERIFY(pgr::test::writeBytes(folders.getPagoraWorkingDir(false).filePath(QStringLiteral("debuglog.txt")),
                                  "log line\n"));

    // The caller owns the returned QFile. Deleting that object leaves the archive on disk.
    std::unique_ptr<QFile> zip(getTraceBackZipData());
    QVERIFY(zip);
    QCOMPARE(zip->fileName(), folders.getTmpDir().filePath(QStringLiteral("debuglog.zip")));
    QVERIFY(zip->exists());
    ZipManager reader(zip->fileName());
    // The entry carries the bare file name, without the folders leading to it.
    QCOMPARE(reader.fileListInfo(), QStringList{QStringLiteral("debuglog.txt")});
}

void TestFileHelpers::traceBackZipNeverStale()
{
    pgr::test::TempUser user;
    QVERIFY(user.opened());
    pgr::ResourceManager folders;
    const QString archive = folders.getTmpDir().filePath(QStringLiteral("debuglog.zip"));
    // The content need not be a real archive, as only its presence matters here.
    QVERIFY(pgr::test::writeBytes(archive, "an archive from an earlier report"));

    // No log to zip: the earlier archive must not be handed out as if it were new.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot read"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be zipped"));
    std::unique_ptr<QFile> zip(getTraceBackZipData());
    // Even on failure the result is a QFile naming the archive path, so a caller has to ask
    // exists() and not just test the pointer.
    QVERIFY(zip);
    QCOMPARE(zip->fileName(), archive);
    QVERIFY(!zip->exists());
}

QTEST_GUILESS_MAIN(TestFileHelpers)
#include "tst_filehelpers.moc"
