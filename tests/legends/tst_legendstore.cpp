/*
 * Builds the legend store from small volume.xml files and checks what it answers and which buttons
 * it restyles. The store is a single shared object: create() reads the volume with the given id
 * and replaces what was there, and the lookups then answer from that build. So a test that needs
 * its own XML writes the file first, calls create() second and asks last. init() gives each test a
 * new user and an installed sample book, and cleanup() rebuilds the store so that nothing
 * registered by one test reaches the next.
 */
#include "content/contentreference.h"
#include "legends/legendbuttonitem.h"
#include "legends/legendcontroller.h"
#include "legends/legendindex.h"
#include "tests/content/samplebook.h"
#include "tests/support/hangbound.h"
#include "tests/support/testsupport.h"
#include "userdata/legend.h"
#include "userdata/pgdformat.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

using pgr::test::SampleBook;

// The legend store: entries by unit and page, colours, texts, and the restyling of
// the passages-panel buttons.
class TestLegendStore : public QObject
{
    Q_OBJECT

private:
    // Replaced in init() and dropped as the last step of cleanup(), after the store's rebuild, so
    // the rebuild still runs with a user in place.
    std::unique_ptr<pgr::test::TempUser> m_user;
    SampleBook m_book;

    // A volume description with the three units of the sample book and these legend
    // links; `tool` false leaves out the legend marker.
    QByteArray volumeXml(const QString& links, bool tool = true)
    {
        // All five values go into one arg() call, which fills the markers in a single pass, so a
        // percent sign inside `links` is not taken for another marker. The colour list holds the
        // single value ff0000, which the store hands back as "#ff0000".
        return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<volume version="3.1">
  <tools><tool>pen</tool>%1</tools>
  <toolSettings><colors>ff0000</colors></toolSettings>
  <legendIndex><menu><group>%2</group></menu></legendIndex>
  <legendLink>Scrivi la tua legenda</legendLink>
  <units>
    <unit pgrid="%3"/><unit pgrid="%4"/><unit pgrid="%5"/>
  </units>
</volume>)")
            .arg(tool ? QStringLiteral("<tool>legendIndex</tool>") : QString(), links, SampleBook::unitA(),
                 SampleBook::unitB(), SampleBook::unitC())
            .toUtf8();
    }

    // Stores the third unit, which the sample book leaves out of the catalogue.
    void addUnitC()
    {
        // A failing QVERIFY in a helper returns only from the helper: the test is marked as
        // failed, but the calling function runs on.
        pgr::Unit c;
        c.setPgrid(SampleBook::unitC());
        c.setDirName(SampleBook::unitC());
        c.setName(QStringLiteral("u03"));
        c.setUnitOrder(3);
        QVERIFY(m_book.volume.addUnit(c));
    }

    // Keeps the order of the entries, so a comparison with a list checks the order of the result
    // as well as its members.
    QList<int> ids(const QList<LegendIndex*>& entries)
    {
        QList<int> list;
        for (const LegendIndex* e : entries)
            list.append(e->getId().toInt());
        return list;
    }

private Q_SLOTS:
    void init()
    {
        // The user comes before the book, and the book before its selection. If a check fails
        // here, Qt Test does not run the test function.
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
        QVERIFY(m_book.install());
        pgr::ContentReference::getInstance().setSelectedBook(SampleBook::isbn());
    }
    void cleanup()
    {
        // The store outlives the test function, whose local buttons are already destroyed by now.
        LegendController::getInstance().create(m_book.volume.getId()); // drops the test's buttons
        m_user.reset();
    }

    void sampleBookColoursTextsAndGroups()
    {
        LegendController& store = LegendController::getInstance();
        store.create(m_book.volume.getId());
        QVERIFY(store.available());
        QCOMPARE(store.getColors(), (QList<QString>{"#ff0000", "#00ff00", "#0000ff"}));
        QCOMPARE(store.getGroupsData().size(), 2);
        QCOMPARE(store.getMetaInfo().value("legendPanelTitle").toString(), QStringLiteral("Legenda"));
        QVERIFY(!store.getMetaInfo().contains("legendLink"));
        // "1", "2", "3": the second unit, the third (not in the catalogue) and none: one entry.
        QVERIFY(store.getLegendIndex(0));
        // The unit part of a reference counts from zero, so "1" means the second unit, unit B.
        QCOMPARE(store.getLegendIndex(0)->getUnitRef(), SampleBook::unitB());
        QCOMPARE(store.getLegendIndex(0)->position(), QPoint(10, 20));
        QCOMPARE(store.getLegendIndex(0)->getIsbn(), SampleBook::isbn());
        // Ids 1 and 2 have links in the book but no usable unit, and such an id answers with null
        // instead of an entry.
        QVERIFY(!store.getLegendIndex(1));
        QVERIFY(!store.getLegendIndex(2));
    }

    void entriesByUnitAndPage()
    {
        addUnitC();
        // A reference reads "unit,page", both counted from zero: "2,0" is the first page of unit C
        // and "0,1" the second page of unit A. Ids follow the order of the links, so a has id 0
        // and f has id 5.
        QVERIFY(m_book.write("volume.xml", volumeXml(R"(<link x="5" y="6" openpage="2,0">a</link>)"
                                                     R"(<link openpage="2">b</link>)"
                                                     R"(<link openpage="">c</link>)"
                                                     R"(<link openpage="7,0">d</link>)"
                                                     R"(<link openpage="0,1">e</link>)"
                                                     R"(<link openpage="2,0,9">f</link>)")));
        LegendController& store = LegendController::getInstance();
        store.create(m_book.volume.getId());
        QVERIFY(store.available());

        // Entry f counts here too: in "2,0,9" the third field is ignored. Entry b names the same
        // unit but no page, so it stays out.
        QCOMPARE(ids(store.findLegends(SampleBook::unitC(), 0)), (QList<int>{0, 5}));
        QCOMPARE(store.findLegends(SampleBook::unitC(), 1), QList<LegendIndex*>{});
        // "2" (no page field) belongs to the third unit but to no page.
        QVERIFY(store.getLegendIndex(1));
        QCOMPARE(store.getLegendIndex(1)->getUnitRef(), SampleBook::unitC());
        // The loop starts at -1 so that an entry without a page cannot be found by asking for page
        // -1 either.
        for (int page = -1; page < 3; ++page)
            QVERIFY(!ids(store.findLegends(SampleBook::unitC(), page)).contains(1));
        // An empty reference: the first unit, no page.
        QCOMPARE(store.getLegendIndex(2)->getUnitRef(), SampleBook::unitA());
        QCOMPARE(store.findLegends(SampleBook::unitA(), 0), QList<LegendIndex*>{});
        // An unknown unit leaves a gap: the ids after it keep their numbers.
        QVERIFY(!store.getLegendIndex(3));
        // The link has neither x nor y, and both then count as 0.
        QCOMPARE(store.getLegendIndex(4)->position(), QPoint(0, 0));
        QCOMPARE(ids(store.findLegends(SampleBook::unitA(), 1)), QList<int>{4});
        // Exact comparison of the unit pgrid.
        QCOMPARE(store.findLegends(SampleBook::unitC().toUpper(), 0), QList<LegendIndex*>{});
    }

    // Large flat lists are read in a moment (the bound guards against a hang): 36,000
    // tools before the legend marker (72 s before) and twice as many, and as many links
    // spread over the units, each unit looked up once.
    void largeFlatLists_data()
    {
        QTest::addColumn<int>("tools");
        QTest::addColumn<int>("links");
        // Each row makes one list long and keeps the other short, so a slow row shows which of the
        // two readings is at fault.
        QTest::newRow("36,000 tools") << 36000 << 3;
        QTest::newRow("72,000 tools") << 72000 << 3;
        QTest::newRow("18,000 links") << 1 << 18000;
        QTest::newRow("36,000 links") << 1 << 36000;
    }
    void largeFlatLists()
    {
        QFETCH(int, tools);
        QFETCH(int, links);
        addUnitC();
        QString linkXml;
        // Units repeat every 3 links and pages every 7. Link 17999, for example, gets x 17999 and
        // the reference "2,2", as 17999 leaves 2 in both divisions.
        for (int i = 0; i < links; ++i)
            linkXml += QStringLiteral("<link x=\"%1\" openpage=\"%2,%3\">l</link>").arg(i).arg(i % 3).arg(i % 7);
        QByteArray xml = volumeXml(linkXml);
        // The pen element stands before the legend marker in the template, so the copies push the
        // marker to the end of a long list and the reader must pass them all to find it.
        xml.replace("<tool>pen</tool>", QByteArray("<tool>pen</tool>").repeated(tools));
        QVERIFY(m_book.write("volume.xml", xml));
        LegendController& store = LegendController::getInstance();
        pgr::test::WorkClock clock;
        clock.start();
        store.create(m_book.volume.getId());
        // Only create() lies between the start of the clock and this check; building and writing
        // the XML is not measured.
        QVERIFY2(clock.elapsed() < pgr::test::hangBoundMs(), qPrintable(QString::number(clock.elapsed()) + " ms"));
        QVERIFY(store.available());
        // With unit C added, all three units exist and no link leaves a gap, so the last link has
        // the id links - 1. For 3, 18000 and 36000 links that index leaves 2 when divided by 3,
        // which selects unit C.
        QCOMPARE(store.getLegendIndex(links - 1)->getUnitRef(),
                 QList<QString>({SampleBook::unitA(), SampleBook::unitB(), SampleBook::unitC()}).at((links - 1) % 3));
        QCOMPARE(store.getColors(), QList<QString>{QStringLiteral("#ff0000")});
    }

    void withoutTheMarkerTheStoreIsEmpty()
    {
        // The link itself is good, since "0,0" is the first page of unit A. The missing marker
        // alone makes the store empty.
        QVERIFY(m_book.write("volume.xml", volumeXml(R"(<link openpage="0,0">a</link>)", false)));
        LegendController& store = LegendController::getInstance();
        store.create(m_book.volume.getId());
        QVERIFY(!store.available());
        QCOMPARE(store.findLegends(SampleBook::unitA(), 0), QList<LegendIndex*>{});
        QVERIFY(store.getColors().isEmpty());
        QVERIFY(!store.getLegendIndex(0));
    }

    void unknownVolumeLeavesTheStoreEmpty()
    {
        LegendController& store = LegendController::getInstance();
        // The first build fills the store, so that the checks after the failed one can tell a
        // cleared store from one that was never filled.
        store.create(m_book.volume.getId());
        QVERIFY(store.available());
        // An id with no volume makes create() throw a QString. The old contents are gone even so:
        // a caller that catches it finds an empty store, not the previous book.
        QVERIFY_THROWS_EXCEPTION(QString, store.create(m_book.volume.getId() + 100));
        QVERIFY(!store.available());
        QVERIFY(store.getColors().isEmpty());
    }

    void entriesStayValidAcrossRebuilds()
    {
        LegendController& store = LegendController::getInstance();
        store.create(m_book.volume.getId());
        // A rebuild makes new entries and does not free the old ones, so code that holds a pointer
        // across create() can still read it. The pointer then shows the old build, not the current
        // one.
        LegendIndex* held = store.getLegendIndex(0);
        QVERIFY(held);
        store.create(m_book.volume.getId());
        QVERIFY(store.getLegendIndex(0) != held);
        QCOMPARE(held->getUnitRef(), SampleBook::unitB()); // still readable
    }

    void buttonsRestyledOnlyWithTheLegendProperty()
    {
        LegendController& store = LegendController::getInstance();
        store.create(m_book.volume.getId());
        LegendButtonItem legendButton;
        // The three buttons separate the two conditions for a restyle: this one has the matching
        // id and the legend property, the second has only the id, and the third has the property
        // with another id.
        legendButton.setProperty("legendId", "0");
        legendButton.setProperty("legend", true);
        LegendButtonItem entryButton;
        entryButton.setProperty("legendId", "0");
        entryButton.setStyleSheet("background-color: #585757; color:#FFFFFF;");
        LegendButtonItem otherEntry;
        otherEntry.setProperty("legendId", "2");
        otherEntry.setProperty("legend", true);
        otherEntry.setStyleSheet("x");
        store.addLegendButtonItem(&legendButton);
        store.addLegendButtonItem(&entryButton);
        store.addLegendButtonItem(&otherEntry);

        // No text is stored yet for entry 0, which gives the colour #4a4a4a. Once a text is saved,
        // the same call gives #666666.
        store.updateLegendButtonStatus(0);
        QCOMPARE(legendButton.styleSheet(), QStringLiteral("background-color: #4a4a4a; color:#FFFFFF;"));
        QCOMPARE(entryButton.styleSheet(), QStringLiteral("background-color: #585757; color:#FFFFFF;"));
        QCOMPARE(otherEntry.styleSheet(), QStringLiteral("x"));

        pgr::Legend text;
        text.setPgrId("L1");
        text.setColor("#ff0000");
        // The book and the legend id tie the record to entry 0. The id is text here, while
        // updateLegendButtonStatus() takes a number.
        text.setIsbn(SampleBook::isbn());
        text.setLegendId("0");
        text.setText("verbi");
        QVERIFY(text.save());
        store.updateLegendButtonStatus(0);
        QCOMPARE(legendButton.styleSheet(), QStringLiteral("background-color: #666666; color:#FFFFFF;"));
        QCOMPARE(entryButton.styleSheet(), QStringLiteral("background-color: #585757; color:#FFFFFF;"));

        // A rebuild forgets the buttons.
        store.create(m_book.volume.getId());
        // A style that the store does not set: if the button were still registered, the update
        // would overwrite it.
        legendButton.setStyleSheet("y");
        store.updateLegendButtonStatus(0);
        QCOMPARE(legendButton.styleSheet(), QStringLiteral("y"));
    }

    // An import of an export file restyles the registered buttons of its legends; a
    // button whose panel is gone is skipped.
    void importRestylesAndSkipsDeletedButtons()
    {
        LegendController& store = LegendController::getInstance();
        store.create(m_book.volume.getId());
        pgr::Legend text;
        text.setPgrId("L1");
        text.setColor("#00ff00");
        text.setIsbn(SampleBook::isbn());
        text.setLegendId("0");
        text.setText("nomi");
        QVERIFY(text.save());
        // The export is written before the buttons are registered, so the style checked at the end
        // comes from the import.
        const QString file = m_user->path() + QStringLiteral("/export.pgd");
        QVERIFY(pgdFormat::exportToFile(file));

        // Made on the heap so that it can be deleted while still registered. It is registered
        // ahead of `kept`, which must be restyled even though a dead button stands before it.
        auto* gone = new LegendButtonItem;
        gone->setProperty("legendId", "0");
        gone->setProperty("legend", true);
        LegendButtonItem kept;
        kept.setProperty("legendId", "0");
        kept.setProperty("legend", true);
        store.addLegendButtonItem(gone);
        store.addLegendButtonItem(&kept);
        delete gone;

        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        // The reader works on a device the test has already opened, and `in` must outlive it.
        pgdFormat reader(&in);
        QVERIFY(reader.readAll());
        // The test never calls updateLegendButtonStatus() here: reading the file is enough to
        // restyle the button.
        QCOMPARE(kept.styleSheet(), QStringLiteral("background-color: #666666; color:#FFFFFF;"));
    }
};

// The class is declared in a source file, so its moc output has to be included below it in the
// same file.
QTEST_MAIN(TestLegendStore)
#include "tst_legendstore.moc"
