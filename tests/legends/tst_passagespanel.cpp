/*
 * Drives a LegendIndexMenu built from a small sample book and checks its button order, styles,
 * search and signals. Before each test init() installs the book and gives the LegendIndexOpener
 * singleton a FakeReading, whose page pair says what is on show; create() then fills the panel.
 * Tests that need other entries install another index before they build their panel. The helpers
 * find buttons by caption and by position, so the order of panel.buttons() is itself part of what
 * is checked, and signal spies record what a click asks for.
 */
#include "legends/legendbuttonitem.h"
#include "legends/legendcontroller.h"
#include "legends/legendindexmenu.h"
#include "legends/legendindexopener.h"
#include "tests/legends/legendfixture.h"
#include "userdata/legend.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolBox>

using pgr::test::FakeReading;
using pgr::test::LegendBook;
using pgr::test::SampleBook;

// The passages index panel: its pages and buttons, the search, and what a click on
// an entry or a legend button asks for.
class TestPassagesPanel : public QObject
{
    Q_OBJECT

    LegendBook m_book;
    // Owned here while the opener singleton gets only the raw pointer, so it has to live for the
    // whole test body. Tests set its pages before they click.
    std::unique_ptr<FakeReading> m_reading;

    // The buttons of the panel by text, in order ("" for spacers and unknown legends).
    QStringList texts(const LegendIndexMenu& panel)
    {
        QStringList list;
        for (const LegendButtonItem* button : panel.buttons())
            list.append(button->textItem());
        return list;
    }

    // Gives null when fewer than nth + 1 buttons carry the text. The count goes down only on a
    // text match, because && skips nth-- for the other buttons.
    LegendButtonItem* button(const LegendIndexMenu& panel, const QString& text, int nth = 0)
    {
        for (LegendButtonItem* b : panel.buttons()) {
            if (b->textItem() == text && nth-- == 0)
                return b;
        }
        return nullptr;
    }

    // The legend button of the entry with that text: the button right after it.
    LegendButtonItem* legendOf(const LegendIndexMenu& panel, const QString& entry)
    {
        const QList<LegendButtonItem*> list = panel.buttons();
        // An entry that isn't found is looked up as null and gives -1, which the bounds check
        // below turns into null again. In the sample book "Passato" is at 4, so its legend button
        // is the one at 5.
        const int at = int(list.indexOf(button(panel, entry)));
        return at >= 0 && at + 1 < list.size() ? list.at(at + 1) : nullptr;
    }

    QStringList visibleTexts(const LegendIndexMenu& panel)
    {
        QStringList list;
        for (const LegendButtonItem* b : panel.buttons()) {
            // isHidden() is true only for a button that was hidden itself. isVisible() would also
            // be false for buttons on a tool box page that is not the current one. Spacers become
            // "-" to tell them from mute legend buttons, whose text is empty too.
            if (!b->isHidden())
                list.append(b->property("spacer").isValid() ? QStringLiteral("-") : b->textItem());
        }
        return list;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_book.install());
        m_reading = std::make_unique<FakeReading>();
        LegendIndexOpener::getInstance().setup(m_reading.get());
    }
    void cleanup()
    {
        m_book.release();
        m_reading.reset();
    }

    void onePagePerGroupWithEveryEntry()
    {
        LegendIndexMenu panel;
        QVERIFY(!panel.isVisible());
        QCOMPARE(panel.form()->panelTitle->text(), QStringLiteral("Indice dei brani"));
        QCOMPARE(panel.form()->searchLabel->placeholderText(), QStringLiteral("Cerca fra i brani"));
        // The constructor sets up the fixed texts only; the pages appear with create().
        QCOMPARE(panel.form()->toolBox->count(), 0);
        panel.create();
        QCOMPARE(panel.form()->toolBox->count(), 2);
        QCOMPARE(panel.form()->toolBox->itemText(0), QStringLiteral("Verbi"));
        QCOMPARE(panel.form()->toolBox->itemText(1), QStringLiteral("Nomi"));
        // Title, then per entry: entry, legend button, spacer. The entry of a unit the
        // catalogue lacks gets a mute legend button and no spacer.
        QCOMPARE(texts(panel), (QStringList{"TEMPI", "Presente", "Il mio significato", "", "Passato",
                                            "Il mio significato", "", "NOMI PROPRI", "Perduto", "", "Comuni",
                                            "Il mio significato", ""}));
        LegendButtonItem* title = panel.buttons().at(0);
        QCOMPARE(title->styleSheet(), QStringLiteral("color: #f5a623;margin-top:3px"));
        LegendButtonItem* entry = button(panel, "Presente");
        // Ids follow the order of the entries across both groups: "Presente" 0, "Passato" 1,
        // "Comuni" 3. The unresolved "Perduto" gets no id, yet its place, 2, is not given to the
        // next entry.
        QCOMPARE(entry->property("legendId").toString(), QStringLiteral("0"));
        QCOMPARE(entry->property("openpage").toString(), QStringLiteral("0,0"));
        QCOMPARE(entry->property("unit").toString(), SampleBook::unitA());
        QCOMPARE(entry->cursor().shape(), Qt::PointingHandCursor);
        LegendButtonItem* legend = legendOf(panel, "Presente");
        QVERIFY(legend->property("legend").toBool());
        QCOMPARE(legend->styleSheet(), QStringLiteral("background-color: #585757; color:#FFFFFF;"));
        LegendButtonItem* lost = button(panel, "Perduto");
        QVERIFY(!lost->property("legendId").isValid());
        // With no spacer behind it, the mute button carries the bottom margin in its own style.
        QCOMPARE(legendOf(panel, "Perduto")->styleSheet(),
                 QStringLiteral("background-color: #585757; color:#FFFFFF;margin-bottom:10px"));
        // The entry after the unresolved one keeps its own id.
        QCOMPARE(button(panel, "Comuni")->property("legendId").toString(), QStringLiteral("3"));
        QCOMPARE(legendOf(panel, "Comuni")->property("legendId").toString(), QStringLiteral("3"));
    }

    void aSecondCreateLeavesOneSet()
    {
        LegendIndexMenu panel;
        panel.create();
        panel.create();
        QCOMPARE(panel.form()->toolBox->count(), 2);
        // Two titles, three entries with three buttons each and the unresolved one with two make 2
        // + 9 + 2 = 13. The list holds the new set at once, even while the old buttons still exist
        // as children.
        QCOMPARE(panel.buttons().size(), 13);
        // The earlier pages go once the event loop runs again.
        QTRY_COMPARE(panel.findChildren<LegendButtonItem*>().size(), 13);
    }

    // An entry that opens another unit has the panel rebuilt while its own press is still
    // being handled: its page goes only afterwards.
    void rebuiltFromItsOwnEntry()
    {
        m_reading->pages = {1, 2};
        LegendIndexMenu panel;
        panel.create();
        // Sender and receiver live in one thread, so create() runs directly inside the emit, and
        // therefore inside the mouse handling of the clicked entry.
        connect(&panel, &LegendIndexMenu::openPageRequested, &panel, &LegendIndexMenu::create);
        // A QPointer turns null when the button is deleted, so the test can tell "no longer
        // listed" from "gone".
        QPointer<LegendButtonItem> entry = button(panel, "Passato");
        QVERIFY(entry);
        QSignalSpy pages(&panel, &LegendIndexMenu::openPageRequested);
        QTest::mouseClick(entry, Qt::LeftButton);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(panel.form()->toolBox->count(), 2);
        QCOMPARE(panel.buttons().size(), 13);
        // Right after the click the old entry has left the list but may not be destroyed yet,
        // since its own event handler was still on the stack during the rebuild. The QTRY below
        // runs the event loop that lets the deletion happen.
        QVERIFY(!panel.buttons().contains(entry.data()));
        QTRY_VERIFY(entry.isNull());
        QCOMPARE(panel.findChildren<LegendButtonItem*>().size(), 13);
    }

    void legendButtonWithAUserText()
    {
        pgr::Legend text;
        text.setPgrId(QStringLiteral("L1"));
        text.setColor(QStringLiteral("#ff0000"));
        text.setIsbn(SampleBook::isbn());
        // Id 1 is "Passato", so only that legend button may change its look; "Presente" has to
        // keep the plain style.
        text.setLegendId(QStringLiteral("1"));
        text.setText(QStringLiteral("passato remoto"));
        QVERIFY(text.save());
        LegendIndexMenu panel;
        panel.create();
        // The background marks that a text exists and is not the colour saved with it: the record
        // says #ff0000, the button shows #666666.
        QCOMPARE(legendOf(panel, "Passato")->styleSheet(), QStringLiteral("background-color: #666666; color:#FFFFFF;"));
        QCOMPARE(legendOf(panel, "Presente")->styleSheet(), QStringLiteral("background-color: #585757; color:#FFFFFF;"));
        // The store restyles the registered legend buttons.
        text.setText(QString());
        QVERIFY(text.save());
        LegendController::getInstance().updateLegendButtonStatus(1);
        // A record whose text was emptied has a look of its own, different from the #585757 of an
        // entry without a record.
        QCOMPARE(legendOf(panel, "Passato")->styleSheet(), QStringLiteral("background-color: #4a4a4a; color:#FFFFFF;"));
    }

    void searchShowsWholeSections_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("shown");
        // A match anywhere in a section shows all of it, from title to last spacer, so the
        // expected lists are whole sections: "PASS" matches only "Passato" but brings "Presente"
        // along.
        const QStringList verbi{"TEMPI", "Presente", "Il mio significato", "-", "Passato", "Il mio significato", "-"};
        const QStringList nomi{"NOMI PROPRI", "Perduto", "", "Comuni", "Il mio significato", "-"};
        QTest::newRow("empty") << QString() << verbi + nomi;
        QTest::newRow("capitals find an entry") << QStringLiteral("PASS") << verbi;
        QTest::newRow("a title") << QStringLiteral("propri") << nomi;
        // The caption on the legend buttons is searched as well. Both sections have such a button,
        // so both stay.
        QTest::newRow("the legend caption") << QStringLiteral("il mio") << verbi + nomi;
        QTest::newRow("nothing") << QStringLiteral("zzz") << QStringList{};
    }
    void searchShowsWholeSections()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, shown);
        LegendIndexMenu panel;
        panel.create();
        panel.show();
        // QLineEdit emits textChanged only when the text differs, so setting an empty text on an
        // empty field would filter nothing. No sample text contains an "x", which means the
        // sections must come back after being filtered out.
        panel.form()->searchLabel->setText(QStringLiteral("x"));
        panel.form()->searchLabel->setText(search);
        QCOMPARE(visibleTexts(panel), shown);
    }

    void sectionsNumberedByTitles()
    {
        // Replaces the index that init() installed, so it has to come before create(). The entry
        // ahead of the first title falls in section 0, and each title starts the next one: "Primo"
        // 1, "Secondo" 2 together with "due".
        QVERIFY(m_book.install(QStringLiteral(R"(<group title="A"><link openpage="0,0">uno</link>)"
                                              R"(<title>Primo</title><title>Secondo</title>)"
                                              R"(<link openpage="0,1">due</link></group>)")));
        LegendIndexMenu panel;
        panel.create();
        QCOMPARE(button(panel, "uno")->property("groupLinkId").toInt(), 0);
        QCOMPARE(button(panel, "PRIMO")->property("groupLinkId").toInt(), 1);
        QCOMPARE(button(panel, "SECONDO")->property("groupLinkId").toInt(), 2);
        QCOMPARE(button(panel, "due")->property("groupLinkId").toInt(), 2);
        panel.show();
        // Section 1 is a title without entries and is filtered like the others. Titles are shown
        // in capitals, so the lower case search also has to ignore case.
        panel.filterItems(QStringLiteral("secondo"));
        QCOMPARE(visibleTexts(panel), (QStringList{"SECONDO", "due", "Il mio significato", "-"}));
    }

    // A legend button of an entry on page index 11 ("3,11" is the 12th source page):
    // with that page on show the window opens, otherwise the page is asked for.
    void legendButtonOpensTheWindowOrThePage_data()
    {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("right");
        QTest::addColumn<bool>("window");
        QTest::newRow("12 and 13 on show") << 12 << 13 << true;
        QTest::newRow("11 and 12 on show") << 11 << 12 << true;
        // The entry has index 11, which is page 12. This pair contains the number 11 but not the
        // page, so comparing the index without adding one would wrongly open the window here.
        QTest::newRow("10 and 11 on show") << 10 << 11 << false;
    }
    void legendButtonOpensTheWindowOrThePage()
    {
        QFETCH(int, left);
        QFETCH(int, right);
        QFETCH(bool, window);
        // Both entries share page index 11 and differ in the unit, so the signal shows which one
        // was used. "vicino" comes second and has legend id 1.
        QVERIFY(m_book.install(QStringLiteral(R"(<group title="A"><link openpage="3,11">lontano</link>)"
                                              R"(<link openpage="1,11">vicino</link></group>)")));
        m_reading->pages = {left, right};
        LegendIndexMenu panel;
        panel.create();
        QSignalSpy shows(&panel, &LegendIndexMenu::showLegend);
        QSignalSpy pages(&panel, &LegendIndexMenu::openPageRequested);
        QSignalSpy closes(&panel, &LegendIndexMenu::doclose);
        LegendButtonItem* legend = legendOf(panel, "vicino");
        QVERIFY(legend);
        QTest::mouseClick(legend, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        if (window) {
            QCOMPARE(shows.size(), 1);
            QCOMPARE(shows.first().at(0).toInt(), 1);
            // The window gets the click position in screen coordinates, not relative to the
            // button.
            QCOMPARE(shows.first().at(1).toPoint(), legend->mapToGlobal(QPoint(5, 5)));
            QCOMPARE(pages.size(), 0);
            QCOMPARE(closes.size(), 0);
        } else {
            QCOMPARE(shows.size(), 0);
            QCOMPARE(pages.size(), 1);
            QCOMPARE(pages.first(), (QList<QVariant>{int(m_book.book.b.getId()), 12, 1, false}));
            // Asking for the page also asks to close the panel; opening the window leaves the
            // panel as it is.
            QCOMPARE(closes.size(), 1);
        }
    }

    void entryAlwaysAsksForThePage()
    {
        // Page 2, where "Passato" leads, is already on show. Its legend button would open the
        // window here, but the entry itself still asks for the page.
        m_reading->pages = {1, 2};
        LegendIndexMenu panel;
        panel.create();
        QSignalSpy shows(&panel, &LegendIndexMenu::showLegend);
        QSignalSpy pages(&panel, &LegendIndexMenu::openPageRequested);
        QTest::mouseClick(button(panel, "Passato"), Qt::LeftButton);
        QCOMPARE(shows.size(), 0);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages.first(), (QList<QVariant>{int(m_book.book.a.getId()), 2, 1, false}));
    }

    void spacersMuteButtonsAndPagelessEntriesDoNothing()
    {
        // The first link names no page and the second one names a unit that does not resolve.
        QVERIFY(m_book.install(QStringLiteral(R"(<group title="A"><link openpage="1">senza pagina</link>)"
                                              R"(<link openpage="7,0">perso</link></group>)")));
        LegendIndexMenu panel;
        panel.create();
        QSignalSpy shows(&panel, &LegendIndexMenu::showLegend);
        QSignalSpy pages(&panel, &LegendIndexMenu::openPageRequested);
        QSignalSpy closes(&panel, &LegendIndexMenu::doclose);
        // The loop presses everything but the pageless entry, including the title, the spacers and
        // both legend buttons; the entry follows on its own below.
        for (LegendButtonItem* b : panel.buttons()) {
            if (b->textItem() != QLatin1String("senza pagina"))
                QTest::mouseClick(b, Qt::LeftButton);
        }
        QTest::mouseClick(button(panel, "senza pagina"), Qt::LeftButton);
        QCOMPARE(shows.size() + pages.size() + closes.size(), 0);
    }

    void closeButtonAsksToClose()
    {
        LegendIndexMenu panel;
        QSignalSpy closes(&panel, &LegendIndexMenu::doclose);
        QTest::mouseClick(panel.form()->closeButton, Qt::LeftButton);
        QCOMPARE(closes.size(), 1);
    }
};

QTEST_MAIN(TestPassagesPanel)
#include "tst_passagespanel.moc"
