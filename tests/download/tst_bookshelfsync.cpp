// The bookshelf follows the account: the server's book list imported into the
// catalogue, books the server no longer lists hidden, the shelf order repaired,
// books placed by hand in "Local" (and the sample book) registered as local books.
#include "catalog/user.h"
#include "content/unitconfig.h"
#include "content/volumeparser.h"
#include "docview/plugins/pdflib.h"
#include "download/bookdownloader.h"
#include "download/downloadservices.h"
#include "foundation/dbconfig.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "foundation/resourcemanager.h"
#include "library/book.h"
#include "library/library.h"
#include "sync/bookshelfsyncmanager.h"
#include "sync/dbsync.h"
#include "tests/support/bookfoldernames.h"
#include "tests/support/logcapture.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/standinapi.h"
#include "tests/sync/syncfixtures.h"
#include "tests/sync/syncnetfixture.h"

#include <QDomDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace pgr::test;

namespace {
const QString kA = QStringLiteral("9788800000101");
const QString kB = QStringLiteral("9788800000102");
const QString kC = QStringLiteral("9788800000103");

// One entry of the server's book list, as the stand-in's own entry.
QJsonObject shelfEntry(const QString& isbn, bool preview = false)
{
    QJsonObject entry = standinapi::books().value(QStringLiteral("books")).toArray().first().toObject();
    entry.insert(QStringLiteral("isbn"), isbn);
    entry.insert(QStringLiteral("is_preview"), preview);
    return entry;
}

pgr::Volume shelfVolume(const QString& isbn)
{
    const QList<pgr::Volume> found = pgr::Volume().findByIsbn(isbn);
    return found.isEmpty() ? pgr::Volume() : found.first();
}

QString shelfOrder()
{
    return pgr::PgConfig::getInstance()->findOne(QStringLiteral("bookshelf_booklist"), QString());
}

} // namespace

class TestBookshelfSync : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SyncNet> m_net;
    std::unique_ptr<Library> m_library;
    std::unique_ptr<BookshelfSyncManager> m_manager;

    pgr::DbSync* sync() const { return pgr::DbSync::getInstance(); }
    QString localFolder() const { return m_net->user.workingDir() + QStringLiteral("/Local"); }

    void serve(const QJsonArray& books)
    {
        const QJsonObject body{{QStringLiteral("timestamp"), 43}, {QStringLiteral("books"), books}};
        m_net->servers.main.answer("GET", QStringLiteral("/api/v5/books"), CannedAnswer::json(body));
        m_net->servers.fast.answer("GET", QStringLiteral("/api/v5/books"), CannedAnswer::json(body));
    }
    // The query of the last book list asked for ("since=42"), empty for a whole one.
    QString lastBookListQuery() const
    {
        const QList<RecordedRequest> asked = m_net->servers.fast.requests("GET", QStringLiteral("/api/v5/books")) +
                                             m_net->servers.main.requests("GET", QStringLiteral("/api/v5/books"));
        return asked.isEmpty() ? QString() : asked.last().query.toString();
    }
    // The account's list as the service keeps it, answered on both hosts: A
    // changed at 40, B at 41.
    StandInBookList listOfAAndB()
    {
        StandInBookList list;
        list.install(m_net->servers.fast);
        list.install(m_net->servers.main);
        list.put(shelfEntry(kA), 40);
        list.put(shelfEntry(kB), 41);
        return list;
    }
    int bookListRequests() const
    {
        return m_net->servers.main.count("GET", QStringLiteral("/api/v5/books")) +
               m_net->servers.fast.count("GET", QStringLiteral("/api/v5/books"));
    }
    // A user signed in through the school platform, stored as start-up finds it.
    void storeSchoolUser(const QString& name, const QString& token)
    {
        QVERIFY(pgr::DbConfig::getInstance()->open(name));
        pgr::User row = pgr::User().findById(1);
        row.setUserName(name);
        row.setCredentialUserName(QStringLiteral("school-") + name);
        row.setCurrentSession(token);
        QVERIFY(row.save());
        QFile state(pgr::ResourceManager().getPagoraWorkingDir(false).absoluteFilePath(QStringLiteral("app_state")));
        QVERIFY(state.open(QIODevice::WriteOnly | QIODevice::Truncate));
        state.write(name.toUtf8());
    }
    // One library sync through the synchroniser, as the bookshelf asks for it.
    bool runLibrarySync()
    {
        QSignalSpy complete(sync(), &pgr::DbSync::syncLibraryComplete);
        sync()->refreshSync(false);
        return complete.wait(10000) && complete.size() == 1;
    }

private Q_SLOTS:
    void init()
    {
        m_net = std::make_unique<SyncNet>();
        QVERIFY(m_net->user.opened());
        installBookDownloadServices();
        sync()->resetOpts();
        m_library = std::make_unique<Library>();
        Globals::library = m_library.get();
        m_manager = std::make_unique<BookshelfSyncManager>();
    }
    void cleanup()
    {
        QCoreApplication::instance()->setProperty("login_origin", QVariant());
        m_manager.reset();
        Globals::library = nullptr;
        m_library.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        sync()->cleanSyncRegistry();
        m_net.reset();
    }

    // --- The server's list ---------------------------------------------------

    void serverListImportsNewAndChangedBooksAndHidesTheUnlisted()
    {
        const pgr::Volume gone = makeVolume(BookSpec(QStringLiteral("9788800000199")));
        BookSpec localSpec(QStringLiteral("9788800000198"));
        localSpec.book = QStringLiteral("local");
        makeVolume(localSpec);
        m_manager->loadLibrary();

        serve(QJsonArray{shelfEntry(kA), shelfEntry(kC)});
        QVERIFY(runLibrarySync());
        QVERIFY(shelfVolume(kA).getId() > 0);
        QVERIFY(m_library->getBook(kA));
        // Unlisted while online: hidden and to be synchronised again; local kept.
        QVERIFY(shelfVolume(gone.getIsbn()).getIsHidden());
        QVERIFY(shelfVolume(gone.getIsbn()).getIsInvalid());
        QVERIFY(!shelfVolume(localSpec.isbn).getIsHidden());
        QVERIFY(!shelfOrder().split(',').contains(QString::number(gone.getId())));

        // A same, B new, C changed in "is_preview" alone.
        serve(QJsonArray{shelfEntry(kA), shelfEntry(kB), shelfEntry(kC, true)});
        QSignalSpy progress(sync(), &pgr::DbSync::syncProgress);
        QSignalSpy finished(sync(), &pgr::DbSync::syncFinished);
        QSignalSpy errors(sync(), &pgr::DbSync::syncFinishedWithErrors);
        QVERIFY(runLibrarySync());
        QCOMPARE(progress.size(), 2);
        QCOMPARE(progress.at(0), (QList<QVariant>{1, 2, -1}));
        QCOMPARE(progress.at(1), (QList<QVariant>{2, 2, -1}));
        QCOMPARE(finished.size(), 2);
        QCOMPARE(errors.size(), 0);
        QVERIFY(shelfVolume(kC).getIsPreview());
        QVERIFY(m_library->getBook(kB));
        // New books go to the end of the shelf.
        QVERIFY(shelfOrder().endsWith(QString::number(shelfVolume(kB).getId())));
    }

    // A lying book list names the user's own folders and files, folders an operation set
    // aside and paths as books: none of them is stored, nothing of the user's folder
    // changes, and the book listed beside them comes as any other.
    void aListNamingTheUsersOwnFoldersStoresNoneOfThem()
    {
        QVERIFY(placeUsersOwnFolders(m_net->user.home()));
        const QStringList userFolder = userFolderEntries(m_net->user.name());
        QJsonArray books{shelfEntry(kA)};
        for (const RefusedBookName& name : refusedBookFolderNames())
            books.append(shelfEntry(name.isbn));
        serve(books);
        m_manager->loadLibrary();
        QVERIFY(runLibrarySync());
        QStringList stored;
        for (const pgr::Volume& volume : pgr::Volume().findAll())
            stored << volume.getIsbn();
        QCOMPARE(stored, QStringList{kA});
        QVERIFY(m_library->getBook(kA));
        QCOMPARE(userFolderEntries(m_net->user.name()), userFolder);
    }

    void offlineNothingIsHidden()
    {
        const pgr::Volume unlisted = makeVolume(BookSpec(QStringLiteral("9788800000199")));
        m_manager->loadLibrary();
        serve(QJsonArray{shelfEntry(kA)});
        QVERIFY(runLibrarySync());
        QVERIFY(shelfVolume(unlisted.getIsbn()).getIsHidden());

        pgr::Volume back = shelfVolume(unlisted.getIsbn());
        back.setIsHidden(false);
        back.setIsInvalid(false);
        back.save();
        m_net->api->setOnline(false);
        sync()->doSyncVolumes();
        QVERIFY(!shelfVolume(unlisted.getIsbn()).getIsHidden());
        QVERIFY(!shelfVolume(unlisted.getIsbn()).getIsInvalid());
    }

    void anEntryWithoutIsbnCostsTheOthersNothing()
    {
        const pgr::Volume unlisted = makeVolume(BookSpec(QStringLiteral("9788800000199")));
        m_manager->loadLibrary();
        QJsonObject broken = shelfEntry(QString());
        serve(QJsonArray{shelfEntry(kA), broken, shelfEntry(kB)});
        QSignalSpy errors(sync(), &pgr::DbSync::syncFinishedWithErrors);
        QVERIFY(runLibrarySync());
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.at(0).at(0).value<QList<QString>>(),
                 QList<QString>{QStringLiteral("Invalid response from server (no isbn)")});
        QVERIFY(shelfVolume(kA).getId() > 0);
        QVERIFY(shelfVolume(kB).getId() > 0);
        // A list with a broken entry is no proof that a book left the account.
        QVERIFY(!shelfVolume(unlisted.getIsbn()).getIsHidden());
        // The next sync starts without the old error.
        serve(QJsonArray{shelfEntry(kA), shelfEntry(kB)});
        QVERIFY(runLibrarySync());
        QCOMPARE(errors.size(), 1);
    }

    // The book list is asked with "since" after the first: an answer of the
    // books changed since then that brings no change hides nothing. A book
    // whose record went (a reset, a change of format) makes the next list whole,
    // which brings it back.
    void anIncrementalListHidesNothing()
    {
        StandInBookList list = listOfAAndB();
        m_manager->loadLibrary();
        QVERIFY(runLibrarySync());
        QCOMPARE(lastBookListQuery(), QString());
        QVERIFY(m_library->getBook(kA) && m_library->getBook(kB));
        // Both downloaded since.
        for (const QString& isbn : {kA, kB}) {
            pgr::Volume volume = shelfVolume(isbn);
            volume.setIsInvalid(false);
            volume.save();
        }

        QVERIFY(runLibrarySync());
        QCOMPARE(lastBookListQuery(), QStringLiteral("since=42"));
        for (const QString& isbn : {kA, kB}) {
            QVERIFY2(!shelfVolume(isbn).getIsHidden(), qPrintable(isbn));
            QVERIFY2(!shelfVolume(isbn).getIsInvalid(), qPrintable(isbn));
            QVERIFY(m_library->getBook(isbn));
        }

        BookDownloader downloader;
        downloader.removeBook(shelfVolume(kA), false);
        QCOMPARE(shelfVolume(kA).getId(), -1);
        QVERIFY(runLibrarySync());
        QCOMPARE(lastBookListQuery(), QString());
        QVERIFY(shelfVolume(kA).getId() > 0);
        QVERIFY(!shelfVolume(kA).getIsHidden());
        QVERIFY(m_library->getBook(kA));

        // A whole list still hides the book that left the account.
        list.remove(kB);
        pgr::PgConfig::getInstance()->setConfig(QStringLiteral("booksLastSync"), 0);
        QVERIFY(runLibrarySync());
        QVERIFY(shelfVolume(kB).getIsHidden());
        QVERIFY(!shelfVolume(kA).getIsHidden());
    }

    // A book that left the account is hidden by a whole list. Listed again as it
    // was (the service's stamp of its last change as before), it is back on the
    // shelf, though a list asked with "since" leaves it out: while the shelf
    // hides a book of the account, the list asked for is whole.
    void aBookListedAgainComesBack()
    {
        StandInBookList list = listOfAAndB();
        m_manager->loadLibrary();
        QVERIFY(runLibrarySync());
        list.remove(kB);
        pgr::PgConfig::getInstance()->setConfig(QStringLiteral("booksLastSync"), 0);
        QVERIFY(runLibrarySync());
        QVERIFY(shelfVolume(kB).getIsHidden());
        QVERIFY(!shelfOrder().split(',').contains(QString::number(shelfVolume(kB).getId())));

        list.put(shelfEntry(kB), 41);
        QVERIFY(runLibrarySync());
        QCOMPARE(lastBookListQuery(), QString());
        QVERIFY(!shelfVolume(kB).getIsHidden());
        QVERIFY(m_library->getBook(kB) && m_library->getBook(kB)->visible());
        QVERIFY(shelfOrder().split(',').contains(QString::number(shelfVolume(kB).getId())));

        // Nothing hidden any more: the lists are asked with "since" again.
        QVERIFY(runLibrarySync());
        QCOMPARE(lastBookListQuery(), QStringLiteral("since=42"));
        QVERIFY(!shelfVolume(kB).getIsHidden());
    }

    void shelfOrderIsRepaired()
    {
        QList<pgr::Volume> made;
        for (int i = 1; i <= 7; ++i)
            made.append(makeVolume(BookSpec(QStringLiteral("97888000002%1").arg(i, 2, 10, QLatin1Char('0')))));
        QCOMPARE(made.last().getId(), 7);
        QSqlQuery query(pgr::DbConfig::getInstance()->getDb());
        QVERIFY(query.exec(QStringLiteral("DELETE FROM ZVOLUME WHERE Z_PK IN (1, 2, 4, 6)")));
        pgr::Volume hidden = made.last();
        hidden.setIsHidden(true);
        hidden.save();
        pgr::PgConfig::getInstance()->setConfig(QStringLiteral("bookshelf_booklist"), QStringLiteral("5,,3,-1"));
        sync()->bookOrderSync();
        QCOMPARE(shelfOrder(), QStringLiteral("5,3"));
    }

    void oneLibrarySyncPerSessionChange()
    {
        m_manager->loadLibrary();
        serve(QJsonArray{shelfEntry(kA)});
        LogCapture log;
        const auto started = [&log] { return int(log.lines().filter(QStringLiteral("librarySync started")).size()); };
        // The first configuration answer or error signs the last user in again
        // (here at once: nobody is stored), which is one sync; later ones resume
        // nothing ...
        Q_EMIT m_net->api->configError(QNetworkReply::HostNotFoundError);
        Q_EMIT m_net->api->configError(QNetworkReply::HostNotFoundError);
        Q_EMIT m_net->api->configChanged();
        QCOMPARE(started(), 1);
        // ... and a later sign-in is one sync, not one per configuration reply.
        Q_EMIT m_net->api->userSessionChanged();
        QCOMPARE(started(), 2);
        QSignalSpy complete(sync(), &pgr::DbSync::syncLibraryComplete);
        QVERIFY(complete.wait(10000));
    }

    // A school-platform user whose configuration keeps failing (a portal's
    // maintenance page served with 200): the loader resumes the stored sign-in
    // once; the configuration asked again after "users/me" fails too and resumes
    // nothing, so the user's database is not opened again and again.
    void aFailingConfigurationResumesOnce()
    {
        storeSchoolUser(QStringLiteral("mario"), QStringLiteral("STORED"));
        QCoreApplication::instance()->setProperty("login_origin", QStringLiteral("vorsaDigitale"));
        const CannedAnswer maintenance =
            CannedAnswer::raw("<html><body>Manutenzione in corso</body></html>", "text/html");
        m_net->servers.fast.answer("GET", QStringLiteral("/api/v5/config"), maintenance);
        m_net->servers.main.answer("GET", QStringLiteral("/api/v5/config"), maintenance);
        m_manager->loadLibrary();
        QSignalSpy configErrors(m_net->api.get(), &ApiClient::configError);
        QSignalSpy sessions(m_net->api.get(), &ApiV5Manager::userSessionChanged);
        const auto requests = [this](const QString& path) {
            return m_net->servers.fast.count("GET", path) + m_net->servers.main.count("GET", path);
        };
        m_net->api->downloadConfig();
        // The first error resumes: "users/me", the user written, the configuration
        // asked again (a school sign-in), which fails again.
        QTRY_COMPARE_WITH_TIMEOUT(configErrors.size(), 2, 10000);
        QCOMPARE(sessions.size(), 1);
        QCOMPARE(requests(QStringLiteral("/api/v5/users/me")), 1);
        // Nothing follows the second error: no further "users/me", no user written.
        QTest::qWait(300);
        QCOMPARE(requests(QStringLiteral("/api/v5/users/me")), 1);
        QCOMPARE(requests(QStringLiteral("/api/v5/config")), 2);
        QCOMPARE(configErrors.size(), 2);
        QCOMPARE(sessions.size(), 1);
    }

    void aFailedReplyRunsNoVolumeSync()
    {
        m_manager->loadLibrary();
        serve(QJsonArray{shelfEntry(kA)});
        m_net->servers.main.answer("GET", QStringLiteral("/api/v5/metadata"), CannedAnswer::json(QJsonObject(), 500));
        m_net->servers.fast.answer("GET", QStringLiteral("/api/v5/metadata"), CannedAnswer::json(QJsonObject(), 500));
        QSignalSpy books(m_net->api.get(), &ApiV5Manager::booksChanged);
        QSignalSpy metadataFailed(m_net->api.get(), &ApiClient::metadataError);
        QSignalSpy complete(sync(), &pgr::DbSync::syncLibraryComplete);
        sync()->refreshSync(false);
        QTRY_VERIFY_WITH_TIMEOUT(books.size() == 1 && metadataFailed.size() == 1, 10000);
        QCOMPARE(complete.size(), 0);
        QCOMPARE(shelfVolume(kA).getId(), -1);
    }

    void coversOfTheShelf()
    {
        const auto withCover = [](const QString& isbn, const QString& cover) {
            pgr::Volume volume = makeVolume(BookSpec(isbn));
            volume.setCoverUrl(cover);
            volume.save();
            return volume;
        };
        withCover(kA, QStringLiteral("api/v3/c/a.png"));
        withCover(kB, QStringLiteral("  "));
        withCover(kC, QStringLiteral("api/v5/c/c.png"));
        QVERIFY(writeBytes(bookFolder(kC) + QStringLiteral("/api/v5/c/c.png"), "old C"));
        m_net->servers.main.answer("GET", QStringLiteral("/api/v5/c/a.png"), CannedAnswer::raw("PNG A", "image/png"));
        m_net->servers.main.answer("GET", QStringLiteral("/api/v5/c/c.png"), CannedAnswer::raw("PNG C", "image/png"));
        m_library->generateBooks();
        Book* a = m_library->getBook(kA);
        Book* b = m_library->getBook(kB);
        Book* c = m_library->getBook(kC);
        QVERIFY(a && b && c);
        QVERIFY(c->thumbnail().isLocalFile());

        // A lacks its file, B has no address, C has its file and was not updated.
        sync()->coverSync({});
        QTRY_VERIFY_WITH_TIMEOUT(a->thumbnail().isLocalFile() && a->thumbnailReady(), 10000);
        QCOMPARE(readBytes(bookFolder(kA) + QStringLiteral("/api/v3/c/a.png")), QByteArray("PNG A"));
        QVERIFY(!b->thumbnail().isLocalFile());
        QVERIFY(b->thumbnailReady());
        QCOMPARE(m_net->servers.main.count(QStringLiteral("/api/v5/c/c.png")), 0);

        // An updated book's cover is fetched again.
        sync()->coverSync({kC});
        QTRY_COMPARE_WITH_TIMEOUT(readBytes(bookFolder(kC) + QStringLiteral("/api/v5/c/c.png")), QByteArray("PNG C"),
                                  10000);
        QTRY_VERIFY(c->thumbnailReady());
    }

    // --- Books placed by hand -------------------------------------------------

    // The user changes while the library sync imports the server's list (the
    // import lets events run between books): nothing more of the list goes into
    // the next user's catalogue.
    void librarySyncStopsWhenTheUserChanges()
    {
        serve(QJsonArray{shelfEntry(kA), shelfEntry(kB), shelfEntry(kC)});
        m_manager->loadLibrary();
        QStringList rows;
        bool switched = false;
        QObject watch;
        connect(sync(), &pgr::DbSync::syncProgress, &watch, [&] {
            if (std::exchange(switched, true) || !pgr::DbConfig::getInstance()->open(QStringLiteral("luigi")))
                return;
            rows = databaseRows();
        });
        sync()->refreshSync(false);
        QTRY_VERIFY_WITH_TIMEOUT(switched, 10000);
        QVERIFY(!rows.isEmpty());
        QTest::qWait(300);
        QCOMPARE(databaseRows(), rows);
        QVERIFY(!sync()->isWorking());
        // Nor does any of it wait for a later save (the next user's own sync).
        QCOMPARE(pgr::Volume::scheduledSaveCount(), 0);
    }

    // The user changes while the books of "Local" are registered: nothing more of
    // them goes into the next user's catalogue.
    void localSyncStopsWhenTheUserChanges()
    {
        for (const QString& isbn : {kA, kB}) {
            QVERIFY(writeBytes(localFolder() + '/' + isbn + QStringLiteral("/u1/config.xml"), "<unit><page/></unit>"));
            QVERIFY(writeBytes(localFolder() + '/' + isbn + QStringLiteral("/volume.xml"),
                               "<volumedata version=\"3.0\"><volume><settings><volumetitle>Locale</volumetitle>"
                               "</settings><unit pgrid=\"u1\" href=\"u1.zip\"><unittitle>Uno</unittitle>"
                               "<resource type=\"base\" href=\"base.zip\"/></unit></volume></volumedata>"));
        }
        m_net->api->setOnline(false);
        QStringList rows;
        QObject watch;
        // At the first turn of events inside the registration.
        QTimer::singleShot(0, &watch, [&rows] {
            if (pgr::DbConfig::getInstance()->open(QStringLiteral("luigi")))
                rows = databaseRows();
        });
        m_manager->syncLocalBooks();
        QVERIFY(!rows.isEmpty());
        QCOMPARE(databaseRows(), rows);
    }

    void localFoldersBecomeLocalBooks()
    {
        const QByteArray config = "<unit><page pgrid=\"P1\"/><page/><box pgrid=\"\"/><unknown/></unit>";
        for (const QString& isbn : {kA, kB}) {
            QVERIFY(writeBytes(localFolder() + '/' + isbn + QStringLiteral("/u1/config.xml"), config));
            QVERIFY(writeBytes(localFolder() + '/' + isbn + QStringLiteral("/volume.xml"),
                               "<volumedata version=\"3.0\"><volume><settings><volumetitle>Locale</volumetitle>"
                               "</settings><unit pgrid=\"u1\" href=\"u1.zip\"><unittitle>Uno</unittitle>"
                               "<resource type=\"base\" href=\"base.zip\"/></unit></volume></volumedata>"));
        }
        m_net->api->setOnline(false);
        m_manager->syncLocalBooks();

        for (const QString& isbn : {kA, kB}) {
            const pgr::Volume volume = shelfVolume(isbn);
            QCOMPARE(volume.getBook(), QStringLiteral("local"));
            QVERIFY(!volume.getIsInvalid());
            const QList<pgr::UnitResource> resources = pgr::UnitResource().findByVolumeIsbn(isbn);
            QVERIFY(!resources.isEmpty());
            for (const pgr::UnitResource& resource : resources)
                QVERIFY(resource.isReady() && resource.isEnabled() && !resource.isUpdated());
        }
        // Copied into the user's folder, where the unit configuration gained its
        // identifiers: the page without one, not the unknown element.
        QFile copied(bookFolder(kA) + QStringLiteral("/u1/config.xml"));
        QVERIFY(copied.open(QIODevice::ReadOnly));
        const QByteArray text = copied.readAll();
        QDomDocument doc;
        QVERIFY(doc.setContent(text));
        const QDomNodeList pages = doc.elementsByTagName(QStringLiteral("page"));
        QCOMPARE(pages.item(0).toElement().attribute(QStringLiteral("pgrid")), QStringLiteral("P1"));
        QVERIFY(!pages.item(1).toElement().attribute(QStringLiteral("pgrid")).isEmpty());
        QVERIFY(!doc.elementsByTagName(QStringLiteral("box")).item(0).toElement().attribute("pgrid").isEmpty());
        QVERIFY(!doc.elementsByTagName(QStringLiteral("unknown")).item(0).toElement().hasAttribute("pgrid"));
        QVERIFY2(text.contains("\n  <page"), text.constData()); // indent of 2
        // The server sync keeps them, unlisted as they are.
        serve(QJsonArray{});
        m_net->api->setOnline(true);
        m_manager->loadLibrary();
        QVERIFY(runLibrarySync());
        QVERIFY(!shelfVolume(kA).getIsHidden());
        QVERIFY(!shelfVolume(kB).getIsHidden());
    }

    // Links planted in "Local" lead outside it: neither a linked file nor a
    // linked folder is copied into the user's book, and a book folder that is
    // itself a link is neither copied nor registered.
    void linksInLocalAreNotFollowed()
    {
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        QVERIFY(writeBytes(outside.filePath(QStringLiteral("secret.txt")), "secret"));
        QVERIFY(writeBytes(outside.filePath(QStringLiteral("private/notes.txt")), "notes"));
        const QByteArray description = "<volumedata version=\"3.0\"><volume><settings><volumetitle>Locale</volumetitle>"
                                       "</settings></volume></volumedata>";
        QVERIFY(writeBytes(outside.filePath(QStringLiteral("book/volume.xml")), description));
        QVERIFY(writeBytes(localFolder() + '/' + kA + QStringLiteral("/volume.xml"), description));
        QVERIFY(writeBytes(localFolder() + '/' + kA + QStringLiteral("/u1/config.xml"), "<unit><page/></unit>"));
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("secret.txt")),
                            localFolder() + '/' + kA + QStringLiteral("/u1/secret.txt")));
        QVERIFY(
            QFile::link(outside.filePath(QStringLiteral("private")), localFolder() + '/' + kA + QStringLiteral("/u2")));
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("book")), localFolder() + '/' + kB));
        m_net->api->setOnline(false);
        m_manager->syncLocalBooks();

        QCOMPARE(filesBelow(bookFolder(kA)), (QStringList{"u1/config.xml", "volume.xml"}));
        QVERIFY(!QFileInfo::exists(bookFolder(kB)));
        QCOMPARE(shelfVolume(kA).getBook(), QStringLiteral("local"));
        QCOMPARE(pgr::Volume().findAll().size(), 1);
    }

    // Folders of "Local" named as the user's own or as a folder set aside are no books:
    // neither copied into the user's folder (over the user's maps) nor registered.
    void localFoldersNamedAsTheUsersOwnAreNoBooks()
    {
        QVERIFY(placeUsersOwnFolders(m_net->user.home()));
        const QStringList userFolder = userFolderEntries(m_net->user.name());
        for (const RefusedBookName& name : refusedBookFolderNames()) {
            if (name.folder)
                QVERIFY(writeBytes(localFolder() + '/' + name.isbn + QStringLiteral("/volume.xml"), "<volumedata/>"));
        }
        m_net->api->setOnline(false);
        m_manager->syncLocalBooks();
        QCOMPARE(pgr::Volume().findAll().size(), 0);
        QCOMPARE(userFolderEntries(m_net->user.name()), userFolder);
    }

    void aBrokenUnitConfigurationStaysAsItIs()
    {
        const QString path = bookFolder(kA) + QStringLiteral("/u1/config.xml");
        QVERIFY(writeBytes(path, "<unit><page/>"));
        sync()->generateConfigXmlPgrId(path);
        QCOMPARE(readBytes(path), QByteArray("<unit><page/>"));
    }

    // A configuration nested 8,000 levels deep is not read, nor written out again (the
    // writing overflowed the stack).
    void aDeeplyNestedUnitConfigurationStaysAsItIs()
    {
        const QString path = bookFolder(kA) + QStringLiteral("/u1/config.xml");
        const QByteArray deep =
            "<unit><page/>" + QByteArray("<div>").repeated(8000) + QByteArray("</div>").repeated(8000) + "</unit>";
        QVERIFY(writeBytes(path, deep));
        sync()->generateConfigXmlPgrId(path);
        QCOMPARE(readBytes(path), deep);
    }

    void anInterruptedCopyIsCompletedWithoutOverwriting()
    {
        QVERIFY(writeBytes(localFolder() + '/' + kA + QStringLiteral("/volume.xml"), "<volumedata/>"));
        QVERIFY(writeBytes(localFolder() + '/' + kA + QStringLiteral("/u1/a.txt"), "new a"));
        QVERIFY(writeBytes(localFolder() + '/' + kA + QStringLiteral("/u1/b.txt"), "b"));
        // The first copy stopped after "a.txt", which the user then changed.
        QVERIFY(writeBytes(bookFolder(kA) + QStringLiteral("/u1/a.txt"), "kept a"));
        sync()->testBookSync();
        QCOMPARE(readBytes(bookFolder(kA) + QStringLiteral("/u1/a.txt")), QByteArray("kept a"));
        QCOMPARE(readBytes(bookFolder(kA) + QStringLiteral("/u1/b.txt")), QByteArray("b"));
        QCOMPARE(readBytes(bookFolder(kA) + QStringLiteral("/volume.xml")), QByteArray("<volumedata/>"));
    }

    void discOrderFile()
    {
        const pgr::Volume a = makeVolume(BookSpec(kA));
        makeVolume(BookSpec(kB));
        const pgr::Volume c = makeVolume(BookSpec(kC));
        const QString order = pgr::ResourceManager().getPagoraCurrentUserHome().absoluteFilePath("order.csv");
        QVERIFY(writeBytes(order, (kA + ',' + QStringLiteral("9788800000999") + ',' + kC + '\n').toUtf8()));
        sync()->checkCdVolumesOrder();
        QCOMPARE(shelfOrder(), QStringLiteral("%1,%2").arg(a.getId()).arg(c.getId()));
    }

    // --- The sample book ------------------------------------------------------

    void sampleBookOpensOffline()
    {
        const QString placed = placeSampleBookInLocal(m_net->user.workingDir());
        QVERIFY(!placed.isEmpty());
        m_net->api->setOnline(false);
        m_manager->loadLibrary();

        const pgr::Volume volume = shelfVolume(SampleBookFacts::isbn());
        QCOMPARE(volume.getBook(), QStringLiteral("local"));
        // Its spine has a table of contents: the button shows, as for any book.
        QVERIFY(volume.getHasTOC());
        Book* book = m_library->getBook(SampleBookFacts::isbn());
        QVERIFY(book);
        QVERIFY(shelfOrder().split(',').contains(QString::number(volume.getId())));
        QCOMPARE(BookDownloader::bookSelectAction(book), int(BookDownloader::Open));
        const QList<pgr::UnitResource> resources = pgr::UnitResource().findByVolumeIsbn(volume.getIsbn());
        QVERIFY(resources.size() >= 6);
        for (const pgr::UnitResource& resource : resources)
            QVERIFY(resource.isReady());

        const QList<pgr::Unit> units = volume.getUnits();
        QCOMPARE(units.size(), 3);
        for (int i = 0; i < units.size(); ++i)
            QCOMPARE(units.at(i).getPgrid(), SampleBookFacts::units().at(i));
        pgr::UnitConfig config(units.first());
        const auto doc = pgr::pdflib::Document::open(config.getDocumentAbsolutePath(false).first);
        QVERIFY(doc);
        QCOMPARE(doc->pageCount(), 4);
        QVERIFY(doc->pageText(1).contains(QStringLiteral("In questa unità imparerai a:")));

        pgr::VolumeParser parser(volume.getIsbn());
        QCOMPARE(parser.parseToc().value(QStringLiteral("units")).toList().size(), 3);
        QCOMPARE(parser.getLegendChildrenList().size(), 3);
        QVERIFY(QFile::exists(bookFolder(volume.getIsbn()) + QStringLiteral("/glossario/glossary.xml")));
        QVERIFY(!volume.getVolumeResources(QStringLiteral("dictionary")).isEmpty() ||
                !volume.getVolumeResources().isEmpty());
    }
};

QTEST_MAIN(TestBookshelfSync)
#include "tst_bookshelfsync.moc"
