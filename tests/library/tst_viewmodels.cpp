/*
 * Checks the models and table-of-contents entries that the views read. The tests on books save
 * rows through a fixture, let the library generate its books from them, and then ask a Book or a
 * view model for what it would show. Fakes for the API client, the downloader and the Kitaboo
 * readers are installed before the library is created. The Kitaboo one serves pages and contents
 * from plain fields and counts the parses, which lets a test tell a kept answer from a new read.
 * The resource and menu models are exercised without a book.
 */
#include "content/searchresults.h"
#include "content/xmlparserinterface.h"
#include "fakes.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "foundation/statictables.h"
#include "foundation/version.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/chaptersviewmodel.h"
#include "library/kitabooservices.h"
#include "library/library.h"
#include "library/pageviewgroupmodel.h"
#include "library/tocentry.h"
#include "tests/support/testsupport.h"
#include "userdata/bookmark.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {
using pgr::PageInfo;

// The side follows the index, not the printed number: even is left, odd is right. pageAt(3, 3, 0)
// is a right page with the id p3 and the label 3, while a blank page has neither id nor label.
// Group -1 puts a page in no group.
PageInfo pageAt(int index, int number, int group, bool blank = false)
{
    return PageInfo(index, number, group, blank ? QString() : QStringLiteral("p%1").arg(number),
                    blank ? QString() : QString::number(number), blank, index % 2 ? pgr::Right : pgr::Left);
}

// A table-of-contents reader handing out the map the test holds at each read.
class FakeTocReader : public XmlParserInterface
{
public:
    // Keeps pointers, not copies, so a map changed by the test shows up at the next parse. Both
    // must outlive the reader.
    explicit FakeTocReader(const QMap<QString, QVariant>* toc, int* reads) : m_toc(toc), m_reads(reads) {}
    QMap<QString, QVariant> parseMetadataInfo() override { return {}; }
    QMap<QString, QVariant> parseToc() override
    {
        // Counted here and not in createParser, so a reader that is made but never asked for the
        // contents does not count.
        ++*m_reads;
        return *m_toc;
    }
    QString getTocXmlAsString() override { return {}; }
    QString getBookTocXmlAsString() override { return {}; }
    QList<InfoPopup> parseExtraContents() override { return {}; }
    void reloadExtraContents() override {}
    QList<MediaNavigatorItem> mediaList() override { return {}; }

private:
    const QMap<QString, QVariant>* m_toc;
    int* m_reads;
};

// Kitaboo readers for the test: every unit has the pages built by `pages`, and
// the description reader hands out `toc`.
class FakeKitaboo : public KitabooServices
{
public:
    bool isPresent(const pgr::Unit&) override { return true; }
    pgr::DocStructure docStructure(const pgr::Volume&, const pgr::Unit& unit) override
    {
        // The unit only lends its id: every unit gets the same groups and pages.
        return pgr::DocStructure(groups, pages, unit.getPgrid());
    }
    QList<QVariant> findResources(int, const QString&) override { return {}; }
    QMap<QString, QString> chapterRepository(const QString&, const QString&) override { return {}; }
    // Readers come and go, but all of them add to the one counter, so reads is the total over
    // every reader made.
    XmlParserInterface* createParser(const QDir&) override { return new FakeTocReader(&toc, &reads); }

    // Titles are found by the group number in a page: 0 is the first one, 1 the second.
    QList<QString> groups;
    QList<PageInfo> pages;
    QMap<QString, QVariant> toc;
    // Set back to 0 by init(). The other fields are not, so they carry over from one test to the
    // next and a test that depends on them has to set them itself.
    int reads = 0;
};

// The children go under the name given in key, since each heading depth has its own: an H1 keeps
// its H2 headings under "h2".
QVariantMap level(const QString& title, QVariantList deeper = {}, const char* key = nullptr)
{
    QVariantMap m{{QStringLiteral("title"), title},
                  {QStringLiteral("pageLabel"), QStringLiteral("1")},
                  {QStringLiteral("listIndex"), QStringLiteral("1.")},
                  {QStringLiteral("page"), QStringLiteral("p1")}};
    // Without a key there is nowhere to put the children, and deeper is ignored.
    if (key)
        m.insert(QLatin1String(key), deeper);
    return m;
}
} // namespace

// One object runs all the tests, so init() and cleanup() rebuild whatever must not leak from one
// to the next. The fake Kitaboo service is a plain member and lives through them all.
class TestViewModels : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pgr::test::TempUser> m_user;
    std::unique_ptr<FakeApiClient> m_client;
    FakeKitaboo m_kitaboo;
    std::unique_ptr<Library> m_library;

    // A Kitaboo book "T" with a table of contents and the unit "u1".
    Book* kitabooBookOfOneUnit()
    {
        BookFixture fx(QStringLiteral("T"), QStringLiteral("kitaboo"));
        fx.volume.setHasTOC(true);
        fx.volume.setIsInvalid(false);
        // QVERIFY expands to a bare return, which a function with a result cannot use. A failed
        // save is therefore reported as null, and the callers check for it.
        if (!fx.volume.save())
            return nullptr;
        fx.addUnit(QStringLiteral("u1"));
        // The flags and the unit must be stored by now, because the library builds the Book from
        // the saved rows.
        m_library->generateBooks();
        return m_library->getBook(QStringLiteral("T"));
    }

private Q_SLOTS:
    void init()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
        // The fakes have to be in place before the library exists, so that nothing it does can
        // reach the real services.
        FakeDownloader::install();
        m_client = std::make_unique<FakeApiClient>();
        KitabooServices::setInstance(&m_kitaboo);
        m_kitaboo.reads = 0;
        m_library = std::make_unique<Library>();
        Globals::library = m_library.get();
        // The search results are a singleton that survives the test. Left-overs would put a
        // search-found key into the row that expects none.
        pgr::SearchResults::getInstance().clean();
    }
    void cleanup()
    {
        // Undoes init() backwards. The library goes while the fake services it may use are still
        // installed, and the temporary user goes last, after everything that works on its data.
        Globals::library = nullptr;
        m_library.reset();
        KitabooServices::setInstance(nullptr);
        m_client.reset();
        m_user.reset();
    }

    void thumbnails_data()
    {
        QTest::addColumn<int>("searchUnit"); // 0 none, 1 this unit, 2 another unit
        QTest::addColumn<bool>("lastViewedHere");
        QTest::addColumn<QVariantList>("searchFound"); // per spread in row order; empty: no key
        QTest::addColumn<QVariantList>("lastViewed");
        // The last viewed page is 3, so only the second spread, 2-3, is marked.
        QTest::newRow("no search") << 0 << true << QVariantList{} << QVariantList{false, true, false, false};
        // The search finds 2 and 4, which fall in the second and third spreads.
        QTest::newRow("search in this unit") << 1 << true << QVariantList{0, 1, 1, 0}
                                             << QVariantList{false, true, false, false};
        // A search elsewhere still gives each spread the key, with the value 0; only the absence
        // of a search leaves it out.
        QTest::newRow("search in another unit") << 2 << false << QVariantList{0, 0, 0, 0}
                                                << QVariantList{false, false, false, false};
    }
    void thumbnails()
    {
        QFETCH(int, searchUnit);
        QFETCH(bool, lastViewedHere);
        QFETCH(QVariantList, searchFound);
        QFETCH(QVariantList, lastViewed);
        m_kitaboo.groups = {QStringLiteral("G1"), QStringLiteral("G2")};
        // Pages pair up as even index with the next odd one. Indexes 0 and 1 give a spread with
        // only page 1, 2 and 3 give 2-3, 4 and 5 give page 4 alone, and 10 has no partner. The two
        // blanks at 6 and 7 give nothing. Page 5 at index 8 is in no group, and its spread is left
        // out along with page 6, although 6 belongs to the second group.
        m_kitaboo.pages = {pageAt(0, 0, -1, true), pageAt(1, 1, 0), pageAt(2, 2, 0), pageAt(3, 3, 0),
                           pageAt(4, 4, 1),        pageAt(5, 0, -1, true), pageAt(6, 0, -1, true),
                           pageAt(7, 0, -1, true), pageAt(8, 5, -1),       pageAt(9, 6, 1),
                           pageAt(10, 7, 1)};
        BookFixture fx(QStringLiteral("K"), QStringLiteral("kitaboo"));
        const pgr::Unit unit = fx.addUnit(QStringLiteral("u1"));
        m_library->generateBooks();
        pgr::Bookmark mark;
        mark.setPgrId(QStringLiteral("p3"));
        // The bookmark's unit id is longer than the unit's own u1, and the mark is still expected
        // to show on page 3 of u1.
        mark.setUnitPgrId(QStringLiteral("u1:part"));
        mark.setVolumeIsbn(QStringLiteral("K"));
        QVERIFY(mark.save());
        // The settings, the bookmark and the search all have to be there before setup() builds the
        // spreads. Adding 100 gives an id that is not this unit's.
        pgr::PgConfig::getInstance()->setConfig(QStringLiteral("last_viewed_unit"),
                                                lastViewedHere ? unit.getId() : unit.getId() + 100);
        pgr::PgConfig::getInstance()->setConfig(QStringLiteral("last_viewed_page"), QStringLiteral("3"));
        if (searchUnit)
            pgr::SearchResults::getInstance().setSearchResults(searchUnit == 1 ? unit.getId() : unit.getId() + 1,
                                                               QStringLiteral("storia"), {2, 4});

        pgr::pageViewGroupModel model;
        // Attached before setup(), so the tester also watches the model while it is being filled.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setup(unit);
        // The model keeps the page in the foundation's table, the one the user agent's
        // format comes from: a program may use both.
        QCOMPARE(pgr::lastViewedPage, QStringLiteral("3"));
        QVERIFY(getUserAgent().startsWith(QLatin1String("PagoraX/")));
        QCOMPARE(model.bookTitle(), QStringLiteral("Libro K"));
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.data(model.index(0), pgr::pageViewGroupModel::GroupTitleRole).toString(), QStringLiteral("G1"));
        QVERIFY(!model.data(model.index(0), Qt::DisplayRole).isValid());
        // Each row holds the spreads of one group, two and two here; joined, they line up with the
        // expected lists below.
        QVariantList spreads = model.data(model.index(0), pgr::pageViewGroupModel::PagePairsRole).toList();
        spreads += model.data(model.index(1), pgr::pageViewGroupModel::PagePairsRole).toList();
        QCOMPARE(spreads.size(), 4);
        // Names the side without a page: page 1 sits on the right with a blank to its left, and
        // page 7 is the last one with nothing to its right.
        const QStringList empties{QStringLiteral("left"), QStringLiteral("none"), QStringLiteral("right"),
                                  QStringLiteral("right")};
        const QStringList numbers{QStringLiteral("1"), QStringLiteral("2-3"), QStringLiteral("4"),
                                  QStringLiteral("7")};
        for (int i = 0; i < spreads.size(); ++i) {
            const QVariantMap s = spreads.at(i).toMap();
            QCOMPARE(s.value(QStringLiteral("empty")).toString(), empties.at(i));
            QCOMPARE(s.value(QStringLiteral("page_number")).toString(), numbers.at(i));
            QCOMPARE(s.value(QStringLiteral("isLastViewedPage")).toBool(), lastViewed.at(i).toBool());
            QCOMPARE(s.value(QStringLiteral("bookmarked")).toBool(), i == 1);
            if (searchFound.isEmpty())
                QVERIFY(!s.contains(QStringLiteral("search-found")));
            else
                QCOMPARE(s.value(QStringLiteral("search-found")).toInt(), searchFound.at(i).toInt());
        }

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // Page 2 has both index 2 and number 2 and lies in the second spread of the first row,
        // while 99 matches no page. Of these three calls only two may announce a change.
        model.setThumbnailPath(2, QUrl::fromLocalFile(QStringLiteral("/tmp/t.png")));
        model.setThumbnailPath(99, QUrl::fromLocalFile(QStringLiteral("/tmp/x.png")));
        model.refreshThumbnails(1);
        QCOMPARE(changed.count(), 2);
        // A row below zero must be ignored without a signal.
        model.refreshThumbnails(-1);
        QCOMPARE(changed.count(), 2);
        const QVariantMap updated =
            model.data(model.index(0), pgr::pageViewGroupModel::PagePairsRole).toList().at(1).toMap();
        QCOMPARE(updated.value(QStringLiteral("thumbPath")).toUrl(), QUrl::fromLocalFile(QStringLiteral("/tmp/t.png")));
    }

    void tableOfContents()
    {
        // Four units cover the cases: u1 opens section A and has headings and resources, u2
        // follows in the same section, u3 opens section B, and u4 has no section. One of the two
        // resource groups of u1 is empty.
        m_kitaboo.toc = {
            {QStringLiteral("sections"),
             QVariantList{QVariantMap{{QStringLiteral("sectionId"), QStringLiteral("A")},
                                      {QStringLiteral("sectionTitle"), QStringLiteral("Sezione A")}},
                          QVariantMap{{QStringLiteral("sectionId"), QStringLiteral("B")},
                                      {QStringLiteral("sectionTitle"), QStringLiteral("Sezione B")}}}},
            {QStringLiteral("units"),
             QVariantList{
                 QVariantMap{{QStringLiteral("pgrid"), QStringLiteral("u1")},
                             {QStringLiteral("title"), QStringLiteral("Uno")},
                             {QStringLiteral("sectionId"), QStringLiteral("A")},
                             {QStringLiteral("h1"), QVariantList{level(QStringLiteral("H1"),
                                                                       {level(QStringLiteral("H2"))}, "h2")}},
                             {QStringLiteral("resourceIndexes"),
                              QVariantList{QVariantMap{{QStringLiteral("resourceName"), QStringLiteral("Video")},
                                                       {QStringLiteral("resourceItems"),
                                                        QVariantList{QVariantMap{{QStringLiteral("type"),
                                                                                  QStringLiteral("video")}}}}},
                                           QVariantMap{{QStringLiteral("resourceName"), QStringLiteral("Vuoto")},
                                                       {QStringLiteral("resourceItems"), QVariantList{}}}}}},
                 QVariantMap{{QStringLiteral("pgrid"), QStringLiteral("u2")},
                             {QStringLiteral("title"), QStringLiteral("Due")},
                             {QStringLiteral("sectionId"), QStringLiteral("A")}},
                 QVariantMap{{QStringLiteral("pgrid"), QStringLiteral("u3")},
                             {QStringLiteral("title"), QStringLiteral("Tre")},
                             {QStringLiteral("sectionId"), QStringLiteral("B")}},
                 QVariantMap{{QStringLiteral("pgrid"), QStringLiteral("u4")}, {QStringLiteral("title"), QStringLiteral("Quattro")}},
             }},
        };
        BookFixture fx(QStringLiteral("T"), QStringLiteral("kitaboo"));
        // The volume must be flagged as having a table of contents and be saved before the library
        // builds the book from it.
        fx.volume.setHasTOC(true);
        fx.volume.setIsInvalid(false);
        QVERIFY(fx.volume.save());
        for (const QString& p : {QStringLiteral("u1"), QStringLiteral("u2"), QStringLiteral("u3"), QStringLiteral("u4")}) {
            pgr::Unit& u = fx.addUnit(p);
            fx.addResource(u, QStringLiteral("base"), 10);
        }
        m_library->generateBooks();
        Book* book = m_library->getBook(QStringLiteral("T"));
        // The map above gives no version, and 1.0 is what the book then reports.
        QCOMPARE(book->tocVersion(), 1.0);
        const QList<QObject*> entries = book->tocEntries();
        QStringList kinds;
        for (QObject* o : entries) {
            auto* e = qobject_cast<TocEntry*>(o);
            kinds << QString::number(int(e->type())) + QLatin1Char(':') + e->unitPgrid();
        }
        // Type 0 is a section heading, which carries the id of the section's first unit, 1 is a
        // unit and 4 the separator after it. So u1 gives three entries, u2 two because section A
        // is already open, u3 three again, and u4 two for want of a section: ten in all.
        QCOMPARE(kinds, (QStringList{QStringLiteral("0:u1"), QStringLiteral("1:u1"), QStringLiteral("4:"),
                                     QStringLiteral("1:u2"), QStringLiteral("4:"), QStringLiteral("0:u3"),
                                     QStringLiteral("1:u3"), QStringLiteral("4:"), QStringLiteral("1:u4"),
                                     QStringLiteral("4:")}));
        // Entry 0 is the heading of section A, so the unit itself is entry 1.
        auto* unitEntry = qobject_cast<TocEntry*>(entries.at(1));
        QCOMPARE(unitEntry->childEntries().size(), 1);
        TocEntry* h1 = unitEntry->childEntries().first();
        QCOMPARE(h1->childEntries().size(), 1);
        QVERIFY(!unitEntry->ready());
        QVERIFY(!h1->ready());

        const QList<QObject*> resources = book->tocResourceEntries();
        QCOMPARE(resources.size(), 2); // u1 and its separator
        auto* resUnit = qobject_cast<TocEntry*>(resources.first());
        QCOMPARE(resUnit->resourceEntries().size(), 2);
        QCOMPARE(resUnit->resourceEntries().at(0)->itemType(), QStringLiteral("video"));
        // The group without items is still listed, but has no item to take an icon from.
        QVERIFY(resUnit->resourceEntries().at(1)->icon().isEmpty());
        // Version, contents and resources all come out of a single parse.
        QCOMPARE(m_kitaboo.reads, 1);

        // The unit's download drives busy and ready in both lists.
        Chapter* chapter = book->chapter(QStringLiteral("u1"));
        // The fake download stays open until finish() is called, which leaves time to see the
        // entries busy.
        chapter->download();
        QVERIFY(unitEntry->busy());
        QVERIFY(resUnit->busy());
        // Created after the download began, so it counts only what finishing it does: one change.
        QSignalSpy ready(unitEntry, &TocEntry::readyChanged);
        FakeDownloader::forUnit(chapter->unitID())->finish();
        QVERIFY(!unitEntry->busy());
        QVERIFY(unitEntry->ready());
        // Readiness reaches down from the unit through both heading levels, and across to the
        // entries of the separate resource list.
        QVERIFY(h1->ready());
        QVERIFY(h1->childEntries().first()->ready());
        QVERIFY(resUnit->resourceEntries().first()->ready());
        QCOMPARE(ready.count(), 1);
        // Setting the value it already has must not signal again.
        unitEntry->setReady(true);
        QCOMPARE(ready.count(), 1);
    }

    void tableOfContentsWithoutResourcesReadOnce()
    {
        m_kitaboo.toc = {{QStringLiteral("units"),
                          QVariantList{QVariantMap{{QStringLiteral("pgrid"), QStringLiteral("u1")},
                                                   {QStringLiteral("title"), QStringLiteral("Uno")}}}}};
        Book* book = kitabooBookOfOneUnit();
        QVERIFY(book);
        // Asked twice on purpose: an empty resource list is a valid answer and must not be taken
        // for one not read yet. The contents below come from the same parse, as the unit and its
        // separator.
        QVERIFY(book->tocResourceEntries().isEmpty());
        QVERIFY(book->tocResourceEntries().isEmpty());
        QCOMPARE(book->tocEntries().size(), 2);
        QCOMPARE(m_kitaboo.reads, 1);
        // A volume reload reads it again on the next demand.
        book->reloadVolume();
        QCOMPARE(book->tocEntries().size(), 2);
        QCOMPARE(m_kitaboo.reads, 2);
    }

    // A table that reads back empty (its file not there yet) is parsed once, and the
    // views binding to it read it without a new parse or a change signal; it is read
    // again when the book's files arrive and the library reloads the book.
    void emptyTableOfContentsReadOnceUntilTheBookReloads()
    {
        // Needed although the default is empty, because an earlier test may have left its map in
        // the field.
        m_kitaboo.toc = {};
        Book* book = kitabooBookOfOneUnit();
        QVERIFY(book);
        QVERIFY(book->tocEntries().isEmpty());
        QCOMPARE(m_kitaboo.reads, 1);
        // Watched from after the first parse on. A getter that signalled a change would make the
        // bindings reading it run again, and so call it again.
        QSignalSpy contentChanged(book, &Book::tocEntriesChanged);
        QSignalSpy resourcesChanged(book, &Book::tocResourceEntriesChanged);
        QVERIFY(book->tocEntries().isEmpty());
        QVERIFY(book->tocResourceEntries().isEmpty());
        // The result does not matter here, only that asking for the version starts no parse.
        book->tocVersion();
        QCOMPARE(m_kitaboo.reads, 1);
        QCOMPARE(contentChanged.count(), 0);
        QCOMPARE(resourcesChanged.count(), 0);
        m_kitaboo.toc = {
            {QStringLiteral("units"), QVariantList{QVariantMap{{QStringLiteral("pgrid"), QStringLiteral("u1")},
                                                               {QStringLiteral("title"), QStringLiteral("Uno")}}}}};
        // The book is already listed, so adding it reloads it. The Book object must stay the same
        // one, since views and this test hold pointers to it.
        m_library->addBooks({QStringLiteral("T")});
        QCOMPARE(m_library->getBook(QStringLiteral("T")), book);
        QCOMPARE(book->tocEntries().size(), 2);
        QCOMPARE(m_kitaboo.reads, 2);
        QCOMPARE(book->tocEntries().size(), 2);
        QVERIFY(book->tocResourceEntries().isEmpty());
        QCOMPARE(book->tocVersion(), 1.0);
        // The four calls since the reload share one parse.
        QCOMPARE(m_kitaboo.reads, 2);
    }

    void chaptersModel()
    {
        BookFixture fx(QStringLiteral("C"));
        fx.addUnit(QStringLiteral("u1"));
        fx.addUnit(QStringLiteral("u2"));
        fx.addUnit(QStringLiteral("u3"));
        m_library->generateBooks();
        pgr::chaptersViewModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);
        model.setup(m_library->getBook(QStringLiteral("C")));
        QCOMPARE(model.rowCount(), 3);
        // Role 0 is "chapter", the row's Chapter object; no other role answers.
        QCOMPARE(model.roleNames(), (QHash<int, QByteArray>{{0, "chapter"}}));
        // Rows follow the order in which the units were added, so row 1 is u2.
        Chapter* second = model.data(model.index(1), 0).value<Chapter*>();
        QVERIFY(second);
        QCOMPARE(second->pgrid(), QStringLiteral("u2"));
        QCOMPARE(model.data(model.index(1), pgr::chaptersViewModel::ChapterRole).value<Chapter*>(), second);
        // An unknown role, and then an index past the three rows, must both give an invalid value.
        QVERIFY(!model.data(model.index(1), Qt::UserRole + 1).isValid());
        QVERIFY(!model.data(model.index(5), 0).isValid());
        model.setDebugMode(true);
        QVERIFY(model.debugMode());
    }

    void resourcePanelAndUserMenuModels()
    {
        pgr::resourceViewModel resources;
        QAbstractItemModelTester t1(&resources, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(resources.getSpineVersion(), 1.0);
        QCOMPARE(resources.getUserMapsNumber(), 0);
        QStringList order;
        // Both handlers write to one list, so it records the order of the signals as well as their
        // number.
        connect(&resources, &pgr::resourceViewModel::userMapsChanged, this, [&] { order << QStringLiteral("maps"); });
        connect(&resources, &pgr::resourceViewModel::userMapsNumberChanged, this,
                [&] { order << QStringLiteral("number"); });
        resources.setUserMaps({QVariantMap{}, QVariantMap{}, QVariantMap{}});
        // The same maps again: both signals are expected once more, the maps before their number,
        // with no check for an equal value.
        resources.setUserMaps({QVariantMap{}, QVariantMap{}, QVariantMap{}});
        QCOMPARE(resources.getUserMapsNumber(), 3);
        QCOMPARE(order, (QStringList{QStringLiteral("maps"), QStringLiteral("number"), QStringLiteral("maps"),
                                     QStringLiteral("number")}));
        // The fraction becomes a percentage with the rest cut off: 0.999 gives 99.9 and then 99.
        // Rounding would show 100 before the download is complete.
        resources.setResourceDownloadProgress(0.999);
        QCOMPARE(resources.getResourceDownloadProgress(), 99);
        const QVariantList firstGroup{QVariantMap{{QStringLiteral("isDownloaded"), true}},
                                      QVariantMap{{QStringLiteral("isDownloaded"), false}}};
        // Wrapped in a QVariant so that the outer list holds one group, not the group's two items.
        // One downloaded item of the two, here the first, is enough for the status to be true.
        resources.setResources(QList<QVariant>{QVariant(firstGroup)});
        QVERIFY(resources.getResourcePackageStatus());
        resources.setResources({});
        QVERIFY(!resources.getResourcePackageStatus());
        // Role 257 is Qt::UserRole + 1.
        QCOMPARE(resources.roleNames().value(257), QByteArray("ArchiveFileName"));

        pgr::flipbarModel menu;
        QAbstractItemModelTester t2(&menu, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy header(&menu, &pgr::flipbarModel::toShowCloudHeaderChanged);
        menu.setToShowCloudHeader(true);
        // This setter too signals on each call, even when the value stays the same, hence the
        // count of 2.
        menu.setToShowCloudHeader(true);
        QCOMPARE(header.count(), 2);
        QVERIFY(!menu.data(menu.index(0), 257).isValid());
    }
};

QTEST_MAIN(TestViewModels)
#include "tst_viewmodels.moc"
