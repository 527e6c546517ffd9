// The guarded text document: what rich text from outside the program may read.
#include "guards/guardedtextdocument.h"
#include "guards/outsidepicture.h"
#include "guards/outsidepicturepixmaps.h"
#include "tests/support/deephtml.h"
#include "tests/support/hostiletext.h"
#include "tests/support/testsupport.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

#include <limits>
#include <tuple>

using pgr::GuardedTextDocument;
using namespace pgr::test;

namespace {

QByteArray pngOf(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray encoded(QSize size, const char* format, QColor colour = Qt::green)
{
    // Qt writes no GIF: a picture of one pixel, made by hand.
    if (qstrcmp(format, "GIF") == 0)
        return QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00!\xf9\x04\x00\x00"
                          "\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
                          43);
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The views a guarded text is shown in: the guard's own document, laid out and
// painted; a label and a message box, given the text through shownText(); an editor (a
// text edit on the guard's document).
enum class GuardedView { Document, Label, MessageBox, Editor };

QImage showIn(GuardedView view, const QString& text, const QStringList& folders)
{
    switch (view) {
    case GuardedView::Document: {
        GuardedTextDocument document(folders);
        document.setHtml(text);
        QImage picture(document.size().toSize().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        document.drawContents(&painter);
        return picture;
    }
    case GuardedView::Label: {
        QLabel label;
        label.setText(GuardedTextDocument::shownText(text, Qt::AutoText, folders));
        label.adjustSize();
        return label.grab().toImage();
    }
    case GuardedView::MessageBox: {
        QMessageBox box;
        box.setTextFormat(Qt::RichText);
        box.setText(GuardedTextDocument::shownText(text, Qt::RichText, folders));
        box.show();
        const QImage picture = box.grab().toImage();
        box.close();
        return picture;
    }
    case GuardedView::Editor: {
        QTextEdit edit;
        auto* document = new GuardedTextDocument(folders, &edit);
        edit.setDocument(document);
        document->setHtml(text);
        return edit.grab().toImage();
    }
    }
    return {};
}

// The views of the tables' rows, by name: the document's `document`.
QList<QPair<GuardedView, QString>> guardedViews(const QString& document)
{
    return {{GuardedView::Document, document},
            {GuardedView::Label, QStringLiteral("label")},
            {GuardedView::MessageBox, QStringLiteral("message box")}};
}

// The text a label or a message box is given for `html` through shownText(), once it is
// shown 400 pixels wide, its words wrapped.
QString shownBy(GuardedView view, const QString& html)
{
    if (view == GuardedView::Label) {
        QLabel label;
        label.setWordWrap(true);
        label.setText(GuardedTextDocument::shownText(html, Qt::AutoText));
        label.resize(400, 300);
        static_cast<void>(label.heightForWidth(400));
        label.grab();
        return label.text();
    }
    QMessageBox box;
    box.setTextFormat(Qt::RichText);
    box.setText(GuardedTextDocument::shownText(html, Qt::RichText));
    box.show();
    box.grab();
    box.close();
    return box.text();
}

// A text of `count` mentions of `mention` ("%1" numbered from 0).
QString mentions(const QString& mention, int count)
{
    QString text = QStringLiteral("<p>testo</p>");
    for (int i = 0; i < count; ++i)
        text += QString(mention).replace(QStringLiteral("%1"), QString::number(i));
    return text;
}

// A source file of the program (not of its tests, benchmarks or tools), its path relative
// to the tree, its text without comments, and with its header's beside it.
struct ProductSource
{
    QString path;
    QString text;
    QString withHeader;
};

QList<ProductSource> productSources(const QStringList& patterns)
{
    QList<ProductSource> sources;
    const QDir root(dataPath(QStringLiteral("../..")));
    if (!root.exists(QStringLiteral("guards/guardedtextdocument.cpp")))
        return sources;
    static const QRegularExpression comment(QStringLiteral("//[^\n]*"));
    const auto read = [](const QString& file) {
        QFile source(file);
        return source.open(QIODevice::ReadOnly) ? QString::fromUtf8(source.readAll()) : QString();
    };
    for (const QString& folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (folder == QLatin1String("bench") || folder == QLatin1String("tests") || folder == QLatin1String("tools") ||
            folder.startsWith(QLatin1String("build")) || folder.startsWith(QLatin1Char('.')))
            continue;
        QDirIterator it(root.filePath(folder), patterns, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            ProductSource source{root.relativeFilePath(path), read(path).remove(comment), {}};
            source.withHeader = source.text;
            if (path.endsWith(QLatin1String(".cpp")))
                source.withHeader += QLatin1Char('\n') + read(path.chopped(4) + QStringLiteral(".h")).remove(comment);
            sources.append(source);
        }
    }
    return sources;
}

// The files that hold the gate itself, each with its reason: they read outside texts with
// Qt's reader only as the guard reads them.
bool guardedFile(const QString& path)
{
    static const QList<QPair<QRegularExpression, const char*>> allowed{
        // The guard's document: Qt's reader reads what the guard let through or wrote.
        {QRegularExpression(QStringLiteral("^guards/guardedtextdocument\\.(cpp|h)$")), "the guard's document"},
        // The nesting check reads a text into a document that lays nothing out and reads
        // nothing the text names, to decide on it.
        {QRegularExpression(QStringLiteral("^guards/htmlnesting\\.(cpp|h)$")), "the nesting check"},
        // The guard's own reader of outside HTML and the form it writes again.
        {QRegularExpression(QStringLiteral("^guards/html[a-z]*\\.(cpp|h)$")), "the guard's reader and form"},
        // The editors' paste: it hands the guard what a paste holds, and inserts the
        // guard's document.
        {QRegularExpression(QStringLiteral("^guards/guardedtextedit\\.(cpp|h)$")), "the editors' paste"},
    };
    for (const auto& [pattern, why] : allowed) {
        Q_UNUSED(why)
        if (pattern.match(path).hasMatch())
            return true;
    }
    return false;
}

// Whether a rich label's `argument` (the start of what it is given) is what the guard
// shows, a text the program writes in its own words (a literal), or one of the program's
// own texts built in its code.
bool guardedOrOwn(const QString& path, const QString& argument)
{
    static const QRegularExpression shown(QStringLiteral(
        "^(?:pgr::)?(?:GuardedTextDocument::)?shown(?:Text|Html)\\s*\\(|^QStringLiteral\\s*\\(|^tr\\s*\\("));
    if (shown.match(argument).hasMatch())
        return true;
    // The program's own texts, built from its own words and values.
    static const QList<std::tuple<QString, QString, const char*>> programTexts{
        {QStringLiteral("shell/infowidget.cpp"), QStringLiteral("infoText()"),
         "the program's about text: its name, version and copyright"},
        {QStringLiteral("account/loginpagoraform.cpp"), QStringLiteral("loginFormLink("),
         "a link of the program's settings, with the program's words"},
    };
    for (const auto& [file, start, why] : programTexts) {
        Q_UNUSED(why)
        if (path == file && argument.startsWith(start))
            return true;
    }
    return false;
}

// The value of the `text:` property of the QML item whose line `at` sets its format: the
// nearest `text:` binding in the same item (up to its braces), with the lines it goes on.
QString richTextOfItem(const QStringList& lines, int at)
{
    static const QRegularExpression text(QStringLiteral("^\\s*text\\s*:"));
    for (int distance = 1; distance < 20; ++distance) {
        for (const int i : {at - distance, at + distance}) {
            if (i < 0 || i >= lines.size() || !text.match(lines.at(i)).hasMatch())
                continue;
            QString value = lines.at(i);
            for (int next = i + 1; next < lines.size() && !lines.at(next).contains(QLatin1Char(':')); ++next)
                value += lines.at(next);
            return value;
        }
    }
    return {};
}

// Whether the QML item whose line `at` sets its format is an editor (a TextEdit or a
// TextArea) that is not read only.
bool editableItem(const QStringList& lines, int at)
{
    static const QRegularExpression opening(QStringLiteral("^\\s*([A-Z]\\w*)\\s*\\{"));
    static const QRegularExpression readOnly(QStringLiteral("^\\s*readOnly\\s*:\\s*true\\b"));
    int start = at;
    while (start >= 0 && !opening.match(lines.at(start)).hasMatch())
        --start;
    if (start < 0)
        return false;
    const QString type = opening.match(lines.at(start)).captured(1);
    if (type != QLatin1String("TextEdit") && type != QLatin1String("TextArea"))
        return false;
    for (int i = start; i < lines.size() && i < at + 20; ++i) {
        if (readOnly.match(lines.at(i)).hasMatch())
            return false;
    }
    return true;
}

} // namespace

class TestGuardedText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Pictures written into the text and files inside any of the folders show;
    // a relative reference is taken inside the first folder.
    void showsWhatItsFoldersHold_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("inside the first folder") << QStringLiteral("%BOOK%/immagini/verde.png");
        QTest::newRow("by its address") << QStringLiteral("file://%BOOK%/immagini/verde.png");
        QTest::newRow("relative") << QStringLiteral("immagini/verde.png");
        QTest::newRow("inside the second folder") << QStringLiteral("%USER%/clip.png");
        QTest::newRow("written into the text")
            << QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pngOf(QSize(40, 40)).toBase64());
    }
    void showsWhatItsFoldersHold()
    {
        QFETCH(QString, source);
        HostilePictures pictures;
        QTemporaryDir user;
        QVERIFY(write(user.filePath(QStringLiteral("clip.png")), pngOf(HostilePictures::kInsideSize)));
        source.replace(QStringLiteral("%BOOK%"), pictures.book()).replace(QStringLiteral("%USER%"), user.path());
        GuardedTextDocument document({pictures.book(), user.path()});
        document.setHtml(QStringLiteral("<p>testo</p><img src=\"%1\">").arg(source));
        QCOMPARE(shownPictureSize(&document, source), HostilePictures::kInsideSize);
    }

    // Files elsewhere, devices, links out of the folders, files past the bounds and
    // network addresses are never read, as pictures, backgrounds or style sheets,
    // while the text is parsed or laid out.
    void readsNothingElse_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("source");
        QTest::newRow("picture outside") << QStringLiteral("<img src=\"%OUT%\">") << QStringLiteral("%OUT%");
        QTest::newRow("climbing out") << QStringLiteral("<img src=\"../fuori/segreto.png\">")
                                      << QStringLiteral("../fuori/segreto.png");
        QTest::newRow("link out of the folder")
            << QStringLiteral("<img src=\"collegamento.png\">") << QStringLiteral("collegamento.png");
        QTest::newRow("endless device") << QStringLiteral("<img src=\"/dev/zero\">") << QStringLiteral("/dev/zero");
        QTest::newRow("endless device by address")
            << QStringLiteral("<img src=\"file:///dev/zero\">") << QStringLiteral("file:///dev/zero");
        QTest::newRow("endless device as background")
            << QStringLiteral("<table background=\"/dev/zero\"><tr><td>testo</td></tr></table>") << QString();
        QTest::newRow("endless device as a style")
            << QStringLiteral("<p style=\"background-image: url(/dev/zero)\">testo</p>") << QString();
        QTest::newRow("endless device as style sheet")
            << QStringLiteral("<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"/dev/zero\"></head>"
                              "<body><p>testo</p></body></html>")
            << QString();
        QTest::newRow("picture too large")
            << QStringLiteral("<img src=\"enorme.png\">") << QStringLiteral("enorme.png");
        QTest::newRow("file too large") << QStringLiteral("<img src=\"pesante.png\">") << QStringLiteral("pesante.png");
        QTest::newRow("network address") << QStringLiteral("<img src=\"http://127.0.0.1:9/segreto.png\">")
                                         << QStringLiteral("http://127.0.0.1:9/segreto.png");
    }
    void readsNothingElse()
    {
        QFETCH(QString, html);
        QFETCH(QString, source);
        HostilePictures pictures;
        QVERIFY(QFile::link(pictures.outside(), pictures.book() + QStringLiteral("/collegamento.png")));
        QVERIFY(write(pictures.book() + QStringLiteral("/enorme.png"), pngOf(QSize(5000, 30))));
        QVERIFY(write(pictures.book() + QStringLiteral("/pesante.png"),
                      pngOf(QSize(60, 60)) + QByteArray(GuardedTextDocument::kMaxFileBytes, '\0')));
        html.replace(QStringLiteral("%OUT%"), pictures.outside());
        source.replace(QStringLiteral("%OUT%"), pictures.outside());
        GuardedTextDocument document({pictures.book()});
        document.setHtml(html);
        QVERIFY(document.size().height() < 200);
        if (!source.isEmpty())
            QVERIFY(shownPictureSize(&document, source).width() <= 1);
    }

    // Without folders no file is read at all; a text's pictures are held until
    // they are let go, and read again afterwards.
    void foldersAndHeldPictures()
    {
        HostilePictures pictures;
        GuardedTextDocument none;
        none.setHtml(pictures.insideText());
        QVERIFY(shownPictureSize(&none, pictures.inside()).width() <= 1);

        GuardedTextDocument document({pictures.book()});
        document.setHtml(pictures.insideText());
        QCOMPARE(shownPictureSize(&document, pictures.inside()), HostilePictures::kInsideSize);
        QVERIFY(write(pictures.inside(), pngOf(QSize(30, 30))));
        QCOMPARE(shownPictureSize(&document, pictures.inside()), HostilePictures::kInsideSize);
        document.forgetResources();
        document.setHtml(pictures.insideText());
        QCOMPARE(shownPictureSize(&document, pictures.inside()), QSize(30, 30));
    }

    // The text a label or a tool tip may show: what the guard refuses is gone from
    // it, so that Qt's own reading finds nothing to read; a picture of the folders
    // stays, by its full path, and the text's words stay.
    void shownHtmlForUnguardedViews()
    {
        HostilePictures pictures;
        const QString html = QStringLiteral("<p><b>Consegna</b></p>") + pictures.insideText() +
                             QStringLiteral("<img src=\"immagini/verde.png\">");
        QString hostile = html;
        for (const auto& [name, text] : pictures.refusedTexts())
            hostile += text;
        const QString shown = GuardedTextDocument::shownHtml(hostile, {pictures.book()});
        QVERIFY2(namedOutside(shown, pictures.book()).isEmpty(),
                 qPrintable(namedOutside(shown, pictures.book()).join(',')));
        QVERIFY2(!shown.contains(QLatin1String("src=\"/dev/zero")), qPrintable(shown));
        QVERIFY(shown.contains(QUrl::fromLocalFile(pictures.inside()).toString()));
        QVERIFY(shown.contains(QLatin1String("Consegna")));
        // Qt's own document, which reads whatever the text names, shows it safely.
        QTextDocument plain;
        plain.setHtml(shown);
        QCOMPARE(shownPictureSize(&plain, QUrl::fromLocalFile(pictures.inside()).toString()),
                 HostilePictures::kInsideSize);
        QVERIFY(plain.toPlainText().contains(QLatin1String("Consegna")));
        // A text that names nothing to read goes as it came.
        const QString named = QStringLiteral("<p>Le parole della <b>storia</b> &amp; altro.</p>");
        QCOMPARE(GuardedTextDocument::shownHtml(named, {pictures.book()}), named);
    }

    // A label or a box guards its text only when it shows it as rich text: a plain
    // text, or one that Qt's detection leaves plain, shows its words as they are.
    void shownTextFollowsTheFormat_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("guarded");
        const QString hostile = QStringLiteral("Errore <img src=\"/dev/zero\"> del server");
        QTest::newRow("plain") << int(Qt::PlainText) << hostile << false;
        QTest::newRow("detected") << int(Qt::AutoText) << hostile << true;
        QTest::newRow("rich") << int(Qt::RichText) << hostile << true;
        QTest::newRow("tag on a later line")
            << int(Qt::AutoText) << QStringLiteral("Errore\n<img src=\"/dev/zero\">") << false;
        QTest::newRow("rich without tags") << int(Qt::RichText) << QStringLiteral("Senza tag") << false;
    }
    void shownTextFollowsTheFormat()
    {
        QFETCH(int, format);
        QFETCH(QString, text);
        QFETCH(bool, guarded);
        const QString shown = GuardedTextDocument::shownText(text, Qt::TextFormat(format));
        if (!guarded) {
            QCOMPARE(shown, text);
            return;
        }
        QVERIFY2(!shown.contains(QLatin1String("/dev/zero")), qPrintable(shown));
        QTextDocument words;
        words.setHtml(shown);
        QVERIFY(words.toPlainText().startsWith(QLatin1String("Errore ")));
        QVERIFY(words.toPlainText().endsWith(QLatin1String(" del server")));
    }

    // A styled text loses its pictures however its tag is written, and keeps its
    // words and the tags that only style them.
    void styledTextLosesItsPictures_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("picture") << QStringLiteral("<i>Ciao</i> <img src=\"/dev/zero\"> a tutti")
                                 << QStringLiteral("<i>Ciao</i>  a tutti");
        QTest::newRow("capitals") << QStringLiteral("Ciao<IMG SRC=/dev/zero>") << QStringLiteral("Ciao");
        QTest::newRow("blanks") << QStringLiteral("Ciao< img\tsrc='/dev/zero'/>!") << QStringLiteral("Ciao!");
        QTest::newRow("left open") << QStringLiteral("<b>Ciao</b><img src=\"/dev/zero\"")
                                   << QStringLiteral("<b>Ciao</b>");
        QTest::newRow("two") << QStringLiteral("<img src=a.png>1<br/>2<img src=b.png>") << QStringLiteral("1<br/>2");
        QTest::newRow("no picture") << QStringLiteral("<u>Ciao</u><br/><imgx>")
                                    << QStringLiteral("<u>Ciao</u><br/><imgx>");
        QTest::newRow("no tag") << QStringLiteral("Ciao &lt;img&gt;") << QStringLiteral("Ciao &lt;img&gt;");
        // What the reader reads once a first pass has taken a tag out, and the blanks
        // it skips that a pattern of ASCII blanks does not.
        QTest::newRow("nested") << QStringLiteral("testo<<img>img src=\"/dev/zero\">")
                                << QStringLiteral("testoimg src=\"/dev/zero\">");
        QTest::newRow("nested twice") << QStringLiteral("a<<<img>img>img src=x>b")
                                      << QStringLiteral("aimg>img src=x>b");
        QTest::newRow("no-break blank") << QStringLiteral("testo<") + QChar(0x00A0) + QStringLiteral("img src='x'>!")
                                        << QStringLiteral("testo!");
        QTest::newRow("ideographic blank")
            << QStringLiteral("testo<") + QChar(0x3000) + QStringLiteral("img src='x'>!") << QStringLiteral("testo!");
        QTest::newRow("blank before the closing slash") << QStringLiteral("<b>a< /b>") << QStringLiteral("<b>a</b>");
        QTest::newRow("mixed case") << QStringLiteral("a<iMg src='x'>b") << QStringLiteral("ab");
        QTest::newRow("quoted greater-than")
            << QStringLiteral("a<img alt=\"x>y\" src='/dev/zero'>b") << QStringLiteral("ab");
        QTest::newRow("tag in a value") << QStringLiteral("<font color=\"<img src=x>\">a</font>")
                                        << QStringLiteral("<font color=\"img src=x\">a</font>");
        QTest::newRow("value closed by the other quote")
            << QStringLiteral("<a href=\"x' onclick='y\">a</a>") << QStringLiteral("<a href=\"x\">a</a>");
        QTest::newRow("kept attributes") << QStringLiteral("<font color=\"#ff0000\" size=\"4\" face=\"z\">a</font>")
                                         << QStringLiteral("<font color=\"#ff0000\" size=\"4\">a</font>");
        QTest::newRow("entity picture") << QStringLiteral("&lt;img src=x&gt;") << QStringLiteral("&lt;img src=x&gt;");
        QTest::newRow("stray less-than") << QStringLiteral("a < b") << QString(QStringLiteral("a "));
        QTest::newRow("not a name") << QStringLiteral("a<\u00e8img>b<1>c") << QStringLiteral("abc");
        QTest::newRow("reference in the name") << QStringLiteral("a<&#105;mg src=x>b") << QStringLiteral("ab");
        QTest::newRow("zero-width space") << QStringLiteral("a<\u200bimg src=x>b") << QStringLiteral("ab");
        QTest::newRow("line separator") << QStringLiteral("a<\u2028img src=x>b") << QStringLiteral("ab");
        QTest::newRow("slash after the name") << QStringLiteral("a<IMG/src=x>b") << QStringLiteral("ab");
        QTest::newRow("closing picture tag") << QStringLiteral("a</img src=x>b") << QStringLiteral("ab");
    }
    void styledTextLosesItsPictures()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(GuardedTextDocument::shownStyledText(text), shown);
        // What the guard hands on is what it hands on again: nothing is left to take.
        QCOMPARE(GuardedTextDocument::shownStyledText(shown), shown);
    }

    // A title in plain text, as a view that breaks a word anywhere gets it: its markup and
    // references are characters, its first kMaxTitleLength characters show (never half a
    // pair of surrogates) with an ellipsis for the rest, and a word gets a place to break
    // its line (a zero-width space) after each kMaxWordLength characters, a no-break space
    // joining words into one.
    void plainTitlesAreBoundedAsTitles_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const QChar cut(0x2026);
        const QChar place(0x200B);
        const qsizetype most = GuardedTextDocument::kMaxTitleLength;
        const int word = GuardedTextDocument::kMaxWordLength;
        const QString a = QStringLiteral("a");
        QTest::newRow("short") << QStringLiteral("Onde e luce") << QStringLiteral("Onde e luce");
        QTest::newRow("markup and references are characters")
            << QStringLiteral("<b>Onde</b> &amp; <img src=x>") << QStringLiteral("<b>Onde</b> &amp; <img src=x>");
        QTest::newRow("a word as long as a title")
            << a.repeated(most) << a.repeated(word) + place + a.repeated(most - word);
        QTest::newRow("a longer word") << a.repeated(300 * 1024)
                                       << a.repeated(word) + place + a.repeated(most - word) + cut;
        const QString references = QStringLiteral("&amp;").repeated(300);
        QTest::newRow("references of a long word")
            << references << references.left(word) + place + references.mid(word, most - word) + cut;
        QTest::newRow("a pair of surrogates at the end")
            << a.repeated(most - 1) + QStringLiteral("\U0001F600") + QStringLiteral("b")
            << a.repeated(word) + place + a.repeated(most - 1 - word) + cut;
        const QString words = QStringLiteral("parola ").repeated(200);
        QTest::newRow("many words") << words << words.left(most) + cut;
        const QString joined = QStringLiteral("ab\u00a0").repeated(400);
        QTest::newRow("words joined by no-break spaces")
            << joined << joined.left(word) + place + joined.mid(word, most - word) + cut;
        const QString spaced = (a.repeated(900) + QChar(0x200B)).repeated(2);
        QTest::newRow("words parted by zero-width spaces") << spaced.left(most) << spaced.left(most);
    }
    void plainTitlesAreBoundedAsTitles()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(GuardedTextDocument::shownPlainTitle(text), shown);
    }

    // Every hostile text of the shared table, shown in each kind of view that shows
    // rich text through the guard: nothing of the folder outside is read, no FIFO
    // opened, nothing outside painted, the words shown, and the view returns at once.
    void guardedViewsReadNothingOutside_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<QString>("html");
        const QList<QPair<GuardedView, QString>> views = guardedViews(QStringLiteral("document"));
        for (const auto& [view, viewName] : views) {
            for (const auto& [name, html] : HostilePictures::refusedTemplates())
                QTest::addRow("%s, %s", qPrintable(viewName), qPrintable(name)) << int(view) << html;
        }
    }
    void guardedViewsReadNothingOutside()
    {
        QFETCH(int, view);
        QFETCH(QString, html);
        HostilePictures pictures;
        html = pictures.named(html);
        OutsideWatch watch(pictures);
        QVERIFY(watch.watching());
        QImage shown;
        {
            const HangGuard guard(QString::fromLatin1(QTest::currentDataTag()));
            shown = showIn(GuardedView(view), html, {pictures.book()});
        }
        const QStringList read = watch.reads();
        QVERIFY2(read.isEmpty(), qPrintable(read.join(QLatin1Char(','))));
        QVERIFY2(watch.elapsed() < hostileTextBoundMs(), qPrintable(QString::number(watch.elapsed())));
        QVERIFY(!showsPictureOutside(shown));
        const QString text = GuardedTextDocument::shownHtml(html, {pictures.book()});
        const QStringList outside = namedOutside(text, pictures.book());
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QLatin1Char(','))));
        QTextDocument words;
        words.setHtml(text);
        QVERIFY2(words.toPlainText().contains(QLatin1String("testo")), qPrintable(text.left(2000)));
    }

    // The font name that closed its quote: what the guard writes back is read again as
    // a view reads it, and names no background; the font and the picture the text
    // may show stay.
    void writtenMarkupNamesNothingNew()
    {
        HostilePictures pictures;
        const QString html = pictures.named(QStringLiteral(
            "<p><font face=\"a&quot;; background-image:url(%OUT%); font-family:&quot;b'c\">parola</font>"
            "<img src=\"immagini/verde.png\"><span style=\"font-family:'Open Sans'\">aperta</span></p>"));
        const QString shown = GuardedTextDocument::shownHtml(html, {pictures.book()});
        QVERIFY2(namedOutside(shown, pictures.book()).isEmpty(), qPrintable(shown));
        QVERIFY2(!shown.contains(QLatin1String("url(")), qPrintable(shown));
        QVERIFY2(shown.contains(QLatin1String("Open Sans")), qPrintable(shown));
        QTextDocument plain;
        plain.setHtml(shown);
        QCOMPARE(shownPictureSize(&plain, QUrl::fromLocalFile(pictures.inside()).toString(QUrl::FullyEncoded)),
                 HostilePictures::kInsideSize);
        for (const QTextFormat& format : plain.allFormats())
            QVERIFY(!format.hasProperty(QTextFormat::BackgroundImageUrl));
        QVERIFY(plain.toPlainText().contains(QLatin1String("parola")));
    }

    // Pictures written into a text show as what their bytes are: a PNG named an SVG
    // shows, an SVG named a PNG does not, and the address the view reads again says
    // what it carries.
    void picturesWrittenIntoTheTextAreRasterOnly_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("shown");
        QTest::newRow("png") << encoded(QSize(8, 8), "PNG") << QStringLiteral("image/png") << true;
        QTest::newRow("jpeg") << encoded(QSize(8, 8), "JPEG") << QStringLiteral("image/jpeg") << true;
        QTest::newRow("gif") << encoded(QSize(1, 1), "GIF") << QStringLiteral("image/gif") << true;
        QTest::newRow("bmp") << encoded(QSize(8, 8), "BMP") << QStringLiteral("image/bmp") << true;
        QTest::newRow("png called svg") << encoded(QSize(8, 8), "PNG") << QStringLiteral("image/svg+xml") << true;
        QTest::newRow("svg") << HostilePictures::svgNaming(QStringLiteral("/dev/null"))
                             << QStringLiteral("image/svg+xml") << false;
        QTest::newRow("svg called png") << HostilePictures::svgNaming(QStringLiteral("/dev/null"))
                                        << QStringLiteral("image/png") << false;
        QTest::newRow("compressed svg") << qCompress(HostilePictures::svgNaming(QStringLiteral("/dev/null")))
                                        << QStringLiteral("image/svg+xml") << false;
        QTest::newRow("xpm") << QByteArray("/* XPM */\nstatic char *x[] = {\"1 1 1 1\", \"a c #ff0000\", \"a\"};\n")
                             << QStringLiteral("image/x-xpm") << false;
    }
    void picturesWrittenIntoTheTextAreRasterOnly()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, type);
        QFETCH(bool, shown);
        const QString address = HostilePictures::dataAddress(bytes, type);
        const QString text =
            GuardedTextDocument::shownHtml(QStringLiteral("<p>testo<img src=\"%1\"></p>").arg(address), {});
        QCOMPARE(text.contains(QLatin1String("data:image/")), shown);
        QVERIFY(!text.contains(QLatin1String("svg")));
        GuardedTextDocument document;
        document.setHtml(QStringLiteral("<img src=\"%1\">").arg(address));
        const QSize size = shownPictureSize(&document, address);
        QCOMPARE(size == QSize(8, 8) || size == QSize(1, 1) && type == QLatin1String("image/gif"), shown);
    }

    // The one decoder of outside pictures: PNG, JPEG, GIF and BMP by their bytes,
    // within the bounds; anything else, and files that are not plain files, never.
    void outsidePicturesAreRasterOnly_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QTest::newRow("png") << encoded(QSize(7, 5), "PNG") << QSize(7, 5);
        QTest::newRow("jpeg") << encoded(QSize(7, 5), "JPEG") << QSize(7, 5);
        QTest::newRow("gif") << encoded(QSize(1, 1), "GIF") << QSize(1, 1);
        QTest::newRow("bmp") << encoded(QSize(7, 5), "BMP") << QSize(7, 5);
        QTest::newRow("svg") << HostilePictures::svgNaming(QStringLiteral("/dev/ptmx")) << QSize();
        QTest::newRow("svg after blanks")
            << QByteArray("   ") + HostilePictures::svgNaming(QStringLiteral("/dev/ptmx")) << QSize();
        QTest::newRow("xbm") << QByteArray("#define x_width 1\n#define x_height 1\nstatic char x_bits[] = {0x01};\n")
                             << QSize();
        QTest::newRow("ppm") << QByteArray("P6\n1 1\n255\n\xff\x00\x00", 14) << QSize();
        QTest::newRow("too large") << encoded(QSize(9000, 2), "PNG") << QSize();
        QTest::newRow("broken png") << encoded(QSize(7, 5), "PNG").left(20) << QSize();
        QTest::newRow("empty") << QByteArray() << QSize();
    }
    void outsidePicturesAreRasterOnly()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QCOMPARE(pgr::decodeOutsidePicture(bytes).size(), size.isValid() ? size : QSize(0, 0));
        QTemporaryDir dir;
        // Named as a picture of another kind: the bytes decide.
        const QString file = dir.filePath(QStringLiteral("picture.svg"));
        QVERIFY(write(file, bytes));
        QCOMPARE(pgr::readOutsidePicture(file).size(), size.isValid() ? size : QSize(0, 0));
        if (size.isValid() || bytes.size() < 100)
            QCOMPARE(pgr::readOutsidePictureSize(file).isValid() && !pgr::readOutsidePictureSize(file).isEmpty(),
                     size.isValid());
    }
    void outsidePicturesAreReadOnlyFromPlainFiles()
    {
        HostilePictures pictures;
        OutsideWatch watch(pictures);
        const HangGuard guard(QStringLiteral("plain files"));
        QByteArray bytes;
        for (const QString& path : {pictures.fifoOutside(), pictures.fifoInside(), QStringLiteral("/dev/ptmx"),
                                    QStringLiteral("/dev/zero"), pictures.book()}) {
            QVERIFY2(pgr::readOutsidePicture(path).isNull(), qPrintable(path));
            QVERIFY2(pgr::readOutsidePixmap(path).isNull(), qPrintable(path));
            QVERIFY2(!pgr::readPlainFile(path, 1024, &bytes), qPrintable(path));
            QVERIFY(bytes.isEmpty());
        }
        const QStringList read = watch.reads();
        QVERIFY2(read.isEmpty(), qPrintable(read.join(QLatin1Char(','))));
        // The program's own resources, however their path is written, are read as they are.
        for (const QString& resource : {QStringLiteral(":/qt-project.org/styles/commonstyle/images/file-16.png"),
                                        QStringLiteral(":qt-project.org/styles/commonstyle/images/file-16.png"),
                                        QStringLiteral("qrc:/qt-project.org/styles/commonstyle/images/file-16.png")})
            QVERIFY2(!pgr::readOutsidePicture(resource).isNull(), qPrintable(resource));
        // A link to a picture is the picture.
        QTemporaryDir dir;
        QVERIFY(QFile::link(pictures.inside(), dir.filePath(QStringLiteral("link.png"))));
        QCOMPARE(pgr::readOutsidePicture(dir.filePath(QStringLiteral("link.png"))).size(),
                 HostilePictures::kInsideSize);
        QVERIFY(pgr::readPlainFile(pictures.inside(), 1024 * 1024, &bytes));
        QVERIFY(!pgr::readPlainFile(pictures.inside(), 10, &bytes));
    }

    // A picture a view shows again (a sheet's, a page's icon) is decoded once, as long as
    // its file stays as it was: a file put in its place, or written again, is read again.
    void outsidePixmapsAreDecodedOnce()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("foto.png"));
        QVERIFY(write(file, encoded(QSize(7, 5), "PNG")));
        const QPixmap first = pgr::readOutsidePixmap(file);
        QCOMPARE(first.size(), QSize(7, 5));
        QCOMPARE(pgr::readOutsidePixmap(file).cacheKey(), first.cacheKey());
        // Another file put in its place, of the same size and length.
        const QString other = dir.filePath(QStringLiteral("altra.png"));
        QVERIFY(write(other, encoded(QSize(7, 5), "PNG", Qt::red)));
        QVERIFY(QFile::remove(file) && QFile::rename(other, file));
        const QPixmap replaced = pgr::readOutsidePixmap(file);
        QVERIFY(replaced.cacheKey() != first.cacheKey());
        QCOMPARE(replaced.toImage().pixelColor(3, 3), QColor(Qt::red));
        // The same file written again.
        QVERIFY(write(file, encoded(QSize(9, 4), "PNG")));
        QCOMPARE(pgr::readOutsidePixmap(file).size(), QSize(9, 4));
        // What is no picture is not kept as one.
        QVERIFY(write(file, HostilePictures::svgNaming(QStringLiteral("/dev/ptmx"))));
        QVERIFY(pgr::readOutsidePixmap(file).isNull());
    }

    // A book's SVG drawing is drawn without reading anything it names: its pictures
    // written into it as PNG, JPEG, GIF or BMP stay, every other picture and reference
    // outside the drawing goes, and it still draws what it draws itself.
    void drawingsNameNoFile_data()
    {
        QTest::addColumn<QString>("drawing");
        QTest::addColumn<bool>("drawn");
        QTest::addColumn<bool>("green");
        const QString svg =
            QStringLiteral("<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"60\" height=\"60\">%1</svg>\n");
        const QString image = QStringLiteral("<image x=\"0\" y=\"0\" width=\"60\" height=\"60\" xlink:href=\"%1\"/>");
        QTest::newRow("picture outside") << svg.arg(image.arg(QStringLiteral("%OUT%"))) << true << false;
        QTest::newRow("picture outside by address")
            << svg.arg(image.arg(QStringLiteral("file://%OUT%"))) << true << false;
        QTest::newRow("picture outside, plain href")
            << svg.arg(QStringLiteral("<image width=\"60\" height=\"60\" href=\"%OUT%\"/>")) << true << false;
        QTest::newRow("terminal device") << svg.arg(image.arg(QStringLiteral("/dev/ptmx"))) << true << false;
        QTest::newRow("FIFO") << svg.arg(image.arg(QStringLiteral("%FIFO%"))) << true << false;
        QTest::newRow("drawing written into it naming the picture outside")
            << svg.arg(image.arg(QStringLiteral("%SVGDATA%"))) << true << false;
        QTest::newRow("picture written into it") << svg.arg(image.arg(QStringLiteral("%GREENPNG%"))) << true << true;
        QTest::newRow("its own shapes") << svg.arg(
                                               QStringLiteral("<rect width=\"60\" height=\"60\" fill=\"#00ff00\"/>"))
                                        << true << true;
        QTest::newRow("reference within")
            << svg.arg(QStringLiteral(
                   "<defs><rect id=\"r\" width=\"60\" height=\"60\" fill=\"#00ff00\"/></defs><use xlink:href=\"#r\"/>"))
            << true << true;
        QTest::newRow("use of another file")
            << svg.arg(QStringLiteral("<use xlink:href=\"%SVGOUT%#x\"/>")) << true << false;
        QTest::newRow("picture in a group") << svg.arg(QStringLiteral("<g><g>") + image.arg(QStringLiteral("%OUT%")) +
                                                       QStringLiteral("</g><rect width=\"2\" height=\"2\"/></g>"))
                                            << true << false;
        QTest::newRow("entity naming a file")
            << QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE svg [<!ENTITY e SYSTEM \"file://%OUT%\">]>\n"
                              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60\" height=\"60\">&e;</svg>\n")
            << true << false;
        QTest::newRow("not a drawing") << QStringLiteral("<svg><unclosed") << false << false;
    }
    void drawingsNameNoFile()
    {
        QFETCH(QString, drawing);
        QFETCH(bool, drawn);
        QFETCH(bool, green);
        HostilePictures pictures;
        drawing = pictures.named(drawing).replace(
            QStringLiteral("%GREENPNG%"),
            HostilePictures::dataAddress(pngOf(QSize(60, 60)), QStringLiteral("image/png")));
        const QString file = pictures.book() + QStringLiteral("/immagini/icona.svg");
        QVERIFY(write(file, drawing.toUtf8()));
        OutsideWatch watch(pictures);
        QByteArray safe;
        QImage picture(60, 60, QImage::Format_ARGB32);
        picture.fill(Qt::white);
        {
            const HangGuard guard(QString::fromLatin1(QTest::currentDataTag()));
            safe = pgr::readOutsideDrawing(file);
            QSvgRenderer renderer(safe);
            QCOMPARE(renderer.isValid(), drawn);
            QPainter painter(&picture);
            renderer.render(&painter);
        }
        const QStringList read = watch.reads();
        QVERIFY2(read.isEmpty(), qPrintable(read.join(QLatin1Char(','))));
        QVERIFY(!showsPictureOutside(picture));
        QCOMPARE(picture.pixelColor(30, 30) == QColor(Qt::green), green);
        QVERIFY(!safe.contains("segreto") && !safe.contains("/dev/") && !safe.contains("attesa"));
    }

    // A text that names many pictures costs the guard one look at each picture and
    // little for each mention; past the bound it stops looking. Each text, and one of
    // twice its size, is shown well within the bound: in a label through shownHtml(),
    // and set into the guard's own document (as the text areas and the exercises set
    // theirs), laid out and painted.
    void manyPicturesShowQuickly_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<QString>("mention");
        QTest::addColumn<int>("count");
        const QList<QPair<GuardedView, QByteArray>> views{{GuardedView::Label, QByteArray()},
                                                          {GuardedView::Document, QByteArray("document, ")}};
        for (const auto& shown : views) {
            const auto row = [&shown](const QByteArray& name) -> QTestData& {
                return QTest::newRow(shown.second + name) << int(shown.first);
            };
            for (const int factor : {1, 2}) {
                const QByteArray suffix = factor == 1 ? QByteArray() : QByteArray(" doubled");
                row("mentions of a large picture" + suffix) << QStringLiteral("<img src=\"%LARGE%\">") << 20 * factor;
                row("large pictures written into the text" + suffix)
                    << QStringLiteral("<img src=\"%DATA%\">") << 40 * factor;
                row("missing pictures" + suffix)
                    << QStringLiteral("<p>a<img src=\"immagini/manca%1.png\"></p>") << 3000 * factor;
                row("backgrounds" + suffix)
                    << QStringLiteral("<p style=\"background-image:url(immagini/sfondo%1.png)\">b</p>")
                    << 2400 * factor;
                row("one background again and again" + suffix)
                    << QStringLiteral("<p style=\"background-image:url(immagini/sfondo.png)\">b</p>") << 2400 * factor;
                row("distinct pictures" + suffix) << QStringLiteral("<img src=\"immagini/p%1.png\">") << 200 * factor;
                row("pictures in one paragraph" + suffix)
                    << QStringLiteral("a<img src=\"immagini/manca%1.png\">") << 2000 * factor;
            }
            row("many missing pictures") << QStringLiteral("<img src=\"immagini/manca%1.png\">") << 10000;
            row("a large style sheet linked many times")
                << QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"immagini/stile.css\"><p>c</p>")
                << 400;
        }
    }
    void manyPicturesShowQuickly()
    {
        QFETCH(int, view);
        QFETCH(QString, mention);
        QFETCH(int, count);
        HostilePictures pictures;
        const QString large = pictures.book() + QStringLiteral("/immagini/grande.png");
        // Encoding the largest picture takes a second or two: once for every row.
        static const QByteArray largest =
            encoded(QSize(GuardedTextDocument::kMaxPictureSide, GuardedTextDocument::kMaxPictureSide), "PNG");
        QVERIFY(write(large, largest));
        QByteArray sheet;
        for (int i = 0; i < 20000; ++i)
            sheet += "p.c" + QByteArray::number(i) + " { color: #123456; }\n";
        QVERIFY(write(pictures.book() + QStringLiteral("/immagini/stile.css"), sheet));
        QVERIFY(write(pictures.book() + QStringLiteral("/immagini/sfondo.png"), encoded(QSize(4, 4), "PNG")));
        if (mention.contains(QLatin1String("immagini/p%1"))) {
            const QByteArray small = encoded(QSize(4, 4), "PNG");
            for (int i = 0; i < count; ++i)
                QVERIFY(write(pictures.book() + QStringLiteral("/immagini/p%1.png").arg(i), small));
        }
        static const QByteArray written = encoded(QSize(1024, 1024), "PNG", Qt::blue);
        const QString data = HostilePictures::dataAddress(written, QStringLiteral("image/png"));
        const QString html = mentions(
            QString(mention).replace(QStringLiteral("%LARGE%"), large).replace(QStringLiteral("%DATA%"), data), count);
        const HangGuard guard(QString::fromLatin1(QTest::currentDataTag()));
        pgr::test::WorkClock time;
        time.start();
        if (GuardedView(view) == GuardedView::Document) {
            GuardedTextDocument document({pictures.book()});
            document.setHtml(html);
            document.setTextWidth(400);
            QImage picture(400, 300, QImage::Format_RGB32);
            QPainter painter(&picture);
            document.drawContents(&painter, QRectF(0, 0, 400, 300));
            painter.end();
            QVERIFY2(time.elapsed() < hostileTextBoundMs(), qPrintable(QString::number(time.elapsed())));
            QVERIFY(document.toPlainText().contains(QLatin1String("testo")));
            // No more pictures than the bound are decoded, nor more picture tags read
            // than the guard looks at.
            QSet<QString> names;
            for (const QTextFormat& format : document.allFormats()) {
                if (format.isImageFormat())
                    names.insert(format.toImageFormat().name());
            }
            QVERIFY2(names.size() <= GuardedTextDocument::kMaxNames, qPrintable(QString::number(names.size())));
            return;
        }
        const QString shown = GuardedTextDocument::shownHtml(html, {pictures.book()});
        QLabel label;
        label.setText(shown);
        label.sizeHint();
        QVERIFY2(time.elapsed() < hostileTextBoundMs(), qPrintable(QString::number(time.elapsed())));
        QVERIFY(shown.contains(QLatin1String("testo")));
        // No more pictures than the bound reach the label.
        QTextDocument read;
        read.setHtml(shown);
        QSet<QString> names;
        for (const QTextFormat& format : read.allFormats()) {
            if (format.isImageFormat())
                names.insert(format.toImageFormat().name());
            if (format.hasProperty(QTextFormat::BackgroundImageUrl))
                names.insert(format.stringProperty(QTextFormat::BackgroundImageUrl));
        }
        QVERIFY(names.size() <= GuardedTextDocument::kMaxPictures);
    }

    // Style sheets a text links or imports from its folders cost what applying them to the
    // text's elements costs, with the text's own: one within the bound is used, one that
    // climbs the ancestors of bold nested 60 deep is not (the text shows without it), and
    // a sheet linked under many names is used no more than the bound allows, in the guard's
    // own document and in a label through shownHtml(), each at once.
    void linkedStyleSheetsCountTheirWork_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("styled");
        const QString deep = (QStringLiteral("<b class=\"z1\">").repeated(60) + QStringLiteral("parola") +
                              QStringLiteral("</b>").repeated(60))
                                 .repeated(40);
        const QString link = QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"%1\"/>");
        QString names;
        for (int i = 0; i < 60; ++i)
            names +=
                link.arg(QStringLiteral("immagini/") + QStringLiteral("./").repeated(i) + QStringLiteral("medio.css"));
        const QList<QPair<GuardedView, QString>> views{{GuardedView::Document, QStringLiteral("document")},
                                                       {GuardedView::Label, QStringLiteral("label")}};
        for (const auto& shown : views) {
            const auto row = [&shown](const char* name) -> QTestData& {
                return QTest::addRow("%s, %s", qPrintable(shown.second), name) << int(shown.first);
            };
            row("a sheet within the bound") << link.arg(QStringLiteral("immagini/poco.css")) + deep << true;
            row("a sheet that climbs") << link.arg(QStringLiteral("immagini/costoso.css")) + deep << false;
            row("a sheet that climbs, imported")
                << QStringLiteral("<style>@import url(immagini/costoso.css);</style>") + deep << false;
            row("a sheet linked under many names") << names + deep << true;
        }
    }
    void linkedStyleSheetsCountTheirWork()
    {
        QFETCH(int, view);
        QFETCH(QString, html);
        QFETCH(bool, styled);
        HostilePictures pictures;
        QByteArray climbing;
        for (int i = 0; i < 100; ++i)
            climbing += ".z1 .y" + QByteArray::number(i) + ", .z1 * { color: #123456; }\n";
        QVERIFY(write(pictures.book() + QStringLiteral("/immagini/costoso.css"), climbing));
        QVERIFY(write(pictures.book() + QStringLiteral("/immagini/poco.css"), ".z1 { color: #123456; }\n"));
        QByteArray medium;
        for (int i = 0; i < 30; ++i)
            medium += "b.c" + QByteArray::number(i) + " { color: #654321; }\n";
        medium += ".z1 { color: #123456; }\n";
        QVERIFY(write(pictures.book() + QStringLiteral("/immagini/medio.css"), medium));
        const HangGuard guard(QString::fromLatin1(QTest::currentDataTag()));
        StepMemory memory;
        WorkClock time;
        QTextDocument shown;
        if (GuardedView(view) == GuardedView::Document) {
            GuardedTextDocument document({pictures.book()});
            document.setHtml(html);
            document.setTextWidth(400);
            static_cast<void>(document.size());
            shown.setHtml(document.toHtml());
        } else {
            QLabel label;
            label.setText(GuardedTextDocument::shownHtml(html, {pictures.book()}));
            label.resize(400, 300);
            label.grab();
            shown.setHtml(label.text());
        }
        QVERIFY2(time.elapsed() < hostileTextBoundMs(), qPrintable(QString::number(time.elapsed())));
        QVERIFY2(memory.peakMb() < memoryBoundMb(), qPrintable(QString::number(memory.peakMb())));
        // The text's own markup shows; the sheet's colour only where it was used.
        QVERIFY(!holdsWordsOnly(shown));
        bool coloured = false;
        for (const QTextFormat& format : shown.allFormats())
            coloured = coloured || (format.isCharFormat() && format.foreground().color() == QColor(0x12, 0x34, 0x56));
        QCOMPARE(coloured, styled);
    }

    // Every text of the shared table of deep markup, in each kind of view the guard
    // serves (its own document as the text areas set it, a label and a message box
    // through shownText()): one nested too deep for Qt to lay out in time shows its
    // words alone, one that is not shows as it is, and each view returns at once.
    void deepTextsShowAtOnce_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("shown");
        const QList<QPair<GuardedView, QString>> views = guardedViews(QStringLiteral("document"));
        for (const auto& [view, viewName] : views) {
            for (const DeepHtmlRow& row : deepHtmlRows())
                QTest::addRow("%s, %s", qPrintable(viewName), qPrintable(row.name))
                    << int(view) << row.html << row.shown;
        }
    }
    void deepTextsShowAtOnce()
    {
        QFETCH(int, view);
        QFETCH(QString, html);
        QFETCH(bool, shown);
        const HangGuard guard(QString::fromLatin1(QTest::currentDataTag()));
        pgr::test::WorkClock time;
        time.start();
        if (GuardedView(view) == GuardedView::Document) {
            GuardedTextDocument document;
            document.setHtml(html);
            document.setTextWidth(400);
            QImage picture(400, 300, QImage::Format_RGB32);
            QPainter painter(&picture);
            document.drawContents(&painter, QRectF(0, 0, 400, 300));
            painter.end();
            QVERIFY2(time.elapsed() < hostileTextBoundMs(), qPrintable(QString::number(time.elapsed())));
            QVERIFY(shown ? holdsAsWritten(document, html) : holdsWordsOnly(document));
            QVERIFY(document.toPlainText().contains(QLatin1String("parola")));
            return;
        }
        const QString text = shownBy(GuardedView(view), html);
        QVERIFY2(time.elapsed() < hostileTextBoundMs(), qPrintable(QString::number(time.elapsed())));
        // A text that names nothing is handed on as it is (the start of a longer one than
        // a label reads), or refused as its words.
        const qsizetype most = GuardedTextDocument::kMaxShownLength;
        // A text within the bounds shows as Qt showed it (the start of a longer one than a
        // label reads), one beyond them as its words.
        if (shown)
            QVERIFY(handedOnWithin(text, html, most));
        else
            QVERIFY(holdsWordsOnly(text));
        QTextDocument read;
        read.setHtml(text);
        if (html.left(most).contains(QLatin1String("parola")))
            QVERIFY(read.toPlainText().contains(QLatin1String("parola")));
    }

    // A word too long for any line, in the guard's own document and in a label through
    // shownText(): it shows whole, with a place to break it every kMaxWordLength
    // characters at most, and the view returns at once.
    void longWordsShowAtOnce_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<QString>("html");
        const QList<QPair<GuardedView, QString>> views{{GuardedView::Document, QStringLiteral("document")},
                                                       {GuardedView::Label, QStringLiteral("label")}};
        for (const auto& [view, viewName] : views) {
            for (const DeepHtmlRow& row : longWordRows())
                QTest::addRow("%s, %s", qPrintable(viewName), qPrintable(row.name)) << int(view) << row.html;
        }
    }
    void longWordsShowAtOnce()
    {
        QFETCH(int, view);
        QFETCH(QString, html);
        const HangGuard guard(QString::fromLatin1(QTest::currentDataTag()));
        pgr::test::WorkClock time;
        time.start();
        QString raw;
        if (GuardedView(view) == GuardedView::Document) {
            GuardedTextDocument document;
            document.setHtml(html);
            document.setTextWidth(400);
            static_cast<void>(document.size());
            QVERIFY2(time.elapsed() < hostileTextBoundMs(), qPrintable(QString::number(time.elapsed())));
            raw = document.toRawText();
        } else {
            const QString shown = shownBy(GuardedView::Label, html);
            QVERIFY2(time.elapsed() < hostileTextBoundMs(), qPrintable(QString::number(time.elapsed())));
            QTextDocument read;
            read.setHtml(shown);
            raw = read.toRawText();
        }
        QVERIFY2(longestWord(raw) <= GuardedTextDocument::kMaxWordLength,
                 qPrintable(QString::number(longestWord(raw))));
        // The words are all there, in a label those of the start it reads.
        const qsizetype most = GuardedView(view) == GuardedView::Label ? GuardedTextDocument::kMaxShownLength
                                                                       : std::numeric_limits<qsizetype>::max();
        QVERIFY2(wordsWithin(raw, html, most), qPrintable(raw.left(200)));
    }

    // Texts whose layout costs more than their length, each a quarter of a megabyte long, in every
    // kind of view the guard serves: the editor (a text edit on the guard's document, as
    // the text areas, the glossary and the exercises make it), a label and a message box
    // through shownText(). Each returns in a moment, within a bound of memory, and shows
    // the text's first word.
    void costlyTextsShowAtOnce_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<QString>("html");
        const QList<QPair<GuardedView, QString>> views = guardedViews(QStringLiteral("editor"));
        static const QList<QPair<QString, QString>> rows = costlyTextRows(256 * 1024);
        for (const auto& [view, viewName] : views) {
            for (const auto& [name, html] : rows)
                QTest::addRow("%s, %s", qPrintable(viewName), qPrintable(name)) << int(view) << html;
        }
    }
    void costlyTextsShowAtOnce()
    {
        QFETCH(int, view);
        QFETCH(QString, html);
        const HangGuard guard(QString::fromLatin1(QTest::currentDataTag()));
        StepMemory memory;
        WorkClock time;
        QString plain;
        if (GuardedView(view) == GuardedView::Document) {
            QTextEdit edit;
            auto* document = new GuardedTextDocument(&edit);
            edit.setDocument(document);
            document->setHtml(html);
            edit.resize(400, 300);
            edit.grab();
            plain = document->toPlainText();
        } else {
            plain = shownBy(GuardedView(view), html);
        }
        QVERIFY2(time.elapsed() < hostileTextBoundMs(), qPrintable(QString::number(time.elapsed())));
        QVERIFY2(memory.peakMb() < memoryBoundMb(), qPrintable(QString::number(memory.peakMb())));
        QVERIFY2(plain.contains(QLatin1String("parola")), qPrintable(plain.left(200)));
    }

    // Texts that Qt's reader and layout took minutes for, or for good, when they were handed
    // Qt as written (blocks past the height where Qt's layout loops, costly selectors, long
    // lists, a sheet linked under many spellings), in every view the guard serves: its own
    // document laid out and painted, a label through shownText() and an editor on the
    // guard's document. Each returns in a moment, within a bound of memory, shows the
    // text's word and, for a document, reaches no height near 2^23 pixels.
    void rewrittenTextsShowAtOnce_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<QString>("html");
        const QList<QPair<GuardedView, QString>> views{{GuardedView::Document, QStringLiteral("document")},
                                                       {GuardedView::Label, QStringLiteral("label")},
                                                       {GuardedView::Editor, QStringLiteral("editor")}};
        static const QList<QPair<QString, QString>> rows = rewrittenTextRows(QStringLiteral("stile.css"));
        for (const auto& [view, viewName] : views) {
            for (const auto& [name, html] : rows)
                QTest::addRow("%s, %s", qPrintable(viewName), qPrintable(name)) << int(view) << html;
        }
    }
    void rewrittenTextsShowAtOnce()
    {
        QFETCH(int, view);
        QFETCH(QString, html);
        HostilePictures pictures;
        QVERIFY(write(pictures.book() + QStringLiteral("/stile.css"), largeStyleSheet()));
        const HangGuard guard(QString::fromLatin1(QTest::currentDataTag()));
        StepMemory memory;
        WorkClock time;
        QString plain;
        qreal height = 0;
        if (GuardedView(view) == GuardedView::Document) {
            GuardedTextDocument document({pictures.book()});
            document.setHtml(html);
            document.setTextWidth(400);
            QImage picture(400, 300, QImage::Format_RGB32);
            QPainter painter(&picture);
            document.drawContents(&painter, QRectF(0, 0, 400, 300));
            painter.end();
            height = document.size().height();
            plain = document.toPlainText();
        } else if (GuardedView(view) == GuardedView::Label) {
            QLabel label;
            label.setWordWrap(true);
            label.setText(GuardedTextDocument::shownText(html, Qt::AutoText, {pictures.book()}));
            label.resize(400, 300);
            static_cast<void>(label.heightForWidth(400));
            label.grab();
            QTextDocument read;
            read.setHtml(label.text());
            plain = read.toPlainText();
        } else {
            QTextEdit edit;
            auto* document = new GuardedTextDocument({pictures.book()}, &edit);
            edit.setDocument(document);
            document->setHtml(html);
            edit.resize(400, 300);
            edit.grab();
            height = document->size().height();
            plain = document->toPlainText();
        }
        QVERIFY2(time.elapsed() < hostileTextBoundMs(), qPrintable(QString::number(time.elapsed())));
        QVERIFY2(memory.peakMb() < memoryBoundMb(), qPrintable(QString::number(memory.peakMb())));
        QVERIFY2(height < (1 << 22), qPrintable(QString::number(height)));
        QVERIFY2(plain.contains(QLatin1String("parola")), qPrintable(plain.left(200)));
    }

    // Every view of the program sets rich text through a guarded document's own setter:
    // a setHtml() on anything else (a QTextEdit's own reaches Qt's reader unbounded) is
    // named. A web page's is the web engine's, which has its own gate; the guard's own
    // files (guardedFiles()) and the tools that make sample books are not views.
    void everyViewSetsItsTextThroughTheGuard()
    {
        static const QRegularExpression guarded(QStringLiteral(
            "GuardedTextDocument\\s*\\*?\\s*(\\w+)\\s*[;=({]|(\\w+)\\s*=\\s*new\\s+(?:pgr::)?GuardedTextDocument\\b|"
            "QWebEnginePage\\s*\\*\\s*(\\w+)"));
        static const QRegularExpression call(QStringLiteral("(?:(\\w+)\\s*(?:->|\\.)\\s*)?\\bsetHtml\\s*\\("));
        QStringList unguarded;
        int seen = 0;
        const QList<ProductSource> sources = productSources({QStringLiteral("*.cpp")});
        QVERIFY(!sources.isEmpty());
        for (const ProductSource& source : sources) {
            if (guardedFile(source.path))
                continue;
            QSet<QString> names;
            for (auto match = guarded.globalMatch(source.withHeader); match.hasNext();) {
                const QRegularExpressionMatch found = match.next();
                for (int group = 1; group <= 3; ++group) {
                    if (!found.captured(group).isEmpty())
                        names.insert(found.captured(group));
                }
            }
            for (auto match = call.globalMatch(source.withHeader); match.hasNext();) {
                const QRegularExpressionMatch found = match.next();
                ++seen;
                if (!names.contains(found.captured(1)))
                    unguarded.append(source.path + QLatin1Char(':') + found.captured(0));
            }
        }
        QVERIFY(seen > 0);
        QVERIFY2(unguarded.isEmpty(), qPrintable(unguarded.join(QLatin1Char(' '))));
    }

    // No text from outside reaches Qt's HTML reader but through the guard's own files:
    // no insertHtml() or QTextDocumentFragment::fromHtml() anywhere else; no paste or drop
    // into an editor that Qt's editor takes (every editor the program makes is a
    // GuardedTextEdit or read only, and only the guard's editor inserts what a paste
    // holds); no label or message box in rich format given anything but what the guard
    // shows or the program's own words (programTexts()); no QML text item in rich format
    // given anything but TextGuard.rich() nor editable, and none in markdown.
    void noOutsideTextReachesQtsReader()
    {
        QStringList found;
        const QList<ProductSource> sources = productSources({QStringLiteral("*.cpp"), QStringLiteral("*.h")});
        QVERIFY(!sources.isEmpty());
        static const QRegularExpression reader(
            QStringLiteral("\\binsertHtml\\s*\\(|\\bfromHtml\\s*\\(|\\bfromMarkdown\\s*\\(|\\binsertMarkdown\\s*\\(|"
                           "\\bsetMarkdown\\s*\\("
                           "|\\b(?:can)?[iI]nsertFromMimeData\\s*\\("));
        // An editor of Qt's own, made or derived from; what the program makes of it.
        static const QRegularExpression editor(QStringLiteral(
            "(\\w+)\\s*=\\s*new\\s+(QTextEdit|QTextBrowser)\\b|\\bpublic\\s+(QTextEdit|QTextBrowser)\\b"));
        static const QRegularExpression richLabel(QStringLiteral(
            "(?:\\b(?:ui|m_ui)\\s*(?:->|\\.)\\s*)?(\\w+)\\s*(?:->|\\.)\\s*setTextFormat\\s*\\(\\s*Qt::(?:RichText|"
            "AutoText|MarkdownText)"));
        QSet<QString> richMembers;
        int richLabels = 0;
        for (const ProductSource& source : sources) {
            for (auto match = richLabel.globalMatch(source.text); match.hasNext();)
                richMembers.insert(match.next().captured(1));
        }
        for (const ProductSource& source : sources) {
            if (guardedFile(source.path))
                continue;
            for (auto match = reader.globalMatch(source.text); match.hasNext();)
                found.append(source.path + QStringLiteral(": ") + match.next().captured(0));
            for (auto match = editor.globalMatch(source.text); match.hasNext();) {
                const QRegularExpressionMatch made = match.next();
                const QString name = made.captured(1);
                const QRegularExpression readOnly(
                    QStringLiteral("\\b%1\\s*->\\s*setReadOnly\\s*\\(\\s*true").arg(name));
                if (name.isEmpty() || !readOnly.match(source.text).hasMatch())
                    found.append(source.path + QStringLiteral(": an editor of Qt's own: ") + made.captured(0));
            }
            // The labels and boxes given a rich format in this file, and the forms' labels
            // given one anywhere: what each is given.
            QSet<QString> rich;
            for (auto match = richLabel.globalMatch(source.text); match.hasNext();)
                rich.insert(match.next().captured(1));
            static const QRegularExpression setText(QStringLiteral(
                "(\\b(?:ui|m_ui)\\s*(?:->|\\.)\\s*)?(\\w+)\\s*(?:->|\\.)\\s*setText\\s*\\(\\s*([^;]{0,60})"));
            for (auto match = setText.globalMatch(source.text); match.hasNext();) {
                const QRegularExpressionMatch given = match.next();
                const QString name = given.captured(2);
                if (!rich.contains(name) &&
                    !(given.hasCaptured(1) && !given.captured(1).isEmpty() && richMembers.contains(name)))
                    continue;
                ++richLabels;
                const QString argument = given.captured(3);
                if (guardedOrOwn(source.path, argument))
                    continue;
                found.append(source.path + QStringLiteral(": a rich label given ") + given.captured(0).simplified());
            }
        }
        // The forms' editors of Qt's own are read only.
        static const QRegularExpression formEditor(
            QStringLiteral("<widget class=\"(?:QTextEdit|QTextBrowser)\" name=\"(\\w+)\""));
        for (const ProductSource& form : productSources({QStringLiteral("*.ui")})) {
            for (auto match = formEditor.globalMatch(form.text); match.hasNext();) {
                const QString name = match.next().captured(1);
                const QRegularExpression readOnly(
                    QStringLiteral("\\b%1\\s*->\\s*setReadOnly\\s*\\(\\s*true").arg(name));
                const QString code = form.path.chopped(3) + QStringLiteral(".cpp");
                bool set = false;
                for (const ProductSource& source : sources)
                    set = set || (source.path == code && readOnly.match(source.text).hasMatch());
                if (!set)
                    found.append(form.path + QStringLiteral(": an editor of Qt's own: ") + name);
            }
        }
        // The QML views: a text item in rich format is given TextGuard.rich() in the same item.
        const QDir root(dataPath(QStringLiteral("../..")));
        QDirIterator qml(root.filePath(QStringLiteral("resources")), {QStringLiteral("*.qml")}, QDir::Files,
                         QDirIterator::Subdirectories);
        int richItems = 0;
        static const QRegularExpression format(QStringLiteral("\\btextFormat\\s*:[^\\n]*"));
        while (qml.hasNext()) {
            const QString path = qml.next();
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
            for (int i = 0; i < lines.size(); ++i) {
                const QRegularExpressionMatch line = format.match(lines.at(i));
                if (!line.hasMatch())
                    continue;
                if (line.captured(0).contains(QLatin1String("MarkdownText"))) {
                    found.append(root.relativeFilePath(path) + QStringLiteral(": a text item in markdown"));
                    continue;
                }
                if (!line.captured(0).contains(QLatin1String("RichText")))
                    continue;
                ++richItems;
                // An editable text in rich format takes what is pasted through Qt's reader.
                if (editableItem(lines, i))
                    found.append(root.relativeFilePath(path) +
                                 QStringLiteral(":%1: an editable text in rich format").arg(i + 1));
                if (!richTextOfItem(lines, i).contains(QLatin1String("TextGuard.rich(")))
                    found.append(root.relativeFilePath(path) +
                                 QStringLiteral(":%1: a rich text item given ").arg(i + 1) +
                                 richTextOfItem(lines, i).simplified().left(80));
            }
        }
        QVERIFY(richItems > 0 && richLabels > 0);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestGuardedText)
#include "tst_guardedtext.moc"
