// The description readers' source of books answered by the library: the same answers as
// the catalogue source for the books the library holds, and a unit's configuration read
// once for all the asset lookups of its chapter.

#include "content/booksource.h"
#include "fakes.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/library.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Counts the reads of one configuration file (the reader logs each one), passing every
// message on to the test's own handler.
struct ConfigReads
{
    // Starts a new count for one path and puts handle() in front of the current handler. Qt takes
    // a plain function as handler, so the state is static and shared, and two of these objects
    // must not exist at once: the second would save handle() as the previous handler, and handle()
    // would then call itself without end.
    explicit ConfigReads(const QString& path)
    {
        watched() = path;
        count() = 0;
        previous() = qInstallMessageHandler(&ConfigReads::handle);
    }
    // Puts the saved handler back, so the scope of the object marks the span in which reads are
    // counted.
    ~ConfigReads() { qInstallMessageHandler(previous()); }
    int reads() const { return count(); }

    // A message counts when it holds both the marker text and the watched path, so reads of other
    // files are left out. This relies on the wording of the reader's log line: if that changes,
    // reads() stays at 0.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (message.contains(QLatin1String("open__________CONFIG")) && message.contains(watched()))
            ++count();
        previous()(type, context, message);
    }
    static QString& watched()
    {
        static QString path;
        return path;
    }
    static int& count()
    {
        static int n = 0;
        return n;
    }
    static QtMessageHandler& previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
};

// Makes the missing folders first, since QFile does not create them. Returns false if the file
// cannot be opened or fewer bytes are written than given. The file is closed on return, so its
// contents are there for the next reader.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestBookSource : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pgr::test::TempUser> m_user;

private Q_SLOTS:
    void init()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
        FakeDownloader::install();
    }
    void cleanup()
    {
        // The installed source is shared by the whole process. Resetting it here also covers a
        // test that failed between its install() calls; with null, get() goes back to a catalogue
        // source.
        pgr::BookSource::install(nullptr);
        m_user.reset();
    }

    // Asks the library's source and the catalogue's for the same book and compares the answers,
    // then asks for things the library does not hold. Those come back as empty values or an id of
    // -1.
    void sameAnswersAsTheCatalogue()
    {
        BookFixture fx;
        pgr::Unit& u = fx.addUnit(QStringLiteral("u1"));
        fx.addResource(u, QStringLiteral("base"), 100, true);
        fx.addResource(u, QStringLiteral("audio"), 50);
        // This volume is stored but hidden, so generateBooks() leaves it out. It serves the checks
        // for books that exist without being in the library.
        BookFixture hidden(QStringLiteral("9788800000002"));
        hidden.volume.setIsHidden(true);
        QVERIFY(hidden.volume.save());
        Library library;
        library.generateBooks();
        pgr::BookSource* books = library.bookSource();
        pgr::CatalogueBookSource catalogue;
        const QString isbn = fx.volume.getIsbn();

        QVERIFY(books->hasBook(isbn));
        QCOMPARE(books->bookDirectory(isbn).absolutePath(), catalogue.bookDirectory(isbn).absolutePath());
        QCOMPARE(books->bookIsbn(fx.volume.getId()), isbn);
        // The unit is found although its name comes with blanks and braces around it: " {u1} "
        // leads to "u1".
        QCOMPARE(books->chapterUnit(isbn, QStringLiteral(" {u1} ")).getId(), u.getId());
        QCOMPARE(books->chapterUnit(isbn, u.getId()).getPgrid(), QStringLiteral("u1"));
        QVERIFY(books->chapterReady(u));
        QStringList names;
        for (const pgr::ChapterResource& r : books->chapterResources(u))
            names << r.name;
        // Resources keep the order in which they were added, and "audio" is listed although it was
        // not marked ready.
        QCOMPARE(names, (QStringList{QStringLiteral("base"), QStringLiteral("audio")}));
        QCOMPARE(books->chapterResources(u).first().archiveAbsolutePath,
                 catalogue.chapterResources(u).first().archiveAbsolutePath);

        // What the library does not hold it does not know.
        QVERIFY(!books->hasBook(hidden.volume.getIsbn()));
        QVERIFY(!books->hasBook(QString()));
        QVERIFY(books->bookDirectory(QStringLiteral("none")).path().isEmpty());
        QVERIFY(books->bookIsbn(hidden.volume.getId()).isEmpty());
        QCOMPARE(books->chapterUnit(isbn, QStringLiteral("u2")).getId(), -1);
        // A valid unit id is not enough: the book has to be known too.
        QCOMPARE(books->chapterUnit(QStringLiteral("none"), u.getId()).getId(), -1);
        QVERIFY(!books->chapterReady(pgr::Unit()));
        QVERIFY(books->chapterResources(pgr::Unit()).isEmpty());
    }

    void assetLookupsReadTheConfigurationOnce()
    {
        BookFixture fx;
        const pgr::Unit u = fx.addUnit(QStringLiteral("u1"));
        const QString folder = QDir(m_user->home()).absoluteFilePath(fx.volume.getIsbn() + QStringLiteral("/u1"));
        // Maps "icona.png" to "img/icona_v2.png" and gives page "p1" a toggle "t1" with the
        // entries "b1" and "b2". The lookups below can be answered from this file alone.
        QVERIFY(writeFile(folder + QStringLiteral("/config.xml"),
                          "<unit version=\"3.0\"><filesMap><entry key=\"icona.png\">img/icona_v2.png</entry></filesMap>"
                          "<links><page pgrid=\"p1\"><toggle pgrid=\"t1\">b1,b2</toggle></page></links></unit>"));
        QVERIFY(writeFile(folder + QStringLiteral("/img/icona_v2.png"), "png"));
        Library library;
        library.generateBooks();
        const QString mapped = folder + QStringLiteral("/img/icona_v2.png");

        // Through the library's chapter: read on the first lookup, then kept.
        pgr::BookSource::install(library.bookSource());
        {
            const ConfigReads reads(folder + QStringLiteral("/config.xml"));
            for (int i = 0; i < 5; ++i) {
                QCOMPARE(pgr::BookSource::get()->assetAbsolutePath(u, QStringLiteral("icona.png")).first, mapped);
                // The name without its ending, tried with "png", leads to the same entry of the
                // map.
                QCOMPARE(pgr::BookSource::get()->assetAbsolutePathWithSuffix(u, QStringLiteral("icona"), {"png"}).first,
                         mapped);
            }
            const pgr::PageInfo page(0, 1, -1, QStringLiteral("p1"), QStringLiteral("1"), false, pgr::Left);
            // "b2" is the second entry in the toggle's list, and the answer is the toggle's own
            // pgrid.
            QCOMPARE(pgr::BookSource::get()->toggleForPage(u, page, QStringLiteral("b2")), QStringLiteral("t1"));
            // Five passes with two lookups each, and the toggle, make eleven lookups on one read.
            QCOMPARE(reads.reads(), 1);
        }
        // The catalogue source reads the file for every lookup.
        pgr::BookSource::install(nullptr);
        {
            const ConfigReads reads(folder + QStringLiteral("/config.xml"));
            for (int i = 0; i < 5; ++i)
                QCOMPARE(pgr::BookSource::get()->assetAbsolutePath(u, QStringLiteral("icona.png")).first, mapped);
            QCOMPARE(reads.reads(), 5);
        }
    }

    void goesWithItsLibrary()
    {
        pgr::BookSource* source = nullptr;
        {
            Library library;
            source = library.bookSource();
            pgr::BookSource::install(source);
            QCOMPARE(pgr::BookSource::get(), source);
        }
        // Destroying the library also withdraws its installed source. The old pointer is dangling
        // by now and is compared, not dereferenced.
        QVERIFY(pgr::BookSource::get() != source);
        // get() still returns a usable source, which has no such book because this test stores
        // none.
        QVERIFY(!pgr::BookSource::get()->hasBook(QStringLiteral("9788800000001")));
    }
};

QTEST_MAIN(TestBookSource)
#include "tst_booksource.moc"
