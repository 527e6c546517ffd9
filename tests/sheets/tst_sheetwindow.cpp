// The sheet window: what each kind of opening shows in the bottom bar, the layout at a
// resize, paging through a content list, the requests of its views, zoom and the
// audio bar.
#include "content/automaticindexes.h"
#include "content/contentreference.h"
#include "media/pgaudioplayer.h"
#include "sheets/qtiselectionwidget.h"
#include "sheets/qtitextedit.h"
#include "sheets/sheetcontroller.h"
#include "sheets/sheetview.h"
#include "sheets/sheetviewwidget.h"
#include "tests/media/fakeaudioengine.h"
#include "tests/sheets/sheetbench.h"
#include "tests/sheets/sheetextras.h"
#include "tests/support/fulldisk.h"
#include "tests/support/hostiletext.h"
#include "tests/support/screencheck.h"
#include "userdata/sheetanswer.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using namespace pgr;
using pgr::test::SheetBench;
using pgr::test::SheetFixture;

namespace {

// The fixture with the extra sheets and the QTI unit, for windows made by the test.
struct WindowBench : SheetBench
{
    // Each step writes into the fixture and the || chain stops at the first one that fails, so a
    // false result can leave the fixture half built; the tests put the call in QVERIFY and go no
    // further.
    bool setUp()
    {
        if (!install() || !test::addExtraSheets(fixture) || !fixture.installQtiUnit() || !test::addInnerSheets(fixture))
            return false;
        // Drops the bench's own view, as these tests look only at the views inside the windows
        // they make.
        view.reset();
        // The selected book and unit live in a shared instance that outlasts a test, so each bench
        // sets both again. The unit's id comes from the fixture, hence after the installs above.
        ContentReference::getInstance().setSelectedBook(SheetFixture::isbn());
        ContentReference::getInstance().setUnit(fixture.unit.getId());
        return true;
    }
    // The five sheets of a content list.
    static QList<QPair<QString, QString>> fiveSheets()
    {
        // The order is part of the contract: tests name entries by index, so 0 is the main sheet,
        // 1 the empty one, 2 the one with hidden texts, 3 the one without targets and 4 the one
        // that only solves. A new sheet put anywhere but at the end shifts the numbers they
        // expect.
        const QString sheet = QStringLiteral("sheet");
        return {{SheetFixture::mainSheet(), sheet},
                {SheetFixture::emptySheet(), sheet},
                {SheetFixture::hiddenTextsSheet(), sheet},
                {SheetFixture::noTargetsSheet(), sheet},
                {test::solveOnlySheet(), sheet}};
    }
};

// The bench's database without room, as `how` says: "disk", the user's folder on a
// small disk of its own that the test fills up (where the machine lets it mount one),
// else a database that refuses every write.
class NoRoom
{
public:
    // Only "disk" prepares something here, a disk of 64 * 1024 * 1024 = 67108864 bytes with plenty
    // of room left. Any other word makes nothing until take(), so the database still accepts
    // writes between construction and take().
    NoRoom(const WindowBench& bench, const QString& how)
    {
        if (how == QLatin1String("disk"))
            m_disk = std::make_unique<test::SmallDisk>(bench.user.home(), bench.user.name(), 64LL * 1024 * 1024);
    }
    // Why there can be none here (the row is skipped), or empty.
    QString unavailable() const { return m_disk && !m_disk->isValid() ? m_disk->why() : QString(); }
    // From now on nothing more can be stored; false when that cannot be made.
    bool take()
    {
        // With a small disk the answer is whether it could be filled to zero bytes free; the
        // refusing database below is then not made at all, so a row tests one cause at a time.
        if (m_disk)
            return m_disk->leaveFree(0);
        // The refusal lasts as long as this object lives, which is why it is kept in a member and
        // not in a local.
        m_refused = std::make_unique<test::WritesRefused>();
        return m_refused->isValid();
    }
    // Room again.
    void give()
    {
        // Undoes whichever way take() chose. On a disk row m_refused is null and resetting it does
        // nothing, so no second test of the kind is needed.
        if (m_disk)
            m_disk->freeAll();
        m_refused.reset();
    }

private:
    // Null unless the row asked for "disk"; the other methods choose their way by this pointer.
    std::unique_ptr<test::SmallDisk> m_disk;
    // Null before take() and again after give(); holding it is what keeps writes refused.
    std::unique_ptr<test::WritesRefused> m_refused;
};

// Asks for the widget's own hidden flag and not isVisible(), which is false for every child of a
// window not yet shown. Many checks here run before show(), and there only the flag tells what the
// opening decided. A widget inside a hidden parent still counts as shown.
bool shown(const QWidget* widget)
{
    return !widget->isHidden();
}

// Uses click(), which does nothing on a disabled button, just as for a user. That lets a test
// press a button that should be off and check that nothing moved.
QPushButton* pressed(QPushButton* button)
{
    button->click();
    return button;
}

} // namespace

// QTest runs the private slots as tests in the order they are declared. A slot whose name ends in
// _data is not a test of its own: it fills the table for the slot of the same name, which then
// runs once per row with a fresh bench.
class TestSheetWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void construction();
    void bottomBarPerOpening_data();
    void bottomBarPerOpening();
    void qtiTextsReadNothingOutside_data();
    void qtiTextsReadNothingOutside();
    void exercisesFrameFollowsTheButtons_data();
    void exercisesFrameFollowsTheButtons();
    void fillsItsPlaceInAStack();
    void qtiCommandsReachTheQtiViewThenBottomThenTop();
    void pagingThroughFive();
    void anOpeningAgainShowsTheLatestAnswers();
    void eachBookOpensItsOwnAnswers();
    void leftWithoutRoomKeepsItsAnswers_data();
    void leftWithoutRoomKeepsItsAnswers();
    void aQtiWithoutRoomKeepsItsMarks_data();
    void aQtiWithoutRoomKeepsItsMarks();
    void aStoreWithoutAskingSaysNothing();
    void pageLabels();
    void requests();
    void popupSubitemOpensItsEntry();
    void audioRequestsCarryThePage();
    void zoom();
    // The shared player keeps its copy's name for the whole run: one test for it.
    void audioBar();
};

void TestSheetWindow::construction()
{
    // Declared before the window, so it is destroyed after it: the window never outlives the bench
    // it was opened on. The other tests keep the same order.
    SheetBench bench;
    QVERIFY(bench.install());
    SheetViewWidget window;
    const Ui_SheetViewWidget& ui = window.form();
    QCOMPARE(window.objectName(), QStringLiteral("SheetViewWidget"));
    // -1 stands for no entry on show; real entries count from 0.
    QCOMPARE(window.getCurrentIndex(), -1);
    QVERIFY(window.getSheetType().isEmpty());
    QVERIFY(!window.opened());
    QVERIFY(!shown(ui.pdfButton));
    QVERIFY(!shown(ui.mediaPlayerFrame));
    QVERIFY(!shown(ui.mediaPauseButton));
    QVERIFY(!shown(ui.scrollArea));
    // Of the two scroll areas this is the one for sheets and popups, the other being for QTI
    // exercises, so an empty window starts in the sheet layout.
    QVERIFY(shown(ui.scrollArea_2));
    QVERIFY(!shown(ui.xmlButton));
    // The texts are there at first; the layout done at a resize takes them away again, as
    // exercisesFrameFollowsTheButtons checks.
    QCOMPARE(ui.correctButton->text(), QStringLiteral("Verifica"));
    QCOMPARE(ui.resolveButton->text(), QStringLiteral("Mostra soluzione"));
    QCOMPARE(ui.resetButton->text(), QStringLiteral("Reset"));
    // The same limits that the zoom test runs into with the plus and minus buttons.
    QCOMPARE(ui.zoomSlider->minimum(), 1);
    QCOMPARE(ui.zoomSlider->maximum(), 9);
    QCOMPARE(ui.pageLineEdit->font().family(), QStringLiteral("IBM Plex Sans Condensed"));
    QCOMPARE(ui.pageLineEdit->font().weight(), QFont::Bold);
    // The view shows no bar of its own because the area around it does the scrolling, with the
    // view made as tall as its sheet.
    QCOMPARE(ui.sheetView->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

// One row for each way a window can be filled, with the controls expected for it. The last column
// is what getSheetType() gives: empty for sheets and videos, a word for QTI exercises and popups.
void TestSheetWindow::bottomBarPerOpening_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("pdf");
    QTest::addColumn<bool>("zoom");
    QTest::addColumn<bool>("pages");
    QTest::addColumn<QList<bool>>("exercises"); // frame, correct, solve, reset
    QTest::addColumn<QString>("sheetType");
    QTest::newRow("sheet") << QStringLiteral("sheet") << SheetFixture::mainSheet() << true << true << false
                           << QList<bool>{true, true, true, true} << QString();
    // Here the frame stays although one of its buttons goes: it is hidden only when none of the
    // three is left, as the empty sheet's row shows.
    QTest::newRow("explorable sheet without PDF and reset")
        << QStringLiteral("sheet") << SheetFixture::capitalsSheet() << false << false << false
        << QList<bool>{true, true, true, false} << QString();
    QTest::newRow("sheet that only solves") << QStringLiteral("sheet") << test::solveOnlySheet() << true << true
                                            << false << QList<bool>{true, false, true, false} << QString();
    QTest::newRow("empty sheet") << QStringLiteral("sheet") << SheetFixture::emptySheet() << true << true << false
                                 << QList<bool>{false, false, false, false} << QString();
    QTest::newRow("video") << QStringLiteral("video") << test::mediaVideoPgrid() << true << true << false
                           << QList<bool>{true, true, true, true} << QString();
    // A QTI exercise keeps the PDF and exercise buttons but has no zoom, in line with the slider
    // leaving the main view alone in that mode.
    QTest::newRow("qti") << QStringLiteral("qti") << SheetFixture::qtiPgrid(1) << true << false << false
                         << QList<bool>{true, true, true, true} << QStringLiteral("qti");
    QTest::newRow("qti without commands") << QStringLiteral("qti") << SheetFixture::qtiPgrid(4) << true << false
                                          << false << QList<bool>{false, false, false, false} << QStringLiteral("qti");
    // The one row with page controls, for a popup is opened as a list even when it holds a single
    // entry; the sheets of the other rows are opened alone.
    QTest::newRow("info popup") << QStringLiteral("popup") << QStringLiteral("crediti") << false << true << true
                                << QList<bool>{false, false, false, false} << QStringLiteral("INFOPOPUP");
}

// Opens one document in a new window and compares the whole bar with the row. The checks common to
// all kinds come first, then those that depend on the kind, then a picture for a person to look
// at.
void TestSheetWindow::bottomBarPerOpening()
{
    QFETCH(QString, kind);
    QFETCH(QString, id);
    QFETCH(bool, pdf);
    QFETCH(bool, zoom);
    QFETCH(bool, pages);
    QFETCH(QList<bool>, exercises);
    QFETCH(QString, sheetType);
    WindowBench bench;
    QVERIFY(bench.setUp());
    // Written for each row though only the popup row reads it; it must be there before
    // openInfopopup is called.
    QVERIFY(test::writeCreditsPopup(bench.fixture));
    SheetViewWidget window;
    window.resize(900, 1000);
    const Ui_SheetViewWidget& ui = window.form();
    // Both spies must exist before the opening, since the signals are sent while it runs.
    QSignalSpy opened(&window, &SheetViewInterface::openDocumentOk);
    QSignalSpy external(&window, &SheetViewInterface::setupExternal);
    if (kind == QLatin1String("popup")) {
        InfoPopup popup;
        popup.setType(id);
        window.openInfopopup(bench.fixture.volume, popup, -1);
    } else {
        const Unit unit = kind == QLatin1String("qti") ? bench.fixture.qtiUnit : bench.fixture.unit;
        window.openContent(unit, {id, kind}, QString());
    }
    QCOMPARE(window.getSheetType(), sheetType);
    // A box here would mean that the opening complained, even if the bar came out right.
    QVERIFY(bench.answers.boxes.isEmpty());
    QCOMPARE(shown(ui.pdfButton), pdf);
    QVERIFY(shown(ui.printButton));
    QCOMPARE(shown(ui.zoomFrame), zoom);
    QCOMPARE(shown(ui.pagesFrame), pages);
    // Compared as one list in the order of the column, frame, correct, solve, reset, so that a
    // single check covers the four flags.
    QCOMPARE(QList<bool>(
                 {shown(ui.exercisesFrame), shown(ui.correctButton), shown(ui.resolveButton), shown(ui.resetButton)}),
             exercises);
    QVERIFY(!shown(ui.mediaPlayerFrame));
    QCOMPARE(shown(ui.scrollArea), kind == QLatin1String("qti"));
    QCOMPARE(shown(ui.scrollArea_2), kind != QLatin1String("qti"));
    if (kind == QLatin1String("sheet")) {
        // Once from the view when its document opened, once at the end of the opening.
        QCOMPARE(opened.count(), 2);
        QCOMPARE(external.count(), 1);
    } else if (kind == QLatin1String("video")) {
        QCOMPARE(external.count(), 1);
        // The url must be a local file inside the unit's folder, not the relative name the sheet
        // may carry.
        QCOMPARE(external.first().first().toUrl(),
                 QUrl::fromLocalFile(bench.fixture.unitFolder() + QStringLiteral("/video/filmato.mp4")));
        QCOMPARE(window.getSheetView()->getVideoPlayers().size(), 1);
    } else if (kind == QLatin1String("popup")) {
        // A list of one entry starts at index 0, typed page 1, and both arrows are off since there
        // is nowhere to go.
        QCOMPARE(window.getCurrentIndex(), 0);
        QCOMPARE(ui.pageLineEdit->text(), QStringLiteral("1"));
        QVERIFY(!ui.prevPageButton->isEnabled());
        QVERIFY(!ui.nextPageButton->isEnabled());
        QVERIFY(window.opened());
    } else {
        QCOMPARE(ui.qtiTitleLabel->font().pointSize(), 19);
        // "TextLabel" is the text Qt Designer gives to a new label, so any other text shows that
        // the opening really filled it.
        QVERIFY(ui.qtiTitleLabel->text() != QLatin1String("TextLabel"));
    }
    // The video row is left out: for it the test relies on setupExternal alone.
    if (kind != QLatin1String("video"))
        QVERIFY(opened.count() >= 1);
    // Out of the stack, the window fits itself to its contents: give it a size to look at.
    window.resize(900, 1000);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    pgr::test::keepPicture(window.grab().toImage(), QStringLiteral("sheetwindow_") + QTest::currentDataTag());
}

// A QTI exercise's title and text are the book's markup: what they name outside the
// book (a picture, a background, the endless device) is never read, by the text or
// by the title's label, and the exercise opens; a picture of the exercise's folder
// still shows in both.
void TestSheetWindow::qtiTextsReadNothingOutside_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<bool>("inside");
    QTest::newRow("picture outside") << QStringLiteral("<img src=\"%OUT%\"/>") << false;
    QTest::newRow("picture outside by address") << QStringLiteral("<img src=\"file://%OUT%\"/>") << false;
    QTest::newRow("background outside") << QStringLiteral(
                                               "<p style=\"background-image: url(%OUT%)\">testo testo testo</p>")
                                        << false;
    // /dev/zero never reaches an end, so a reader that opened it as a picture would not come back;
    // for these two rows, getting through openContent at all is already part of the result.
    QTest::newRow("endless device") << QStringLiteral("<img src=\"/dev/zero\"/>") << false;
    QTest::newRow("endless device background")
        << QStringLiteral("<table background=\"/dev/zero\"><tr><td>testo</td></tr></table>") << false;
    QTest::newRow("picture of the exercise's folder") << QStringLiteral("<img src=\"immagini/verde.png\"/>") << true;
}

// Rewrites one exercise of the fixture with the row's markup, opens it and looks at the two places
// that show it: the title's label by its pixels, the text by the size of the picture in its
// document.
void TestSheetWindow::qtiTextsReadNothingOutside()
{
    QFETCH(QString, markup);
    QFETCH(bool, inside);
    WindowBench bench;
    QVERIFY(bench.setUp());
    test::HostilePictures pictures(bench.fixture.qtiUnitFolder() + QStringLiteral("/qti"));
    markup = pictures.named(markup);
    // The exercise is replaced on disk before the window is made, because openContent reads it
    // from there.
    QFile file(bench.fixture.qtiUnitFolder() + QStringLiteral("/qti/colori.xml"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The markup goes in twice. The copy in rubricBlock ends up in the title's label, the one in
    // hottextInteraction in the text edit, so one opening tries both. The word "gatto" is ordinary
    // content, used below to see that the exercise opened in spite of the markup.
    file.write("<assessmentItem identifier=\"colori\"><itemBody><rubricBlock><p>Consegna</p>" + markup.toUtf8() +
               "</rubricBlock><hottextInteraction><p>Il <hottext identifier=\"t1\">gatto</hottext> dorme.</p>" +
               markup.toUtf8() + "</hottextInteraction></itemBody></assessmentItem>");
    file.close();
    SheetViewWidget window;
    window.resize(900, 1000);
    const Ui_SheetViewWidget& ui = window.form();
    window.openContent(bench.fixture.qtiUnit, {SheetFixture::qtiPgrid(2), QStringLiteral("qti")}, QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(ui.qtiTextEdit->toPlainText().contains(QLatin1String("gatto")));
    const QImage title = ui.qtiTitleLabel->grab().toImage();
    // Counts the pixels of an almost pure colour: the wanted channel above 200, the other two
    // below 80. So (30, 220, 40) counts as green and not as red, while greys, black text and most
    // blurred edges count as neither.
    const auto coloured = [](const QImage& picture, bool green) {
        return test::countPixels(picture, picture.rect(), [green](const QColor& pixel) {
            return (green ? pixel.green() : pixel.red()) > 200 && (green ? pixel.red() : pixel.green()) < 80 &&
                   pixel.blue() < 80;
        });
    };
    // Checked in every row, also where the picture of the book shows: no red may appear in the
    // title.
    QCOMPARE(coloured(title, false), 0);
    QVERIFY(test::shownPictureSize(ui.qtiTextEdit->document(), pictures.outside()).width() <= 1);
    if (inside) {
        pgr::test::keepPicture(window.grab().toImage(), QStringLiteral("sheetwindow_qti_picture_of_the_book"));
        // Only a lower bound, as the label may scale the picture or blur its edges; the exact size
        // is checked on the document just below.
        QVERIFY(coloured(title, true) > 100);
        QCOMPARE(test::shownPictureSize(ui.qtiTextEdit->document(), QStringLiteral("immagini/verde.png")),
                 test::HostilePictures::kInsideSize);
    }
}

// The widths follow 40 for each button plus 3: three buttons give 3 * 40 + 3 = 123, two give 83
// and one gives 43. Another button size or margin changes all three rows.
void TestSheetWindow::exercisesFrameFollowsTheButtons_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("width");
    QTest::newRow("three") << SheetFixture::mainSheet() << 123;
    QTest::newRow("two") << SheetFixture::hiddenTextsSheet() << 83;
    QTest::newRow("one") << test::solveOnlySheet() << 43;
}

// Opens a sheet with the row's number of buttons, then resizes the window on screen, because the
// bar is laid out in answer to a resize.
void TestSheetWindow::exercisesFrameFollowsTheButtons()
{
    QFETCH(QString, sheet);
    QFETCH(int, width);
    WindowBench bench;
    QVERIFY(bench.setUp());
    SheetViewWidget window;
    const Ui_SheetViewWidget& ui = window.form();
    window.openContent(bench.fixture.unit, {sheet, QStringLiteral("sheet")}, QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.resize(1000, 800);
    // Waits for the value, since the layout may need some turns of the event loop after resize().
    // The checks below rely on this having settled.
    QTRY_COMPARE(ui.exercisesFrame->width(), width);
    // The word set at construction is gone, so the button takes no more than its fixed share of
    // the frame's width.
    QVERIFY(ui.correctButton->text().isEmpty());
    QCOMPARE(ui.correctButton->property("mandatoryField"), QVariant(true));
    QVERIFY(!shown(ui.timeFrame) && !shown(ui.timeTrack) && !shown(ui.mediaStopButton));
    // The page controls sit in the middle of the bar.
    QCOMPARE(ui.pagesFrame->x(), window.width() / 2 - ui.pagesFrame->width() / 2);
    // The sheet area scrolls the whole sheet.
    QVERIFY(ui.sheetView->minimumHeight() >= ui.scrollArea_2->height());
    pgr::test::keepPicture(window.grab().toImage(), QStringLiteral("sheetwindow_buttons_") + QTest::currentDataTag());
}

// As the content stack holds it: made hidden, opened, then put into a stacked widget.
void TestSheetWindow::fillsItsPlaceInAStack()
{
    WindowBench bench;
    QVERIFY(bench.setUp());
    QWidget host;
    host.resize(600, 700);
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* stack = new QStackedWidget(&host);
    layout->addWidget(stack);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    auto* window = new SheetViewWidget(&host);
    window->hide();
    // Connected before openContent, which sends the signal while it runs. A sheet sends it twice,
    // as bottomBarPerOpening counts, so the window is added only if the stack does not hold it yet
    // and is merely brought to the front the second time. The stack becomes its parent and deletes
    // it.
    connect(window, &SheetViewInterface::openDocumentOk, stack, [stack, window] {
        if (stack->indexOf(window) < 0)
            stack->addWidget(window);
        stack->setCurrentWidget(window);
    });
    window->openContent(bench.fixture.unit, {SheetFixture::mainSheet(), QStringLiteral("sheet")}, QString());
    const Ui_SheetViewWidget& ui = window->form();
    QTRY_COMPARE(window->size(), stack->size());
    // The bar has to reach the bottom edge, with up to 2 pixels of slack: bottom() is already one
    // less than the position plus the height.
    QTRY_VERIFY(ui.frame->geometry().bottom() >= window->height() - 2);
    // Leaves at most 60 pixels for everything but the sheet, which is what the bar may take.
    QVERIFY(ui.scrollArea_2->height() >= window->height() - 60);
    QTRY_VERIFY(ui.exercisesFrame->geometry().right() <= ui.frame->width());
    pgr::test::keepPicture(host.grab().toImage(), QStringLiteral("sheetwindow_in_stack"));
}

// One press of a button in the bar has to reach three places in a fixed order. The test makes a
// mark first, because only a marked passage gets an icon, and that icon is what shows when the QTI
// text was corrected.
void TestSheetWindow::qtiCommandsReachTheQtiViewThenBottomThenTop()
{
    WindowBench bench;
    QVERIFY(bench.setUp());
    SheetViewWidget window;
    const Ui_SheetViewWidget& ui = window.form();
    window.resize(900, 700);
    window.openContent(bench.fixture.qtiUnit, {SheetFixture::qtiPgrid(1), QStringLiteral("qti")}, QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(shown(ui.topSheetView) && shown(ui.bottomSheetView));
    QCOMPARE(ui.topSheetView->getSheetPgrId(), SheetFixture::emptySheet());
    QCOMPARE(ui.bottomSheetView->getSheetPgrId(), SheetFixture::hiddenTextsSheet());
    // A mark on "divano", the passage the exercise expects.
    QtiTextEdit* text = ui.qtiTextEdit;
    QTextCursor cursor = text->textCursor();
    // The selection runs from 19 up to but not including 25, six characters, the length of
    // "divano". Changing the exercise's text in the fixture moves these numbers.
    cursor.setPosition(19);
    cursor.setPosition(25, QTextCursor::KeepAnchor);
    text->setTextCursor(cursor);
    QPushButton* colour = nullptr;
    // Takes the last button that is not the one for removing; which colour it stands for does not
    // matter here, only that it makes a mark.
    for (QPushButton* button : text->findChild<QtiSelectionWidget*>()->findChildren<QPushButton*>()) {
        if (button->objectName() != QLatin1String("removeButton"))
            colour = button;
    }
    QVERIFY(colour);
    // The mark has to exist before the correction, as iconOf(0) below speaks of the first mark.
    QTest::mouseClick(colour, Qt::LeftButton);
    QCOMPARE(text->getAnswers().size(), 1);

    QStringList order;
    // The order of the QTI text and the bottom view is read from inside the signal: if the icon is
    // already there the text was corrected first and "bottom" is noted, otherwise the longer words
    // make the comparison below fail.
    connect(ui.bottomSheetView, &SheetView::doCorrectItem, this, [&] {
        order << (text->iconOf(0).isEmpty() ? QStringLiteral("bottom before qti") : QStringLiteral("bottom"));
    });
    connect(ui.topSheetView, &SheetView::doCorrectItem, this, [&] { order << QStringLiteral("top"); });
    // Listens for a command that should not come: one "main" in the list breaks the exact
    // comparison.
    connect(ui.sheetView, &SheetView::doCorrectItem, this, [&] { order << QStringLiteral("main"); });
    pressed(ui.correctButton);
    QCOMPARE(order, QStringList({"bottom", "top"}));
    QCOMPARE(text->iconOf(0), QStringLiteral(":/icons/qti_right.png"));
    QSignalSpy bottomSolved(ui.bottomSheetView, &SheetView::doResolveItem);
    QSignalSpy topReset(ui.topSheetView, &SheetView::doResetItem);
    pressed(ui.resolveButton);
    pressed(ui.resetButton);
    QCOMPARE(bottomSolved.count(), 1);
    QCOMPARE(topReset.count(), 1);
    // The zoom slider leaves the main view alone in QTI mode: it does not even start
    // the view's zoom.
    const int timers = int(ui.sheetView->findChildren<QTimer*>().size());
    ui.zoomSlider->setValue(5);
    QCOMPARE(int(ui.sheetView->findChildren<QTimer*>().size()), timers);
    pgr::test::keepPicture(window.grab().toImage(), QStringLiteral("sheetwindow_qti"));
}

// Goes through a list of five by each of its roads: typed numbers, the arrows, a request from the
// view and a return from the stack. Typed numbers count from 1, requests and getCurrentIndex()
// from 0.
void TestSheetWindow::pagingThroughFive()
{
    WindowBench bench;
    QVERIFY(bench.setUp());
    SheetViewWidget window;
    const Ui_SheetViewWidget& ui = window.form();
    int third = 2;
    window.openContents(bench.fixture.unit, WindowBench::fiveSheets(), third);
    QCOMPARE(window.getCurrentIndex(), 2);
    QCOMPARE(window.getSheetView()->getSheetPgrId(), SheetFixture::hiddenTextsSheet());
    QVERIFY(shown(ui.pagesFrame));
    QCOMPARE(ui.pageLineEdit->text(), QStringLiteral("3"));
    QVERIFY(ui.prevPageButton->isEnabled() && ui.nextPageButton->isEnabled());
    // With the third entry on show these are, in order, the same page, one past the end, one
    // before the start, no number, a negative one and nothing. Each must leave the sheet and its
    // index alone.
    for (const QString& typed : {"3", "6", "0", "x", "-1", ""}) {
        ui.pageLineEdit->setText(typed);
        // setText() does not send editingFinished, so the signal is sent by hand in place of the
        // Enter key.
        Q_EMIT ui.pageLineEdit->editingFinished();
        QCOMPARE(window.getCurrentIndex(), 2);
        QCOMPARE(window.getSheetView()->getSheetPgrId(), SheetFixture::hiddenTextsSheet());
    }
    // Blanks around the number are accepted, and page 4 becomes index 3; the field is then
    // rewritten without the blanks.
    ui.pageLineEdit->setText(QStringLiteral(" 4 "));
    Q_EMIT ui.pageLineEdit->editingFinished();
    QCOMPARE(window.getCurrentIndex(), 3);
    QCOMPARE(window.getSheetView()->getSheetPgrId(), SheetFixture::noTargetsSheet());
    QCOMPARE(ui.pageLineEdit->text(), QStringLiteral("4"));
    pressed(ui.nextPageButton);
    QCOMPARE(window.getCurrentIndex(), 4);
    QVERIFY(!ui.nextPageButton->isEnabled());
    // The button is off at the last entry, so the press is lost and the index stays at 4 instead
    // of running past the list.
    pressed(ui.nextPageButton);
    QCOMPARE(window.getCurrentIndex(), 4);
    pressed(ui.prevPageButton);
    QCOMPARE(window.getCurrentIndex(), 3);
    // An action box asks for an entry; one outside the list changes nothing.
    Q_EMIT window.getSheetView()->openSheetPageRequested(1);
    QCOMPARE(window.getCurrentIndex(), 1);
    QCOMPARE(window.getSheetView()->getSheetPgrId(), SheetFixture::emptySheet());
    // With five entries the last index is 4, so 5 is the first value outside.
    Q_EMIT window.getSheetView()->openSheetPageRequested(5);
    QCOMPARE(window.getCurrentIndex(), 1);
    // Brought back by the stack: entry 0.
    window.on_currentPage_clicked();
    QCOMPARE(window.getCurrentIndex(), 0);
    QCOMPARE(window.getSheetView()->getSheetPgrId(), SheetFixture::mainSheet());
    QVERIFY(!ui.prevPageButton->isEnabled());

    // A list of one: the controls show, both buttons off.
    SheetViewWidget single;
    // Without a start index the list opens at its first entry.
    single.openContents(bench.fixture.unit, {{SheetFixture::mainSheet(), QStringLiteral("sheet")}});
    QVERIFY(shown(single.form().pagesFrame));
    QVERIFY(!single.form().prevPageButton->isEnabled() && !single.form().nextPageButton->isEnabled());
    QCOMPARE(single.form().pageLineEdit->text(), QStringLiteral("1"));
    // One sheet alone: no page controls, no list.
    SheetViewWidget alone;
    alone.openContent(bench.fixture.unit, {SheetFixture::mainSheet(), QStringLiteral("sheet")}, QString());
    QVERIFY(!shown(alone.form().pagesFrame));
    // opened() speaks of a list: a sheet opened alone is on show and still gives false.
    QVERIFY(!alone.opened());
    // An empty list changes nothing.
    alone.openContents(bench.fixture.unit, {});
    QVERIFY(!alone.opened());
}

// Guards against an old view saving over newer answers. Each move replaces the sheet, and the one
// replaced is deleted later, from the event loop, so for a while several openings of the same
// sheet are alive.
void TestSheetWindow::anOpeningAgainShowsTheLatestAnswers()
{
    WindowBench bench;
    QVERIFY(bench.setUp());
    SheetViewWidget window;
    const Ui_SheetViewWidget& ui = window.form();
    window.openContents(bench.fixture.unit, WindowBench::fiveSheets());
    const QString input = QStringLiteral("e1000000-0000-4000-8000-000000000001");
    // Looks the item up again at every call, because each opening brings a new controller and
    // config. When the sheet lacks the item an empty one comes back, which the first QCOMPARE on
    // its pgrid catches.
    const auto item = [&window, &input] {
        for (const SheetItem& each : window.getSheetView()->getController()->config()->getItems()) {
            if (each.pgrid == input)
                return each;
        }
        return SheetItem();
    };
    // Also fetched at each use: a pointer kept across a page change would belong to the sheet that
    // was left.
    const auto config = [&window] { return window.getSheetView()->getController()->config(); };
    QCOMPARE(item().pgrid, input);
    // Paging on and back, with no turn of the event loop between: the sheet shows the
    // answer given before.
    config()->setAnswerText(item(), QStringLiteral("casa"), QString());
    // The two presses follow each other directly, so the first opening has not been deleted when
    // the sheet is read again; the answer has to be stored when the sheet is left, not when it is
    // destroyed.
    pressed(ui.nextPageButton);
    pressed(ui.prevPageButton);
    QCOMPARE(config()->getAnswerText(item()), QStringLiteral("casa"));
    // The same sheet asked for again (an action box, a popup's entry), once more.
    config()->setAnswerText(item(), QStringLiteral("abitazione"), QString());
    Q_EMIT window.getSheetView()->openSheetPageRequested(0);
    QCOMPARE(config()->getAnswerText(item()), QStringLiteral("abitazione"));
    // The earlier openings, gone, leave the latest answer stored.
    config()->setAnswerText(item(), QStringLiteral("dimora"), QString());
    // Stores the latest answer first and lets the old openings die afterwards. Were one of them to
    // save on its way out, "dimora" would be replaced by an earlier word and the check below would
    // see it.
    config()->saveAnswers();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // value(0) gives an empty answer when there is no row, so a missing row fails the comparison
    // instead of crashing the test.
    QCOMPARE(SheetAnswer().findByPgrId(input).value(0).getUserAnswer(), QStringLiteral("dimora"));
}

// Two books whose units share a sheet: the window of one book shows and saves that
// book's answers, the other's stay as they were.
void TestSheetWindow::eachBookOpensItsOwnAnswers()
{
    WindowBench bench;
    QVERIFY(bench.setUp());
    QVERIFY(bench.fixture.installEdition());
    const QString input = QStringLiteral("e1000000-0000-4000-8000-000000000001");
    // Gives the config together with the item, since both belong to the window asked and a config
    // of another window would speak of another book.
    const auto answerIn = [&input](SheetViewWidget& window) {
        SheetConfig* config = window.getSheetView()->getController()->config();
        for (const SheetItem& each : config->getItems()) {
            if (each.pgrid == input)
                return std::make_pair(config, each);
        }
        return std::make_pair(config, SheetItem());
    };
    const auto openIn = [](SheetViewWidget& window, const Unit& unit) {
        window.openContent(unit, {SheetFixture::mainSheet(), QStringLiteral("sheet")}, QString());
    };
    {
        SheetViewWidget window;
        openIn(window, bench.fixture.unit);
        auto [config, item] = answerIn(window);
        QCOMPARE(item.pgrid, input);
        config->setAnswerText(item, QStringLiteral("answer-of-A"), QString());
    }
    // The window is gone with its block, but objects left to deleteLater() are not; this deletes
    // them now, so that no trace of book A's opening is alive when book B opens.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    {
        SheetViewWidget window;
        openIn(window, bench.fixture.editionUnit);
        auto [config, item] = answerIn(window);
        QCOMPARE(item.pgrid, input);
        // The item is the same, the book is not: an answer here would be book A's.
        QCOMPARE(config->getAnswerText(item), QString());
        config->setAnswerText(item, QStringLiteral("answer-of-B"), QString());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SheetViewWidget window;
    openIn(window, bench.fixture.unit);
    auto [config, item] = answerIn(window);
    QCOMPARE(config->getAnswerText(item), QStringLiteral("answer-of-A"));
    QStringList stored;
    // Searches by the item's id without naming a book, so it finds the rows of both. Exactly two
    // are expected; a shared row would leave one.
    for (const SheetAnswer& row : SheetAnswer().findByPgrId(input))
        stored << row.getVolumeIsbn() + QLatin1Char(' ') + row.getUserAnswer();
    // The search promises no order, so the lines are sorted. The expected list in turn relies on
    // the first book's ISBN sorting before the edition's.
    stored.sort();
    QCOMPARE(stored, (QStringList{SheetFixture::isbn() + QStringLiteral(" answer-of-A"),
                                  SheetFixture::editionIsbn() + QStringLiteral(" answer-of-B")}));
}

// Pairs each road with the entry it should reach. The main sheet is put at index 1 by the test, so
// the next page is 2, the previous one 0, and the typed page 4 is index 3; a save that stays keeps
// 1.
void TestSheetWindow::leftWithoutRoomKeepsItsAnswers_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("road");
    // The entry the road shows once there is room (-1: the window goes).
    QTest::addColumn<int>("next");
    const QList<std::pair<const char*, int>> roads{
        {"close", -1},      {"next page", 2},   {"previous page", 0}, {"page typed", 3},     {"action box", 2},
        {"popup entry", 2}, {"first entry", 0}, {"another list", 0},  {"saved, staying", 1},
    };
    // Every road is tried with the database that refuses writes; the small disk, which some
    // machines cannot mount, gets only two of them.
    for (const auto& [road, next] : roads)
        QTest::addRow("writes refused, %s", road) << "refused" << QString::fromLatin1(road) << next;
    QTest::newRow("small disk, close") << "disk"
                                       << "close" << -1;
    QTest::newRow("small disk, next page") << "disk"
                                           << "next page" << 2;
}

// The store the content stack asks of every window before any is asked to close: the
// answers go into their rows, and when they cannot, the window says nothing (it will,
// asked to close) and stays as it is.
void TestSheetWindow::aStoreWithoutAskingSaysNothing()
{
    WindowBench bench;
    QVERIFY(bench.setUp());
    SheetViewWidget window;
    int first = 0;
    window.openContents(bench.fixture.unit, WindowBench::fiveSheets(), first);
    QCOMPARE(window.getSheetView()->getSheetPgrId(), SheetFixture::mainSheet());
    const QString input = QStringLiteral("e1000000-0000-4000-8000-000000000001");
    SheetConfig* config = window.getSheetView()->getController()->config();
    SheetItem item;
    for (const SheetItem& each : config->getItems()) {
        if (each.pgrid == input)
            item = each;
    }
    QCOMPARE(item.pgrid, input);
    // An absent row and an empty answer look the same here, which is enough: the test only has to
    // tell whether the written words arrived.
    const auto storedAnswer = [&input] {
        const QList<SheetAnswer> rows = SheetAnswer().findByPgrId(input);
        return rows.isEmpty() ? QString() : rows.first().getUserAnswer();
    };
    QSignalSpy saved(&window, &ContentWidget::contentSaved);
    QSignalSpy declined(&window, &ContentWidget::closeDeclined);
    QSignalSpy savedStaying(&window, &ContentWidget::contentSaveComplete);
    config->setAnswerText(item, QStringLiteral("prima della domanda"), QString());
    {
        // Writes are refused up to the end of this block, and the second try after it needs them
        // allowed again.
        test::WritesRefused refused;
        QVERIFY(refused.isValid());
        window.storeWithoutAsking();
        // Delivers what was posted for later, so that a box put off to the next turn of the event
        // loop would be seen as well.
        QCoreApplication::sendPostedEvents();
        QVERIFY(bench.answers.boxes.isEmpty());
        QCOMPARE(storedAnswer(), QString());
    }
    // The same call again, with no new answer given in between: it stores the words only if the
    // failed try left them pending.
    window.storeWithoutAsking();
    QCOMPARE(storedAnswer(), QStringLiteral("prima della domanda"));
    QCoreApplication::sendPostedEvents();
    QVERIFY(bench.answers.boxes.isEmpty());
    // The sum is zero only if none of the three signals was sent; counts cannot be negative.
    QCOMPARE(saved.count() + declined.count() + savedStaying.count(), 0);
}

// A sheet whose answers cannot be stored (a full disk, a database that refuses writes)
// stays on show with them, and says why, on every road away from it: a close, another
// entry of its list however asked, another list in the same window, a save while it
// stays; the rows stay as they were. Once there is room, the same road stores them
// and goes on.
void TestSheetWindow::leftWithoutRoomKeepsItsAnswers()
{
    QFETCH(QString, how);
    QFETCH(QString, road);
    QFETCH(int, next);
    WindowBench bench;
    QVERIFY(bench.setUp());
    // Made before the window, so that the user's folder is already on the small disk when the
    // window begins to use it.
    NoRoom room(bench, how);
    if (!room.unavailable().isEmpty())
        QSKIP(qPrintable(room.unavailable()));
    SheetViewWidget window;
    const Ui_SheetViewWidget& ui = window.form();
    // The main sheet second in the list, so that every road leads away from it.
    QList<QPair<QString, QString>> list = WindowBench::fiveSheets();
    // Swapping the first two gives empty, main, hidden texts, no targets, solve only: the main
    // sheet now has a neighbour on both sides.
    list.swapItemsAt(0, 1);
    int second = 1;
    window.openContents(bench.fixture.unit, list, second);
    QCOMPARE(window.getSheetView()->getSheetPgrId(), SheetFixture::mainSheet());
    const QString input = QStringLiteral("e1000000-0000-4000-8000-000000000001");
    // A QPointer turns null when its object is deleted, so it can tell later whether the sheet on
    // show is still the same object or only a new opening of it.
    const QPointer<SheetController> controller = window.getSheetView()->getController();
    SheetConfig* config = controller->config();
    SheetItem item;
    for (const SheetItem& each : config->getItems()) {
        if (each.pgrid == input)
            item = each;
    }
    QCOMPARE(item.pgrid, input);
    config->setAnswerText(item, QStringLiteral("la risposta scritta"), QString());
    // Read after the answer was given and before room is taken, so it is the state that the failed
    // try must leave untouched.
    const QStringList rows = test::databaseRows();
    QVERIFY(room.take());
    QSignalSpy saved(&window, &ContentWidget::contentSaved);
    QSignalSpy declined(&window, &ContentWidget::closeDeclined);
    QSignalSpy savedStaying(&window, &ContentWidget::contentSaveComplete);
    // Kept as one lambda because the second walk has to be exactly the first one again. The last
    // branch stands for the row "saved, staying"; a misspelt road would end up there too.
    const auto goOn = [&] {
        if (road == QLatin1String("close")) {
            window.saveContentAndCloseWidget();
        } else if (road == QLatin1String("next page")) {
            pressed(ui.nextPageButton);
        } else if (road == QLatin1String("previous page")) {
            pressed(ui.prevPageButton);
        } else if (road == QLatin1String("page typed")) {
            ui.pageLineEdit->setText(QStringLiteral("4"));
            Q_EMIT ui.pageLineEdit->editingFinished();
        } else if (road == QLatin1String("action box")) {
            Q_EMIT window.getSheetView()->openSheetPageRequested(2);
        } else if (road == QLatin1String("popup entry")) {
            // Sub-item 2 is index 2 of the list, the entry the row expects.
            window.getSheetView()->on_openSheetItemRequested(
                {{"type", "openpopup"}, {"u", "-100"}, {"p", "0"}, {"item", "0"}, {"subitem", "2"}});
        } else if (road == QLatin1String("first entry")) {
            window.on_currentPage_clicked();
        } else if (road == QLatin1String("another list")) {
            // The list in its usual order and without a start index, so the window lands at entry
            // 0, which is the main sheet again, now from the new list.
            window.openContents(bench.fixture.unit, WindowBench::fiveSheets());
        } else {
            window.saveContent();
        }
    };
    goOn();
    // Exactly one box: none would lose the answers in silence, and two would mean that the road
    // tried to store twice.
    QCOMPARE(bench.answers.operations(), QStringList{QStringLiteral("sheetNotSaved")});
    QVERIFY2(bench.answers.boxes.first().text.contains(QStringLiteral("resta aperta")),
             qPrintable(bench.answers.boxes.first().text));
    bench.answers.boxes.clear();
    QCOMPARE(saved.size(), 0);
    // Only a close has someone waiting for an answer to it, so only that road sends closeDeclined.
    QCOMPARE(declined.size(), road == QLatin1String("close") ? 1 : 0);
    // A save that stays reports its end even when nothing could be stored; the box has already
    // told the user.
    QCOMPARE(savedStaying.size(), road == QLatin1String("saved, staying") ? 1 : 0);
    // The sheet on show, its page in the controls, its answer as given.
    QCOMPARE(window.getCurrentIndex(), 1);
    QCOMPARE(ui.pageLineEdit->text(), QStringLiteral("2"));
    // Index 1 of five has a neighbour on each side, so a refused move must leave both arrows
    // usable.
    QVERIFY(ui.prevPageButton->isEnabled() && ui.nextPageButton->isEnabled());
    QCOMPARE(window.getSheetView()->getSheetPgrId(), SheetFixture::mainSheet());
    // Deletes now whatever the refused move left for later. Only after this does a live pointer
    // show that the sheet itself was not among it, and the config, which is reached through that
    // controller, is read after that check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(controller && controller == window.getSheetView()->getController());
    QCOMPARE(config->getAnswerText(item), QStringLiteral("la risposta scritta"));
    room.give();
    // Compared before the second walk, so that anything the failed try managed to write would
    // still show.
    QCOMPARE(test::databaseRows(), rows);

    goOn();
    QVERIFY(bench.answers.boxes.isEmpty());
    // contentSaved belongs to a close; the roads that stay in the window, a plain save among them,
    // do not send it.
    QCOMPARE(saved.size(), next == -1 ? 1 : 0);
    if (next != -1)
        QCOMPARE(window.getCurrentIndex(), next);
    // Asks for the row of this book only, and value(0) turns a missing row into a failed
    // comparison.
    QCOMPARE(SheetAnswer().findByPgrIdOfBookOnly(input, SheetFixture::isbn()).value(0).getUserAnswer(),
             QStringLiteral("la risposta scritta"));
}

// The row has no column for the entry reached: with two exercises only "next page" moves, from 0
// to 1, and the test works that out itself.
void TestSheetWindow::aQtiWithoutRoomKeepsItsMarks_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("road");
    for (const char* road : {"close", "next page", "saved, staying"})
        QTest::addRow("writes refused, %s", road) << "refused" << QString::fromLatin1(road);
    QTest::newRow("small disk, close") << "disk"
                                       << "close";
    QTest::newRow("small disk, next page") << "disk"
                                           << "next page";
}

// A QTI exercise whose marks cannot be stored as they are made (a full disk, a database
// that refuses writes) keeps them on show and says so once, with the sheet's message;
// every road away from it (a close, another entry, a save while it stays) stores them
// first, and stays with them and says why while they cannot be. Once there is room,
// the same road stores them and goes on.
void TestSheetWindow::aQtiWithoutRoomKeepsItsMarks()
{
    QFETCH(QString, how);
    QFETCH(QString, road);
    WindowBench bench;
    QVERIFY(bench.setUp());
    NoRoom room(bench, how);
    if (!room.unavailable().isEmpty())
        QSKIP(qPrintable(room.unavailable()));
    SheetViewWidget window;
    window.resize(900, 700);
    const Ui_SheetViewWidget& ui = window.form();
    const QString qti = QStringLiteral("qti");
    window.openContents(bench.fixture.qtiUnit, {{SheetFixture::qtiPgrid(1), qti}, {SheetFixture::qtiPgrid(3), qti}});
    QtiTextEdit* text = ui.qtiTextEdit;
    QCOMPARE(text->getPgrId(), SheetFixture::qtiPgrid(1));
    // Selects the characters from `from` up to but not including `to`, then presses the button
    // with the caption for marking. Marks made by one call are therefore written as "from,to", as
    // in "3,8".
    const auto mark = [text](int from, int to) {
        QTextCursor cursor = text->textCursor();
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        text->setTextCursor(cursor);
        for (QPushButton* button : text->findChild<QtiSelectionWidget*>()->findChildren<QPushButton*>()) {
            if (button->text() == QLatin1String("Evidenzia"))
                button->click();
        }
    };
    // Inside this test the name stands for the marks on show and hides the function of the same
    // name above. Sorted, because the order of the marks is no part of the check.
    const auto shown = [text] {
        QStringList values;
        for (const SheetAnswer& answer : text->getAnswers())
            values << answer.getUserAnswer();
        values.sort();
        return values;
    };
    const QStringList rows = test::databaseRows();
    QVERIFY(room.take());
    mark(3, 8);
    // Waits for the box, which may come only after the mark has been made and the event loop has
    // turned.
    QTRY_COMPARE(bench.answers.operations(), QStringList{QStringLiteral("sheetNotSaved")});
    QVERIFY2(bench.answers.boxes.first().text.contains(QStringLiteral("resta aperta")),
             qPrintable(bench.answers.boxes.first().text));
    bench.answers.boxes.clear();
    // Told once: the next mark that cannot be stored either stays on show without a word.
    mark(19, 25);
    // Gives a delayed second box the chance to appear before its absence is checked.
    QCoreApplication::sendPostedEvents();
    QVERIFY(bench.answers.boxes.isEmpty());
    // Sorted as text, not as numbers: "19,25" comes before "3,8" because '1' is less than '3'.
    const QStringList marks{QStringLiteral("19,25"), QStringLiteral("3,8")};
    QCOMPARE(shown(), marks);

    QSignalSpy saved(&window, &ContentWidget::contentSaved);
    QSignalSpy declined(&window, &ContentWidget::closeDeclined);
    QSignalSpy savedStaying(&window, &ContentWidget::contentSaveComplete);
    const auto goOn = [&] {
        if (road == QLatin1String("close"))
            window.saveContentAndCloseWidget();
        else if (road == QLatin1String("next page"))
            pressed(ui.nextPageButton);
        else
            window.saveContent();
    };
    goOn();
    // Having told the user once while marking does not silence the road: leaving is a new try and
    // has to say why it stays.
    QCOMPARE(bench.answers.operations(), QStringList{QStringLiteral("sheetNotSaved")});
    bench.answers.boxes.clear();
    QCOMPARE(saved.size(), 0);
    QCOMPARE(declined.size(), road == QLatin1String("close") ? 1 : 0);
    QCOMPARE(savedStaying.size(), road == QLatin1String("saved, staying") ? 1 : 0);
    QCOMPARE(window.getCurrentIndex(), 0);
    QCOMPARE(ui.pageLineEdit->text(), QStringLiteral("1"));
    // The text must still be the first exercise's, not only the index and the page number.
    QCOMPARE(text->getPgrId(), SheetFixture::qtiPgrid(1));
    QCOMPARE(shown(), marks);
    room.give();
    QCOMPARE(test::databaseRows(), rows);

    goOn();
    QCoreApplication::sendPostedEvents();
    QVERIFY(bench.answers.boxes.isEmpty());
    QCOMPARE(saved.size(), road == QLatin1String("close") ? 1 : 0);
    QCOMPARE(window.getCurrentIndex(), road == QLatin1String("next page") ? 1 : 0);
    QStringList stored;
    // Reads the rows by exercise and book. Both marks have to be there, the second one too, whose
    // failure was never announced.
    for (const SheetAnswer& answer :
         SheetAnswer().findAnswerBySheetPgrIdAndIsbn(SheetFixture::qtiPgrid(1), SheetFixture::isbn()))
        stored << answer.getUserAnswer();
    stored.sort();
    QCOMPARE(stored, marks);
}

// Sends the view's signals by hand, so the labels can be checked without a document that has
// pages; for that the plain bench is enough.
void TestSheetWindow::pageLabels()
{
    SheetBench bench;
    QVERIFY(bench.install());
    SheetViewWidget window;
    const Ui_SheetViewWidget& ui = window.form();
    QSignalSpy pairs(&window, &SheetViewInterface::pagePairChanged);
    const PageInfo left(0, 12, 0, QStringLiteral("p12"), QStringLiteral("12"), false, Left);
    const PageInfo right(1, 13, 0, QStringLiteral("p13"), QStringLiteral("13"), false, Right);
    Q_EMIT ui.sheetView->pagePairChanged({left, right});
    QCOMPARE(ui.pageLineEdit->text(), QStringLiteral("12 - 13"));
    const PageInfo empty;
    // With one empty side only the real page is written, without a dash; this is how a first or
    // last page alone would come.
    Q_EMIT ui.sheetView->pagePairChanged({left, empty});
    QCOMPARE(ui.pageLineEdit->text(), QStringLiteral("12"));
    Q_EMIT ui.sheetView->pagePairChanged({empty, empty});
    // A pair without any page leaves the field as it was instead of clearing it.
    QCOMPARE(ui.pageLineEdit->text(), QStringLiteral("12"));
    // All three pairs were passed on, the empty one included: what the field shows and what the
    // window forwards are decided apart.
    QCOMPARE(pairs.count(), 3);
    QSignalSpy pages(&window, &SheetViewInterface::pageChanged);
    Q_EMIT ui.sheetView->pageChanged(right);
    QCOMPARE(ui.pageLineEdit->text(), QStringLiteral("13"));
    QCOMPARE(pages.count(), 1);
}

// Feeds the view the maps that a click on a sheet would give and checks which signal of the window
// each comes out as. The counts add up along the test, so a later check that still reads 1 means
// that the last request sent nothing.
void TestSheetWindow::requests()
{
    WindowBench bench;
    QVERIFY(bench.setUp());
    SheetViewWidget window;
    window.openContent(bench.fixture.unit, {SheetFixture::mainSheet(), QStringLiteral("sheet")}, QString());
    SheetView* view = window.getSheetView();
    QSignalSpy index(&window, &SheetViewInterface::automaticIndexRequest);
    QSignalSpy sheetItems(&window, &SheetViewInterface::openSheetItemRequested);
    QSignalSpy pageItems(&window, &SheetViewInterface::openPageItemRequested);
    QSignalSpy pageReady(&window, &SheetViewInterface::openPageContentReady);
    QSignalSpy cached(&window, &SheetViewInterface::cacheVariantMap);
    QSignalSpy missing(&window, &SheetViewInterface::resource404NotFound);

    view->on_openSheetItemRequested({{"type", "openAutomaticIndex"}, {"asset", "glossario"}});
    QCOMPARE(index.count(), 1);
    QCOMPARE(index.first().at(0).toString(), QStringLiteral("glossario"));
    // The title is taken from the indexes themselves and put in capitals, so the test holds
    // whatever the title is.
    QCOMPARE(index.first().at(1).toString(),
             AutoMaticIndexes::getInstance()->getTitle(QStringLiteral("glossario")).toUpper());
    view->on_openSheetItemRequested({{"type", "browser"}, {"asset", "http://www.example.org/"}});
    QCOMPARE(sheetItems.count(), 1);
    view->on_openSheetItemRequested({{"type", "opensheet"}, {"u", "-100"}, {"asset", "x"}});
    QCOMPARE(pageItems.count(), 1);
    QCOMPARE(pageItems.first().at(1).toMap().value(QStringLiteral("u")).toString(), QStringLiteral("-100"));
    // "openpage" leaves the window as the page it asks for.
    view->on_openSheetItemRequested({{"type", "openpage"}, {"asset", "x"}});
    QCOMPARE(pageReady.count(), 0);
    // The values are text in the map and come out as numbers, unit 7 and page 3.
    Q_EMIT view->openPageItemRequested(PageInfo(), {{"type", "openpage"}, {"unit", "7"}, {"page", "3"}});
    QCOMPARE(pageReady.count(), 1);
    QCOMPARE(pageReady.first().at(0).toInt(), 7);
    QCOMPARE(pageReady.first().at(1).toInt(), 3);
    // The same unit and page under another type: it is the type that decides, so the count stays
    // at 1.
    Q_EMIT view->openPageItemRequested(PageInfo(), {{"type", "browser"}, {"unit", "7"}, {"page", "3"}});
    QCOMPARE(pageReady.count(), 1);
    // A unit the volume does not list: nothing, and no crash.
    QVERIFY(test::writeVolumeXml(bench.fixture, QString(), false));
    view->on_openSheetItemRequested({{"type", "opensheet"}, {"u", "99"}});
    QCOMPARE(sheetItems.count(), 1);
    QCOMPARE(pageItems.count(), 1);
    QCOMPARE(cached.count(), 0);
    QCOMPARE(missing.count(), 0);
    QVERIFY(bench.answers.boxes.isEmpty());
}

// Tells two cases apart by the "subitem" key: with it the window turns to that entry of its own
// list, without it the request goes out to whoever holds the window.
void TestSheetWindow::popupSubitemOpensItsEntry()
{
    WindowBench bench;
    QVERIFY(bench.setUp());
    SheetViewWidget window;
    window.openContents(bench.fixture.unit, WindowBench::fiveSheets());
    QCOMPARE(window.getCurrentIndex(), 0);
    QSignalSpy sheetItems(&window, &SheetViewInterface::openSheetItemRequested);
    // The first item of the unit's first page, in this unit: the popup on show.
    window.getSheetView()->on_openSheetItemRequested(
        {{"type", "openpopup"}, {"u", "-100"}, {"p", "0"}, {"item", "0"}, {"subitem", "2"}});
    QCOMPARE(sheetItems.count(), 0);
    QCOMPARE(window.getCurrentIndex(), 2);
    QCOMPARE(window.getSheetView()->getSheetPgrId(), SheetFixture::hiddenTextsSheet());
    // An entry outside the list, an item the page lacks: logged, nothing opens.
    window.getSheetView()->on_openSheetItemRequested(
        {{"type", "openpopup"}, {"u", "-100"}, {"p", "0"}, {"item", "0"}, {"subitem", "9"}});
    window.getSheetView()->on_openSheetItemRequested(
        {{"type", "openpopup"}, {"u", "-100"}, {"p", "0"}, {"item", "99"}, {"subitem", "1"}});
    QCOMPARE(window.getCurrentIndex(), 2);
    QCOMPARE(sheetItems.count(), 0);
    // Without a sub-item the stack opens it.
    window.getSheetView()->on_openSheetItemRequested({{"type", "openpopup"}, {"u", "-100"}, {"p", "0"}, {"item", "0"}});
    QCOMPARE(sheetItems.count(), 1);
}

void TestSheetWindow::audioRequestsCarryThePage()
{
    WindowBench bench;
    QVERIFY(bench.setUp());
    SheetViewWidget window;
    const PageInfo page(3, 4, 0, QStringLiteral("pagina-4"), QStringLiteral("IV"), false, Left);
    // Set before the opening, as the window adds this page to the audio requests that its sheet
    // sends afterwards.
    window.setPageInfo(page);
    window.openContent(bench.fixture.unit, {test::mediaSheet(), QStringLiteral("sheet")}, QString());
    QSignalSpy audio(&window, &SheetViewInterface::openAudioRequested);
    // Calls the slot directly: only the request is looked at and nothing is played, so the path
    // need not exist.
    window.getSheetView()->on_openAudioRequested(QStringLiteral("/a/lettura.mp3"), test::mediaAudioPgrid());
    QCOMPARE(audio.count(), 1);
    QCOMPARE(audio.first().at(0).toString(), QStringLiteral("/a/lettura.mp3"));
    QCOMPARE(audio.first().at(1).toString(), QStringLiteral("SheetViewWidget"));
    const QVariantMap map = audio.first().at(2).toMap();
    QCOMPARE(map.value(QStringLiteral("isbn")).toString(), SheetFixture::isbn());
    QCOMPARE(map.value(QStringLiteral("pgrid")).toString(), test::mediaAudioPgrid());
    // The two values come from different arguments of the page: "page" is its id, "pagina-4", and
    // "page_number" the printed label, "IV", not the number 4.
    QCOMPARE(map.value(QStringLiteral("page")).toString(), QStringLiteral("pagina-4"));
    QCOMPARE(map.value(QStringLiteral("page_number")).toString(), QStringLiteral("IV"));
    QCOMPARE(map.value(QStringLiteral("title")).toString(), QStringLiteral("/a/lettura.mp3"));
}

// Checks both ends of the slider and that the view follows it. The slider changes at once, the
// view a little later, so the view's zoom is waited for.
void TestSheetWindow::zoom()
{
    WindowBench bench;
    QVERIFY(bench.setUp());
    SheetViewWidget window;
    const Ui_SheetViewWidget& ui = window.form();
    window.resize(900, 900);
    window.openContent(bench.fixture.unit, {SheetFixture::mainSheet(), QStringLiteral("sheet")}, QString());
    QVERIFY(shown(ui.zoomFrame));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ui.zoomSlider->setValue(9);
    pressed(ui.zoomPlusButton);
    QCOMPARE(ui.zoomSlider->value(), 9);
    QTRY_COMPARE(ui.sheetView->getZoom(), 9);
    // Eight presses lead from 9 down to 1; the last two must not push the value below it.
    for (int i = 0; i < 10; ++i)
        pressed(ui.zoomMinusButton);
    QCOMPARE(ui.zoomSlider->value(), 1);
    QTRY_COMPARE(ui.sheetView->getZoom(), 1);
    pressed(ui.zoomPlusButton);
    QTRY_COMPARE(ui.sheetView->getZoom(), 2);
}

void TestSheetWindow::audioBar()
{
    SheetBench bench;
    QVERIFY(bench.install());
    // Put in place before the player is asked to play, so that the engine it makes for this file
    // is the fake one.
    FakeAudioEngine::install();
    SheetViewWidget window;
    const Ui_SheetViewWidget& ui = window.form();
    PGAudioPlayer* player = PGAudioPlayer::getIstance();
    player->play(bench.fixture.unitFolder() + QStringLiteral("/audio/lettura.mp3"));
    // A QPointer, because the end of the test has to see that the player deleted its engine when
    // the window was hidden.
    QPointer<FakeAudioEngine> engine = FakeAudioEngine::last();
    QVERIFY(engine);
    QVERIFY(!shown(ui.mediaPlayButton) && shown(ui.mediaPauseButton));
    pressed(ui.mediaPauseButton);
    QCOMPARE(engine->playbackState(), QMediaPlayer::PausedState);
    QVERIFY(shown(ui.mediaPlayButton) && !shown(ui.mediaPauseButton));
    pressed(ui.mediaPlayButton);
    QCOMPARE(engine->playbackState(), QMediaPlayer::PlayingState);

    // An hour and more keeps its minutes.
    Q_EMIT player->durationChanged(3725000);
    QCOMPARE(ui.duration->text(), QStringLiteral("62:05"));
    QCOMPARE(ui.timeTrack->maximum(), 3725);
    engine->advanceTo(59000);
    QCOMPARE(ui.currentTime->text(), QStringLiteral("00:59"));
    QCOMPARE(ui.timeTrack->value(), 59);
    // While the slider is held, reports leave it alone; its release seeks.
    Q_EMIT ui.timeTrack->sliderPressed();
    // Two minutes are reported while the slider is held; label and track must stay at 59 or the
    // handle would jump away under the user's finger.
    engine->advanceTo(120000);
    QCOMPARE(ui.currentTime->text(), QStringLiteral("00:59"));
    QCOMPARE(ui.timeTrack->value(), 59);
    // 100 s on the track become 100000 ms for the engine, and the label reads 1 * 60 + 40, so
    // 01:40.
    ui.timeTrack->setValue(100);
    Q_EMIT ui.timeTrack->sliderReleased();
    QCOMPARE(engine->position(), qint64(100000));
    QCOMPARE(ui.currentTime->text(), QStringLiteral("01:40"));
    // Sent by hand, so only the buttons are tested here; the engine itself has not been stopped.
    Q_EMIT player->stateChanged(QMediaPlayer::StoppedState);
    QVERIFY(shown(ui.mediaPlayButton) && !shown(ui.mediaPauseButton));
    // The frame is hidden from the start, so it is shown first to let the stop button have
    // something to hide.
    ui.mediaPlayerFrame->show();
    pressed(ui.mediaStopButton);
    QVERIFY(!shown(ui.mediaPlayerFrame));
    QCOMPARE(engine->playbackState(), QMediaPlayer::StoppedState);

    // Hiding the window stops the shared player and releases its media, whatever
    // screen started the audio.
    pressed(ui.mediaPlayButton);
    QCOMPARE(engine->playbackState(), QMediaPlayer::PlayingState);
    // The window must really be on screen: hiding one that was never shown would not send it the
    // hide event.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Made after playing has begun, so that the one state counted is the stop caused by hide().
    QSignalSpy states(player, &PGAudioPlayer::stateChanged);
    window.hide();
    QCOMPARE(states.count(), 1);
    QCOMPARE(states.first().first().value<QMediaPlayer::PlaybackState>(), QMediaPlayer::StoppedState);
    // Stopping alone would leave the engine alive, as the stop button did above; null shows that
    // it was deleted.
    QVERIFY(engine.isNull());
    // The player is shared for the whole run, so the fake is taken out again once the test is
    // through with it.
    FakeAudioEngine::uninstall();
}

// Makes the main() that builds the application object the widgets need and runs the tests of the
// class. The .moc file after it holds the code for Q_OBJECT, which has to be included here because
// the class is declared in a .cpp file.
QTEST_MAIN(TestSheetWindow)
#include "tst_sheetwindow.moc"
