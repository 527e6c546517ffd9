#pragma once
// Every shape an outside rich text may take (tests/support/htmlshapes.h) timed through every
// view that shows one, at N and 2N: a label given what shownHtml() lets it show, an editor
// on a guarded document, a QTI exercise's passage, a glossary entry, a QML text item in rich
// format given TextGuard.rich(), and a paste into a text area. Each answer is checked
// before its figure: the view shows the text's first word.
//
// Texts of about 16 KB at N, larger for a view that shows one in a moment (up to the
// largest text the view takes), so that each figure is the text's and not the view's own.
//
// A view that never returns on a shape (Qt's layout of a block past 2^23 px loops) would
// hold the whole benchmark: each row runs in a child process of its own (the benchmark run
// again with --shape-row), stopped at a limit of time, and a row stopped so has the limit
// as its figure, its aim not met.

#include "doubling.h"
#include "guards/guardedtextdocument.h"
#include "guards/guardedtextedit.h"
#include "guards/qmlguard.h"
#include "rightbar/glossaryfile.h"
#include "sheets/qtitextedit.h"
#include "tests/support/htmlshapes.h"
#include "tests/support/testsupport.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <limits>
#include <memory>

namespace bench {

enum class ShapeView { Label, Editor, QtiPassage, GlossaryEntry, QmlText, Paste };

inline const QList<std::pair<ShapeView, const char*>>& shapeViews()
{
    static const QList<std::pair<ShapeView, const char*>> views{{ShapeView::Label, "label"},
                                                                {ShapeView::Editor, "editor"},
                                                                {ShapeView::QtiPassage, "QTI passage"},
                                                                {ShapeView::GlossaryEntry, "glossary entry"},
                                                                {ShapeView::QmlText, "QML text"},
                                                                {ShapeView::Paste, "paste"}};
    return views;
}

// A text of `shape` at `n` pieces, its first word before the shape, its files those of
// the views' folder (pgr::test::ShapeFolder) and the endless device outside.
inline QString shapeText(const pgr::test::HtmlShape& shape, int n)
{
    return pgr::test::shapeNamed(QStringLiteral("<p>parola</p>") + shape.text(n), QStringLiteral("foglio.css"),
                                 QStringLiteral("immagine.png"), QStringLiteral("/dev/zero"));
}

// One view of the texts of one shape; show() sets a text, lays it out 800 pixels wide and
// says whether it shows the first word.
class ShapeViewer
{
public:
    ShapeViewer(ShapeView view, const pgr::test::ShapeFolder& folder) : m_view(view), m_folder(folder)
    {
        if (view == ShapeView::QmlText) {
            // A title of the table of contents, as its views make it: a text item in rich
            // format, given TextGuard.rich() of the text, 800 pixels wide.
            m_quick.reset(pgr::makeGuardedQuickWidget(nullptr));
            m_quick->rootContext()->setContextProperty(QStringLiteral("shownText"), QString());
            QQmlComponent component(m_quick->engine());
            component.setData("import QtQuick\nText { width: 800; wrapMode: Text.WrapAtWordBoundaryOrAnywhere; "
                              "textFormat: Text.RichText; text: TextGuard.rich(shownText) }\n",
                              QUrl(QStringLiteral("qrc:/bench/ShapeText.qml")));
            m_text.reset(qobject_cast<QQuickItem*>(component.create(m_quick->rootContext())));
        }
    }

    // What the view is given, prepared untimed (the files a view reads are written first).
    void prepare(const QString& html)
    {
        m_html = html;
        if (m_view == ShapeView::QtiPassage) {
            QFile file(m_folder.path(QStringLiteral("passaggio.xml")));
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><assessmentItem identifier=\"prova\"><itemBody>"
                           "<hottextInteraction responseIdentifier=\"R\"><div>" +
                           html.toUtf8() +
                           "<p><hottext identifier=\"t1\">gatto</hottext></p></div></hottextInteraction></itemBody>"
                           "</assessmentItem>");
        } else if (m_view == ShapeView::GlossaryEntry) {
            QFile file(m_folder.path(QStringLiteral("glossario.xml")));
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><glossario><item titolo=\"voce\">"
                           "<descrizione><![CDATA[" +
                           html.toUtf8() + "]]></descrizione></item></glossario>");
        }
    }

    bool show()
    {
        const QString word = QStringLiteral("parola");
        const QStringList folders{m_folder.folder()};
        switch (m_view) {
        case ShapeView::Label: {
            QLabel label;
            label.setWordWrap(true);
            label.setText(pgr::GuardedTextDocument::shownHtml(m_html, folders));
            label.resize(800, 600);
            const int height = label.heightForWidth(800);
            Q_UNUSED(height)
            return untimed([&] { return label.text().contains(word); });
        }
        case ShapeView::Editor:
        case ShapeView::GlossaryEntry: {
            QString html = m_html;
            if (m_view == ShapeView::GlossaryEntry) {
                GlossaryFile glossary;
                glossary.read(m_folder.path(QStringLiteral("glossario.xml")));
                html = glossary.description(QStringLiteral("voce"));
            }
            QTextEdit edit;
            edit.setReadOnly(m_view == ShapeView::GlossaryEntry);
            layOutAtOneWidth(&edit);
            auto* document = new pgr::GuardedTextDocument(folders, &edit);
            edit.setDocument(document);
            document->setHtml(html);
            document->setTextWidth(800);
            static_cast<void>(document->documentLayout()->documentSize());
            // A glossary shows nothing of an entry nested deeper than any glossary's.
            return untimed([&] { return document->toPlainText().contains(word) || html.isEmpty(); });
        }
        case ShapeView::QtiPassage: {
            QtiTextEdit edit;
            edit.resize(800, 600);
            // An exercise nested deeper than any book's opens with nothing to show.
            if (!edit.doOpenDocument(m_folder.path(QStringLiteral("passaggio.xml"))))
                return untimed([&] { return edit.toPlainText().isEmpty(); });
            edit.document()->setTextWidth(800);
            static_cast<void>(edit.document()->documentLayout()->documentSize());
            return untimed([&] {
                const QString plain = edit.toPlainText();
                return plain.isEmpty() || (plain.contains(word) && plain.contains(QLatin1String("gatto")));
            });
        }
        case ShapeView::QmlText: {
            if (!m_text)
                return false;
            m_quick->rootContext()->setContextProperty(QStringLiteral("shownText"), m_html);
            static_cast<void>(m_text->property("implicitHeight").toReal());
            return untimed([&] { return m_text->property("text").toString().contains(word); });
        }
        case ShapeView::Paste: {
            pgr::GuardedTextEdit edit;
            layOutAtOneWidth(&edit);
            auto* document = new pgr::GuardedTextDocument(folders, &edit);
            document->keepWordsWhole();
            edit.setDocument(document);
            auto* source = new QMimeData;
            source->setHtml(m_html);
            source->setText(word);
            QApplication::clipboard()->setMimeData(source);
            edit.paste();
            document->setTextWidth(800);
            static_cast<void>(document->documentLayout()->documentSize());
            return untimed([&] { return document->toPlainText().contains(word); });
        }
        }
        return false;
    }

private:
    // An editor's text laid out 800 pixels wide, and only so: an editor of its own width
    // lays its text out again at the width left beside its scroll bar when the text grows
    // taller than the editor, which would time a text past that height twice.
    static void layOutAtOneWidth(QTextEdit* edit)
    {
        edit->setLineWrapMode(QTextEdit::FixedPixelWidth);
        edit->setLineWrapColumnOrWidth(800);
    }

    ShapeView m_view;
    const pgr::test::ShapeFolder& m_folder;
    QString m_html;
    std::unique_ptr<QQuickWidget> m_quick;
    std::unique_ptr<QQuickItem> m_text;
};

// The count of pieces of `shape` whose text is about `bytes` long.
inline int shapeCount(const pgr::test::HtmlShape& shape, qsizetype bytes)
{
    const qsizetype piece = std::max<qsizetype>(1, shape.text(1000).size() / 1000);
    return int(std::max<qsizetype>(1, bytes / piece));
}

inline QString shapeRowName(const pgr::test::HtmlShape& shape, ShapeView view)
{
    for (const auto& [each, name] : shapeViews()) {
        if (each == view)
            return QStringLiteral("text shapes, %1: %2").arg(QLatin1String(name), shape.name);
    }
    return shape.name;
}

// The largest text a view takes whole: a title's for a QML text item, a few pages' for a
// label (the guard gives each the first kMaxTitleLength or kMaxShownLength characters of a
// text, and a longer one would show the same at N and at 2N), and for the views of a
// book's texts and of the user's, which read all, that of the hostile-text tables.
inline qsizetype largestShapeText(ShapeView view)
{
    switch (view) {
    case ShapeView::QmlText:
        return pgr::GuardedTextDocument::kMaxTitleLength;
    case ShapeView::Label:
        return pgr::GuardedTextDocument::kMaxShownLength;
    default:
        return 256 * 1024;
    }
}

// The least time a row's view takes at N for its ratio to be its text's: below it the
// view's own fixed work (making an editor, a step of Qt's layout) is much of the figure.
constexpr double kLeastShapeMs = 20;

// The child's part: one row, 2 x `rounds` - 1 rounds at N and 2N (a row's figure is a
// few milliseconds to a few tens, which a busy machine moves more than a longer one's), its
// figure printed (doubling.h).
// N is the count of pieces of about `bytes`, doubled while the view shows the text at N in
// less than kLeastShapeMs, its text at 2N is within the largest the view takes and costs it
// no less than at N; a row still as quick at the largest is timed in three times as many
// rounds.
inline int runShapeRow(int shapeIndex, int viewIndex, int rounds, qsizetype bytes)
{
    const QList<pgr::test::HtmlShape> shapes = pgr::test::htmlShapes();
    if (shapeIndex < 0 || shapeIndex >= shapes.size() || viewIndex < 0 || viewIndex >= shapeViews().size())
        return fail("no such shape row: %d, %d", shapeIndex, viewIndex);
    const pgr::test::HtmlShape& shape = shapes.at(shapeIndex);
    const ShapeView view = shapeViews().at(viewIndex).first;
    const qsizetype largest = largestShapeText(view);
    bytes = std::min<qsizetype>(bytes, largest / 2 - 16);
    // The exercises read their answers from the user's database.
    pgr::test::TempUser user;
    if (!user.opened())
        return fail("no user's database");
    pgr::test::ShapeFolder folder;
    ShapeViewer viewer(view, folder);
    const QByteArray name = shapeRowName(shape, view).toUtf8();
    // The least of three showings, as a busy machine moves the others.
    const auto timeAt = [&viewer, &shape](int n) {
        viewer.prepare(shapeText(shape, n));
        static_cast<void>(viewer.show());
        double least = std::numeric_limits<double>::max();
        for (int i = 0; i < 3; ++i)
            least = std::min(least, milliseconds([&viewer] { static_cast<void>(viewer.show()); }));
        return least;
    };
    bool quick = timeAt(shapeCount(shape, bytes)) < kLeastShapeMs;
    while (quick && shapeText(shape, 2 * shapeCount(shape, 2 * bytes)).size() <= largest) {
        const int n = shapeCount(shape, 2 * bytes);
        const double once = timeAt(n);
        // A text that costs less at 2N than at N takes another road there (the words alone
        // of a text past the nesting check's bounds): the row stays where both take one.
        if (timeAt(2 * n) < once)
            break;
        bytes *= 2;
        quick = once < kLeastShapeMs;
    }
    measure(
        name.constData(), (quick ? 3 : 1) * (2 * rounds - 1), shapeCount(shape, bytes),
        [&viewer, &name](int) {
            const bool shown = viewer.show();
            verify([shown] { return shown; }, "%s: the view does not show the text's first word", name.constData());
        },
        [&viewer, &shape](int n) { viewer.prepare(shapeText(shape, n)); }, 2.3);
    return finish();
}

// The parent's part: every row (those whose names `only` matches) in a child, `jobs` at a time, each stopped after
// `limitSeconds`; the children's figures become this run's, in the rows' order. A child that
// answered wrong makes this run's answers wrong.
inline void measureShapes(const QString& program, int rounds, qsizetype bytes, int limitSeconds, int jobs,
                          const QRegularExpression& only)
{
    struct Row
    {
        QByteArray name;
        QStringList arguments;
        std::unique_ptr<QProcess> child;
        QElapsedTimer started;
        QByteArray report;
        bool done = false;
    };
    const QList<pgr::test::HtmlShape> shapes = pgr::test::htmlShapes();
    std::vector<Row> rows;
    for (int s = 0; s < shapes.size(); ++s) {
        for (int v = 0; v < shapeViews().size(); ++v) {
            Row row;
            row.name = shapeRowName(shapes.at(s), shapeViews().at(v).first).toUtf8();
            if (!only.match(QString::fromUtf8(row.name)).hasMatch())
                continue;
            if (shapeViews().at(v).first == ShapeView::QtiPassage && !shapes.at(s).xml) {
                row.report = row.name + ": not XML, which a QTI passage is (no row)\n";
                row.done = true;
            }
            row.arguments = QStringList{QStringLiteral("--shape-row"),
                                        QStringLiteral("%1,%2,%3,%4").arg(s).arg(v).arg(rounds).arg(bytes)};
            rows.push_back(std::move(row));
        }
    }
    const auto settle = [limitSeconds](Row& row) {
        QProcess& child = *row.child;
        if (child.state() != QProcess::NotRunning && row.started.elapsed() < limitSeconds * 1000)
            return false;
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished();
            row.report = row.name + ": stopped after " + QByteArray::number(limitSeconds) + " s\n";
            figure(row.name.constData(), limitSeconds * 1000.0, 0, ratioAtMost(2.3));
        } else if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            QByteArray why = "the row's process crashed";
            for (const QByteArray& line : child.readAllStandardError().split('\n')) {
                if (line.startsWith("wrong answer: "))
                    why = line.mid(14);
            }
            check(false, "%s: %s", row.name.constData(), why.constData());
        } else {
            row.report = child.readAllStandardOutput();
        }
        row.done = true;
        row.child.reset();
        return true;
    };
    size_t next = 0;
    size_t printed = 0;
    int running = 0;
    while (printed < rows.size()) {
        while (running < jobs && next < rows.size()) {
            Row& row = rows[next++];
            if (row.done)
                continue;
            row.child = std::make_unique<QProcess>();
            row.child->start(program, row.arguments);
            row.started.start();
            ++running;
        }
        for (Row& row : rows) {
            if (!row.child)
                continue;
            row.child->waitForFinished(20);
            if (settle(row))
                --running;
        }
        while (printed < rows.size() && rows[printed].done) {
            // A figure line of a stopped row is printed as it is stopped; the others' here.
            print("%s", rows[printed].report.constData());
            ++printed;
        }
    }
}

} // namespace bench
