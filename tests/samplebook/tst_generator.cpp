// The sample-book generator writes the same bytes on every run (both books) and
// never writes into a folder that holds something; its installer places each
// sample in "Local" only when it is not there and "Local" holds no book but the
// samples, overwriting and deleting nothing.
#include "tests/support/samplebookinstall.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using pgr::test::KitabooSampleFacts;
using pgr::test::SampleBookFacts;

namespace {

// Paths are relative to the folder, so two trees in different places can be compared directly. The
// sort is needed because QDirIterator promises no order. Hidden files count, empty folders don't
// show up, and a missing folder gives an empty list.
QStringList filesOf(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

// A file that can't be opened gives the same empty array as an empty file; filesOf() tells whether
// it is there.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders as well, which is how tests bring "Local" into being. An existing
// file is truncated and replaced.
bool writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// The code stays -1 when the program didn't start, ran out of time or crashed. The tests expect 0,
// 1 or 2, so such a run can't pass for a result.
struct Run
{
    int code = -1;
    QString output;
};

// Runs a program to its end and returns its exit code with both output streams merged, so error
// messages reach the test's failure text. Without a home the caller's own environment applies,
// apart from the platform plugin.
Run run(const QString& program, const QStringList& args, const QString& home = QString())
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Lets a program that uses Qt's GUI run without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    if (!home.isEmpty()) {
        // The installer finds the working folder as the program does, below these.
        env.insert("HOME", home);
        // An XDG_DATA_HOME inherited from the caller would win over HOME and lead the installer to
        // the user's real data, so both are replaced.
        env.insert("XDG_DATA_HOME", home + "/.local/share");
    }
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    // False after 60 seconds as well as after a failed start; the process is killed when the
    // QProcess goes out of scope.
    if (!process.waitForFinished(60000))
        return {};
    // exitCode() means nothing after a crash, so a crash is reported as -1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAll())};
}

} // namespace

class TestSampleBookGenerator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameBytesOnEveryRun_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("source");
        QTest::newRow("own format") << QStringList{} << SampleBookFacts::source();
        QTest::newRow("Kitaboo") << QStringList{"--kitaboo"} << KitabooSampleFacts::source();
    }
    // Compares one fresh run with the stored book, so a change in the generator's output also
    // calls for a new stored copy.
    void sameBytesOnEveryRun()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, source);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString book = dir.filePath("book");
        const Run r = run(PGR_SAMPLE_BOOK_TOOL, options + QStringList{book});
        QVERIFY2(r.code == 0, qPrintable(r.output));
        const QStringList files = filesOf(source);
        QVERIFY(!files.isEmpty());
        // Equal name lists come first: the loop below walks only the stored names and would miss
        // an extra file in the new book.
        QCOMPARE(filesOf(book), files);
        for (const QString& file : files)
            QVERIFY2(contentOf(book + '/' + file) == contentOf(source + '/' + file), qPrintable(file));
        // Small enough to sit in every test's data root.
        qint64 total = 0;
        for (const QString& file : files)
            total += QFileInfo(book + '/' + file).size();
        // The limit is 819200 bytes for the whole book, and the total must stay below it.
        QVERIFY2(total < 800 * 1024, qPrintable(QString::number(total)));
    }

    void writesNothingIntoAFolderThatHoldsSomething()
    {
        QTemporaryDir dir;
        QVERIFY(writeText(dir.filePath("notes.txt"), "mine"));
        const Run r = run(PGR_SAMPLE_BOOK_TOOL, {dir.path()});
        QCOMPARE(r.code, 1);
        QCOMPARE(filesOf(dir.path()), QStringList({"notes.txt"}));
        QCOMPARE(contentOf(dir.filePath("notes.txt")), QByteArray("mine"));
        // Exit code 2 stands for a call without a folder, and the option alone doesn't count as
        // one. Code 1 stands for a folder that is refused.
        QCOMPARE(run(PGR_SAMPLE_BOOK_TOOL, {}).code, 2);
        QCOMPARE(run(PGR_SAMPLE_BOOK_TOOL, {"--kitaboo"}).code, 2);
        QCOMPARE(run(PGR_SAMPLE_BOOK_TOOL, {"--kitaboo", dir.path()}).code, 1);
        QCOMPARE(filesOf(dir.path()), QStringList({"notes.txt"}));
    }

    void installerFillsAnEmptyLocal_data()
    {
        QTest::addColumn<bool>("withStrayFile");
        QTest::newRow("no Local yet") << false;
        QTest::newRow("Local with a file only") << true;
    }
    // A loose file in "Local" is not a book: the sample still goes in and the file keeps its
    // content.
    void installerFillsAnEmptyLocal()
    {
        QFETCH(bool, withStrayFile);
        QTemporaryDir home;
        const QString local = home.filePath(".local/share/Orvessa/PagoraX/Local");
        if (withStrayFile)
            QVERIFY(writeText(local + "/order.csv", "x"));
        const Run r = run(PGR_SAMPLE_BOOK_INSTALL, {SampleBookFacts::source()}, home.path());
        QVERIFY2(r.code == 0, qPrintable(r.output));
        // The installed folder is named after the book's ISBN, whatever the source folder is
        // called.
        const QString book = local + '/' + SampleBookFacts::isbn();
        QCOMPARE(filesOf(book), filesOf(SampleBookFacts::source()));
        // filesOf() compares names only, so one file's content is checked as well.
        QCOMPARE(contentOf(book + "/volume.xml"), contentOf(SampleBookFacts::source() + "/volume.xml"));
        if (withStrayFile)
            QCOMPARE(contentOf(local + "/order.csv"), QByteArray("x"));
    }

    // Leaving "Local" alone is a success for the installer: it exits with 0 though it places
    // nothing.
    void installerLeavesALocalWithABookAlone()
    {
        QTemporaryDir home;
        const QString local = home.filePath(".local/share/Orvessa/PagoraX/Local");
        QVERIFY(writeText(local + "/9788800000099/volume.xml", "<pagora/>"));
        const Run r = run(PGR_SAMPLE_BOOK_INSTALL, {SampleBookFacts::source()}, home.path());
        QVERIFY2(r.code == 0, qPrintable(r.output));
        QCOMPARE(filesOf(local), QStringList({"9788800000099/volume.xml"}));
        QCOMPARE(contentOf(local + "/9788800000099/volume.xml"), QByteArray("<pagora/>"));
    }

    // The samples go in beside each other, each once; a book placed by hand
    // keeps both out.
    void installerPlacesBothSamples()
    {
        QTemporaryDir home;
        const QString local = home.filePath(".local/share/Orvessa/PagoraX/Local");
        // The second round finds the first sample already in "Local" and must not take it for a
        // book placed by hand.
        for (const QString& source : {SampleBookFacts::source(), KitabooSampleFacts::source()}) {
            const Run r = run(PGR_SAMPLE_BOOK_INSTALL, {source}, home.path());
            QVERIFY2(r.code == 0, qPrintable(r.output));
        }
        QCOMPARE(filesOf(local + '/' + KitabooSampleFacts::isbn()), filesOf(KitabooSampleFacts::source()));
        QCOMPARE(filesOf(local + '/' + SampleBookFacts::isbn()), filesOf(SampleBookFacts::source()));
        // entryList() sorts by name unless told otherwise, so the expected order holds as long as
        // the first ISBN sorts before the second.
        QCOMPARE(QDir(local).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList({SampleBookFacts::isbn(), KitabooSampleFacts::isbn()}));

        // A sample already there is left as it is.
        const QString opf = local + '/' + KitabooSampleFacts::isbn() + "/OPS/content.opf";
        QVERIFY(writeText(opf, "<package/>"));
        // One file is now altered and another gone. The third run must bring back neither, so a
        // sample counts as present by its folder and not by its content.
        QVERIFY(QFile::remove(local + '/' + KitabooSampleFacts::isbn() + "/OPS/toc.xml"));
        QCOMPARE(run(PGR_SAMPLE_BOOK_INSTALL, {KitabooSampleFacts::source()}, home.path()).code, 0);
        QCOMPARE(contentOf(opf), QByteArray("<package/>"));
        QVERIFY(!QFile::exists(local + '/' + KitabooSampleFacts::isbn() + "/OPS/toc.xml"));
    }

    // The book placed by hand is recognised here by OPS/content.opf, where
    // installerLeavesALocalWithABookAlone() uses volume.xml; either form keeps the samples out.
    void installerLeavesBothOutBesideABookPlacedByHand()
    {
        QTemporaryDir home;
        const QString local = home.filePath(".local/share/Orvessa/PagoraX/Local");
        QVERIFY(writeText(local + "/9788800000099/OPS/content.opf", "<package/>"));
        for (const QString& source : {SampleBookFacts::source(), KitabooSampleFacts::source()})
            QCOMPARE(run(PGR_SAMPLE_BOOK_INSTALL, {source}, home.path()).code, 0);
        QCOMPARE(filesOf(local), QStringList({"9788800000099/OPS/content.opf"}));
    }

    // Checks the helper that puts the book into a test's own data root: it must return the path it
    // filled, and the file names must match the source.
    void testsPlaceTheBookInLocal()
    {
        pgr::test::TempDataRoot root;
        const QString book = pgr::test::placeSampleBookInLocal(root.workingDir());
        QCOMPARE(book, root.workingDir() + "/Local/" + SampleBookFacts::isbn());
        QCOMPARE(filesOf(book), filesOf(SampleBookFacts::source()));
    }

    // The source exists but holds no book. Besides exit code 1, no folder with the source's name
    // may be left behind in "Local".
    void installerRefusesAFolderWithoutABook()
    {
        QTemporaryDir home, empty;
        QCOMPARE(run(PGR_SAMPLE_BOOK_INSTALL, {empty.path()}, home.path()).code, 1);
        QVERIFY(!QFileInfo::exists(home.filePath(".local/share/Orvessa/PagoraX/Local/") +
                                   QFileInfo(empty.path()).fileName()));
    }
};

// Only files and child processes are used here, so a QCoreApplication without a GUI is enough.
QTEST_GUILESS_MAIN(TestSampleBookGenerator)
#include "tst_generator.moc"
