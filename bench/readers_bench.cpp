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
//   laid out, on N style rules that climb over N / 10 pieces of bold nested 60 deep (the
//   rules left out, the bold shown) and on N class rules over a hundred elements (shown as written); the
//   nesting check on the first; the note editor on a note of one word of N characters,
//   set and laid out; "Verifica" on a QTI exercise of N hot texts after "Soluzione" (each
//   kind), with its view's repaint; "Soluzione" itself on an exercise of N text-entry
//   passages, with its view's repaint. Each answer is checked before the figures.
// - The volume parser (legend index, links, colours and texts) and the legend store
//   (LegendController::create) on a volume description of N flat tools.
// - The settling of a journal left by an operation cut short (AsideJournal::recoverAll,
//   aim: ratio <= 2.3) on N files written, their stamps after them, the last file's
//   first or all naming the first file (each stamp finds its write at the far end).
// - The table of contents as its panel shows it (aim: ratio <= 2.3): a unit of N
//   headings (10,000 and 20,000), unfolded, made, laid out and drawn in a view of the
//   panel's size.
// - Every shape an outside rich text may take through every view that shows one (aim:
//   ratio <= 2.3): bench/textshapes.h; texts of about 16 KB at N (larger for a view that
//   shows one in less than 20 ms, up to the largest the view takes), each row in a process of
//   its own, stopped after a limit.
//
// Usage: bench_readers [rounds] [--shapes only|none] [--shape-limit seconds] [--shape-bytes N]
//                     [--shape-jobs N] [--shape-rows REGEX]

#include "annotation/noteeditorwidget.h"
#include "content/bookxml.h"
#include "content/contentreference.h"
#include "content/volumeparser.h"
#include "doubling.h"
#include "foundation/asidejournal.h"
#include "guards/guardedtextdocument.h"
#include "guards/htmlnesting.h"
#include "guards/longwordwrap.h"
#include "guards/qmlguard.h"
#include "guards/styledtextguard.h"
#include "legends/legendcontroller.h"
#include "library/tocentry.h"
#include "library/tocrowmodel.h"
#include "sheets/qtitextedit.h"
#include "tests/content/samplebook.h"
#include "tests/sheets/manyhottexts.h"
#include "tests/support/longjournal.h"
#include "tests/support/testsupport.h"
#include "textshapes.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QLoggingCategory>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTemporaryDir>
#include <QTextEdit>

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

// The guard's text shown holds `word`: what the guard let through of the text.
void shownHolds(const QString& html, const QStringList& folders, const QString& word, const char* what)
{
    const QString shown = pgr::GuardedTextDocument::shownHtml(html, folders);
    bench::verify([&] { return shown.contains(word); }, "%s: the text shown lost \"%s\"", what, qPrintable(word));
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

// A wrong answer: the benchmark prints no figure.
void check(bool right, const char* what)
{
    bench::check(right, "%s", what);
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

// The table of contents of a book of one unit of N headings, unfolded, as its panel shows
// it; the rows of its contents list, or -1 when the view did not load.
class TocBench
{
public:
    void prepare(int n)
    {
        m_entries = std::make_unique<QObject>();
        TocEntry* unit = TocEntry::createFromUnit(SampleBook::isbn(), SampleBook::unitA(),
                                                  QStringLiteral("Unità 1 - L'acqua"), m_entries.get());
        for (int i = 0; i < n; ++i)
            unit->addChild(TocEntry::createFromHeader(
                SampleBook::unitA(), QStringLiteral("Titolo %1 ").arg(i) + QStringLiteral("parola ").repeated(20),
                QString::number(i + 1), QString::number(i + 1), QString(), m_entries.get()));
        unit->setCollapsed(false);
        m_book.insert(QStringLiteral("title"), QStringLiteral("Scienze in pratica"));
        m_book.insert(QStringLiteral("format"), QStringLiteral("pagora"));
        m_book.insert(QStringLiteral("tocEntries"), QVariant::fromValue(QList<QObject*>{unit}));
        m_book.insert(QStringLiteral("tocResourceEntries"), QVariant::fromValue(QList<QObject*>()));
    }
    int show()
    {
        QQuickWidget* view = pgr::makeGuardedQuickWidget(nullptr);
        QQmlContext* context = view->rootContext();
        context->setContextProperty(QStringLiteral("Book"), &m_book);
        context->setContextProperty(QStringLiteral("PAGORA_FORMAT"), QStringLiteral("pagora"));
        context->setContextProperty(QStringLiteral("controller"), nullptr);
        context->setContextProperty(QStringLiteral("pixelratio"), 1);
        context->setContextProperty(QStringLiteral("spineVersion"), 2.0);
        view->setResizeMode(QQuickWidget::SizeRootObjectToView);
        view->resize(430, 700);
        view->setSource(QUrl(QStringLiteral("qrc:/qml/toc/TocView.qml")));
        view->show();
        view->grabFramebuffer();
        QQuickItem* contents =
            view->rootObject() ? view->rootObject()->findChild<QQuickItem*>(QStringLiteral("contentsList")) : nullptr;
        const int rows = contents ? contents->property("count").toInt() : -1;
        delete view;
        return rows;
    }

private:
    std::unique_ptr<QObject> m_entries;
    QQmlPropertyMap m_book;
};

} // namespace

// The views whose cost is their whole text: the table of contents, "Verifica" and
// "Soluzione" of the QTI exercises.
int measureViews(int rounds, double costAim)
{
    qmlRegisterType<TocEntry>("Orvessa", 1, 0, "TocEntry");
    qmlRegisterType<TocRowModel>("Orvessa", 1, 0, "TocRowModel");
    TocBench toc;
    // The answer first: the unit's row and one row for each of its headings.
    toc.prepare(10000);
    if (toc.show() != 10001)
        return bench::fail("the table of contents did not show its 10000 headings");
    measure(
        "table of contents: headings of a unit", rounds, 10000,
        [&toc](int n) {
            const int rows = toc.show();
            bench::verify([&] { return rows == n + 1; }, "the table of contents showed %d rows of %d", rows, n + 1);
        },
        [&toc](int n) { toc.prepare(n); }, costAim);

    // "Verifica" after "Soluzione", the view repainted: every mark of the solution right.
    QTemporaryDir exercises;
    const QString qti = exercises.filePath(QStringLiteral("passaggi.xml"));
    std::unique_ptr<QtiTextEdit> view;
    // The exercise of `n` hot texts of `kind` written and opened in a new view.
    const auto opened = [&qti, &view](int n, pgr::test::HotTexts kind) {
        QFile file(qti);
        const QByteArray bytes = pgr::test::qtiOfHotTexts(n, kind);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
              "the exercise written");
        file.close();
        view = std::make_unique<QtiTextEdit>();
        view->resize(520, 300);
        check(view->doOpenDocument(qti), "the exercise opened");
        view->show();
    };
    const auto solved = [&opened, &view](int n, pgr::test::HotTexts kind) {
        opened(n, kind);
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
            [&view, &corrected](int n) {
                view->doCorrect();
                view->repaint();
                bench::verify([&] { return corrected(n); }, "Verifica after Soluzione: a mark of the solution wrong");
            },
            [&solved, kind = kind](int n) { solved(n, kind); }, costAim);
    }
    // "Soluzione" on an exercise of N text-entry passages: every passage shows its answer,
    // its source text before it, and holds one record of the solution.
    const auto shownSolution = [&view](int n) {
        const QList<pgr::SheetAnswer>& answers = view->getAnswers();
        if (answers.size() != n)
            return false;
        for (const pgr::SheetAnswer& answer : answers) {
            if (answer.getFlags() != QLatin1String("S") || !answer.getUserAnswer().endsWith(QLatin1String(":cane")))
                return false;
        }
        const QList<QTextEdit::ExtraSelection> marks = view->extraSelections();
        if (marks.size() != n)
            return false;
        for (const QTextEdit::ExtraSelection& mark : marks) {
            if (mark.cursor.selectedText() != QLatin1String("cane"))
                return false;
        }
        return view->toPlainText().count(QLatin1String("gatto cane")) == n;
    };
    opened(4000, pgr::test::HotTexts::Rewritten);
    view->doResolve();
    check(shownSolution(4000), "Soluzione shows every passage's answer");
    measure(
        "Soluzione: text-entry passages", rounds, 4000,
        [&view, &shownSolution](int n) {
            view->doResolve();
            view->repaint();
            bench::verify([&] { return shownSolution(n); }, "Soluzione: a passage without its answer");
        },
        [&opened](int n) { opened(n, pgr::test::HotTexts::Rewritten); }, costAim);
    return 0;
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString shapeRow = bench::takeOption(argc, argv, "--shape-row");
    const QString shapes = bench::takeOption(argc, argv, "--shapes");
    const QString shapeLimit = bench::takeOption(argc, argv, "--shape-limit");
    const QString shapeBytes = bench::takeOption(argc, argv, "--shape-bytes");
    const QString shapeJobs = bench::takeOption(argc, argv, "--shape-jobs");
    const QString shapeRows = bench::takeOption(argc, argv, "--shape-rows");
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    // The guard and the parsers log every refusal: thousands of lines, and their cost
    // would be timed. What they return is checked instead.
    QLoggingCategory::setFilterRules(QStringLiteral("pgr.*=false"));
    bench::watchLog();
    if (!shapeRow.isEmpty()) {
        const QStringList row = shapeRow.split(QLatin1Char(','));
        return bench::runShapeRow(row.value(0).toInt(), row.value(1).toInt(), row.value(2).toInt(),
                                  row.value(3).toLongLong());
    }
    if (shapes != QLatin1String("none")) {
        bench::measureShapes(QCoreApplication::applicationFilePath(), rounds,
                             shapeBytes.isEmpty() ? 16 * 1024 : shapeBytes.toLongLong(),
                             shapeLimit.isEmpty() ? 20 : shapeLimit.toInt(),
                             shapeJobs.isEmpty() ? 1 : std::max(1, shapeJobs.toInt()), QRegularExpression(shapeRows));
        if (shapes == QLatin1String("only"))
            return bench::finish();
    }

    QTemporaryDir book;
    const QStringList folders{book.path()};
    measure("guard: missing pictures", rounds, 500, [&folders](int n) {
        QString html;
        for (int i = 0; i < n; ++i)
            html += QStringLiteral("<p>voce <img src=\"mancante-%1.png\"></p>").arg(i);
        const QString shown = pgr::GuardedTextDocument::shownHtml(html, folders);
        bench::verify(
            [&] { return shown.contains(QLatin1String("voce")) && !shown.contains(QLatin1String("mancante")); },
            "guard: the missing pictures are not taken out of the text");
    });
    const QString png = smallPngAddress();
    measure("guard: one small data: picture named again and again", rounds, 100, [&folders, &png](int n) {
        const QString shown = pgr::GuardedTextDocument::shownHtml(
            QStringLiteral("<p>voce <img src=\"%1\"></p>").arg(png).repeated(n), folders);
        bench::verify(
            [&] { return shown.contains(QLatin1String("voce")) && shown.contains(QLatin1String("data:image/png")); },
            "guard: the small picture is not shown");
    });
    measure("guard: backgrounds", rounds, 500, [&folders](int n) {
        QString html;
        for (int i = 0; i < n; ++i)
            html += QStringLiteral("<p style=\"background-image: url(sfondo-%1.png)\">voce</p>").arg(i);
        const QString shown = pgr::GuardedTextDocument::shownHtml(html, folders);
        bench::verify(
            [&] { return shown.contains(QLatin1String("voce")) && !shown.contains(QLatin1String("sfondo-")); },
            "guard: the missing backgrounds are not taken out of the text");
    });

    measure("guard: text nested too deep", rounds, 20000, [&folders](int n) {
        const QString shown = pgr::GuardedTextDocument::shownHtml(
            QStringLiteral("<b>").repeated(n) + QStringLiteral("parola") + QStringLiteral("</b>").repeated(n), folders);
        // Its words, or past the length a view reads (all of it tags) the ellipsis alone.
        bench::verify(
            [&] {
                return !shown.contains(QLatin1String("<b>")) &&
                       (shown.contains(QLatin1String("parola")) || shown.contains(QChar(0x2026)));
            },
            "guard: the text nested too deep is not shown as its words");
    });

    // The guarded document, set and laid out as a text area lays it out; its text holds
    // `word` and it takes room.
    const auto setAndLayOut = [&folders](const QString& html, const QString& word) {
        pgr::GuardedTextDocument document(folders);
        document.setHtml(html);
        document.setTextWidth(400);
        const QSizeF size = document.size();
        bench::verify([&] { return size.height() > 0 && document.toPlainText().contains(word); },
                      "guarded document: the text laid out is not the text set");
    };
    measure("guarded document: missing pictures", rounds, 500, [&setAndLayOut](int n) {
        QString html;
        for (int i = 0; i < n; ++i)
            html += QStringLiteral("<p>voce <img src=\"mancante-%1.png\"></p>").arg(i);
        setAndLayOut(html, QStringLiteral("voce"));
    });
    measure(
        "guarded document: one small data: picture named again and again", rounds, 100, [&setAndLayOut, &png](int n) {
            setAndLayOut(QStringLiteral("<p>voce <img src=\"%1\"></p>").arg(png).repeated(n), QStringLiteral("voce"));
        });
    measure("guarded document: backgrounds", rounds, 2000, [&setAndLayOut](int n) {
        QString html;
        for (int i = 0; i < n; ++i)
            html += QStringLiteral("<p style=\"background-image: url(sfondo-%1.png)\">voce</p>").arg(i);
        setAndLayOut(html, QStringLiteral("voce"));
    });
    measure("guarded document: pictures in one paragraph", rounds, 2000, [&setAndLayOut](int n) {
        QString html = QStringLiteral("<p>");
        for (int i = 0; i < n; ++i)
            html += QStringLiteral("a<img src=\"mancante-%1.png\">").arg(i);
        setAndLayOut(html, QStringLiteral("a"));
    });
    measure("guarded document: text nested too deep", rounds, 20000, [&setAndLayOut](int n) {
        setAndLayOut(QStringLiteral("<b>").repeated(n) + QStringLiteral("parola") + QStringLiteral("</b>").repeated(n),
                     QStringLiteral("parola"));
    });
    measure("guarded document: one long word", rounds, 20000, [&setAndLayOut](int n) {
        setAndLayOut(QStringLiteral("<p>") + QStringLiteral("parola").repeated(n) + QStringLiteral("</p>"),
                     QStringLiteral("parola"));
    });

    QString text;
    measure(
        "nesting check: flat text", rounds, 20000,
        [&text](int) { bench::check(!pgr::htmlNestsTooDeep(text), "nesting check: the flat text is refused"); },
        [&text](int n) { text = flatText(n); });
    measure(
        "nesting check: flat text ending nested", rounds, 20000,
        [&text](int) {
            bench::check(pgr::htmlNestsTooDeep(text), "nesting check: the text ending nested is let pass");
        },
        [&text](int n) { text = nestedText(n); });

    // The bounds of what a text costs.
    constexpr double costAim = 2.3;
    // A check of a text whose refused part does not grow with it decides alike at N and 2N.
    QHash<QByteArray, bool> firstAnswers;
    const auto sameAnswer = [&firstAnswers](const char* name, int n, bool answer) {
        const auto first = firstAnswers.constFind(name);
        if (first == firstAnswers.constEnd())
            firstAnswers.insert(name, answer);
        else
            bench::check(*first == answer, "%s: at %d pieces the check decides otherwise than at first", name, n);
    };
    constexpr qsizetype whole = std::numeric_limits<qsizetype>::max();
    const auto numbered = [](const QString& piece, int n) {
        QString html;
        for (int i = 0; i < n; ++i)
            html += piece.arg(i);
        return html;
    };
    measure(
        "styled text guard: lists in lists", rounds, 20000,
        [&text](int) {
            const QString shown = pgr::styledTextShown(text, whole);
            bench::verify([&] { return shown.contains(QLatin1Char('x')); },
                          "styled text guard: the lists' text is lost");
        },
        [&text](int n) { text = QStringLiteral("<ul><li>x").repeated(n); }, costAim);
    measure(
        "styled text guard: one long word", rounds, 20000,
        [&text](int) {
            const QString shown = pgr::styledTextShown(text, whole);
            bench::verify([&] { return shown.contains(QLatin1String("parola")); },
                          "styled text guard: the long word is lost");
        },
        [&text](int n) { text = QStringLiteral("parola").repeated(n); }, costAim);
    measure(
        "guard: a table of empty rows", rounds, 5000,
        [&text, &folders](int) { shownHolds(text, folders, QStringLiteral("x"), "guard: a table of empty rows"); },
        [&text](int n) {
            text = QStringLiteral("<table><tr>") + QStringLiteral("<td>x").repeated(300) +
                   QStringLiteral("<tr>").repeated(n);
        },
        costAim);
    measure(
        "guard: tables ending in their heads", rounds, 1000,
        [&text, &folders](int) {
            shownHolds(text, folders, QStringLiteral("b"), "guard: tables ending in their heads");
        },
        [&text](int n) { text = QStringLiteral("<td>a<thead><td>b</thead>").repeated(n); }, costAim);
    measure(
        "guard: one long word without a tag", rounds, 5000,
        [&text, &folders](int) {
            shownHolds(text, folders, QStringLiteral("parola"), "guard: one long word without a tag");
        },
        [&text](int n) { text = QStringLiteral("parola").repeated(n); }, costAim);
    measure(
        "guarded document: cells in a row", rounds, 20000,
        [&text, &setAndLayOut](int) { setAndLayOut(text, QStringLiteral("x")); },
        [&text](int n) { text = QStringLiteral("<table><tr>") + QStringLiteral("<td>x").repeated(n); }, costAim);
    measure(
        "guarded document: spans of distinct font sizes", rounds, 10000,
        [&text, &setAndLayOut](int) { setAndLayOut(text, QStringLiteral("x")); },
        [&text, &numbered](int n) { text = numbered(QStringLiteral("<span style=\"font-size:%1px\">x </span>"), n); },
        costAim);
    measure(
        "guarded document: distinct faces", rounds, 5000,
        [&text, &setAndLayOut](int) { setAndLayOut(text, QStringLiteral("x")); },
        [&text, &numbered](int n) { text = numbered(QStringLiteral("<font face=\"f%1\">x </font>"), n); }, costAim);
    measure(
        "nesting check: tables ending in their heads", rounds, 20000,
        [&text, &sameAnswer](int n) {
            sameAnswer("nesting check: tables ending in their heads", n, pgr::htmlNestsTooDeep(text));
        },
        [&text](int n) {
            text = QStringLiteral("<p>a</p>").repeated(n) + QStringLiteral("<td>a<thead><td>b</thead>").repeated(20);
        },
        costAim);
    measure(
        "nesting check: distinct faces", rounds, 20000,
        [&text, &sameAnswer](int n) { sameAnswer("nesting check: distinct faces", n, pgr::htmlNestsTooDeep(text)); },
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
    const auto red = [](const QTextDocument& document) {
        for (const QTextFormat& format : document.allFormats()) {
            if (format.isCharFormat() && format.toCharFormat().foreground().color() == QColor(Qt::red))
                return true;
        }
        return false;
    };
    for (const int n : {800, 1600}) {
        pgr::GuardedTextDocument climbing(folders);
        climbing.setHtml(climbingRules(n));
        check(bold(climbing) && !red(climbing) && climbing.toPlainText().contains(QLatin1String("parola")),
              "rules that climb left out, the bold under them shown");
        pgr::GuardedTextDocument classes(folders);
        classes.setHtml(classRules(n));
        check(bold(classes), "class rules over a hundred elements shown as written");
    }
    measure(
        "guarded document: style rules that climb", rounds, 800,
        [&text, &setAndLayOut](int) { setAndLayOut(text, QStringLiteral("parola")); },
        [&text](int n) { text = climbingRules(n); }, costAim);
    measure(
        "guarded document: class rules over a hundred elements", rounds, 800,
        [&text, &setAndLayOut](int) { setAndLayOut(text, QStringLiteral("parola")); },
        [&text](int n) { text = classRules(n); }, costAim);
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
        "note editor: one long word", rounds, 100000,
        [&noteOf](int n) {
            const bool kept = noteOf(n);
            bench::verify([kept] { return kept; }, "note editor: the long word was not kept whole, broken anywhere");
        },
        [](int) {}, costAim);

    pgr::test::TempUser user;
    SampleBook sample;
    if (!user.opened() || !sample.install())
        return bench::fail("cannot install the sample book");
    pgr::ContentReference::getInstance().setSelectedBook(SampleBook::isbn());
    const auto writeVolume = [&sample](int n) { sample.write(QStringLiteral("volume.xml"), volumeXml(n)); };
    measure(
        "volume parser: flat tools", rounds, 36000,
        [](int) {
            pgr::VolumeParser parser(SampleBook::isbn());
            const bool legend = parser.hasLegendIndex();
            const qsizetype links = parser.getLegendChildrenList().size();
            const QStringList colours = parser.getAvailableColors();
            const QMap<QString, QVariant> texts = parser.getLegendMetaInfo();
            bench::verify([&] { return legend && links > 0 && colours.contains(QStringLiteral("#00ff00")); },
                          "volume parser: the legend index or the colours are lost (%lld links, colours \"%s\")",
                          static_cast<long long>(links), qPrintable(colours.join(QLatin1Char(','))));
            Q_UNUSED(texts);
        },
        writeVolume);
    measure(
        "legend store: flat tools", rounds, 36000,
        [&sample](int) {
            LegendController& legends = LegendController::getInstance();
            legends.create(sample.volume.getId());
            bench::verify(
                [&] { return legends.available() && legends.getColors().contains(QStringLiteral("#00ff00")); },
                "legend store: the legend of the volume is not stored");
        },
        writeVolume);

    // The settling of a journal: it is read, and its writes undone, at each opening of
    // the user's database.
    const QString journal = user.home() + QLatin1Char('/') + pgr::test::longJournalName();
    const auto settle = [&user, &journal](int) {
        pgr::AsideJournal::recoverAll(user.home());
        // Settled whole: no figure of a journal left as it is.
        bench::verify([&journal] { return !QFileInfo::exists(journal); }, "the journal was not settled: %s",
                      qPrintable(journal));
    };
    const auto leaveJournal = [&journal](pgr::test::StampOrder order) {
        return [&journal, order](int n) {
            QFile file(journal);
            if (!file.open(QIODevice::WriteOnly) || file.write(pgr::test::longJournal(n, order)) < 0)
                bench::check(false, "cannot write %s", qPrintable(journal));
        };
    };
    measure("journal settling: stamps after the writes, the last first", rounds, 20000, settle,
            leaveJournal(pgr::test::StampOrder::Reversed), costAim);
    measure("journal settling: stamps after the writes, all of the first file", rounds, 20000, settle,
            leaveJournal(pgr::test::StampOrder::FirstFile), costAim);

    if (const int failed = measureViews(rounds, costAim))
        return failed;
    return bench::finish();
}
