// The map window's bridge with the map editor app, without a web engine: what it sends
// when maps open, text nodes, zoom and hand mode, the map properties, and what the
// native model gives the app.
#include "foundation/resourcemanager.h"
#include "maps/mapcontroller.h"
#include "maps/mapswebview.h"
#include "tests/maps/mapfixture.h"
#include "tests/support/testsupport.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QUuid>

using pgr::test::RecordingFrame;

class TestMapBridge : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::TempUser> m_user;
    // Declared after the user so that implicit destruction, which runs in reverse order, also
    // takes the window down first.
    std::unique_ptr<MapsWebView> m_view;

    // Looked up on each use rather than stored, because a test may build a second window and must
    // then see that window's frame.
    RecordingFrame* frame() const { return RecordingFrame::last(); }
    // Returns a copy, so clearing the record has to go through frame()->calls.
    QStringList calls() const { return frame()->calls; }
    // A window whose app is ready and whose map has loaded, calls forgotten.
    void readyWindow()
    {
        // With no earlier openMap this step opens an empty map under a new id; with one, it opens
        // the requested map.
        m_view->onjs_appLoaded();
        m_view->onjs_mapLoaded();
        frame()->calls.clear();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
        // Must come before init builds the first window, since the window gets its frame while it
        // is constructed.
        RecordingFrame::install();
    }
    void cleanupTestCase() { MapAppFrame::setFactory({}); }
    void init()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
        // The page has to be in place before the window exists: the constructor already decides
        // between starting the editor and showing the missing message.
        QVERIFY(pgr::test::installMapEditorPage());
        m_view = std::make_unique<MapsWebView>();
        QVERIFY(frame());
    }
    void cleanup()
    {
        // The window goes before the temporary user it was opened under.
        m_view.reset();
        m_user.reset();
    }

    void startsTheEditorPage()
    {
        QCOMPARE(m_view->objectName(), QStringLiteral("MapsWebView"));
        // From the program's server, never from the file.
        QVERIFY(!frame()->startedUrl.isLocalFile());
        QVERIFY(frame()->startedUrl.path(QUrl::FullyDecoded).endsWith(QStringLiteral("/maps/index_o.html")));
        QVERIFY(frame()->startedUrl.path(QUrl::FullyDecoded).startsWith(QLatin1Char('/')));
        QVERIFY(qobject_cast<pgr::MapController*>(frame()->model));
        QVERIFY(m_view->button(QStringLiteral("fullscreenButton"))->isHidden());
        QVERIFY(calls().isEmpty());
        QVERIFY(frame()->missingWebapp.isEmpty());
        QVERIFY(m_view->button(QStringLiteral("pdfButton"))->isEnabled());
    }

    // Without the editor's web app the window shows the program's message in the
    // editor's place, offers the app nothing, and closes at once: there is no map.
    void missingEditorSaysSo()
    {
        // The window from init has already started the page, so it is dropped, the page deleted
        // and a new window built to go through the check again.
        m_view.reset();
        QVERIFY(
            QFile::remove(pgr::ResourceManager().getWebappsDir(QStringLiteral("maps/index_o.html")).absolutePath()));
        m_view = std::make_unique<MapsWebView>();
        QCOMPARE(frame()->missingWebapp, QStringLiteral("maps/index_o.html"));
        QVERIFY(frame()->startedUrl.isEmpty());
        for (const char* tool :
             {"zoomPlusButton", "handButton", "insertNodeButton", "exportButton", "pdfButton", "printButton"})
            QVERIFY2(!m_view->button(QLatin1String(tool))->isEnabled(), tool);
        QSignalSpy saved(m_view.get(), &ContentWidget::contentSaved);
        m_view->saveContentAndCloseWidget();
        // Counted without running the event loop, so the signal has to come from within the call
        // itself.
        QCOMPARE(saved.count(), 1);
        QVERIFY(calls().isEmpty());
    }

    // Requests before the app is ready: only the last one opens.
    void openBeforeReady()
    {
        QSignalSpy loaded(m_view.get(), &MapsWebView::appLoaded);
        m_view->openMap(QStringLiteral("A"), QStringLiteral("978"));
        m_view->openMap(QStringLiteral("B"), QStringLiteral("978"));
        QVERIFY(calls().isEmpty());
        QVERIFY(frame()->shownFolders.isEmpty());
        m_view->onjs_appLoaded();
        QCOMPARE(calls(), (QStringList{"setDevice('desktop')", "loadImportedMap('B')"}));
        QCOMPARE(m_view->getCurrentMapId(), QStringLiteral("B"));
        QCOMPARE(m_view->getVolumeIsbn(), QStringLiteral("978"));
        // The second value matches the number of calls recorded when the folder was shown: 1 here,
        // as setDevice had gone out and loadImportedMap had not.
        QCOMPARE(loaded.count(), 1);
        // The editor reaches the folder of B alone, before it is asked for the map.
        QCOMPARE(frame()->shownFolders, (QList<std::pair<QString, int>>{{pgr::MapController::mapFolder("B"), 1}}));
    }

    void readyWithoutRequestOpensAnEmptyMap()
    {
        m_view->onjs_appLoaded();
        QCOMPARE(calls().size(), 2);
        const QString id = m_view->getCurrentMapId();
        // fromString gives a null id for text it can't parse, so this proves the generated id is a
        // well-formed UUID.
        QVERIFY(!QUuid::fromString(id).isNull());
        QCOMPARE(calls().last(), QStringLiteral("openEmptyMap('%1')").arg(id));
        frame()->calls.clear();
        m_view->openMap(QString(), QString());
        QVERIFY(m_view->getCurrentMapId() != id);
        QCOMPARE(calls(), QStringList{QStringLiteral("openEmptyMap('%1')").arg(m_view->getCurrentMapId())});
        m_view->openMap(QStringLiteral("C"), QString());
        QCOMPARE(calls().last(), QStringLiteral("loadImportedMap('C')"));
        // Each map the editor is asked for is the one folder of the user's it reaches.
        QCOMPARE(frame()->shownFolders.size(), 3);
        QCOMPARE(frame()->shownFolders.at(0).first, pgr::MapController::mapFolder(id));
        // Again 1: after the clear above only the second openEmptyMap had been recorded when the
        // folder of C was shown.
        QCOMPARE(frame()->shownFolders.at(2), std::make_pair(pgr::MapController::mapFolder("C"), 1));
    }

    // Texts wait for the loaded map and then go in their order, simplified, each one
    // string of the script whatever quotes, backslashes or line breaks it holds.
    void nodesQueuedUntilTheMapLoads()
    {
        m_view->onjs_appLoaded();
        frame()->calls.clear();
        m_view->insertNode(QStringLiteral("  due\n parole "));
        m_view->insertNode(QStringLiteral("l'acqua"));
        // The quote in the text would end the script's string early; escaped, everything after it
        // stays part of the node's text.
        m_view->insertNode(QStringLiteral("x');evil();//"));
        QVERIFY(calls().isEmpty());
        m_view->onjs_mapLoaded();
        QCOMPARE(calls(),
                 (QStringList{"insertNode(undefined,null,'due parole')", "insertNode(undefined,null,'l\\'acqua')",
                              "insertNode(undefined,null,'x\\');evil();//')"}));
        frame()->calls.clear();
        // With the map loaded the text goes out at once. The one backslash of the text becomes two
        // in the script, written as four in this literal.
        m_view->insertNode(QStringLiteral("c:\\dati"));
        QCOMPARE(calls(), QStringList{"insertNode(undefined,null,'c:\\\\dati')"});
    }

    void scriptStrings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("plain") << "acqua"
                               << "acqua";
        QTest::newRow("apostrophe") << "l'acqua"
                                    << "l\\'acqua";
        // Two characters become four. Escaping the quote first and the backslashes afterwards
        // would give four backslashes and a bare quote, which ends the string.
        QTest::newRow("backslash then quote") << "\\'"
                                              << "\\\\\\'";
        QTest::newRow("line breaks") << "a\nb\rc"
                                     << "a\\nb\\rc";
        // U+2028 counts as a line end inside string literals in older JavaScript engines, so it
        // must travel as an escape.
        QTest::newRow("line separator") << QString("a") + QChar(0x2028) + "b"
                                        << "a\\u2028b";
    }
    void scriptStrings()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(MapsWebView::scriptString(text), escaped);
    }

    // 500 ms after the first loaded map the zoom is applied again, one step up.
    void delayedLayoutAfterTheFirstMap()
    {
        m_view->onjs_appLoaded();
        QElapsedTimer clock;
        clock.start();
        m_view->onjs_mapLoaded();
        // No event loop has run since the map loaded, so the delayed call can't have been recorded
        // yet and is not lost here.
        frame()->calls.clear();
        QVERIFY(!calls().contains("setZoom(31)"));
        // Polls while events run, which lets the timer fire; the whole list is compared, so a
        // second script beside the zoom would fail.
        QTRY_COMPARE_WITH_TIMEOUT(calls(), QStringList{"setZoom(31)"}, 10000);
        // Not before its time (a timer may end a little early); a busy machine only
        // makes it later.
        QVERIFY2(clock.elapsed() >= 450, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(m_view->zoomFactor(), QStringLiteral("31"));
        // From now on a resize puts the app back into direct mode.
        frame()->calls.clear();
        m_view->resize(900, 600);
        m_view->show();
        QTRY_VERIFY(calls().contains("modeDirect()"));
    }

    void reportedZoom_data()
    {
        QTest::addColumn<QString>("reported");
        QTest::addColumn<int>("slider");
        QTest::addColumn<QString>("factor");
        QTest::newRow("below 30") << "12" << 99 << "99";
        // The slider holds whole numbers and rounds 45.6 to 46, while the factor keeps the
        // reported text.
        QTest::newRow("decimal") << "45.6" << 46 << "45.6";
        QTest::newRow("not a number") << "tanto" << 99 << "99";
        QTest::newRow("at most") << "100" << 100 << "100";
    }
    void reportedZoom()
    {
        QFETCH(QString, reported);
        QFETCH(int, slider);
        QFETCH(QString, factor);
        readyWindow();
        m_view->onjs_zoomChanged(reported);
        QCOMPARE(m_view->zoomSlider()->value(), slider);
        QCOMPARE(m_view->zoomFactor(), factor);
        // A zoom reported by the app is taken over without being sent back, or the two sides would
        // answer each other.
        QVERIFY(calls().isEmpty());
    }

    void zoomButtons()
    {
        readyWindow();
        QPushButton* plus = m_view->button(QStringLiteral("zoomPlusButton"));
        QPushButton* minus = m_view->button(QStringLiteral("zoomMinusButton"));
        // The slider starts at its lowest value, so there is no step down.
        QVERIFY(!minus->isEnabled());
        m_view->onjs_zoomChanged(QStringLiteral("45.6"));
        // 45.6 shows as 46 already: one step up makes the factor 46 without a move.
        QTest::mouseClick(plus, Qt::LeftButton);
        QCOMPARE(m_view->zoomFactor(), QStringLiteral("46"));
        QVERIFY(calls().isEmpty());
        QTest::mouseClick(plus, Qt::LeftButton);
        // The slider now moves from 46 to 47, and it is this move that sends the script.
        QCOMPARE(calls(), QStringList{"setZoom(47)"});
        QTest::mouseClick(minus, Qt::LeftButton);
        QCOMPARE(calls().last(), QStringLiteral("setZoom(46)"));
        QCOMPARE(m_view->zoomFactor(), QStringLiteral("46"));
        m_view->zoomSlider()->setValue(100);
        QCOMPARE(calls().last(), QStringLiteral("setZoom(100)"));
        QVERIFY(!plus->isEnabled());
        QVERIFY(minus->isEnabled());
        m_view->zoomSlider()->setValue(30);
        QVERIFY(plus->isEnabled());
        QVERIFY(!minus->isEnabled());
    }

    void handAndNodeButtons()
    {
        readyWindow();
        QTest::mouseClick(m_view->button(QStringLiteral("handButton")), Qt::LeftButton);
        QTest::mouseClick(m_view->button(QStringLiteral("handButton")), Qt::LeftButton);
        QTest::mouseClick(m_view->button(QStringLiteral("insertNodeButton")), Qt::LeftButton);
        // The hand button toggles: the second click returns to direct mode. The node button sends
        // the call without arguments, unlike insertNode with a text.
        QCOMPARE(calls(), (QStringList{"modeHand()", "modeDirect()", "insertNode()"}));
    }

    void mapProps_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("sent");
        QTest::newRow("empty default map") << R"({"empty":true,"mapId":"defaultMapId"})"
                                           << "";
        // The id is generated during the test, so "fresh" is a marker for mapProps to check the
        // form instead of a fixed string.
        QTest::newRow("changed default map") << R"({"empty":false,"mapId":"defaultMapId"})"
                                             << "fresh";
        QTest::newRow("own id, empty") << R"({"empty":true,"mapId":"m1"})"
                                       << "sendJson('m1')";
        QTest::newRow("own id") << R"({"empty":false,"mapId":"m1"})"
                                << "sendJson('m1')";
        QTest::newRow("id with a quote") << R"({"mapId":"m');x('"})"
                                         << "sendJson('m\\');x(\\'')";
        // An array has no mapId to read; the answer still goes out, with an empty id.
        QTest::newRow("not an object") << "[1]"
                                       << "sendJson('')";
    }
    void mapProps()
    {
        QFETCH(QString, json);
        QFETCH(QString, sent);
        readyWindow();
        const QString current = m_view->getCurrentMapId();
        m_view->onjs_getMapProps(json);
        // Answering must not switch the window to another map, even when a new id is handed out.
        QCOMPARE(m_view->getCurrentMapId(), current);
        if (sent.isEmpty()) {
            QVERIFY(calls().isEmpty());
        } else if (sent == QLatin1String("fresh")) {
            QCOMPARE(calls().size(), 1);
            // "sendJson('" is 10 characters long and a UUID without braces is 36, so this cuts out
            // the id alone.
            const QString id = calls().first().mid(10, 36);
            QVERIFY(!QUuid::fromString(id).isNull());
            QCOMPARE(calls().first(), QStringLiteral("sendJson('%1')").arg(id));
            QVERIFY(id != current);
        } else {
            QCOMPARE(calls(), QStringList{sent});
        }
    }

    // Closing sends "closeMap()" and reloads for the next map, which opens once ready.
    void closeAndReload()
    {
        // Requested before the app is ready, so that readyWindow opens A and not an empty map.
        m_view->openMap(QStringLiteral("A"), QStringLiteral("978"));
        readyWindow();
        m_view->insertNode(QStringLiteral("resta"));
        m_view->closeMap();
        QCOMPARE(calls().last(), QStringLiteral("closeMap()"));
        QCOMPARE(frame()->reloads, 1);
        QCOMPARE(m_view->getVolumeIsbn(), QString());
        // Closing ends the loaded state: this text waits for the next map, although the one before
        // it went straight out.
        m_view->insertNode(QStringLiteral("in coda"));
        m_view->openMap(QStringLiteral("B"), QString());
        frame()->calls.clear();
        m_view->onjs_appLoaded();
        // Compared as a whole list: B waits for the reloaded app, and the queued text is still
        // held back until the map itself has loaded.
        QCOMPARE(calls(), (QStringList{"setDevice('desktop')", "loadImportedMap('B')"}));
        m_view->onjs_mapLoaded();
        QCOMPARE(calls().last(), QStringLiteral("insertNode(undefined,null,'in coda')"));
    }
};

// Supplies the main function with the application object that widgets need; the moc include below
// is required because the Q_OBJECT class lives in a source file.
QTEST_MAIN(TestMapBridge)
#include "tst_mapbridge.moc"
