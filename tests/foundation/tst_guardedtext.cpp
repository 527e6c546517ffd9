// The guarded text document: what rich text from outside the program may read.
#include "foundation/guardedtextdocument.h"
#include "tests/support/hostiletext.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QTest>
#include <QTextDocument>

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
        QTest::newRow("picture too large") << QStringLiteral("<img src=\"enorme.png\">")
                                           << QStringLiteral("enorme.png");
        QTest::newRow("file too large") << QStringLiteral("<img src=\"pesante.png\">")
                                        << QStringLiteral("pesante.png");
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
        QVERIFY2(!shown.contains(QLatin1String("/dev/zero")), qPrintable(shown));
        QVERIFY2(!shown.contains(QLatin1String("segreto")), qPrintable(shown));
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
        QTest::newRow("no picture") << QStringLiteral("<u>Ciao</u><br/><imgx>") << QStringLiteral("<u>Ciao</u><br/><imgx>");
        QTest::newRow("no tag") << QStringLiteral("Ciao &lt;img&gt;") << QStringLiteral("Ciao &lt;img&gt;");
    }
    void styledTextLosesItsPictures()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(GuardedTextDocument::shownStyledText(text), shown);
    }
};

QTEST_MAIN(TestGuardedText)
#include "tst_guardedtext.moc"
