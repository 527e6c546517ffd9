/*
 * Drives ContentStack::openContent with hand-made content maps and checks where each request ends:
 * a message box, a signal to the host, a window in the stack, or a report of a missing file. The
 * cases build a stack of their own, give it the sample book's first unit and watch it through
 * signal spies, while a ScriptedResponder collects the boxes. They share one fixture, whose volume
 * settings are put back before each case. Signals are counted straight after the call with no
 * waiting, so the stack has to emit them before openContent returns.
 */
#include "reader/contentstack.h"
#include "reader/toolsviewwidget.h"
#include "reader/webactivities.h"
#include "reader/webenginewidget.h"
#include "tests/reader/readerfixture.h"
#include "tests/support/scriptedresponder.h"

#include <QDir>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>

using pgr::test::FakeWindow;

// What openContent does with a content map: the request it records, the open content
// it finds, the plus-book gate and the branches of the dispatch table.
class TestContentDispatch : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pgr::test::ReaderFixture> m_fixture;
    // The expected text of the box for a type with no branch. An empty type leaves empty brackets,
    // "Questa feature () non è...", which is what the row "no type" compares with.
    static QString notImplemented(const QString& type)
    {
        return QStringLiteral("Questa feature (%1) non è ancora stata implementata.\nCi scusiamo per il disagio.")
            .arg(type);
    }

private Q_SLOTS:
    // One user with the sample book for all the cases: opening a database costs
    // about a second. Each case starts from the book's own settings.
    void initTestCase()
    {
        // Set before the fixture is made, so that standard paths looked up from then on lead to
        // Qt's test locations.
        QStandardPaths::setTestModeEnabled(true);
        m_fixture = std::make_unique<pgr::test::ReaderFixture>();
        QVERIFY(m_fixture->ok());
    }
    void cleanupTestCase() { m_fixture.reset(); }
    // QTest runs this before each data row as well, so a version or level saved by one row does
    // not reach the next.
    void init() { m_fixture->resetVolume(); }

    void unknownTypesAreTold_data()
    {
        QTest::addColumn<QVariantMap>("map");
        QTest::addColumn<QString>("type");
        QTest::newRow("no type") << QVariantMap{{"pgrid", "x"}} << QString();
        QTest::newRow("openpopup without u") << QVariantMap{{"type", "openpopup"}, {"p", 2}} << "openpopup";
        // An explicit -1 has to end like a missing `u`: both rows expect the box, though `p` is
        // given.
        QTest::newRow("openpopup with u -1") << QVariantMap{{"type", "openpopup"}, {"u", -1}, {"p", 2}} << "openpopup";
        QTest::newRow("other") << QVariantMap{{"type", "hologram"}} << "hologram";
    }
    // The box must name the type as the map gave it, carry an icon and leave the stack without a
    // window. The whole map must still be cached, even though nothing was opened.
    void unknownTypesAreTold()
    {
        QFETCH(QVariantMap, map);
        QFETCH(QString, type);
        pgr::test::ScriptedResponder answers;
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        stack.openContent({}, map);
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().text, notImplemented(type));
        QVERIFY(!answers.boxes.first().iconPath.isEmpty());
        QCOMPARE(stack.stackedWidget()->count(), 0);
        // The request is kept for a later repeat whatever came of it.
        QCOMPARE(stack.cachedContentMap(), map);
    }

    void anOpenContentComesToFrontWithoutSaveRequests()
    {
        pgr::test::ScriptedResponder answers;
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        auto* a = new FakeWindow("A");
        // Only A gets a content map, so the lookup by pgrid can find A and not B, which is in
        // front at the start.
        a->withPgrid("grid-a");
        auto* b = new FakeWindow("B");
        stack.stackedWidget()->addWidget(a);
        stack.stackedWidget()->addWidget(b);
        stack.stackedWidget()->setCurrentWidget(b);
        // The type is one that has no branch and would bring up a box. That no box appears shows
        // that the open window is looked up by pgrid before the type is dispatched.
        stack.openContent({}, {{"type", "hologram"}, {"pgrid", "grid-a"}});
        QCOMPARE(stack.stackedWidget()->currentWidget(), a);
        QCOMPARE(a->saveRequests, 0);
        QCOMPARE(b->saveRequests, 0);
        QVERIFY(answers.boxes.isEmpty());
        // Another content asks every open window to save first.
        stack.openContent({}, {{"type", "box"}, {"pgrid", "grid-c"}});
        // Both windows have saveDelay 0 and so answer inside the request. A count of 1 also shows
        // that neither is asked twice for one new content.
        QCOMPARE(a->saveRequests, 1);
        QCOMPARE(b->saveRequests, 1);
    }

    void dictionaryAndAudioGoToTheHost()
    {
        ContentStack stack;
        stack.setObjectName("contentStack");
        stack.setup(nullptr, m_fixture->unit(0));
        QSignalSpy glossary(&stack, &ContentStack::glossaryRequested);
        QSignalSpy audio(&stack, &ContentStack::openAudioRequested);
        stack.openContent({}, {{"type", "opendictionary"}, {"asset", "evaporazione"}});
        QCOMPARE(glossary.count(), 1);
        QCOMPARE(glossary.first().first().toString(), QStringLiteral("evaporazione"));
        stack.openContent({}, {{"type", "audio"}, {"pgrid", "a-1"}, {"assetAbsolutePath", "/x/lettura.mp3"}});
        QCOMPARE(audio.count(), 1);
        QCOMPARE(audio.first().at(0).toString(), QStringLiteral("/x/lettura.mp3"));
        // The second argument is the stack's object name, which is why the test sets one above.
        QCOMPARE(audio.first().at(1).toString(), QStringLiteral("contentStack"));
        const QVariantMap info = audio.first().at(2).toMap();
        const pgr::Unit unit = m_fixture->unit(0);
        // In this map chapter_pgrid holds the unit's directory name, and title holds the path of
        // the audio file, not a caption.
        QCOMPARE(info.value("chapter_pgrid").toString(), unit.getDirName());
        QCOMPARE(info.value("chapter_displayTitle").toString(), unit.getDisplayTitle());
        QCOMPARE(info.value("title").toString(), QStringLiteral("/x/lettura.mp3"));
        QCOMPARE(info.value("pgrid").toString(), QStringLiteral("a-1"));
        QCOMPARE(info.value("isbn").toString(), m_fixture->volume().getIsbn());
    }

    // The volume is of level "base" while the item is for "plus", so the gate would apply
    // throughout. The audio count tells whether an item passed: it goes to 1, then 2, and stays at
    // 2 once the landing page takes the item's place.
    void thePlusbookGateLetsLevelsThroughOrLands()
    {
        m_fixture->setVolumePlusBook("base");
        pgr::test::ScriptedResponder answers;
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        QSignalSpy audio(&stack, &ContentStack::openAudioRequested);
        QSignalSpy missing(&stack, &ContentStack::resourceNotFound);
        const QVariantMap item{{"type", "audio"}, {"assetAbsolutePath", "/x/a.mp3"}, {"plusbook", QStringList{"plus"}}};
        // Without a landing page the item opens.
        stack.openContent({}, item);
        QCOMPARE(audio.count(), 1);
        // Of the selected level it opens too.
        QVariantMap ours = item;
        // One matching level in the list is enough: "base" is there, so the item opens although it
        // also names "plus" and has a landing page.
        ours["plusbook"] = QStringList{"plus", "base"};
        ours["landing"] = "visible";
        stack.openContent({}, ours);
        QCOMPARE(audio.count(), 2);
        // Of another level with a landing page: the landing document instead.
        QVariantMap landing = item;
        landing["landing"] = "visible";
        // Nothing is installed under this path, so the gate's choice shows as one resourceNotFound
        // and no third audio request.
        landing["landingAbsolutePath"] = m_fixture->unitFolder(0) + "/landing";
        stack.openContent({}, landing);
        QCOMPARE(audio.count(), 2);
        QCOMPARE(missing.count(), 1); // no landing file: the document window reports it
        QVERIFY(answers.boxes.isEmpty());
        // SCORM and YouTube ignore the gate.
        const int windows = stack.stackedWidget()->count();
        // Level and landing page are set as for an item the gate holds back, yet a video window
        // opens. The count is taken relative to `windows`, so the test does not depend on what the
        // landing attempt left in the stack.
        stack.openContent({}, {{"type", "youtube_video"}, {"plusbook", QStringList{"plus"}}, {"landing", "x"}});
        QVERIFY(answers.boxes.isEmpty());
        QCOMPARE(stack.stackedWidget()->count(), windows + 1);
        QVERIFY(qobject_cast<YoutubeVideoWidget*>(stack.stackedWidget()->currentWidget()));
    }

    void theLandingDocumentOpens()
    {
        m_fixture->setVolumePlusBook("base");
        ContentStack stack;
        stack.resize(500, 400);
        stack.setup(nullptr, m_fixture->unit(0));
        // The PDF is copied to landing/plus.pdf, while the map below names landing/plus: the stack
        // has to find the file from a path without its suffix.
        QVERIFY(!m_fixture->copySamplePdf(0, "landing/plus.pdf").isEmpty());
        // The other tests of the book's unit find no landing page.
        const auto removeLanding = qScopeGuard([this] { QDir(m_fixture->unitFolder(0) + "/landing").removeRecursively(); });
        QSignalSpy loaded(&stack, &ContentStack::contentLoaded);
        stack.openContent({}, {{"type", "sheet"},
                               {"plusbook", QStringList{"plus"}},
                               {"landing", "visible"},
                               {"landingAbsolutePath", m_fixture->unitFolder(0) + "/landing/plus"}});
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(stack.stackedWidget()->count(), 1);
        // The window type tells that the PDF was opened as a document in place of the "sheet" the
        // map asked for.
        auto* window = qobject_cast<ToolsViewWidget*>(stack.stackedWidget()->currentWidget());
        QVERIFY(window);
    }

    // In these rows a missing page ends in either a box or a report, and an empty column means
    // that this one must not happen. Without an absolute path there is nothing to report, so a box
    // tells the user; with one, that path is reported.
    void missingWebFiles_data()
    {
        QTest::addColumn<QString>("asset");
        QTest::addColumn<QString>("absolute");
        QTest::addColumn<double>("version");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("reported");
        QTest::newRow("no absolute path") << "pagine/a.html"
                                          << "" << 3.1 << "Risorsa non trovata.\nCi scusiamo per il disagio."
                                          << "";
        QTest::newRow("absolute path") << "pagine/a.html"
                                       << "/missing/pagine/a.html" << 3.1 << ""
                                       << "/missing/pagine/a.html";
        // Differs from the row before only in the version, 2.0 instead of 3.1: the older format
        // gets its own message and the missing path is not reported.
        QTest::newRow("older format")
            << "pagine/a.html"
            << "/missing/pagine/a.html" << 2.0
            << "Il contenuto non è più disponibile perché Flash Player è stato dismesso.\nCi scusiamo per il disagio."
            << "";
    }
    void missingWebFiles()
    {
        QFETCH(QString, asset);
        QFETCH(QString, absolute);
        QFETCH(double, version);
        QFETCH(QString, box);
        QFETCH(QString, reported);
        // Set before the stack exists, and undone by init() before the next row.
        m_fixture->setVolumeVersion(version);
        pgr::test::ScriptedResponder answers;
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        // The signal is overloaded, so the variant has to be named: web files use the one with two
        // arguments, videos the one that also lists suffixes.
        QSignalSpy missing(&stack, qOverload<QList<QString>, pgr::Unit>(&ContentStack::resource404NotFound));
        stack.openContent({}, {{"type", "browser"}, {"asset", asset}, {"assetAbsolutePath", absolute}});
        QCOMPARE(answers.boxes.size(), box.isEmpty() ? 0 : 1);
        if (!box.isEmpty())
            QCOMPARE(answers.boxes.first().text, box);
        QCOMPARE(missing.count(), reported.isEmpty() ? 0 : 1);
        if (!reported.isEmpty()) {
            QCOMPARE(missing.first().at(0).value<QList<QString>>(), QList<QString>{reported});
            QCOMPARE(missing.first().at(1).value<pgr::Unit>().getId(), m_fixture->unit(0).getId());
        }
        QCOMPARE(stack.stackedWidget()->count(), 0);
    }

    void addressesGoToTheBrowser()
    {
        pgr::test::ScriptedResponder answers;
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        QSignalSpy alert(&stack, &ContentStack::showBrowserAlert);
        // One stack serves all three types, so the alerts add up to 3, one for each address
        // opened.
        for (const char* type : {"browser", "autologging", "external_documents"}) {
            stack.openContent({}, {{"type", type}, {"asset", "https://www.example.org/"}});
            QVERIFY(answers.boxes.isEmpty());
            QVERIFY(qobject_cast<WebEngineWidget*>(stack.stackedWidget()->currentWidget()));
        }
        QCOMPARE(alert.count(), 3);
    }

    // Only a real ".mp4" ending is cut from the reported name: "a/clip.mp4" becomes "a/clip",
    // while "a/clip_mp4" has no dot and "a/clip.webm" another suffix, so both stay whole.
    void missingVideos_data()
    {
        QTest::addColumn<QString>("asset");
        QTest::addColumn<QString>("file");
        QTest::newRow("mp4") << "a/clip.mp4"
                             << "a/clip";
        QTest::newRow("no dot") << "a/clip_mp4"
                                << "a/clip_mp4";
        QTest::newRow("other suffix") << "a/clip.webm"
                                      << "a/clip.webm";
    }
    void missingVideos()
    {
        QFETCH(QString, asset);
        QFETCH(QString, file);
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        using Signal = void (ContentStack::*)(QList<QString>, pgr::Unit, QStringList);
        QSignalSpy missing(&stack, static_cast<Signal>(&ContentStack::resource404NotFound));
        stack.openContent({}, {{"type", "video"}, {"asset", asset}, {"assetAbsolutePath", "/missing/" + asset}});
        QCOMPARE(missing.count(), 1);
        // The name comes from the relative `asset`, not from the "/missing/" path, unlike the
        // report for web files.
        QCOMPARE(missing.first().at(0).value<QList<QString>>(), QList<QString>{file});
        QCOMPARE(missing.first().at(2).toStringList(), QStringList{"mp4"});
    }

    void doRefreshActionRepeatsTheLastRequest()
    {
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        QSignalSpy glossary(&stack, &ContentStack::glossaryRequested);
        // A dictionary request opens no window and is passed to the host, so the repeat can be
        // seen as a second signal with the same word.
        stack.openContent({}, {{"type", "opendictionary"}, {"asset", "aria"}});
        stack.doRefreshAction();
        QCOMPARE(glossary.count(), 2);
        QCOMPARE(glossary.last().first().toString(), QStringLiteral("aria"));
    }
};

// Makes the application object before the test object, as the widgets need. The class is declared
// in a .cpp file, so its moc output has to be included below.
QTEST_MAIN(TestContentDispatch)
#include "tst_contentdispatch.moc"
