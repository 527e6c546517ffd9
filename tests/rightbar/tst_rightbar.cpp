/*
 * Drives a RightBarWidget with real mouse clicks and checks what appears on screen, which signals
 * go out and what becomes the current tool. Before each test init() installs a sample book,
 * generates a library from it and selects it; makeBar() then builds a screen with the bar on its
 * right edge. Test and bar meet through shared objects: Globals holds the current tool and the
 * library, ContentReference the selected book. Clips and tool configurations that a test needs are
 * mostly added before makeBar(), and cleanup() takes things down in the reverse order of their
 * dependence.
 */
#include "clipsfixture.h"
#include "foundation/globals.h"
#include "legends/legendbuttonitem.h"
#include "legends/legendcontroller.h"
#include "legends/legendhost.h"
#include "legends/legendindexmenu.h"
#include "legends/legendindexopener.h"
#include "legends/legendwidget.h"
#include "library/library.h"
#include "rightbar/clipswidget.h"
#include "rightbar/clipthumbwidget.h"
#include "rightbar/optionswidget.h"
#include "rightbar/otherbookthumb.h"
#include "rightbar/rightbarwidget.h"
#include "rightbar/toolswidget.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/screencheck.h"
#include "tests/support/scriptedresponder.h"

#include <QBoxLayout>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using pgr::test::ClipsFixture;
using pgr::test::SampleBookFacts;

namespace {

// QIcon has no equality operator, so icons are compared by the pixels they render. Both sides must
// ask for the same size, or equal icons would give different images.
QImage iconImage(const QIcon& icon)
{
    return icon.pixmap(QSize(26, 26)).toImage();
}

// The path must name a resource that loads: an icon without a picture renders to a null image, and
// two null images compare equal.
bool showsIcon(const QPushButton* button, const QString& path)
{
    return iconImage(button->icon()) == iconImage(QIcon(path));
}

// The names come back sorted, so the expected lists in the tests are alphabetical and say nothing
// about the order in the bar.
QStringList visibleButtons(const RightBarWidget& bar)
{
    QStringList names;
    const QList<QPushButton*> buttons = bar.findChildren<QPushButton*>();
    for (const QPushButton* button : buttons) {
        // isVisibleTo() asks whether the button would show if the bar did, so the answer does not
        // depend on the bar's own window being on screen.
        if (button->isVisibleTo(&bar))
            names.append(button->objectName());
    }
    names.sort();
    return names;
}

QString currentTool()
{
    return Globals::getInstance()->getCurrentTool().getName();
}

// Saves a picture of the screen when PGR_GRAB_DIR names a folder.
void grabScreen(QWidget* screen, const QString& name)
{
    const QString folder = qEnvironmentVariable("PGR_GRAB_DIR");
    // With the variable unset or empty the tests write no pictures and skip the extra event
    // processing below.
    if (folder.isEmpty())
        return;
    // Widgets just added to a layout show from the event loop.
    QCoreApplication::processEvents();
    // The result of save() is ignored, so a folder that cannot be written does not fail a test.
    screen->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// The reading area under the bar, for the legend window.
class LegendArea : public QWidget, public LegendHost
{
public:
    using QWidget::QWidget;
    // The area offers itself as parent, which is why passagesIndex() can expect the legend window
    // to be its direct child.
    QWidget* legendParent() override { return this; }
    void refreshLegendButtons(int) override {}
    QPair<int, int> getCurrentPages() override { return pages; }
    QPair<int, int> pages{1, 2};
};

} // namespace

// QtTest runs init() before and cleanup() after each test function, and again for each row of a
// _data() table, so no test relies on what another one left behind.
class TestRightBar : public QObject
{
    Q_OBJECT

private:
    // Screen 1000 x 700; the bar at its right edge from y 30 down.
    static constexpr int kWidth = 1000;
    // The popups are expected to be as tall as the whole screen, not as the part below kBarTop:
    // from y 30 they reach 730, 30 pixels past the bottom edge.
    static constexpr int kHeight = 700;
    static constexpr int kBarTop = 30;

    // The order of these members matters if they are destroyed without cleanup(): C++ goes
    // backwards, so the screen goes before the library, and the fixture last.
    std::unique_ptr<ClipsFixture> m_clips;
    pgr::Volume m_volume;
    std::unique_ptr<Library> m_library;
    std::unique_ptr<QWidget> m_screen;
    // Not owned here: the bar is a child of m_screen and is deleted with it, so this pointer must
    // be cleared whenever the screen is reset.
    RightBarWidget* m_bar = nullptr;

    // Needs the library and the selected book from init(), because the bar takes its book while it
    // is being built. It also leaves "select" as the current tool, so a test picks its own tool
    // after this call. A failed QVERIFY in here returns only from this helper, not from the test
    // that called it.
    void makeBar()
    {
        m_screen = std::make_unique<QWidget>();
        m_screen->resize(kWidth, kHeight);
        m_screen->setStyleSheet(QStringLiteral("background-color:#ffffff"));
        m_bar = new RightBarWidget(m_screen.get());
        // The bar covers x 950 to 1000 and y 30 to 700, so popups that open against it have their
        // right edge at 950.
        m_bar->setGeometry(kWidth - 50, kBarTop, 50, kHeight - kBarTop);
        m_screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
        // Placed once more now that the window is exposed and the bar has its final geometry,
        // which the expected popup rectangles are worked out from.
        m_bar->doPopupPositioning();
    }
    // Gives null for a name the bar does not have, and needs makeBar() to have run.
    QPushButton* button(const char* name) const { return m_bar->findChild<QPushButton*>(QLatin1String(name)); }
    void reloadLibrary()
    {
        // Needed after a volume is added or changed, since the library built in init() does not
        // know about it.
        m_library->generateBooks();
        // Objects released with deleteLater() would otherwise wait for an event loop to run; this
        // deletes them at once.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The book's configuration of a tool, as the bar keeps it.
    pgr::ToolConfig bookTool(const QString& name) const { return m_bar->toolSettings().value(name); }
    // A tool picked as from the palette.
    void pick(const QString& name) { Globals::getInstance()->setCurrentTool(bookTool(name)); }
    // The y of a button of the bar in the screen.
    int screenY(QPushButton* b) const { return b->mapTo(m_screen.get(), QPoint(0, 0)).y(); }

private Q_SLOTS:
    // Each step builds on the one before: the book must be installed before generateBooks() can
    // find it, and the library and selected book must be in place before a test builds the bar. If
    // the QVERIFY fails, QtTest skips the test function.
    void init()
    {
        m_clips = std::make_unique<ClipsFixture>();
        QVERIFY(pgr::test::installSampleBook(&m_volume));
        m_library = std::make_unique<Library>();
        m_library->generateBooks();
        Globals::library = m_library.get();
        pgr::ContentReference::getInstance().setSelectedBook(SampleBookFacts::isbn());
        // A tool other than "select", so that finding "select" after makeBar() shows that the bar
        // set it.
        Globals::getInstance()->setCurrentTool(QStringLiteral("pen"));
    }
    void cleanup()
    {
        // The screen goes first and takes the bar with it, while the library and the global
        // pointer to it are still valid.
        m_screen.reset();
        m_bar = nullptr;
        // Cleared before the library is destroyed, so the global does not point to a deleted
        // object in between.
        Globals::library = nullptr;
        m_library.reset();
        // Widgets and other objects waiting for deletion are finished off while the fixture still
        // exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_clips.reset();
        Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
    }

    // Built with the reader's selected book, the bar offers its tools; setVolume
    // starts from "select".
    void setUpForTheSampleBook()
    {
        makeBar();
        // No setVolume() has been called yet: the volume comes from the book that init() selected.
        QCOMPARE(m_bar->volume().getIsbn(), SampleBookFacts::isbn());
        QCOMPARE(currentTool(), QStringLiteral("select"));
        QStringList names;
        for (const pgr::ToolConfig& tool : m_bar->toolPalette()->listedTools())
            names.append(tool.getName());
        // The order counts here as well as the content; paletteAndPick() relies on "pen" being the
        // first row.
        QCOMPARE(names, QStringList({"pen", "hiliter", "box", "line", "arrow", "gum", "textarea", "note", "clipping",
                                     "linker"}));
        // Moves away from "select" first, so that the check after setVolume() can tell a reset
        // from a tool that was left alone.
        pick(QStringLiteral("pen"));
        m_bar->setVolume(m_volume);
        QCOMPARE(currentTool(), QStringLiteral("select"));
        QVERIFY(showsIcon(button("toolButton"), QStringLiteral(":/icons/Arrow_cursor_over.png")));
        // Its one glossary and its media; help and search as the form shows them; no
        // automatic index in the store and no extra content besides help, so no
        // extra contents.
        QCOMPARE(visibleButtons(*m_bar), QStringList({"bookmarkButton", "glossaryButton", "helpButton",
                                                      "mediaNavigatorButton", "searchButton", "toolButton",
                                                      "toolsButton"}));
        grabScreen(m_screen.get(), QStringLiteral("rightbar-select"));
    }

    // A book in the "kitaboo" format gets a reduced set of buttons with a spacer, and 14 tools
    // where the sample book lists 10.
    void kitabooBook()
    {
        const pgr::Volume kitaboo = ClipsFixture::addVolume(QStringLiteral("9788800000909"), false);
        // The record is read back from the store before it is changed and saved, and the library
        // is then rebuilt from the store.
        pgr::Volume record = pgr::Volume().findByIsbn(kitaboo.getIsbn()).first();
        record.setBookFormat(QStringLiteral("kitaboo"));
        QVERIFY(record.save());
        reloadLibrary();
        makeBar();
        // The search button is switched on beforehand, so its absence from the list below is the
        // work of setVolume().
        m_bar->showSearchButton();
        m_bar->setVolume(record);
        QCOMPARE(visibleButtons(*m_bar), QStringList({"bookmarkButton", "spacerButton", "toolButton", "toolsButton"}));
        QCOMPARE(m_bar->toolPalette()->listedTools().size(), 14);
        QCOMPARE(currentTool(), QStringLiteral("select"));
        // Going back to an ordinary book must undo the special layout, since the same bar serves
        // one book after another.
        m_bar->setVolume(m_volume);
        QVERIFY(!button("spacerButton")->isVisibleTo(m_bar));
    }

    // A volume whose book the library does not hold: no tools, no book buttons.
    void bookNotInTheLibrary()
    {
        makeBar();
        pick(QStringLiteral("pen"));
        // Added after the library was generated and without reloadLibrary(), so the volume exists
        // while the library has no book for it.
        const pgr::Volume absent = ClipsFixture::addVolume(QStringLiteral("9788800000808"), false);
        QVERIFY(!m_library->getBook(absent.getIsbn()));
        m_bar->setVolume(absent);
        QCOMPARE(currentTool(), QStringLiteral("select"));
        QVERIFY(m_bar->toolSettings().isEmpty());
        QVERIFY(m_bar->toolPalette()->listedTools().isEmpty());
        const QStringList plain{"bookmarkButton", "helpButton", "searchButton", "toolButton", "toolsButton"};
        QCOMPARE(visibleButtons(*m_bar), plain);
        // Even with "pen" as the current tool no option button appears: the bar has no
        // configuration to take groups from, and the same five buttons stay.
        Globals::getInstance()->setCurrentTool(QStringLiteral("pen"));
        QCOMPARE(visibleButtons(*m_bar), plain);
    }

    // The tool button toggles between "select" and "hand", and from another tool such as "pen" it
    // leads back to "select". The icon column is that of the tool arrived at, not of the one left.
    void toolButtonSwitches_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("icon");
        QTest::newRow("select") << "select"
                                << "hand"
                                << ":/icons/Drag_over.png";
        QTest::newRow("hand") << "hand"
                              << "select"
                              << ":/icons/Arrow_cursor_over.png";
        QTest::newRow("pen") << "pen"
                             << "select"
                             << ":/icons/Arrow_cursor_over.png";
    }
    void toolButtonSwitches()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, icon);
        makeBar();
        // Set after makeBar(), because building the bar resets the tool to "select".
        Globals::getInstance()->setCurrentTool(from);
        QTest::mouseClick(button("toolButton"), Qt::LeftButton);
        QCOMPARE(currentTool(), to);
        QVERIFY(showsIcon(button("toolButton"), icon));
    }

    // The palette opens at the bar's left edge, 200 x H; a pick closes it and shows
    // the tool with its option buttons.
    void paletteAndPick()
    {
        makeBar();
        QTest::mouseClick(button("toolsButton"), Qt::LeftButton);
        ToolsWidget* palette = m_bar->toolPalette();
        QVERIFY(palette->isVisible());
        // The left edge is 1000 - 50 - 200 = 750, so the palette ends at 950, where the bar
        // begins.
        QCOMPARE(palette->geometry(), QRect(kWidth - 50 - 200, kBarTop, 200, kHeight));
        QVERIFY(showsIcon(button("toolsButton"), QStringLiteral(":/icons/Tools_over.png")));
        grabScreen(m_screen.get(), QStringLiteral("rightbar-palette"));

        auto* list = palette->findChild<QListWidget*>(QStringLiteral("toolsList"));
        // An item view takes its mouse events on the viewport, and visualItemRect() is in viewport
        // coordinates, so the click has to go there and not to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(list->item(0)).center());
        QCOMPARE(currentTool(), QStringLiteral("pen"));
        QVERIFY(!palette->isVisible());
        QVERIFY(showsIcon(button("toolsButton"), QStringLiteral(":/icons/Tools.png")));
        QCOMPARE(iconImage(button("toolButton")->icon()), iconImage(bookTool(QStringLiteral("pen")).getIcon()));
        // The pen has two groups of options, hence buttons 1 and 2 but not 3.
        QVERIFY(button("toolconf1Button")->isVisibleTo(m_bar));
        QVERIFY(button("toolconf2Button")->isVisibleTo(m_bar));
        QVERIFY(!button("toolconf3Button")->isVisibleTo(m_bar));

        // The pick has already closed the palette, so the first click opens it again and the
        // second one closes it.
        QTest::mouseClick(button("toolsButton"), Qt::LeftButton);
        QTest::mouseClick(button("toolsButton"), Qt::LeftButton);
        QVERIFY(!palette->isVisible());
    }

    // Up to four option buttons; a fifth group gets none.
    void optionButtons_data()
    {
        QTest::addColumn<int>("groups");
        QTest::addColumn<int>("shown");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("two") << 2 << 2;
        QTest::newRow("four") << 4 << 4;
        QTest::newRow("five") << 5 << 4;
    }
    void optionButtons()
    {
        QFETCH(int, groups);
        QFETCH(int, shown);
        makeBar();
        pgr::ToolConfig tool;
        tool.setName(QStringLiteral("box"));
        // Builds groups "group0", "group1" and so on with two items each; with groups at 0 the
        // loop does not run and the tool has no options at all.
        for (int g = 0; g < groups; ++g) {
            tool.setupConfig(QStringLiteral("group%1").arg(g), QStringLiteral("a"), QStringLiteral("Fill_0"));
            tool.setupConfig(QStringLiteral("group%1").arg(g), QStringLiteral("b"), QStringLiteral("Fill_100"));
        }
        // Created after makeBar(), so updates sent while the bar was being built are not counted.
        QSignalSpy updated(m_bar, &RightBarWidget::updateView);
        Globals::getInstance()->setCurrentTool(tool);
        QCOMPARE(updated.size(), 1);
        // The bar still knows all the groups; only the buttons stop at four. With five groups the
        // list has 5 entries while buttons 1 to 4 show.
        QCOMPARE(m_bar->optionGroups().size(), groups);
        for (int n = 1; n <= 4; ++n)
            QCOMPARE(m_bar->optionButton(n)->isVisibleTo(m_bar), n <= shown);
        // The sample book has a "box" of its own with four groups, so a count of 0, 2 or 5 shows
        // that the bar replaced its stored configuration with the tool just set.
        QCOMPARE(m_bar->toolSettings().value(QStringLiteral("box")).getConfigGroups().size(), groups);
    }

    // A strip of three options: 176 wide, frame 156, ids 0 1 2, centred on its button,
    // against the bar; its button again closes it.
    void optionsStrip()
    {
        makeBar();
        pick(QStringLiteral("box"));
        // Button n stands for the group at index n - 1, so button 2 opens "fill".
        QCOMPARE(m_bar->optionGroups(), QStringList({"color", "fill", "border", "border_color"}));
        QPushButton* fill = m_bar->optionButton(2);
        QTest::mouseClick(fill, Qt::LeftButton);
        OptionsWidget* strip = m_bar->optionPopup(2);
        QVERIFY(strip);
        QVERIFY(strip->isVisible());
        QCOMPARE(strip->group(), QStringLiteral("fill"));
        // Three options of 50 pixels take 150 of the frame's 156, and the strip is 20 wider than
        // its frame.
        QCOMPARE(strip->size(), QSize(176, 50));
        QCOMPARE(strip->frame()->width(), 156);
        const QList<QPushButton*> options = strip->frame()->findChildren<QPushButton*>();
        QCOMPARE(options.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(options.at(i)->property("id").toInt(), i);
            QCOMPARE(options.at(i)->size(), QSize(50, 50));
        }
        // The strip starts at x 1000 - 50 - 176 = 774 and ends at the bar. Its y is shifted by
        // half the difference in height: a button 40 high would put the strip 5 pixels above the
        // button's top.
        QCOMPARE(strip->pos(), QPoint(kWidth - 50 - 176, screenY(fill) + (fill->height() - 50) / 2));
        grabScreen(m_screen.get(), QStringLiteral("rightbar-options"));

        // Closing happens in two stages: the bar forgets the strip and hides it at once, but the
        // object is destroyed later from the event loop. QPointer turns null then, where the plain
        // pointer would dangle.
        QPointer<OptionsWidget> closing(strip);
        QTest::mouseClick(fill, Qt::LeftButton);
        QVERIFY(!m_bar->optionPopup(2));
        QVERIFY(!closing->isVisible());
        QTRY_VERIFY(closing.isNull());
        for (int n = 1; n <= 4; ++n)
            QVERIFY(!m_bar->optionPopup(n));

        // Opening another strip closes the open one.
        QTest::mouseClick(m_bar->optionButton(3), Qt::LeftButton);
        QTest::mouseClick(m_bar->optionButton(2), Qt::LeftButton);
        QVERIFY(!m_bar->optionPopup(3));
        QVERIFY(m_bar->optionPopup(2));
    }

    // The pen's second colour goes to its button and the current tool; the next
    // setVolume brings the book's options back.
    void chooseAnOption()
    {
        makeBar();
        pick(QStringLiteral("pen"));
        QTest::mouseClick(m_bar->optionButton(1), Qt::LeftButton);
        OptionsWidget* strip = m_bar->optionPopup(1);
        QVERIFY(strip);
        QCOMPARE(strip->group(), QStringLiteral("color"));
        QCOMPARE(strip->frame()->findChildren<QPushButton*>().size(), 4);
        // Created after pick(), which changes the tool too, so the count covers only the click on
        // the option.
        QSignalSpy changed(Globals::getInstance(), &Globals::currentToolChanged);
        QTest::mouseClick(strip->frame()->findChildren<QPushButton*>().at(1), Qt::LeftButton);

        // One choice gives exactly one change of tool, and it closes the strip without a second
        // click on its button.
        QCOMPARE(changed.size(), 1);
        QVERIFY(!m_bar->optionPopup(1));
        const pgr::ToolConfig current = Globals::getInstance()->getCurrentTool();
        QCOMPARE(current.getName(), QStringLiteral("pen"));
        // The choice has to reach two places: the current tool, and the bar's own settings that
        // pick() reads the next time the pen is taken.
        QCOMPARE(current.getSelectedConfigItem(QStringLiteral("color")), QStringLiteral("0000ff"));
        QCOMPARE(bookTool(QStringLiteral("pen")).getSelectedConfigItem(QStringLiteral("color")),
                 QStringLiteral("0000ff"));
        QCOMPARE(iconImage(m_bar->optionButton(1)->icon()),
                 iconImage(current.getSelectedConfigIcon(QStringLiteral("color"))));
        // Compared with the configuration stored for the volume, which the choice did not alter;
        // equal icons would mean the button still showed the old colour.
        QVERIFY(iconImage(m_bar->optionButton(1)->icon()) !=
                iconImage(
                    pgr::ToolConfig(m_volume.getToolConfigs().first()).getSelectedConfigIcon(QStringLiteral("color"))));

        // The settings are read anew from the volume, so the chosen "0000ff" gives way to the
        // stored "ff0000".
        m_bar->setVolume(m_volume);
        pick(QStringLiteral("pen"));
        QCOMPARE(Globals::getInstance()->getCurrentTool().getSelectedConfigItem(QStringLiteral("color")),
                 QStringLiteral("ff0000"));
    }

    // Option button 1 of a clip tool shows the count and toggles the clips panel.
    void clipTools_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::newRow("clipping") << "clipping";
        QTest::newRow("mediaclipping") << "mediaclipping";
    }
    void clipTools()
    {
        QFETCH(QString, tool);
        const bool images = tool == QLatin1String("clipping");
        // Clips cut from the sample book's pages.
        for (const char* page : {"thumbs/unita1@2x.jpg", "thumbs/unita3.jpg"}) {
            // addClip() creates the clip, and the loop then saves a page picture under the clip's
            // id, so the panel shows real content.
            const pgr::Annotation clip = ClipsFixture::addClip(SampleBookFacts::isbn(), QSize(300, 200));
            const QImage picture(QDir(SampleBookFacts::source()).filePath(QLatin1String(page)));
            QVERIFY(!picture.isNull());
            QVERIFY(
                picture.save(pgr::ResourceManager().getClipDir().filePath(clip.getPgrId() + QStringLiteral(".png"))));
        }
        ClipsFixture::addClip(ClipsFixture::kOther);
        ClipsFixture::addMediaClip(SampleBookFacts::isbn(), QStringLiteral("audio"), QStringLiteral("Lettura"));
        // The sample book has no media capture tool of its own.
        QVERIFY(m_volume.addToolConfig(QStringLiteral("mediaclipping"), {}));
        makeBar();
        // Takes the configuration that the bar holds, so the tool must have been added to the
        // volume before makeBar().
        pick(tool);

        QPushButton* counter = m_bar->optionButton(1);
        QVERIFY(counter->isVisibleTo(m_bar));
        // The counter takes in clips from other books too: two from the sample book and one from
        // kOther make 3. The media clip is counted apart from them.
        QCOMPARE(counter->text(), images ? QStringLiteral("3") : QStringLiteral("1"));
        QVERIFY(counter->icon().isNull());
        // The picture is a style sheet background and not an icon, which leaves the button's text
        // free for the number.
        QVERIFY(counter->styleSheet().contains(QStringLiteral("background-image:url(:/icons/Risorse.png)")));

        ClipsWidget* panel = images ? m_bar->clipsPanel() : m_bar->mediaClipsPanel();
        QSignalSpy callout(m_bar, &RightBarWidget::forceCloseCallout);
        QTest::mouseClick(counter, Qt::LeftButton);
        QCOMPARE(callout.size(), 1);
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->geometry(), QRect(kWidth - 50 - 200, kBarTop, 200, kHeight));
        // A clip tool uses button 1 for its panel, so no options strip may open beside it.
        QVERIFY(!m_bar->optionPopup(1));
        // The panel lists only the selected book's clips, so it has 2 entries where the counter
        // says 3.
        QCOMPARE(panel->clipsLayout()->count(), images ? 2 : 1);
        grabScreen(m_screen.get(), QStringLiteral("rightbar-") + tool);

        QTest::mouseClick(counter, Qt::LeftButton);
        QVERIFY(!panel->isVisible());
        QVERIFY(!m_bar->optionPopup(1));

        // Another tool takes the counter's look away.
        pick(QStringLiteral("pen"));
        // The button is shared with the options of other tools, so both the number and the style
        // sheet have to go, or the pen's colour button would keep them.
        QVERIFY(counter->text().isEmpty());
        QVERIFY(counter->styleSheet().isEmpty());
    }

    // The other-books view shows the covers of the books the clips were cut from.
    void otherBooksShowCovers()
    {
        ClipsFixture::addClip(ClipsFixture::kListed);
        ClipsFixture::addClip(SampleBookFacts::isbn());
        makeBar();
        pick(QStringLiteral("clipping"));
        // The selection moves to kListed after the bar is built, which turns the sample book into
        // the "other" one. The clip of kListed belongs to the selected book now and gets no cover,
        // hence the single entry below.
        pgr::ContentReference::getInstance().setSelectedBook(ClipsFixture::kListed);
        QTest::mouseClick(m_bar->optionButton(1), Qt::LeftButton);
        ClipsWidget* panel = m_bar->clipsPanel();
        QTest::mouseClick(panel->folderButton(), Qt::LeftButton);
        QCOMPARE(panel->clipsLayout()->count(), 1);
        // The same layout holds clip thumbnails or book covers depending on the view, so the cast
        // also checks that the panel has switched.
        auto* book = qobject_cast<OtherBookThumb*>(panel->clipsLayout()->itemAt(0)->widget());
        QVERIFY(book);
        QCOMPARE(book->getVolumeIsbn(), SampleBookFacts::isbn());
        // A tall cover is shown whole, 120 high.
        QCOMPARE(book->cover().height(), 120);
        QVERIFY(book->cover().width() <= 120);
        grabScreen(m_screen.get(), QStringLiteral("rightbar-otherbooks"));
    }

    // Each deletion refreshes the counter 220 ms later, on its own timer.
    void deletionsRefreshTheCounter()
    {
        for (int i = 0; i < 4; ++i)
            ClipsFixture::addClip(SampleBookFacts::isbn());
        makeBar();
        pick(QStringLiteral("clipping"));
        QPushButton* counter = m_bar->optionButton(1);
        QCOMPARE(counter->text(), QStringLiteral("4"));
        QTest::mouseClick(counter, Qt::LeftButton);
        ClipsWidget* panel = m_bar->clipsPanel();
        QVERIFY(panel->isVisible());

        pgr::test::ScriptedResponder answers;
        QSignalSpy deleted(m_bar, &RightBarWidget::clipDeleted);
        QList<QTimer*> timers;
        // Deletes the clip at a row and records any counter timer not seen before. The timers are
        // therefore listed in the order of the deletions: the first deletion's at 0, the second's
        // at 1.
        const auto deleteAt = [&](int row) {
            // The answer is queued before the click, because the question comes up while the click
            // is being handled.
            answers.answerNext(QMessageBox::Yes);
            auto* thumb = qobject_cast<ClipThumbWidget*>(panel->clipsLayout()->itemAt(row)->widget());
            QTest::mouseClick(thumb->findChild<QPushButton*>(QStringLiteral("deleteButton")), Qt::LeftButton);
            const QList<QTimer*> all = m_bar->findChildren<QTimer*>(QStringLiteral("clipCounterTimer"));
            for (QTimer* timer : all) {
                if (!timers.contains(timer))
                    timers.append(timer);
            }
        };
        deleteAt(0);
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(timers.size(), 1);
        QCOMPARE(timers.first()->interval(), 220);
        QSignalSpy firstFired(timers.first(), &QTimer::timeout);
        // Mark the counter after the first refresh, so the second one shows.
        connect(timers.first(), &QTimer::timeout, this, [counter] { counter->setText(QStringLiteral("-")); });
        // Shorter than the 220 ms interval, so the second deletion normally falls while the first
        // timer is still running; the two then fire about 100 ms apart.
        QTest::qWait(100);
        deleteAt(1);
        QCOMPARE(deleted.size(), 2);
        QCOMPARE(timers.size(), 2);
        QSignalSpy secondFired(timers.at(1), &QTimer::timeout);
        // On a slow machine the first refresh may come before the second deletion is
        // done, and both before this line.
        QVERIFY(firstFired.size() == 1 || firstFired.wait());
        // Once the second refresh has run, the mark is gone and a number stands in its place, so
        // the check applies only before that.
        if (secondFired.isEmpty())
            QCOMPARE(counter->text(), QStringLiteral("-"));
        QVERIFY(secondFired.size() == 1 || secondFired.wait());
        // Four clips less two deletions. A number here instead of the mark proves that the second
        // timer refreshed the counter by itself.
        QCOMPARE(counter->text(), QStringLiteral("2"));
    }

    // The clip panels, the palette and an open strip follow a resized screen.
    void placementFollowsTheScreen()
    {
        makeBar();
        pick(QStringLiteral("pen"));
        // The strip is opened before the resize, so the check at the end concerns a popup that was
        // already in place.
        QTest::mouseClick(m_bar->optionButton(2), Qt::LeftButton);
        // The screen grows before the bar moves, so its new height of 800 is there when the popups
        // are placed. doPopupPositioning() is not called here: the bar has to follow the change by
        // itself, and the hidden panels with it.
        m_screen->resize(1200, 800);
        m_bar->setGeometry(1150, kBarTop, 50, 800 - kBarTop);
        QCOMPARE(m_bar->clipsPanel()->geometry(), QRect(1150 - 200, kBarTop, 200, 800));
        QCOMPARE(m_bar->mediaClipsPanel()->geometry(), QRect(1150 - 200, kBarTop, 200, 800));
        QCOMPARE(m_bar->toolPalette()->geometry(), QRect(1150 - 200, kBarTop, 200, 800));
        OptionsWidget* strip = m_bar->optionPopup(2);
        QVERIFY(strip);
        QCOMPARE(strip->x() + strip->width(), 1150);
    }

    void bookmarkButton()
    {
        makeBar();
        QSignalSpy asked(m_bar, &RightBarWidget::bookMarksChanged);
        QTest::mouseClick(button("bookmarkButton"), Qt::LeftButton);
        QCOMPARE(asked.size(), 1);
        // The icon shows the action on offer: with a bookmark set it is removal, without one it is
        // adding.
        m_bar->setBookmarkIcon(true);
        QVERIFY(showsIcon(button("bookmarkButton"), QStringLiteral(":/icons/Bookmark_remove.png")));
        m_bar->setBookmarkIcon(false);
        QVERIFY(showsIcon(button("bookmarkButton"), QStringLiteral(":/icons/Bookmark_add.png")));
    }

    // A bar without a parent builds no popups and its buttons do nothing.
    // The passages index of a book with legends: its button, the panel against the
    // bar, the legend window beside the panel and the page requests.
    void passagesIndex()
    {
        // The legends are loaded into the shared controller first, because the bar looks there
        // when setVolume() decides on the index button.
        LegendController::getInstance().create(m_volume.getId());
        makeBar();
        auto* area = new LegendArea(m_screen.get());
        area->setGeometry(50, kBarTop, kWidth - 100, kHeight - kBarTop);
        area->show();
        // The opener has to know the area before a legend is shown, as the window is created
        // inside it.
        LegendIndexOpener::getInstance().setup(area);
        m_bar->setVolume(m_volume);
        QVERIFY(button("legendIndexButton")->isVisibleTo(m_bar));
        LegendIndexMenu* panel = m_bar->legendIndexMenu();
        QVERIFY(panel && !panel->isVisible());
        QCOMPARE(panel->buttons().size(), 9);

        QTest::mouseClick(button("legendIndexButton"), Qt::LeftButton);
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->geometry(), QRect(kWidth - 50 - panel->width(), kBarTop, panel->width(), kHeight));
        QVERIFY(showsIcon(button("legendIndexButton"), QStringLiteral(":/icons/indice-btn-white.png")));
        grabScreen(m_screen.get(), QStringLiteral("rightbar-passages"));

        // A click low on the screen: the window ends 20 pixels above the bottom.
        const QPoint low = m_screen->mapToGlobal(QPoint(kWidth - 200, kHeight - 30));
        m_bar->doShowLegend(0, low);
        LegendWidget* window = m_bar->legendWindow();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->parentWidget(), area);
        QVERIFY(!window->isDraggable());
        const QRect inScreen = pgr::test::rectIn(window, m_screen.get());
        // In y, the window's bottom lies at 700 - 20 = 680 whatever its height. In x, a panel of
        // width w starts at 950 - w and the window at 1050 - 2w.
        QCOMPARE(inScreen.topLeft(), QPoint(kWidth + 50 - 2 * panel->width(), kHeight - window->height() - 20));
        // A click high: 130 pixels above it.
        m_bar->doShowLegend(1, m_screen->mapToGlobal(QPoint(kWidth - 200, 200)));
        // The click is at y 200 in the screen, and 200 - 130 = 70 leaves the window enough room to
        // need no shift.
        QCOMPARE(m_bar->legendWindow()->mapTo(m_screen.get(), QPoint(0, 0)).y(), 70);
        grabScreen(m_screen.get(), QStringLiteral("rightbar-legendwindow"));

        // The bar's legend button closes the window first, then the panel.
        QPointer<LegendWidget> open = m_bar->legendWindow();
        QTest::mouseClick(button("legendIndexButton"), Qt::LeftButton);
        // The window is deleted by a posted event, so that has to be delivered before the QPointer
        // can be expected to be null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(open.isNull());
        QVERIFY(!panel->isVisible());

        // Page requests of the panel go on, and close it; a flagged one does nothing.
        QTest::mouseClick(button("legendIndexButton"), Qt::LeftButton);
        QSignalSpy pages(m_bar, &RightBarWidget::openPageRequested);
        // The signal is emitted by hand in place of a click in the panel. The last argument is the
        // flag: true is swallowed and leaves the panel open.
        Q_EMIT panel->openPageRequested(7, 3, 1, true);
        QCOMPARE(pages.size(), 0);
        QVERIFY(panel->isVisible());
        Q_EMIT panel->openPageRequested(7, 3, 1, false);
        QCOMPARE(pages.size(), 1);
        // The first three numbers are passed on unchanged, and the flag is dropped.
        QCOMPARE(pages.first(), (QList<QVariant>{7, 3, 1}));
        QVERIFY(!panel->isVisible());
        // The panel's close button.
        QTest::mouseClick(button("legendIndexButton"), Qt::LeftButton);
        QTest::mouseClick(panel->form()->closeButton, Qt::LeftButton);
        QVERIFY(!panel->isVisible());
        QVERIFY(showsIcon(button("legendIndexButton"), QStringLiteral(":/icons/indice-btn.png")));

        // A book without legends has no button.
        LegendIndexOpener::getInstance().setup(nullptr);
        // Loading a volume without legends replaces what the controller holds. The bar then gets
        // the same m_volume as before and still hides the button, so the controller's content
        // decides, not the volume.
        LegendController::getInstance().create(ClipsFixture::addVolume(QStringLiteral("9788800000707"), false).getId());
        m_bar->setVolume(m_volume);
        QVERIFY(!button("legendIndexButton")->isVisibleTo(m_bar));
    }

    // The bar takes its popups' place from its parent, so without one the accessors give null and
    // the calls below have to cope with that.
    void withoutParent()
    {
        RightBarWidget bar;
        QVERIFY(!bar.clipsPanel());
        QVERIFY(!bar.toolPalette());
        bar.doPopupPositioning();
        bar.closePopups();
        pgr::ToolConfig clipping;
        clipping.setName(QStringLiteral("clipping"));
        Globals::getInstance()->setCurrentTool(clipping);
        // No clip has been added in this test, and an empty store shows as "0", not as an empty
        // text.
        QCOMPARE(bar.optionButton(1)->text(), QStringLiteral("0"));
        QTest::mouseClick(bar.optionButton(1), Qt::LeftButton);
        QVERIFY(!bar.optionPopup(1));
    }
};

// Supplies main() with a QApplication, which widgets need. The moc include after it is required
// because a class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(TestRightBar)
#include "tst_rightbar.moc"
