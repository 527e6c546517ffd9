// Sample books placed in "Local": copied only while that holds no book but the
// samples, never over a book already there, and never half.

#include "foundation/samplebooks.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using pgr::SampleBookPlacement;

namespace {

const QString kSample = QStringLiteral("9788800000017");
const QString kKitabooSample = QStringLiteral("9788800000024");

// Creates the missing parent folders first, so callers can name a deep path at once. An existing
// file is truncated, and a short write counts as failure.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Each test builds its own samples and "Local" below a fresh QTemporaryDir, so the tests share no
// files and can run in any order.
class TestSampleBooks : public QObject
{
    Q_OBJECT

private slots:
    void placement_data()
    {
        // Results travel as int, so the enum needs no metatype registration to be a column.
        QTest::addColumn<QStringList>("already"); // folders in "Local" before
        QTest::addColumn<QString>("book");        // the folder placed
        QTest::addColumn<int>("result");
        QTest::newRow("empty Local") << QStringList() << kSample << int(SampleBookPlacement::Placed);
        QTest::newRow("beside the other sample")
            << QStringList{kKitabooSample} << kSample << int(SampleBookPlacement::Placed);
        QTest::newRow("Kitaboo package") << QStringList() << kKitabooSample << int(SampleBookPlacement::Placed);
        QTest::newRow("already there") << QStringList{kSample} << kSample << int(SampleBookPlacement::AlreadyThere);
        // This folder's name is not in the list of samples handed to placeSampleBook(), which is
        // what makes it a foreign book.
        QTest::newRow("another book in Local")
            << QStringList{QStringLiteral("9788812345678")} << kSample << int(SampleBookPlacement::OtherBooks);
        // placement() creates "empty" as a folder without files, so it exists but holds no book
        // content.
        QTest::newRow("not a book") << QStringList() << QStringLiteral("empty") << int(SampleBookPlacement::NotABook);
    }

    void placement()
    {
        QFETCH(QStringList, already);
        QFETCH(QString, book);
        QFETCH(int, result);
        QTemporaryDir dir;
        const QString samples = dir.filePath(QStringLiteral("samples"));
        QVERIFY(writeFile(samples + QLatin1Char('/') + kSample + QStringLiteral("/volume.xml"), "<volume/>"));
        QVERIFY(writeFile(samples + QLatin1Char('/') + kSample + QStringLiteral("/u01/doc/u01.pdf"), "%PDF"));
        QVERIFY(writeFile(samples + QLatin1Char('/') + kKitabooSample + QStringLiteral("/OPS/content.opf"), "<p/>"));
        QVERIFY(QDir().mkpath(samples + QStringLiteral("/empty")));
        const QDir local(dir.filePath(QStringLiteral("Local")));
        // With no earlier folders "Local" itself does not exist yet, so those rows also need the
        // placement to create it. The marker file shows afterwards whether an earlier folder was
        // replaced or emptied.
        for (const QString& folder : already)
            QVERIFY(writeFile(local.filePath(folder + QStringLiteral("/mine.txt")), "kept"));

        const auto placed = pgr::placeSampleBook(samples + QLatin1Char('/') + book, {kSample, kKitabooSample}, local);
        QCOMPARE(int(placed), result);
        for (const QString& folder : already) {
            QFile mine(local.filePath(folder + QStringLiteral("/mine.txt")));
            QVERIFY(mine.open(QIODevice::ReadOnly));
            QCOMPARE(mine.readAll(), QByteArray("kept"));
        }
        const bool copied = result == int(SampleBookPlacement::Placed);
        // Only kSample has this PDF, and a kSample folder already there holds just mine.txt, so
        // other rows are left out. With a foreign book in "Local" the PDF must be absent.
        if (book == kSample && !already.contains(kSample))
            QCOMPARE(QFile::exists(local.filePath(kSample + QStringLiteral("/u01/doc/u01.pdf"))), copied);
        // No half copy stays behind.
        QCOMPARE(local.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).filter(QStringLiteral(".part")),
                 QStringList());
    }

    // The installed program's samples, each folder named by its ISBN.
    void everySampleOfAFolder()
    {
        QTemporaryDir dir;
        const QString samples = dir.filePath(QStringLiteral("samples"));
        QVERIFY(writeFile(samples + QLatin1Char('/') + kSample + QStringLiteral("/volume.xml"), "<volume/>"));
        QVERIFY(writeFile(samples + QLatin1Char('/') + kKitabooSample + QStringLiteral("/OPS/content.opf"), "<p/>"));
        const QDir local(dir.filePath(QStringLiteral("Local")));
        // The result counts the books placed. It reaches 2 only if the first sample, once copied,
        // does not block the second.
        QCOMPARE(pgr::placeSampleBooks(QDir(samples), local), 2);
        QVERIFY(QFile::exists(local.filePath(kSample + QStringLiteral("/volume.xml"))));
        QVERIFY(QFile::exists(local.filePath(kKitabooSample + QStringLiteral("/OPS/content.opf"))));
        // A second start places nothing again.
        QCOMPARE(pgr::placeSampleBooks(QDir(samples), local), 0);
    }

    // The installed samples are readable by every account (0644 files, 0755 folders);
    // their copies in the user's "Local" are the user's alone, under any umask.
    void copiesAreTheUsersAlone()
    {
        // The umask belongs to the whole process, so the guard puts it back even when a failed
        // check returns early. The local variable hides the function, hence the leading colons.
        const mode_t umask = ::umask(022);
        auto restore = qScopeGuard([umask] { ::umask(umask); });
        QTemporaryDir dir;
        const QString samples = dir.filePath(QStringLiteral("samples"));
        const QString book = samples + QLatin1Char('/') + kSample;
        QVERIFY(writeFile(book + QStringLiteral("/volume.xml"), "<volume/>"));
        QVERIFY(writeFile(book + QStringLiteral("/u01/doc/u01.pdf"), "%PDF"));
        // An executable source file: its copy must come out 0600, without the execute bits.
        QVERIFY(writeFile(book + QStringLiteral("/u01/run.sh"), "#!/bin/sh"));
        QCOMPARE(::chmod(QFile::encodeName(book + QStringLiteral("/u01/run.sh")).constData(), 0755), 0);
        // Confirms the starting point: 0666 less 022 gives 0644, so the private modes below cannot
        // simply come from the source.
        QCOMPARE(pgr::test::modeOf(book + QStringLiteral("/volume.xml")), 0644);
        const QDir local(dir.filePath(QStringLiteral("Local")));
        QCOMPARE(pgr::placeSampleBooks(QDir(samples), local), 1);
        const QString placed = local.filePath(kSample);
        // The book's own folder is checked apart from the entries below it.
        QCOMPARE(pgr::test::modeOf(placed), 0700);
        for (const QString& name : pgr::test::entriesBelow(placed)) {
            const bool folder = QFileInfo(placed + QLatin1Char('/') + name).isDir();
            QCOMPARE(pgr::test::modeOf(placed + QLatin1Char('/') + name), folder ? 0700 : 0600);
        }
        // The five are volume.xml, u01, u01/doc, u01/doc/u01.pdf and u01/run.sh. Without this
        // count, an empty listing would let the loop pass unchecked.
        QCOMPARE(pgr::test::entriesBelow(placed).size(), 5);
    }

    // A copy that cannot be made leaves nothing behind.
    void failedCopyLeavesNothing()
    {
        QTemporaryDir dir;
        const QString samples = dir.filePath(QStringLiteral("samples"));
        QVERIFY(writeFile(samples + QLatin1Char('/') + kSample + QStringLiteral("/volume.xml"), "<volume/>"));
        // "Local" is a file: nothing can be made in it.
        QVERIFY(writeFile(dir.filePath(QStringLiteral("Local")), "not a folder"));
        const QDir local(dir.filePath(QStringLiteral("Local")));
        QCOMPARE(pgr::placeSampleBook(samples + QLatin1Char('/') + kSample, {kSample}, local),
                 SampleBookPlacement::Failed);
        // The file in the way must survive the failure, not be removed to make room for a folder.
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("Local"))).isFile());
    }
};

// Runs with a QCoreApplication only, so no display is needed.
QTEST_GUILESS_MAIN(TestSampleBooks)
#include "tst_samplebooks.moc"
