// The map window with its web view and the map editor's stand-in page
// (tests/data/webapps/maps/index_o.html): the bridge both ways through the web channel.
#include "annotation/clipdragdata.h"
#include "foundation/resourcemanager.h"
#include "maps/draganddropoverlay.h"
#include "maps/mapappframe.h"
#include "maps/mapswebview.h"
#include "maps/savefiledialog.h"
#include "tests/maps/mapfixture.h"
#include "tests/support/foreignvisit.h"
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

    static QVariant page(MapsWebView& view, const QString& script)
    {
        auto* web = view.webappView()->findChild<QWebEngineView*>();
        return web ? pgr::test::runScript(web->page(), script) : QVariant();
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
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false")); }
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
        QVERIFY(page(view, "window.assets").toString().endsWith(QStringLiteral("/maps/m1")));
        QTRY_VERIFY_WITH_TIMEOUT(page(view, "window.calls.indexOf('setZoom(31)') >= 0").toBool(), 5000);

        QVERIFY(pgr::test::storeClip(QStringLiteral("clip1"), QStringLiteral("clipping"), QColor(0xd0, 0x60, 0x20)));
        view.on_startClipDrag();
        auto* overlay = view.findChild<DragAndDropOverLay*>();
        QVERIFY(overlay);
        std::unique_ptr<QMimeData> mime(clipdrag::makeMimeData(QStringLiteral("clipping"), QPixmap(8, 8), QPoint(),
                                                               QStringLiteral("clip1"), QString(), QString()));
        QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(overlay, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent dropped(QPointF(40, 40), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(overlay, &dropped);
        QTRY_COMPARE_WITH_TIMEOUT(page(view, "window.map.nodes.length").toInt(), 4, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(page(view, "document.images.length > 0 && document.images[0].complete && "
                                            "document.images[0].naturalWidth == 60")
                                     .toBool(),
                                 5000);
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
};

QTEST_MAIN(TestMapWebApp)
#include "tst_mapwebapp.moc"
