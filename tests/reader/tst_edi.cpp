// The teacher's edition index: the tables of contents given to its page, the
// resources the page sends turned into requests, one index per stack.
#include "account/apiv5manager.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/library.h"
#include "reader/contentstack.h"
#include "reader/edi.h"
#include "tests/account/apifixture.h"
#include "tests/reader/readerfixture.h"
#include "tests/reader/webappserver.h"
#include "tests/support/foreignvisit.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/webpagecalls.h"

#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>
#include <QWebEngineSettings>
#include <QWebEngineView>

class TestEdi : public QObject
{
    Q_OBJECT

private:
    // The path helpers and resource() read this fixture, so none of them may be called before
    // initTestCase has built it.
    std::unique_ptr<pgr::test::ReaderFixture> m_fixture;
    // The program's loopback server: the index comes from it.
    std::unique_ptr<pgr::test::StandInServer> m_local;
    std::unique_ptr<pgr::test::ApiStandIns> m_servers;
    std::unique_ptr<ApiV5Manager> m_api;

    QString bookFolder() const { return pgr::ResourceManager().getBookFolderFromIsbn(m_fixture->volume().getIsbn()); }
    QString chapterFolder() const
    {
        // A unit's folder needs both the book's ISBN and the unit's pgrid. It is the base for
        // resources marked as inside the book, where bookFolder() is the base for the others.
        return pgr::ResourceManager().getChapterFolderPath(m_fixture->volume().getIsbn(),
                                                           m_fixture->unit(0).getPgrid());
    }
    // Builds the object as the page sends it, always for the first unit. Tests that need a bad or
    // odd field overwrite that key in the result.
    QJsonObject resource(const QString& type, const QString& path, bool inside = false) const
    {
        // The flag "insideBook" travels as the text "yes" or "no", not as a JSON boolean. The page
        // fields come back in the map of a documents request, "pageNumber" under the name
        // "pageNr".
        return QJsonObject{{"type", type},
                           {"path", path},
                           {"insideBook", inside ? "yes" : "no"},
                           {"chapterUuid", m_fixture->unit(0).getPgrid()},
                           {"chapterTitle", "Capitolo 1"},
                           {"label", "Risorsa"},
                           {"pagePgrid", "p-3"},
                           {"pageNumber", "3"}};
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Must come before the fixture, so that standard paths already lead to the test locations
        // when its files are written and not to the user's own data.
        QStandardPaths::setTestModeEnabled(true);
        m_fixture = std::make_unique<pgr::test::ReaderFixture>();
        QVERIFY(m_fixture->ok());
        QVERIFY(pgr::test::installWebApp(QStringLiteral("edi-index")));
        m_local = std::make_unique<pgr::test::StandInServer>();
        pgr::test::serveLocalFiles(*m_local);
        // The tests build Edi without naming a book and still expect this ISBN from isbn(), so the
        // current book has to be set before the first window exists.
        Globals::library->setCurrentBook(Globals::library->getBook(m_fixture->volume().getIsbn()));
        // Gives an answer that shows both inputs: unit 7 with "d/e.pdf" yields "asset-7-d/e.pdf".
        // A wrong unit or a changed path is then visible in the id itself.
        Edi::setAssetIdLookup(
            [](int unitId, const QString& path) { return QStringLiteral("asset-%1-%2").arg(unitId).arg(path); });
    }
    void cleanupTestCase()
    {
        // The lookup is static and belongs to no window, so it is emptied here and not left set
        // after the tests.
        Edi::setAssetIdLookup({});
        m_local.reset();
        m_fixture.reset();
    }
    void init()
    {
        m_servers = std::make_unique<pgr::test::ApiStandIns>();
        m_api = m_servers->client(QStringLiteral("T"));
        m_api->setOnline(true);
        Globals::apiManager = m_api.get();
    }
    void cleanup()
    {
        // The global is a plain pointer that owns nothing, so it is cleared before the client
        // dies. The client then goes before the servers it was made from.
        Globals::apiManager = nullptr;
        m_api.reset();
        m_servers.reset();
    }

    void theTablesArriveMarkedAndRunNothing()
    {
        Edi window;
        window.resize(700, 420);
        window.show();
        QCOMPARE(window.objectName(), QStringLiteral("Edi"));
        QCOMPARE(window.isbn(), m_fixture->volume().getIsbn());
        // Holds what could break a quoted script argument: an apostrophe, line breaks, a double
        // quote followed by closing brackets and a call, and a final backslash that would escape
        // the closing quote.
        const QString toc = QStringLiteral("<toc title='L'ape'>\n<c>\"});x();//</c>\r\n</toc>\\");
        const QString bookToc = QStringLiteral("<book>l'indice\n</book>");
        window.setupAndLoadView(m_fixture->unit(0), toc, bookToc);
        // Loading is asynchronous, so the record is polled until all three calls are there.
        // Reading it straight after setupAndLoadView would find too few.
        QTRY_COMPARE_WITH_TIMEOUT(pgr::test::recordedCalls(window.view()).size(), 3, 20000);
        const QStringList calls = pgr::test::recordedCalls(window.view());
        // Apostrophes and line feeds arrive as markers, while the carriage return, double quotes
        // and backslash arrive as they were. So a CR LF pair becomes a bare CR followed by the
        // newline marker.
        QCOMPARE(calls.at(0), QStringLiteral("parseData|<toc title=##apostrophe##L##apostrophe##ape##apostrophe##>"
                                             "##newline##<c>\"});x();//</c>\r##newline##</toc>\\|<book>l##apostrophe##"
                                             "indice##newline##</book>"));
        QCOMPARE(calls.at(1), QStringLiteral("setCurrentClient|desktop"));
        // The unit to show is named last, by its pgrid, once the page has been given the tables
        // that describe it.
        QCOMPARE(calls.at(2), "showChapterSections|" + m_fixture->unit(0).getPgrid());
        // The x() inside the table was carried as text: had it closed the argument early, it would
        // have run as script.
        QCOMPARE(pgr::test::runScript(window.view()->page(), "window.ran").toInt(), 0);
        // From the program's server, read as a page of it and not as local content.
        QCOMPARE(
            window.view()->url(),
            Globals::resolveInternalUrl(pgr::ResourceManager().getWebappsDir("edi-index/index.html").absolutePath()));
        QVERIFY(!window.view()->settings()->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
        QVERIFY(!window.view()->settings()->testAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls));
        pgr::test::keepPicture(window.grab().toImage(), QStringLiteral("edi-index"));
    }

    // Without its web app the index shows the program's message in its place, and no
    // table is handed to a page that is not there.
    void missingIndexPage()
    {
        QVERIFY(pgr::test::removeWebApp(QStringLiteral("edi-index")));
        // The guard also puts the app back when a failing check returns early. Without it every
        // later test that loads the index would fail as well.
        auto reinstall = qScopeGuard([] { pgr::test::installWebApp(QStringLiteral("edi-index")); });
        Edi window;
        window.resize(700, 420);
        window.show();
        // Watched from before the load starts, so that a quick finish cannot be missed by the wait
        // below.
        QSignalSpy loaded(window.view(), &QWebEngineView::loadFinished);
        window.setupAndLoadView(m_fixture->unit(0), QStringLiteral("<toc/>"), QStringLiteral("<book/>"));
        QVERIFY(loaded.wait(20000));
        const QString message = pgr::test::missingWebappMessage(window.view()->page());
        // QVERIFY2 prints the text that was found, which tells a wrong message from an empty one.
        QVERIFY2(pgr::test::namesMissingWebapp(message, QStringLiteral("edi-index/index.html")), qPrintable(message));
        QVERIFY(pgr::test::missingWebappMessageFits(window.view()->page()));
        QVERIFY(pgr::test::runScript(window.view()->page(), "window.calls === undefined").toBool());
        QTest::qWait(300); // the picture only: the page's last frame reaches the view
        pgr::test::keepPicture(window.grab().toImage(), QStringLiteral("edi-index-missing"));
    }

    // An argument beginning with "OPS/" is relative to the book's folder and is completed in the
    // test. Any other argument is expected exactly as written.
    void resourcesBecomeRequests_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("argument");
        QTest::newRow("audio, any case") << "Audio"
                                         << "audio/a.mp3"
                                         << "audio"
                                         << "OPS/audio/a.mp3";
        QTest::newRow("video") << "video"
                               << "v/b.mp4"
                               << "video"
                               << "OPS/v/b.mp4";
        // The type "documents" is shared by maps and plain documents, and the file's ending
        // decides between them. The ending is matched by case, unlike the type: "c.sme" opens as a
        // map, "c.SME" as a document.
        QTest::newRow("map archive") << "documents"
                                     << "m/c.sme"
                                     << "map"
                                     << "OPS/m/c.sme";
        QTest::newRow("upper-case map archive is a document") << "documents"
                                                              << "m/c.SME"
                                                              << "documents"
                                                              << "OPS/m/c.SME";
        QTest::newRow("document") << "documents"
                                  << "d/e.pdf"
                                  << "documents"
                                  << "OPS/d/e.pdf";
        QTest::newRow("image") << "image"
                               << "i/f.png"
                               << "image"
                               << "OPS/i/f.png";
        QTest::newRow("html") << "htmlwrap"
                              << "h/g.html"
                              << "html"
                              << "OPS/h/g.html";
        // The path is a video's id and no file, so it is passed on without any folder in front.
        QTest::newRow("youtube") << "youtube_video"
                                 << "abc123"
                                 << "youtube"
                                 << "abc123";
        // For external documents the ending decides again: a ".pdf" goes to the external document
        // request, the ".png" of the next row to an ordinary web link.
        QTest::newRow("external pdf") << "external_documents"
                                      << "https://www.orvessa.example/d.pdf"
                                      << "external"
                                      << "https://www.orvessa.example/d.pdf";
        QTest::newRow("external picture is a link") << "external_documents"
                                                    << "https://www.orvessa.example/d.png"
                                                    << "link"
                                                    << "https://www.orvessa.example/d.png";
        QTest::newRow("web link") << "web links"
                                  << "https://www.example.org/"
                                  << "link"
                                  << "https://www.example.org/";
        // The page sends the map's number alone. The window completes the address, with 42 as its
        // last part, and asks for a web link.
        QTest::newRow("map site") << "maps"
                                  << "42"
                                  << "link"
                                  << "https://mappe.orvessa.example/mappa/42";
    }
    void resourcesBecomeRequests()
    {
        QFETCH(QString, type);
        QFETCH(QString, path);
        QFETCH(QString, signal);
        QFETCH(QString, argument);
        pgr::test::ScriptedResponder answers;
        Edi window;
        QStringList heard;
        // Makes a recorder for one signal. The name is captured by value because the parameter is
        // gone when the recorder runs; the list is captured by reference so that all recorders
        // fill the same one.
        auto note = [&](const QString& name) {
            return [&heard, name](const QString& text) { heard << name + "|" + text; };
        };
        // The chapter is not in the JSON as an object: the window has to find it from
        // "chapterUuid". A failed check in here leaves only the lambda, but still counts against
        // the test.
        connect(&window, &Edi::openEdiAudioRequested, this, [&](QString p, Chapter* c, QVariantMap) {
            note("audio")(p);
            QVERIFY(c);
        });
        connect(&window, &Edi::openEdiVideoRequested, this,
                [&](QString p, Chapter*, QVariantMap) { note("video")(p); });
        connect(&window, &Edi::openEdiMapRequested, this, [&](QString p, Chapter*, QVariantMap) { note("map")(p); });
        // Documents also carry the page they were picked on, under the keys that the receiver
        // reads.
        connect(&window, &Edi::openEdiDocumentsRequested, this, [&](QString p, Chapter*, QVariantMap m) {
            note("documents")(p);
            QCOMPARE(m.value("pageNr").toString(), QStringLiteral("3"));
            QCOMPARE(m.value("pagePgrid").toString(), QStringLiteral("p-3"));
        });
        connect(&window, &Edi::openEdiImageRequested, this, [&](QString p, Chapter*) { note("image")(p); });
        connect(&window, &Edi::openEdiHtmlWrapRequested, this, [&](QString p, Chapter*) { note("html")(p); });
        connect(&window, &Edi::openEdiYoutubeVideoRequested, this, [&](QString p) { note("youtube")(p); });
        connect(&window, &Edi::openEdiExternalDocumentRequested, this, [&](QString p) { note("external")(p); });
        connect(&window, &Edi::openWebLinkRequested, this, [&](QString p) { note("link")(p); });
        // The connections are direct, so whatever the window emits has been recorded when this
        // returns and no waiting is needed.
        window.openResource(resource(type, path));
        // With all the request signals recorded, a size of one rules out both silence and a second
        // request for the same resource.
        QCOMPARE(heard.size(), 1);
        // "OPS/d/e.pdf" is put under the book's folder and normalised, whereas "abc123" is
        // compared untouched.
        const QString expected =
            argument.startsWith(QLatin1String("OPS/")) ? QDir::cleanPath(bookFolder() + "/" + argument) : argument;
        QCOMPARE(heard.first(), signal + "|" + expected);
        QVERIFY(answers.boxes.isEmpty());
    }

    void insideTheBookTheUnitsFolderAndAssetId()
    {
        Edi window;
        QVariantMap map;
        QString path;
        connect(&window, &Edi::openEdiDocumentsRequested, this, [&](QString p, Chapter*, QVariantMap m) {
            path = p;
            map = m;
        });
        // The flag moves the file from the book's folder to the unit's own; the "OPS" part is
        // added in both cases.
        window.openResource(resource("documents", "d/e.pdf", true));
        QCOMPARE(path, chapterFolder() + "/OPS/d/e.pdf");
        // The lookup is given the path as the page sent it, "d/e.pdf", without the "OPS" that the
        // file path gains.
        QCOMPARE(map.value("pgrid").toString(), QStringLiteral("asset-%1-d/e.pdf").arg(m_fixture->unit(0).getId()));
        // "Yes" is not "yes".
        QJsonObject capital = resource("documents", "d/e.pdf");
        capital["insideBook"] = "Yes";
        window.openResource(capital);
        // The capital spelling counts as outside the book, so the same relative path now lies
        // under the book's folder.
        QCOMPARE(path, bookFolder() + "/OPS/d/e.pdf");
    }

    void pathsStayInTheBook()
    {
        Edi window;
        QStringList paths;
        connect(&window, &Edi::openEdiDocumentsRequested, this, [&](QString p, Chapter*, QVariantMap) { paths << p; });
        // Behind "OPS/" the first ".." only leaves that folder; the other three climb out of the
        // book.
        window.openResource(resource("documents", "../../../../etc/passwd.pdf"));
        // The request is still made, once, but with an empty path. The expected list holds one
        // empty string and is not an empty list.
        QCOMPARE(paths, QStringList{QString()});
    }

    void anUnknownChapterIsNotFound()
    {
        pgr::test::ScriptedResponder answers;
        Edi window;
        QSignalSpy documents(&window, &Edi::openEdiDocumentsRequested);
        // Marked as inside the book, so the unknown unit is needed for the folder as well as for
        // the chapter.
        QJsonObject lost = resource("documents", "d/e.pdf", true);
        lost["chapterUuid"] = "no-such-unit";
        window.openResource(lost);
        QCOMPARE(documents.count(), 0);
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().text, QStringLiteral("Risorsa non trovata.\nCi scusiamo per il disagio."));
        // Outside the book only the chapter lookup fails: the same message.
        lost["insideBook"] = "no";
        window.openResource(lost);
        // Boxes add up over the test: the second one belongs to this call.
        QCOMPARE(answers.boxes.size(), 2);
        QCOMPARE(documents.count(), 0);
    }

    void unsupportedTypesAndOfflineVideos()
    {
        pgr::test::ScriptedResponder answers;
        Edi window;
        window.openResource(resource("hologram", "x"));
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().text, QStringLiteral("Il contenuto selezionato non è supportato da questa "
                                                            "versione di PagoraX.\nCi scusiamo per il disagio."));
        // Only this test's client goes offline; init() makes another for the next.
        m_api->setOnline(false);
        QSignalSpy youtube(&window, &Edi::openEdiYoutubeVideoRequested);
        window.openResource(resource("youtube_video", "abc"));
        QCOMPARE(youtube.count(), 0);
        QCOMPARE(answers.boxes.size(), 2);
        // The operation tells which box was asked for, without tying the test to its wording.
        QCOMPARE(answers.boxes.last().operation, QStringLiteral("networkIsDownMessage"));
    }

    void thePageSendsAResourceThroughTheBridge()
    {
        pgr::test::ScriptedResponder answers;
        Edi window;
        QSignalSpy links(&window, &Edi::openWebLinkRequested);
        // Empty tables still produce the three calls, which makes them a usable sign that the page
        // is loaded.
        window.setupAndLoadView(m_fixture->unit(0), QString(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(pgr::test::recordedCalls(window.view()).size(), 3, 20000);
        // The bridge object may appear later than the calls, so it is awaited by itself. The
        // typeof test keeps the script from throwing while the name is still undefined.
        QTRY_VERIFY_WITH_TIMEOUT(
            pgr::test::runScript(window.view()->page(), "typeof pg !== 'undefined' && !!pg").toBool(), 20000);
        // Returns "sent" or the text of the exception, so a failure shows its cause. Only type and
        // path are given: a web link needs no chapter.
        QCOMPARE(pgr::test::runScript(window.view()->page(),
                                      "try { pick({type: 'web links', path: 'https://www.example.org/x'}); 'sent' } "
                                      "catch (e) { String(e) }")
                     .toString(),
                 QStringLiteral("sent"));
        // The object crosses from the page to the program asynchronously, so the signal comes some
        // time after the script has returned.
        QTRY_COMPARE_WITH_TIMEOUT(links.count(), 1, 20000);
        QVERIFY(answers.boxes.isEmpty());
        QCOMPARE(links.first().first().toString(), QStringLiteral("https://www.example.org/x"));
    }

    // The index page's "pg" stays with it: a script that sends the window's top frame
    // to another site is refused, and nothing there reaches the window.
    void theIndexStaysInItsFolder()
    {
        pgr::test::ForeignSite site;
        Edi window;
        window.setupAndLoadView(m_fixture->unit(0), QString(), QString());
        // The page must be up with its own calls recorded first, so that the visit starts from the
        // index and not from a blank page.
        QTRY_COMPARE_WITH_TIMEOUT(pgr::test::recordedCalls(window.view()).size(), 3, 20000);
        QVERIFY(site.isRefusedBy(window.view()->page()));
    }

    void oneIndexPerStack()
    {
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        QSignalSpy loaded(&stack, &ContentStack::contentLoaded);
        stack.openContent({}, {{"type", "EDI"}, {"pgrid", "edi"}});
        QCOMPARE(stack.stackedWidget()->count(), 1);
        auto* index = qobject_cast<Edi*>(stack.stackedWidget()->currentWidget());
        QVERIFY(index);
        // Another kind of content gets a widget of its own and covers the index, so the next
        // request has to bring the index back.
        stack.openContent({}, {{"type", "browser"}, {"asset", "https://www.example.org/"}});
        QCOMPARE(stack.stackedWidget()->count(), 2);
        // A different pgrid still leads to the existing index: the count stays at two and the
        // current widget is the same object as before.
        stack.openContent({}, {{"type", "EDI"}, {"pgrid", "edi-2"}});
        QCOMPARE(stack.stackedWidget()->count(), 2);
        QCOMPARE(stack.stackedWidget()->currentWidget(), index);
        // Its web links open in the stack's browser, signed in when they are the publisher's.
        QSignalSpy alert(&stack, &ContentStack::showBrowserAlert);
        // Emitted by hand in place of a pick in the page; what is tested is the stack's connection
        // to its index.
        Q_EMIT index->openWebLinkRequested(QStringLiteral("https://www.example.org/y"));
        QCOMPARE(alert.count(), 1);
        // Offline they do not open.
        pgr::test::ScriptedResponder answers;
        m_api->setOnline(false);
        Q_EMIT index->openWebLinkRequested(QStringLiteral("https://www.example.org/z"));
        // Still one: the second link raised no alert, and the single box below took its place.
        QCOMPARE(alert.count(), 1);
        QCOMPARE(answers.boxes.size(), 1);
    }
};

// Supplies a main() with a widget application. The moc file is included after it because the class
// with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestEdi)
#include "tst_edi.moc"
