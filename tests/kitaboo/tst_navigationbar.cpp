// The bar under a Kitaboo page: its widgets in order, the teacher's edition and
// back buttons, the signal of each control, the zoom limits, the page field and
// the layout and annotated-version states the page pushes into it.
#include "catalog/volume.h"
#include "content/history.h"
#include "foundation/globals.h"
#include "kitaboo/pagenavigationbar.h"
#include "library/apiclient.h"
#include "library/book.h"
#include "library/library.h"
#include "tests/support/testsupport.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

namespace {

// Stands in for the account: offline, and a teacher whatever the settings say. With the teacher
// fixed, what differs between a bar with the EDI button and one without is the hasEdi flag of the
// current book, which openBook() sets.
class TeacherClient : public ApiClient
{
public:
    bool online() const override { return false; }
    bool userIsTeacher() const override { return true; }
};

// QIcon has no comparison of its own, and two icons loaded from one resource are separate objects,
// so icons are rendered and compared pixel by pixel. The size is the 40 x 30 the bar gives its
// buttons.
QImage iconImage(const QIcon& icon)
{
    return icon.pixmap(QSize(40, 30)).toImage();
}

} // namespace

// Each test builds its own bar on the stack, after init() has emptied the history and opened a
// book without the teacher's edition. A test that needs the edition calls openBook(true) before it
// builds the bar. The user, client and library live from initTestCase() to cleanupTestCase(), and
// the book is replaced at each openBook().
class TestNavigationBar : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pgr::test::TempUser> m_user;
    std::unique_ptr<TeacherClient> m_client;
    std::unique_ptr<Library> m_library;
    std::unique_ptr<Book> m_book;

    // Saves a volume with the wanted edition flag and makes a fresh book of it the current one. A
    // failed QVERIFY here leaves this helper and not the calling test, which is why init() and
    // widgetsInTheirOrder() check hasEdi() themselves afterwards.
    void openBook(bool edi)
    {
        // This has to come before m_book is assigned as well: the assignment destroys the previous
        // Book, and the library would still have it as its current one.
        m_library->setCurrentBook(nullptr); // the library keeps a book of the same ISBN
        pgr::Volume volume;
        volume.setIsbn(QStringLiteral("9788800000031"));
        volume.setHasEdi(edi);
        QVERIFY(volume.save());
        m_book = std::make_unique<Book>(volume, nullptr);
        m_library->setCurrentBook(m_book.get());
    }

    // The bar's widgets between its two stretches, in order.
    static QList<QWidget*> widgetsInOrder(PageNavigationBar& bar)
    {
        QList<QWidget*> widgets;
        auto* layout = qobject_cast<QHBoxLayout*>(bar.layout());
        // A widget that is hidden keeps its layout item, so the back and annotated buttons are
        // counted even while hidden. The stretches have no widget and are skipped, and a layout of
        // another kind gives an empty list.
        for (int i = 0; layout && i < layout->count(); ++i) {
            if (QWidget* w = layout->itemAt(i)->widget())
                widgets << w;
        }
        return widgets;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
        m_client = std::make_unique<TeacherClient>();
        m_library = std::make_unique<Library>();
        Globals::library = m_library.get();
    }
    void init()
    {
        // The history is one object for the whole process: a link pushed by one test would
        // otherwise make the back button appear in the next.
        pgr::History::getInstance().clear();
        openBook(false);
        QVERIFY(!m_book->hasEdi());
    }
    void cleanupTestCase()
    {
        // The library and the global let go of their raw pointers first, then the objects are
        // destroyed in the reverse order of their creation, the book before the library it was set
        // in.
        m_library->setCurrentBook(nullptr);
        Globals::library = nullptr;
        m_book.reset();
        m_library.reset();
        m_client.reset();
        m_user.reset();
    }

    void widgetsInTheirOrder()
    {
        openBook(true);
        QVERIFY(m_book->hasEdi());
        PageNavigationBar bar;
        const QList<QWidget*> widgets = widgetsInOrder(bar);
        QStringList names;
        for (QWidget* w : widgets)
            names << w->objectName();
        QCOMPARE(names, (QStringList{"ediResourceButton", "historyBackButton", "zoomOutButton", "zoomSlider",
                                     "zoomInButton", "thumbsButton", "prevPageButton", "pageLabel", "nextPageButton",
                                     "singlePageButton", "doublePageButton", "annotatedButton"}));
        // The first and last layout items are the stretches, which keep the widgets together in
        // the middle of the bar.
        QVERIFY(bar.layout()->itemAt(0)->spacerItem());
        QVERIFY(bar.layout()->itemAt(bar.layout()->count() - 1)->spacerItem());
        QCOMPARE(bar.ediButton()->text(), QStringLiteral("EDI"));
        QCOMPARE(bar.ediButton()->toolTip(), QStringLiteral("Edizione Digitale per l'Insegnante"));
        QVERIFY(!bar.ediButton()->isFlat());
        QVERIFY(bar.nextPageButton()->isFlat());
        QCOMPARE(bar.nextPageButton()->iconSize(), QSize(40, 30));
        QCOMPARE(bar.pageField()->font().weight(), QFont::Bold);
        QCOMPARE(bar.pageField()->alignment(), Qt::AlignCenter);
        QCOMPARE(bar.zoomSlider()->minimum(), 1);
        QCOMPARE(bar.zoomSlider()->maximum(), 9);
        QCOMPARE(bar.zoomSlider()->value(), 1);
        // The start: one layout button disabled, the annotated toggle hidden and checked.
        QVERIFY(!bar.doublePageButton()->isEnabled());
        QVERIFY(bar.singlePageButton()->isEnabled());
        // The bar is never shown here, so isVisible() would be false for each child. isHidden()
        // tells whether the button itself was hidden, and works without a window.
        QVERIFY(bar.annotatedButton()->isHidden());
        QVERIFY(bar.annotatedButton()->isChecked());
        QVERIFY(!bar.splitMode());
    }

    void teacherEditionAndHistory()
    {
        PageNavigationBar bar;
        QVERIFY(!bar.ediButton());
        // One fewer than the twelve of widgetsInTheirOrder(): without the edition the EDI button
        // is not created at all, while the back button is there but hidden.
        QCOMPARE(widgetsInOrder(bar).size(), 11);
        QVERIFY(bar.historyBackButton()->isHidden());
        pgr::History::getInstance().pushLink(3, 12);
        bar.updateHistoryStatus();
        QVERIFY(!bar.historyBackButton()->isHidden());
        // A bar built while the history holds a link shows the button from the start; the bar that
        // already existed got there through updateHistoryStatus().
        PageNavigationBar withHistory;
        QVERIFY(!withHistory.historyBackButton()->isHidden());
        pgr::History::getInstance().clear();
        bar.updateHistoryStatus();
        QVERIFY(bar.historyBackButton()->isHidden());
    }

    void eachControlSignals()
    {
        openBook(true);
        PageNavigationBar bar;
        // The annotated and back buttons start hidden, so both are brought up before the clicks.
        bar.setupAnnotatedButton(true, true);
        pgr::History::getInstance().pushLink(3, 12);
        bar.updateHistoryStatus();
        bar.show();
        using Signal = void (PageNavigationBar::*)();
        const QList<QPair<QString, Signal>> clicks{
            {"ediResourceButton", &PageNavigationBar::ediResourceDownload},
            {"historyBackButton", &PageNavigationBar::backLinkActionRequested},
            {"thumbsButton", &PageNavigationBar::thumbsViewRequested},
            {"prevPageButton", &PageNavigationBar::prevPagePressed},
            {"nextPageButton", &PageNavigationBar::nextPagePressed},
            {"singlePageButton", &PageNavigationBar::singlePagePressed},
            {"annotatedButton", &PageNavigationBar::annotatedVersionRequested},
        };
        // The double page button is left out of this list because it starts disabled, and a
        // disabled button emits no click. It gets its turn once hilightPageLayoutButtons(false)
        // has enabled it. The spy is new for each button, so its count is that of one click.
        for (const auto& [name, signal] : clicks) {
            QSignalSpy spy(&bar, signal);
            auto* button = bar.findChild<QPushButton*>(name);
            QVERIFY2(button, qPrintable(name));
            QTest::mouseClick(button, Qt::LeftButton);
            QVERIFY2(spy.count() == 1, qPrintable(name));
        }
        bar.hilightPageLayoutButtons(false);
        QSignalSpy doublePage(&bar, &PageNavigationBar::doublePagePressed);
        QTest::mouseClick(bar.doublePageButton(), Qt::LeftButton);
        QCOMPARE(doublePage.count(), 1);

        // From the starting value 1 the slider goes to 2, 3, back to 2, and with the Right key to
        // 3: four signals, of which the first and third carry 2 and the last 3. The key therefore
        // moves it by one step, like the buttons.
        QSignalSpy zoom(&bar, &PageNavigationBar::zoomSliderValueChanged);
        QTest::mouseClick(bar.findChild<QPushButton*>("zoomInButton"), Qt::LeftButton);
        QTest::mouseClick(bar.findChild<QPushButton*>("zoomInButton"), Qt::LeftButton);
        QTest::mouseClick(bar.findChild<QPushButton*>("zoomOutButton"), Qt::LeftButton);
        bar.zoomSlider()->setFocus();
        QTest::keyClick(bar.zoomSlider(), Qt::Key_Right);
        QCOMPARE(zoom.count(), 4);
        QCOMPARE(zoom.at(0).first().toInt(), 2);
        QCOMPARE(zoom.at(2).first().toInt(), 2);
        QCOMPARE(zoom.last().first().toInt(), 3);

        // The spy is in place before the field is cleared and typed into, so a count of one also
        // shows that single letters send nothing: the text goes out with Return.
        QSignalSpy label(&bar, &PageNavigationBar::labelChanged);
        bar.pageField()->setFocus();
        bar.pageField()->clear();
        QTest::keyClicks(bar.pageField(), "IV");
        QTest::keyClick(bar.pageField(), Qt::Key_Return);
        QCOMPARE(label.count(), 1);
        QCOMPARE(label.first().first().toString(), QStringLiteral("IV"));
    }

    void zoomStopsAtItsEnds()
    {
        PageNavigationBar bar;
        QSignalSpy zoom(&bar, &PageNavigationBar::zoomSliderValueChanged);
        bar.zoomOutPressed();
        QCOMPARE(bar.zoomSlider()->value(), 1);
        QCOMPARE(zoom.count(), 0);
        // Moving the slider from 1 to 9 is a change of its own, so the spy is emptied before the
        // press that must change nothing.
        bar.zoomSlider()->setValue(9);
        zoom.clear();
        bar.zoomInPressed();
        QCOMPARE(bar.zoomSlider()->value(), 9);
        QCOMPARE(zoom.count(), 0);
    }

    void pageLabels()
    {
        PageNavigationBar bar;
        bar.show();
        bar.updatePageLabel("12");
        QCOMPARE(bar.pageField()->text(), QStringLiteral("12"));
        // The same label while the user edits: the cursor stays where it is.
        bar.pageField()->setFocus();
        // Setting the text of a QLineEdit puts the cursor at the end, which would be 2 for "12". A
        // cursor still at 1 shows that the equal label was not written again.
        bar.pageField()->setCursorPosition(1);
        bar.updatePageLabel("12");
        QCOMPARE(bar.pageField()->cursorPosition(), 1);
        bar.updatePageLabel("12", "13");
        QCOMPARE(bar.pageField()->text(), QStringLiteral("12 - 13"));
    }

    void layoutButtonsAndSplitMode()
    {
        PageNavigationBar bar;
        bar.show();
        // True stands for the double page layout: the button of the layout in use is disabled and
        // the other can be pressed.
        bar.hilightPageLayoutButtons(true);
        QVERIFY(bar.singlePageButton()->isEnabled());
        QVERIFY(!bar.doublePageButton()->isEnabled());
        bar.setSplitMode(true);
        QVERIFY(bar.splitMode());
        QVERIFY(bar.singlePageButton()->isHidden());
        QVERIFY(bar.doublePageButton()->isHidden());
        // Leaving split mode brings both buttons back with the enabled states they had before it,
        // single on and double off.
        bar.setSplitMode(false);
        QVERIFY(!bar.splitMode());
        QVERIFY(bar.singlePageButton()->isVisible());
        QVERIFY(bar.doublePageButton()->isVisible());
        QVERIFY(bar.singlePageButton()->isEnabled());
        QVERIFY(!bar.doublePageButton()->isEnabled());
        bar.hilightPageLayoutButtons(false);
        QVERIFY(!bar.singlePageButton()->isEnabled());
        QVERIFY(bar.doublePageButton()->isEnabled());
        // The zoom slider stays for every width.
        bar.setSplitMode(true);
        bar.showZoomSliderForEdiContent(800);
        QVERIFY(bar.zoomSlider()->isVisible());
    }

    void arrowsAndAnnotatedToggle()
    {
        PageNavigationBar bar;
        bar.setNextPageEnabled(false);
        QVERIFY(!bar.nextPageButton()->isEnabled());
        QCOMPARE(iconImage(bar.nextPageButton()->icon()), iconImage(QIcon(":/icons/Browse_right_inactive.png")));
        bar.setPrevPageEnabled(false);
        QCOMPARE(iconImage(bar.prevPageButton()->icon()), iconImage(QIcon(":/icons/Browse_left_inactive.png")));
        bar.setPrevPageEnabled(true);
        QVERIFY(bar.prevPageButton()->isEnabled());
        QCOMPARE(iconImage(bar.prevPageButton()->icon()), iconImage(QIcon(":/icons/Browse_left.png")));

        bar.setupAnnotatedButton(true, false);
        QVERIFY(!bar.annotatedButton()->isHidden());
        QVERIFY(!bar.annotatedButton()->isChecked());
        QCOMPARE(iconImage(bar.annotatedButton()->icon()), iconImage(QIcon(":/icons/Annotations_toggle@2x.png")));
        // Without this check the icon comparisons could pass for nothing: two pictures that fail
        // to load are both null images, and those compare equal.
        QVERIFY(iconImage(QIcon(":/icons/Annotations_toggle@2x.png")) !=
                iconImage(QIcon(":/icons/Annotations_toggle-active@2x.png")));
        // The two arguments are independent: the first shows or hides the button, the second
        // checks it, and the picture follows the second even while the button is hidden.
        bar.setupAnnotatedButton(false, true);
        QVERIFY(bar.annotatedButton()->isHidden());
        QCOMPARE(iconImage(bar.annotatedButton()->icon()),
                 iconImage(QIcon(":/icons/Annotations_toggle-active@2x.png")));
    }

    void looksRight()
    {
        openBook(true);
        pgr::History::getInstance().pushLink(3, 12);
        PageNavigationBar bar;
        bar.setupAnnotatedButton(true, true);
        bar.updatePageLabel("12", "13");
        bar.resize(1000, 50);
        bar.show();
        // The layout places the widgets once the window is up, so the geometries read below are
        // valid only after this wait.
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        const QImage shot = bar.grab().toImage();
        pgr::test::keepPicture(shot, QStringLiteral("kitaboo-navigationbar"));
        // Every widget fits in the bar, side by side.
        const QList<QWidget*> widgets = widgetsInOrder(bar);
        for (int i = 0; i < widgets.size(); ++i) {
            QVERIFY(bar.rect().contains(widgets.at(i)->geometry()));
            // QRect::right() is the last column inside the rectangle: a widget 40 wide at 0 has
            // right() 39, and a neighbour starting at 40 still passes.
            if (i > 0)
                QVERIFY(widgets.at(i - 1)->geometry().right() < widgets.at(i)->geometry().left());
        }
    }
};

QTEST_MAIN(TestNavigationBar)
#include "tst_navigationbar.moc"
