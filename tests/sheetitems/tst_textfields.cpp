// The one-line and multi-line answer fields: correction, solution, reset, restoring
// and the save of every change, on the fixture's main sheet.
#include "guards/longwordwrap.h"
#include "mainsheet.h"
#include "sheetitems/sheetinput.h"
#include "sheetitems/sheetlineinput.h"
#include "tests/support/deephtml.h"
#include "tests/support/hostiletext.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QWheelEvent>

using namespace mainsheet;

namespace {

// The colour of a field's text.
QColor ink(const QWidget& field)
{
    // The role is Text, the one line edits and text edits paint their content with. Taking a plain
    // QWidget lets both kinds of field share the check.
    return field.palette().color(QPalette::Text);
}

// The name is looked up among the SVG colour names, so "green" is 0, 128, 0 and not the bright
// Qt::green. A name Qt does not know gives an invalid colour, which matches none of the inks
// expected here.
QColor named(const char* name)
{
    return QColor(QLatin1String(name));
}

// A widget as a page shows it: in a proxy of a scene, at the page's scale.
QImage onPage(QWidget* widget, qreal scale)
{
    // The scene owns the proxy and the proxy owns the widget, so the widget is deleted when this
    // function returns. A caller must hand over a widget without a parent and must not use or
    // delete it afterwards.
    QGraphicsScene scene;
    QGraphicsProxyWidget* proxy = scene.addWidget(widget);
    proxy->setScale(scale);
    // The bounding rectangle is already scaled. The two extra pixels on each side keep edges that
    // fall between pixels inside the picture: a 200 by 49 widget at 0.7 covers 140 by 34.3, so the
    // image is 144 by 38 after rounding.
    const QRectF area = proxy->sceneBoundingRect().adjusted(-2, -2, 2, 2);
    QImage image(area.size().toSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Source and target have the same size, the rounded one of the image, so rendering adds no
    // stretch of its own and the proxy's scale is the only one applied.
    scene.render(&painter, QRectF(QPointF(0, 0), image.size()), QRectF(area.topLeft(), image.size()));
    // Painting ends before the image is handed back, so the returned image has no active painter
    // on it.
    painter.end();
    return image;
}

// The sheet under a field, which scrolls on the wheel events that reach it.
class WheeledSheet : public QWidget
{
public:
    // Counts the events that arrive here; the test reads it directly.
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        ++wheels;
        // An accepted event goes no further up the parents, so each one is counted once.
        event->accept();
    }
};

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data is not a
// test: it fills the table whose rows the slot of the same name then reads with QFETCH. The tests
// share one sheet and mostly follow one path: store an answer with its word, build a field on it,
// show it, act, then compare the field's text and ink with what the sheet now holds.
class TestTextFields : public QObject
{
    Q_OBJECT

private slots:
    // A failure here makes Qt Test skip the tests, since none of them can work without the
    // installed sheet.
    void initTestCase() { QVERIFY(m_sheet.install()); }
    void cleanupTestCase() { m_sheet.close(); }
    // Runs before each data row too, not just once for each function. Tests that type without
    // storing anything first, such as lineTypingAfterCorrection, count on finding an empty answer.
    void init() { m_sheet.reread(); }

    void correction_data();
    void correction();
    void textWheelScrollsTheSheet_data();
    void textWheelScrollsTheSheet();
    void lineTypingAfterCorrection();
    void lineSolving_data();
    void lineSolving();
    void lineReset();
    void lineRestoring_data();
    void lineRestoring();
    void textFontSize_data();
    void textFontSize();
    void textSolvingShowsRichText();
    void solutionReadsNothingOutside_data();
    void solutionReadsNothingOutside();
    void deepSolutionNotShown_data();
    void deepSolutionNotShown();
    void textRestoresSolved();
    void textEditKeepsWord();
    void textOfOneLongWordOpensAtOnce_data();
    void textOfOneLongWordOpensAtOnce();
    void itemWithoutAnswer();
    void look();
    void sameLookAsStyled_data();
    void sameLookAsStyled();

private:
    // Shared by the tests, and it outlives the fields, which are given a bare pointer to its
    // config. State left in it by one test is visible to the next unless init clears it.
    MainSheet m_sheet;
};

// The rows fix how an answer is compared with a solution: alternatives are separated by "|", and
// blanks, letter case and line breaks each have their own rule. A row limited to "text" has an
// answer that contains a real line break.
void TestTextFields::correction_data()
{
    QTest::addColumn<QString>("solution");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("fields");   // "both", "line" or "text"
    QTest::addColumn<QString>("expected"); // "OK", "KO" or "S" (nothing stored)

    QTest::newRow("letter case") << "casa" << false << "Casa"
                                 << "both"
                                 << "OK";
    QTest::newRow("letter case, case-sensitive") << "casa" << true << "Casa"
                                                 << "both"
                                                 << "KO";
    QTest::newRow("case-sensitive, same") << "casa" << true << "casa"
                                          << "both"
                                          << "OK";
    QTest::newRow("outer spaces and tabs") << "la casa" << false << " \t la casa\t  "
                                           << "both"
                                           << "OK";
    // A run of blanks inside the answer counts as one space, whatever mix of spaces and tabs it
    // holds.
    QTest::newRow("inner runs") << "la casa" << false << "la \t  casa"
                                << "both"
                                << "OK";
    // The solution is trimmed as well as the answer, so blanks left around it in the sheet do not
    // make a right answer wrong.
    QTest::newRow("solution padded") << "  la casa " << false << "la casa"
                                     << "both"
                                     << "OK";
    // The doubled backslash puts two characters in the solution, a backslash and an n, which is
    // how a solution writes a line break. The answer has the real line break character.
    QTest::newRow("line break in a solution, two lines") << "due\\nparole" << false << "due\nparole"
                                                         << "text"
                                                         << "OK";
    QTest::newRow("line break in a solution, CRLF") << "due\\nparole" << false << "due\r\nparole"
                                                    << "text"
                                                    << "OK";
    // A break in the solution may also be left out altogether: "dueparole" is right. The next row
    // shows the limit, as a space in its place is wrong.
    QTest::newRow("line break in a solution, written together") << "due\\nparole" << false << "dueparole"
                                                                << "both"
                                                                << "OK";
    QTest::newRow("line break in a solution, a space") << "due\\nparole" << false << "due parole"
                                                       << "both"
                                                       << "KO";
    // Splitting "|a|" gives an empty text, "a" and another empty text. The empty ones must not
    // make any answer right, nor hide the real alternative between them.
    QTest::newRow("empty alternatives") << "|a|" << false << "b"
                                        << "both"
                                        << "KO";
    QTest::newRow("empty alternatives, the real one") << "|a|" << false << "a"
                                                      << "both"
                                                      << "OK";
    QTest::newRow("last alternative") << "casa|abitazione|dimora" << false << "dimora"
                                      << "both"
                                      << "OK";
    QTest::newRow("no alternative") << "casa|abitazione" << false << "tetto"
                                    << "both"
                                    << "KO";
    // An answer of blanks counts as no answer, so correcting it stores no word and the "S" set
    // beforehand stays.
    QTest::newRow("blank field") << "casa" << false << " \t "
                                 << "both"
                                 << "S";
    QTest::newRow("empty field") << "casa" << false << ""
                                 << "both"
                                 << "S";
    // With no solution there is nothing to compare with, so even a filled field is left without a
    // verdict.
    QTest::newRow("empty solution") << "" << false << "casa"
                                    << "both"
                                    << "S";
}

void TestTextFields::correction()
{
    QFETCH(QString, solution);
    QFETCH(bool, caseSensitive);
    QFETCH(QString, answer);
    QFETCH(QString, fields);
    QFETCH(QString, expected);

    // The same row runs on both kinds of field, each with its own item, so the two must agree on
    // every rule the row is marked "both" for.
    for (int index : {kLineInput, kTextInput}) {
        const bool line = index == kLineInput;
        if ((line && fields == QLatin1String("text")) || (!line && fields == QLatin1String("line")))
            continue;
        // The item is a local copy. Changing its solution and case rule here leaves the sheet's
        // own item as it was for the next rows.
        pgr::SheetItem item = m_sheet.item(index);
        item.solution = solution;
        item.properties.insert(QStringLiteral("caseSensitive"), caseSensitive);
        // A shown solution (blue) to start from: a correction that stores nothing
        // keeps both the word and the colour.
        m_sheet.store(index, answer, QStringLiteral("S"));
        // Held as a QWidget so that the checks after the branches are written once; the typed
        // pointers inside them are needed for the text and for the correction call.
        std::unique_ptr<QWidget> field;
        if (line) {
            auto* f = new SheetLineInput(item, m_sheet.config.get());
            field.reset(f);
            f->show();
            QCOMPARE(f->text(), answer);
            f->doCorrectItem();
        } else {
            auto* f = new SheetInput(item, m_sheet.config.get());
            field.reset(f);
            f->show();
            // The text edit keeps a line break as "\n" whatever it was given.
            QCOMPARE(f->toPlainText(), QString(answer).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
            f->doCorrectItem();
        }
        const char* colour = expected == QLatin1String("OK")   ? "green"
                             : expected == QLatin1String("KO") ? "red"
                                                               : "blue";
        // The message names the kind of field, because the row's tag alone would not tell which of
        // the two failed.
        QVERIFY2(m_sheet.flag(index) == expected, line ? "line field" : "text field");
        QCOMPARE(ink(*field), named(colour));
        QVERIFY(!field->isVisible());
    }
}

void TestTextFields::lineTypingAfterCorrection()
{
    SheetLineInput field(m_sheet.item(kLineInput), m_sheet.config.get());
    field.show();
    // Keys are sent one at a time, as a user types. Nothing asks the field to save, so finding the
    // text in the sheet afterwards shows that changes are stored as they happen.
    QTest::keyClicks(&field, QStringLiteral("casa"));
    QCOMPARE(m_sheet.text(kLineInput), QStringLiteral("casa"));
    QCOMPARE(m_sheet.flag(kLineInput), QStringLiteral("U"));
    field.doCorrectItem();
    QCOMPARE(m_sheet.flag(kLineInput), QStringLiteral("OK"));
    QCOMPARE(ink(field), named("green"));
    // One more letter makes "casas". The verdict belonged to the old text, so the edit puts the
    // word back to "U" and the ink to black without a new correction.
    QTest::keyClick(&field, Qt::Key_S);
    QCOMPARE(m_sheet.flag(kLineInput), QStringLiteral("U"));
    QCOMPARE(ink(field), named("black"));
    QCOMPARE(m_sheet.text(kLineInput), QStringLiteral("casas"));
}

// The fixture's item accepts "casa" first and "abitazione" as another alternative. Solving checks
// the answer before replacing it: a right one stays as typed, capital letter included, and gets
// "OK"; a wrong or blank one gives way to the first alternative and gets "S".
void TestTextFields::lineSolving_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("colour");
    QTest::newRow("right answer stays") << "Abitazione"
                                        << "Abitazione"
                                        << "OK"
                                        << "green";
    QTest::newRow("wrong answer: the first alternative") << "tetto"
                                                         << "casa"
                                                         << "S"
                                                         << "blue";
    QTest::newRow("blank: the first alternative") << ""
                                                  << "casa"
                                                  << "S"
                                                  << "blue";
}

void TestTextFields::lineSolving()
{
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(QString, flag);
    QFETCH(QString, colour);
    SheetLineInput field(m_sheet.item(kLineInput), m_sheet.config.get());
    field.show();
    // For the blank row this sends no key at all, so the field is solved untouched.
    QTest::keyClicks(&field, typed);
    field.doResolveItem();
    QCOMPARE(field.text(), text);
    QCOMPARE(m_sheet.text(kLineInput), text);
    QCOMPARE(m_sheet.flag(kLineInput), flag);
    QCOMPARE(ink(field), named(colour.toLatin1().constData()));
    // The user's next edit is an edit again.
    QTest::keyClick(&field, Qt::Key_X);
    // Holds for both outcomes of solving: an "OK" and an "S" alike fall back to "U" at the next
    // key.
    QCOMPARE(m_sheet.flag(kLineInput), QStringLiteral("U"));
    QCOMPARE(ink(field), named("black"));
}

// Solving a wrong answer first gives the field a text, a word and a colour that all differ from
// the reset state, so each of the four checks below sees a real change.
void TestTextFields::lineReset()
{
    SheetLineInput field(m_sheet.item(kLineInput), m_sheet.config.get());
    field.show();
    QTest::keyClicks(&field, QStringLiteral("tetto"));
    field.doResolveItem();
    QCOMPARE(m_sheet.flag(kLineInput), QStringLiteral("S"));
    field.doResetItem();
    QCOMPARE(field.text(), QString());
    QCOMPARE(m_sheet.text(kLineInput), QString());
    QCOMPARE(m_sheet.flag(kLineInput), QStringLiteral("U"));
    QCOMPARE(ink(field), named("black"));
}

// "U", "OK" and "KO" are restored as they are. "verified" and "solved" are instructions instead:
// the field corrects or solves itself when it opens and stores the outcome. "verified" with
// "tetto" becomes "KO", with a blank answer "U"; "solved" replaces "tetto" by "casa" but keeps
// "abitazione", which is right.
void TestTextFields::lineRestoring_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("colour");
    QTest::newRow("uncorrected") << "tetto"
                                 << "U"
                                 << "tetto"
                                 << "U"
                                 << "black";
    QTest::newRow("corrected right") << "casa"
                                     << "OK"
                                     << "casa"
                                     << "OK"
                                     << "green";
    QTest::newRow("corrected wrong") << "tetto"
                                     << "KO"
                                     << "tetto"
                                     << "KO"
                                     << "red";
    QTest::newRow("verified right") << "casa"
                                    << "verified"
                                    << "casa"
                                    << "OK"
                                    << "green";
    QTest::newRow("verified wrong") << "tetto"
                                    << "verified"
                                    << "tetto"
                                    << "KO"
                                    << "red";
    QTest::newRow("verified blank") << ""
                                    << "verified"
                                    << ""
                                    << "U"
                                    << "black";
    QTest::newRow("solved") << "tetto"
                            << "solved"
                            << "casa"
                            << "S"
                            << "blue";
    QTest::newRow("solved, right") << "abitazione"
                                   << "solved"
                                   << "abitazione"
                                   << "OK"
                                   << "green";
}

void TestTextFields::lineRestoring()
{
    QFETCH(QString, stored);
    QFETCH(QString, flags);
    QFETCH(QString, text);
    QFETCH(QString, flag);
    QFETCH(QString, colour);
    // Stored before the field is built, because the field takes its starting text and word from
    // the sheet.
    m_sheet.store(kLineInput, stored, flags);
    SheetLineInput field(m_sheet.item(kLineInput), m_sheet.config.get());
    field.show();
    QCOMPARE(field.text(), text);
    QCOMPARE(m_sheet.text(kLineInput), text);
    QCOMPARE(m_sheet.flag(kLineInput), flag);
    QCOMPARE(ink(field), named(colour.toLatin1().constData()));
}

// A size that is zero, not a number or missing leaves the default font; only a usable number is
// applied, in pixels.
void TestTextFields::textFontSize_data()
{
    QTest::addColumn<QString>("fontSize");
    QTest::addColumn<int>("pixels"); // 0: the default font
    QTest::newRow("14") << "14" << 14;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("x") << "x" << 0;
    QTest::newRow("none") << "" << 0;
}

void TestTextFields::textFontSize()
{
    QFETCH(QString, fontSize);
    QFETCH(int, pixels);
    pgr::SheetItem item = m_sheet.item(kTextInput);
    item.fontSize = fontSize;
    SheetInput field(item, m_sheet.config.get());
    // An untouched text edit supplies the expected default font, since that depends on the
    // platform and cannot be written down here.
    QTextEdit plain;
    if (pixels)
        QCOMPARE(field.font().pixelSize(), pixels);
    else
        QCOMPARE(field.font(), plain.font());
    // Checked in each row, as the font must have no effect on the scroll bars. They stay hidden
    // even when the text is longer than the box.
    QCOMPARE(field.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(field.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

// A solution is the book's markup, shown as rich text: what it names outside the
// book (a picture, a background, a style sheet, the endless device) is never read
// and the field goes on; a picture of the unit still shows.
void TestTextFields::solutionReadsNothingOutside_data()
{
    // Most solutions come from the shared list as templates, which the test completes with
    // named(). The last row is the counterpart: a picture that belongs to the unit and has to
    // appear, so that refusing everything would not pass.
    QTest::addColumn<QString>("solution");
    QTest::addColumn<bool>("inside");
    for (const auto& [name, html] : pgr::test::HostilePictures::refusedTemplates())
        QTest::newRow(qPrintable(name)) << html << false;
    QTest::newRow("picture of the unit") << QStringLiteral("casa <img src=\"immagini/verde.png\">") << true;
}

void TestTextFields::solutionReadsNothingOutside()
{
    QFETCH(QString, solution);
    QFETCH(bool, inside);
    pgr::test::HostilePictures pictures(m_sheet.fixture.unitFolder());
    pgr::SheetItem item = m_sheet.item(kTextInput);
    item.solution = pictures.named(solution);
    SheetInput field(item, m_sheet.config.get());
    field.show();
    field.doResolveItem();
    // Grabbing paints the field, which forces the document to lay itself out and ask for its
    // pictures. Without it the checks below could pass before anything had been requested.
    field.grab();
    QCOMPARE(m_sheet.flag(kTextInput), QStringLiteral("S"));
    // A width of at most one pixel counts as not shown.
    QVERIFY(pgr::test::shownPictureSize(field.document(), pictures.outside()).width() <= 1);
    if (inside)
        QCOMPARE(pgr::test::shownPictureSize(field.document(), QStringLiteral("immagini/verde.png")),
                 pgr::test::HostilePictures::kInsideSize);
}

// The wheel over the multi-line field goes on to the sheet under it, even when its text
// runs past its box (it has no scroll bars): its text stays where it is.
void TestTextFields::textWheelScrollsTheSheet_data()
{
    // One line fits the 60-pixel box. Thirty do not, and then the field has somewhere to scroll
    // to, which is the case that could swallow the wheel.
    QTest::addColumn<int>("lines");
    QTest::newRow("a text that fits") << 1;
    QTest::newRow("a text longer than the field") << 30;
}

void TestTextFields::textWheelScrollsTheSheet()
{
    QFETCH(int, lines);
    QStringList text;
    for (int i = 0; i < lines; ++i)
        text << QStringLiteral("riga %1").arg(i + 1);
    m_sheet.store(kTextInput, text.join(QLatin1Char('\n')), QStringLiteral("U"));
    WheeledSheet sheet;
    sheet.resize(300, 200);
    // The sheet is the field's parent, so it both deletes the field and is next in line for the
    // events the field leaves alone.
    auto* field = new SheetInput(m_sheet.item(kTextInput), m_sheet.config.get(), &sheet);
    field->setGeometry(10, 10, 200, 60);
    field->show();
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    // 120 is one notch of a usual wheel, negative towards the user. Two notches down and one up
    // leave a net movement down, so a long text that had scrolled would not end at 0.
    for (const int delta : {-120, -120, 120}) {
        const QPointF at(field->viewport()->rect().center());
        QWheelEvent wheel(at, field->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // As the window system delivers it: what the field leaves goes on to the sheet.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        // The event goes to the viewport, the part of a scroll area that lies under the pointer.
        // notify() offers an event nobody accepted to the parents in turn, from the viewport to
        // the field and then to the sheet; calling a handler directly would skip that.
        qApp->notify(field->viewport(), &wheel);
    }
    QCOMPARE(sheet.wheels, 3);
    QCOMPARE(field->verticalScrollBar()->value(), 0);
    QCOMPARE(field->toPlainText(), text.join(QLatin1Char('\n')));
}

void TestTextFields::textSolvingShowsRichText()
{
    // "due\nparole" written on one line is right, but not corrected yet: solving
    // shows the solution all the same.
    m_sheet.store(kTextInput, QStringLiteral("dueparole"), QStringLiteral("U"));
    SheetInput field(m_sheet.item(kTextInput), m_sheet.config.get());
    field.show();
    QCOMPARE(field.toPlainText(), QStringLiteral("dueparole"));
    field.doResolveItem();
    QCOMPARE(field.toPlainText(), QStringLiteral("due\nparole"));
    // Plain text shows "\n" for a new paragraph as well as for a break inside one. The tag tells
    // them apart and shows that the solution went in as markup.
    QVERIFY(field.toHtml().contains(QStringLiteral("<br />")));
    // What is stored is the plain text of the solution, not its markup.
    QCOMPARE(m_sheet.text(kTextInput), QStringLiteral("due\nparole"));
    QCOMPARE(m_sheet.flag(kTextInput), QStringLiteral("S"));
    QCOMPARE(ink(field), named("blue"));
    // A stored "OK" is kept.
    m_sheet.store(kTextInput, QStringLiteral("due\nparole"), QStringLiteral("OK"));
    // A second field is needed because a field reads the stored word when it opens; the first one
    // would still hold "S".
    SheetInput right(m_sheet.item(kTextInput), m_sheet.config.get());
    right.show();
    right.doResolveItem();
    QCOMPARE(m_sheet.flag(kTextInput), QStringLiteral("OK"));
    QCOMPARE(ink(right), named("green"));
}

// A solution whose markup Qt would lay out for seconds (nested tables, list items in
// paragraphs, tags with a blank...) is not shown; one of the same size that lays out at
// once is, as rich text. Either in a moment (the bound guards against a hang).
void TestTextFields::deepSolutionNotShown_data()
{
    pgr::test::addDeepHtmlRows();
}

void TestTextFields::deepSolutionNotShown()
{
    QFETCH(QString, html);
    QFETCH(bool, shown);
    pgr::SheetItem item = m_sheet.item(kTextInput);
    item.solution = html;
    SheetInput field(item, m_sheet.config.get());
    field.show();
    // Started after the field is built and shown, so only the solving and the painting are
    // measured.
    pgr::test::WorkClock clock;
    clock.start();
    field.doResolveItem();
    // Part of the timed work, since the drawing is where a costly layout would be paid for.
    field.grab();
    QVERIFY2(clock.elapsed() < pgr::test::hangBoundMs(), qPrintable(QString::number(clock.elapsed()) + " ms"));
    // The item counts as solved even when its solution is too deep to be shown.
    QCOMPARE(m_sheet.flag(kTextInput), QStringLiteral("S"));
    // "parola" is the word inside the markup. Together the two checks rule out anything in
    // between: the solution is there with its word, or the field is empty.
    QCOMPARE(field.toPlainText().contains(QStringLiteral("parola")), shown);
    QCOMPARE(field.toPlainText().isEmpty(), !shown);
}

void TestTextFields::textRestoresSolved()
{
    m_sheet.store(kTextInput, QStringLiteral("altro"), QStringLiteral("solved"));
    SheetInput field(m_sheet.item(kTextInput), m_sheet.config.get());
    // The constructor already shows the stored text.
    QCOMPARE(field.toPlainText(), QStringLiteral("altro"));
    // Showing the field is what carries out the stored "solved": the text changes from "altro" to
    // the solution, and "S" replaces the instruction in the sheet.
    field.show();
    QCOMPARE(m_sheet.flag(kTextInput), QStringLiteral("S"));
    QCOMPARE(field.toPlainText(), QStringLiteral("due\nparole"));
    QCOMPARE(ink(field), named("blue"));

    // "verified" is carried out the same way, but here it corrects the text and leaves it in
    // place.
    m_sheet.store(kTextInput, QStringLiteral("due\nparole"), QStringLiteral("verified"));
    SheetInput verified(m_sheet.item(kTextInput), m_sheet.config.get());
    verified.show();
    QCOMPARE(m_sheet.flag(kTextInput), QStringLiteral("OK"));
    QCOMPARE(ink(verified), named("green"));
}

// The multi-line field differs from the one-line one here: an edit is saved, but the stored "KO"
// stays, even though the text is now the right one. Only the reset brings back "U" and black ink.
void TestTextFields::textEditKeepsWord()
{
    m_sheet.store(kTextInput, QStringLiteral("due"), QStringLiteral("KO"));
    SheetInput field(m_sheet.item(kTextInput), m_sheet.config.get());
    field.show();
    // A text edit opens with its cursor at the start, so without this the new line would go in
    // front of "due".
    field.moveCursor(QTextCursor::End);
    QTest::keyClick(&field, Qt::Key_Return);
    QTest::keyClicks(&field, QStringLiteral("parole"));
    QCOMPARE(m_sheet.text(kTextInput), QStringLiteral("due\nparole"));
    QCOMPARE(m_sheet.flag(kTextInput), QStringLiteral("KO"));
    field.doResetItem();
    QCOMPARE(field.toPlainText(), QString());
    QCOMPARE(m_sheet.text(kTextInput), QString());
    QCOMPARE(m_sheet.flag(kTextInput), QStringLiteral("U"));
    QCOMPARE(ink(field), named("black"));
}

// An answer of one long word, from a cloud state or an export file (stored) or pasted: the
// field opens and lays it out in a moment, within a bound of memory, its lines broken
// anywhere; what is stored after an edit is the text as it was with what was typed, not a
// character more; once the word is gone its lines break as before.
void TestTextFields::textOfOneLongWordOpensAtOnce_data()
{
    pgr::test::addLongEditorWordRows();
}

void TestTextFields::textOfOneLongWordOpensAtOnce()
{
    QFETCH(bool, pasted);
    const QString word = pgr::test::longEditorWord();
    // The pasted row starts from an empty answer, and the word arrives later through the field
    // itself. The other row has it waiting in the sheet when the field is built.
    m_sheet.store(kTextInput, pasted ? QString() : word, QStringLiteral("U"));
    // Declared outside the block so that the field outlives it, while the hang guard and the two
    // meters cover only the opening and the first painting.
    std::unique_ptr<SheetInput> field;
    {
        const pgr::test::HangGuard hang(QString::fromLatin1(QTest::currentDataTag()));
        pgr::test::StepMemory memory;
        pgr::test::WorkClock time;
        field = std::make_unique<SheetInput>(m_sheet.item(kTextInput), m_sheet.config.get());
        field->resize(300, 120);
        field->show();
        if (pasted)
            field->insertPlainText(word);
        // Inside the measured block because painting forces the whole word to be broken into
        // lines.
        field->grab();
        QVERIFY2(time.elapsed() < pgr::test::hostileTextBoundMs(), qPrintable(QString::number(time.elapsed())));
        QVERIFY2(memory.peakMb() < pgr::test::memoryBoundMb(), qPrintable(QString::number(memory.peakMb())));
    }
    // The lines are broken by a wrap setting, not by characters put into the text, which is why
    // the next check can ask for the word exactly as it was.
    QVERIFY(pgr::LongWordWrap::breaksAnywhere(*field->document()));
    QCOMPARE(field->toPlainText(), word);
    pgr::test::keepPicture(field->grab().toImage(), QStringLiteral("text-field-long-word"));
    // Opening must not alter a stored word, and a pasted one must have been saved by the
    // insertion.
    QCOMPARE(m_sheet.text(kTextInput), word);
    field->moveCursor(QTextCursor::End);
    QTest::keyClicks(field.get(), QStringLiteral(" fine"));
    QCOMPARE(m_sheet.text(kTextInput), word + QStringLiteral(" fine"));
    // With everything selected, the first key typed replaces the whole text, so the long word is
    // gone and "due" is all that is left.
    field->selectAll();
    QTest::keyClicks(field.get(), QStringLiteral("due"));
    QCOMPARE(m_sheet.text(kTextInput), QStringLiteral("due"));
    QVERIFY(!pgr::LongWordWrap::breaksAnywhere(*field->document()));
    // This is the wrap mode a QTextEdit starts with.
    QCOMPARE(field->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void TestTextFields::itemWithoutAnswer()
{
    // A field of an item the sheet holds no answer for logs the store's error at
    // the slot; nothing crosses the event loop.
    pgr::SheetItem foreign = m_sheet.item(kLineInput);
    // Changed on a copy, so the sheet's own item keeps its identifier and just this field fails to
    // find its answer.
    foreign.pgrid = QStringLiteral("senza-risposta");
    // Tied to the end of the message only, so whatever the logger puts in front does not matter.
    const QRegularExpression logged(QStringLiteral("senza-risposta - SheetAnswer not found: senza-risposta$"));
    SheetLineInput line(foreign, m_sheet.config.get());
    // Covers a single message and has to be set before the action that logs it, hence once for the
    // key and once for the correction. The test fails if the warning does not come.
    QTest::ignoreMessage(QtWarningMsg, logged);
    QTest::keyClick(&line, Qt::Key_A);
    QTest::ignoreMessage(QtWarningMsg, logged);
    line.doCorrectItem();
    // The field goes on working when nothing can be stored: the typed letter is still in it.
    QCOMPARE(line.text(), QStringLiteral("a"));
}

void TestTextFields::look()
{
    // The fields as a sheet shows them: right (green), solved (blue), wrong (red).
    QWidget page;
    page.resize(360, 170);
    page.setStyleSheet(QStringLiteral("background: #f4f1e8"));
    // The words are instructions, so the verdicts in the picture come from the fields themselves:
    // "casa" is right, "b" matches no alternative of its item, and "tre" is replaced by the
    // solution.
    m_sheet.store(kLineInput, QStringLiteral("casa"), QStringLiteral("verified"));
    m_sheet.store(kEmptyAlternatives, QStringLiteral("b"), QStringLiteral("verified"));
    m_sheet.store(kTextInput, QStringLiteral("tre"), QStringLiteral("solved"));
    // The page is declared before the fields and so is destroyed after them. Each field leaves its
    // parent as it goes, and the page does not delete it a second time.
    SheetLineInput right(m_sheet.item(kLineInput), m_sheet.config.get(), &page);
    SheetLineInput wrong(m_sheet.item(kEmptyAlternatives), m_sheet.config.get(), &page);
    SheetInput solved(m_sheet.item(kTextInput), m_sheet.config.get(), &page);
    for (SheetLineInput* f : {&right, &wrong})
        f->show();
    solved.show();
    right.setGeometry(10, 10, 200, 30);
    wrong.setGeometry(220, 10, 130, 30);
    solved.setGeometry(10, 60, 340, 100);
    QImage image = page.grab().toImage();
    // Saved before the checks, so the picture is there to look at when one of them fails.
    saveShot(image, QStringLiteral("sheet-textfields.png"));
    // Text ink of the colour: antialiased glyphs of a small font come close to it.
    auto has = [&image](const QRect& area, QColor colour) {
        // QRect::bottom() and right() are the last row and column inside the rectangle, so the
        // loops include them.
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // For green (0, 128, 0) this accepts red and blue up to 70 and green from 58 to
                // 198. Black text fails on its green, 128 away, and the page's ground fails on its
                // red, so neither can pass for coloured ink.
                if (qAbs(c.red() - colour.red()) <= 70 && qAbs(c.green() - colour.green()) <= 70 &&
                    qAbs(c.blue() - colour.blue()) <= 70)
                    return true;
            }
        }
        return false;
    };
    // Each area is the field's rectangle drawn in by two pixels, which leaves the border out: 10,
    // 10, 200, 30 becomes 12, 12, 196, 26.
    QVERIFY(has(QRect(12, 12, 196, 26), QColor(QStringLiteral("green"))));
    QVERIFY(has(QRect(222, 12, 126, 26), QColor(QStringLiteral("red"))));
    QVERIFY(has(QRect(12, 62, 336, 96), QColor(QStringLiteral("blue"))));
}

void TestTextFields::sameLookAsStyled_data()
{
    // The look the fields had as style sheets gave it: a one-pixel grey border, a white
    // ground and the text in the colour of the stored word. The fields draw exactly
    // those pixels.
    QTest::addColumn<bool>("line");
    // The five words, "no word" among them, each get three line fields and two text fields, 25
    // rows in all. An empty word has to look like "U".
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("fontSize");
    const QList<std::pair<QString, QString>> states = {
        {QString(), "black"}, {"U", "black"}, {"OK", "green"}, {"KO", "red"}, {"S", "blue"}};
    for (const auto& [flag, colour] : states) {
        // Gives the empty word a readable tag, as the row's name would otherwise end in nothing.
        const QByteArray name = flag.isEmpty() ? QByteArray("no word") : flag.toLatin1();
        QTest::newRow("line, " + name) << true << flag << "casa gialla" << colour << QSize(200, 49) << QString();
        QTest::newRow("line, small, " + name) << true << flag << "Abitazione" << colour << QSize(90, 18) << QString();
        QTest::newRow("line, empty, " + name) << true << flag << "" << colour << QSize(120, 30) << QString();
        QTest::newRow("text, " + name) << false << flag << "due\nparole e altre ancora" << colour << QSize(300, 50)
                                       << "14";
        QTest::newRow("text, default font, " + name)
            << false << flag << "una riga di testo molto lunga che va a capo" << colour << QSize(140, 70) << QString();
    }
}

void TestTextFields::sameLookAsStyled()
{
    QFETCH(bool, line);
    QFETCH(QString, flag);
    QFETCH(QString, answer);
    QFETCH(QString, colour);
    QFETCH(QSize, size);
    QFETCH(QString, fontSize);
    const QString styled = QStringLiteral("border: 1px solid grey; background: white; color: %1").arg(colour);
    const int index = line ? kLineInput : kTextInput;
    // A copy again, so the font size of one row does not stay in the sheet.
    pgr::SheetItem item = m_sheet.item(index);
    item.fontSize = fontSize;
    m_sheet.store(index, answer, flag);
    // The field as the sheet builds it, and the same widget styled as it was.
    const auto makeField = [&]() -> std::unique_ptr<QWidget> {
        // Each call builds a new field, because onPage() consumes the one it is given and cannot
        // be handed the same field for the next scale.
        if (line) {
            auto f = std::make_unique<SheetLineInput>(item, m_sheet.config.get());
            f->show();
            f->resize(size);
            return f;
        }
        auto f = std::make_unique<SheetInput>(item, m_sheet.config.get());
        f->show();
        f->setFrameStyle(QFrame::Box);
        // Equal minimum and maximum fix the size, so the field cannot change it when it is shown
        // or placed on the page. The reference is held the same way.
        f->setMinimumSize(size);
        f->setMaximumSize(size);
        return f;
    };
    const auto makeReference = [&]() -> std::unique_ptr<QWidget> {
        if (line) {
            auto r = std::make_unique<QLineEdit>();
            r->setStyleSheet(styled);
            r->setText(answer);
            r->resize(size);
            return r;
        }
        auto r = std::make_unique<QTextEdit>();
        r->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        r->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        r->setStyleSheet(styled);
        // The reference gets its pixel size on top of the application's font. An empty size leaves
        // the text edit's own default, as the field is expected to do.
        if (!fontSize.isEmpty()) {
            QFont font = QApplication::font();
            font.setPixelSize(fontSize.toInt());
            r->setFont(font);
        }
        r->setPlainText(answer);
        r->setFrameStyle(QFrame::Box);
        r->setMinimumSize(size);
        r->setMaximumSize(size);
        r->resize(size);
        return r;
    };
    const auto same = [](const QImage& drawn, const QImage& expected) {
        // Equality is exact, pixel for pixel, with no tolerance. Both pictures are saved on a
        // mismatch so they can be laid side by side.
        if (drawn == expected)
            return true;
        saveShot(drawn, QStringLiteral("sheet-field-drawn.png"));
        saveShot(expected, QStringLiteral("sheet-field-styled.png"));
        return false;
    };

    const std::unique_ptr<QWidget> field = makeField();
    const std::unique_ptr<QWidget> reference = makeReference();
    // Compared first, so that a difference in size is reported as such and not as a difference in
    // pixels.
    QCOMPARE(field->size(), reference->size());
    if (line) {
        // A field without a size of its own takes its size hint.
        QCOMPARE(field->sizeHint(), reference->sizeHint());
        QCOMPARE(field->minimumSizeHint(), reference->minimumSizeHint());
    }
    // Images of different formats are unequal for QImage even when they look the same, so both are
    // brought to one format first.
    QVERIFY(same(field->grab().toImage().convertToFormat(QImage::Format_ARGB32),
                 reference->grab().toImage().convertToFormat(QImage::Format_ARGB32)));

    // On the page, scaled with it: the edges fall between pixels.
    for (const qreal scale : {0.7, 1.37}) {
        // Each release() hands its widget over to onPage(), which deletes it, so a new pair is
        // built for each scale. At 0.7 the 49-pixel field is 34.3 high and its lower border falls
        // between two rows, where a border drawn another way would blend differently.
        QVERIFY2(same(onPage(makeField().release(), scale), onPage(makeReference().release(), scale)),
                 qPrintable(QStringLiteral("scale %1").arg(scale)));
    }
}

// Creates the QApplication that the widgets need before the test object is run. The moc file has
// to be included below it because the Q_OBJECT class is declared in a source file and not in a
// header.
QTEST_MAIN(TestTextFields)
#include "tst_textfields.moc"
