/*
 * Drives a tools palette through its two child lists and checks which tools get an entry and in
 * which list, what a click does, and how heights, scroll bars and font size adapt. init() builds a
 * new palette for each test on a window that all tests share, and cleanup() deletes it. A test
 * hands over configs built by paletteTools(), then reads the lists back or asks the Globals
 * singleton for the current tool. That singleton outlives the palette, so init() resets its
 * current tool before a test starts.
 */
#include "catalog/toolconfig.h"
#include "foundation/globals.h"
#include "rightbar/toolswidget.h"
#include "tests/rightbar/palettefit.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

// Name and colours are set before setupConfig(), so both are in place when the config is built.
pgr::ToolConfig paletteTool(const QString& name, const QList<QString>& colours = {})
{
    pgr::ToolConfig tool;
    tool.setName(name);
    tool.setColors(colours);
    tool.setupConfig();
    return tool;
}

// All tools share the same two colours, so in the tests only the names and their order make a
// difference.
QList<pgr::ToolConfig> paletteTools(const QStringList& names)
{
    QList<pgr::ToolConfig> tools;
    for (const QString& name : names)
        tools.append(paletteTool(name, {QStringLiteral("cc0000"), QStringLiteral("0000ff")}));
    return tools;
}

// A copy of what a list item shows. type is the item's own type number, which the palette uses as
// the tool's index in listedTools(), not as a row.
struct PaletteEntry
{
    QString text;
    int type;
};

QList<PaletteEntry> entries(const QListWidget* list)
{
    QList<PaletteEntry> result;
    for (int row = 0; row < list->count(); ++row)
        result.append({list->item(row)->text(), list->item(row)->type()});
    return result;
}

// visualItemRect() answers in viewport coordinates, so the click must go to the viewport and not
// to the list itself. The row has to be laid out and in view, or the centre of its rectangle lies
// outside the visible part.
void clickEntry(QListWidget* list, int row)
{
    const QRect rect = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

} // namespace

class TestToolsWidget : public QObject
{
    Q_OBJECT

private:
    QWidget m_screen;
    ToolsWidget* m_palette = nullptr;
    // Found by object name on each call, so no pointer is kept from a palette that cleanup() has
    // deleted. Renaming a list in the widget makes the lookup return null.
    QListWidget* toolsList() const { return m_palette->findChild<QListWidget*>(QStringLiteral("toolsList")); }
    QListWidget* restList() const { return m_palette->findChild<QListWidget*>(QStringLiteral("restList")); }

private Q_SLOTS:
    // The program's own font, as start-up registers it.
    void initTestCase()
    {
        // addApplicationFont() returns -1 when it can't load a font, and ids from 0 upwards
        // otherwise.
        QVERIFY(QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/IBMPlexSans-Bold.ttf")) >= 0);
        QVERIFY(QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/IBMPlexSans-Regular.ttf")) >= 0);
    }
    void init()
    {
        // The window is a member and keeps its size between tests; labelsFit() makes it 900 high,
        // so the size is set again here.
        m_screen.resize(900, 700);
        // From the second test on, the window is already visible, and Qt does not show a child
        // added to a visible parent by itself. Tests that need a visible palette therefore call
        // show() on it.
        m_palette = new ToolsWidget(&m_screen);
        m_screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_screen));
        // No test clicks a tool called "select", so the first click in a test is a real change of
        // the current tool.
        Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
    }
    void cleanup()
    {
        // Deleting the child also takes it off the window's child list, so the window won't delete
        // it a second time.
        delete m_palette;
        m_palette = nullptr;
    }

    // Image, media and audio get no entry and no row number; actions go below the line.
    void listsTheBooksTools()
    {
        m_palette->setToolConfigs(
            paletteTools({"pen", "image", "hiliter", "media", "delete", "audio", "gum", "print"}));
        const QList<PaletteEntry> tools = entries(toolsList());
        QCOMPARE(tools.size(), 3);
        QCOMPARE(tools.at(0).text, QStringLiteral("  MATITA"));
        QCOMPARE(tools.at(1).text, QStringLiteral("  EVIDENZIATORE"));
        QCOMPARE(tools.at(2).text, QStringLiteral("  GOMMA"));
        // Numbers run over both lists in the order given, after the three skipped tools are
        // dropped: pen 0, hiliter 1, delete 2, gum 3, print 4. The upper list therefore shows 0,
        // 1, 3 and the lower one 2, 4.
        QCOMPARE(tools.at(0).type, 0);
        QCOMPARE(tools.at(1).type, 1);
        QCOMPARE(tools.at(2).type, 3);
        const QList<PaletteEntry> rest = entries(restList());
        QCOMPARE(rest.size(), 2);
        QCOMPARE(rest.at(0).text, QStringLiteral("  CANCELLA TUTTO"));
        QCOMPARE(rest.at(0).type, 2);
        QCOMPARE(rest.at(1).text, QStringLiteral("  STAMPA"));
        QCOMPARE(rest.at(1).type, 4);
        QStringList listed;
        for (const pgr::ToolConfig& tool : m_palette->listedTools())
            listed.append(tool.getName());
        QCOMPARE(listed, QStringList({"pen", "hiliter", "delete", "gum", "print"}));
        // 5 + 50 per entry.
        QCOMPARE(toolsList()->height(), 155);
        QCOMPARE(restList()->height(), 105);
        QCOMPARE(toolsList()->iconSize(), QSize(26, 26));
        QCOMPARE(toolsList()->item(0)->sizeHint(), QSize(180, 40));
    }

    // A name without a label still gets an entry in the upper list. Its text is just the two
    // spaces that lead the other labels too.
    void unknownToolKeepsItsIcon()
    {
        m_palette->setToolConfigs({paletteTool(QStringLiteral("lasso"))});
        QCOMPARE(toolsList()->count(), 1);
        QCOMPARE(toolsList()->item(0)->text(), QStringLiteral("  "));
        QVERIFY(!toolsList()->item(0)->icon().isNull());
    }

    // A click makes a copy of the entry's tool, with its options, the current tool.
    void clickSetsTheTool_data()
    {
        QTest::addColumn<bool>("rest");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("type");
        QTest::newRow("pen") << false << "pen"
                             << "  MATITA" << 0;
        // print is row 0 of the lower list but second among the listed tools, hence type 1.
        QTest::newRow("print") << true << "print"
                               << "  STAMPA" << 1;
    }
    void clickSetsTheTool()
    {
        QFETCH(bool, rest);
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(int, type);
        m_palette->setToolConfigs(paletteTools({"pen", "print"}));
        // Two lists of 5 + 50 = 55 and the 23 between need 133, so at 600 both entries are in view
        // for the click.
        m_palette->resize(200, 600);
        m_palette->show();
        QListWidget* list = rest ? restList() : toolsList();
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), text);
        QCOMPARE(list->item(0)->type(), type);

        // The spy starts after the tools are set, so it counts the click's signal alone.
        QSignalSpy changed(Globals::getInstance(), &Globals::currentToolChanged);
        clickEntry(list, 0);
        QCOMPARE(changed.size(), 1);
        const pgr::ToolConfig current = Globals::getInstance()->getCurrentTool();
        QCOMPARE(current.getName(), name);
        // type serves as the index here; using the row would compare print with pen.
        QCOMPARE(current.getConfigGroups(), m_palette->listedTools().at(type).getConfigGroups());
    }

    // The mark follows the last pick in the upper list; the actions never take it.
    void clickMarksTheEntry()
    {
        m_palette->setToolConfigs(paletteTools({"pen", "hiliter", "print"}));
        m_palette->resize(200, 600);
        m_palette->show();
        const QColor normal(88, 87, 87);
        const QColor selected(116, 116, 116);
        clickEntry(toolsList(), 0);
        QCOMPARE(toolsList()->item(0)->background().color(), selected);
        clickEntry(toolsList(), 1);
        QCOMPARE(toolsList()->item(0)->background().color(), normal);
        QCOMPARE(toolsList()->item(1)->background().color(), selected);
        // Picking an action changes the current tool but leaves the mark on hiliter, so the marked
        // entry and the current tool can differ.
        clickEntry(restList(), 0);
        QCOMPARE(Globals::getInstance()->getCurrentTool().getName(), QStringLiteral("print"));
        QCOMPARE(toolsList()->item(1)->background().color(), selected);
        QCOMPARE(restList()->item(0)->background().style(), Qt::NoBrush);
    }

    // Below both lists' heights + 23 the upper list gets the rest and scrolls.
    void resizeFitsTheLists_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("scrolls");
        QTest::addColumn<int>("toolsHeight");
        // tools: 5 + 6 * 50 = 305, rest: 5 + 2 * 50 = 105; 305 + 105 + 23 = 433.
        QTest::newRow("short") << 300 << true << 300 - 105 - 23;
        // One pixel short: 304 remain for 305 of entries, which is enough to turn the scroll bar
        // on.
        QTest::newRow("just below") << 432 << true << 432 - 105 - 23;
        QTest::newRow("exact") << 433 << false << 305;
        QTest::newRow("tall") << 800 << false << 305;
    }
    void resizeFitsTheLists()
    {
        QFETCH(int, height);
        QFETCH(bool, scrolls);
        QFETCH(int, toolsHeight);
        // delete and print go to the lower list, the other six stay in the upper one.
        m_palette->setToolConfigs(paletteTools({"pen", "hiliter", "box", "line", "arrow", "gum", "delete", "print"}));
        m_palette->resize(200, height);
        QCOMPARE(toolsList()->verticalScrollBarPolicy(), scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        QCOMPARE(toolsList()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(toolsList()->height(), toolsHeight);
        QCOMPARE(restList()->height(), 105);
        QCOMPARE(m_palette->size(), QSize(200, height));
    }

    // Every label is whole, whichever family the palette's font resolves to and
    // whether the upper list scrolls or not; a wide family shrinks the entries, the
    // palette's own keeps them as large as they fit.
    void labelsFit_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("height");
        // initTestCase() registers the first family; the others depend on the machine, and their
        // rows are skipped where they are missing.
        const QStringList families = {QStringLiteral("IBM Plex Sans"), QStringLiteral("DejaVu Sans"),
                                      QStringLiteral("DejaVu Serif"), QStringLiteral("DejaVu Sans Mono")};
        for (const QString& family : families) {
            QTest::newRow(qPrintable(family + QStringLiteral(", all shown"))) << family << 800;
            QTest::newRow(qPrintable(family + QStringLiteral(", scrolling"))) << family << 300;
        }
    }
    void labelsFit()
    {
        QFETCH(QString, family);
        QFETCH(int, height);
        if (!QFontDatabase::hasFamily(family))
            QSKIP(qPrintable(family + QStringLiteral(" is not on this machine")));
        // The family stands in for the palette's own, at the weight it is drawn with.
        for (QListWidget* list : {toolsList(), restList()}) {
            // Only the family is replaced in a copy of the list's font, so weight and other
            // settings stay. This comes before setToolConfigs(), so the entries are built with the
            // family under test.
            QFont font = list->font();
            font.setFamilies({family});
            list->setFont(font);
        }
        // Fourteen tools need at most 14 * 50 + 2 * 5 + 23 = 733, so 800 shows them all and 300
        // has to scroll.
        m_palette->setToolConfigs(paletteTools({"pen", "hiliter", "box", "circle", "line", "arrow", "gum", "clipping",
                                                "mediaclipping", "textarea", "note", "linker", "delete", "print"}));
        m_screen.resize(900, 900);
        m_palette->resize(200, height);
        m_palette->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_palette));
        // QFontInfo tells which font is really used, while QFont only repeats the request, so a
        // silent substitute is noticed here.
        QCOMPARE(QFontInfo(toolsList()->font()).family(), family);
        QCOMPARE(toolsList()->verticalScrollBar()->isVisible(), height < 600);
        // One size serves both lists, so a label that is too wide in either of them shrinks both.
        QCOMPARE(toolsList()->font(), restList()->font());
        for (QListWidget* list : {toolsList(), restList()}) {
            const QStringList cut = pgr::test::cutEntries(list);
            QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
        }
        // Taken before the probe below enlarges the fonts. Spaces in the family turn into
        // underscores, as in palette_DejaVu_Sans_800.
        pgr::test::keepPicture(m_palette->grab().toImage(),
                               QStringLiteral("palette_%1_%2").arg(family).arg(height).replace(' ', '_'));
        QVERIFY(toolsList()->font().pointSizeF() <= 14);
        QVERIFY(toolsList()->font().pointSizeF() >= 8);
        // No smaller than it has to be: half a point more cuts a label.
        if (toolsList()->font().pointSizeF() < 14) {
            // At 14, the upper limit, there is nothing to prove. Below it, say at 11.5, the lists
            // are set to 12 and at least one label in either list must be cut. The enlarged font
            // goes away with the palette in cleanup().
            QFont larger = toolsList()->font();
            larger.setPointSizeF(larger.pointSizeF() + 0.5);
            QListWidget* lists[] = {toolsList(), restList()};
            bool cut = false;
            for (QListWidget* list : lists) {
                list->setFont(larger);
                cut = cut || !pgr::test::cutEntries(list).isEmpty();
            }
            QVERIFY(cut);
        }
    }
};

// Widgets and fonts need the QApplication that this macro creates.
QTEST_MAIN(TestToolsWidget)
#include "tst_toolswidget.moc"
