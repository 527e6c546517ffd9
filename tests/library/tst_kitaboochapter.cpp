/*
 * Tests how chapters of Kitaboo books answer questions about their paths, assets and resources,
 * with a small package of real files on disk. Before a test body runs, init opens a temporary
 * user, installs the fake downloader and the Kitaboo services, and copies the package into the
 * user's home under the isbn. A test then adds volume and unit records for the same isbn and asks
 * a Book's chapter, the repository functions or the Library. The expected ids and paths come from
 * the package, so its files and these checks must change together.
 */
#include "content/booksource.h"
#include "fakes.h"
#include "kitaboo/kitabooassetrepository.h"
#include "kitaboo/kitaboolibraryservices.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/library.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

namespace {
const QString kIsbn = QStringLiteral("9788800000777");

// Copies the hand-made package below tests/data into the book folder.
void installPackage(const QString& bookFolder)
{
    // What follows the source folder in a path is appended to the book folder, so source +
    // "/OPS/x" is copied to bookFolder + "/OPS/x".
    const QString source = pgr::test::dataPath(QStringLiteral("library/kitaboo"));
    QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = bookFolder + file.mid(source.size());
        // QFile::copy creates no folders, so the target's folder has to exist before the copy.
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(file, target);
    }
}
} // namespace

class TestKitabooChapter : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pgr::test::TempUser> m_user;
    // Lives as long as the test object, so the pointer handed to setInstance stays valid through
    // each test.
    KitabooLibraryServices m_services;

private Q_SLOTS:
    // The user comes first, because the package goes into that user's home folder.
    void init()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
        FakeDownloader::install();
        KitabooServices::setInstance(&m_services);
        installPackage(QDir(m_user->home()).absoluteFilePath(kIsbn));
    }
    // Unregisters the services while the user still exists, so the global pointer never outlasts
    // the test's data.
    void cleanup()
    {
        KitabooServices::setInstance(nullptr);
        m_user.reset();
    }

    void neutralAnswers()
    {
        BookFixture fx(kIsbn, QStringLiteral("kitaboo"));
        pgr::Unit& u = fx.addUnit(QStringLiteral("ch1"));
        // With no directory name of its own the unit resolves to the book folder: the path
        // expected below is home/isbn/OPS, with no unit folder between.
        u.setDirName(QString());
        QVERIFY(u.save());
        Book book(fx.volume, nullptr);
        Chapter* c = book.chapter(QStringLiteral("ch1"));
        QVERIFY(c);
        QVERIFY(!c->isPagora());
        QCOMPARE(c->getVersion(), 1.0);
        QVERIFY(!c->isApplication());
        QVERIFY(!c->isExplorer());
        // The chapter answers with its own pgrid whatever pgrid it is asked for.
        QCOMPARE(c->getUnitPgrid(QStringLiteral("other")), QStringLiteral("ch1"));
        const QString book_ = QDir(m_user->home()).absoluteFilePath(kIsbn);
        // The extra parentheses keep the comma inside QPair<QString, QString> from splitting the
        // macro's arguments.
        QCOMPARE(c->documentAbsolutePath(true),
                 (QPair<QString, QString>(book_ + QStringLiteral("/OPS"), QStringLiteral("xhtml"))));
        QCOMPARE(c->documentAbsolutePath(false), c->documentAbsolutePath(true));
        QVERIFY(!c->hasAnnotatedDocument());
    }

    // An empty id stands for "not found"; each path is looked up from chapter ch1.
    void assetIds_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("id");
        QTest::newRow("relative") << QStringLiteral("./images/a.png") << QStringLiteral("img-a");
        QTest::newRow("already normalised") << QStringLiteral("/OPS/audio/a1.mp3") << QStringLiteral("aud-1");
        // The path holds OPS twice. The part from the last one, /OPS/images/a.png, decides, which
        // gives the same id as ./images/a.png.
        QTest::newRow("absolute in the data folder")
            << QStringLiteral("/home/u/.local/share/Orvessa/PagoraX/YW5v/978/OPS/x/OPS/images/a.png")
            << QStringLiteral("img-a");
        QTest::newRow("later duplicate wins") << QStringLiteral("./images/dup.png") << QStringLiteral("img-a-latest");
        QTest::newRow("other unit") << QStringLiteral("./images/b.png") << QString();
        QTest::newRow("unknown") << QStringLiteral("./nothing.png") << QString();
    }
    void assetIds()
    {
        QFETCH(QString, path);
        QFETCH(QString, id);
        BookFixture fx(kIsbn, QStringLiteral("kitaboo"));
        fx.addUnit(QStringLiteral("ch1"));
        Book book(fx.volume, nullptr);
        QCOMPARE(book.chapter(QStringLiteral("ch1"))->assetIdFromPath(path), id);
    }

    void repositoryAnswers()
    {
        BookFixture fx(kIsbn, QStringLiteral("kitaboo"));
        const pgr::Unit& u = fx.addUnit(QStringLiteral("ch1"));
        // The prefix /OPS/ is matched by case: "ops/x.pdf" counts as a plain relative path and
        // becomes "/OPS/ops/x.pdf".
        QCOMPARE(KitabooAssetRepository::normalizeV4AssetPath(QStringLiteral("audio/a1.mp3")),
                 QStringLiteral("/OPS/audio/a1.mp3"));
        QCOMPARE(KitabooAssetRepository::normalizeV4AssetPath(QStringLiteral("ops/x.pdf")),
                 QStringLiteral("/OPS/ops/x.pdf"));
        // assetUuid goes by the bare file name; the full path of the same asset finds nothing.
        QCOMPARE(KitabooAssetRepository::assetUuid(u.getId(), QStringLiteral("a.png")), QStringLiteral("img-a"));
        QVERIFY(KitabooAssetRepository::assetUuid(u.getId(), QStringLiteral("/OPS/images/a.png")).isEmpty());
        QCOMPARE(KitabooAssetRepository::assetPath(kIsbn, QStringLiteral("img-a")), QStringLiteral("/OPS/images/a.png"));
        // The chapter takes part in this lookup: the id that assetPath finds by isbn alone gives
        // no data for ch2.
        QVERIFY(KitabooAssetRepository::getAssetData(kIsbn, QStringLiteral("img-a"), QStringLiteral("ch2")).isEmpty());
        QCOMPARE(KitabooAssetRepository::assetName(u.getId(), QStringLiteral("AUDIOS")), QStringLiteral("audio"));
        // A first argument that steps up to a parent folder gets an empty answer.
        QVERIFY(KitabooAssetRepository::chapterRepository(QStringLiteral("../x"), QStringLiteral("ch1")).isEmpty());
    }

    void resourcesOnDiskOnly()
    {
        BookFixture fx(kIsbn, QStringLiteral("kitaboo"));
        pgr::Unit& u = fx.addUnit(QStringLiteral("ch1"));
        // Kitaboo units keep their assets in the book folder itself.
        u.setDirName(QString());
        QVERIFY(u.save());
        Book book(fx.volume, nullptr);
        const QList<QVariant> list = book.chapter(QStringLiteral("ch1"))->findResource(QStringLiteral("mp3"));
        // "audio/gone.mp3" has no file and is left out.
        QCOMPARE(list.size(), 1);
        const QVariantMap entry = list.first().toMap();
        QCOMPARE(entry.value(QStringLiteral("pgrid")).toString(), QStringLiteral("aud-1"));
        QCOMPARE(entry.value(QStringLiteral("present")).toString(), QStringLiteral("true"));
        QCOMPARE(entry.value(QStringLiteral("isDownloaded")).toBool(), true);
        QCOMPARE(entry.value(QStringLiteral("type")).toString(), QStringLiteral("mp3"));
        QVERIFY(entry.value(QStringLiteral("pagetitle")).toString().isEmpty());
    }

    // The resources panel's entries of a Kitaboo chapter reach the description readers
    // through the library's source as the chapter makes them.
    void resourcesThroughTheLibrary()
    {
        BookFixture fx(kIsbn, QStringLiteral("kitaboo"));
        pgr::Unit& u = fx.addUnit(QStringLiteral("ch1"));
        u.setDirName(QString());
        QVERIFY(u.save());
        Library library;
        // The library builds its books from the stored records, so the unit is saved before this
        // call.
        library.generateBooks();
        const QList<QVariant> list = library.bookSource()->findResource(u, QStringLiteral("mp3"));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().toMap().value(QStringLiteral("assetRelativePath")).toString(),
                 QStringLiteral("/OPS/audio/a1.mp3"));
        // The absolute path begins with the temporary home, which differs between runs, so its
        // ending is compared.
        QVERIFY(list.first().toMap().value(QStringLiteral("assetPath")).toString().endsWith(QLatin1String("/OPS/audio/a1.mp3")));
    }
};

// The Q_OBJECT class is defined in this source file, so the moc output has to be included after
// it.
QTEST_MAIN(TestKitabooChapter)
#include "tst_kitaboochapter.moc"
