/*
 * Checks how archives are packed and unpacked, above all what a failed or interrupted unpacking
 * leaves on disk. The tests build small uncompressed archives, where needed with a chosen mode or
 * one damaged byte, unpack them into a scratch folder that is reset before each run, and compare
 * signals, warnings, bytes, modes and listings with what they expect. The last test starts this
 * same program again as a child, which unpacks and kills itself at a given step; the parent then
 * reopens the database and looks at the folder. main() therefore chooses between the two roles
 * before a test runs.
 */
#include "foundation/asidejournal.h"
#include "foundation/dbconfig.h"
#include "foundation/zipmanager.h"

#include "tests/foundation/scratchfiles.h"
#include "tests/support/testsupport.h"
#include <QDirIterator>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QTest>

#include <csignal>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace {
// One entry for makeArchive(). A name ending in a slash stands for a folder and has no data; names
// are passed on as given, so a test can use climbing, repeated or oddly separated ones.
struct Entry
{
    QString name;
    QByteArray data;
    // The Unix mode with its file type is in the upper 16 bits, the DOS attributes are in the low
    // ones. A plain file of mode 0644 has 0100644 << 16, which is 0x81A40000. With 0,
    // makeArchive() leaves the value QuaZipNewInfo came with.
    quint32 externalAttr = 0;
};

// Writes the entries uncompressed, so a test can find and damage their bytes.
bool makeArchive(const QString& path, const QList<Entry>& entries)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const Entry& e : entries) {
        QuaZipNewInfo info(e.name);
        if (e.externalAttr)
            info.externalAttr = e.externalAttr;
        QuaZipFile file(&zip);
        // The last argument is the method, and 0 stores the bytes as they are. breakEntry()
        // depends on this, since it searches the archive for plain text.
        if (!file.open(QIODevice::WriteOnly, info, nullptr, 0, 0))
            return false;
        file.write(e.data);
        file.close();
    }
    // Closing writes the central directory, so the error is asked for only afterwards; asked
    // earlier, it would miss a failure of this last write.
    zip.close();
    return zip.getZipError() == 0;
}

// Damages the stored bytes of the entry whose content is "BROKENCONTENT" in the
// archive at `path`: its checksum no longer matches.
bool breakEntry(const QString& path)
{
    QByteArray bytes = pgr::test::readBytes(path);
    const int at = bytes.indexOf("BROKENCONTENT");
    // A local header precedes the content, so a real match is never at 0, and -1 means the text is
    // not there. The false ends the calling test, which would otherwise go on with an intact
    // archive.
    if (at <= 0)
        return false;
    // Replacing one byte by another keeps every length and offset valid: the archive still opens
    // and lists, and the entry fails only when its data is read and checked.
    bytes[at] = 'X';
    return pgr::test::writeBytes(path, bytes);
}

// Every file and folder below `folder`, hidden ones too, relative and sorted.
QStringList everythingBelow(const QString& folder)
{
    QStringList found;
    // QDir::System makes the iterator report links to nowhere too, and without FollowSymlinks it
    // does not descend into linked folders.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QDir(folder).relativeFilePath(it.next()));
    // The iterator promises no order, while the tests compare whole lists. A folder sorts before
    // what it holds: "sub", then "sub/page2.xhtml".
    found.sort();
    return found;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data fills
// the table for the slot of the same name without that ending, which then runs once per row. The
// tests share m_scratch, which init() renews, so none may count on files of another.
class TestZipManager : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void progressSteps_data();
    void progressSteps();
    void entriesOutsideAreSkipped();
    void corruptEntryRollsBackOnlyThisCall();
    void rollbackAfterRepeatedEntryName();
    void emptyArchiveFails();
    void missingArchiveFails();
    void unpackedModesAreTheUsersAlone_data();
    void unpackedModesAreTheUsersAlone();
    void listsEntries();
    void compressFileNamesAndRoundTrip_data();
    void compressFileNamesAndRoundTrip();
    void compressUnreadableSourceFails();
    void removeFileStopsAtFirstFailure();
    void capsStopUnpacking_data();
    void capsStopUnpacking();
    void boundOfArchivesFromOutside_data();
    void boundOfArchivesFromOutside();
    void rollbackRemovesOnlyItsOwnFolders();
    void rollbackPutsBackReplacedFiles_data();
    void rollbackPutsBackReplacedFiles();
    void writerPutsArchiveInPlace();
    void writerFailureKeepsOlderArchive();
    void failedUnzipGivesFoldersTheirModeBack_data();
    void failedUnzipGivesFoldersTheirModeBack();
    void noEntryIsWrittenThroughALink_data();
    void noEntryIsWrittenThroughALink();
    void updateEndedAtEachStepIsWholeAtTheNextStart_data();
    void updateEndedAtEachStepIsWholeAtTheNextStart();

private:
    pgr::test::ScratchFolder m_scratch;
    QString path(const QString& relative) const { return m_scratch.path(relative); }
};

// Called before each test function and before each row of its table, so a row never meets the
// output of the row before it. If the check fails, Qt Test does not run the test function.
void TestZipManager::init()
{
    QVERIFY(m_scratch.reset());
}

void TestZipManager::progressSteps_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<QList<int>>("steps");
    // The steps follow 30 * i / n after entry i of n, cut to a whole number. With 7 entries the
    // third gives 90 / 7 = 12.86, so 12, the fourth 120 / 7 = 17.14, so 17, and the last exactly
    // 30.
    QTest::newRow("three") << 3 << QList<int>{10, 20, 30};
    QTest::newRow("seven") << 7 << QList<int>{4, 8, 12, 17, 21, 25, 30};
}

void TestZipManager::progressSteps()
{
    QFETCH(int, entries);
    QFETCH(QList<int>, steps);
    QList<Entry> list;
    for (int i = 0; i < entries; ++i)
        list.append({QStringLiteral("dir/file%1.txt").arg(i), QByteArray::number(i)});
    QVERIFY(makeArchive(path("a.zip"), list));

    ZipManager zip(path("a.zip"));
    // The spies must exist before unzip() is called, since they record only what is sent while
    // they are connected.
    QSignalSpy progress(&zip, &ZipManager::unzipProgress);
    QSignalSpy finished(&zip, &ZipManager::finished);
    QVERIFY(zip.unzip(path("out")));
    QList<int> seen;
    for (const QList<QVariant>& args : progress)
        seen.append(args.at(0).toInt());
    QCOMPARE(seen, steps);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(pgr::test::readBytes(path("out/dir/file2.txt")), QByteArray("2"));
    QVERIFY(QFile::exists(path("a.zip"))); // the archive itself stays
}

void TestZipManager::entriesOutsideAreSkipped()
{
    // Three entries lead out of the destination: by climbing at once, by an absolute path, and by
    // going down one folder and up two, so that "sub/../../climb.txt" ends beside "out". The last
    // two entries stay inside and must unpack all the same.
    QVERIFY(makeArchive(path("a.zip"), {{"../outside.txt", "x"},
                                        {"/abs.txt", "x"},
                                        {"sub/../../climb.txt", "x"},
                                        {"inside.txt", "in"},
                                        {"sub/ok.txt", "ok"}}));
    ZipManager zip(path("a.zip"));
    QSignalSpy finished(&zip, &ZipManager::finished);
    QSignalSpy progress(&zip, &ZipManager::unzipProgress);
    // A message announced with ignoreMessage() has to arrive or the test fails, so this also
    // checks that each refused name gets its warning. The names are escaped because a dot in a
    // pattern matches any character.
    for (const char* name : {"../outside.txt", "/abs.txt", "sub/../../climb.txt"})
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("refused path \"%1\"").arg(QRegularExpression::escape(name))));
    QVERIFY(zip.unzip(path("out")));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(progress.count(), 2); // skipped entries report no progress
    QCOMPARE(zip.unpackedCount(), 2);
    QVERIFY(!QFile::exists(path("outside.txt")));
    QVERIFY(!QFile::exists(path("climb.txt")));
    // The root of the file system is not the test's own, and a file of this name may already be
    // there. The entry holds a single byte, so a file of another size did not come from it.
    QVERIFY(!QFile::exists(QStringLiteral("/abs.txt")) || QFileInfo(QStringLiteral("/abs.txt")).size() != 1);
    QCOMPARE(pgr::test::readBytes(path("out/inside.txt")), QByteArray("in"));
    QCOMPARE(pgr::test::readBytes(path("out/sub/ok.txt")), QByteArray("ok"));
    QCOMPARE(QDir(path("out")).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
             (QStringList{"inside.txt", "sub"}));
}

void TestZipManager::corruptEntryRollsBackOnlyThisCall()
{
    // The order gives each entry its part: first.txt and folder/ are done before the failure,
    // kept.txt fails where an older file already lies, and last.txt comes after it.
    QVERIFY(makeArchive(
        path("a.zip"), {{"first.txt", "FIRST"}, {"folder/", ""}, {"kept.txt", "BROKENCONTENT"}, {"last.txt", "LAST"}}));
    QVERIFY(breakEntry(path("a.zip")));

    QVERIFY(pgr::test::writeBytes(path("out/unrelated.txt"), "mine"));
    QVERIFY(pgr::test::writeBytes(path("out/kept.txt"), "earlier version"));

    ZipManager zip(path("a.zip"));
    // finished reports success alone. A caller learns of a failure from the return value of
    // unzip().
    QSignalSpy finished(&zip, &ZipManager::finished);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Can't extract"));
    QVERIFY(!zip.unzip(path("out")));
    QCOMPARE(finished.count(), 0);
    QVERIFY(!QFile::exists(path("out/first.txt")));                                // this call's file: removed
    QVERIFY(!QFile::exists(path("out/last.txt")));                                 // never reached
    QCOMPARE(pgr::test::readBytes(path("out/unrelated.txt")), QByteArray("mine")); // not this call's
    QCOMPARE(pgr::test::readBytes(path("out/kept.txt")),
             QByteArray("earlier version")); // not destroyed by the broken entry
}

// An archive may hold two entries of the same name: the rollback still deletes
// every file of the call, not only those up to the repeated name.
void TestZipManager::rollbackAfterRepeatedEntryName()
{
    QVERIFY(makeArchive(path("dup.zip"),
                        {{"dup.txt", "A"}, {"dup.txt", "B"}, {"second.txt", "S"}, {"bad.txt", "BROKENCONTENT"}}));
    QVERIFY(breakEntry(path("dup.zip")));

    ZipManager zip(path("dup.zip"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Can't extract"));
    // dup.txt is written twice but is there only once. A rollback that took the two entries for
    // two files would warn at the second deletion, and failOnWarning() turns that warning into a
    // failure.
    QTest::failOnWarning(QRegularExpression("Cannot remove"));
    QVERIFY(!zip.unzip(path("out")));
    QVERIFY(!QFile::exists(path("out/dup.txt")));
    QVERIFY(!QFile::exists(path("out/second.txt")));
    QVERIFY(!QFile::exists(path("out/bad.txt")));
}

void TestZipManager::emptyArchiveFails()
{
    QVERIFY(makeArchive(path("empty.zip"), {}));
    ZipManager zip(path("empty.zip"));
    QSignalSpy progress(&zip, &ZipManager::unzipProgress);
    QSignalSpy finished(&zip, &ZipManager::finished);
    // Without entries the archive is refused when it is opened or, at the latest,
    // when the first entry is looked for.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Can't (open|goToFirstFile)"));
    QVERIFY(!zip.unzip(path("out")));
    // The destination did not exist before the call, and an archive that yields nothing must not
    // make it appear.
    QVERIFY(!QDir(path("out")).exists());
    QCOMPARE(progress.count(), 0);
    QCOMPARE(finished.count(), 0);
}

void TestZipManager::missingArchiveFails()
{
    ZipManager zip(path("missing.zip"));
    QSignalSpy finished(&zip, &ZipManager::finished);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Can't open"));
    QVERIFY(!zip.unzip(path("out")));
    QCOMPARE(finished.count(), 0);
    QVERIFY(zip.fileListInfo().isEmpty());
}

// Whatever mode the archive stores (or none), what is unpacked is the user's alone:
// files 0600 (nothing to run either), the folders it makes or names 0700; a link stored
// in it is written as a plain file.
void TestZipManager::unpackedModesAreTheUsersAlone_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<quint32>("stored"); // the entry's external attributes; 0: none
    QTest::addColumn<QString>("checked");
    QTest::addColumn<int>("mode");
    // The DOS attribute bit of a folder. With mode 040755 in the upper half it gives 0x41ED0010;
    // alone it describes a folder for which no Unix mode is stored.
    const quint32 folderFlag = 0x10;
    QTest::newRow("file 0644") << "a/page.xhtml" << (0100644u << 16) << "a/page.xhtml" << 0600;
    // The archive has no entry for "a": the folder is made only because the file needs it, and its
    // mode has to be right all the same.
    QTest::newRow("file 0644, its new folder") << "a/page.xhtml" << (0100644u << 16) << "a" << 0700;
    QTest::newRow("file without a mode") << "page.xhtml" << 0u << "page.xhtml" << 0600;
    QTest::newRow("file 0777") << "open.sh" << (0100777u << 16) << "open.sh" << 0600;
    QTest::newRow("file 04755") << "setuid" << (0104755u << 16) << "setuid" << 0600;
    QTest::newRow("file 0444") << "readonly.txt" << (0100444u << 16) << "readonly.txt" << 0600;
    QTest::newRow("file 0000") << "none.txt" << (0100000u << 16) << "none.txt" << 0600;
    // 0120777 carries the file type bits of a symbolic link, whose content is its target. The test
    // stores the text /etc/passwd and expects a plain file with just these bytes.
    QTest::newRow("link") << "link" << (0120777u << 16) << "link" << 0600;
    QTest::newRow("folder 0755") << "b/" << ((040755u << 16) | folderFlag) << "b" << 0700;
    QTest::newRow("folder 0777") << "c/" << ((040777u << 16) | folderFlag) << "c" << 0700;
    QTest::newRow("folder without a mode") << "d/" << folderFlag << "d" << 0700;
    QTest::newRow("deep file, every folder made") << "e/f/g/h.png" << (0100644u << 16) << "e/f" << 0700;
    // The one row for a folder that is there beforehand, so the mode has to be changed on an
    // existing folder and not merely chosen for a new one.
    QTest::newRow("folder already there 0755") << "old/" << ((040755u << 16) | folderFlag) << "old" << 0700;
}

void TestZipManager::unpackedModesAreTheUsersAlone()
{
    QFETCH(QString, entry);
    QFETCH(quint32, stored);
    QFETCH(QString, checked);
    QFETCH(int, mode);
    // Under the umask of a session that gives every account read access.
    const mode_t umask = ::umask(022);
    // The umask belongs to the whole process and a failed QVERIFY returns at once, so a guard
    // restores it on every way out. Under 022 a plainly created file gets 0644 and a folder 0755;
    // the expected 0600 and 0700 cannot come from the umask.
    auto restore = qScopeGuard([umask] { ::umask(umask); });
    QVERIFY(QDir().mkpath(path("out/old")));
    QVERIFY(QFile::setPermissions(path("out/old"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                       QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                       QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                       QFileDevice::ExeOther));
    const bool folder = entry.endsWith(QLatin1Char('/'));
    QVERIFY(makeArchive(path("a.zip"), {{entry, folder ? "" : "/etc/passwd", stored}}));
    ZipManager zip(path("a.zip"));
    QVERIFY(zip.unzip(path("out")));
    QCOMPARE(pgr::test::modeOf(path("out/" + checked)), mode);
    if (!folder) {
        QVERIFY(!QFileInfo(path("out/" + entry)).isSymLink());
        QCOMPARE(pgr::test::readBytes(path("out/" + entry)), QByteArray("/etc/passwd"));
    }
}

void TestZipManager::listsEntries()
{
    QVERIFY(makeArchive(path("a.zip"), {{"b.txt", "1"}, {"a/c.txt", "2"}, {"a/", ""}}));
    ZipManager zip(path("a.zip"));
    // The list keeps the order of the archive and the trailing slash of a folder: "a/" comes last
    // although it would sort before "a/c.txt".
    QCOMPARE(zip.fileListInfo(), (QStringList{"b.txt", "a/c.txt", "a/"}));
}

void TestZipManager::compressFileNamesAndRoundTrip_data()
{
    QTest::addColumn<bool>("withBase");
    // An empty base must give the bare file name, a base folder the path relative to it. For a
    // file directly in the base both are "debuglog.txt", so the two rows share one expectation.
    QTest::newRow("empty base") << false;
    QTest::newRow("base is the folder") << true;
}

void TestZipManager::compressFileNamesAndRoundTrip()
{
    QFETCH(bool, withBase);
    QVERIFY(pgr::test::writeBytes(path("src/debuglog.txt"), QByteArray(10000, 'L')));
    ZipManager zip;
    QVERIFY(zip.compressFile(path("src/debuglog.txt"), path("log.zip"), withBase ? path("src/") : QString()));

    ZipManager reader(path("log.zip"));
    QCOMPARE(reader.fileListInfo(), QStringList{QStringLiteral("debuglog.txt")});
    ZipManager unpacker(path("log.zip"));
    QVERIFY(unpacker.unzip(path("out")));
    QCOMPARE(pgr::test::readBytes(path("out/debuglog.txt")), QByteArray(10000, 'L'));
}

void TestZipManager::compressUnreadableSourceFails()
{
    ZipManager zip;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot read"));
    QVERIFY(!zip.compressFile(path("missing.txt"), path("log.zip"), QString()));
    QVERIFY(!QFile::exists(path("log.zip")));

    QVERIFY(pgr::test::writeBytes(path("src.txt"), "data"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot create archive"));
    // The source can be read this time, so the failure is due to the destination: its folders do
    // not exist, and compressFile() is not expected to make them.
    QVERIFY(!zip.compressFile(path("src.txt"), path("no/such/folder/log.zip"), QString()));
}

void TestZipManager::removeFileStopsAtFirstFailure()
{
    QVERIFY(pgr::test::writeBytes(path("a"), "a"));
    QVERIFY(pgr::test::writeBytes(path("c"), "c"));
    ZipManager zip;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot remove"));
    // The list is worked through in order and ends at the missing file: "a" is gone by then, "c"
    // is untouched. After a false, a caller cannot assume that nothing was deleted.
    QVERIFY(!zip.removeFile({path("a"), path("b-missing"), path("c")}));
    QVERIFY(!QFile::exists(path("a")));
    QVERIFY(QFile::exists(path("c")));
    QVERIFY(zip.removeFile({path("c")}));
}

void TestZipManager::capsStopUnpacking_data()
{
    // The archive: a folder entry and three files of 100, 100 and 50 bytes.
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<int>("maxEntries");
    QTest::addColumn<bool>("unpacks");
    // -1 means no cap, for bytes as for entries, while 0 is a real cap that the first byte already
    // passes.
    QTest::newRow("no caps") << qint64(-1) << -1 << true;
    // The files hold 100 + 100 + 50 = 250 bytes, and only more than the cap stops the call: 250
    // lets them through, 249 does not.
    QTest::newRow("bytes exactly") << qint64(250) << -1 << true;
    QTest::newRow("one byte short") << qint64(249) << -1 << false;
    QTest::newRow("nothing allowed") << qint64(0) << -1 << false;
    // The folder entry counts like a file, so 1 + 3 = 4. The folder "dir/deeper" has no entry of
    // its own and does not count.
    QTest::newRow("entries exactly") << qint64(-1) << 4 << true;
    QTest::newRow("one entry short") << qint64(-1) << 3 << false;
    QTest::newRow("both exactly") << qint64(250) << 4 << true;
}

void TestZipManager::capsStopUnpacking()
{
    QFETCH(qint64, maxBytes);
    QFETCH(int, maxEntries);
    QFETCH(bool, unpacks);
    QVERIFY(makeArchive(path("a.zip"), {{"dir/", ""},
                                        {"dir/a.txt", QByteArray(100, 'a')},
                                        {"dir/deeper/b.txt", QByteArray(100, 'b')},
                                        {"c.txt", QByteArray(50, 'c')}}));
    ZipManager zip(path("a.zip"));
    QSignalSpy finished(&zip, &ZipManager::finished);
    if (!unpacks)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Unzip stopped: more than"));
    // Neither "out" nor "out/map" exists yet, so unzip() has to make both and, after a refusal,
    // take both away again.
    QCOMPARE(zip.unzip(path("out/map"), maxBytes, maxEntries), unpacks);
    QCOMPARE(finished.count(), unpacks ? 1 : 0);
    if (unpacks) {
        QCOMPARE(pgr::test::readBytes(path("out/map/dir/deeper/b.txt")), QByteArray(100, 'b'));
        QCOMPARE(pgr::test::readBytes(path("out/map/c.txt")), QByteArray(50, 'c'));
    } else {
        // Refused: neither files nor the folders this call made are left.
        QVERIFY(!QFileInfo::exists(path("out")));
    }
}

void TestZipManager::boundOfArchivesFromOutside_data()
{
    constexpr qint64 MiB = 1024 * 1024;
    QTest::addColumn<qint64>("archive");
    QTest::addColumn<qint64>("announced");
    QTest::addColumn<qint64>("bound");
    // The lower limit of the bound is 16 MiB. Even a hundredfold of 1000 bytes is only 100,000, so
    // the limit applies here.
    QTest::newRow("small archive, nothing announced") << qint64(1000) << qint64(0) << 16 * MiB;
    // With no announced size the archive's own size is the only measure, and the bound is 100
    // times that.
    QTest::newRow("nothing announced") << 10 * MiB << qint64(0) << 1000 * MiB;
    QTest::newRow("twice the announced size") << 10 * MiB << 100 * MiB << 200 * MiB;
    // Twice the announced 5 MiB would be 10 MiB, no more than the archive itself. The bound is 4
    // times the archive instead.
    QTest::newRow("announced size lagging the archive") << 10 * MiB << 5 * MiB << 40 * MiB;
    QTest::newRow("small announced size") << qint64(1000) << qint64(2000) << 16 * MiB;
    // Doubling the greatest qint64 would overflow. The expected value takes a 128th of it before
    // doubling: 2^56 - 1 becomes 2^57 - 2, still positive and well within the type.
    QTest::newRow("absurd announced size stays positive")
        << qint64(1000) << std::numeric_limits<qint64>::max() << 2 * (std::numeric_limits<qint64>::max() / 128);
}

void TestZipManager::boundOfArchivesFromOutside()
{
    QFETCH(qint64, archive);
    QFETCH(qint64, announced);
    QFETCH(qint64, bound);
    QCOMPARE(ZipManager::unpackedByteBound(archive, announced), bound);
}

void TestZipManager::rollbackRemovesOnlyItsOwnFolders()
{
    // "keep" is there before the call and "new" is made inside it, so the rollback has to tell
    // them apart within one path: "new" goes, and "keep" stays although it is empty again.
    QVERIFY(makeArchive(path("a.zip"), {{"keep/new/x.txt", "X"}, {"fresh/", ""}, {"keep/bad.txt", "BROKENCONTENT"}}));
    QVERIFY(breakEntry(path("a.zip")));
    QVERIFY(QDir().mkpath(path("out/keep")));

    ZipManager zip(path("a.zip"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Can't extract"));
    QVERIFY(!zip.unzip(path("out")));
    QVERIFY(QFileInfo(path("out/keep")).isDir());
    QVERIFY(!QFileInfo::exists(path("out/keep/new")));
    QVERIFY(!QFileInfo::exists(path("out/fresh")));
}

// An update unpacked over the files of an earlier one and failing midway (a broken
// entry, past its bound) leaves the earlier files as they were, a name the archive
// repeats too; one that succeeds leaves nothing of them aside.
void TestZipManager::rollbackPutsBackReplacedFiles_data()
{
    QTest::addColumn<bool>("broken");
    QTest::addColumn<qint64>("maxBytes");
    QTest::newRow("broken entry") << true << qint64(-1);
    // "new page 1" has exactly 10 bytes and still fits; the total passes the cap with the second
    // entry.
    QTest::newRow("past the bound") << false << qint64(10);
    QTest::newRow("success") << false << qint64(-1);
}

void TestZipManager::rollbackPutsBackReplacedFiles()
{
    QFETCH(bool, broken);
    QFETCH(qint64, maxBytes);
    QVERIFY(makeArchive(path("u.zip"), {{"page1.xhtml", "new page 1"},
                                        {"sub/page2.xhtml", "new page 2"},
                                        {"page1.xhtml", "newer page 1"},
                                        {"fresh.txt", "fresh"},
                                        {"last.txt", broken ? "BROKENCONTENT" : "last, a longer entry"}}));
    if (broken)
        QVERIFY(breakEntry(path("u.zip")));
    QVERIFY(pgr::test::writeBytes(path("unit/page1.xhtml"), "old page 1"));
    QVERIFY(pgr::test::writeBytes(path("unit/sub/page2.xhtml"), "old page 2"));
    QVERIFY(pgr::test::writeBytes(path("unit/other.txt"), "another resource's"));

    const bool succeeds = !broken && maxBytes < 0;
    ZipManager zip(path("u.zip"));
    if (broken)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Can't extract"));
    if (maxBytes >= 0)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Unzip stopped: more than"));
    QCOMPARE(zip.unzip(path("unit"), maxBytes), succeeds);
    if (succeeds) {
        QCOMPARE(pgr::test::readBytes(path("unit/page1.xhtml")), QByteArray("newer page 1"));
        QCOMPARE(pgr::test::readBytes(path("unit/sub/page2.xhtml")), QByteArray("new page 2"));
        // The whole listing is compared, hidden names included, so a copy put aside during the
        // unpacking and left there would show as an extra entry.
        QCOMPARE(everythingBelow(path("unit")),
                 (QStringList{"fresh.txt", "last.txt", "other.txt", "page1.xhtml", "sub", "sub/page2.xhtml"}));
        return;
    }
    // The archive names page1.xhtml twice. What comes back has to be the file from before the
    // call, not the "new page 1" of the first of these two entries.
    QCOMPARE(pgr::test::readBytes(path("unit/page1.xhtml")), QByteArray("old page 1"));
    QCOMPARE(pgr::test::readBytes(path("unit/sub/page2.xhtml")), QByteArray("old page 2"));
    QCOMPARE(pgr::test::readBytes(path("unit/other.txt")), QByteArray("another resource's"));
    QCOMPARE(everythingBelow(path("unit")), (QStringList{"other.txt", "page1.xhtml", "sub", "sub/page2.xhtml"}));
}

void TestZipManager::writerPutsArchiveInPlace()
{
    QVERIFY(pgr::test::writeBytes(path("src/one.txt"), "one"));
    QVERIFY(pgr::test::writeBytes(path("src/sub/two.bin"), QByteArray(70000, '\x02')));
    {
        // The writer may be made before its folder exists; the folder has to be there only when
        // open() is called.
        ZipWriter writer(path("dest/out.zip"));
        QVERIFY(QDir().mkpath(path("dest")));
        QVERIFY(writer.open());
        QVERIFY(!QFileInfo::exists(path("dest/out.zip"))); // nothing in place before the end
        QVERIFY(writer.addFile(QStringLiteral("one.txt"), path("src/one.txt")));
        QVERIFY(writer.addDirectory(QStringLiteral("sub")));
        QVERIFY(writer.addFile(QStringLiteral("sub/two.bin"), path("src/sub/two.bin")));
        // commit() brings the archive to its final name. The brace after it destroys the writer,
        // so the listing below shows what remains after both.
        QVERIFY(writer.commit());
    }
    // Only the archive is in its folder: no hidden file of the writing is left.
    QCOMPARE(QDir(path("dest")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("out.zip")});
    ZipManager reader(path("dest/out.zip"));
    QCOMPARE(reader.fileListInfo(), (QStringList{"one.txt", "sub/", "sub/two.bin"}));
    ZipManager unpacker(path("dest/out.zip"));
    QVERIFY(unpacker.unzip(path("back")));
    QCOMPARE(pgr::test::readBytes(path("back/sub/two.bin")), QByteArray(70000, '\x02'));
    QVERIFY(QFileInfo(path("back/sub")).isDir());
}

void TestZipManager::writerFailureKeepsOlderArchive()
{
    QVERIFY(pgr::test::writeBytes(path("dest/out.zip"), "older archive"));
    QVERIFY(pgr::test::writeBytes(path("src/one.txt"), "one"));

    // A source that cannot be read: the commit fails and the older archive stays.
    {
        ZipWriter writer(path("dest/out.zip"));
        QVERIFY(writer.open());
        QVERIFY(writer.addFile(QStringLiteral("one.txt"), path("src/one.txt")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Cannot read"));
        // The failure sticks to the writer: addDirectory() and commit() refuse after it as well,
        // so checking commit() is enough to learn that an earlier step failed.
        QVERIFY(!writer.addFile(QStringLiteral("missing.txt"), path("src/missing.txt")));
        QVERIFY(!writer.addDirectory(QStringLiteral("later"))); // nothing more after a failure
        QVERIFY(!writer.commit());
    }
    // A writer dropped before its commit.
    {
        ZipWriter writer(path("dest/out.zip"));
        QVERIFY(writer.open());
        QVERIFY(writer.addFile(QStringLiteral("one.txt"), path("src/one.txt")));
    }
    // A folder that cannot take the archive.
    {
        ZipWriter writer(path("no/such/folder/out.zip"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Cannot write an archive"));
        QVERIFY(!writer.open());
        // Without a successful open(), adding and committing return false too.
        QVERIFY(!writer.addFile(QStringLiteral("one.txt"), path("src/one.txt")));
        QVERIFY(!writer.commit());
    }
    QCOMPARE(pgr::test::readBytes(path("dest/out.zip")), QByteArray("older archive"));
    QCOMPARE(QDir(path("dest")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("out.zip")});
}

// An unzip that fails gives the folders that were there before it the mode they had
// (a folder an entry names is made the user's alone); one that succeeds leaves them so.
void TestZipManager::failedUnzipGivesFoldersTheirModeBack_data()
{
    QTest::addColumn<bool>("broken");
    QTest::newRow("broken entry after the folders") << true;
    QTest::newRow("success") << false;
}

void TestZipManager::failedUnzipGivesFoldersTheirModeBack()
{
    QFETCH(bool, broken);
    const quint32 folder0755 = (040755u << 16) | 0x10;
    // The folder entries come before the last one, so the old folders have had their turn when the
    // broken entry fails. With that entry in front there would be no changed mode to give back.
    QVERIFY(makeArchive(path("m.zip"), {{"unit/", "", folder0755},
                                        {"unit/deep/", "", folder0755},
                                        {"unit/deep/page.txt", "new page"},
                                        {"unit/new/", "", folder0755},
                                        {"unit/last.txt", broken ? "BROKENCONTENT" : "last"}}));
    if (broken)
        QVERIFY(breakEntry(path("m.zip")));
    QVERIFY(pgr::test::writeBytes(path("out/unit/deep/page.txt"), "old page"));
    // As an earlier version left them: readable by every account.
    const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther;
    QVERIFY(QFile::setPermissions(path("out/unit"), open));
    QVERIFY(QFile::setPermissions(path("out/unit/deep"), open));
    // Taken after the modes are set and before unzip(), so this is the state a failed call has to
    // restore.
    const QStringList before = pgr::test::folderState(path("out"));
    ZipManager zip(path("m.zip"));
    if (broken)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Can't extract"));
    QCOMPARE(zip.unzip(path("out")), !broken);
    if (broken) {
        QCOMPARE(pgr::test::folderState(path("out")), before);
        QCOMPARE(pgr::test::modeOf(path("out/unit")), 0755);
        QCOMPARE(pgr::test::modeOf(path("out/unit/deep")), 0755);
        return;
    }
    // The archive stores 0755 for these three folders. The stored mode is not taken over, neither
    // for the two that were there nor for the new one.
    QCOMPARE(pgr::test::modeOf(path("out/unit")), 0700);
    QCOMPARE(pgr::test::modeOf(path("out/unit/deep")), 0700);
    QCOMPARE(pgr::test::modeOf(path("out/unit/new")), 0700);
    QCOMPARE(pgr::test::modeOf(path("out/unit/deep/page.txt")), 0600);
    QCOMPARE(pgr::test::readBytes(path("out/unit/deep/page.txt")), QByteArray("new page"));
}

// A link already in the destination (only one planted in the user's own folder can
// be there: the program makes none) is never written through: an entry whose way
// passes it is skipped, however its name is spelt, and the other entries unpack. A
// link in a file's own place is replaced by the file, its target left alone.
void TestZipManager::noEntryIsWrittenThroughALink_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("pointsTo");
    QTest::addColumn<QString>("entry");
    // Where the content would land if the link were followed, relative to the scratch folder;
    // empty where the row has no such file to look for.
    QTest::addColumn<QString>("written");
    QTest::newRow("a folder outside, on the way") << "dir"
                                                  << "outside"
                                                  << "dir/x.txt"
                                                  << "outside/x.txt";
    QTest::newRow("deeper on the way") << "a/b"
                                       << "outside"
                                       << "a/b/c/x.txt"
                                       << "outside/c/x.txt";
    // The link leads to a folder that is itself inside the destination, and the entry is skipped
    // all the same: the link on the way counts, not where it ends.
    QTest::newRow("a folder inside the destination") << "alias"
                                                     << "out/real"
                                                     << "alias/x.txt"
                                                     << "out/real/x.txt";
    QTest::newRow("spelt with a dot") << "dir"
                                      << "outside"
                                      << "./dir/x.txt"
                                      << "outside/x.txt";
    QTest::newRow("spelt with a backslash") << "dir"
                                            << "outside"
                                            << "dir\\x.txt"
                                            << "outside/x.txt";
    QTest::newRow("spelt with doubled separators") << "dir"
                                                   << "outside"
                                                   << "dir//x.txt"
                                                   << "outside/x.txt";
    // Once the climb is resolved the name is "dir/x.txt". A look at its first part alone, "real",
    // would not find the link.
    QTest::newRow("spelt through a climb back") << "dir"
                                                << "outside"
                                                << "real/../dir/x.txt"
                                                << "outside/x.txt";
    // QFileInfo::exists() follows links and so returns false for a link to nowhere. Making the
    // folder that seems to be missing would create "absent" outside the destination.
    QTest::newRow("to nowhere, on the way") << "gone"
                                            << "absent"
                                            << "gone/x.txt"
                                            << "absent/x.txt";
    // No file content is at stake here but the mode: the entry stores 0777 for the folder it
    // names, and "outside" has to keep its 0700.
    QTest::newRow("the folder entry itself") << "dir"
                                             << "outside"
                                             << "dir/"
                                             << "";
    QTest::newRow("in the file's own place") << "f.txt"
                                             << "outside/target.txt"
                                             << "f.txt"
                                             << "";
}

void TestZipManager::noEntryIsWrittenThroughALink()
{
    QFETCH(QString, link);
    QFETCH(QString, pointsTo);
    QFETCH(QString, entry);
    QFETCH(QString, written);
    const quint32 folder0777 = (040777u << 16) | 0x10;
    QVERIFY(
        makeArchive(path("l.zip"), {{entry, entry.endsWith('/') ? "" : "through", entry.endsWith('/') ? folder0777 : 0},
                                    {"ok.txt", "ok"}}));
    QVERIFY(QDir().mkpath(path("outside")));
    QVERIFY(QDir().mkpath(path("out/real")));
    QVERIFY(pgr::test::writeBytes(path("outside/target.txt"), "the target"));
    QVERIFY(QFile::setPermissions(path("outside"),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // For "a/b" this makes a real folder out/a, so that only the second part of the way is a link.
    QVERIFY(QDir().mkpath(QFileInfo(path("out/" + link)).path()));
    QVERIFY(QFile::link(path(pointsTo), path("out/" + link)));
    const QStringList outside = pgr::test::folderState(path("outside"));

    ZipManager zip(path("l.zip"));
    // A skipped entry is not a failure: unzip() returns true, and ok.txt, which comes after it, is
    // unpacked.
    QVERIFY(zip.unzip(path("out")));
    QCOMPARE(pgr::test::readBytes(path("out/ok.txt")), QByteArray("ok"));
    if (!written.isEmpty())
        QVERIFY(!QFileInfo::exists(path(written)));
    QCOMPARE(pgr::test::folderState(path("outside")), outside);
    QCOMPARE(pgr::test::modeOf(path("outside")), 0700);
    QVERIFY(!QFileInfo::exists(path("absent")));
    if (link == QLatin1String("f.txt")) {
        QVERIFY(!QFileInfo(path("out/f.txt")).isSymLink());
        QCOMPARE(pgr::test::readBytes(path("out/f.txt")), QByteArray("through"));
    } else {
        QVERIFY(QFileInfo(path("out/" + link)).isSymLink());
    }
}

namespace {

// The archive of a unit's update, and the unit it updates in a book folder of the
// user's: pages replaced (one twice), pages and folders added, the unit's folder
// made the user's alone; a page of the unit that the archive does not hold.
void writeUnitUpdate(const QString& archive)
{
    const quint32 folder0755 = (040755u << 16) | 0x10;
    QVERIFY(makeArchive(archive, {{"u1/", "", folder0755},
                                  {"u1/config.xml", "new config"},
                                  {"u1/pages/p1.pdf", "new page 1"},
                                  {"u1/pages/p3.pdf", "new page 3"},
                                  {"u1/media/", "", folder0755},
                                  {"u1/media/a.mp3", "audio"},
                                  {"u1/config.xml", "newer config"}}));
}

void writeUnit(const QString& book)
{
    QVERIFY(pgr::test::writeBytes(book + QStringLiteral("/u1/config.xml"), "old config"));
    QVERIFY(pgr::test::writeBytes(book + QStringLiteral("/u1/pages/p1.pdf"), "old page 1"));
    QVERIFY(pgr::test::writeBytes(book + QStringLiteral("/u1/pages/p2.pdf"), "old page 2"));
    // As an earlier version left it: the update makes it the user's alone.
    QVERIFY(QFile::setPermissions(book + QStringLiteral("/u1"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                    QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                                    QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                                    QFileDevice::ExeOther));
}

} // namespace

void TestZipManager::updateEndedAtEachStepIsWholeAtTheNextStart_data()
{
    QTest::addColumn<QString>("at");
    QTest::newRow("each step written down") << "step";
    QTest::newRow("each entry unpacked") << "entry";
}

// A unit's update whose process ends at each step in turn (the user ends a window
// that looks frozen): at the next opening of the database the unit is exactly as it
// was before the update, or whole as updated, and no copy of a page, no partial file
// and no journal is left.
void TestZipManager::updateEndedAtEachStepIsWholeAtTheNextStart()
{
    QFETCH(QString, at);
    pgr::test::TempUser user;
    QVERIFY(user.opened());
    const QString book = user.home() + QStringLiteral("/9788800000001");
    const QString archive = path("base.zip");
    writeUnitUpdate(archive);
    // The book is removed first because a finished update leaves p3.pdf and media/ in it, which
    // writeUnit() alone would not take away.
    const auto prepare = [&book] {
        QDir(book).removeRecursively();
        writeUnit(book);
    };
    // Covers the user's whole home and not only the book, so that something left beside the book
    // shows as well. The database file is excluded, as it is no part of the unit.
    const auto state = [&user] { return pgr::test::folderState(user.home(), {pgr::DbConfig::databaseFileName()}); };
    // Runs one update in a child and returns 1 if a signal ended it, 0 if it exited with 0, -1 for
    // another exit code and -2 if the database does not open afterwards. The parent closes its own
    // database first; opening it again is what sets an interrupted update right, so state() may be
    // read only after run() has returned.
    const auto run = [&book, &archive, &at](int step) {
        pgr::DbConfig::getInstance()->close();
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--unzip-child"), archive, book, at, QString::number(step)});
        child.waitForFinished(60000);
        const int outcome = child.exitStatus() == QProcess::CrashExit ? 1 : child.exitCode() == 0 ? 0 : -1;
        // The next start.
        return pgr::DbConfig::getInstance()->open(QStringLiteral("anonymous")) ? outcome : -2;
    };
    prepare();
    const QStringList before = state();
    // Step 0 is never reached, so this update runs undisturbed. Its result is the second of the
    // two states allowed in the loop.
    QCOMPARE(run(0), 0);
    const QStringList after = state();
    QCOMPARE(pgr::test::readBytes(book + QStringLiteral("/u1/config.xml")), QByteArray("newer config"));
    QCOMPARE(pgr::test::readBytes(book + QStringLiteral("/u1/pages/p2.pdf")), QByteArray("old page 2"));
    QCOMPARE(pgr::test::modeOf(book + QStringLiteral("/u1")), 0700);
    QCOMPARE(pgr::test::modeOf(book + QStringLiteral("/u1/config.xml")), 0600);
    QCOMPARE(after.filter(QRegularExpression(QStringLiteral("\\.(kept|part) |journal"))), QStringList());

    int asBefore = 0;
    int asAfter = 0;
    int step = 1;
    // Each turn starts from the same old unit and ends the child one step later. The first step
    // that the child does not reach lets it finish with 0 and ends the loop, so step is then one
    // more than the number of killed runs.
    for (; step < 100; ++step) {
        prepare();
        const int outcome = run(step);
        QVERIFY2(outcome >= 0, qPrintable(QString::number(step)));
        if (outcome == 0)
            break;
        const QStringList now = state();
        // A mixture, such as the new page 1 beside the old config, equals neither state and fails.
        // Both listings go into one arg() call, which fills their places at once; in separate
        // calls a "%3" inside the first text would be taken for a place.
        QVERIFY2(now == before || now == after,
                 qPrintable(QStringLiteral("step %1:\n%2\n-- before:\n%3")
                                .arg(step)
                                .arg(now.join(QLatin1Char('\n')), before.join(QLatin1Char('\n')))));
        ++(now == before ? asBefore : asAfter);
    }
    // At least 12 runs must have been killed at journal steps, or 6 after entries, of which the
    // archive has seven. Without this bound a child that is never stopped would pass at step 1.
    QVERIFY2(step > (at == QLatin1String("step") ? 12 : 6), qPrintable(QString::number(step)));
    QVERIFY(asBefore > (at == QLatin1String("step") ? 6 : 4));
    // At least 3 of the journal steps have to lie so late that the update stands as done. Nothing
    // of the kind is asked for entries, since the process may end before the update is complete
    // each time.
    QVERIFY(at == QLatin1String("entry") || asAfter > 2);
}

namespace {

// The child of updateEndedAtEachStepIsWholeAtTheNextStart(): the data root is the
// parent's (its environment); the unzip ends the process at `step` (0: never) of
// its journal, or after that many entries unpacked.
int unzipChild(const QString& archive, const QString& destination, const QString& at, int step)
{
    // The names and the test mode decide which folders QStandardPaths returns, so they are set
    // before the database is opened.
    QCoreApplication::setOrganizationName(QStringLiteral("Orvessa"));
    QCoreApplication::setApplicationName(QStringLiteral("PagoraX"));
    QStandardPaths::setTestModeEnabled(true);
    if (!pgr::DbConfig::getInstance()->open(QStringLiteral("anonymous")))
        return 2;
    if (at == QLatin1String("step")) {
        // Set before unzip() so that no step is missed. SIGKILL cannot be caught: no destructor,
        // rollback or closing of the database runs, and the files stay as they are at that step.
        pgr::AsideJournal::setStepWatcher([step](const QString&, int reached) {
            if (reached == step)
                ::kill(::getpid(), SIGKILL);
        });
    }
    ZipManager zip(archive);
    int entries = 0;
    // Sender and receiver live in one thread, so this runs inside unzip() and the process ends
    // while the signal is being sent. The && keeps the count at 0 when the child is to stop at a
    // journal step.
    QObject::connect(&zip, &ZipManager::unzipProgress, &zip, [&] {
        if (at == QLatin1String("entry") && ++entries == step)
            ::kill(::getpid(), SIGKILL);
    });
    const bool unpacked = zip.unzip(destination);
    pgr::DbConfig::getInstance()->close();
    // Together with the 2 above, a nonzero code tells the parent that the child failed by itself;
    // run() turns both into -1, which fails the test.
    return unpacked ? 0 : 3;
}

} // namespace

// A main() of its own instead of QTEST_MAIN, because the executable is also its own child. The
// application object comes first, since the test asks it for the path of the program to start.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Six arguments are the program name, the flag and the four values from run(). They are
    // handled before Qt Test parses the command line, which does not know the flag. A step that is
    // not a number becomes 0, so the child would run to its end.
    if (argc == 6 && qstrcmp(argv[1], "--unzip-child") == 0)
        return unzipChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                          QString::fromLatin1(argv[4]), QByteArray(argv[5]).toInt());
    TestZipManager test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_zipmanager.moc"
