// What a paste or a drop inserts into the program's text editors: a rich text from the
// clipboard (a book's page can put one there) is read by the guard, never by Qt's reader
// as it was written, and plain text stays plain.
#include "guards/guardedtextdocument.h"
#include "guards/guardedtextedit.h"
#include "guards/longwordwrap.h"
#include "tests/support/deephtml.h"
#include "tests/support/hostiletext.h"
#include "tests/support/htmlshapes.h"
#include "tests/support/testsupport.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

#include <functional>
#include <tuple>

using pgr::GuardedTextDocument;
using pgr::GuardedTextEdit;
using namespace pgr::test;

namespace {

// The editors: a text area (the user's rich text, kept whole), a sheet's answer field (a
// book's folder, the lines of a long word broken anywhere), a note (plain text) and a rich
// editor of a document of Qt's own (which would read every picture a text names: it takes
// a rich text's words alone).
enum class Editor { TextArea, AnswerField, Note, PlainDocument };
enum class Road { Paste, Drop };

struct EditorUnderTest
{
    GuardedTextEdit edit;

    EditorUnderTest(Editor editor, const QStringList& folders)
    {
        if (editor == Editor::TextArea || editor == Editor::AnswerField) {
            auto* document = new GuardedTextDocument(folders, &edit);
            if (editor == Editor::TextArea)
                document->keepWordsWhole();
            else
                pgr::LongWordWrap::keep(document);
            edit.setDocument(document);
        } else if (editor == Editor::Note) {
            edit.setAcceptRichText(false);
            pgr::LongWordWrap::keep(edit.document());
        }
        edit.resize(800, 600);
    }
    // Whether what is pasted keeps its formats.
    bool formatted() const { return qobject_cast<const GuardedTextDocument*>(edit.document()); }
};

void insertBy(Road road, GuardedTextEdit& edit, QMimeData* source)
{
    if (road == Road::Paste) {
        QApplication::clipboard()->setMimeData(source);
        edit.paste();
        return;
    }
    // A drag comes in and moves over the editor before it drops where the caret is.
    const QPoint at = edit.cursorRect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, source, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit.viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, source, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit.viewport(), &move);
    QDropEvent drop(at, Qt::CopyAction, source, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit.viewport(), &drop);
    delete source;
}

// Whether the guard writes its own form of what it reads, which bounds every length and
// count of the text: a margin past what Qt lays out comes out within a page.
bool guardWritesItsForm()
{
    GuardedTextDocument probe;
    probe.setHtml(QStringLiteral("x<p style=\"margin-top:17000000px\">y"));
    return probe.lastBlock().blockFormat().topMargin() < 1 << 20;
}

bool hasFormat(const QTextDocument& document, const std::function<bool(const QTextCharFormat&)>& wanted)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (wanted(it.fragment().charFormat()))
                return true;
        }
    }
    return false;
}

// The pictures and backgrounds `document` names that lie neither in `folder` nor in the text.
QStringList picturesOutside(const QTextDocument& document, const QString& folder)
{
    QStringList outside;
    const QString root = QFileInfo(folder).canonicalFilePath() + QLatin1Char('/');
    for (const QTextFormat& format : document.allFormats()) {
        QString name;
        if (format.isImageFormat())
            name = format.toImageFormat().name();
        else if (format.hasProperty(QTextFormat::BackgroundImageUrl))
            name = format.stringProperty(QTextFormat::BackgroundImageUrl);
        if (name.isEmpty() || name.startsWith(QLatin1String("data:")))
            continue;
        const QUrl url(name);
        const QFileInfo file(url.isLocalFile() ? url.toLocalFile() : name);
        if (!file.exists() || !file.canonicalFilePath().startsWith(root))
            outside.append(name.left(200));
    }
    return outside;
}

} // namespace

class TestGuardedPaste : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("pgr.*.debug=false")); }

    // Hostile rich texts pasted and dropped into every kind of editor: each is inserted in a
    // moment, within a bound of memory, reads nothing outside the editor's folders and
    // shows its words. Tried: a list of 20,000 items, a margin of 17,000,000 px and 15 KB of
    // tall lines, a sibling rule over 16,000 elements, one style sheet of the book linked
    // 2,700 times under other spellings, 20 nested tables, pictures, backgrounds and a style
    // sheet outside the folders, the same pictures in a markdown text (which Qt's editor
    // reads as rich text whatever it accepts) and in Qt's own rich text of another editor.
    void hostilePastesStayWithinTheBound_data()
    {
        QTest::addColumn<int>("editor");
        QTest::addColumn<int>("road");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("needsForm");
        const QString html = QStringLiteral("text/html");
        const QList<std::tuple<const char*, QString, QString, bool>> rows{
            {"a list of 20,000 items", html,
             QStringLiteral("<ol>") + QStringLiteral("<li>parola</li>").repeated(20000) + QStringLiteral("</ol>"),
             true},
            {"a margin of 17000000px", html, QStringLiteral("x<p style=\"margin-top:17000000px\">parola"), true},
            {"a margin of 1100000em below", html,
             QStringLiteral("<div style=\"margin-bottom:1100000em\">parola</div><p>y</p>"), true},
            {"15 KB of tall lines", html,
             QStringLiteral("<p style=\"font-size:256px;line-height:1000%\">") +
                 QStringLiteral("x<br>").repeated(3000) + QStringLiteral("</p><p>parola</p>"),
             true},
            {"a sibling rule over 16,000 elements", html,
             QStringLiteral("<style>.q0 ~ *{color:red}</style>parola") + QStringLiteral("<br>").repeated(16000), true},
            {"a style sheet of the book linked 2,700 times", html,
             QStringLiteral("<html><head>") +
                 numberedPieces(QStringLiteral("<link rel=\"stylesheet\" href=\"foglio.css?%1\">"), 2700) +
                 QStringLiteral("</head><body><p class=\"c1\">parola</p></body></html>"),
             true},
            {"20 nested tables", html, nestedTables(20, 1).replace(QLatin1String("fondo"), QLatin1String("parola")),
             false},
            {"pictures outside the folders", html,
             QStringLiteral("<p>parola</p><img src=\"file://%OUT%\"><img src=\"%OUT%\"><img src=\"file:///dev/zero\">"),
             false},
            {"a background and a style sheet outside the folders", html,
             QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"file:///dev/zero\"></head><body>"
                            "<p style=\"background-image:url(%OUT%)\">parola</p></body></html>"),
             false},
            {"pictures outside in a markdown text", QStringLiteral("text/markdown"),
             QStringLiteral("**parola** ![a](file://%OUT%) <img src=\"file://%OUT%\">"), false},
            {"pictures outside in Qt's own rich text", QStringLiteral("application/x-qrichtext"),
             QStringLiteral("<p>parola</p><img src=\"file://%OUT%\">"), false},
        };
        const QList<std::pair<Editor, const char*>> editors{{Editor::TextArea, "text area"},
                                                            {Editor::AnswerField, "answer field"},
                                                            {Editor::Note, "note"},
                                                            {Editor::PlainDocument, "editor of Qt's document"}};
        for (const auto& [editor, editorName] : editors) {
            for (const Road road : {Road::Paste, Road::Drop}) {
                for (const auto& [name, format, text, needsForm] : rows)
                    QTest::addRow("%s, %s, %s", editorName, road == Road::Paste ? "paste" : "drop", name)
                        << int(editor) << int(road) << format << text << needsForm;
            }
        }
    }
    void hostilePastesStayWithinTheBound()
    {
        QFETCH(int, editor);
        QFETCH(int, road);
        QFETCH(QString, format);
        QFETCH(QString, text);
        QFETCH(bool, needsForm);
        if (needsForm)
            QVERIFY2(guardWritesItsForm(), "the guard hands Qt's layout this text's lengths and counts as written");
        HostilePictures pictures;
        QFile sheet(pictures.book() + QStringLiteral("/foglio.css"));
        QVERIFY(sheet.open(QIODevice::WriteOnly));
        sheet.write(numberedPieces(QStringLiteral(".c%1 { color: #ff0000 }\n"), 6000).toUtf8());
        sheet.close();
        EditorUnderTest under(Editor(editor), {pictures.book()});
        auto* source = new QMimeData;
        // A page's copy carries its plain words beside the rich text, the markdown first.
        source->setData(format, pictures.named(text).toUtf8());
        source->setText(QStringLiteral("parola"));
        const HangGuard guard(QString::fromLatin1(QTest::currentDataTag()));
        OutsideWatch watch(pictures);
        StepMemory memory;
        WorkClock time;
        insertBy(Road(road), under.edit, source);
        under.edit.show();
        under.edit.grab();
        static_cast<void>(under.edit.document()->documentLayout()->documentSize());
        QVERIFY2(time.elapsed() < hostileTextBoundMs(), qPrintable(QString::number(time.elapsed())));
        QVERIFY2(memory.peakMb() < memoryBoundMb(), qPrintable(QString::number(memory.peakMb())));
        QVERIFY2(watch.reads().isEmpty(), qPrintable(watch.reads().join(QLatin1Char(' '))));
        const QString plain = under.edit.toPlainText();
        QVERIFY2(plain.contains(QLatin1String("parola")), qPrintable(plain.left(200)));
        // A document of Qt's own would read what its text names from anywhere: it is given
        // no name of a picture outside (a guarded one refuses to read them).
        if (!under.formatted()) {
            const QStringList outside = picturesOutside(*under.edit.document(), pictures.book());
            QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QLatin1Char(' '))));
        }
    }

    // A paste of an ordinary rich text keeps its bold, italics and colour in the rich
    // editors, where the caret was, and its words alone in the plain ones; plain text stays
    // plain, a long word whole where the editor keeps its user's words whole.
    void ordinaryPastesKeepTheirFormats_data()
    {
        QTest::addColumn<int>("editor");
        QTest::addColumn<int>("road");
        const QList<std::pair<Editor, const char*>> editors{{Editor::TextArea, "text area"},
                                                            {Editor::AnswerField, "answer field"},
                                                            {Editor::Note, "note"},
                                                            {Editor::PlainDocument, "editor of Qt's document"}};
        for (const auto& [editor, name] : editors) {
            QTest::addRow("%s, paste", name) << int(editor) << int(Road::Paste);
            QTest::addRow("%s, drop", name) << int(editor) << int(Road::Drop);
        }
    }
    void ordinaryPastesKeepTheirFormats()
    {
        QFETCH(int, editor);
        QFETCH(int, road);
        QTemporaryDir book;
        EditorUnderTest under(Editor(editor), {book.path()});
        under.edit.setPlainText(QStringLiteral("prima dopo"));
        QTextCursor caret = under.edit.textCursor();
        caret.setPosition(6);
        under.edit.setTextCursor(caret);
        under.edit.grab();
        auto* source = new QMimeData;
        source->setHtml(QStringLiteral("<b>grassetto</b> <i>corsivo</i> <span style=\"color:#ff0000\">rosso</span> "));
        source->setText(QStringLiteral("grassetto corsivo rosso "));
        insertBy(Road(road), under.edit, source);
        const QTextDocument& document = *under.edit.document();
        QCOMPARE(under.edit.toPlainText(), QStringLiteral("prima grassetto corsivo rosso dopo"));
        const bool bold = hasFormat(document, [](const QTextCharFormat& f) { return f.fontWeight() > QFont::Normal; });
        const bool italic = hasFormat(document, [](const QTextCharFormat& f) { return f.fontItalic(); });
        const bool red = hasFormat(document, [](const QTextCharFormat& f) {
            return f.foreground().style() != Qt::NoBrush && f.foreground().color() == QColor(Qt::red);
        });
        QCOMPARE(bold, under.formatted());
        QCOMPARE(italic, under.formatted());
        QCOMPARE(red, under.formatted());

        // Plain text stays plain, a long word as it was written (no place to break it).
        const QString word = QStringLiteral("parola").repeated(2000);
        auto* plain = new QMimeData;
        plain->setText(QStringLiteral("<b>non grassetto</b> ") + word);
        under.edit.clear();
        insertBy(Road(road), under.edit, plain);
        QCOMPARE(under.edit.toPlainText(), QStringLiteral("<b>non grassetto</b> ") + word);
        QVERIFY(!hasFormat(document, [](const QTextCharFormat& f) { return f.fontWeight() > QFont::Normal; }));

        // A rich text of one long word: kept whole in the user's own texts.
        if (Editor(editor) == Editor::TextArea) {
            auto* rich = new QMimeData;
            rich->setHtml(QStringLiteral("<p><b>") + word + QStringLiteral("</b></p>"));
            under.edit.clear();
            insertBy(Road(road), under.edit, rich);
            QCOMPARE(under.edit.toPlainText(), word);
        }
    }

    // A read-only editor takes no paste and no drop.
    void readOnlyEditorsTakeNothing()
    {
        QTemporaryDir book;
        EditorUnderTest under(Editor::TextArea, {book.path()});
        under.edit.setReadOnly(true);
        auto* source = new QMimeData;
        source->setHtml(QStringLiteral("<b>parola</b>"));
        insertBy(Road::Drop, under.edit, source);
        QCOMPARE(under.edit.toPlainText(), QString());
    }
};

QTEST_MAIN(TestGuardedPaste)
#include "tst_guardedpaste.moc"
