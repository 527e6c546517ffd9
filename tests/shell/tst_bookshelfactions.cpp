// The bookshelf's actions on one book over a private data root: what a card click
// does for each decision of the book downloader, the last-page marker, the end of
// a whole-book download, a format change and the removal of a book. The sample
// book is the ready book; the others are records without files. Message boxes are
// answered by a script.

#include "account/apiv5manager.h"
#include "catalog/unit.h"
#include "catalog/volume.h"
#include "content/contentreference.h"
#include "download/bookdownloader.h"
#include "foundation/dbconfig.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "foundation/resourcemanager.h"
#include "foundation/settingskeys.h"
#include "foundation/userstrings.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/library.h"
#include "library/librarysync.h"
#include "library/resource.h"
#include "library/unitdownloader.h"
#include "media/mediafilestorage.h"
#include "shell/qmlbookshelf.h"
#include "sync/dbsync.h"
#include "sync/volumesync.h"
#include "tests/shell/shellfixture.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/standinbooks.h"
#include "tests/support/standinsamplebook.h"
#include "tests/support/standinserver.h"
#include "tests/support/testsupport.h"
#include "userdata/bookmark.h"

#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <utility>

namespace {

const QString actionsPlainIsbn = QStringLiteral("9788800000101");
const QString actionsKitabooIsbn = QStringLiteral("9788800000102");

// A unit download that starts and never ends: the book shows as downloading.
class ActionsIdleDownloader : public UnitDownloaderInterface
{
public:
    void setVolume(pgr::Volume) override {}
    void downloadUnitResource(int, QString, QString, QString) override {}
    void cancelUnitResourceDownload(int, QString) override {}
    bool removeUnitResource(int, QString) override { return false; }
};

// Answers like the script, and the network goes away while the box is open.
class GoingOfflineResponder : public pgr::test::ScriptedResponder
{
public:
    QMessageBox::StandardButton answerBox(const MessageBoxRequest& box) override
    {
        Globals::apiManager->setOnline(false);
        return ScriptedResponder::answerBox(box);
    }
};

// Saves a shelf book without files of the given format and version.
pgr::Volume actionsSaveVolume(const QString& isbn, const QString& format, double version)
{
    pgr::Volume volume;
    volume.setIsbn(isbn);
    volume.setTitle(QStringLiteral("Libro ") + isbn.right(3));
    volume.setAuthor(QStringLiteral("Autrice"));
    volume.setIsHidden(false);
    volume.setBookFormat(format);
    volume.setVersion(version);
    volume.save();
    return volume;
}

} // namespace

class TestBookshelfActions : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::TempUser> m_user;
    pgr::Volume m_sample;

    Book* book(const QString& isbn) { return Globals::library->getBook(isbn); }

    // Fresh books, no longer waiting for the first library sync.
    void regenerate(bool syncDone = true)
    {
        Globals::library->generateBooks();
        if (syncDone)
            LibrarySyncEvents::instance()->notifySyncLibraryComplete();
    }

    void setPendingMigration(const QString& isbn, bool pending)
    {
        pgr::Volume volume = pgr::Volume().findByIsbn(isbn).first();
        volume.setPendingMigration(pending);
        QVERIFY(volume.save());
    }

    // A shelf book without files whose format changed (code 3, nothing downloaded).
    void saveBookAwaitingFormatChange(const QString& isbn)
    {
        actionsSaveVolume(isbn, QStringLiteral("pagora"), 3.1);
        setPendingMigration(isbn, true);
        regenerate();
    }

    // Unit 2, its second page (printed 6), as the shelf stores it.
    static QString sampleLastPage()
    {
        static const QUuid space(QStringLiteral("{6f1c2a4e-0b7d-4c1e-9a51-3d2f8e7b1a00}"));
        const QString page = QUuid::createUuidV5(space, QStringLiteral("u2/page2")).toString(QUuid::WithoutBraces);
        return pgr::test::SampleBookFacts::units().at(1) + QStringLiteral(":") + page;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        // Nothing answers on the API's port: downloads fail at once.
        pgr::test::setupShellGlobals();
        QVERIFY(pgr::test::installSampleBook(&m_sample));
        actionsSaveVolume(actionsPlainIsbn, QStringLiteral("pagora"), 3.1);
        actionsSaveVolume(actionsKitabooIsbn, QStringLiteral("kitaboo"), 5.0);
    }

    void init()
    {
        Globals::apiManager->setOnline(true);
        pgr::DbSync::getInstance()->resetOpts();
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        setPendingMigration(m_sample.getIsbn(), false);
        regenerate();
    }

    // What a click on a card leads to, for each decision.
    void cardClick_data()
    {
        QTest::addColumn<QString>("isbn");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("syncDone");
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("opens");
        QTest::newRow("0 version not supported") << actionsKitabooIsbn << true << true
                                                 << QStringLiteral("showVersionUnsupportedByAppMessage") << false;
        QTest::newRow("1 offline, not downloaded") << actionsPlainIsbn << false << true
                                                   << QStringLiteral("networkIsDownMessage") << false;
        QTest::newRow("2 waiting for the sync") << actionsPlainIsbn << true << false
                                                << QStringLiteral("appIsWaitingForSync") << false;
        QTest::newRow("4 open") << pgr::test::SampleBookFacts::isbn() << true << true << QString() << true;
        QTest::newRow("4 offline, ready and waiting") << pgr::test::SampleBookFacts::isbn() << false << false
                                                      << QString() << true;
    }
    void cardClick()
    {
        QFETCH(QString, isbn);
        QFETCH(bool, online);
        QFETCH(bool, syncDone);
        QFETCH(QString, box);
        QFETCH(bool, opens);
        regenerate(syncDone);
        Globals::apiManager->setOnline(online);
        pgr::test::ScriptedResponder answers;
        QmlBookshelf page;
        QSignalSpy selected(&page, &QmlBookshelf::bookSelected);
        QSignalSpy started(pgr::DbSync::getInstance(), &pgr::DbSync::syncStarted);

        page.bookClicked(isbn);
        QCOMPARE(answers.operations(), box.isEmpty() ? QStringList() : QStringList{box});
        QCOMPARE(selected.size(), opens ? 1 : 0);
        if (opens)
            QCOMPARE(selected.first().first().toInt(), pgr::Volume().findByIsbn(isbn).first().getId());
        QCOMPARE(started.size(), 0);
        QVERIFY(page.bookActionPending());
        QCOMPARE(pgr::ContentReference::getInstance().getSelectedBook(), isbn);
    }

    void cardClickOfAnUnknownBookDoesNothing()
    {
        pgr::test::ScriptedResponder answers;
        QmlBookshelf page;
        QSignalSpy selected(&page, &QmlBookshelf::bookSelected);
        page.bookClicked(QStringLiteral("0000000000000"));
        QVERIFY(answers.boxes.isEmpty());
        QVERIFY(selected.isEmpty());
        QVERIFY(!page.bookActionPending());
    }

    // Code 5: the book's files are missing. The download starts under the sync
    // overlay; here it fails (nothing answers), which ends the overlay, restores
    // the cursor and opens nothing.
    void cardClickDownloadsAMissingBook()
    {
        pgr::test::ScriptedResponder answers;
        QmlBookshelf page;
        QSignalSpy selected(&page, &QmlBookshelf::bookSelected);
        QSignalSpy started(pgr::DbSync::getInstance(), &pgr::DbSync::syncStarted);
        QSignalSpy messages(pgr::DbSync::getInstance(), &pgr::DbSync::messageChange);
        QSignalSpy finished(pgr::DbSync::getInstance(), &pgr::DbSync::syncFinished);
        QSignalSpy failed(page.downloader(), &BookDownloader::volumeSyncFinishedWithErrors);

        page.bookClicked(actionsPlainIsbn);
        QCOMPARE(started.size(), 1);
        QCOMPARE(started.first().first().toBool(), true);
        QCOMPARE(messages.first().first().toString(), QStringLiteral("VERIFICA AGGIORNAMENTI"));
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QVERIFY(page.bookActionPending());

        QVERIFY(failed.wait(10000));
        QCOMPARE(finished.size(), 1);
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(!page.bookActionPending());
        QVERIFY(selected.isEmpty());
        QCOMPARE(answers.boxes.size(), 1);
    }

    // A whole-book download keeps the user from signing out or in (the guard of
    // the user menu and the sign-in form), also once its overlay has dropped and
    // another click reset the synchroniser's count. When its user's database
    // closes all the same, the download goes without a word and the shelf's wait
    // ends: the cursor, the pending action, the overlay.
    void downloadGoesWithItsUser()
    {
        pgr::test::ScriptedResponder answers;
        QmlBookshelf page;
        page.bookClicked(actionsPlainIsbn);
        QVERIFY(page.bookActionPending());
        pgr::DbSync* sync = pgr::DbSync::getInstance();
        sync->resetOpts();
        QVERIFY(!sync->isWorking());
        QVERIFY(sync->registryWorking());
        QSignalSpy finished(sync, &pgr::DbSync::syncFinished);
        QSignalSpy failed(page.downloader(), &BookDownloader::volumeSyncFinishedWithErrors);

        QVERIFY(pgr::DbConfig::getInstance()->open(QStringLiteral("luigi")));
        QCOMPARE(finished.size(), 1);
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(!page.bookActionPending());
        QVERIFY(!sync->registryWorking());
        QTest::qWait(200);
        QCOMPARE(failed.size(), 0);
        QVERIFY(answers.boxes.isEmpty());
        QVERIFY(pgr::DbConfig::getInstance()->open(m_user->name()));
    }

    // The end of a whole-book download, as the downloader reports it.
    void downloadSucceeds()
    {
        QmlBookshelf page;
        page.bookClicked(pgr::test::SampleBookFacts::isbn());
        QVERIFY(page.bookActionPending());
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        QStringList order;
        connect(pgr::DbSync::getInstance(), &pgr::DbSync::syncFinished, &page, [&order] { order << "overlay ends"; });
        connect(&page, &QmlBookshelf::volumeUpdated, &page, [&order](QString isbn) { order << "updated " + isbn; });
        connect(&page, &QmlBookshelf::bookSelected, &page,
                [&order](int id) { order << "selected " + QString::number(id); });

        Q_EMIT page.downloader()->volumeSyncFinished(m_sample.getId());
        QCOMPARE(order, (QStringList{"overlay ends", "updated " + m_sample.getIsbn(),
                                     "selected " + QString::number(m_sample.getId())}));
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(!page.bookActionPending());
    }

    void downloadFails_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QList<QString>>("errors");
        QTest::addColumn<QString>("reader"); // the first error, when the sync wrote it for the reader
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("text");
        const QString failed =
            QStringLiteral("Non è stato possibile scaricare il libro. Ti preghiamo di riprovare più tardi.");
        const QString newer = QStringLiteral("Questo libro richiede una versione di PagoraX aggiornata.");
        // The first error, when it is written for the reader; the technical texts of the
        // network and the parser are not.
        QTest::newRow("newer program needed")
            << true << QList<QString>{newer, "Altro"} << newer << QStringLiteral("showCustomError") << newer;
        QTest::newRow("book not available now")
            << true << QList<QString>{pgr::VolumeSync::manifestUnreachableText()}
            << pgr::VolumeSync::manifestUnreachableText() << QStringLiteral("showCustomError")
            << pgr::VolumeSync::manifestUnreachableText();
        QTest::newRow("network error") << true
                                       << QList<QString>{"Network error: Error transferring "
                                                         "http://127.0.0.1/volume.xml - server replied: Not Found",
                                                         newer}
                                       << QString() << QStringLiteral("showCustomError") << failed;
        QTest::newRow("parse error") << true
                                     << QList<QString>{"Cannot parse volume.xml file: 'unexpected end of file' at "
                                                       "line:1, column:7"}
                                     << QString() << QStringLiteral("showCustomError") << failed;
        QTest::newRow("offline") << false << QList<QString>{"Errore del server"} << QString()
                                 << QStringLiteral("networkIsDownMessage") << UserStrings::OPERATION_OFFLINE_MESSAGE;
        QTest::newRow("no error text") << true << QList<QString>{} << QString() << QStringLiteral("showCustomError")
                                       << failed;
    }
    void downloadFails()
    {
        QFETCH(bool, online);
        QFETCH(QList<QString>, errors);
        QFETCH(QString, reader);
        QFETCH(QString, operation);
        QFETCH(QString, text);
        pgr::test::ScriptedResponder answers;
        QmlBookshelf page;
        page.bookClicked(pgr::test::SampleBookFacts::isbn());
        QSignalSpy selected(&page, &QmlBookshelf::bookSelected);
        QSignalSpy finished(pgr::DbSync::getInstance(), &pgr::DbSync::syncFinished);
        Globals::apiManager->setOnline(online);
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);

        Q_EMIT page.downloader()->volumeSyncFinishedWithErrors(m_sample.getId(), errors, reader);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(answers.operations(), QStringList{operation});
        QCOMPARE(answers.boxes.first().text, text);
        QVERIFY(selected.isEmpty());
        QVERIFY(!page.bookActionPending());
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // Code 3 for a book none of whose units is downloaded: removed and downloaded
    // again without a question, once the library sync has brought its record back.
    void formatChangeWithoutReadyUnits()
    {
        const QString isbn = QStringLiteral("9788800000103");
        saveBookAwaitingFormatChange(isbn);
        pgr::test::ScriptedResponder answers;
        QmlBookshelf page;
        QSignalSpy started(pgr::DbSync::getInstance(), &pgr::DbSync::syncStarted);
        QSignalSpy refresh(pgr::DbSync::getInstance(), &pgr::DbSync::refreshLibraryRequested);
        QSignalSpy messages(pgr::DbSync::getInstance(), &pgr::DbSync::messageChange);

        page.bookClicked(isbn);
        QVERIFY(answers.boxes.isEmpty());
        QVERIFY(pgr::Volume().findByIsbn(isbn).isEmpty());
        QVERIFY(!book(isbn));
        QCOMPARE(refresh.size(), 1);
        QCOMPARE(started.size(), 1);

        // The sync brings the record back: the download starts.
        actionsSaveVolume(isbn, QStringLiteral("pagora"), 3.1);
        QSignalSpy failed(page.downloader(), &BookDownloader::volumeSyncFinishedWithErrors);
        Q_EMIT pgr::DbSync::getInstance()->syncLibraryComplete();
        QCOMPARE(started.size(), 2);
        QCOMPARE(messages.last().first().toString(), QStringLiteral("VERIFICA AGGIORNAMENTI"));
        // Only the first end of a sync counts.
        Q_EMIT pgr::DbSync::getInstance()->syncLibraryComplete();
        QCOMPARE(started.size(), 2);
        QVERIFY(failed.wait(10000));
    }

    // Two Kitaboo books whose format changed wait for the same library sync: at
    // its end both come down beside each other, each package through a road of
    // its own, and each download opens its own book.
    void formatChangesOfTwoBooksOpenEachBook()
    {
        const QStringList isbns{QStringLiteral("9788800000111"), QStringLiteral("9788800000112")};
        for (const QString& isbn : isbns) {
            actionsSaveVolume(isbn, QStringLiteral("kitaboo"), 3.0);
            setPendingMigration(isbn, true);
        }
        regenerate();
        pgr::test::ScriptedResponder answers;
        QmlBookshelf page;
        for (const QString& isbn : isbns) {
            page.bookClicked(isbn);
            QVERIFY(pgr::Volume().findByIsbn(isbn).isEmpty());
        }

        // The service's packages, one chapter each.
        pgr::test::StandInServer server;
        pgr::test::StandInBooks books(server);
        for (const QString& isbn : isbns) {
            const QString chapter = QStringLiteral("k") + isbn.right(3);
            const QByteArray toc =
                QStringLiteral("<book><chapters><chapter><id>c1</id><title>Uno</title><uuid>%1</uuid>"
                               "<chapterPagesFile>p1.zip</chapterPagesFile></chapter></chapters>"
                               "<toc/></book>")
                    .arg(chapter)
                    .toUtf8();
            books.addFile(isbn, QStringLiteral("manifest.log"), R"({"resources":[]})");
            books.addFile(isbn, QStringLiteral("base.zip"),
                          pgr::test::ServedSampleBook::zip({{QStringLiteral("OPS/book_toc.xml"), toc}}));
        }
        const QUrl before = Globals::apiManager->serverURL();
        Globals::apiManager->setServerURL(server.url(QStringLiteral("/api/v5/")));
        const auto restore = qScopeGuard([before] { Globals::apiManager->setServerURL(before); });

        // The sync brings both records back.
        QSet<int> ids;
        for (const QString& isbn : isbns)
            ids.insert(actionsSaveVolume(isbn, QStringLiteral("kitaboo"), 3.0).getId());
        QSignalSpy selected(&page, &QmlBookshelf::bookSelected);
        Q_EMIT pgr::DbSync::getInstance()->syncLibraryComplete();
        QTRY_COMPARE_WITH_TIMEOUT(selected.size(), 2, 10000);
        QCOMPARE((QSet<int>{selected.at(0).first().toInt(), selected.at(1).first().toInt()}), ids);
        for (const QString& isbn : isbns) {
            const QList<pgr::Unit> units = pgr::Unit().findAllByVolumeISBN(isbn);
            QCOMPARE(units.size(), 1);
            QCOMPARE(units.first().getPgrid(), QStringLiteral("k") + isbn.right(3));
        }
        QVERIFY2(answers.boxes.isEmpty(), qPrintable(answers.operations().join(QLatin1Char(' '))));
        QTRY_VERIFY(!QGuiApplication::overrideCursor());
    }

    // The library sync a format change started fails: nothing is downloaded, not at
    // a later sync either; a new change of the book then downloads it once.
    void formatChangeWhoseSyncFails_data()
    {
        QTest::addColumn<QString>("isbn");
        QTest::addColumn<bool>("booksFail"); // else the metadata
        QTest::addColumn<bool>("askedAgain");
        QTest::newRow("book list fails, a later sync") << QStringLiteral("9788800000106") << true << false;
        QTest::newRow("metadata fails, a later sync") << QStringLiteral("9788800000107") << false << false;
        QTest::newRow("book list fails, asked again") << QStringLiteral("9788800000108") << true << true;
    }
    void formatChangeWhoseSyncFails()
    {
        QFETCH(QString, isbn);
        QFETCH(bool, booksFail);
        QFETCH(bool, askedAgain);
        saveBookAwaitingFormatChange(isbn);
        pgr::test::ScriptedResponder answers;
        QmlBookshelf page;
        page.bookClicked(isbn);
        QVERIFY(pgr::Volume().findByIsbn(isbn).isEmpty());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("the library sync failed")));
        if (booksFail)
            Q_EMIT Globals::apiManager->booksError(QNetworkReply::ContentNotFoundError);
        else
            Q_EMIT Globals::apiManager->metadataError(QNetworkReply::ContentNotFoundError);

        // A later sync brings the record back.
        saveBookAwaitingFormatChange(isbn);
        if (askedAgain)
            page.bookClicked(isbn);
        QSignalSpy started(pgr::DbSync::getInstance(), &pgr::DbSync::syncStarted);
        QSignalSpy failed(page.downloader(), &BookDownloader::volumeSyncFinishedWithErrors);
        if (askedAgain)
            actionsSaveVolume(isbn, QStringLiteral("pagora"), 3.1);
        Q_EMIT pgr::DbSync::getInstance()->syncLibraryComplete();
        QCOMPARE(started.size(), askedAgain ? 1 : 0);
        if (askedAgain)
            QVERIFY(failed.wait(10000));
        QCOMPARE(failed.size(), askedAgain ? 1 : 0);
        setPendingMigration(isbn, false);
    }

    // The record did not come back with the sync: logged, nothing downloaded.
    void formatChangeWhoseRecordIsGone()
    {
        const QString isbn = QStringLiteral("9788800000104");
        saveBookAwaitingFormatChange(isbn);
        pgr::test::ScriptedResponder answers;
        QmlBookshelf page;
        page.bookClicked(isbn);
        QSignalSpy started(pgr::DbSync::getInstance(), &pgr::DbSync::syncStarted);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no volume record after the sync")));
        Q_EMIT pgr::DbSync::getInstance()->syncLibraryComplete();
        QVERIFY(started.isEmpty());
        QVERIFY(answers.boxes.isEmpty());
    }

    // Code 3 for a book with downloaded units asks first; "no" opens the old book,
    // "yes" after the network went away shows the offline message and removes
    // nothing.
    void formatChangeWithReadyUnits()
    {
        setPendingMigration(m_sample.getIsbn(), true);
        regenerate();
        const QString folder = pgr::ResourceManager().getBookFolderFromIsbn(m_sample.getIsbn());
        {
            pgr::test::ScriptedResponder answers;
            answers.answerNext(QMessageBox::No);
            QmlBookshelf page;
            QSignalSpy selected(&page, &QmlBookshelf::bookSelected);
            page.bookClicked(m_sample.getIsbn());
            QCOMPARE(answers.operations(), QStringList{"showBookFormatChangeMessage"});
            QCOMPARE(selected.size(), 1);
            QCOMPARE(selected.first().first().toInt(), m_sample.getId());
        }
        {
            GoingOfflineResponder answers;
            answers.answerNext(QMessageBox::Yes);
            QmlBookshelf page;
            QSignalSpy selected(&page, &QmlBookshelf::bookSelected);
            QSignalSpy refresh(pgr::DbSync::getInstance(), &pgr::DbSync::refreshLibraryRequested);
            page.bookClicked(m_sample.getIsbn());
            QCOMPARE(answers.operations(), (QStringList{"showBookFormatChangeMessage", "networkIsDownMessage"}));
            QVERIFY(selected.isEmpty());
            QVERIFY(refresh.isEmpty());
            QVERIFY(QDir(folder).exists(QStringLiteral("volume.xml")));
            QCOMPARE(pgr::Volume().findByIsbn(m_sample.getIsbn()).size(), 1);
        }
        // From the marker the question comes too, and "no" opens the last page.
        Globals::apiManager->setOnline(true);
        {
            pgr::test::ScriptedResponder answers;
            answers.answerNext(QMessageBox::No);
            QmlBookshelf page;
            QSignalSpy requested(&page, &QmlBookshelf::lastPageRequested);
            page.onLastPageVisitedClicked(sampleLastPage(), m_sample.getIsbn());
            QCOMPARE(answers.operations(), QStringList{"showBookFormatChangeMessage"});
            QCOMPARE(requested.size(), 1);
        }
        setPendingMigration(m_sample.getIsbn(), false);
    }

    // The marker of a book still waiting for its first library sync opens the
    // book at its last page.
    void markerOpensTheLastPage()
    {
        regenerate(false);
        QVERIFY(book(m_sample.getIsbn())->awaitingForSync());
        const QDir working = pgr::ResourceManager().getPagoraWorkingDir(false);
        QDir(working.filePath(QStringLiteral("common"))).removeRecursively();
        pgr::test::ScriptedResponder answers;
        QmlBookshelf page;
        QSignalSpy requested(&page, &QmlBookshelf::lastPageRequested);
        QSignalSpy pins(&page, &QmlBookshelf::pinSelected);

        page.onLastPageVisitedClicked(sampleLastPage(), m_sample.getIsbn());
        QVERIFY(answers.boxes.isEmpty());
        QCOMPARE(pins.size(), 1);
        QCOMPARE(requested.size(), 1);
        const pgr::Unit unit =
            pgr::Unit().findByPgrIdAndVolumeISBN(pgr::test::SampleBookFacts::units().at(1), m_sample.getIsbn());
        QCOMPARE(requested.first().at(0).toInt(), unit.getId());
        // The unit's own PDF page: its second.
        QCOMPARE(requested.first().at(1).toInt(), 2);
        QTRY_COMPARE(pgr::PgConfig::getInstance()->findOne(QString::fromLatin1(pgr::keys::lastViewedPage), -1), 2);
        QVERIFY(working.exists(QStringLiteral("common/guida")));
        QCOMPARE(Globals::library->currentBook()->isbn(), m_sample.getIsbn());
        QVERIFY(!page.bookActionPending());
    }

    // A stored position the book no longer has opens the book on its chapters page.
    void markerOfAMissingPosition_data()
    {
        QTest::addColumn<QString>("lastPage");
        QTest::newRow("unit gone") << QStringLiteral("nessuna:p1");
        QTest::newRow("page gone") << pgr::test::SampleBookFacts::units().at(0) + QStringLiteral(":p999");
        QTest::newRow("no colon") << QStringLiteral("garbage");
    }
    void markerOfAMissingPosition()
    {
        QFETCH(QString, lastPage);
        pgr::test::ScriptedResponder answers;
        QmlBookshelf page;
        QSignalSpy requested(&page, &QmlBookshelf::lastPageRequested);
        QSignalSpy selected(&page, &QmlBookshelf::bookSelected);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^onLastPageVisitedClicked: last page")));
        page.onLastPageVisitedClicked(lastPage, m_sample.getIsbn());
        QVERIFY(answers.boxes.isEmpty());
        QVERIFY(requested.isEmpty());
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().first().toInt(), m_sample.getId());
    }

    void markerRefusals_data()
    {
        QTest::addColumn<QString>("isbn");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("box");
        QTest::newRow("0") << actionsKitabooIsbn << true << QStringLiteral("showVersionUnsupportedByAppMessage");
        QTest::newRow("1") << actionsPlainIsbn << false << QStringLiteral("networkIsDownMessage");
    }
    void markerRefusals()
    {
        QFETCH(QString, isbn);
        QFETCH(bool, online);
        QFETCH(QString, box);
        Globals::apiManager->setOnline(online);
        pgr::test::ScriptedResponder answers;
        QmlBookshelf page;
        QSignalSpy requested(&page, &QmlBookshelf::lastPageRequested);
        page.onLastPageVisitedClicked(QStringLiteral("u:p"), isbn);
        QCOMPARE(answers.operations(), QStringList{box});
        QVERIFY(requested.isEmpty());
    }

    // Removing a book is refused while another book downloads.
    void removalRefusedDuringADownload()
    {
        UnitDownloaderInterface::setFactory([] { return new ActionsIdleDownloader; });
        regenerate();
        Resource* resource = nullptr;
        for (Chapter* chapter : book(m_sample.getIsbn())->chapters()) {
            if (!chapter->resources().isEmpty())
                resource = qobject_cast<Resource*>(chapter->resources().first());
        }
        QVERIFY(resource);
        QVERIFY(resource->download());
        QVERIFY(Globals::library->anyBookDownloading());

        pgr::test::ScriptedResponder answers;
        QmlBookshelf page;
        page.resetBook(actionsPlainIsbn);
        QCOMPARE(answers.operations(), QStringList{"showCustomError"});
        QCOMPARE(answers.boxes.first().text, UserStrings::OPERATION_DENIED_DURING_DOWNLOAD);
        QVERIFY(answers.boxes.first().text.startsWith(QStringLiteral("Hai un download in corso")));
        UnitDownloaderInterface::setFactory(nullptr);
        regenerate();
    }

    // Removing offline asks the offline question and starts no sync; "no" to the
    // user-data question keeps the book's bookmarks.
    void removalOfflineKeepsUserData()
    {
        const pgr::Volume volume = actionsSaveVolume(QStringLiteral("9788800000105"), QStringLiteral("pagora"), 3.1);
        pgr::Unit unit;
        unit.setVolumeId(volume.getId());
        unit.setVolumeIsbn(volume.getIsbn());
        unit.setPgrid(QStringLiteral("u-rimuovere"));
        QVERIFY(unit.save());
        pgr::Bookmark bookmark;
        bookmark.setUnitPgrId(QStringLiteral("u-rimuovere"));
        QVERIFY(bookmark.save());
        regenerate();
        Globals::apiManager->setOnline(false);

        pgr::test::ScriptedResponder answers;
        answers.answerNext(QMessageBox::Yes);
        answers.answerNext(QMessageBox::No);
        QmlBookshelf page;
        QSignalSpy started(pgr::DbSync::getInstance(), &pgr::DbSync::syncStarted);
        QSignalSpy messages(pgr::DbSync::getInstance(), &pgr::DbSync::messageChange);
        QSignalSpy finished(pgr::DbSync::getInstance(), &pgr::DbSync::syncFinished);
        QSignalSpy refresh(pgr::DbSync::getInstance(), &pgr::DbSync::refreshLibraryRequested);

        page.resetBook(volume.getIsbn());
        QCOMPARE(answers.operations(), (QStringList{"askYesOrNoQuestion", "askYesOrNoQuestion"}));
        QCOMPARE(answers.boxes.at(0).text, UserStrings::CONFIRM_DELETE_BOOK_OFFLINE);
        QCOMPARE(answers.boxes.at(1).text, UserStrings::ASK_FOR_DELETE_USERDATA_FROM_BOOK);
        QCOMPARE(started.size(), 1);
        QCOMPARE(messages.first().first().toString(), QStringLiteral("CANCELLAZIONE DEL LIBRO IN CORSO..."));
        QCOMPARE(finished.size(), 1);
        QVERIFY(refresh.isEmpty());
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(pgr::Volume().findByIsbn(volume.getIsbn()).isEmpty());
        QVERIFY(!book(volume.getIsbn()));
        QCOMPARE(pgr::Bookmark().findByUnitPgrId(QStringLiteral("u-rimuovere")).size(), 1);
    }

    // A sync ends while the removal's question is open and regenerates the books:
    // the removal goes on with the book of that ISBN the library has now, or
    // removes nothing when the book left the shelf meanwhile.
    void removalWhileASyncRegeneratesTheBooks_data()
    {
        QTest::addColumn<QString>("isbn");
        QTest::addColumn<bool>("leavesTheShelf");
        QTest::newRow("still on the shelf") << QStringLiteral("9788800000109") << false;
        QTest::newRow("left the shelf") << QStringLiteral("9788800000110") << true;
    }
    void removalWhileASyncRegeneratesTheBooks()
    {
        QFETCH(QString, isbn);
        QFETCH(bool, leavesTheShelf);
        pgr::Volume volume = actionsSaveVolume(isbn, QStringLiteral("pagora"), 3.1);
        regenerate();
        Globals::apiManager->setOnline(false);
        // While the first box is open a library sync ends and regenerates the books
        // (after hiding the book when it leaves the shelf), and the box's own event
        // loop deletes the books it released.
        pgr::test::ScriptedResponder answers;
        bool regenerated = false;
        answers.whileAsked = [&](auto&) {
            if (std::exchange(regenerated, true))
                return;
            if (leavesTheShelf) {
                volume.setIsHidden(true);
                volume.save();
            }
            Globals::library->generateBooks();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        answers.answerNext(QMessageBox::Yes);
        answers.answerNext(QMessageBox::No);
        QmlBookshelf page;
        QPointer<Book> asked = book(isbn);
        QSignalSpy started(pgr::DbSync::getInstance(), &pgr::DbSync::syncStarted);
        if (leavesTheShelf)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("left the library")));
        page.resetBook(isbn);
        QVERIFY(!asked);
        QCOMPARE(answers.operations(), (QStringList{"askYesOrNoQuestion", "askYesOrNoQuestion"}));
        QCOMPARE(started.size(), leavesTheShelf ? 0 : 1);
        QCOMPARE(pgr::Volume().findByIsbn(isbn).size(), leavesTheShelf ? 1 : 0);
        QVERIFY(!book(isbn));
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // Online, "no" to the first question removes nothing; a book waiting for the
    // sync is refused before any question.
    void removalOnline()
    {
        {
            pgr::test::ScriptedResponder answers;
            answers.answerNext(QMessageBox::No);
            QmlBookshelf page;
            page.resetBook(m_sample.getIsbn());
            QCOMPARE(answers.operations(), QStringList{"askYesOrNoQuestion"});
            QCOMPARE(answers.boxes.first().text, UserStrings::CONFIRM_DELETE_BOOK);
            QCOMPARE(pgr::Volume().findByIsbn(m_sample.getIsbn()).size(), 1);
        }
        regenerate(false);
        {
            pgr::test::ScriptedResponder answers;
            QmlBookshelf page;
            page.resetBook(m_sample.getIsbn());
            QCOMPARE(answers.operations(), QStringList{"appIsWaitingForSync"});
        }
    }
};

QTEST_MAIN(TestBookshelfActions)
#include "tst_bookshelfactions.moc"
