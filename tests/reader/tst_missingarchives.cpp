#include "catalog/unitresource.h"
#include "download/downloadservices.h"
#include "foundation/globals.h"
#include "foundation/userstrings.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/library.h"
#include "library/librarysync.h"
#include "library/resource.h"
#include "reader/waitloadscreenprogress.h"
#include "sync/dbsync.h"
#include "tests/support/hostiletext.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/screencheck.h"
#include "tests/sync/syncfixtures.h"
#include "tests/sync/syncnetfixture.h"

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace pgr::test;

namespace {
const QString kMissingIsbn = BookSpec().isbn;

QByteArray missingUnitArchive()
{
    return zipBytes({{QStringLiteral("u1/config.xml"), "<unit/>"},
                     {QStringLiteral("u1/pages/p1.pdf"), QByteArray(200000, 'p')}});
}
} // namespace

// The wait overlay's own work: the archives a request found missing, fetched from
// the REST stand-in one after another with their progress, and the ways it ends.
class TestMissingArchives : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SyncNet> m_net;
    pgr::Volume m_volume;
    pgr::Unit m_unit;

    // The book with one unit and its archives, and the library holding it as the
    // current book (the resource objects exist from here on).
    void makeBook(double version, const QList<ResourceSpec>& archives)
    {
        BookSpec spec;
        spec.version = version;
        m_volume = makeVolume(spec);
        m_unit = makeUnit(m_volume, QStringLiteral("u1"));
        for (const ResourceSpec& archive : archives)
            makeResource(m_unit, archive);
        Globals::library = new Library();
        Globals::library->generateBooks();
        // Past the first library sync, as the program is once it runs.
        LibrarySyncEvents::instance()->notifySyncLibraryComplete();
        Globals::library->setCurrentBook(Globals::library->getBook(m_volume.getIsbn()));
    }

private Q_SLOTS:
    void init()
    {
        m_net = std::make_unique<SyncNet>();
        QVERIFY(m_net->user.opened());
        installBookDownloadServices();
    }
    void cleanup()
    {
        delete Globals::library;
        Globals::library = nullptr;
        pgr::DbSync::getInstance()->cleanSyncRegistry();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_net.reset();
    }

    void assetsOfOneArchiveQueueItOnce()
    {
        // In a book of the older format every asset lies in the unit's "base".
        makeBook(2.0, {{QStringLiteral("base"), QStringLiteral("u1/base.zip")}});
        ScriptedResponder answers;
        answers.answerNext(QMessageBox::No);
        WaitLoadScreenProgress overlay(nullptr, WaitLoadScreenProgress::ResourceDownload);
        QSignalSpy accepted(&overlay, &WaitLoadScreenProgress::downloadAccepted);
        QSignalSpy aborted(&overlay, &WaitLoadScreenProgress::aborted);
        overlay.setupDownloader({QStringLiteral("img/a.png"), QStringLiteral("img/b.png")}, m_unit);
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().text, QStringLiteral("Non hai ancora scaricato questa risorsa. Vuoi scaricarla?"));
        QCOMPARE(answers.boxes.first().labels.value(QMessageBox::Yes), QStringLiteral("Si"));
        QCOMPARE(answers.boxes.first().defaultButton, QMessageBox::No);
        // No: nothing downloads, the queue is emptied and the overlay aborts.
        QCOMPARE(accepted.count(), 0);
        QCOMPARE(aborted.count(), 1);
        QVERIFY(overlay.listResouces().isEmpty());
        QVERIFY(m_net->servers.main.requests("/api/v5/books/**").isEmpty());
    }

    void anArchiveFromTheServerShowsItsProgress()
    {
        makeBook(3.0, {{QStringLiteral("base"), QStringLiteral("u1/base.zip")}});
        m_net->books.addFile(kMissingIsbn, QStringLiteral("u1/base.zip"), missingUnitArchive());
        Resource* resource = qobject_cast<Resource*>(
            Globals::library->findChapter(m_unit.getId())->resources().value(0));
        QVERIFY(resource);
        ScriptedResponder answers;
        answers.answerNext(QMessageBox::Yes);
        QWidget window;
        window.resize(800, 600);
        auto* overlay = new WaitLoadScreenProgress(&window, WaitLoadScreenProgress::ResourceDownload);
        QStringList captions;
        QList<int> bars;
        QList<int> percents;
        QSignalSpy accepted(overlay, &WaitLoadScreenProgress::downloadAccepted);
        QSignalSpy finished(overlay, &WaitLoadScreenProgress::downloadFinished);
        QSignalSpy aborted(overlay, &WaitLoadScreenProgress::aborted);
        overlay->setupDownloaderFromRes({QStringLiteral("base")}, m_unit);
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(overlay->message(), QStringLiteral("CONNESSIONE IN CORSO..."));
        QCOMPARE(overlay->resourceName(), resource->title().toUpper());
        // Connected after the overlay's own handler: what it shows for each step.
        connect(resource, &Resource::downloadProgressChanged, overlay, [&] {
            captions << overlay->message();
            bars << overlay->barWidth();
            percents << resource->downloadProgress();
        });
        QVERIFY(finished.wait(10000));
        QCOMPARE(aborted.count(), 0);
        QCOMPARE(answers.boxes.size(), 1);
        QVERIFY(pgr::UnitResource().findByUnitIdName(m_unit.getId(), QStringLiteral("base")).first().isReady());
        bool sawProgress = false;
        for (int i = 0; i < captions.size(); ++i) {
            if (percents[i] == 0)
                continue;
            sawProgress = true;
            QCOMPARE(captions[i],
                     QStringLiteral("SCARICAMENTO %1 IN CORSO %2%").arg(resource->title().toUpper()).arg(percents[i]));
            QCOMPARE(bars[i], percents[i] * 390 / 100);
        }
        QVERIFY(sawProgress);
    }

    // The caption names the archive coming down by its title, which the book's
    // description gives: its words show as words, and what markup in them names is
    // never read, even written so that the caption's capitals leave it as it is.
    void captionReadsNothingTheTitleNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("picture outside") << QStringLiteral("%OUT%");
        QTest::newRow("endless device") << QStringLiteral("/dev/zero");
    }
    void captionReadsNothingTheTitleNames()
    {
        QFETCH(QString, path);
        const HostilePictures pictures;
        path.replace(QStringLiteral("%OUT%"), pictures.outside());
        const QString title = QStringLiteral("Audio <img src=\"%1\"> 1").arg(characterReferences(path));
        makeBook(3.0, {{QStringLiteral("base"), QStringLiteral("u1/base.zip")}});
        pgr::UnitResource record =
            pgr::UnitResource().findByUnitIdName(m_unit.getId(), QStringLiteral("base")).first();
        record.setTitle(title);
        QVERIFY(record.save());
        Chapter* chapter = Globals::library->findChapter(m_unit.getId());
        chapter->reloadResources();
        auto* resource = qobject_cast<Resource*>(chapter->resources().value(0));
        QVERIFY(resource);
        QCOMPARE(resource->title(), title);
        m_net->books.addFile(kMissingIsbn, QStringLiteral("u1/base.zip"), missingUnitArchive());
        ScriptedResponder answers;
        QWidget window;
        window.resize(800, 600);
        auto* overlay = new WaitLoadScreenProgress(&window, WaitLoadScreenProgress::ResourceDownload);
        overlay->setSkipAsk(true);
        auto* caption = overlay->findChild<QLabel*>(QStringLiteral("progressLabel"));
        QVERIFY(caption);
        QStringList captions;
        int red = 0;
        connect(resource, &Resource::downloadProgressChanged, overlay, [&] {
            captions << overlay->message();
            red = qMax(red, redPixels(caption->grab().toImage()));
        });
        QSignalSpy finished(overlay, &WaitLoadScreenProgress::downloadFinished);
        overlay->setupDownloaderFromRes({QStringLiteral("base")}, m_unit);
        QVERIFY(finished.wait(10000));
        QVERIFY(captions.filter(QStringLiteral("SCARICAMENTO ") + title.toUpper() + QStringLiteral(" IN CORSO ")).size() > 0);
        QCOMPARE(red, 0);
    }

    void failuresAbortWithTheErrorMessage_data()
    {
        QTest::addColumn<bool>("serverError");
        QTest::newRow("server error") << true;
        QTest::newRow("not an archive") << false;
    }
    void failuresAbortWithTheErrorMessage()
    {
        QFETCH(bool, serverError);
        makeBook(3.0, {{QStringLiteral("base"), QStringLiteral("u1/base.zip")}});
        if (serverError) {
            m_net->books.addFile(kMissingIsbn, QStringLiteral("u1/base.zip"), missingUnitArchive());
            m_net->books.fail(kMissingIsbn, QStringLiteral("u1/base.zip"), 500);
        } else {
            m_net->books.addFile(kMissingIsbn, QStringLiteral("u1/base.zip"), QByteArray(5000, 'x'));
        }
        ScriptedResponder answers;
        WaitLoadScreenProgress overlay(nullptr, WaitLoadScreenProgress::ResourceDownload);
        overlay.setSkipAsk(true);
        QSignalSpy finished(&overlay, &WaitLoadScreenProgress::downloadFinished);
        QSignalSpy aborted(&overlay, &WaitLoadScreenProgress::aborted);
        overlay.setupDownloaderFromRes({QStringLiteral("base")}, m_unit);
        QVERIFY(aborted.wait(10000));
        QTest::qWait(50); // a second end report would come now
        QCOMPARE(aborted.count(), 1);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(answers.operations(), QStringList{"showCustomError"});
        QCOMPARE(answers.boxes.first().text, UserStrings::DOWNLOAD_ERROR_MESSAGE);
    }

    void namesWithoutArchiveAreNotFound()
    {
        makeBook(3.0, {{QStringLiteral("base"), QStringLiteral("u1/base.zip")}});
        ScriptedResponder answers;
        WaitLoadScreenProgress overlay(nullptr, WaitLoadScreenProgress::ResourceDownload);
        QSignalSpy aborted(&overlay, &WaitLoadScreenProgress::aborted);
        overlay.setupDownloaderFromRes({QStringLiteral("audio")}, m_unit);
        QCOMPARE(answers.operations(), QStringList{"resourceNotFound"});
        QCOMPARE(answers.boxes.first().text, QStringLiteral("Risorsa non trovata.\nCi scusiamo per il disagio."));
        QCOMPARE(aborted.count(), 1);
    }

    // Each box waits in its own event loop, in which the overlay may be taken down (a
    // sync ending, the main window's wait given up): the answer then does nothing more.
    void theOverlayTakenDownWhileAskingDoesNothingMore_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ask");
        QTest::addColumn<QString>("operation");
        QTest::newRow("asked to download") << "base" << true << "askForDownload";
        QTest::newRow("nothing holds it") << "audio" << false << "resourceNotFound";
        QTest::newRow("the download failed") << "base" << false << "showCustomError";
        // "videos" has no resource object: passed over, so nothing came down.
        QTest::newRow("nothing could be downloaded") << "videos" << false << "resourceNotFound";
    }
    void theOverlayTakenDownWhileAskingDoesNothingMore()
    {
        QFETCH(QString, name);
        QFETCH(bool, ask);
        QFETCH(QString, operation);
        makeBook(3.0, {{QStringLiteral("base"), QStringLiteral("u1/base.zip")}});
        // Recorded after the library built its objects: the chapter has none for it.
        makeResource(m_unit, {QStringLiteral("videos"), QStringLiteral("u1/v.zip")});
        m_net->books.addFile(kMissingIsbn, QStringLiteral("u1/base.zip"), missingUnitArchive());
        m_net->books.fail(kMissingIsbn, QStringLiteral("u1/base.zip"), 500);
        ScriptedResponder answers;
        answers.answerNext(QMessageBox::Yes);
        QPointer<WaitLoadScreenProgress> overlay =
            new WaitLoadScreenProgress(nullptr, WaitLoadScreenProgress::ResourceDownload);
        overlay->setSkipAsk(!ask);
        QSignalSpy accepted(overlay.data(), &WaitLoadScreenProgress::downloadAccepted);
        QSignalSpy aborted(overlay.data(), &WaitLoadScreenProgress::aborted);
        answers.whileAsked = [&overlay](const MessageBoxRequest&) { delete overlay.data(); };
        overlay->setupDownloaderFromRes({name}, m_unit);
        QTRY_COMPARE_WITH_TIMEOUT(answers.operations(), QStringList{operation}, 10000);
        QVERIFY(!overlay);
        QCOMPARE(accepted.count(), 0);
        QCOMPARE(aborted.count(), 0);
        if (ask)
            QVERIFY(m_net->servers.main.requests("/api/v5/books/**").isEmpty());
    }

    void anArchiveWithoutResourceObjectIsPassedOver()
    {
        makeBook(3.0, {{QStringLiteral("base"), QStringLiteral("u1/base.zip")}});
        // Recorded after the library built its objects: the chapter has none for it.
        makeResource(m_unit, {QStringLiteral("videos"), QStringLiteral("u1/v.zip")});
        m_net->books.addFile(kMissingIsbn, QStringLiteral("u1/base.zip"), missingUnitArchive());
        ScriptedResponder answers;
        WaitLoadScreenProgress overlay(nullptr, WaitLoadScreenProgress::ResourceDownload);
        overlay.setSkipAsk(true);
        QSignalSpy accepted(&overlay, &WaitLoadScreenProgress::downloadAccepted);
        QSignalSpy finished(&overlay, &WaitLoadScreenProgress::downloadFinished);
        overlay.setupDownloaderFromRes({QStringLiteral("videos"), QStringLiteral("base")}, m_unit);
        QCOMPARE(overlay.listResouces(), QStringList{}); // "videos" passed over, "base" under way
        QVERIFY(finished.wait(10000));
        QCOMPARE(accepted.count(), 0); // skip-ask: no question
        QVERIFY(answers.boxes.isEmpty());
    }

    // When every queued archive is passed over nothing came down: the run says
    // the resource is not there and aborts instead of finishing, which would have
    // the request repeated as if its files had arrived.
    void aRunThatDownloadsNothingSaysSo()
    {
        makeBook(3.0, {{QStringLiteral("base"), QStringLiteral("u1/base.zip")}});
        makeResource(m_unit, {QStringLiteral("videos"), QStringLiteral("u1/v.zip")});
        ScriptedResponder answers;
        WaitLoadScreenProgress overlay(nullptr, WaitLoadScreenProgress::ResourceDownload);
        overlay.setSkipAsk(true);
        QSignalSpy finished(&overlay, &WaitLoadScreenProgress::downloadFinished);
        QSignalSpy aborted(&overlay, &WaitLoadScreenProgress::aborted);
        overlay.setupDownloaderFromRes({QStringLiteral("videos")}, m_unit);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(aborted.count(), 1);
        QCOMPARE(answers.operations(), QStringList{"resourceNotFound"});
        QVERIFY(m_net->servers.main.requests("/api/v5/books/**").isEmpty());
    }
};

QTEST_MAIN(TestMissingArchives)
#include "tst_missingarchives.moc"
