// The drop-down choice field: its entries, the stored choice, the sheet view's
// choice list, correction, solution, reset and its own painting.
#include "mainsheet.h"
#include "sheetitems/sheetselect.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <memory>

using namespace mainsheet;

namespace {

// The colour follows the stored flag: black for a choice not yet judged ("U"), green for "OK", red
// for "KO" and blue for a solution that was filled in ("S"). The tests compare colour and flag
// separately, so a field that updates one without the other fails.
const QColor kBlack(QStringLiteral("black"));
const QColor kGreen(QStringLiteral("green"));
const QColor kRed(QStringLiteral("red"));
const QColor kBlue(QStringLiteral("blue"));

// The sheet under a field, which scrolls on the wheel events that reach it.
class ScrolledSheet : public QWidget
{
public:
    // Counts the wheel events that were left unaccepted by the field and so reached this parent.
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        ++wheels;
        // Accepting ends the event's way up through the parents, so one turn of the wheel is
        // counted once.
        event->accept();
    }
};

} // namespace

// Each test builds its own field over the one m_sheet and then checks two sides: what the field
// shows (index, colour) and what the sheet's configuration holds for the item (flag, answer, text
// answer). The usual order is to store an answer, construct the field, call show(), choose, then
// give a command. show() comes before the choice because it restores the item's answer, and
// without that a choice is not stored.
class TestSelectField : public QObject
{
    Q_OBJECT

private slots:
    // A failure here makes Qt Test skip the test functions, so they can rely on the sheet's items
    // and configuration being there.
    void initTestCase() { QVERIFY(m_sheet.install()); }
    void cleanupTestCase() { m_sheet.close(); }
    // Runs before each test function and each data row. entries() relies on it: it expects an
    // empty flag and an empty answer, although other tests write to the same item.
    void init() { m_sheet.reread(); }

    void entries();
    void restoring_data();
    void restoring();
    void choosingThroughTheView();
    void wheelLeavesTheChoice();
    void keysChooseAndDropTheMark();
    void correcting_data();
    void correcting();
    void withoutSolution();
    void solving();
    void reset();
    void popupRequest();
    void itemWithoutAnswer();
    void painting_data();
    void painting();

private:
    // The four-option field on a sheet on show, its choice 2 corrected as wrong (red);
    // null when the sheet does not show.
    SheetSelect* markedWrongOnASheet(std::unique_ptr<ScrolledSheet>& sheet)
    {
        sheet = std::make_unique<ScrolledSheet>();
        sheet->resize(300, 200);
        // The sheet is the field's parent and deletes it, so callers get a borrowed pointer that
        // lasts as long as their unique_ptr. As the parent it is also where wheel events go that
        // the field ignores.
        auto* field = new SheetSelect(m_sheet.item(kSelectFour), m_sheet.config.get(), sheet.get());
        field->setGeometry(10, 10, 160, 30);
        field->show();
        // Choice 2 is "due" while the solution is 4, so the correction that follows marks it "KO"
        // and red. Callers start from a mark that a stray change of choice would remove.
        field->on_itemSelected(m_sheet.item(kSelectFour).pgrid, 2);
        field->doCorrectItem();
        sheet->show();
        sheet->activateWindow();
        // The wait matters for both callers: a widget reports keyboard focus only while its window
        // is the active one. The colour is checked first, so a field that was not marked red
        // returns at once without waiting.
        if (field->getChoiceColor() != kRed || !QTest::qWaitForWindowActive(sheet.get()))
            return nullptr;
        return field;
    }

    // Fields get a plain pointer to this object's configuration, so it has to outlive them. It
    // does, as the fields are locals of the test functions or children of a local sheet.
    MainSheet m_sheet;
};

void TestSelectField::entries()
{
    SheetSelect field(m_sheet.item(kSelectFour), m_sheet.config.get());
    QCOMPARE(field.font().family(), QStringLiteral("IBM Plex Sans"));
    QCOMPARE(field.font().pointSize(), 12);
    field.show();
    // show() on this field without a parent does not put it on screen. popupRequest() therefore
    // calls setVisible(true) before it clicks.
    QVERIFY(!field.isVisible());
    // The combo box's own choice list, which the field never opens, is not built.
    QVERIFY(field.findChildren<QAbstractItemView*>().isEmpty());
    // Entry 0 is an empty one for "no choice", followed by the four options. An index is thus the
    // option's number counted from 1: "uno" is 1 and "quattro" is 4.
    QCOMPARE(field.count(), 5);
    QCOMPARE(field.itemText(0), QString());
    QCOMPARE(field.itemText(1), QStringLiteral("uno"));
    QCOMPARE(field.itemText(4), QStringLiteral("quattro"));
    QCOMPARE(field.minimumWidth(), 140);
    QCOMPARE(field.currentIndex(), 0);
    // A new answer is not touched by showing it.
    QCOMPARE(m_sheet.flag(kSelectFour), QString());
    QCOMPARE(m_sheet.text(kSelectFour), QString());
}

void TestSelectField::restoring_data()
{
    // The first two columns are what is stored before the field is built; the other five are what
    // is expected once it has been shown.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("textAnswer");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QColor>("colour");
    // Restoring writes nothing: the option's text stays as stored.
    QTest::newRow("index, U") << "3"
                              << "U" << 3 << "3"
                              << "tre"
                              << "U" << kBlack;
    QTest::newRow("index, OK") << "4"
                               << "OK" << 4 << "4"
                               << "tre"
                               << "OK" << kGreen;
    // A stored answer may be an option's text instead of its index. "due" is found as entry 2,
    // after which the answer reads "2" and the text answer is empty.
    QTest::newRow("option text") << "due"
                                 << "U" << 2 << "2"
                                 << ""
                                 << "U" << kBlack;
    // A text that matches no option falls back to entry 0, the empty one.
    QTest::newRow("unknown text") << "cinque"
                                  << "U" << 0 << "0"
                                  << ""
                                  << "U" << kBlack;
    // "verified" and "V" stand for an answer that was corrected, without saying how it came out.
    // The choice is judged anew against the solution 4: here 2 gives "KO", in the next row 4 gives
    // "OK".
    QTest::newRow("verified") << "2"
                              << "verified" << 2 << "2"
                              << "tre"
                              << "KO" << kRed;
    QTest::newRow("V") << "4"
                       << "V" << 4 << "4"
                       << "tre"
                       << "OK" << kGreen;
    // For "solved" and "S" the stored index does not count: 2 here and 1 in the next row both give
    // way to the solution, entry 4 with its text "quattro".
    QTest::newRow("solved") << "2"
                            << "solved" << 4 << "4"
                            << "quattro"
                            << "S" << kBlue;
    QTest::newRow("S") << "1"
                       << "S" << 4 << "4"
                       << "quattro"
                       << "S" << kBlue;
}

void TestSelectField::restoring()
{
    QFETCH(QString, stored);
    QFETCH(QString, flags);
    QFETCH(int, index);
    QFETCH(QString, answer);
    QFETCH(QString, textAnswer);
    QFETCH(QString, flag);
    QFETCH(QColor, colour);
    // The text answer is "tre" in every row, even where the index is 4. A field that rewrote the
    // text while restoring such a row would leave "quattro" and be noticed.
    m_sheet.store(kSelectFour, stored, flags, QStringLiteral("tre"));
    SheetSelect field(m_sheet.item(kSelectFour), m_sheet.config.get());
    field.show();
    QCOMPARE(field.currentIndex(), index);
    QCOMPARE(m_sheet.text(kSelectFour), answer);
    QCOMPARE(m_sheet.textAnswer(kSelectFour), textAnswer);
    QCOMPARE(m_sheet.flag(kSelectFour), flag);
    QCOMPARE(field.getChoiceColor(), colour);
}

void TestSelectField::choosingThroughTheView()
{
    // Starts from a right and already marked answer, so that both a wrongly accepted foreign
    // choice and the loss of the mark can be seen.
    m_sheet.store(kSelectFour, QStringLiteral("4"), QStringLiteral("OK"), QStringLiteral("quattro"));
    SheetSelect field(m_sheet.item(kSelectFour), m_sheet.config.get());
    field.show();
    QCOMPARE(field.getChoiceColor(), kGreen);
    // Another item's choice changes nothing.
    field.on_itemSelected(m_sheet.item(kSelectNone).pgrid, 1);
    field.on_comboListHidden(m_sheet.item(kSelectNone).pgrid);
    QCOMPARE(field.currentIndex(), 4);
    QCOMPARE(m_sheet.flag(kSelectFour), QStringLiteral("OK"));
    QCOMPARE(field.getChoiceColor(), kGreen);
    // With the field's own pgrid the choice goes from 4 to 3, and index, answer and text answer
    // follow. The old "OK" belonged to choice 4, so the flag returns to "U" and the colour to
    // black.
    field.on_itemSelected(m_sheet.item(kSelectFour).pgrid, 3);
    QCOMPARE(field.currentIndex(), 3);
    QCOMPARE(m_sheet.flag(kSelectFour), QStringLiteral("U"));
    QCOMPARE(m_sheet.text(kSelectFour), QStringLiteral("3"));
    QCOMPARE(m_sheet.textAnswer(kSelectFour), QStringLiteral("tre"));
    QCOMPARE(field.getChoiceColor(), kBlack);
    field.on_comboListHidden(m_sheet.item(kSelectFour).pgrid);
    // view() builds the combo box's own list if there is none yet. That is why entries() searches
    // the children instead of calling view() to show that no list was built.
    QVERIFY(!field.view()->isVisible());
}

// The wheel over the field scrolls the sheet under it: the field passes it on, keeps its
// choice and its mark, and does not take the focus.
void TestSelectField::wheelLeavesTheChoice()
{
    std::unique_ptr<ScrolledSheet> sheet;
    SheetSelect* field = markedWrongOnASheet(sheet);
    QVERIFY(field);
    // Another field of the sheet, being typed in.
    auto* typing = new QLineEdit(sheet.get());
    typing->setGeometry(10, 60, 160, 30);
    typing->show();
    typing->setFocus();
    QVERIFY(typing->hasFocus());
    // An odd number of turns, so that they cannot cancel out. A plain combo box would go from 2 to
    // 3, back to 2 and on to 3, and the index check below would catch it.
    for (const int delta : {-120, 120, -120}) {
        const QPointF at(field->rect().center());
        QWheelEvent wheel(at, field->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // As the window system delivers it (notify(), not sendEvent(), which would clear
        // the mark): an event the field leaves goes on to the widgets under it.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(field, &wheel);
    }
    QCOMPARE(sheet->wheels, 3);
    QCOMPARE(field->currentIndex(), 2);
    // The mark is checked besides the index: a field that changed its choice and then returned to
    // 2 would have fallen back to "U".
    QCOMPARE(m_sheet.flag(kSelectFour), QStringLiteral("KO"));
    QCOMPARE(m_sheet.text(kSelectFour), QStringLiteral("2"));
    QCOMPARE(field->getChoiceColor(), kRed);
    QVERIFY(typing->hasFocus());
}

// In the focused field the arrow keys choose, as the list does: the new choice is
// stored as the user's and loses the old one's mark.
void TestSelectField::keysChooseAndDropTheMark()
{
    std::unique_ptr<ScrolledSheet> sheet;
    SheetSelect* field = markedWrongOnASheet(sheet);
    QVERIFY(field);
    field->setFocus();
    // Down goes from entry 2 to entry 3. No slot of the field is called here, so storing the
    // choice and dropping the mark have to follow from the key press itself.
    QTest::keyClick(field, Qt::Key_Down);
    QCOMPARE(field->currentIndex(), 3);
    QCOMPARE(m_sheet.flag(kSelectFour), QStringLiteral("U"));
    QCOMPARE(m_sheet.text(kSelectFour), QStringLiteral("3"));
    QCOMPARE(m_sheet.textAnswer(kSelectFour), QStringLiteral("tre"));
    QCOMPARE(field->getChoiceColor(), kBlack);
}

void TestSelectField::correcting_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QColor>("colour");
    // An empty choice is not counted as wrong: the flag stays "U" and the colour black.
    QTest::newRow("no choice") << 0 << "U" << kBlack;
    QTest::newRow("right") << 4 << "OK" << kGreen;
    // Option 2 is the trap among the options: it carries a mark too, but only 4 is accepted as the
    // solution.
    QTest::newRow("also marked, not the solution") << 2 << "KO" << kRed;
    QTest::newRow("wrong") << 1 << "KO" << kRed;
}

void TestSelectField::correcting()
{
    QFETCH(int, choice);
    QFETCH(QString, flag);
    QFETCH(QColor, colour);
    SheetSelect field(m_sheet.item(kSelectFour), m_sheet.config.get());
    field.show();
    field.on_itemSelected(m_sheet.item(kSelectFour).pgrid, choice);
    field.doCorrectItem();
    QCOMPARE(m_sheet.flag(kSelectFour), flag);
    QCOMPARE(field.getChoiceColor(), colour);
    // Correcting judges the choice and leaves it in place, whereas solving replaces it.
    QCOMPARE(field.currentIndex(), choice);
}

void TestSelectField::withoutSolution()
{
    SheetSelect field(m_sheet.item(kSelectNone), m_sheet.config.get());
    field.show();
    field.on_itemSelected(m_sheet.item(kSelectNone).pgrid, 1);
    // With no solution to compare with, neither command may judge or replace the choice. "U" after
    // correcting and entry 1 after solving show that both leave it alone.
    field.doCorrectItem();
    QCOMPARE(m_sheet.flag(kSelectNone), QStringLiteral("U"));
    field.doResolveItem();
    QCOMPARE(field.currentIndex(), 1);
    QCOMPARE(m_sheet.flag(kSelectNone), QStringLiteral("U"));
    QCOMPARE(field.getChoiceColor(), kBlack);
}

void TestSelectField::solving()
{
    SheetSelect field(m_sheet.item(kSelectFour), m_sheet.config.get());
    field.show();
    // Starts from a wrong choice, so that solving has something to replace: index, answer and text
    // answer all go from option 1 to option 4.
    field.on_itemSelected(m_sheet.item(kSelectFour).pgrid, 1);
    field.doResolveItem();
    QCOMPARE(field.currentIndex(), 4);
    QCOMPARE(m_sheet.flag(kSelectFour), QStringLiteral("S"));
    QCOMPARE(m_sheet.text(kSelectFour), QStringLiteral("4"));
    QCOMPARE(m_sheet.textAnswer(kSelectFour), QStringLiteral("quattro"));
    QCOMPARE(field.getChoiceColor(), kBlue);
    // Solving again changes nothing; the user's next choice is the user's ("U").
    field.doResolveItem();
    field.on_itemSelected(m_sheet.item(kSelectFour).pgrid, 2);
    QCOMPARE(m_sheet.flag(kSelectFour), QStringLiteral("U"));
}

void TestSelectField::reset()
{
    SheetSelect field(m_sheet.item(kSelectFour), m_sheet.config.get());
    field.show();
    field.on_itemSelected(m_sheet.item(kSelectFour).pgrid, 4);
    // Corrected first, so that the reset has a green mark to remove as well as a choice.
    field.doCorrectItem();
    field.doResetItem();
    QCOMPARE(field.currentIndex(), 0);
    QCOMPARE(m_sheet.flag(kSelectFour), QStringLiteral("U"));
    // A reset answer differs from a new one: it holds "0" and the flag "U", while entries() finds
    // both empty.
    QCOMPARE(m_sheet.text(kSelectFour), QStringLiteral("0"));
    QCOMPARE(m_sheet.textAnswer(kSelectFour), QString());
    QCOMPARE(field.getChoiceColor(), kBlack);
}

void TestSelectField::popupRequest()
{
    SheetSelect field(m_sheet.item(kSelectFour), m_sheet.config.get());
    field.show();
    field.on_itemSelected(m_sheet.item(kSelectFour).pgrid, 2);
    // The field opens no list itself. It sends boxClicked with the item's pgrid, the option texts,
    // the current index and the font's point size, and leaves showing the list to the receiver.
    QSignalSpy clicked(&field, &SheetSelect::boxClicked);
    field.setVisible(true);
    QTest::mouseClick(&field, Qt::LeftButton);
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked.at(0).at(0).toString(), m_sheet.item(kSelectFour).pgrid);
    // The list leaves out the empty entry 0, but the index sent after it still counts it. Index 2
    // therefore means "due", which is at position 1 of this list.
    QCOMPARE(clicked.at(0).at(1).toStringList(), QStringList({QStringLiteral("uno"), QStringLiteral("due"),
                                                              QStringLiteral("tre"), QStringLiteral("quattro")}));
    QCOMPARE(clicked.at(0).at(2).toInt(), 2);
    QCOMPARE(clicked.at(0).at(3).toInt(), 12);
    QVERIFY(!field.view()->isVisible());

    pgr::SheetItem bare = m_sheet.item(kSelectNone);
    // Without the property the font falls back to 10 points, and the signal has to carry that same
    // size. showPopup() is called directly here, so no visible field is needed.
    bare.properties.remove(QStringLiteral("fontSize"));
    SheetSelect plain(bare, m_sheet.config.get());
    QCOMPARE(plain.font().pointSize(), 10);
    QSignalSpy plainClicked(&plain, &SheetSelect::boxClicked);
    plain.showPopup();
    QCOMPARE(plainClicked.size(), 1);
    QCOMPARE(plainClicked.at(0).at(3).toInt(), 10);
}

void TestSelectField::itemWithoutAnswer()
{
    pgr::SheetItem foreign = m_sheet.item(kSelectFour);
    // Only the pgrid changes; options and solution stay as they are. The missing answer is thus
    // the one difference from the other tests.
    foreign.pgrid = QStringLiteral("senza-risposta");
    SheetSelect field(foreign, m_sheet.config.get());
    const QRegularExpression logged(QStringLiteral("senza-risposta - SheetAnswer not found: senza-risposta$"));
    // Has to be set before show(), which looks the answer up and logs the warning. Qt Test also
    // fails the test if the expected message does not come.
    QTest::ignoreMessage(QtWarningMsg, logged);
    field.show();
    // Without a restored answer nothing is pending: a choice is shown, not stored.
    field.on_itemSelected(QStringLiteral("senza-risposta"), 2);
    QCOMPARE(field.currentIndex(), 2);
}

void TestSelectField::painting_data()
{
    // The command runs after the choice; an empty one leaves the choice unjudged. In the blue row
    // solving moves the choice from 1 to 4 before anything is painted.
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("black") << 3 << "" << kBlack;
    QTest::newRow("green") << 4 << "correct" << kGreen;
    QTest::newRow("blue") << 1 << "solve" << kBlue;
}

void TestSelectField::painting()
{
    QFETCH(int, choice);
    QFETCH(QString, command);
    QFETCH(QColor, colour);
    SheetSelect field(m_sheet.item(kSelectFour), m_sheet.config.get());
    field.show();
    // A fixed size, because the areas below are worked out from the image's width and height. At
    // one image pixel per unit, w is 140 and h is 28.
    field.resize(140, 28);
    field.on_itemSelected(m_sheet.item(kSelectFour).pgrid, choice);
    if (command == QLatin1String("correct"))
        field.doCorrectItem();
    else if (command == QLatin1String("solve"))
        field.doResolveItem();
    QCOMPARE(field.getChoiceColor(), colour);
    const QImage image = field.grab().toImage();
    saveShot(image, QStringLiteral("sheet-select-%1.png").arg(QLatin1String(QTest::currentDataTag())));
    // Counts the pixels of exactly this colour. QRect's bottom() and right() lie inside the
    // rectangle, hence the <= in both loops.
    auto count = [&image](const QRect& area, QColor wanted) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += image.pixelColor(x, y) == wanted;
        return n;
    };
    const int w = image.width();
    const int h = image.height();
    // The box inside its frame, the arrow's inside, and the text in the colour.
    QVERIFY(count(QRect(4, 4, 6, h - 8), QColor(QStringLiteral("#FDFCFC"))) > 10);
    // The arrow's part is a square of side h at the right edge. With 140 by 28 the sample starts
    // at x = 118, y = 9 and is 12 by 4 pixels.
    QVERIFY(count(QRect(w - h + 6, 9, h - 16, 4), QColor(QStringLiteral("#ECECEC"))) > 4);
    // Text ink: antialiased glyphs come close to the pen's colour.
    int ink = 0;
    // Scans rows 4 to 23 and columns 5 to 111, which leaves out the frame and the arrow's square.
    // The box's #FDFCFC differs from each of the three colours by more than 60 in some channel, so
    // the background does not count as ink.
    for (int y = 4; y < h - 4; ++y) {
        for (int x = 5; x < w - h; ++x) {
            const QColor c = image.pixelColor(x, y);
            ink += qAbs(c.red() - colour.red()) <= 60 && qAbs(c.green() - colour.green()) <= 60 &&
                   qAbs(c.blue() - colour.blue()) <= 60;
        }
    }
    QVERIFY(ink > 3);
}

QTEST_MAIN(TestSelectField)
#include "tst_selectfield.moc"
