// The QTI text view: opening an exercise of the fixture's QTI unit, marks made
// through the colour popup and stored at once, their correction, solution and
// reset, rewriting marks of a text-entry exercise, the pointer on the state icons
// and the placement of the popup.
#include "content/contentreference.h"
#include "foundation/dbconfig.h"
#include "manyhottexts.h"
#include "sheets/qtidocument.h"
#include "sheets/qtiselectionwidget.h"
#include "sheets/qtitextedit.h"
#include "tests/support/deephtml.h"
#include "tests/support/fulldisk.h"
#include "tests/support/hangbound.h"
#include "tests/support/hostiletext.h"
#include "tests/support/logcapture.h"
#include "tests/support/sheetfixture.h"
#include "tests/support/testsupport.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <memory>

using pgr::SheetAnswer;
using pgr::test::SheetFixture;

namespace {

// The passage that most tests count in. Ranges are "start,end" with the end excluded: "Il" is 0,2,
// "gatto" 3,8, "dorme" 9,14, "sul" 15,18 and "divano" 19,25.
const QString kText = QStringLiteral("Il gatto dorme sul divano.");

QString qti(int n)
{
    return SheetFixture::qtiPgrid(n);
}

// The anchor goes to `from` and the caret to `to`, so the caret stands at the end of the
// selection. Equal positions select nothing and just move the caret, which the rewriting tests
// use.
void select(QtiTextEdit& view, int from, int to)
{
    QTextCursor cursor = view.textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    view.setTextCursor(cursor);
}

QtiSelectionWidget* popupOf(QtiTextEdit& view)
{
    return view.findChild<QtiSelectionWidget*>();
}

// An empty text asks for the remove button, which has no label and is known by its object name.
// Returns null when no button fits.
QPushButton* buttonOf(QtiTextEdit& view, const QString& text)
{
    for (QPushButton* button : popupOf(view)->findChildren<QPushButton*>()) {
        if (button->text() == text || (text.isEmpty() && button->objectName() == QLatin1String("removeButton")))
            return button;
    }
    return nullptr;
}

// Selects the passage and picks the colour button with that label, as the user does.
void markWith(QtiTextEdit& view, int from, int to, const QString& label = QStringLiteral("Evidenzia"))
{
    select(view, from, to);
    QPushButton* button = buttonOf(view, label);
    // A failed QVERIFY in a helper leaves the helper only; the calling test is marked as failed
    // but goes on with its next line.
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

// The records' values in the order of the view's own list, which is the order of flags() and
// markRanges() too, so the same index speaks of the same mark. The ranges in these values count in
// the text as loaded.
QStringList values(const QtiTextEdit& view)
{
    QStringList list;
    for (const SheetAnswer& answer : view.getAnswers())
        list.append(answer.getUserAnswer());
    return list;
}

QStringList flags(const QtiTextEdit& view)
{
    QStringList list;
    for (const SheetAnswer& answer : view.getAnswers())
        list.append(answer.getFlags());
    return list;
}

// The ranges as the marks stand in the text on show. They differ from the ranges in values() once
// a mark before them has been rewritten or a solution has put words into the text.
QStringList markRanges(const QtiTextEdit& view)
{
    QStringList list;
    for (const QTextEdit::ExtraSelection& mark : view.extraSelections())
        list.append(QStringLiteral("%1,%2").arg(mark.cursor.selectionStart()).arg(mark.cursor.selectionEnd()));
    return list;
}

// Asks the database and not the view, so it shows what would survive closing. The list is sorted
// as text, which puts "19,25" before "3,8"; expected lists have to be sorted the same way.
QStringList storedValues(const QString& exercise)
{
    QStringList list;
    for (const SheetAnswer& answer : SheetAnswer().findAnswerBySheetPgrId(exercise))
        list.append(answer.getUserAnswer());
    list.sort();
    return list;
}

// Marks of the exercise stored for the fixture's book.
void storeRecords(const QString& exercise, const QStringList& records)
{
    for (const QString& value : records) {
        SheetAnswer answer;
        answer.setPgrId(pgr::Model::newPgrId());
        answer.setSheetPgrId(exercise);
        // Sheet and parent are both the exercise itself, as in the records the view makes;
        // recordFields() checks the same pair.
        answer.setParentPgrId(exercise);
        answer.setType(QStringLiteral("hottext"));
        answer.setUserAnswer(value);
        answer.setVolumeIsbn(SheetFixture::isbn());
        // Besides the marks, a header row of the exercise ends up in the table: two marks make
        // three rows, which olderMarksStayForTheOtherBook() counts on.
        QVERIFY(answer.save());
    }
}

// The exercise's rows made older data: naming no book (an empty ISBN, or none at all).
void forgetTheBook(const QString& exercise, const QVariant& isbn)
{
    // Goes to the table directly and not through SheetAnswer, so the id, status and time of change
    // of the rows stay what they were.
    QSqlQuery sql(pgr::DbConfig::getInstance()->getDb());
    sql.prepare(QStringLiteral("UPDATE ZSHEETANSWER SET ZVOLUMEISBN=:ISBN WHERE ZSHEETPGRID=:SHEET"));
    sql.bindValue(QStringLiteral(":ISBN"), isbn);
    sql.bindValue(QStringLiteral(":SHEET"), exercise);
    QVERIFY(sql.exec());
}

// Every stored row that names no book, as it is stored.
QStringList rowsWithoutBook()
{
    QStringList rows;
    for (const SheetAnswer& row : SheetAnswer().findAll(QString())) {
        // The row id and the time of the last change, to the millisecond, are part of the line. A
        // row deleted and written again with the same value would therefore still be noticed.
        if (row.getVolumeIsbn().isEmpty())
            rows << QStringLiteral("%1 %2 %3 %4 [%5] [%6] %7")
                        .arg(row.getId())
                        .arg(row.getPgrId(), row.getType(), row.getRecStatus(), row.getUserAnswer(), row.getFlags(),
                             row.getLastUpdate().toString(Qt::ISODateWithMs));
    }
    return rows;
}

void sendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::NoButton,
               Qt::MouseButtons held = Qt::NoButton)
{
    // `button` is the one that changes and `held` are those down after the event: a press has
    // both, a release only the first, a drag only the second. The event is handled before
    // sendEvent() returns, so the result can be checked on the next line.
    QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A click on the centre of mark `index`'s icon square.
void clickIcon(QtiTextEdit& view, int index)
{
    // The square is asked for at each click, because rewriting, a solution or a resize moves the
    // icons.
    const QPoint centre = view.iconSquare(index).center();
    sendMouse(view.viewport(), QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    sendMouse(view.viewport(), QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
}

void saveShot(QWidget& widget, const QString& name)
{
    pgr::test::keepPicture(widget.grab().toImage(), name);
}

} // namespace

// The tests share one temporary user and one installed fixture, made once in initTestCase(). What
// they store is wiped by init() before each of them, so they can run alone or in any order.
class TestQtiTextEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void opening_data();
    void opening();
    void missingFile_data();
    void missingFile();
    void colourButtons_data();
    void colourButtons();
    void marks_data();
    void marks();
    void recordFields();
    void colourMark();
    void removing();
    void marksThatCannotBeStoredStayOnShow_data();
    void marksThatCannotBeStoredStayOnShow();
    void marksComeBack();
    void eachBookItsOwnMarks();
    void olderMarksStayForTheOtherBook_data();
    void olderMarksStayForTheOtherBook();
    void correcting_data();
    void correcting();
    void solving();
    void solvingTextEntry();
    void deepBodyIsCorrectedAndSolved();
    void correctedAfterTheSolutionAtOnce_data();
    void correctedAfterTheSolutionAtOnce();
    void hostileBodiesOpenAtOnce_data();
    void hostileBodiesOpenAtOnce();
    void rewrittenBodiesOpenAtOnce_data();
    void rewrittenBodiesOpenAtOnce();
    void resetting();
    void rewriting();
    void rewritingShiftsLaterMarks();
    void leavingTheMarkStores();
    void emptiedMarkKeepsItsPencil();
    void markAfterShownSolution();
    void pointerOnIcons();
    void popupFromTheMouse();
    void popupPlacement();
    void sizeHintBeforeFit();
    void look();

private:
    // Opens an exercise of the fixture in a fresh view, or gives null when it does not open, hence
    // the QVERIFY(view) in the callers. Without a unit it takes the first book's. The size decides
    // where the lines break, which the scrolling and popup tests rely on. The view is not shown
    // here; a test that needs it visible calls show().
    std::unique_ptr<QtiTextEdit> openView(int exercise, QSize size = QSize(520, 300), const pgr::Unit* unit = nullptr)
    {
        auto view = std::make_unique<QtiTextEdit>();
        // As the sheet window lays it out: no frame.
        view->setFrameShape(QFrame::NoFrame);
        view->setFrameShadow(QFrame::Plain);
        view->resize(size);
        if (!view->openDocument(unit ? *unit : m_fixture.qtiUnit, qti(exercise)))
            return nullptr;
        return view;
    }

    std::unique_ptr<pgr::test::TempUser> m_user;
    SheetFixture m_fixture;
};

void TestQtiTextEdit::initTestCase()
{
    // The user comes first: the fixture is installed for it, and the database the tests write to
    // must be open by then.
    m_user = std::make_unique<pgr::test::TempUser>();
    QVERIFY(m_user->opened());
    QVERIFY(m_fixture.install());
    QVERIFY(m_fixture.installQtiUnit());
    QVERIFY(m_fixture.installEdition());
}

void TestQtiTextEdit::cleanupTestCase()
{
    m_user.reset();
}

void TestQtiTextEdit::init()
{
    // Runs before every row of a data-driven test as well, so no row sees the marks of the one
    // before. The cloud name lives in a singleton and would otherwise stay as recordFields() left
    // it.
    SheetAnswer().removeAll(true);
    pgr::ContentReference::getInstance().setUnitCloudName(QString());
}

void TestQtiTextEdit::opening_data()
{
    QTest::addColumn<int>("exercise");
    QTest::addColumn<bool>("flags");
    QTest::addColumn<QString>("text");
    QTest::newRow("hot text") << 1 << false << kText;
    // The word "true" counts in any case of its letters and switches off correction, solution and
    // reset; "1" and "yes" in the next row do not.
    QTest::newRow("TRUE, True, true") << 4 << true << kText;
    QTest::newRow("1, yes") << 5 << false << kText;
    // The name in the unit already ends in .xml, and the file that opens has the ending twice.
    QTest::newRow("a.xml.xml is a") << 6 << false << "Un nome doppio.";
}

void TestQtiTextEdit::opening()
{
    QFETCH(int, exercise);
    QFETCH(bool, flags);
    QFETCH(QString, text);
    auto view = openView(exercise);
    QVERIFY(view);
    QCOMPARE(view->getPgrId(), qti(exercise));
    QCOMPARE(view->toPlainText(), text);
    QCOMPARE(view->noCorrection(), flags);
    QCOMPARE(view->noSolution(), flags);
    QCOMPARE(view->noReset(), flags);
    QVERIFY(view->isReadOnly());
    QCOMPARE(view->font().family(), QStringLiteral("IBM Plex Sans"));
    QCOMPARE(view->font().pointSize(), 19);
    QVERIFY(!popupOf(*view)->isVisible());
    if (exercise == 1) {
        // Two sheets are attached to this exercise by place, and a place without a sheet gives an
        // empty id.
        QCOMPARE(view->getInnerSheetPgrId(QStringLiteral("top")), SheetFixture::emptySheet());
        QCOMPARE(view->getInnerSheetPgrId(QStringLiteral("bottom")), SheetFixture::hiddenTextsSheet());
        QCOMPARE(view->getInnerSheetPgrId(QStringLiteral("left")), QString());
    }
    // Every block has the fixed line height of the view.
    const QTextBlockFormat format = view->document()->begin().blockFormat();
    // The height is fixed in pixels, not a factor of the font, so a line takes 45 whatever stands
    // in it. The first block stands in for the others here.
    QCOMPARE(format.lineHeightType(), int(QTextBlockFormat::FixedHeight));
    QCOMPARE(format.lineHeight(), 45.0);
}

void TestQtiTextEdit::missingFile_data()
{
    QTest::addColumn<int>("exercise");
    QTest::addColumn<QString>("name");
    QTest::newRow("no such file") << 7 << "manca";
    QTest::newRow("outside the unit") << 8 << "../../fuori";
}

void TestQtiTextEdit::missingFile()
{
    QFETCH(int, exercise);
    QFETCH(QString, name);
    // A real file where the name climbs to: it is never read.
    QVERIFY(QDir().mkpath(m_fixture.bookFolder()));
    // The file is put beside the book's folder, in its parent. It is a readable exercise, so if
    // the climbing name were followed the text "fuori" would show up in the view.
    QFile outside(QFileInfo(m_fixture.bookFolder()).absolutePath() + QStringLiteral("/fuori.xml"));
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.write("<hottextInteraction><p>fuori</p></hottextInteraction>");
    outside.close();
    QtiTextEdit view;
    QSignalSpy missing(&view, &QtiTextEdit::resource404NotFound);
    QSignalSpy failed(&view, &QtiTextEdit::openDocumentError);
    // Both cases are reported alike: openDocument() is false and resource404NotFound comes once,
    // with the name as the unit gives it, without ending, and the unit itself. The general
    // openDocumentError stays silent, so the user is not told twice.
    QVERIFY(!view.openDocument(m_fixture.qtiUnit, qti(exercise)));
    QCOMPARE(missing.size(), 1);
    QCOMPARE(missing.at(0).at(0).value<QList<QString>>(), QList<QString>({name}));
    QCOMPARE(missing.at(0).at(1).value<pgr::Unit>().getId(), m_fixture.qtiUnit.getId());
    QCOMPARE(failed.size(), 0);
    // A failed opening leaves no half-made state: there is no document behind the view and no text
    // in it.
    QVERIFY(!view.getQtiDocument());
    QCOMPARE(view.toPlainText(), QString());
}

void TestQtiTextEdit::colourButtons_data()
{
    QTest::addColumn<int>("exercise");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("hot text") << 1 << QStringList{"Evidenzia", ""};
    // The popup puts the newest button first and the choices are added in file order, Soggetto and
    // then Luogo, so they read backwards here. The empty text at the end is the remove button.
    QTest::newRow("colours") << 2 << QStringList{"Luogo", "Soggetto", ""};
    QTest::newRow("text entry") << 3 << QStringList{"Evidenzia", ""};
}

void TestQtiTextEdit::colourButtons()
{
    QFETCH(int, exercise);
    QFETCH(QStringList, buttons);
    auto view = openView(exercise);
    QVERIFY(view);
    auto* row = popupOf(*view)->findChild<QHBoxLayout*>(QStringLiteral("horizontalLayout"));
    QStringList texts;
    for (int i = 0; i < row->count(); ++i)
        texts.append(qobject_cast<QPushButton*>(row->itemAt(i)->widget())->text());
    QCOMPARE(texts, buttons);
    // The colour exercise has no button of this label, and buttonOf() would give null for it.
    if (exercise != 2)
        QCOMPARE(buttonOf(*view, QStringLiteral("Evidenzia"))->styleSheet(), QStringLiteral("color: #ffed00"));
}

void TestQtiTextEdit::marks_data()
{
    // A QPoint is used as a range: x is the start and y the end.
    QTest::addColumn<QList<QPoint>>("before"); // marks made first, in order
    QTest::addColumn<QPoint>("selection");
    QTest::addColumn<QStringList>("after"); // the records' values, in list order
    QTest::newRow("first mark") << QList<QPoint>{} << QPoint(3, 8) << QStringList{"3,8"};
    QTest::newRow("starts inside a mark") << QList<QPoint>{{3, 8}} << QPoint(5, 12) << QStringList{"5,12"};
    QTest::newRow("ends inside a mark") << QList<QPoint>{{3, 8}} << QPoint(0, 4) << QStringList{"0,4"};
    // The end of a mark belongs to it for this purpose: a selection ending at 8 replaces the mark
    // 3,8, just as one ending at 4 does.
    QTest::newRow("ends at a mark's end") << QList<QPoint>{{3, 8}} << QPoint(0, 8) << QStringList{"0,8"};
    // Neither end of the selection 0,12 lies in the mark 3,8, so nothing is replaced and the two
    // marks stand one inside the other, listed by their start.
    QTest::newRow("encloses a mark") << QList<QPoint>{{3, 8}} << QPoint(0, 12) << QStringList{"0,12", "3,8"};
    // The selection starts in one mark and ends in another. The first one found is replaced and
    // the second stays, although they now overlap.
    QTest::newRow("overlaps two: the first replaced")
        << QList<QPoint>{{3, 8}, {19, 25}} << QPoint(6, 21) << QStringList{"6,21", "19,25"};
    QTest::newRow("after a mark") << QList<QPoint>{{3, 8}} << QPoint(19, 25) << QStringList{"3,8", "19,25"};
}

void TestQtiTextEdit::marks()
{
    QFETCH(QList<QPoint>, before);
    QFETCH(QPoint, selection);
    QFETCH(QStringList, after);
    auto view = openView(1);
    QVERIFY(view);
    for (const QPoint& range : before)
        markWith(*view, range.x(), range.y());
    markWith(*view, selection.x(), selection.y());
    // Records, marks and their load positions stay in step, and storage holds the
    // records of the marks on show only.
    QCOMPARE(values(*view), after);
    // Nothing has been rewritten, so positions in the shown text and in the loaded text are the
    // same and one expected list serves for all three.
    QCOMPARE(markRanges(*view), after);
    QCOMPARE(view->getOriginalTextPositions(), after);
    // storedValues() sorts as text, so the expected list is sorted too: "3,8", "19,25" becomes
    // "19,25", "3,8".
    QStringList sorted = after;
    sorted.sort();
    QCOMPARE(storedValues(qti(1)), sorted);
    // The selection is gone, the popup hidden.
    QVERIFY(!view->textCursor().hasSelection());
    QVERIFY(!popupOf(*view)->isVisible());
}

void TestQtiTextEdit::recordFields()
{
    // Set before the exercise opens: the record must carry this name as its unit, and not the id
    // of the unit that was opened.
    pgr::ContentReference::getInstance().setUnitCloudName(QStringLiteral("unita-2-cloud"));
    auto view = openView(1);
    QVERIFY(view);
    markWith(*view, 3, 8);
    const QList<SheetAnswer> stored = SheetAnswer().findAnswerBySheetPgrId(qti(1));
    // The search gives marks alone; the header row that is stored with them is not among them.
    QCOMPARE(stored.size(), 1);
    const SheetAnswer record = stored.first();
    QCOMPARE(record.getType(), QStringLiteral("hottext"));
    QCOMPARE(record.getSheetPgrId(), qti(1));
    QCOMPARE(record.getParentPgrId(), qti(1));
    QCOMPARE(record.getUnitPgrId(), QStringLiteral("unita-2-cloud"));
    QCOMPARE(record.getVolumeIsbn(), SheetFixture::isbn());
    QCOMPARE(record.getFlags(), QString());
    // The view's record and the stored row share their id, which is how a later change finds its
    // row. A text that is no UUID would parse to the null one.
    QCOMPARE(record.getPgrId(), view->getAnswers().first().getPgrId());
    QVERIFY(!QUuid::fromString(record.getPgrId()).isNull());
}

void TestQtiTextEdit::colourMark()
{
    auto view = openView(2);
    QVERIFY(view);
    // Marked from right to left on purpose: the list is kept in the order of the text, not in that
    // of the clicks. The value starts with the identifier of the choice whose button was used.
    markWith(*view, 19, 25, QStringLiteral("Luogo"));
    markWith(*view, 3, 8, QStringLiteral("Soggetto"));
    QCOMPARE(values(*view), QStringList({"c1:3,8", "c2:19,25"}));
    const QList<QTextEdit::ExtraSelection> marks = view->extraSelections();
    // The colour comes from the choice in the exercise's file, looked up by the identifier in the
    // record.
    QCOMPARE(marks.at(0).format.background().color(), QColor(QStringLiteral("#ffed00")));
    QCOMPARE(marks.at(1).format.background().color(), QColor(QStringLiteral("#00beff")));
}

void TestQtiTextEdit::removing()
{
    // Small enough that the passage does not fit, so there is something to scroll.
    auto view = openView(1, QSize(220, 90));
    QVERIFY(view);
    markWith(*view, 3, 8);
    markWith(*view, 19, 25);
    // A selection that touches no mark: nothing is deleted, the selection goes,
    // the text stays where it was scrolled to.
    select(*view, 10, 12);
    // Scrolled after selecting, because setting a cursor may itself scroll the view to it.
    view->verticalScrollBar()->setValue(1);
    const int scroll = view->verticalScrollBar()->value();
    // With the view not at its lowest point, a jump to the end could not pass for a position that
    // was kept.
    QVERIFY(scroll < view->verticalScrollBar()->maximum());
    QTest::mouseClick(buttonOf(*view, QString()), Qt::LeftButton);
    QCOMPARE(values(*view), QStringList({"3,8", "19,25"}));
    QVERIFY(!view->textCursor().hasSelection());
    QCOMPARE(view->verticalScrollBar()->value(), scroll);
    // A selection inside a mark removes it and its record.
    select(*view, 20, 22);
    // The new selection may have moved the view, so the earlier position is set again before the
    // click.
    view->verticalScrollBar()->setValue(scroll);
    QTest::mouseClick(buttonOf(*view, QString()), Qt::LeftButton);
    // The selection covered 20 to 22 only, yet the whole mark 19,25 goes: touching a mark is
    // enough, and no part of it is left over.
    QCOMPARE(values(*view), QStringList({"3,8"}));
    QCOMPARE(markRanges(*view), QStringList({"3,8"}));
    QCOMPARE(view->getOriginalTextPositions(), QStringList({"3,8"}));
    QCOMPARE(storedValues(qti(1)), QStringList({"3,8"}));
    QCOMPARE(view->verticalScrollBar()->value(), scroll);
}

void TestQtiTextEdit::marksThatCannotBeStoredStayOnShow_data()
{
    QTest::addColumn<int>("exercise");
    QTest::addColumn<QString>("how");       // every write refused, or the inserts of marks alone
    QTest::addColumn<QString>("change");    // what the user does to the stored mark 19,25
    QTest::addColumn<QString>("road");      // how the marks get stored once there is room
    QTest::addColumn<QStringList>("shown"); // the marks afterwards (value and flags), sorted
    // The mark the test makes after the change, in every row, to see that the user is not told
    // again. `with` adds it to the marks a row expects and sorts them as the test does.
    const QStringList second{QStringLiteral("10,14 []")};
    const auto with = [&second](QStringList marks) {
        marks += second;
        marks.sort();
        return marks;
    };
    QTest::newRow("refused, a mark") << 1 << "refused"
                                     << "mark"
                                     << "next mark" << with({"19,25 []", "3,8 []"});
    QTest::newRow("refused, a mark, then stored") << 1 << "refused"
                                                  << "mark"
                                                  << "store" << with({"19,25 []", "3,8 []"});
    // The selection 20,22 lies inside the mark 19,25 and takes its place, so a row has to be
    // deleted and another inserted.
    QTest::newRow("refused, a mark over it") << 1 << "refused"
                                             << "replace"
                                             << "next mark" << with({"20,22 []"});
    QTest::newRow("refused, removed") << 1 << "refused"
                                      << "remove"
                                      << "next mark" << with({});
    // The stored mark is right and gets its OK; the mark 10,14 is made after the correction and so
    // has no flag.
    QTest::newRow("refused, corrected") << 1 << "refused"
                                        << "correct"
                                        << "store" << with({"19,25 [OK]"});
    // The solution puts its own two marks in place of the user's, flagged S.
    QTest::newRow("refused, solved") << 1 << "refused"
                                     << "solve"
                                     << "next mark" << with({"19,25 [S]", "3,8 [S]"});
    QTest::newRow("refused, reset") << 1 << "refused"
                                    << "reset"
                                    << "next mark" << with({});
    QTest::newRow("refused, reset, then stored") << 1 << "refused"
                                                 << "reset"
                                                 << "store" << with({});
    // "il " is typed in front of "divano", so the record keeps the range 19,25 of the loaded text
    // with the new words behind it. The later mark covers the last four letters of "dorme".
    QTest::newRow("refused, rewritten") << 3 << "refused"
                                        << "rewrite"
                                        << "next mark" << QStringList{"10,14:orme []", "19,25:il divano []"};
    QTest::newRow("refused, rewritten, then stored") << 3 << "refused"
                                                     << "rewrite"
                                                     << "store" << QStringList{"10,14:orme []", "19,25:il divano []"};
    // The old mark's row goes and the new one's cannot come: neither happens.
    QTest::newRow("inserts refused, a mark over it") << 1 << "inserts"
                                                     << "replace"
                                                     << "next mark" << with({"20,22 []"});
    // Deletes go through and inserts do not, so storing the solution fails halfway and has to be
    // taken back as a whole.
    QTest::newRow("inserts refused, solved") << 1 << "inserts"
                                             << "solve"
                                             << "store" << with({"19,25 [S]", "3,8 [S]"});
}

// A change of the marks that cannot be stored (a database that refuses writes, or
// refuses new marks alone): the marks stay on show as the user made them, the user is
// told once however many changes follow, and the rows stay exactly as they were. Once
// there is room, the next mark (or the window's save before it goes) stores all of it,
// and the exercise opens again as it was shown.
void TestQtiTextEdit::marksThatCannotBeStoredStayOnShow()
{
    QFETCH(int, exercise);
    QFETCH(QString, how);
    QFETCH(QString, change);
    QFETCH(QString, road);
    QFETCH(QStringList, shown);
    auto view = openView(exercise);
    QVERIFY(view);
    markWith(*view, 19, 25);
    QCOMPARE(storedValues(qti(exercise)).size(), 1);
    const auto marks = [](const QtiTextEdit& text) {
        QStringList list;
        for (const SheetAnswer& answer : text.getAnswers())
            list << QStringLiteral("%1 [%2]").arg(answer.getUserAnswer(), answer.getFlags());
        list.sort();
        return list;
    };
    // Every row with its status and its time of change, so a row that was rewritten with equal
    // content would show up as different.
    const auto rows = [] {
        QStringList list;
        for (const SheetAnswer& row : SheetAnswer().findAll(QString()))
            list << QStringLiteral("%1 %2 %3 %4 [%5] %6")
                        .arg(row.getPgrId(), row.getType(), row.getRecStatus(), row.getUserAnswer(), row.getFlags(),
                             row.getLastUpdate().toString(Qt::ISODateWithMs));
        list.sort();
        return list;
    };
    const QStringList before = rows();
    QSqlQuery sql(pgr::DbConfig::getInstance()->getDb());
    std::unique_ptr<pgr::test::WritesRefused> refused;
    if (how == QLatin1String("refused")) {
        refused = std::make_unique<pgr::test::WritesRefused>();
        QVERIFY(refused->isValid());
    } else {
        // ABORT undoes the insert that failed but leaves the transaction open with its earlier
        // changes. A delete done just before is therefore not undone by the trigger; the storing
        // code has to roll back for the rows to stay as they were.
        QVERIFY(sql.exec(QStringLiteral("CREATE TRIGGER refusemark BEFORE INSERT ON ZSHEETANSWER "
                                        "WHEN NEW.ZTYPE = 'hottext' BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
    }
    // Attached after the first mark was stored, so it counts only the signals of the refused
    // changes.
    QSignalSpy told(view.get(), &QtiTextEdit::marksNotStored);
    if (change == QLatin1String("mark")) {
        markWith(*view, 3, 8);
    } else if (change == QLatin1String("replace")) {
        markWith(*view, 20, 22);
    } else if (change == QLatin1String("remove")) {
        select(*view, 20, 22);
        QTest::mouseClick(buttonOf(*view, QString()), Qt::LeftButton);
    } else if (change == QLatin1String("correct")) {
        view->doCorrect();
    } else if (change == QLatin1String("solve")) {
        view->doResolve();
    } else if (change == QLatin1String("reset")) {
        view->doReset();
    } else {
        // The click on the pencil puts the caret at the start of the mark, which is why the typed
        // text comes before "divano". Return ends the rewriting and tries to store it.
        clickIcon(*view, 0);
        QCOMPARE(view->getEditIndex(), 0);
        QTest::keyClicks(view.get(), QStringLiteral("il "));
        QTest::keyClick(view.get(), Qt::Key_Return);
        QCOMPARE(view->getEditIndex(), -1);
    }
    QCOMPARE(told.size(), 1);
    // Another change meanwhile: told no more.
    markWith(*view, 10, 14);
    QCOMPARE(told.size(), 1);
    QCOMPARE(marks(*view), shown);
    QCOMPARE(markRanges(*view).size(), shown.size());
    // The view remembers that what it shows is ahead of the table. That memory is what the next
    // mark or storeMarks() works from.
    QVERIFY(view->marksOwed());
    QCOMPARE(rows(), before);

    // Destroying the object lets writes through again. In the rows with the trigger the pointer is
    // empty and this does nothing.
    refused.reset();
    if (how != QLatin1String("refused"))
        QVERIFY(sql.exec(QStringLiteral("DROP TRIGGER refusemark")));
    if (road == QLatin1String("next mark")) {
        markWith(*view, 0, 2);
        // In a text-entry exercise a mark's value carries the words it covers, so the same
        // selection gives "0,2:Il" there and "0,2" elsewhere.
        shown << (exercise == 3 ? QStringLiteral("0,2:Il []") : QStringLiteral("0,2 []"));
        shown.sort();
    } else {
        QVERIFY(view->storeMarks());
    }
    // Still one signal in all: storing what was owed is silent.
    QCOMPARE(told.size(), 1);
    QVERIFY(!view->marksOwed());
    QCOMPARE(marks(*view), shown);
    QStringList stored;
    for (const SheetAnswer& answer : SheetAnswer().findAnswerBySheetPgrIdAndIsbn(qti(exercise), SheetFixture::isbn()))
        stored << QStringLiteral("%1 [%2]").arg(answer.getUserAnswer(), answer.getFlags());
    stored.sort();
    QCOMPARE(stored, shown);
    // The first view is gone before the exercise opens again, so the marks compared below can come
    // from the table alone.
    view.reset();
    auto again = openView(exercise);
    QVERIFY(again);
    QCOMPARE(marks(*again), shown);
}

void TestQtiTextEdit::marksComeBack()
{
    {
        auto view = openView(3);
        QVERIFY(view);
        markWith(*view, 3, 8);
        // The covered words are stored with the range, because in a text entry they are the answer
        // that gets corrected.
        QCOMPARE(values(*view), QStringList({"3,8:gatto"}));
        view->doCorrect();
    }
    {
        auto view = openView(1);
        markWith(*view, 19, 25);
        view->doCorrect();
    }
    auto hot = openView(1);
    // The exercises are stored apart: each view gets its own mark back and not the other's.
    QCOMPARE(markRanges(*hot), QStringList({"19,25"}));
    QCOMPARE(flags(*hot), QStringList({"OK"}));
    // The icon follows from the stored flag, so a reopened exercise shows its verdict without
    // being corrected again.
    QCOMPARE(hot->iconOf(0), QStringLiteral(":/icons/qti_right.png"));
    auto entry = openView(3);
    QCOMPARE(markRanges(*entry), QStringList({"3,8"}));
    QCOMPARE(entry->getOriginalTextPositions(), QStringList({"3,8"}));
    QCOMPARE(entry->iconOf(0), QStringLiteral(":/icons/qti_right.png"));
}

// Two books whose units share the exercise: each book shows, corrects and resets
// its own marks.
void TestQtiTextEdit::eachBookItsOwnMarks()
{
    const QSize size(520, 300);
    {
        auto first = openView(1, size, &m_fixture.qtiUnit);
        markWith(*first, 19, 25);
        first->doCorrect();
    }
    {
        auto second = openView(1, size, &m_fixture.editionQtiUnit);
        QVERIFY(second);
        // The other book opens the same exercise id and finds nothing, since the marks are looked
        // up by book as well.
        QVERIFY(second->getAnswers().isEmpty());
        QVERIFY(second->extraSelections().isEmpty());
        markWith(*second, 3, 8);
        QCOMPARE(values(*second), QStringList({"3,8"}));
        second->doReset();
    }
    auto first = openView(1, size, &m_fixture.qtiUnit);
    QCOMPARE(markRanges(*first), QStringList({"19,25"}));
    QCOMPARE(flags(*first), QStringList({"OK"}));
    // The reset of the other book took its own rows only, its header included.
    QStringList rows;
    for (const SheetAnswer& row : SheetAnswer().findAll(QString()))
        rows << row.getVolumeIsbn() + QLatin1Char(' ') + row.getType();
    rows.sort();
    // One mark and one header, both of the first book. Nothing of the second book is left after
    // its reset, although it had stored a mark.
    QCOMPARE(rows, QStringList({SheetFixture::isbn() + QStringLiteral(" hottext"),
                                SheetFixture::isbn() + QStringLiteral(" sheet")}));
}

void TestQtiTextEdit::olderMarksStayForTheOtherBook_data()
{
    QTest::addColumn<int>("exercise");
    QTest::addColumn<QStringList>("older");   // marks stored without a book
    QTest::addColumn<QString>("action");      // what each book does to them in turn
    QTest::addColumn<QStringList>("after");   // the book's marks once it has, "value [flags]" sorted
    QTest::addColumn<QVariant>("storedIsbn"); // the older rows' ISBN: empty, or none at all
    QTest::newRow("reset") << 1 << QStringList{"3,8", "19,25"} << "reset" << QStringList{} << QVariant(QString());
    // Neither of the older marks is part of the solution, so none of them may remain in the book's
    // own list.
    QTest::newRow("solution") << 1 << QStringList{"4,8", "10,12"} << "resolve" << QStringList{"19,25 [S]", "3,8 [S]"}
                              << QVariant();
    // The mark 4,8 lacks the first letter of the solution 3,8; nearly right counts as wrong.
    QTest::newRow("correction") << 1 << QStringList{"3,8", "4,8"} << "correct" << QStringList{"3,8 [OK]", "4,8 [KO]"}
                                << QVariant(QString());
    QTest::newRow("colours corrected") << 2 << QStringList{"c1:3,8", "c2:3,8"} << "correct"
                                       << QStringList{"c1:3,8 [OK]", "c2:3,8 [KO]"} << QVariant();
    // The action selects 4 to 6, which lies inside the first mark and takes it away.
    QTest::newRow("a mark removed") << 1 << QStringList{"3,8", "19,25"} << "remove" << QStringList{"19,25 []"}
                                    << QVariant(QString());
    // The new mark 5,12 starts inside 3,8 and replaces it. The expected list is sorted as text,
    // hence "19,25" first.
    QTest::newRow("a mark drawn over") << 1 << QStringList{"3,8", "19,25"} << "over"
                                       << QStringList{"19,25 []", "5,12 []"} << QVariant();
    // "ne" is typed after "gatto". The range stays 3,8, since it names the place in the loaded
    // text and not the length of the answer.
    QTest::newRow("a text rewritten") << 3 << QStringList{"3,8:gatto", "19,25:divano"} << "rewrite"
                                      << QStringList{"19,25:divano []", "3,8:gattone []"} << QVariant(QString());
    QTest::newRow("a text rewritten, then reset")
        << 3 << QStringList{"3,8:gatto"} << "rewrite reset" << QStringList{} << QVariant();
    QTest::newRow("reset, then a mark") << 1 << QStringList{"3,8", "19,25"} << "reset mark" << QStringList{"0,2 []"}
                                        << QVariant(QString());
    QTest::newRow("a mark of the book's own, then reset")
        << 1 << QStringList{"3,8"} << "mark reset" << QStringList{} << QVariant();
    QTest::newRow("corrected, then reset")
        << 2 << QStringList{"c1:3,8"} << "correct reset" << QStringList{} << QVariant(QString());
    QTest::newRow("text solution, then reset")
        << 3 << QStringList{"3,8:gatto"} << "resolve reset" << QStringList{} << QVariant();
}

// Two books whose units share the exercise, and marks stored before rows carried
// their book: both books open them. What a book does to them (a reset, the solution,
// a correction, a mark removed or drawn over, a text rewritten) it does to marks of
// its own, which the book opens from then on; the older marks stay as they were, and
// the other book still opens them, and then does the same to marks of its own.
void TestQtiTextEdit::olderMarksStayForTheOtherBook()
{
    QFETCH(int, exercise);
    QFETCH(QStringList, older);
    QFETCH(QString, action);
    QFETCH(QStringList, after);
    QFETCH(QVariant, storedIsbn);
    storeRecords(qti(exercise), older);
    forgetTheBook(qti(exercise), storedIsbn);
    const QStringList olderRows = rowsWithoutBook();
    // Counted before anything is done, to be sure that the rows really lost their book; otherwise
    // the comparisons below would compare empty lists.
    QCOMPARE(olderRows.size(), older.size() + 1); // and their header
    const auto marks = [](const QtiTextEdit& view) {
        QStringList list;
        for (const SheetAnswer& answer : view.getAnswers())
            list << answer.getUserAnswer() + QStringLiteral(" [") + answer.getFlags() + QLatin1Char(']');
        list.sort();
        return list;
    };
    const auto act = [&action](QtiTextEdit& view) {
        // An action may be several steps, done from left to right: "reset mark" resets and then
        // marks 0,2.
        for (const QString& step : action.split(QLatin1Char(' '))) {
            if (step == QLatin1String("reset")) {
                view.doReset();
            } else if (step == QLatin1String("resolve")) {
                view.doResolve();
            } else if (step == QLatin1String("correct")) {
                view.doCorrect();
            } else if (step == QLatin1String("remove")) {
                select(view, 4, 6);
                QTest::mouseClick(buttonOf(view, QString()), Qt::LeftButton);
            } else if (step == QLatin1String("mark")) {
                markWith(view, 0, 2);
            } else if (step == QLatin1String("over")) {
                markWith(view, 5, 12);
            } else if (step == QLatin1String("rewrite")) {
                clickIcon(view, 0);
                // The caret goes to the end of the mark, which still counts as inside it, so the
                // rewriting goes on.
                select(view, 8, 8);
                QTest::keyClicks(&view, QStringLiteral("ne"));
                QTest::keyClick(&view, Qt::Key_Return);
            }
        }
    };
    QStringList untouched;
    for (const QString& value : older)
        untouched << value + QStringLiteral(" []");
    untouched.sort();
    const pgr::Unit* books[] = {&m_fixture.qtiUnit, &m_fixture.editionQtiUnit};
    // Each book acts once. In the first round the other book has done nothing and must still see
    // the older marks; in the second it has acted before and must see its own result, whatever
    // this book has done since.
    for (int book = 0; book < 2; ++book) {
        const pgr::Unit* other = books[1 - book];
        {
            auto view = openView(exercise, QSize(520, 300), books[book]);
            QVERIFY(view);
            QCOMPARE(marks(*view), untouched);
            act(*view);
            QCOMPARE(marks(*view), after);
        }
        // The book opens what it did; the older marks are stored as they were, and
        // the other book, which has not acted yet, opens them (once it has, its own).
        auto again = openView(exercise, QSize(520, 300), books[book]);
        QCOMPARE(marks(*again), after);
        // Checked after each round, so it covers the first book's own storing as well as the
        // second's.
        QCOMPARE(rowsWithoutBook(), olderRows);
        auto otherView = openView(exercise, QSize(520, 300), other);
        QCOMPARE(marks(*otherView), book == 0 ? untouched : after);
    }
}

void TestQtiTextEdit::correcting_data()
{
    QTest::addColumn<int>("exercise");
    QTest::addColumn<QString>("file"); // another file of the exercise, or empty
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("hot text") << 1 << "" << QStringList{"3,8", "4,8", "19,25"} << QStringList{"OK", "KO", "OK"};
    // The solution "0,2-4,6" is one answer made of two ranges. Its verdict is put on the last
    // range alone, and the first keeps an empty flag.
    QTest::newRow("span: two ranges") << 1 << "edges/span.xml" << QStringList{"0,2", "4,6"} << QStringList{"", "OK"};
    // With one of the two ranges missing the answer is neither right nor wrong yet: the mark gets
    // no flag.
    QTest::newRow("span: the first range alone") << 1 << "edges/span.xml" << QStringList{"0,2"} << QStringList{""};
    QTest::newRow("colours") << 2 << "" << QStringList{"c1:3,8", "c2:3,8"} << QStringList{"OK", "KO"};
    // The text is compared with its capitals, so "Gatto" is wrong. In "19,25:letto: grande" the
    // answer is what follows the first colon, and the second one belongs to it.
    QTest::newRow("text entry") << 3 << "" << QStringList{"3,8:gatto", "3,8:Gatto", "19,25:letto: grande"}
                                << QStringList{"OK", "KO", "OK"};
    // An exercise without solutions can hold no right mark, so both are wrong rather than left
    // without a flag.
    QTest::newRow("no solutions") << 1 << "edges/no-interaction.xml" << QStringList{"0,1", "3,8"}
                                  << QStringList{"KO", "KO"};
}

void TestQtiTextEdit::correcting()
{
    QFETCH(int, exercise);
    QFETCH(QString, file);
    QFETCH(QStringList, records);
    QFETCH(QStringList, expected);
    // Stored before the view opens, because the records are read on opening.
    storeRecords(qti(exercise), records);
    auto view = openView(exercise);
    QVERIFY(view);
    if (!file.isEmpty())
        QVERIFY(view->doOpenDocument(pgr::test::dataPath(QStringLiteral("qti/") + file)));
    // Opening another file changes the passage and its solutions but keeps the records, which
    // belong to the exercise's id. The rows with a file depend on this.
    QCOMPARE(values(*view), records);
    view->doCorrect();
    QCOMPARE(flags(*view), expected);
    // Stored at once.
    QStringList storedFlags;
    for (const SheetAnswer& answer : SheetAnswer().findAnswerBySheetPgrId(qti(exercise)))
        storedFlags.append(answer.getFlags());
    QCOMPARE(storedFlags, expected);
}

void TestQtiTextEdit::solving()
{
    // A mark of the user's that is not part of the solution; it must be gone afterwards, from the
    // list and from storage.
    storeRecords(qti(1), {QStringLiteral("10,12")});
    auto view = openView(1);
    QVERIFY(view->doOpenDocument(pgr::test::dataPath(QStringLiteral("qti/edges/span.xml"))));
    view->doResolve();
    QCOMPARE(values(*view), QStringList({"0,2", "4,6"}));
    // As with a correction, a solution of two ranges carries its flag on the last one, so a single
    // icon stands for the whole answer and the first range has none.
    QCOMPARE(flags(*view), QStringList({"", "S"}));
    QCOMPARE(storedValues(qti(1)), QStringList({"0,2", "4,6"}));
    QCOMPARE(view->iconOf(0), QString());
    QCOMPARE(view->iconOf(1), QStringLiteral(":/icons/qti_resolve.png"));
    QCOMPARE(markRanges(*view), QStringList({"0,2", "4,6"}));
}

void TestQtiTextEdit::solvingTextEntry()
{
    auto view = openView(3);
    markWith(*view, 9, 14);
    view->doResolve();
    // The user's mark 9,14 has gone. The ranges still count in the loaded text, although the shown
    // text has grown.
    QCOMPARE(values(*view), QStringList({"3,8:gatto", "19,25:letto: grande"}));
    // The expected texts in the passages, each after the source text in italics.
    QCOMPARE(view->toPlainText(), QStringLiteral("Il gatto gatto dorme sul divano letto: grande."));
    // In the shown text the first expected word stands after "Il gatto " at 9,14. The second
    // begins at 32, after the 6 characters put in before it and the source word "divano" with its
    // blank, and is 13 long.
    QCOMPARE(markRanges(*view), QStringList({"9,14", "32,45"}));
    QTextCursor source(view->document());
    // A cursor without a selection gives the format of the character before it: 4 reads the first
    // letter of the source word and 11 a letter inside the expected one.
    source.setPosition(4);
    QVERIFY(source.charFormat().fontItalic());
    QCOMPARE(source.charFormat().background().color(), QColor(Qt::white));
    source.setPosition(11);
    QVERIFY(!source.charFormat().fontItalic());
    QCOMPARE(view->iconOf(0), QStringLiteral(":/icons/qti_resolve.png"));
}

void TestQtiTextEdit::deepBodyIsCorrectedAndSolved()
{
    // An exercise whose passage lies under 50 bold levels opens, and "Correggi" and
    // "Soluzione" work on it; one under 5,000 (35 KB) opens empty, as one that does
    // not read.
    QTemporaryDir dir;
    const auto write = [&dir](int levels) {
        const QString path = dir.filePath(QStringLiteral("deep%1.xml").arg(levels));
        QFile file(path);
        // The file is closed, and its content written out, when the lambda returns and `file`
        // goes; the view opens the path only after that.
        if (file.open(QIODevice::WriteOnly)) {
            file.write("<assessmentItem><itemBody><hottextInteraction><p>");
            file.write(QByteArray("<b>").repeated(levels));
            file.write("<hottext identifier=\"t1\">gatto</hottext>");
            file.write(QByteArray("</b>").repeated(levels));
            file.write("</p></hottextInteraction></itemBody></assessmentItem>");
        }
        return path;
    };
    auto view = openView(1);
    QVERIFY(view);
    // Opening still succeeds: an exercise too deep to read shows an empty passage and is not
    // treated as a missing file. The same view then opens the next one normally.
    QVERIFY(view->doOpenDocument(write(5000)));
    QCOMPARE(view->toPlainText(), QString());
    QVERIFY(view->doOpenDocument(write(50)));
    QCOMPARE(view->toPlainText(), QStringLiteral("gatto"));
    markWith(*view, 0, 5);
    view->doCorrect();
    QCOMPARE(flags(*view), QStringList({"OK"}));
    view->doResolve();
    // The solution mark covers the same range as the user's and replaces it, so there is one mark
    // and its flag changes from OK to S.
    QCOMPARE(values(*view), QStringList({"0,5"}));
    QCOMPARE(flags(*view), QStringList({"S"}));
}

// "Verifica" after "Soluzione" on an exercise of 8,000 hot texts of each kind (590 KB; a
// book's exercise may hold as many): every mark the solution made is corrected right, in a
// moment and within a bound of memory.
void TestQtiTextEdit::correctedAfterTheSolutionAtOnce_data()
{
    using pgr::test::HotTexts;
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("8,000 marked hot texts") << pgr::test::qtiOfHotTexts(8000, HotTexts::Marked);
    QTest::newRow("8,000 coloured hot texts") << pgr::test::qtiOfHotTexts(8000, HotTexts::Coloured);
    QTest::newRow("8,000 rewritten hot texts") << pgr::test::qtiOfHotTexts(8000, HotTexts::Rewritten);
}

void TestQtiTextEdit::correctedAfterTheSolutionAtOnce()
{
    QFETCH(QByteArray, file);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("passaggi.xml"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(file) == file.size());
    // Closed by hand, since `out` lives until the end of the test and the view has to read the
    // whole file now.
    out.close();
    auto view = openView(1);
    QVERIFY(view);
    QVERIFY(view->doOpenDocument(path));
    view->show();
    view->doResolve();
    // One mark for each hot text. Fewer would make the measured step below easier than it is meant
    // to be.
    QCOMPARE(view->getAnswers().size(), 8000);
    {
        // The guard and both meters live in this block, so opening the file and showing the
        // solution are left out of the figures and out of the guard's watch.
        const pgr::test::HangGuard hang(QString::fromLatin1(QTest::currentDataTag()));
        pgr::test::StepMemory memory;
        pgr::test::WorkClock clock;
        view->doCorrect();
        // Painting is part of what the user waits for, and grab() makes it happen now, with the
        // marks and icons in view.
        view->grab();
        QVERIFY2(clock.elapsed() < pgr::test::hostileTextBoundMs(), qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(memory.peakMb() < pgr::test::memoryBoundMb(), qPrintable(QString::number(memory.peakMb())));
    }
    const QStringList corrected = flags(*view);
    QCOMPARE(corrected.count(QStringLiteral("OK")), 8000);
    // The second word of the row's name goes into the picture's name: "8,000 marked hot texts"
    // gives "qti-corrected-marked".
    saveShot(*view,
             QStringLiteral("qti-corrected-") + QString::fromLatin1(QTest::currentDataTag()).section(u' ', 1, 1));
}

void TestQtiTextEdit::hostileBodiesOpenAtOnce_data()
{
    // Adds the columns `html` and `shown` as well as the rows; the test fetches both by these
    // names.
    pgr::test::addDeepHtmlRows();
}

void TestQtiTextEdit::hostileBodiesOpenAtOnce()
{
    // A passage Qt would lay out for seconds (nested tables, list items in paragraphs,
    // tags with a blank...) opens empty, as one that does not read; one of the same
    // size that lays out at once is shown. Either in a moment (the bound guards
    // against a hang).
    QFETCH(QString, html);
    QFETCH(bool, shown);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ostile.xml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<assessmentItem><itemBody><hottextInteraction>" + html.toUtf8() +
               "</hottextInteraction></itemBody></assessmentItem>");
    file.close();
    auto view = openView(1);
    QVERIFY(view);
    view->show();
    pgr::test::WorkClock clock;
    clock.start();
    // True for the passages that are refused too: the exercise opens, with nothing in it.
    QVERIFY(view->doOpenDocument(path));
    // Layout may be put off until something is drawn, so the time is taken after a forced
    // painting.
    view->grab();
    QVERIFY2(clock.elapsed() < pgr::test::hangBoundMs(), qPrintable(QString::number(clock.elapsed()) + " ms"));
    // The word "parola" serves as the sign that a passage is on show; a refused one must not leave
    // even a part of itself.
    QCOMPARE(view->toPlainText().contains(QStringLiteral("parola")), shown);
}

void TestQtiTextEdit::rewrittenBodiesOpenAtOnce_data()
{
    QTest::addColumn<QString>("html");
    // The passages link a style sheet by this name. The test has to write its file under the same
    // name, next to the exercise, for the link to lead anywhere.
    for (const auto& [name, html] : pgr::test::rewrittenTextRows(QStringLiteral("stile.css")))
        QTest::newRow(qPrintable(name)) << html;
}

void TestQtiTextEdit::rewrittenBodiesOpenAtOnce()
{
    // A passage that held the exercise's view for minutes, or for good, when Qt read it as
    // written (a block past the height where Qt's layout loops, costly selectors, long
    // lists, a sheet of the book's linked under 2,700 spellings) opens in a moment, within
    // a bound of memory, and shows its words.
    QFETCH(QString, html);
    QTemporaryDir dir;
    // Stands in the exercise's own folder, where a link without a path is looked up.
    QFile sheet(dir.filePath(QStringLiteral("stile.css")));
    QVERIFY(sheet.open(QIODevice::WriteOnly));
    sheet.write(pgr::test::largeStyleSheet());
    sheet.close();
    const QString path = dir.filePath(QStringLiteral("ostile.xml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<assessmentItem><itemBody><hottextInteraction>" + html.toUtf8() +
               "</hottextInteraction></itemBody></assessmentItem>");
    file.close();
    auto view = openView(1);
    QVERIFY(view);
    view->show();
    pgr::test::StepMemory memory;
    pgr::test::WorkClock clock;
    clock.start();
    QVERIFY(view->doOpenDocument(path));
    view->grab();
    QVERIFY2(clock.elapsed() < pgr::test::hostileTextBoundMs(), qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(memory.peakMb() < pgr::test::memoryBoundMb(), qPrintable(QString::number(memory.peakMb())));
    // 1 << 22 is 4,194,304 pixels. A passage that asks for a greater height must have been brought
    // below it before Qt lays it out.
    QVERIFY(view->document()->size().height() < (1 << 22));
    QVERIFY(view->toPlainText().contains(QStringLiteral("parola")));
}

void TestQtiTextEdit::resetting()
{
    auto view = openView(3);
    QVERIFY(view);
    markWith(*view, 3, 8);
    // Leaves the most to clean up: the solution's marks, the words it put into the text, the
    // stored rows and the header.
    view->doResolve();
    QVERIFY(!SheetAnswer().findByPgrId(qti(3)).isEmpty()); // the header row
    view->doReset();
    QVERIFY(view->getAnswers().isEmpty());
    QVERIFY(view->extraSelections().isEmpty());
    QVERIFY(view->getOriginalTextPositions().isEmpty());
    // Marks and header are asked for separately, because the header is found by its own id and a
    // search by sheet alone would not prove that it went.
    QVERIFY(SheetAnswer().findBySheetPgrId(qti(3)).isEmpty());
    QVERIFY(SheetAnswer().findByPgrId(qti(3)).isEmpty());
    // The words shown by the solution are out of the text again, so positions of the shown and the
    // loaded text agree once more.
    QCOMPARE(view->toPlainText(), kText);
    QVERIFY(!popupOf(*view)->isVisible());
}

void TestQtiTextEdit::rewriting()
{
    auto view = openView(3);
    QVERIFY(view);
    markWith(*view, 3, 8);
    QCOMPARE(view->iconOf(0), QStringLiteral(":/icons/qti_edit.png"));
    clickIcon(*view, 0);
    QCOMPARE(view->getEditIndex(), 0);
    QVERIFY(!view->isReadOnly());
    // The icon stands at the mark's end, but its click puts the caret at the start of the mark.
    QCOMPARE(view->textCursor().position(), 3);
    // Backspace at the mark's start and Delete at its end change nothing.
    QTest::keyClick(view.get(), Qt::Key_Backspace);
    QCOMPARE(view->toPlainText(), kText);
    // Position 8 is the end of the mark: still part of it for typing, while Delete there would eat
    // the blank after it.
    select(*view, 8, 8);
    QTest::keyClick(view.get(), Qt::Key_Delete);
    QCOMPARE(view->toPlainText(), kText);
    QCOMPARE(view->getEditIndex(), 0);
    // Typing at the start, then deleting the old word: the mark holds the new text.
    select(*view, 3, 3);
    // The word grows in front of the old one, "micionegatto", with the caret between the two. Five
    // times Delete then takes "gatto", and the mark is at no time empty.
    QTest::keyClicks(view.get(), QStringLiteral("micione"));
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(view.get(), Qt::Key_Delete);
    QCOMPARE(view->toPlainText(), QStringLiteral("Il micione dorme sul divano."));
    // The mark has grown with its text to 3,10, seven letters instead of five; the record below
    // still names 3,8.
    QCOMPARE(markRanges(*view), QStringList({"3,10"}));
    // Return stores the text without a line break and ends the rewriting.
    QTest::keyClick(view.get(), Qt::Key_Return);
    QVERIFY(view->isReadOnly());
    QCOMPARE(view->getEditIndex(), -1);
    QCOMPARE(view->toPlainText(), QStringLiteral("Il micione dorme sul divano."));
    QCOMPARE(values(*view), QStringList({"3,8:micione"}));
    QCOMPARE(storedValues(qti(3)), QStringList({"3,8:micione"}));
    // A mark after it is stored in the positions of the loaded text.
    markWith(*view, 20, 24);
    // 20,24 in the shown text lies behind a word that grew by 2, so it is stored as 18,22. The
    // words taken along are those on show, a blank and "div".
    QCOMPARE(values(*view), QStringList({"3,8:micione", "18,22: div"}));
    QCOMPARE(view->getOriginalTextPositions(), QStringList({"3,8", "18,22"}));
    view->doCorrect();
    // The first has the right place with another word, the second a place that is no solution;
    // each alone makes a mark wrong.
    QCOMPARE(flags(*view), QStringList({"KO", "KO"}));
}

void TestQtiTextEdit::rewritingShiftsLaterMarks()
{
    auto view = openView(3);
    markWith(*view, 0, 2);
    markWith(*view, 3, 8);
    // "Il" becomes "Il mio" (typed at its end), "gatto" becomes "micione".
    clickIcon(*view, 0);
    select(*view, 2, 2);
    QTest::keyClicks(view.get(), QStringLiteral(" mio"));
    // The first rewriting is ended before the next icon is clicked, so one mark at a time is open
    // for typing.
    QTest::keyClick(view.get(), Qt::Key_Return);
    clickIcon(*view, 1);
    // "Il" grew by the 4 characters of " mio", which moves the start of the second mark from 3 to
    // 7.
    QCOMPARE(view->textCursor().position(), 7);
    QTest::keyClicks(view.get(), QStringLiteral("micione"));
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(view.get(), Qt::Key_Delete);
    QTest::keyClick(view.get(), Qt::Key_Return);
    QCOMPARE(view->toPlainText(), QStringLiteral("Il mio micione dorme sul divano."));
    QCOMPARE(values(*view), QStringList({"0,2:Il mio", "3,8:micione"}));
    // "divano" stands at 25-31 now; both rewritten marks before it count.
    markWith(*view, 25, 31);
    // Shown at 25, less 4 for " mio" and 2 for "micione" in place of "gatto", gives 19 in the
    // loaded text.
    QCOMPARE(values(*view).last(), QStringLiteral("19,25:divano"));
    QCOMPARE(view->getOriginalTextPositions(), QStringList({"0,2", "3,8", "19,25"}));
    // The rewritten texts, colons included, come back on reopening.
    clickIcon(*view, 2);
    select(*view, 31, 31);
    QTest::keyClicks(view.get(), QStringLiteral(": uno"));
    QTest::keyClick(view.get(), Qt::Key_Return);
    // The first view is still open; Return has stored its texts, so a second view can read them
    // already.
    auto again = openView(3);
    QCOMPARE(again->toPlainText(), QStringLiteral("Il mio micione dorme sul divano: uno."));
    QCOMPARE(values(*again).last(), QStringLiteral("19,25:divano: uno"));
    // The rewritten texts are put into the loaded passage again and the marks fitted to them: "Il
    // mio" takes 0,6, "micione" 7,14 and "divano: uno", 11 characters, 25,36.
    QCOMPARE(markRanges(*again), QStringList({"0,6", "7,14", "25,36"}));
}

void TestQtiTextEdit::leavingTheMarkStores()
{
    auto view = openView(3);
    markWith(*view, 3, 8);
    clickIcon(*view, 0);
    select(*view, 8, 8);
    QTest::keyClicks(view.get(), QStringLiteral("ne"));
    // As long as the caret stays in the mark the rewriting is open, and typing does not end it.
    QVERIFY(!view->isReadOnly());
    // The caret leaves the mark: its text is stored and the view is read-only.
    select(*view, 20, 20);
    QVERIFY(view->isReadOnly());
    QCOMPARE(view->getEditIndex(), -1);
    // Leaving the mark works like Return: nothing typed is lost when the user simply clicks
    // elsewhere.
    QCOMPARE(storedValues(qti(3)), QStringList({"3,8:gattone"}));
}

void TestQtiTextEdit::emptiedMarkKeepsItsPencil()
{
    auto view = openView(3);
    markWith(*view, 3, 8);
    clickIcon(*view, 0);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(view.get(), Qt::Key_Delete);
    QTest::keyClick(view.get(), Qt::Key_Return);
    QCOMPARE(view->toPlainText(), QStringLiteral("Il  dorme sul divano."));
    // The colon stays although nothing follows it: an answer emptied by the user is still a
    // record, and its range still names the place of the blank.
    QCOMPARE(values(*view), QStringList({"3,8:"}));
    // The empty blank still shows its pencil, and the pencil leads back into it.
    QCOMPARE(view->iconOf(0), QStringLiteral(":/icons/qti_edit.png"));
    clickIcon(*view, 0);
    // The mark is now an empty range, start and end both at 3, and must still be found and opened
    // for typing.
    QCOMPARE(view->getEditIndex(), 0);
    QVERIFY(!view->isReadOnly());
    QTest::keyClicks(view.get(), QStringLiteral("cane"));
    QTest::keyClick(view.get(), Qt::Key_Return);
    QCOMPARE(view->toPlainText(), QStringLiteral("Il cane dorme sul divano."));
    QCOMPARE(values(*view), QStringList({"3,8:cane"}));
    QCOMPARE(storedValues(qti(3)), QStringList({"3,8:cane"}));
}

void TestQtiTextEdit::markAfterShownSolution()
{
    auto view = openView(3);
    view->doResolve();
    // The positions in the loaded text, although each expected text now stands further right in
    // the shown one.
    QCOMPARE(view->getOriginalTextPositions(), QStringList({"3,8", "19,25"}));
    // "dorme" in the text as shown: after "Il gatto gatto ".
    const int dorme = int(view->toPlainText().indexOf(QStringLiteral("dorme")));
    markWith(*view, dorme, dorme + 5);
    QCOMPARE(view->getAnswers().size(), 3);
    QCOMPARE(view->extraSelections().size(), 3);
    QCOMPARE(view->getOriginalTextPositions().size(), 3);
    // "dorme" is shown at 15, behind the 6 characters of " gatto" that the solution put in, and is
    // stored as 9,14. It goes between the two solution marks, so records, marks and positions must
    // all take it at index 1.
    QCOMPARE(values(*view).at(1), QStringLiteral("9,14:dorme"));
    QCOMPARE(view->getOriginalTextPositions().at(1), QStringLiteral("9,14"));
}

void TestQtiTextEdit::pointerOnIcons()
{
    auto view = openView(1);
    view->show();
    markWith(*view, 3, 8);
    const QRect square = view->iconSquare(0);
    const int y = square.center().y();
    // Sends a bare move to the viewport and reads the pointer it leaves there; the real mouse
    // plays no part.
    auto cursorAt = [&view](QPoint at) {
        sendMouse(view->viewport(), QEvent::MouseMove, at);
        return view->viewport()->cursor().shape();
    };
    // The outermost pixels do not count as the icon: the hand appears from left + 1 to right - 1,
    // and from top + 1 downwards. QRect's right() and bottom() are the last pixels inside the
    // square, so 20 pixels leave 18 that react.
    QCOMPARE(cursorAt(QPoint(square.left(), y)), Qt::ArrowCursor);
    QCOMPARE(cursorAt(QPoint(square.left() + 1, y)), Qt::PointingHandCursor);
    QCOMPARE(cursorAt(QPoint(square.right(), y)), Qt::ArrowCursor);
    QCOMPARE(cursorAt(QPoint(square.right() - 1, y)), Qt::PointingHandCursor);
    QCOMPARE(cursorAt(QPoint(square.center().x(), square.top())), Qt::ArrowCursor);
    QCOMPARE(cursorAt(QPoint(square.center().x(), square.top() + 1)), Qt::PointingHandCursor);
    QCOMPARE(cursorAt(QPoint(square.center().x(), square.bottom())), Qt::ArrowCursor);
    // The square: 9 pixels left of the caret's right edge, 10 above its top.
    QTextCursor end(view->document());
    // The square hangs on the end of the mark, so the caret is taken at 8 and not at its start.
    end.setPosition(8);
    QCOMPARE(square, QRect(view->cursorRect(end).right() - 9, view->cursorRect(end).top() - 10, 20, 20));
}

void TestQtiTextEdit::popupFromTheMouse()
{
    auto view = openView(1);
    view->show();
    QTextCursor at(view->document());
    at.setPosition(3);
    // The middle of the caret at a position is a point that hits exactly this position in the
    // text, wherever the font puts it.
    const QPoint from = view->cursorRect(at).center();
    at.setPosition(8);
    const QPoint to = view->cursorRect(at).center();
    sendMouse(view->viewport(), QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    sendMouse(view->viewport(), QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    sendMouse(view->viewport(), QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(view->textCursor().selectedText(), QStringLiteral("gatto"));
    // Releasing the button after a drag is what brings up the popup, with the text already
    // selected.
    QVERIFY(popupOf(*view)->isVisible());
    // A press hides it.
    sendMouse(view->viewport(), QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    QVERIFY(!popupOf(*view)->isVisible());
    // Ends the press, so the view is not left in the middle of a drag.
    sendMouse(view->viewport(), QEvent::MouseButtonRelease, from, Qt::LeftButton, Qt::NoButton);
}

void TestQtiTextEdit::popupPlacement()
{
    // Narrow enough for the passage to wrap, which the search for the end of the first line needs.
    auto view = openView(1, QSize(330, 400));
    view->show();
    QtiSelectionWidget* popup = popupOf(*view);
    // Taken once, since moving the popup does not change its size. The places expected below are
    // worked out from these two.
    const int w = popup->width();
    const int h = popup->height();
    auto show = [&view](int from, int to) {
        select(*view, from, to);
        // The slot is called by name with an empty point. The popup still lands at different
        // places below, since they follow from the selection and not from this argument.
        QVERIFY(QMetaObject::invokeMethod(view.get(), "showSelectionWidget", Q_ARG(QPoint, QPoint())));
    };
    auto caret = [&view](int position) {
        QTextCursor at(view->document());
        at.setPosition(position);
        return view->cursorRect(at);
    };
    // The middle of the triangle from the popup's left edge: the label's left margin pushes the
    // picture along, and half of its width is added. The size is taken in device-independent
    // pixels to fit the other coordinates on a dense screen.
    auto triangle = [popup](const char* name) {
        auto* label = popup->findChild<QLabel*>(QLatin1String(name));
        return label->contentsMargins().left() + int(label->pixmap().deviceIndependentSize().width()) / 2;
    };

    // Near the left edge: the popup starts at 0, its triangle still under the caret.
    show(0, 2);
    // The popup's middle should come 10 to the right of the caret's left edge. This checks that
    // its left side would then be cut off, so that the case is really the one meant.
    QVERIFY(caret(2).left() + 10 - w / 2 < 0);
    QCOMPARE(popup->x(), 0);
    QCOMPARE(popup->y(), caret(2).bottom() + 21);
    // With the popup at 0 its own coordinates are also the view's, and the two can be compared
    // without adding x().
    QVERIFY(qAbs(triangle("label") - (caret(2).left() + 10)) <= 1);
    QVERIFY(popup->findChild<QLabel*>(QStringLiteral("label"))->isVisible());

    // Near the right edge (the end of the first line): the popup ends at the view's edge.
    auto lineEnd = [&caret]() {
        // The rightmost position on the line of position 0, found by the carets' tops, since where
        // the text wraps depends on the font.
        int last = 1;
        for (int p = 1; p <= int(kText.size()); ++p) {
            if (caret(p).top() == caret(0).top() && caret(p).left() > caret(last).left())
                last = p;
        }
        return last;
    };
    // The view just wider than its first line.
    view->resize(caret(lineEnd()).left() + 45, view->height());
    const int last = lineEnd();
    show(last - 1, last);
    // If the popup would fit without being pushed back, the check would prove nothing; the test
    // then fails with the measures instead of passing.
    if (caret(last).left() + 10 - w / 2 > view->width() - w) {
        QCOMPARE(popup->x() + w, view->width());
        // The popup has moved left but its triangle has not: added to x(), it still points at the
        // caret.
        QVERIFY(qAbs(popup->x() + triangle("label") - (caret(last).left() + 10)) <= 1);
    } else {
        QFAIL(qPrintable(
            QStringLiteral("caret %1, popup %2, view %3").arg(caret(last).left()).arg(w).arg(view->width())));
    }

    // Without room below: above the line where the selection starts.
    view->resize(view->width(), caret(8).bottom() + 21 + h - 1);
    show(3, 8);
    // Counted from the caret at the start of the selection, 3, and no longer from its end; the
    // triangle changes to the lower label to point down at it.
    QCOMPARE(popup->y(), caret(3).top() + 20 - h);
    QVERIFY(popup->findChild<QLabel*>(QStringLiteral("label_bottom"))->isVisible());
    QVERIFY(!popup->findChild<QLabel*>(QStringLiteral("label"))->isVisible());
    saveShot(*view, QStringLiteral("qti-popup-above.png"));
}

void TestQtiTextEdit::sizeHintBeforeFit()
{
    QtiTextEdit view;
    // Without a document there is no height to ask for, and -1 leaves the decision to the layout.
    QCOMPARE(view.sizeHint().height(), -1);
    auto opened = openView(1);
    QVERIFY(opened->sizeHint().height() > 45);
    // The laid-out text, rounded to whole pixels, plus 30 of room, so the window can give the view
    // its full height without scrolling.
    QCOMPARE(opened->sizeHint().height(), qRound(opened->document()->size().height()) + 30);
}

void TestQtiTextEdit::look()
{
    // The colour exercise after a correction, and the text entry with its pencils.
    storeRecords(qti(2), {QStringLiteral("c1:3,8"), QStringLiteral("c1:19,25")});
    auto colours = openView(2, QSize(560, 160));
    colours->show();
    colours->doCorrect();
    // A selection on the free word "dorme" gives the popup a place of its own in the picture, with
    // both marks still to be seen.
    select(*colours, 9, 14);
    QVERIFY(QMetaObject::invokeMethod(colours.get(), "showSelectionWidget", Q_ARG(QPoint, QPoint())));
    saveShot(*colours, QStringLiteral("qti-colours.png"));
    QCOMPARE(flags(*colours), QStringList({"OK", "KO"}));
    auto entry = openView(3, QSize(560, 160));
    entry->show();
    markWith(*entry, 3, 8);
    markWith(*entry, 19, 25);
    saveShot(*entry, QStringLiteral("qti-entry.png"));
    entry->doResolve();
    saveShot(*entry, QStringLiteral("qti-entry-solved.png"));
    // The pencils of the user's marks have given way to the solution's icon, on the second mark
    // too.
    QCOMPARE(entry->iconOf(1), QStringLiteral(":/icons/qti_resolve.png"));
}

QTEST_MAIN(TestQtiTextEdit)
#include "tst_qtitextedit.moc"
