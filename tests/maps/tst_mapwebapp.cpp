// The map window with its web view and the map editor's stand-in page
// (tests/data/webapps/maps/index_o.html): the bridge both ways through the web channel,
// the editor served by the program's loopback server, and what a hostile script in the
// editor reaches (the map on show, nothing else of the user's).
#include "annotation/clipdragdata.h"
#include "catalog/volume.h"
#include "foundation/resourcemanager.h"
#include "maps/draganddropoverlay.h"
#include "maps/mapappframe.h"
#include "maps/mapcontroller.h"
#include "maps/mapswebview.h"
#include "maps/savefiledialog.h"
#include "tests/maps/mapfixture.h"
#include "tests/support/foreignvisit.h"
#include "tests/support/localserver.h"
#include "tests/support/otherlistener.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/testsupport.h"
#include "tests/support/webpagecalls.h"
#include "userdata/map.h"

#include <QApplication>
#include <QDropEvent>
#include <QLoggingCategory>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

class TestMapWebApp : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::TempUser> m_user;
    std::unique_ptr<pgr::test::LocalServer> m_server;

    static QVariant page(MapsWebView& view, const QString& script)
    {
        auto* web = view.webappView()->findChild<QWebEngineView*>();
        return web ? pgr::test::runScript(web->page(), script) : QVariant();
    }
    static QString storedMap(const QString& id, const QString& title)
    {
        const QDir maps = pgr::ResourceManager().getMapsDir();
        if (!maps.mkpath(id) ||
            !pgr::test::writeBytes(maps.filePath(id + QStringLiteral("/map.json")), pgr::test::mapDocument(title)))
            return {};
        return maps.filePath(id + QStringLiteral("/map.json"));
    }
    // Drops the stored image clip `clip` on the map on show, as a user drags it from the
    // clips panel.
    static void dropClip(MapsWebView& view, const QString& clip)
    {
        view.on_startClipDrag();
        auto* overlay = view.findChild<DragAndDropOverLay*>();
        QVERIFY(overlay);
        std::unique_ptr<QMimeData> mime(
            clipdrag::makeMimeData(QStringLiteral("clipping"), QPixmap(8, 8), QPoint(), clip, QString(), QString()));
        QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(overlay, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent dropped(QPointF(40, 40), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(overlay, &dropped);
    }
    // Shows `view` with the map `mapId` (a new one when empty) in its loaded editor.
    static void showEditor(MapsWebView& view, const QString& mapId)
    {
        view.resize(900, 600);
        view.show();
        QSignalSpy ready(&view, &MapsWebView::appLoaded);
        view.openMap(mapId, QStringLiteral("978"));
        QVERIFY(ready.wait(30000));
    }
    // The first picture of the editor's page has loaded whole, at the clip's width.
    static bool pictureShown(MapsWebView& view)
    {
        return page(view, "document.images.length > 0 && document.images[0].complete && "
                          "document.images[0].naturalWidth == 60")
            .toBool();
    }

    // The editor's page with a new map, on show in `view`; null when it did not load.
    static QWebEnginePage* openNewMap(MapsWebView& view)
    {
        view.resize(900, 600);
        view.show();
        QSignalSpy ready(&view, &MapsWebView::appLoaded);
        view.openMap(QString(), QStringLiteral("978"));
        auto* web = ready.wait(30000) ? view.webappView()->findChild<QWebEngineView*>() : nullptr;
        return web ? web->page() : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
        m_server = std::make_unique<pgr::test::LocalServer>();
        QVERIFY(m_server->listening());
    }
    void cleanupTestCase() { m_server.reset(); }
    void init()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
        QVERIFY(pgr::test::installMapEditorPage());
    }
    void cleanup()
    {
        SaveFileDialog::setChooser({});
        m_user.reset();
    }

    // The map editor's "nativeApp" (the window, which reads and stores the user's
    // maps) stays with the editor: a script that sends its top frame to another site
    // is refused, and nothing there reaches the window.
    void theEditorStaysInItsFolder()
    {
        pgr::test::ForeignSite site;
        MapsWebView view;
        QWebEnginePage* editor = openNewMap(view);
        QVERIFY(editor);
        QVERIFY(site.isRefusedBy(editor));
    }

    // The map editor's page tries WebRTC (TURN and STUN servers on another process's
    // listeners, over TCP and UDP, a secret in the TURN user name): nothing arrives.
    void webRtcReachesNothing()
    {
        const pgr::test::OtherListeners listeners;
        MapsWebView view;
        QWebEnginePage* editor = openNewMap(view);
        QVERIFY(editor);
        pgr::test::checkWebRtcReachesNothing(editor, listeners, QStringLiteral("pgr-turn-mappa"));
    }

    // A stored map opens in the app with the texts asked for before it was ready; the
    // document the app sends back on closing is stored; a dropped clip shows as a
    // picture node; the map's picture becomes a PDF.
    void roundTrip()
    {
        const QDir maps = pgr::ResourceManager().getMapsDir();
        QVERIFY(maps.mkpath(QStringLiteral("m1")));
        QVERIFY(pgr::test::writeBytes(maps.filePath(QStringLiteral("m1/map.json")),
                                      pgr::test::mapDocument(QStringLiteral("Il ciclo dell'acqua"))));
        MapsWebView view;
        view.resize(900, 600);
        view.show();
        QSignalSpy ready(&view, &MapsWebView::appLoaded);
        view.openMap(QStringLiteral("m1"), QStringLiteral("978"));
        view.insertNode(QStringLiteral("l'acqua\nevapora"));
        view.insertNode(QStringLiteral("x');document.title='rotto';//"));
        QVERIFY(ready.wait(30000));
        QTRY_COMPARE_WITH_TIMEOUT(page(view, "window.map && window.map.nodes.length").toInt(), 3, 10000);
        QCOMPARE(page(view, "window.map.mapProps.mapName").toString(), QStringLiteral("Il ciclo dell'acqua"));
        QCOMPARE(page(view, "window.map.nodes[1].titleText").toString(), QStringLiteral("l'acqua evapora"));
        QCOMPARE(page(view, "window.map.nodes[2].titleText").toString(),
                 QStringLiteral("x');document.title='rotto';//"));
        QCOMPARE(page(view, "document.title").toString(), QStringLiteral("Map editor stand-in"));
        QCOMPARE(page(view, "window.calls.slice(0, 2).join(',')").toString(),
                 QStringLiteral("setDevice(desktop),loadImportedMap(m1)"));
        // The editor and the map's pictures come from the program's server.
        const QUrl assets(page(view, "window.assets").toString());
        QCOMPARE(assets.scheme(), QStringLiteral("http"));
        QCOMPARE(assets.path(QUrl::FullyDecoded), maps.absoluteFilePath(QStringLiteral("m1")));
        QCOMPARE(page(view, "location.protocol").toString(), QStringLiteral("http:"));
        QTRY_VERIFY_WITH_TIMEOUT(page(view, "window.calls.indexOf('setZoom(31)') >= 0").toBool(), 5000);

        QVERIFY(pgr::test::storeClip(QStringLiteral("clip1"), QStringLiteral("clipping"), QColor(0xd0, 0x60, 0x20)));
        dropClip(view, QStringLiteral("clip1"));
        QTRY_COMPARE_WITH_TIMEOUT(page(view, "window.map.nodes.length").toInt(), 4, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(pictureShown(view), 5000);
        QTest::qWait(200);
        pgr::test::keepPicture(view.grab().toImage(), QStringLiteral("maps-window"));

        pgr::test::ScriptedResponder answers;
        const QString pdf = QDir(m_user->path()).filePath(QStringLiteral("mappa.pdf"));
        SaveFileDialog::setChooser([pdf](QWidget*, const QString&, const QString&, const QString&) { return pdf; });
        QTest::mouseClick(view.button(QStringLiteral("pdfButton")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(answers.boxes.size(), 1, 10000);
        QCOMPARE(answers.boxes.first().text, QStringLiteral("Esportazione completata!"));
        QVERIFY(QFileInfo(pdf).size() > 0);

        QSignalSpy saved(&view, &ContentWidget::contentSaved);
        view.saveContentAndCloseWidget();
        QVERIFY(saved.wait(10000));
        const QJsonObject stored = QJsonDocument::fromJson(pgr::test::readBytes(maps.filePath("m1/map.json"))).object();
        QCOMPARE(stored.value("nodes").toArray().size(), 4);
        QCOMPARE(pgr::Map().findByPgrId(QStringLiteral("m1")).first().getTitle(),
                 QStringLiteral("Il ciclo dell'acqua"));
        // The app reloads and opens a new map.
        QVERIFY(ready.wait(30000));
        QTRY_VERIFY_WITH_TIMEOUT(
            page(view, "window.calls.length > 0 && window.calls[1].indexOf('openEmptyMap(') == 0").toBool(), 10000);
    }

    // A new map has no folder until its first picture: the editor shows the picture
    // dropped on it, and then reaches that folder alone of the user's maps.
    void picturesOfANewMap()
    {
        QVERIFY(!storedMap(QStringLiteral("altra"), QStringLiteral("Un'altra mappa")).isEmpty());
        QVERIFY(pgr::test::storeClip(QStringLiteral("clip2"), QStringLiteral("clipping")));
        MapsWebView view;
        showEditor(view, QString());
        QTRY_VERIFY_WITH_TIMEOUT(page(view, "window.map !== null").toBool(), 10000);
        const QString folder = pgr::MapController::mapFolder(view.getCurrentMapId());
        QVERIFY(!QFileInfo::exists(folder));
        dropClip(view, QStringLiteral("clip2"));
        QTRY_VERIFY_WITH_TIMEOUT(pictureShown(view), 10000);
        QVERIFY(QFileInfo::exists(folder));
        QCOMPARE(
            m_server->statusOf(folder + QStringLiteral("/") + page(view, "window.map.nodes[0].image.name").toString()),
            200);
        // Another map of the user's is not served.
        QCOMPARE(m_server->statusOf(pgr::ResourceManager().getMapsDir().filePath(QStringLiteral("altra/map.json"))),
                 500);
    }

    // A script in the editor's page (a map from a book's archive, its node texts shown as
    // markup) reads the map on show through the server, and nothing else: neither the
    // user's database, another map of the user's nor a book, by "file:" or through the
    // server; nothing it sends reaches a listener of another process on 127.0.0.1 or
    // [::1]. The editor still opens and stores its map, whose document comes through the
    // bridge.
    void aHostileEditorPageReachesNothing()
    {
        const QString own = storedMap(QStringLiteral("m1"), QStringLiteral("<img src=x onerror=alert(1)>"));
        const QString otherMap = storedMap(QStringLiteral("m2"), QStringLiteral("Privata"));
        QVERIFY(!own.isEmpty() && !otherMap.isEmpty());
        pgr::Volume book;
        book.setIsbn(QStringLiteral("9788800000093"));
        QVERIFY(book.save());
        const QString bookFile = pgr::ResourceManager().getBookFolderFromIsbn(book.getIsbn()) + "/volume.xml";
        QVERIFY(QDir().mkpath(QFileInfo(bookFile).absolutePath()));
        QVERIFY(pgr::test::writeBytes(bookFile, "<volume/>"));

        MapsWebView view;
        showEditor(view, QStringLiteral("m1"));
        QTRY_VERIFY_WITH_TIMEOUT(page(view, "window.map && window.map.nodes.length == 1").toBool(), 10000);
        auto* web = view.webappView()->findChild<QWebEngineView*>();
        QVERIFY(web);
        const QUrl address = web->url();

        const pgr::test::OtherListeners listeners;
        pgr::test::HostileBook hostile = pgr::test::hostileBook(own, bookFile, listeners);
        hostile.moreReads.append(
            {QStringLiteral("another map, through the server"), Globals::resolveInternalUrl(otherMap).toString()});
        hostile.moreReads.append({QStringLiteral("another map, by file:"), QUrl::fromLocalFile(otherMap).toString()});
        hostile.moreReads.append({QStringLiteral("the map on show, by file:"), QUrl::fromLocalFile(own).toString()});
        pgr::test::checkHostileBook(web->page(), hostile, listeners);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(web->url(), address);

        // Still the editor of its map: a change is stored on closing.
        pgr::test::runScript(web->page(), QStringLiteral("userEdits('Il ciclo', 'vapore')"));
        QSignalSpy saved(&view, &ContentWidget::contentSaved);
        view.saveContentAndCloseWidget();
        QVERIFY(saved.wait(10000));
        const QJsonObject stored = QJsonDocument::fromJson(pgr::test::readBytes(own)).object();
        QCOMPARE(stored.value("nodes").toArray().size(), 2);
        QCOMPARE(stored.value("mapProps").toObject().value("mapName").toString(), QStringLiteral("Il ciclo"));
    }
};

QTEST_MAIN(TestMapWebApp)
#include "tst_mapwebapp.moc"
