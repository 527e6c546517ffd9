// The glossary window: its file, its index and entries, its download from the
// publisher's server (stood in) and its moves.
#include "catalog/volumeresource.h"
#include "foundation/globals.h"
#include "guards/guardedtextdocument.h"
#include "rightbar/glossaryviewwidget.h"
#include "tests/support/deephtml.h"
#include "tests/support/hostiletext.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/screencheck.h"
#include "tests/support/userdataseed.h"
#include "tests/sync/syncfixtures.h"
#include "tests/sync/syncnetfixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <memory>

using namespace pgr::test;

namespace {

QByteArray fixtureBytes(const QString& name)
{
    QFile file(dataPath(QStringLiteral("glossary/") + name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fixture glossary as the server offers it: the archive "<name>.zip" with its
// folder "<name>" holding the description and the audio.
QByteArray glossaryZip(const QString& name)
{
    return zipBytes({{name + QStringLiteral("/glossary.xml"), fixtureBytes(QStringLiteral("glossary.xml"))},
                     {name + QStringLiteral("/assets/sub/perche.mp3"), QByteArray("mp3")},
                     {name + QStringLiteral("/assets/energia.mp3"), QByteArray("mp3")}});
}

// How many pixels of the picture are strongly of the colour's one channel.
int pixelsLike(const QImage& picture, Qt::GlobalColor colour)
{
    return pgr::test::countPixels(picture, picture.rect(), [colour](const QColor& pixel) {
        const bool red = pixel.red() > 200 && pixel.green() < 80 && pixel.blue() < 80;
        const bool green = pixel.green() > 200 && pixel.red() < 80 && pixel.blue() < 80;
        return colour == Qt::red ? red : green;
    });
}

// A glossary file of one entry per text, titled "0", "1", ...
QByteArray entriesXml(const QStringList& texts, const QByteArray& splash = {})
{
    QByteArray xml = "<glossario>";
    if (!splash.isEmpty())
        xml += "<splash><![CDATA[" + splash + "]]></splash>";
    for (int i = 0; i < texts.size(); ++i)
        xml += "<item titolo=\"" + QByteArray::number(i) + "\"><descrizione><![CDATA[" + texts.at(i).toUtf8() +
               "]]></descrizione></item>";
    return xml + "</glossario>";
}

QStringList shownTitles(const GlossaryViewWidget& window)
{
    QStringList titles;
    const QAbstractItemModel* model = window.findChild<QListView*>(QStringLiteral("listView"))->model();
    for (int row = 0; row < model->rowCount(); ++row)
        titles.append(model->index(row, 0).data().toString());
    return titles;
}

} // namespace

class TestGlossary : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SyncNet> m_net;
    pgr::Volume m_volume;
    std::unique_ptr<QWidget> m_screen;
    GlossaryViewWidget* m_window = nullptr;

    template <class T> T* child(const char* name) const { return m_window->findChild<T*>(QLatin1String(name)); }
    int page() const { return child<QStackedWidget>("stackedWidget")->currentIndex(); }
    QString subtitle() const { return child<QLabel>("subtitleLabel")->text(); }
    bool enterShown() const { return child<QPushButton>("enterButton")->isVisibleTo(m_window); }
    bool spinnerShown() const { return child<QLabel>("spinnerLabel")->isVisibleTo(m_window); }

    pgr::VolumeResource addGlossary(const QString& name, const QString& title, const QString& archive = {})
    {
        pgr::VolumeResource glossary;
        glossary.setVolumeId(m_volume.getId());
        glossary.setVolumeIsbn(m_volume.getIsbn());
        glossary.setType(QStringLiteral("glossary"));
        glossary.setName(name);
        glossary.setTitle(title);
        glossary.setArchiveFileName(archive.isEmpty() ? name + QStringLiteral(".zip") : archive);
        glossary.save();
        return glossary;
    }
    bool isReady(const QString& name) const
    {
        return pgr::VolumeResource()
            .findByVolumeIdTypeName(m_volume.getId(), QStringLiteral("glossary"), name)
            .value(0)
            .isReady();
    }
    // The fixture unpacked beside its archive, as a finished download leaves it.
    void placeOnDisk(const QString& name)
    {
        const QString folder = bookFolder(m_volume.getIsbn()) + QLatin1Char('/') + name;
        QVERIFY(writeBytes(folder + QStringLiteral("/glossary.xml"), fixtureBytes(QStringLiteral("glossary.xml"))));
    }

private Q_SLOTS:
    void init()
    {
        m_net = std::make_unique<SyncNet>();
        QVERIFY(m_net->user.opened());
        QVERIFY(installSampleBook(&m_volume));
        m_screen = std::make_unique<QWidget>();
        m_screen->resize(1000, 700);
        m_window = new GlossaryViewWidget(m_screen.get());
        m_screen->show();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
    }
    void cleanup()
    {
        m_screen.reset();
        m_window = nullptr;
        Globals::dvdMode = false;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_net.reset();
    }

    // The file's rules: every item in order (a title twice is listed twice and both
    // read the later item), the first splash at any depth, a plain-text
    // description reads empty, audio below "assets" only.
    void readsTheFile()
    {
        GlossaryFile file;
        file.read(dataPath(QStringLiteral("glossary/glossary.xml")));
        QCOMPARE(file.titles(), QStringList({"Perché", "PERCHE", "Energia", "Roma", "Roma", "", "Èra"}));
        QVERIFY(file.hasSplash());
        QCOMPARE(file.splashText(), QStringLiteral("<p>Le parole della <b>storia</b>.</p>"));
        QCOMPARE(file.description(QStringLiteral("Energia")), QString());
        QCOMPARE(file.description(QStringLiteral("Roma")), QStringLiteral("<p>La seconda Roma.</p>"));
        QCOMPARE(file.audioFile(QStringLiteral("Roma")), QStringLiteral("roma2.mp3"));
        QCOMPARE(file.description(QString()), QStringLiteral("<p>Una voce senza titolo.</p>"));
        QCOMPARE(file.audioFile(QStringLiteral("Perché")), QStringLiteral("sub/perche.mp3"));
        QCOMPARE(file.audioFile(QStringLiteral("PERCHE")), QString());
        // A file that climbs out of the assets folder gives the entry no audio.
        QCOMPARE(file.audioFile(QStringLiteral("Èra")), QString());

        // Missing or malformed: nothing, no splash.
        QTemporaryDir dir;
        file.read(dir.filePath(QStringLiteral("glossary.xml")));
        QVERIFY(file.titles().isEmpty());
        QVERIFY(!file.hasSplash());
        QVERIFY(writeBytes(dir.filePath(QStringLiteral("broken.xml")),
                           "<glossario><splash><![CDATA[x]]></splash><item titolo=\"A\"></glossario"));
        file.read(dir.filePath(QStringLiteral("broken.xml")));
        QVERIFY(file.titles().isEmpty());
        QVERIFY(!file.hasSplash());
    }

    // The index keeps the titles that begin with the filter, lower-case accents
    // made plain and case ignored; in the file's order.
    void filtersTheIndex_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("empty") << "" << QStringList{"Perché", "PERCHE", "Energia", "Roma", "Roma", "", "Èra"};
        QTest::newRow("plain") << "perche" << QStringList{"Perché", "PERCHE"};
        QTest::newRow("accented") << "Perché" << QStringList{"Perché", "PERCHE"};
        QTest::newRow("accent alone") << "è" << QStringList{"Energia"};
        QTest::newRow("inside a title") << "ergia" << QStringList{};
        QTest::newRow("upper-case accent stays") << "e" << QStringList{"Energia"};
    }
    void filtersTheIndex()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, titles);
        m_window->parseGlossary(dataPath(QStringLiteral("glossary/glossary.xml")));
        child<QLineEdit>("searchEdit")->setText(QStringLiteral("zz"));
        QVERIFY(shownTitles(*m_window).isEmpty());
        child<QLineEdit>("searchEdit")->setText(filter);
        QCOMPARE(shownTitles(*m_window), titles);
    }

    // An entry's text shows the pictures written into it and those of the
    // glossary's folder; the document has no base folder of its own.
    void picturesOfTheGlossary_data()
    {
        QTest::addColumn<QString>("html");
        QTest::newRow("written into the text")
            << QStringLiteral("<img src=\"data:image/png;base64,%1\">")
                   .arg(QString::fromLatin1(pngBytes(Qt::green, QSize(40, 40)).toBase64()));
        QTest::newRow("beside the file") << QStringLiteral("<img src=\"verde.png\">");
        QTest::newRow("in a subfolder") << QStringLiteral("<img src=\"immagini/verde.png\">");
        QTest::newRow("its own absolute path") << QStringLiteral("<img src=\"%GLOSSARY%/verde.png\">");
        QTest::newRow("style sheet beside the file")
            << QStringLiteral("<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"verde.css\"></head>"
                              "<body><p>testo testo testo</p></body></html>");
    }
    void picturesOfTheGlossary()
    {
        QFETCH(QString, html);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("glossario"));
        QVERIFY(writeBytes(folder + QStringLiteral("/verde.png"), pngBytes(Qt::green, QSize(40, 40))));
        QVERIFY(writeBytes(folder + QStringLiteral("/immagini/verde.png"), pngBytes(Qt::green, QSize(40, 40))));
        QVERIFY(writeBytes(folder + QStringLiteral("/verde.css"), "p { background-color: #00ff00; }"));
        QVERIFY(writeBytes(folder + QStringLiteral("/glossary.xml"),
                           entriesXml({html.replace(QStringLiteral("%GLOSSARY%"), folder)})));
        m_window->parseGlossary(folder + QStringLiteral("/glossary.xml"));
        m_window->fillItemPage(QStringLiteral("0"));
        auto* text = child<QTextEdit>("textEdit");
        QVERIFY(text->document()->baseUrl().isEmpty());
        QVERIFY(pixelsLike(text->viewport()->grab().toImage(), Qt::green) > 100);
    }

    // The pictures of an entry are held while it shows: the next entry's text lets
    // them go, and the entry shown again reads its picture as it is now.
    void picturesGoWithTheirEntry()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("glossario"));
        QVERIFY(writeBytes(folder + QStringLiteral("/a.png"), pngBytes(Qt::green, QSize(40, 40))));
        QVERIFY(writeBytes(folder + QStringLiteral("/b.png"), pngBytes(Qt::red, QSize(40, 40))));
        QVERIFY(writeBytes(folder + QStringLiteral("/glossary.xml"),
                           entriesXml({QStringLiteral("<img src=\"a.png\">"), QStringLiteral("<img src=\"b.png\">")})));
        m_window->parseGlossary(folder + QStringLiteral("/glossary.xml"));
        auto* text = child<QTextEdit>("textEdit");
        m_window->fillItemPage(QStringLiteral("0"));
        QVERIFY(pixelsLike(text->viewport()->grab().toImage(), Qt::green) > 100);
        m_window->fillItemPage(QStringLiteral("1"));
        QCOMPARE(pixelsLike(text->viewport()->grab().toImage(), Qt::green), 0);
        QVERIFY(writeBytes(folder + QStringLiteral("/a.png"), pngBytes(Qt::red, QSize(40, 40))));
        m_window->fillItemPage(QStringLiteral("0"));
        const QImage shown = text->viewport()->grab().toImage();
        QVERIFY(pixelsLike(shown, Qt::red) > 100);
        QCOMPARE(pixelsLike(shown, Qt::green), 0);
    }

    // A hostile entry reads no file outside the glossary's folder, no device and no
    // file past the size bound, whatever way its text names them: what it names
    // shows as nothing (the file outside is all red).
    void entryReadsNothingOutside_data()
    {
        QTest::addColumn<QString>("html");
        QTest::newRow("absolute path") << QStringLiteral("<img src=\"%OUT%/segreto.png\">");
        QTest::newRow("file address") << QStringLiteral("<img src=\"file://%OUT%/segreto.png\">");
        QTest::newRow("climbing out") << QStringLiteral("<img src=\"../fuori/segreto.png\">");
        QTest::newRow("link out of the folder") << QStringLiteral("<img src=\"collegamento.png\">");
        QTest::newRow("table background")
            << QStringLiteral("<table background=\"%OUT%/segreto.png\" width=\"100%\" height=\"60\">"
                              "<tr><td>testo</td></tr></table>");
        QTest::newRow("style background")
            << QStringLiteral("<p style=\"background-image: url(%OUT%/segreto.png)\">testo testo testo</p>");
        QTest::newRow("style sheet") << QStringLiteral(
            "<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"%OUT%/segreto.css\"></head>"
            "<body><p>testo testo testo</p></body></html>");
        QTest::newRow("style sheet through a link")
            << QStringLiteral("<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"foglio.css\"></head>"
                              "<body><p>testo testo testo</p></body></html>");
        QTest::newRow("endless device") << QStringLiteral("<p>testo</p><img src=\"/dev/zero\">");
        QTest::newRow("endless device address") << QStringLiteral("<p>testo</p><img src=\"file:///dev/zero\">");
        QTest::newRow("picture too large") << QStringLiteral("<img src=\"enorme.png\">");
        QTest::newRow("file too large") << QStringLiteral("<img src=\"pesante.png\">");
        QTest::newRow("network address") << QStringLiteral("<img src=\"http://127.0.0.1:9/segreto.png\">");
    }
    void entryReadsNothingOutside()
    {
        QFETCH(QString, html);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("glossario"));
        const QString outside = dir.filePath(QStringLiteral("fuori"));
        QVERIFY(writeBytes(outside + QStringLiteral("/segreto.png"), pngBytes(Qt::red, QSize(60, 60))));
        QVERIFY(
            writeBytes(outside + QStringLiteral("/segreto.css"), "p { color: #ff0000; background-color: #ff0000; }"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::link(outside + QStringLiteral("/segreto.png"), folder + QStringLiteral("/collegamento.png")));
        QVERIFY(QFile::link(outside + QStringLiteral("/segreto.css"), folder + QStringLiteral("/foglio.css")));
        QVERIFY(writeBytes(folder + QStringLiteral("/enorme.png"), pngBytes(Qt::red, QSize(5000, 30))));
        QVERIFY(
            writeBytes(folder + QStringLiteral("/pesante.png"),
                       pngBytes(Qt::red, QSize(60, 60)) + QByteArray(pgr::GuardedTextDocument::kMaxFileBytes, '\0')));
        QVERIFY(writeBytes(folder + QStringLiteral("/glossary.xml"),
                           entriesXml({html.replace(QStringLiteral("%OUT%"), outside)})));
        m_window->parseGlossary(folder + QStringLiteral("/glossary.xml"));
        m_window->fillItemPage(QStringLiteral("0"));
        QCOMPARE(page(), 2);
        const QImage shown = child<QTextEdit>("textEdit")->viewport()->grab().toImage();
        QCOMPARE(pixelsLike(shown, Qt::red), 0);
    }

    // The glossary's title, its introduction and its entries' titles are labels,
    // which read what their text names themselves: a picture outside the
    // glossary's folder or an endless device named there is never read (the
    // window shows no red, the program goes on); the introduction still shows a
    // picture of the folder.
    void labelsReadNothingOutside_data() { addRefusedRows("html"); }
    void labelsReadNothingOutside()
    {
        QFETCH(QString, html);
        const QString folder = bookFolder(m_volume.getIsbn()) + QStringLiteral("/ostile");
        HostilePictures pictures(folder);
        html = pictures.named(html);
        pgr::VolumeResource record = addGlossary(QStringLiteral("ostile"), QStringLiteral("Ostile ") + html);
        record.setReady(true);
        QVERIFY(record.save());
        const QString splash = pictures.insideText() + html;
        QVERIFY(writeBytes(folder + QStringLiteral("/glossary.xml"),
                           "<glossario><splash><![CDATA[" + splash.toUtf8() + "]]></splash><item titolo=\"" +
                               html.toHtmlEscaped().toUtf8() +
                               "\"><descrizione><![CDATA[testo]]></descrizione></item>"
                               "</glossario>"));
        m_window->openGlossary(m_volume.getId(), QStringLiteral("ostile"));
        QCOMPARE(page(), 0);
        QVERIFY(enterShown());
        const QImage splashShown = m_screen->grab().toImage();
        QCOMPARE(pixelsLike(splashShown, Qt::red), 0);
        QVERIFY(pixelsLike(splashShown, Qt::green) > 100);
        m_window->fillItemPage(html);
        QCOMPARE(page(), 2);
        QCOMPARE(pixelsLike(m_screen->grab().toImage(), Qt::red), 0);
    }

    // A file of items nested in one another far deeper than any glossary is
    // refused at once (the tree's searches took minutes); one nested a little is
    // read whole.
    void deeplyNestedFile_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("titles");
        QTest::newRow("nested a little") << 60 << 60;
        QTest::newRow("700 KB of nesting") << 11000 << 0;
    }
    void deeplyNestedFile()
    {
        QFETCH(int, depth);
        QFETCH(int, titles);
        QByteArray xml = "<glossario><splash><![CDATA[x]]></splash>";
        for (int i = 0; i < depth; ++i)
            xml += "<item titolo=\"t\"><descrizione><![CDATA[d]]></descrizione>";
        xml += QByteArray("</item>").repeated(depth) + "</glossario>";
        QTemporaryDir dir;
        QVERIFY(writeBytes(dir.filePath(QStringLiteral("glossary.xml")), xml));
        GlossaryFile file;
        pgr::test::WorkClock clock;
        file.read(dir.filePath(QStringLiteral("glossary.xml")));
        // Generous: the whole file took half a minute before it was bounded.
        QVERIFY2(clock.elapsed() < pgr::test::hangBoundMs(5000), qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(file.titles().size(), titles);
        QCOMPARE(file.hasSplash(), titles > 0);
    }

    // The whole introduction can be read: the window grows to it (downwards, and up
    // where the reading screen ends first), and past the screen's height it scrolls.
    // A window opened hidden (as the reading screen builds it) grows when it shows.
    void introductionReadsWhole_data()
    {
        QTest::addColumn<int>("sentences");
        QTest::addColumn<int>("screenHeight");
        QTest::addColumn<bool>("shownFirst");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("short: the built size") << 0 << 700 << true << false;
        QTest::newRow("long: taller") << 4 << 700 << true << false;
        QTest::newRow("long, opened hidden") << 4 << 700 << false << false;
        QTest::newRow("long, low on the screen") << 4 << 660 << true << false;
        QTest::newRow("longer than the screen") << 40 << 560 << true << true;
    }
    void introductionReadsWhole()
    {
        QFETCH(int, sentences);
        QFETCH(int, screenHeight);
        QFETCH(bool, shownFirst);
        QFETCH(bool, scrolls);
        m_screen->resize(1000, screenHeight);
        m_window->move(m_window->x(), 150);
        addGlossary(QStringLiteral("storia"), QStringLiteral("Storia"));
        const QString folder = bookFolder(m_volume.getIsbn()) + QStringLiteral("/storia");
        const QByteArray sentence = "Una introduzione che spiega come leggere il glossario. ";
        QVERIFY(writeBytes(
            folder + QStringLiteral("/glossary.xml"),
            entriesXml({QStringLiteral("<p>voce</p>")}, "<p>" + sentence.repeated(sentences) + "ultima parola.</p>")));
        Globals::dvdMode = true;
        if (!shownFirst)
            m_window->hide();
        m_window->openGlossary(m_volume.getId(), QStringLiteral("storia"));
        m_window->show();
        QVERIFY(enterShown());
        auto* scroll = child<QScrollArea>("subtitleScroll");
        auto* label = child<QLabel>("subtitleLabel");
        QTRY_VERIFY(label->isVisible());
        m_window->layout()->activate();
        QVERIFY(m_screen->rect().contains(m_window->geometry()));
        QVERIFY(m_window->height() >= 200);
        if (sentences == 0)
            QCOMPARE(m_window->height(), 200);
        // The introduction's whole height lies in its area, or the area scrolls to it.
        QTRY_VERIFY2(
            label->height() >= label->heightForWidth(label->width()),
            qPrintable(QStringLiteral("%1 of %2").arg(label->height()).arg(label->heightForWidth(label->width()))));
        QScrollBar* bar = scroll->verticalScrollBar();
        QTRY_VERIFY2((bar->maximum() > 0) == scrolls && bar->isVisible() == scrolls,
                     qPrintable(QStringLiteral("window %1 high, the introduction scrolls by %2 in %3")
                                    .arg(m_window->height())
                                    .arg(bar->maximum())
                                    .arg(scroll->viewport()->height())));
        if (scrolls)
            QCOMPARE(m_window->height(), screenHeight - 20);
        bar->setValue(bar->maximum());
        const QRect shown(scroll->viewport()->mapTo(m_window, QPoint(0, 0)), scroll->viewport()->size());
        const QPoint end = label->mapTo(m_window, QPoint(0, label->height() - 1));
        QVERIFY2(shown.contains(QPoint(shown.center().x(), end.y())), qPrintable(QString::number(end.y())));
        keepPicture(m_screen->grab().toImage(), QStringLiteral("glossary-introduction-") + QTest::currentDataTag());
    }

    // A title wider than the header's room widens the window to the left, its right edge
    // staying, until the title shows whole; never past the reading screen.
    void titleShowsWhole_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("screenWidth");
        QTest::addColumn<bool>("whole");
        QTest::newRow("short") << QStringLiteral("Storia") << 1000 << true;
        QTest::newRow("long") << QStringLiteral("Glossario di scienze della Terra e dell'universo") << 1000 << true;
        QTest::newRow("longer than the screen") << QStringLiteral("Glossario ").repeated(12) << 600 << false;
    }
    void titleShowsWhole()
    {
        QFETCH(QString, title);
        QFETCH(int, screenWidth);
        QFETCH(bool, whole);
        m_screen->resize(screenWidth, 700);
        m_window->move(screenWidth - m_window->width() - 60, 50);
        const int right = m_window->geometry().right();
        addGlossary(QStringLiteral("storia"), title);
        placeOnDisk(QStringLiteral("storia"));
        Globals::dvdMode = true;
        m_window->openGlossary(m_volume.getId(), QStringLiteral("storia"));
        m_window->layout()->activate();
        auto* label = child<QLabel>("titleLabel");
        QCOMPARE(label->width() >= label->sizeHint().width(), whole);
        QVERIFY(m_window->width() >= 250);
        QVERIFY(m_screen->rect().contains(m_window->geometry()));
        if (whole)
            QCOMPARE(m_window->geometry().right(), right);
        keepPicture(m_screen->grab().toImage(), QStringLiteral("glossary-title-") + QString::number(title.size()));
    }

    // An entry or a splash whose HTML nests 38,000 bold levels (266 KB) is not shown (its
    // layout took 20 s); the other entries, and texts nested as a glossary's may be, are.
    void deeplyNestedText_data()
    {
        QTest::addColumn<int>("levels");
        QTest::newRow("38,000 bold levels") << 38000;
        QTest::newRow("50 bold levels") << 50;
    }
    void deeplyNestedText()
    {
        QFETCH(int, levels);
        const QString deep =
            QStringLiteral("<b>").repeated(levels) + QStringLiteral("parola") + QStringLiteral("</b>").repeated(levels);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("glossary.xml"));
        QVERIFY(writeBytes(path, entriesXml({QStringLiteral("<p>breve</p>"), deep}, deep.toUtf8())));
        GlossaryFile file;
        file.read(path);
        QCOMPARE(file.titles(), (QStringList{"0", "1"}));
        QCOMPARE(file.description(QStringLiteral("0")), QStringLiteral("<p>breve</p>"));
        QCOMPARE(file.description(QStringLiteral("1")), levels > 64 ? QString() : deep);
        QVERIFY(file.hasSplash());
        QCOMPARE(file.splashText(), levels > 64 ? QString() : deep);

        m_window->parseGlossary(path);
        m_window->fillItemPage(QStringLiteral("1"));
        QCOMPARE(page(), 2);
        QCOMPARE(child<QTextEdit>("textEdit")->toPlainText(), levels > 64 ? QString() : QStringLiteral("parola"));
        m_window->fillItemPage(QStringLiteral("0"));
        QCOMPARE(child<QTextEdit>("textEdit")->toPlainText(), QStringLiteral("breve"));
    }

    // Small hostile texts as the window meets them: as the glossary's title (from its
    // record), its introduction, an entry's title and an entry. Those Qt would lay out
    // for seconds (nested tables, list items in paragraphs, tags with a blank...) are
    // not shown: the titles, the introduction and the entry stay empty; texts of the
    // same size that lay out at once are shown. Each step is over in a moment (the
    // bound guards against a hang: 21.7 s before).
    void hostileTextsInTheWindow_data() { addDeepHtmlRows(); }
    void hostileTextsInTheWindow()
    {
        QFETCH(QString, html);
        QFETCH(bool, shown);
        pgr::VolumeResource record = addGlossary(QStringLiteral("ostile"), html);
        record.setReady(true);
        QVERIFY(record.save());
        const QString folder = bookFolder(m_volume.getIsbn()) + QStringLiteral("/ostile");
        QVERIFY(writeBytes(folder + QStringLiteral("/glossary.xml"),
                           "<glossario><splash><![CDATA[" + html.toUtf8() +
                               "]]></splash><item titolo=\"voce\"><descrizione><![CDATA[" + html.toUtf8() +
                               "]]></descrizione></item><item titolo=\"" + html.toHtmlEscaped().toUtf8() +
                               "\"><descrizione><![CDATA[testo]]></descrizione></item></glossario>"));
        pgr::test::WorkClock clock;
        const auto step = [&clock](const char* what) {
            const qint64 ms = clock.restart();
            return ms < pgr::test::hangBoundMs() ? QByteArray()
                                                 : QByteArray(what) + " took " + QByteArray::number(ms) + " ms";
        };
        clock.start();
        m_window->openGlossary(m_volume.getId(), QStringLiteral("ostile"));
        m_screen->grab();
        const QByteArray opening = step("the title and the introduction");
        QVERIFY2(opening.isEmpty(), opening.constData());
        QCOMPARE(page(), 0);
        // A label reads the first few pages of a text.
        const qsizetype most = pgr::GuardedTextDocument::kMaxShownLength;
        const QString title = QStringLiteral("<b>") + html + QStringLiteral("</b>");
        for (const char* label : {"titleLabel", "innerTitleLabel"}) {
            const QString text = child<QLabel>(label)->text();
            QVERIFY2(shown ? handedOnWithin(text, title, most) : text.isEmpty(), label);
        }
        QVERIFY(shown ? handedOnWithin(subtitle(), html, most) : subtitle().isEmpty());

        clock.restart();
        m_window->fillItemPage(QStringLiteral("voce"));
        m_screen->grab();
        const QByteArray entry = step("the entry");
        QVERIFY2(entry.isEmpty(), entry.constData());
        QCOMPARE(page(), 2);
        const QString words = child<QTextEdit>("textEdit")->toPlainText();
        QCOMPARE(words.isEmpty(), !shown || !html.contains(QStringLiteral("parola")));
        keepPicture(
            m_screen->grab().toImage(),
            QStringLiteral("glossary-deep-") +
                QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression(QStringLiteral("\\W+")), "-"));

        clock.restart();
        m_window->fillItemPage(html);
        m_screen->grab();
        const QByteArray entryTitle = step("the entry's title");
        QVERIFY2(entryTitle.isEmpty(), entryTitle.constData());
        const QString name = child<QLabel>("itemNameLabel")->text();
        QVERIFY(shown ? handedOnWithin(name, html, most) : name.isEmpty());
        QCOMPARE(child<QTextEdit>("textEdit")->toPlainText(), QStringLiteral("testo"));
    }

    // Texts that held the window for minutes, or for good, when Qt read them as written (a
    // block past the height where Qt's layout loops, costly selectors, long lists, a sheet of
    // the glossary's linked under 2,700 spellings) as its introduction and as an entry: each
    // shows in a moment, within a bound of memory, with its words.
    void rewrittenTextsInTheWindow_data()
    {
        QTest::addColumn<QString>("html");
        for (const auto& [name, html] : rewrittenTextRows(QStringLiteral("stile.css")))
            QTest::newRow(qPrintable(name)) << html;
    }
    void rewrittenTextsInTheWindow()
    {
        QFETCH(QString, html);
        pgr::VolumeResource record = addGlossary(QStringLiteral("riscritto"), QStringLiteral("Riscritto"));
        record.setReady(true);
        QVERIFY(record.save());
        const QString folder = bookFolder(m_volume.getIsbn()) + QStringLiteral("/riscritto");
        QVERIFY(writeBytes(folder + QStringLiteral("/stile.css"), largeStyleSheet()));
        QVERIFY(writeBytes(folder + QStringLiteral("/glossary.xml"),
                           "<glossario><splash><![CDATA[" + html.toUtf8() +
                               "]]></splash><item titolo=\"voce\"><descrizione><![CDATA[" + html.toUtf8() +
                               "]]></descrizione></item></glossario>"));
        StepMemory memory;
        WorkClock clock;
        m_window->openGlossary(m_volume.getId(), QStringLiteral("riscritto"));
        m_screen->grab();
        QVERIFY2(clock.elapsed() < hostileTextBoundMs(), qPrintable(QString::number(clock.elapsed())));
        QTextDocument subtitleRead;
        subtitleRead.setHtml(subtitle());
        QVERIFY2(subtitleRead.toPlainText().contains(QLatin1String("parola")), qPrintable(subtitle().left(200)));
        clock.restart();
        m_window->fillItemPage(QStringLiteral("voce"));
        m_screen->grab();
        QVERIFY2(clock.elapsed() < hostileTextBoundMs(), qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(memory.peakMb() < memoryBoundMb(), qPrintable(QString::number(memory.peakMb())));
        QVERIFY(child<QTextEdit>("textEdit")->toPlainText().contains(QLatin1String("parola")));
        QVERIFY(child<QTextEdit>("textEdit")->document()->size().height() < (1 << 22));
    }

    // A short text leaves the window at least 250 high and unbounded; a long one
    // bounds it between the text's height and 80 more (at most 500) and 500.
    void entryHeights()
    {
        QTemporaryDir dir;
        const QString longText =
            QStringLiteral("<p>") + QStringLiteral("parola ").repeated(60) + QStringLiteral("</p>");
        const QString veryLong =
            QStringLiteral("<p>") + QStringLiteral("parola ").repeated(600) + QStringLiteral("</p>");
        const QByteArray xml = "<g><item titolo=\"corta\"><descrizione><![CDATA[<p>breve</p>]]></descrizione></item>"
                               "<item titolo=\"lunga\"><descrizione><![CDATA[" +
                               longText.toUtf8() +
                               "]]></descrizione></item><item titolo=\"lunghissima\"><descrizione><![CDATA[" +
                               veryLong.toUtf8() + "]]></descrizione></item></g>";
        QVERIFY(writeBytes(dir.filePath(QStringLiteral("g.xml")), xml));
        m_window->parseGlossary(dir.filePath(QStringLiteral("g.xml")));

        m_window->fillItemPage(QStringLiteral("corta"));
        QCOMPARE(page(), 2);
        QCOMPARE(m_window->minimumHeight(), 250);
        QCOMPARE(m_window->maximumHeight(), QWIDGETSIZE_MAX);
        QVERIFY(m_window->height() >= 250);

        m_window->fillItemPage(QStringLiteral("lunga"));
        QTextDocument* document = child<QTextEdit>("textEdit")->document();
        const int h = qRound(document->size().height());
        QVERIFY2(h > 125 && h < 421, qPrintable(QString::number(h)));
        QCOMPARE(m_window->minimumHeight(), h + 80);
        QCOMPARE(m_window->maximumHeight(), 500);
        QCOMPARE(m_window->height(), h + 80);

        m_window->fillItemPage(QStringLiteral("lunghissima"));
        QCOMPARE(m_window->minimumHeight(), 500);
        QCOMPARE(m_window->maximumHeight(), 500);
        // An entry without a description shows the placeholder.
        m_window->fillItemPage(QStringLiteral("nessuna"));
        QCOMPARE(child<QTextEdit>("textEdit")->toPlainText(), QString());
        QCOMPARE(child<QTextEdit>("textEdit")->placeholderText(), QStringLiteral("In caricamento..."));
    }

    // The sample book's glossary is on disk: its splash with "ENTRA", the index,
    // an entry and its audio.
    void opensAGlossaryOnDisk()
    {
        QSignalSpy audio(m_window, &GlossaryViewWidget::openAudioPlayer);
        m_window->openGlossary(m_volume.getId(), QStringLiteral("glossario"));
        QCOMPARE(page(), 0);
        QCOMPARE(child<QLabel>("titleLabel")->text(), QStringLiteral("<b>Glossario di scienze</b>"));
        QVERIFY(enterShown());
        QCOMPARE(child<QPushButton>("enterButton")->text(), QStringLiteral("ENTRA"));
        QVERIFY(subtitle().contains(QStringLiteral("glossario")));
        keepPicture(m_screen->grab().toImage(), QStringLiteral("glossary-splash"));

        QTest::mouseClick(child<QPushButton>("enterButton"), Qt::LeftButton);
        QCOMPARE(page(), 1);
        QVERIFY(!shownTitles(*m_window).isEmpty());
        keepPicture(m_screen->grab().toImage(), QStringLiteral("glossary-index"));
        auto* list = child<QListView>("listView");
        // Only a click opens an entry; the keyboard moves the selection.
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(page(), 1);
        const QModelIndex first = list->model()->index(0, 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(first).center());
        QCOMPARE(page(), 2);
        const QString title = first.data().toString();
        QCOMPARE(child<QLabel>("itemNameLabel")->text(), title);
        keepPicture(m_screen->grab().toImage(), QStringLiteral("glossary-entry"));
        const QString file = m_window->glossary().audioFile(title);
        QCOMPARE(child<QPushButton>("ttsButton")->isVisibleTo(m_window), !file.isEmpty());
        if (!file.isEmpty()) {
            QTest::mouseClick(child<QPushButton>("ttsButton"), Qt::LeftButton);
            QCOMPARE(audio.count(), 1);
            QCOMPARE(audio.first().at(0).toString(),
                     bookFolder(m_volume.getIsbn()) + QStringLiteral("/glossario/assets/") + file);
            QCOMPARE(audio.first().at(1).toString(), title);
        }
        QTest::mouseClick(child<QPushButton>("backButton"), Qt::LeftButton);
        QCOMPARE(page(), 1);

        QSignalSpy closed(m_window, &GlossaryViewWidget::glossaryClosed);
        QTest::mouseClick(child<QPushButton>("closeButton"), Qt::LeftButton);
        QCOMPARE(closed.count(), 1);
    }

    // An unknown name changes nothing; a glossary whose names are not plain is
    // never read.
    void unknownAndUnsafeGlossaries()
    {
        m_window->openGlossary(m_volume.getId(), QStringLiteral("nessuno"));
        QCOMPARE(page(), 0);
        QCOMPARE(child<QLabel>("titleLabel")->text(), QStringLiteral("Titolo Glossario"));

        pgr::VolumeResource outside =
            addGlossary(QStringLiteral("fuori"), QStringLiteral("Fuori"), QStringLiteral("../fuori.zip"));
        outside.setReady(true);
        QVERIFY(outside.save());
        m_window->openGlossary(m_volume.getId(), QStringLiteral("fuori"));
        QVERIFY(m_window->descriptionPath().isEmpty());
        QCOMPARE(page(), 1);
        QVERIFY(shownTitles(*m_window).isEmpty());
    }

    // A glossary that is not on disk comes from the server behind a spinner, then
    // opens on its splash; its audio lies in its archive's "assets".
    void downloadsAMissingGlossary()
    {
        addGlossary(QStringLiteral("storia"), QStringLiteral("Glossario di storia"));
        m_net->books.addFile(m_volume.getIsbn(), QStringLiteral("storia.zip"), glossaryZip(QStringLiteral("storia")));
        m_window->openGlossary(m_volume.getId(), QStringLiteral("storia"));
        QCOMPARE(page(), 0);
        QVERIFY(spinnerShown());
        QVERIFY(!enterShown());
        QCOMPARE(subtitle(), QStringLiteral("Download in corso."));
        keepPicture(m_screen->grab().toImage(), QStringLiteral("glossary-download"));
        QTRY_VERIFY_WITH_TIMEOUT(enterShown(), 10000);
        QVERIFY(!spinnerShown());
        QCOMPARE(subtitle(), QStringLiteral("<p>Le parole della <b>storia</b>.</p>"));
        QVERIFY(isReady(QStringLiteral("storia")));
        QCOMPARE(m_window->audioPath(QStringLiteral("sub/perche.mp3")),
                 bookFolder(m_volume.getIsbn()) + QStringLiteral("/storia/assets/sub/perche.mp3"));
    }

    // A failed download says so and leaves the record not ready.
    void failedDownload()
    {
        addGlossary(QStringLiteral("storia"), QStringLiteral("Glossario di storia"));
        m_net->books.fail(m_volume.getIsbn(), QStringLiteral("storia.zip"), 500);
        m_window->openGlossary(m_volume.getId(), QStringLiteral("storia"));
        QTRY_COMPARE_WITH_TIMEOUT(subtitle(), QStringLiteral("Errore in download."), 10000);
        QVERIFY(!spinnerShown());
        QVERIFY(!enterShown());
        QCOMPARE(page(), 0);
        QVERIFY(!isReady(QStringLiteral("storia")));
        keepPicture(m_screen->grab().toImage(), QStringLiteral("glossary-download-error"));
    }

    // The disc edition reads the files of a record that is not marked ready.
    void discEditionReadsFromDisk()
    {
        addGlossary(QStringLiteral("storia"), QStringLiteral("Glossario di storia"));
        placeOnDisk(QStringLiteral("storia"));
        Globals::dvdMode = true;
        m_window->openGlossary(m_volume.getId(), QStringLiteral("storia"));
        QVERIFY(enterShown());
        QVERIFY(!spinnerShown());
        QCOMPARE(m_window->glossary().titles().size(), 7);
        QCOMPARE(m_net->books.requestCount(m_volume.getIsbn(), QStringLiteral("storia.zip")), 0);
    }

    // Two downloads in one window: each marks its own record; only the glossary on
    // show is set up.
    void twoDownloadsInOneWindow()
    {
        addGlossary(QStringLiteral("storia"), QStringLiteral("Glossario di storia"));
        addGlossary(QStringLiteral("geo"), QStringLiteral("Glossario di geografia"));
        const QString isbn = m_volume.getIsbn();
        m_net->servers.main.answer("GET", m_net->books.resourcePath(isbn, QStringLiteral("storia.zip")),
                                   CannedAnswer::held());
        m_net->books.addFile(isbn, QStringLiteral("geo.zip"), glossaryZip(QStringLiteral("geo")));

        m_window->openGlossary(m_volume.getId(), QStringLiteral("storia"));
        QTRY_COMPARE_WITH_TIMEOUT(m_net->servers.main.heldCount(), 1, 10000);
        m_window->openGlossary(m_volume.getId(), QStringLiteral("geo"));
        QTRY_VERIFY_WITH_TIMEOUT(isReady(QStringLiteral("geo")), 10000);
        QTRY_VERIFY(enterShown());
        QVERIFY(!isReady(QStringLiteral("storia")));
        QCOMPARE(m_window->resource().getName(), QStringLiteral("geo"));

        m_net->servers.main.releaseHeld(CannedAnswer::raw(glossaryZip(QStringLiteral("storia")), "application/zip"));
        QTRY_VERIFY_WITH_TIMEOUT(isReady(QStringLiteral("storia")), 10000);
        QCOMPARE(m_window->resource().getName(), QStringLiteral("geo"));
        QCOMPARE(child<QLabel>("titleLabel")->text(), QStringLiteral("<b>Glossario di geografia</b>"));
        QVERIFY(isReady(QStringLiteral("geo")));
        QVERIFY(!spinnerShown());
    }

    // A drag on a free part moves the window; one from the lower right corner
    // resizes it; one from the top left pixel does nothing.
    void movesAndResizes()
    {
        const QPoint start = m_window->pos();
        QWidget* title = child<QLabel>("titleLabel");
        const QPoint grip = title->mapTo(m_window, QPoint(5, 5));
        QTest::mousePress(m_window, Qt::LeftButton, {}, grip);
        QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(-30, 20)),
                         m_window->mapToGlobal(QPointF(grip + QPoint(-30, 20))), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(m_window, &move);
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, grip + QPoint(-30, 20));
        QCOMPARE(m_window->pos(), start + QPoint(-30, 20));

        const QSize size = m_window->size();
        const QPoint corner(m_window->width() - 3, m_window->height() - 3);
        QTest::mousePress(m_window, Qt::LeftButton, {}, corner);
        QMouseEvent grow(QEvent::MouseMove, QPointF(corner + QPoint(40, 30)),
                         m_window->mapToGlobal(QPointF(corner + QPoint(40, 30))), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(m_window, &grow);
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, corner + QPoint(40, 30));
        QCOMPARE(m_window->size(), size + QSize(40, 30));

        // (QTest takes a null point for the centre, so the press is sent by hand.)
        const QPoint before = m_window->pos();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(0, 0), m_window->mapToGlobal(QPointF(0, 0)), Qt::LeftButton,
                          Qt::LeftButton, {});
        QApplication::sendEvent(m_window, &press);
        QMouseEvent still(QEvent::MouseMove, QPointF(50, 50), m_window->mapToGlobal(QPointF(50, 50)), Qt::NoButton,
                          Qt::LeftButton, {});
        QApplication::sendEvent(m_window, &still);
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, QPoint(50, 50));
        QCOMPARE(m_window->pos(), before);
    }
};

int main(int argc, char** argv)
{
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    QApplication app(argc, argv);
    TestGlossary test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_glossary.moc"
