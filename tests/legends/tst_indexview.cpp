/*
 * Opens rows of AutomaticIndexView over the store that IndexBook fills and checks which request
 * comes out: audio, map, page item or a report of missing files. makeView() attaches a spy to each
 * of those four signals, and open() takes row numbers in the model's order: 0 is the header, 1 the
 * first unit, 2 its first entry. Whether a test first puts the asset file in place decides between
 * opening and reporting. The later tests read the QML list through item names that end in the row
 * number. The store, the map importer and the disc flag are shared by the process, so cleanup()
 * resets them after each test.
 */
#include "content/unitconfig.h"
#include "foundation/globals.h"
#include "legends/automaticindexmodel.h"
#include "legends/automaticindexview.h"
#include "legends/mapimporter.h"
#include "tests/legends/indexfixture.h"
#include "tests/support/hostiletext.h"
#include "tests/support/qmlitems.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWidget>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <quazip.h>
#include <quazipfile.h>

using pgr::test::IndexBook;
using pgr::test::qmlItemNamed;
using pgr::test::SampleBook;

namespace {

// Imports every archive as the map "imported-<pgrid>".
class StandInImporter : public pgr::MapImporter
{
public:
    // Touches no file: the returned name shows that the answer reached the map request, and the
    // recorded call that the view got as far as importing.
    QString importSME(const QString& path, const QString& isbn, const QString& pgrid) override
    {
        calls.append({path, isbn, pgrid});
        return QStringLiteral("imported-") + pgrid;
    }
    // One entry per call, in the order path, isbn, pgrid.
    QList<QStringList> calls;
};

} // namespace

// The automatic index window: what a click on each kind of entry asks for, what it
// reports missing, and the QML list it shows.
class TestIndexView : public QObject
{
    Q_OBJECT

    IndexBook m_book;
    std::unique_ptr<AutomaticIndexView> m_view;
    // Set by makeView() only. A test that builds its view by hand must not use them, nor emitted()
    // or missingNames().
    std::unique_ptr<QSignalSpy> m_audio, m_maps, m_items, m_missing;

    // The upper-case type becomes the header's title. A test that needs other store contents must
    // set them before calling this, since the view is initialised here.
    void makeView(const QString& type, int width = 1200)
    {
        m_view = std::make_unique<AutomaticIndexView>();
        m_view->resize(width, 600);
        // The spies are attached before init(), so a signal sent while the view loads would be
        // counted as well.
        m_audio = std::make_unique<QSignalSpy>(m_view.get(), &AutomaticIndexInterface::openAudioRequested);
        m_maps = std::make_unique<QSignalSpy>(m_view.get(), &AutomaticIndexInterface::mapRequested);
        m_items = std::make_unique<QSignalSpy>(m_view.get(), &AutomaticIndexInterface::openPageItemRequested);
        m_missing = std::make_unique<QSignalSpy>(m_view.get(), &AutomaticIndexInterface::resource404NotFound);
        m_view->init(type, type.toUpper());
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }
    // The sum over all four signals: a result of 1 together with one spy holding 1 proves that the
    // click asked for nothing else.
    int emitted() const { return int(m_audio->size() + m_maps->size() + m_items->size() + m_missing->size()); }
    QStringList missingNames(int i = 0) const { return m_missing->at(i).at(0).value<QList<QString>>(); }
    // Resolves the name through unit A's configuration whether or not the file exists, so place()
    // can use the path to create it. Entries of other units cannot be placed this way.
    QString asset(const QString& name) const { return pgr::UnitConfig(m_book.book.a).getAssetAbsolutePath(name).first; }
    // Puts an asset where the view will look for it. One byte is enough, as the tests using it
    // depend on the file's presence and not on its content.
    bool place(const QString& name, const QByteArray& content = "x") const
    {
        const QString path = asset(name);
        // QFile creates the file but not the folders above it.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }
    QQuickItem* root() const { return m_view->quickView()->rootObject(); }
    // Rows of the list may appear only after the window is shown, so wait for a non-null answer
    // with QTRY_VERIFY before reading from the item.
    QQuickItem* item(const QString& name) const { return qmlItemNamed(root(), name); }

private Q_SLOTS:
    void init()
    {
        // Any warning that names a qrc:/ address, as errors in the QML page do, fails the test. Qt
        // drops this setting after each test function, so it is renewed here.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/")));
        QVERIFY(m_book.install());
    }
    void cleanup()
    {
        // The view goes first, while the store and the user behind it still exist.
        m_view.reset();
        // The importers are locals of the tests and already destroyed at this point, so none may
        // stay installed.
        pgr::MapImporter::install(nullptr);
        Globals::dvdMode = false;
        m_book.release();
    }

    void objectNameAndContextForTheStack()
    {
        makeView(QStringLiteral("audio"));
        // The audio request is expected to carry this same string as its second argument.
        QCOMPARE(m_view->objectName(), QStringLiteral("AutomaticIndexView"));
        QCOMPARE(m_view->model()->rowCount(), 7);
        QVERIFY(root());
        QCOMPARE(m_view->quickView()->status(), QQuickWidget::Ready);
    }

    void audioPlaysWithItsEightKeys()
    {
        QVERIFY(place(QStringLiteral("lettura.mp3")));
        makeView(QStringLiteral("audio"));
        m_view->open(2);
        QCOMPARE(emitted(), 1);
        QCOMPARE(m_audio->size(), 1);
        const QList<QVariant> call = m_audio->first();
        QCOMPARE(call.at(0).toString(), asset(QStringLiteral("lettura.mp3")));
        QCOMPARE(call.at(1).toString(), QStringLiteral("AutomaticIndexView"));
        const QVariantMap info = call.at(2).toMap();
        // QVariantMap returns its keys sorted, so the expected list is alphabetical; a key too
        // many fails as surely as one missing.
        QCOMPARE(info.keys(), (QStringList{"chapter_caption", "chapter_displayTitle", "chapter_pgrid", "isbn", "page",
                                           "page_number", "pgrid", "title"}));
        // The title sent along is the asset's file name, not the entry's own title "Lettura".
        QCOMPARE(info.value("title").toString(), QStringLiteral("lettura.mp3"));
        QCOMPARE(info.value("pgrid").toString(), QStringLiteral("aud1"));
        QCOMPARE(info.value("page").toString(), QStringLiteral("a-p2"));
        QCOMPARE(info.value("page_number").toString(), QStringLiteral("2"));
        // Under chapter_pgrid goes the name of the unit's folder.
        QCOMPARE(info.value("chapter_pgrid").toString(), m_book.book.a.getDirName());
        QCOMPARE(info.value("isbn").toString(), SampleBook::isbn());
    }

    void missingFilesAreReported_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("archive");
        // The row is 2 each time, since the header and unit A's heading come before the first
        // entry.
        QTest::newRow("audio") << "audio" << 2 << "lettura.mp3" << "audio.zip";
        QTest::newRow("video") << "video" << 2 << "clip.mp4" << "video.zip";
        QTest::newRow("map") << "map" << 2 << "mappa.sme" << "map.zip";
    }
    void missingFilesAreReported()
    {
        QFETCH(QString, type);
        QFETCH(int, row);
        QFETCH(QString, file);
        QFETCH(QString, archive);
        // With an importer ready, the map could be imported; that it is never called shows that
        // the file is looked for first.
        StandInImporter importer;
        pgr::MapImporter::install(&importer);
        makeView(type);
        m_view->open(row);
        QCOMPARE(emitted(), 1);
        QCOMPARE(m_missing->size(), 1);
        // The report names the absolute path of the file first and then the archive of the entry's
        // type.
        QCOMPARE(missingNames(), (QStringList{asset(file), archive}));
        QCOMPARE(m_missing->first().at(1).value<pgr::Unit>().getPgrid(), SampleBook::unitA());
        QVERIFY(importer.calls.isEmpty());
    }

    void configurationAbsentAsksForTheBase()
    {
        QVERIFY(QFile::remove(m_book.book.unitFolder(SampleBook::unitB()) + QStringLiteral("/config.xml")));
        makeView(QStringLiteral("audio"));
        // Row 4 is unit B's track, after the header, unit A with its track and unit B's heading.
        // Without config.xml the report says "base" in place of a path.
        m_view->open(4);
        QCOMPARE(emitted(), 1);
        QCOMPARE(missingNames(), (QStringList{"base", "audio.zip"}));
    }

    void videoOpensWithItsSubtitles()
    {
        QVERIFY(place(QStringLiteral("clip.mp4")));
        QVERIFY(place(QStringLiteral("sottotitoli.xml")));
        makeView(QStringLiteral("video"));
        m_view->open(2);
        QCOMPARE(emitted(), 1);
        QCOMPARE(m_items->size(), 1);
        const pgr::PageInfo page = m_items->first().at(0).value<pgr::PageInfo>();
        QCOMPARE(page.pgrId(), QStringLiteral("a-p3"));
        const QVariantMap content = m_items->first().at(1).toMap();
        QCOMPARE(content.value("type").toString(), QStringLiteral("video"));
        QCOMPARE(content.value("pgrid").toString(), QStringLiteral("vid1"));
        QCOMPARE(content.value("assetAbsolutePath").toString(), asset(QStringLiteral("clip.mp4")));
        // The store holds the bare name "sottotitoli"; the view must add ".xml" and resolve it
        // like any asset.
        QCOMPARE(content.value("subtitles").toString(), asset(QStringLiteral("sottotitoli.xml")));
    }

    void mapImportsOrTellsTheUser()
    {
        pgr::test::ScriptedResponder answers;
        const QString archive = asset(QStringLiteral("mappa.sme"));
        QDir().mkpath(QFileInfo(archive).absolutePath());
        {
            // The archive has to exist, or the click would end in the report of a missing file
            // before any import.
            QuaZip zip(archive);
            QVERIFY(zip.open(QuaZip::mdCreate));
            QuaZipFile entry(&zip);
            QVERIFY(entry.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("map.json"))));
            entry.write("{}");
            // The entry is closed before the archive, whose closing writes the directory of
            // entries.
            entry.close();
            zip.close();
        }
        makeView(QStringLiteral("map"));
        // No importer: nothing asked for (an empty pgrid would open an empty map), and
        // the user is told, once the click has returned.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("map import not available yet")));
        // An announced message must also arrive, or Qt Test fails the test, so these two lines
        // check the warnings as well as silence them.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not imported")));
        m_view->open(2);
        QCOMPARE(emitted(), 0);
        // No box yet: QTRY_COMPARE below runs the event loop, and only then may the message
        // appear.
        QVERIFY(answers.boxes.isEmpty());
        QTRY_COMPARE(answers.operations(), QStringList{"contentCantBeOpen"});
        QCOMPARE(answers.boxes.first().text, QStringLiteral("Il contenuto desiderato non può essere aperto."));

        StandInImporter importer;
        pgr::MapImporter::install(&importer);
        // The same row on the same view now succeeds, so the importer is looked up at each click
        // and not kept from init().
        m_view->open(2);
        QCOMPARE(importer.calls, (QList<QStringList>{{archive, SampleBook::isbn(), QStringLiteral("map1")}}));
        QCOMPARE(m_maps->size(), 1);
        QCOMPARE(m_maps->first().at(0).value<pgr::PageInfo>().pgrId(), QStringLiteral("a-p2"));
        QCOMPARE(m_maps->first().at(1).toString(), QStringLiteral("imported-map1"));
        // Still the one box from the first click.
        QCOMPARE(answers.boxes.size(), 1);
    }

    // The link's contents name p1 twice and p2 once; only p2's file is missing.
    void linkChecksItsContentsOnce()
    {
        QVERIFY(place(QStringLiteral("scheda1.pdf")));
        makeView(QStringLiteral("link"));
        m_view->open(2);
        QCOMPARE(emitted(), 1);
        QCOMPARE(m_missing->size(), 1);
        // A link's missing content is reported by its file name without the extension, and no
        // archive follows.
        QCOMPARE(missingNames(), QStringList{"test2"});

        QVERIFY(place(QStringLiteral("test2.xml")));
        m_view->open(2);
        QCOMPARE(m_items->size(), 1);
        const QVariantMap item = m_items->first().at(1).toMap();
        // The page item of the link, its first content leading.
        QCOMPARE(item.value("contents").toList().size(), 3);
        QCOMPARE(item.value("unitPgrid").toString(), SampleBook::unitA());
    }

    void discEditionOpensLinksUnchecked()
    {
        // Neither of the link's files is put in place, so with the flag off this click would
        // report them instead of opening the link.
        Globals::dvdMode = true;
        makeView(QStringLiteral("link"));
        m_view->open(2);
        QCOMPARE(m_items->size(), 1);
        QCOMPARE(m_missing->size(), 0);
    }

    void refreshReopensTheLastRow()
    {
        makeView(QStringLiteral("audio"));
        m_view->open(2);
        QCOMPARE(missingNames(0), (QStringList{asset(QStringLiteral("lettura.mp3")), "audio.zip"}));
        QVERIFY(place(QStringLiteral("lettura.mp3")));
        // Repeats the opening of row 2 now that its file is there: the audio count rises to 1
        // while the earlier report stays the only one.
        m_view->doRefreshAction();
        QCOMPARE(m_view->currentIndex(), 2);
        QCOMPARE(m_audio->size(), 1);
        QCOMPARE(m_missing->size(), 1);
    }

    void unitOutsideTheCatalogueTellsTheUser()
    {
        pgr::test::ScriptedResponder answers;
        makeView(QStringLiteral("audio"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not in the catalogue")));
        // Row 6 is the last one: three units with one track each, after the header.
        m_view->open(6);
        QCOMPARE(emitted(), 0);
        QTRY_COMPARE(answers.operations(), QStringList{"contentCantBeOpen"});
    }

    // ---- The QML list ----

    void marginsFollowTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("margin");
        QTest::addColumn<double>("content");
        // At 1200 the margins leave 1200 - 2 * 200 = 800, and the content is 40 less, 760. At 900
        // there is no margin, and 900 - 40 gives 860.
        QTest::newRow("1200") << 1200 << 200.0 << 760.0;
        QTest::newRow("900") << 900 << 0.0 << 860.0;
    }
    void marginsFollowTheWidth()
    {
        QFETCH(int, width);
        QFETCH(double, margin);
        QFETCH(double, content);
        makeView(QStringLiteral("audio"), width);
        QTRY_COMPARE(root()->width(), double(width));
        // Functions written in QML hand their result back as a QVariant, so the return argument
        // has to be one.
        QVariant answer;
        QMetaObject::invokeMethod(root(), "calculateMargin", Q_RETURN_ARG(QVariant, answer));
        QCOMPARE(answer.toDouble(), margin);
        QMetaObject::invokeMethod(root(), "contentWidth", Q_RETURN_ARG(QVariant, answer));
        QCOMPARE(answer.toDouble(), content);
        QTRY_VERIFY(item(QStringLiteral("area_2")));
        QCOMPARE(item(QStringLiteral("area_2"))->width(), content);
        // The area starts 10 pixels inside the margin: at x 210 for a width of 1200, at 10 for
        // 900.
        QCOMPARE(item(QStringLiteral("area_2"))->mapToItem(root(), QPointF(0, 0)).x(), margin + 10);
    }

    void linesIconsAndTitles()
    {
        makeView(QStringLiteral("audio"));
        QTRY_VERIFY(item(QStringLiteral("line_6")));
        // The height depends on the kind of row: 30 for the header, 60 for a unit's heading, 40
        // for an entry.
        QCOMPARE(item(QStringLiteral("line_0"))->height(), 30.0);
        QCOMPARE(item(QStringLiteral("line_1"))->height(), 60.0);
        QCOMPARE(item(QStringLiteral("line_2"))->height(), 40.0);
        QCOMPARE(item(QStringLiteral("title_0"))->property("text").toString(), QStringLiteral("AUDIO"));
        // The page shows the title in capitals, while the model keeps it as "Lettura".
        QCOMPARE(item(QStringLiteral("resourceTitle_2"))->property("text").toString(), QStringLiteral("LETTURA"));
        // Icons resolve from the page's folder ("qrc:/qml/indexview/") to "qrc:/icons/".
        QCOMPARE(item(QStringLiteral("icon_2"))->property("source").toUrl().toString(),
                 QStringLiteral("../../icons/type-audio-mini.png"));
        QTRY_COMPARE(item(QStringLiteral("icon_2"))->property("status").toInt(), 1); // Image.Ready
        QCOMPARE(item(QStringLiteral("icon_2"))->width(), 24.0);
        // The picture follows the entry's icon and not its type: this one is of type audio with
        // the icon "karaoke".
        QCOMPARE(item(QStringLiteral("icon_4"))->property("source").toUrl().toString(),
                 QStringLiteral("../../icons/type-karaoke-mini.png"));
        QTRY_COMPARE(item(QStringLiteral("icon_4"))->property("status").toInt(), 1);
        // An icon of no known kind: none, and the title 10 pixels from the line's start.
        QVERIFY(!item(QStringLiteral("icon_6"))->isVisible());
        QCOMPARE(item(QStringLiteral("resourceTitle_6"))->x(), 10.0);
        QVERIFY(item(QStringLiteral("resourceTitle_2"))->x() > 10.0);
    }

    void highDensityIconsAtHalfSize()
    {
        // Built without makeView(), because the pixel ratio has to be set between init() and
        // show().
        m_view = std::make_unique<AutomaticIndexView>();
        m_view->resize(1000, 600);
        m_view->init(QStringLiteral("video"), QStringLiteral("VIDEO"));
        m_view->quickView()->rootContext()->setContextProperty(QStringLiteral("pixelratio"), 2);
        m_view->show();
        QTRY_VERIFY(item(QStringLiteral("icon_2")));
        QQuickItem* icon = item(QStringLiteral("icon_2"));
        QCOMPARE(icon->property("source").toUrl().toString(), QStringLiteral("../../icons/type-video-mini@2x.png"));
        QTRY_COMPARE(icon->property("status").toInt(), 1);
        QTRY_COMPARE(icon->width(), 24.0);
        // The picture is 48 pixels wide and is shown at 48 / 2 = 24, the same room the plain icon
        // takes.
        QCOMPARE(icon->property("sourceSize").toSize(), QSize(48, 48));
    }

    void emptyRowTakesNoRoom()
    {
        pgr::AutoMaticIndexes* store = pgr::AutoMaticIndexes::getInstance();
        store->clear();
        IndexBook::addUnit(0, SampleBook::unitA(), QString(), {"pdf"});
        IndexBook::addItem(0, SampleBook::unitA(), "pdf", "doc1", "doc.pdf", "", "pdf");
        makeView(QStringLiteral("pdf"));
        // Header, the unit without a title, its document titled by its type.
        QTRY_VERIFY(item(QStringLiteral("line_1")));
        // The heading keeps its row but shrinks from 60 to 0, so the document below is still row
        // 2.
        QCOMPARE(item(QStringLiteral("line_1"))->height(), 0.0);
        QCOMPARE(item(QStringLiteral("line_2"))->height(), 40.0);
    }

    // A page label from the book shows its markup, but what the markup names is
    // never read: no picture outside the book, no endless device, which ended the
    // program.
    void pageLabelReadsNothing_data() { pgr::test::addRefusedRows("markup", true); }
    void pageLabelReadsNothing()
    {
        QFETCH(QString, markup);
        pgr::test::HostilePictures pictures;
        // The watch starts before the view is made, so that reads during loading and layout are
        // seen too.
        pgr::test::OutsideWatch watch(pictures);
        pgr::AutoMaticIndexes::getInstance()->clear();
        IndexBook::addUnit(0, SampleBook::unitA(), QStringLiteral("Unità 1"), {"audio"});
        // The label is the last argument, so the page and the empty subtitles have to be spelled
        // out before it. Its bold part is there to show that markup still works.
        IndexBook::addItem(0, SampleBook::unitA(), "audio", "aud1", "lettura.mp3", "Lettura", "audio", "a-p2",
                           QString(), QStringLiteral("<b>2</b>") + pictures.named(markup));
        makeView(QStringLiteral("audio"));
        QTRY_VERIFY(item(QStringLiteral("pageLabel_2")));
        QQuickItem* label = item(QStringLiteral("pageLabel_2"));
        const QStringList read = watch.readsShowing(label);
        QVERIFY2(read.isEmpty(), qPrintable(read.join(QLatin1Char(','))));
        // Bold may come back as it was given, or as the rich text Qt writes out, where it is
        // spelled font-weight.
        QVERIFY(label->property("text").toString().contains(QLatin1String("<b>2</b>")) ||
                label->property("text").toString().contains(QLatin1String("font-weight")));
    }

    void clickOnIconOrLabelOpens()
    {
        // The track's file is absent, so each click that opens the row adds one report, and the
        // reports count the clicks.
        makeView(QStringLiteral("audio"));
        QTRY_VERIFY(item(QStringLiteral("icon_2")) && item(QStringLiteral("pageLabel_2")));
        for (const char* name : {"icon_2", "pageLabel_2"}) {
            QQuickItem* target = item(QString::fromLatin1(name));
            // Mouse events go to the widget, so the item's centre is converted to scene
            // coordinates, which match the widget's own.
            const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
            QTest::mouseClick(m_view->quickView(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        }
        QCOMPARE(m_missing->size(), 2);
        QCOMPARE(m_view->currentIndex(), 2);
        // Titles and unit headings do not react.
        QQuickItem* heading = item(QStringLiteral("line_1"));
        // The y of 30 is half of the heading's 60 pixels, so the click lands in its middle.
        QTest::mouseClick(m_view->quickView(), Qt::LeftButton, Qt::NoModifier,
                          heading->mapToScene(QPointF(heading->width() / 2, 30)).toPoint());
        QCOMPARE(m_missing->size(), 2);
    }

    void looksRight()
    {
        QVERIFY(place(QStringLiteral("lettura.mp3")));
        makeView(QStringLiteral("audio"), 1200);
        // Waits for the last row, so that the picture shows the complete list; the picture is
        // handed to keepPicture() and compared with nothing here.
        QTRY_VERIFY(item(QStringLiteral("line_6")));
        pgr::test::keepPicture(m_view->grab().toImage(), QStringLiteral("indexview"));
    }
};

// The view is a widget and needs a QApplication, which QTEST_MAIN creates when Qt Widgets is
// linked.
QTEST_MAIN(TestIndexView)
#include "tst_indexview.moc"
