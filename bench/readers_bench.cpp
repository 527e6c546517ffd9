// Readers and guards of outside data against the size of what they read: each input
// at size N and at size 2N, one right after the other in each round. The figure is the
// time at 2N beside the time at N measured in the same run; the ratio is the median of
// the rounds' ratios. A reader linear in its input doubles its time (aim: ratio <= 2.5);
// one whose work grows with the square of its input quadruples it.
// - The guard of rich text (GuardedTextDocument::shownHtml) on texts naming N pictures:
//   missing files, one small "data:" picture named again and again, backgrounds of
//   missing files; and on a text of N bold levels, which it shows as its words.
// - The guarded document's own setter (GuardedTextDocument::setHtml, the way of the text
//   areas, the exercises and the solutions), set and laid out 400 pixels wide, on the
//   same pictures and backgrounds, on N pictures in one paragraph, on N bold levels and
//   on one word of N characters.
// - The HTML nesting check (pgr::htmlNestsTooDeep) on flat texts of N pieces of the
//   shapes Qt nests when they are left open (paragraphs, list items, rows and cells,
//   tags written with a blank, comments), and on the same texts ending in nested
//   tables, list items in paragraphs and rows after stray row ends, which it refuses.
// - The bounds of what a text costs (aim: ratio <= 2.3): the styled-text guard on N lists
//   in lists and on one word of N characters (read whole, past a title's length); the guard
//   of rich text on a table of N empty rows after its cells, on N tables ending in their
//   heads and on one word of N characters without a tag; the guarded document, set and laid
//   out, on N cells in a row, N spans of distinct font sizes and N distinct faces; the
//   nesting check on the same tables and faces.
// - What a whole view of a text costs (aim: ratio <= 2.3): the guarded document, set and
//   laid out, on N style rules that climb over N / 10 pieces of bold nested 60 deep (shown
//   as its words) and on N class rules over a hundred elements (shown as written); the
//   nesting check on the first; the note editor on a note of one word of N characters,
//   set and laid out; "Verifica" on a QTI exercise of N hot texts after "Soluzione" (each
//   kind), with its view's repaint. Each answer is checked before the figures.
// - The volume parser (legend index, links, colours and texts) and the legend store
//   (LegendController::create) on a volume description of N flat tools.
//
// Usage: bench_readers [rounds]

#include "annotation/noteeditorwidget.h"
#include "content/bookxml.h"
#include "content/contentreference.h"
#include "content/volumeparser.h"
#include "doubling.h"
#include "foundation/guardedtextdocument.h"
#include "foundation/htmlnesting.h"
#include "foundation/longwordwrap.h"
#include "foundation/styledtextguard.h"
#include "legends/legendcontroller.h"
#include "sheets/qtitextedit.h"
#include "tests/content/samplebook.h"
#include "tests/sheets/manyhottexts.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTextEdit>

#include <cstdio>
#include <functional>
#include <limits>

namespace {

using pgr::test::SampleBook;

using bench::measure;
using bench::milliseconds;

QString smallPngAddress()
{
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

// N pieces of text that Qt nests when they are left open, closed as a book closes them,
// with a table of as many rows as a text's tables may hold cells.
QString flatText(int n)
{
    return QStringLiteral("<p>Una <b>voce</b> e < i>un'altra</i>.</p><ul><li>prima<li>seconda</ul>"
                          "<!-- <table><table> -->")
               .repeated(n) +
           QStringLiteral("<table>") + QStringLiteral("<tr><td>a<td>b</tr>").repeated(pgr::kMaxHtmlTableCells / 2) +
           QStringLiteral("</table>");
}

// The same ending in what the check refuses.
QString nestedText(int n)
{
    return flatText(n) + QStringLiteral("<table><tr><td>").repeated(20) + QStringLiteral("<p><li>").repeated(40) +
           QStringLiteral("<td>x</tr>").repeated(20);
}

// `n` rules that climb the ancestors of what they style, over n / 10 pieces of bold nested
// 60 deep.
QString climbingRules(int n)
{
    QString html = QStringLiteral("<style>");
    for (int i = 0; i < n; ++i)
        html += QStringLiteral(".z%1 * { color: red }").arg(i);
    return html + QStringLiteral("</style>") +
           (QStringLiteral("<b>").repeated(60) + QStringLiteral("parola") + QStringLiteral("</b>").repeated(60))
               .repeated(std::max(1, n / 10));
}

// `n` class rules over a hundred elements, one of a class they name.
QString classRules(int n)
{
    QString html = QStringLiteral("<style>");
    for (int i = 0; i < n; ++i)
        html += QStringLiteral(".c%1 { color: red }").arg(i);
    return html + QStringLiteral("</style>") + QStringLiteral("<p><b class=\"c1\">parola</b> voce</p>").repeated(50);
}

// Fails the benchmark, with what was wrong.
void check(bool right, const char* what)
{
    if (right)
        return;
    std::fprintf(stderr, "wrong answer: %s\n", what);
    std::exit(1);
}

QByteArray volumeXml(int tools)
{
    return "<volume version=\"3.1\"><tools>" + QByteArray("<tool>pen</tool>").repeated(tools - 1) +
           "<tool>legendIndex</tool></tools><toolSettings><colors>ff0000,00ff00</colors></toolSettings>"
           "<legendIndex><menu><group><link x=\"1\" y=\"2\" openpage=\"0,0\">a</link>"
           "<link x=\"3\" y=\"4\" openpage=\"1,0\">b</link></group></menu></legendIndex>"
           "<legendPanelTitle>Legenda</legendPanelTitle><units><unit pgrid=\"" +
           SampleBook::unitA().toUtf8() + "\" href=\"u01.zip\"/><unit pgrid=\"" + SampleBook::unitB().toUtf8() +
           "\" href=\"u02.zip\"/></units></volume>";
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    // The guard and the parsers log every refusal: thousands of lines.
    QLoggingCategory::setFilterRules(QStringLiteral("pgr.*=false\ndefault.warning=false"));

    QTemporaryDir book;
    const QStringList folders{book.path()};
    measure("guard: missing pictures", rounds, 500, [&folders](int n) {
        QString html;
        for (int i = 0; i < n; ++i)
            html += QStringLiteral("<p>voce <img src=\"mancante-%1.png\"></p>").arg(i);
        pgr::GuardedTextDocument::shownHtml(html, folders);
    });
    const QString png = smallPngAddress();
    measure("guard: one small data: picture named again and again", rounds, 100, [&folders, &png](int n) {
        pgr::GuardedTextDocument::shownHtml(QStringLiteral("<p>voce <img src=\"%1\"></p>").arg(png).repeated(n),
                                            folders);
    });
    measure("guard: backgrounds", rounds, 500, [&folders](int n) {
        QString html;
        for (int i = 0; i < n; ++i)
            html += QStringLiteral("<p style=\"background-image: url(sfondo-%1.png)\">voce</p>").arg(i);
        pgr::GuardedTextDocument::shownHtml(html, folders);
    });

    measure("guard: text nested too deep", rounds, 20000, [&folders](int n) {
        pgr::GuardedTextDocument::shownHtml(
            QStringLiteral("<b>").repeated(n) + QStringLiteral("parola") + QStringLiteral("</b>").repeated(n), folders);
    });

    // The guarded document, set and laid out as a text area lays it out.
    const auto setAndLayOut = [&folders](const QString& html) {
        pgr::GuardedTextDocument document(folders);
        document.setHtml(html);
        document.setTextWidth(400);
        static_cast<void>(document.size());
    };
    measure("guarded document: missing pictures", rounds, 500, [&setAndLayOut](int n) {
        QString html;
        for (int i = 0; i < n; ++i)
            html += QStringLiteral("<p>voce <img src=\"mancante-%1.png\"></p>").arg(i);
        setAndLayOut(html);
    });
    measure("guarded document: one small data: picture named again and again", rounds, 100,
            [&setAndLayOut, &png](int n) {
                setAndLayOut(QStringLiteral("<p>voce <img src=\"%1\"></p>").arg(png).repeated(n));
            });
    measure("guarded document: backgrounds", rounds, 2000, [&setAndLayOut](int n) {
        QString html;
        for (int i = 0; i < n; ++i)
            html += QStringLiteral("<p style=\"background-image: url(sfondo-%1.png)\">voce</p>").arg(i);
        setAndLayOut(html);
    });
    measure("guarded document: pictures in one paragraph", rounds, 2000, [&setAndLayOut](int n) {
        QString html = QStringLiteral("<p>");
        for (int i = 0; i < n; ++i)
            html += QStringLiteral("a<img src=\"mancante-%1.png\">").arg(i);
        setAndLayOut(html);
    });
    measure("guarded document: text nested too deep", rounds, 20000, [&setAndLayOut](int n) {
        setAndLayOut(QStringLiteral("<b>").repeated(n) + QStringLiteral("parola") + QStringLiteral("</b>").repeated(n));
    });
    measure("guarded document: one long word", rounds, 20000, [&setAndLayOut](int n) {
        setAndLayOut(QStringLiteral("<p>") + QStringLiteral("parola").repeated(n) + QStringLiteral("</p>"));
    });

    QString text;
    measure(
        "nesting check: flat text", rounds, 20000, [&text](int) { static_cast<void>(pgr::htmlNestsTooDeep(text)); },
        [&text](int n) { text = flatText(n); });
    measure(
        "nesting check: flat text ending nested", rounds, 20000,
        [&text](int) { static_cast<void>(pgr::htmlNestsTooDeep(text)); }, [&text](int n) { text = nestedText(n); });

    // The bounds of what a text costs.
    constexpr double costAim = 2.3;
    constexpr qsizetype whole = std::numeric_limits<qsizetype>::max();
    const auto numbered = [](const QString& piece, int n) {
        QString html;
        for (int i = 0; i < n; ++i)
            html += piece.arg(i);
        return html;
    };
    measure(
        "styled text guard: lists in lists", rounds, 20000, [&text](int) { pgr::styledTextShown(text, whole); },
        [&text](int n) { text = QStringLiteral("<ul><li>x").repeated(n); }, costAim);
    measure(
        "styled text guard: one long word", rounds, 20000, [&text](int) { pgr::styledTextShown(text, whole); },
        [&text](int n) { text = QStringLiteral("parola").repeated(n); }, costAim);
    measure(
        "guard: a table of empty rows", rounds, 5000,
        [&text, &folders](int) { pgr::GuardedTextDocument::shownHtml(text, folders); },
        [&text](int n) {
            text = QStringLiteral("<table><tr>") + QStringLiteral("<td>x").repeated(300) +
                   QStringLiteral("<tr>").repeated(n);
        },
        costAim);
    measure(
        "guard: tables ending in their heads", rounds, 1000,
        [&text, &folders](int) { pgr::GuardedTextDocument::shownHtml(text, folders); },
        [&text](int n) { text = QStringLiteral("<td>a<thead><td>b</thead>").repeated(n); }, costAim);
    measure(
        "guard: one long word without a tag", rounds, 5000,
        [&text, &folders](int) { pgr::GuardedTextDocument::shownHtml(text, folders); },
        [&text](int n) { text = QStringLiteral("parola").repeated(n); }, costAim);
    measure(
        "guarded document: cells in a row", rounds, 20000, [&text, &setAndLayOut](int) { setAndLayOut(text); },
        [&text](int n) { text = QStringLiteral("<table><tr>") + QStringLiteral("<td>x").repeated(n); }, costAim);
    measure(
        "guarded document: spans of distinct font sizes", rounds, 10000,
        [&text, &setAndLayOut](int) { setAndLayOut(text); },
        [&text, &numbered](int n) { text = numbered(QStringLiteral("<span style=\"font-size:%1px\">x </span>"), n); },
        costAim);
    measure(
        "guarded document: distinct faces", rounds, 5000, [&text, &setAndLayOut](int) { setAndLayOut(text); },
        [&text, &numbered](int n) { text = numbered(QStringLiteral("<font face=\"f%1\">x </font>"), n); }, costAim);
    measure(
        "nesting check: tables ending in their heads", rounds, 20000,
        [&text](int) { static_cast<void>(pgr::htmlNestsTooDeep(text)); },
        [&text](int n) {
            text = QStringLiteral("<p>a</p>").repeated(n) + QStringLiteral("<td>a<thead><td>b</thead>").repeated(20);
        },
        costAim);
    measure(
        "nesting check: distinct faces", rounds, 20000,
        [&text](int) { static_cast<void>(pgr::htmlNestsTooDeep(text)); },
        [&text, &numbered](int n) {
            text = QStringLiteral("<font face=\"f\">x</font>").repeated(n) +
                   numbered(QStringLiteral("<font face=\"f%1\">x</font>"), 40);
        },
        costAim);

    // What a whole view of a text costs.
    const auto bold = [](const QTextDocument& document) {
        for (const QTextFormat& format : document.allFormats()) {
            if (format.isCharFormat() && format.toCharFormat().fontWeight() > QFont::Normal)
                return true;
        }
        return false;
    };
    for (const int n : {800, 1600}) {
        pgr::GuardedTextDocument climbing(folders);
        climbing.setHtml(climbingRules(n));
        check(!bold(climbing) && climbing.toPlainText().contains(QLatin1String("parola")),
              "rules that climb shown as words");
        pgr::GuardedTextDocument classes(folders);
        classes.setHtml(classRules(n));
        check(bold(classes), "class rules over a hundred elements shown as written");
    }
    measure(
        "guarded document: style rules that climb", rounds, 800, [&text, &setAndLayOut](int) { setAndLayOut(text); },
        [&text](int n) { text = climbingRules(n); }, costAim);
    measure(
        "guarded document: class rules over a hundred elements", rounds, 800,
        [&text, &setAndLayOut](int) { setAndLayOut(text); }, [&text](int n) { text = classRules(n); }, costAim);
    measure(
        "nesting check: style rules that climb", rounds, 800,
        [&text](int) { static_cast<void>(pgr::htmlNestsTooDeep(text)); }, [&text](int n) { text = climbingRules(n); },
        costAim);
    const auto noteOf = [](int n) {
        NoteEditorWidget note(QStringLiteral("nota"));
        note.setText(QStringLiteral("parola").repeated(n / 6));
        note.show();
        note.grab();
        return note.getText().size() == n / 6 * 6 && pgr::LongWordWrap::breaksAnywhere(*note.textEdit()->document());
    };
    check(noteOf(100000) && noteOf(200000), "a note of one long word kept whole, its lines broken anywhere");
    measure(
        "note editor: one long word", rounds, 100000, [&noteOf](int n) { static_cast<void>(noteOf(n)); }, [](int) {},
        costAim);

    pgr::test::TempUser user;
    SampleBook sample;
    if (!user.opened() || !sample.install()) {
        std::fprintf(stderr, "cannot install the sample book\n");
        return 1;
    }
    pgr::ContentReference::getInstance().setSelectedBook(SampleBook::isbn());
    const auto writeVolume = [&sample](int n) { sample.write(QStringLiteral("volume.xml"), volumeXml(n)); };
    measure(
        "volume parser: flat tools", rounds, 36000,
        [](int) {
            pgr::VolumeParser parser(SampleBook::isbn());
            parser.hasLegendIndex();
            parser.getLegendChildrenList();
            parser.getAvailableColors();
            parser.getLegendMetaInfo();
        },
        writeVolume);
    measure(
        "legend store: flat tools", rounds, 36000,
        [&sample](int) { LegendController::getInstance().create(sample.volume.getId()); }, writeVolume);

    // "Verifica" after "Soluzione", the view repainted: every mark of the solution right.
    QTemporaryDir exercises;
    const QString qti = exercises.filePath(QStringLiteral("passaggi.xml"));
    std::unique_ptr<QtiTextEdit> view;
    const auto solved = [&qti, &view](int n, pgr::test::HotTexts kind) {
        QFile file(qti);
        const QByteArray bytes = pgr::test::qtiOfHotTexts(n, kind);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
              "the exercise written");
        file.close();
        view = std::make_unique<QtiTextEdit>();
        view->resize(520, 300);
        check(view->doOpenDocument(qti), "the exercise opened");
        view->show();
        view->doResolve();
    };
    const auto corrected = [&view](int n) {
        int right = 0;
        for (const pgr::SheetAnswer& answer : view->getAnswers())
            right += answer.getFlags() == QLatin1String("OK") ? 1 : 0;
        return right == n;
    };
    const QList<std::pair<const char*, pgr::test::HotTexts>> kinds{
        {"Verifica after Soluzione: marked hot texts", pgr::test::HotTexts::Marked},
        {"Verifica after Soluzione: coloured hot texts", pgr::test::HotTexts::Coloured},
        {"Verifica after Soluzione: rewritten hot texts", pgr::test::HotTexts::Rewritten}};
    for (const auto& [name, kind] : kinds) {
        solved(2000, kind);
        view->doCorrect();
        check(corrected(2000), "every mark of the solution right");
        measure(
            name, rounds, 2000,
            [&view](int) {
                view->doCorrect();
                view->repaint();
            },
            [&solved, kind = kind](int n) { solved(n, kind); }, costAim);
    }
    view.reset();
    return 0;
}
