// The unit configuration of a Kitaboo book and its asset repository, on the
// fixture book installed as a local book.
#include "catalog/unit.h"
#include "catalog/volume.h"
#include "foundation/dbconfig.h"
#include "kitaboo/kitabooassetrepository.h"
#include "kitaboo/unitconfigkitaboo.h"
#include "tests/support/kitaboofixture.h"
#include "tests/support/logcapture.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

using pgr::test::KitabooFixtureFacts;

class TestUnitConfig : public QObject
{
    Q_OBJECT

private:
    // Owns the temporary user whose home folder holds the installed book. It is null between
    // cleanup() and the next init(), so packageFile() may be called only from within a test.
    std::unique_ptr<pgr::test::TempUser> m_user;
    // Filled by installKitabooFixture() in init(). Its units are in the order of
    // KitabooFixtureFacts::units(), so one index serves both lists.
    pgr::Volume m_volume;

    QString packageFile(const QString& name) const
    {
        return QDir(m_user->home()).absoluteFilePath(KitabooFixtureFacts::isbn() + QStringLiteral("/OPS/") + name);
    }
    // Replaces the whole table, so a test's XML must be complete in itself. The file is closed
    // when the function returns, which puts the bytes on disk before the lookup that follows reads
    // them.
    void writeBookToc(const QByteArray& bytes)
    {
        QFile file(packageFile(QStringLiteral("book_toc.xml")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // The index counts from 0 and must be that of an existing unit, since at() does not accept one
    // out of range.
    int unitId(int index) const { return m_volume.getUnits().at(index).getId(); }

private Q_SLOTS:
    // Qt Test runs this before every test function and every data row, and skips the test when a
    // check here fails. The user has to exist before the fixture is installed, because the book
    // goes into that user's home.
    void init()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
        QVERIFY(pgr::test::installKitabooFixture(&m_volume));
    }
    // Runs after failed tests too. Without the reset, the assignment in init() would construct the
    // next user while the previous one still existed.
    void cleanup() { m_user.reset(); }

    // --- Pages -----------------------------------------------------------------

    void findPage_data()
    {
        QTest::addColumn<QString>("src");
        // An index into the fixture's units, counted from 0, while the page column holds the page
        // number, counted from 1. In both, -1 stands for an empty id in the result.
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("page");
        QTest::newRow("unit 1") << QStringLiteral("page0002.xhtml") << 0 << 2;
        QTest::newRow("unit 2") << QStringLiteral("page0006.xhtml") << 1 << 6;
        QTest::newRow("unknown") << QStringLiteral("page0099.xhtml") << -1 << -1;
        // Differs from the existing page0001.xhtml in case alone, so a lookup that ignored case
        // would find page 1 here.
        QTest::newRow("exact only") << QStringLiteral("PAGE0001.xhtml") << -1 << -1;
    }
    void findPage()
    {
        QFETCH(QString, src);
        QFETCH(int, unit);
        QFETCH(int, page);
        UnitConfigKitaboo config(m_volume);
        const QPair<QString, QString> found = config.findPage(src);
        // The sign is tested before the index is used, as at(-1) would stop the program. The first
        // of the pair is the id of the unit, the second that of the page.
        QCOMPARE(found.first, unit < 0 ? QString() : KitabooFixtureFacts::units().at(unit));
        QCOMPARE(found.second, page < 0 ? QString() : KitabooFixtureFacts::page(page));
    }

    // A shared file gives the later page; a page in two ranges the first chapter;
    // a range without "-" is left out. Each call reads the file anew.
    void findPageOnOddTables()
    {
        UnitConfigKitaboo config(KitabooFixtureFacts::isbn());
        // "12" stands first, so it would win for page 12 if a lone number counted as a range. The
        // file a.xhtml is listed as 3 and as 15: the later entry counts, and 15 lies only in
        // 10-20. The file b.xhtml is 12, which lies in both 1-12 and 10-20; both ends of a range
        // belong to it.
        writeBookToc("<bookToc><chapters>"
                     "<chapter><uuid>single</uuid><pageRange>12</pageRange></chapter>"
                     "<chapter><uuid>first</uuid><pageRange>1-12</pageRange></chapter>"
                     "<chapter><uuid>second</uuid><pageRange>10-20</pageRange></chapter>"
                     "</chapters><pages>"
                     "<page src=\"a.xhtml\" uuid=\"pa\" sequenceNumber=\"3\"/>"
                     "<page src=\"a.xhtml\" uuid=\"pa-later\" sequenceNumber=\"15\"/>"
                     "<page src=\"b.xhtml\" uuid=\"pb\" sequenceNumber=\"12\"/>"
                     "</pages></bookToc>");
        // The outer parentheses are needed: without them the preprocessor would take the comma in
        // QPair<QString, QString> as one between macro arguments.
        QCOMPARE(config.findPage(QStringLiteral("a.xhtml")),
                 (QPair<QString, QString>(QStringLiteral("second"), QStringLiteral("pa-later"))));
        QCOMPARE(config.findPage(QStringLiteral("b.xhtml")),
                 (QPair<QString, QString>(QStringLiteral("first"), QStringLiteral("pb"))));
        // The same config object is used on, with a new table below it. That table has no pages at
        // all, yet 0 lies in 0-1, so the chapter is found while the page id stays empty.
        writeBookToc("<bookToc><chapters><chapter><uuid>zero</uuid><pageRange>0-1</pageRange></chapter>"
                     "</chapters></bookToc>");
        // An unknown file has sequence number 0.
        QCOMPARE(config.findPage(QStringLiteral("x")), (QPair<QString, QString>(QStringLiteral("zero"), QString())));
    }

    // A range is two numbers joined by "-", as the page structure reads it: an open
    // or a three-part range holds no page.
    void findPageSkipsMalformedRanges()
    {
        UnitConfigKitaboo config(KitabooFixtureFacts::isbn());
        // Read leniently, each of the first three ranges would hold page 15: up to 20, from 3 on,
        // and 1 to 20. They stand before the good one and the first match wins, so accepting any
        // of them would change the result. The spaces around 10-20 show that the text is trimmed.
        writeBookToc("<bookToc><chapters>"
                     "<chapter><uuid>open-start</uuid><pageRange>-20</pageRange></chapter>"
                     "<chapter><uuid>open-end</uuid><pageRange>3-</pageRange></chapter>"
                     "<chapter><uuid>three-parts</uuid><pageRange>1-20-30</pageRange></chapter>"
                     "<chapter><uuid>good</uuid><pageRange> 10-20 </pageRange></chapter>"
                     "</chapters><pages>"
                     "<page src=\"a.xhtml\" uuid=\"pa\" sequenceNumber=\"15\"/>"
                     "</pages></bookToc>");
        QCOMPARE(config.findPage(QStringLiteral("a.xhtml")),
                 (QPair<QString, QString>(QStringLiteral("good"), QStringLiteral("pa"))));
    }

    // Chapter records nested in one another, or far more than a book's: a file nested
    // deeper than any book's (280 KB of chapters in chapters) is not read; one within
    // is read in one walk, as deep and as many chapters as a table of contents goes.
    void hostileTables_data()
    {
        QTest::addColumn<QByteArray>("chapters");
        QTest::addColumn<int>("sequence"); // of the page looked up
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("page");
        // A part of the message that must be logged, expected also in the rows where the chapter
        // is found.
        QTest::addColumn<QString>("warning");
        // Chapter i holds the page of sequence number i + 1.
        const auto chapter = [](int i) {
            // The closing tag is left to the caller, which decides whether the chapters nest or
            // follow one another. For example, chapter(9) is u9 with the range 10-10.
            return "<chapter><uuid>u" + QByteArray::number(i) + "</uuid><pageRange>" + QByteArray::number(i + 1) + "-" +
                   QByteArray::number(i + 1) + "</pageRange>";
        };
        // All chapters are opened before the first is closed, so each one lies inside the one
        // before it.
        QByteArray deep;
        for (int i = 0; i < 4500; ++i)
            deep += chapter(i);
        deep += QByteArray("</chapter>").repeated(4500);
        // 40 chapters are within the 64 levels allowed for the file but beyond the 32 allowed for
        // chapters, so the file is read and only the walk through the chapters is cut short.
        QByteArray nested;
        for (int i = 0; i < 40; ++i)
            nested += chapter(i);
        nested += QByteArray("</chapter>").repeated(40);
        // Each chapter is closed at once: this table is broad, not deep, and meets the limit on
        // the number of chapters alone.
        QByteArray many;
        for (int i = 0; i < 20500; ++i)
            many += chapter(i) + "</chapter>";
        // The file as a whole is refused, so the page id is empty too, unlike in the rows below.
        QTest::newRow("4,500 nested chapters (280 KB)") << deep << 4500 << ""
                                                        << ""
                                                        << "nested deeper than 64 levels";
        // Page 10 belongs to chapter index 9, which is u9 and well within 32 levels. Cutting off
        // the deeper chapters does not lose those already read.
        QTest::newRow("40 nested chapters: an outer one") << nested << 10 << "u9"
                                                          << "gx"
                                                          << "deeper than 32 levels";
        // Page 40 belongs to u39, which the walk does not reach. The page list is separate from
        // the chapters, so the page id is still found.
        QTest::newRow("40 nested chapters: the innermost is too deep") << nested << 40 << ""
                                                                       << "gx"
                                                                       << "deeper than 32 levels";
        QTest::newRow("20,500 chapters: the first") << many << 1 << "u0"
                                                    << "gx"
                                                    << "more than 20000 chapters";
        // Page 20401 belongs to u20400, beyond the 20,000 chapters that are read. Again only the
        // unit is empty.
        QTest::newRow("20,500 chapters: past the 20,000th") << many << 20401 << ""
                                                            << "gx"
                                                            << "more than 20000 chapters";
    }
    void hostileTables()
    {
        QFETCH(QByteArray, chapters);
        QFETCH(int, sequence);
        QFETCH(QString, unit);
        QFETCH(QString, page);
        QFETCH(QString, warning);
        writeBookToc("<bookToc><chapters>" + chapters + "</chapters><pages><page src=\"x.xhtml\" uuid=\"gx\" " +
                     "sequenceNumber=\"" + QByteArray::number(sequence) + "\"/></pages></bookToc>");
        // Has to exist before the lookup, since the warning is logged while the table is read.
        pgr::test::LogCapture log;
        UnitConfigKitaboo config(KitabooFixtureFacts::isbn());
        QCOMPARE(config.findPage(QStringLiteral("x.xhtml")), (QPair<QString, QString>(unit, page)));
        QVERIFY(log.contains(warning));
    }

    void thumbnails()
    {
        UnitConfigKitaboo config(m_volume);
        QVERIFY(config.openVolume());
        // The two ids are answered independently, in the order given; the paths are relative to
        // the book folder.
        QCOMPARE(config.getThumbnailPath(KitabooFixtureFacts::page(1), KitabooFixtureFacts::page(6)),
                 (QPair<QString, QString>(QStringLiteral("OPS/images/thumbnails/page0001.png"),
                                          QStringLiteral("OPS/images/thumbnails/page0006.png"))));
        const QPair<QString, QString> same =
            config.getThumbnailPath(KitabooFixtureFacts::page(3), KitabooFixtureFacts::page(3));
        QCOMPARE(same.first, same.second);
        // An unknown page id gives an empty path rather than a guessed file name.
        QVERIFY(config.getThumbnailPath(QStringLiteral("nope"), QStringLiteral("nope")).first.isEmpty());
        // The paths are below the book folder.
        QVERIFY(QFile::exists(
            QDir(m_user->home()).absoluteFilePath(KitabooFixtureFacts::isbn() + QLatin1Char('/') + same.first)));
    }

    void pageStructures()
    {
        UnitConfigKitaboo config(m_volume);
        QVERIFY(config.openVolume());
        const QList<pgr::Unit> units = m_volume.getUnits();
        const pgr::DocStructure first = config.getDocStructure(units.at(0));
        QCOMPARE(first.getPageWithPgrId(KitabooFixtureFacts::page(4)).label(), QStringLiteral("4"));
        // The second unit starts on a right page: a blank page goes before it,
        // and one fills the spread after its last page.
        const pgr::DocStructure second = config.getDocStructure(units.at(1));
        // The four are a blank, page 5, page 6 and a blank. Code that counts a unit's pages
        // through this list therefore counts the blanks as well.
        QCOMPARE(second.getPages().size(), 4);
        QVERIFY(second.getPages().first().isEmpty());
        QVERIFY(second.getPages().last().isEmpty());
        QCOMPARE(second.getPages().at(1).pgrId(), KitabooFixtureFacts::page(5));
        pgr::Unit unit = units.at(1);
        // Static, so it needs no opened configuration, only the unit.
        QVERIFY(UnitConfigKitaboo::isPresent(unit));
    }

    void missingOrUnsafeTable()
    {
        // Removed before the config is made, so that neither the constructor nor openVolume() can
        // find the table.
        QVERIFY(QFile::remove(packageFile(QStringLiteral("book_toc.xml"))));
        pgr::test::LogCapture log;
        UnitConfigKitaboo config(m_volume);
        QVERIFY(!config.openVolume());
        QVERIFY(log.contains(QStringLiteral("Cannot open book_toc: ") + packageFile(QStringLiteral("book_toc.xml"))));
        // The lookups after a failed openVolume() give empty results, so a caller needs no check
        // of its own before asking.
        QCOMPARE(config.findPage(QStringLiteral("page0001.xhtml")), (QPair<QString, QString>()));
        QVERIFY(config.getDocStructure(m_volume.getUnits().first()).getPages().isEmpty());

        UnitConfigKitaboo climbing(QStringLiteral("../") + KitabooFixtureFacts::isbn());
        QVERIFY(!climbing.openVolume());
        QCOMPARE(climbing.findPage(QStringLiteral("page0001.xhtml")), (QPair<QString, QString>()));
    }

    // --- Asset repository ------------------------------------------------------

    void normalisation_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("normalised");
        // A path without "/OPS/" in it gets that prefix.
        QTest::newRow("relative") << QStringLiteral("audio/a1.mp3") << QStringLiteral("/OPS/audio/a1.mp3");
        // Normalising twice changes nothing, so a path may be passed through again.
        QTest::newRow("normalised") << QStringLiteral("/OPS/video/v.mp4") << QStringLiteral("/OPS/video/v.mp4");
        // "/OPS/" counts anywhere in the path, not only at its start, and what stands before it is
        // kept.
        QTest::newRow("inside") << QStringLiteral("pkg/OPS/x.pdf") << QStringLiteral("pkg/OPS/x.pdf");
        // The match is case-sensitive: "ops/" is taken as an ordinary folder and ends up below
        // "/OPS/".
        QTest::newRow("lower case") << QStringLiteral("ops/x.pdf") << QStringLiteral("/OPS/ops/x.pdf");
    }
    void normalisation()
    {
        QFETCH(QString, path);
        QFETCH(QString, normalised);
        QCOMPARE(KitabooAssetRepository::normalizeV4AssetPath(path), normalised);
    }

    void assetLookups()
    {
        const QString isbn = KitabooFixtureFacts::isbn();
        // On the raw path: found by its ending, not by its normalised form.
        QCOMPARE(KitabooAssetRepository::assetUuid(unitId(0), QStringLiteral("a1.mp3")), QStringLiteral("as-a1"));
        QCOMPARE(KitabooAssetRepository::assetUuid(unitId(0), QStringLiteral("audio/a1.mp3")), QStringLiteral("as-a1"));
        // The raw path does not end in the normalised one, so a caller must not normalise before
        // asking for the id.
        QVERIFY(KitabooAssetRepository::assetUuid(unitId(0), QStringLiteral("/OPS/audio/a1.mp3")).isEmpty());
        // The search stays within the given unit: a1.mp3 belongs to the first one.
        QVERIFY(KitabooAssetRepository::assetUuid(unitId(1), QStringLiteral("a1.mp3")).isEmpty());
        // The way back, from id to path, needs no unit and gives the normalised form, which
        // assetUuid() above does not accept.
        QCOMPARE(KitabooAssetRepository::assetPath(isbn, QStringLiteral("as-mappa")),
                 QStringLiteral("/OPS/documents/mappa.sme"));
        // Comparing whole maps also checks that there are no further keys. The asset is found only
        // with its own unit, as the next check shows with the other one.
        QCOMPARE(
            KitabooAssetRepository::getAssetData(isbn, QStringLiteral("as-a2"), KitabooFixtureFacts::units().at(1)),
            (QVariantMap{{QStringLiteral("path"), QStringLiteral("/OPS/audio/a2.mp3")},
                         {QStringLiteral("pagepgrid"), KitabooFixtureFacts::page(6)}}));
        QVERIFY(KitabooAssetRepository::getAssetData(isbn, QStringLiteral("as-a2"), KitabooFixtureFacts::units().at(0))
                    .isEmpty());
        // Maps path to id for one unit. The keys are normalised paths, unlike the raw ones
        // assetUuid() compares.
        const QHash<QString, QString> table =
            KitabooAssetRepository::chapterRepository(isbn, KitabooFixtureFacts::units().at(0));
        QCOMPARE(table.size(), 9);
        QCOMPARE(table.value(QStringLiteral("/OPS/video/v1.vtt")), QStringLiteral("as-vtt"));
        QCOMPARE(KitabooAssetRepository::assetName(unitId(1), QStringLiteral("VIDEOS")), QStringLiteral("Video"));
        QCOMPARE(KitabooAssetRepository::assetName(unitId(0), QStringLiteral("other")), QStringLiteral("documents"));
        // No kind matches: the folder of the unit's last asset.
        QCOMPARE(KitabooAssetRepository::assetName(unitId(1), QStringLiteral("nothing")), QStringLiteral("Video"));
    }

    void findResources_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("ids");
        // The asset is mappa.sme, so a type is not simply the ending of the file name.
        QTest::newRow("map") << QStringLiteral("map") << QStringList{QStringLiteral("as-mappa")};
        // The search starts from the first unit's id, yet as-a2 of the second is in the list: the
        // unit only tells which book to search.
        QTest::newRow("mp3 of every unit")
            << QStringLiteral("mp3")
            << QStringList{QStringLiteral("as-a1"), QStringLiteral("as-a2"), QStringLiteral("as-clipmp3")};
        QTest::newRow("vtt") << QStringLiteral("vtt") << QStringList{QStringLiteral("as-vtt")};
        QTest::newRow("none") << QStringLiteral("wav") << QStringList{};
    }
    void findResources()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, ids);
        const QVariantList list = KitabooAssetRepository::findResources(unitId(0), type);
        QStringList found;
        for (const QVariant& entry : list) {
            const QVariantMap map = entry.toMap();
            found.append(map.value(QStringLiteral("pgrid")).toString());
            QCOMPARE(map.value(QStringLiteral("resourceType")).toString(), type);
            QVERIFY(map.value(QStringLiteral("assetRelativePath")).toString().contains(QLatin1String("/OPS/")));
        }
        // Compares the order as well as the ids, which the fixed index 1 below relies on.
        QCOMPARE(found, ids);
        if (type == QLatin1String("mp3")) {
            // Entry 1 is as-a2. It must name its own unit, not the one the search was started
            // with, and page 6, as getAssetData() does.
            QCOMPARE(list.at(1).toMap().value(QStringLiteral("unitpgrid")).toString(),
                     KitabooFixtureFacts::units().at(1));
            QCOMPARE(list.at(1).toMap().value(QStringLiteral("pagepgrid")).toString(), KitabooFixtureFacts::page(6));
        }
    }

    // A repository nested 8,000 levels deep is not read, as one that is not well-formed.
    void deeplyNestedRepository()
    {
        QFile file(packageFile(QStringLiteral("asset_repository.xml")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Every tag is closed, so the XML is well-formed and the depth alone is the reason for
        // refusing it.
        file.write("<assets>" + QByteArray("<asset>").repeated(8000) + QByteArray("</asset>").repeated(8000) +
                   "</assets>");
        // The file object lives until the end of the test, so without this the bytes could still
        // be in its buffer when the repository is read.
        file.close();
        pgr::test::LogCapture log;
        // The caller gets a document without a root element, which findResources() then turns into
        // an empty list.
        QVERIFY(KitabooAssetRepository::parseRepoXml(KitabooFixtureFacts::isbn()).documentElement().isNull());
        QVERIFY(KitabooAssetRepository::findResources(unitId(0), QStringLiteral("mp3")).isEmpty());
        QVERIFY(log.contains(QStringLiteral("nested deeper than 64 levels")));
    }

    void noRepository()
    {
        // A book without a repository is no error for the lookups: each gives an empty list or
        // string.
        QVERIFY(QFile::remove(packageFile(QStringLiteral("asset_repository.xml"))));
        QVERIFY(KitabooAssetRepository::findResources(unitId(0), QStringLiteral("mp3")).isEmpty());
        QVERIFY(KitabooAssetRepository::assetPath(KitabooFixtureFacts::isbn(), QStringLiteral("as-a1")).isEmpty());
        QVERIFY(KitabooAssetRepository::assetName(unitId(0), QStringLiteral("audios")).isEmpty());
        QVERIFY(KitabooAssetRepository::parseRepoXml(QStringLiteral("../x")).isNull());
    }
};

// Qt Test finds the private slots, and the _data function belonging to each by its name, through
// the class's meta-object. As the class is defined in a .cpp file, the .moc include below has to
// supply that meta-object.
QTEST_MAIN(TestUnitConfig)
#include "tst_unitconfig.moc"
