#include "foundation/globals.h"
#include "library/book.h"
#include "library/library.h"
#include "sync/dbsync.h"
#include "sync/filesync.h"
#include "sync/unitresourcesync.h"
#include "sync/unitsyncmanager.h"
#include "tests/support/testsupport.h"
#include "tests/sync/syncfixtures.h"
#include "tests/sync/syncnetfixture.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace pgr::test;

class TestDbSync : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SyncNet> m_net;
    pgr::DbSync* sync() const { return pgr::DbSync::getInstance(); }
    // Carries out pending deleteLater() calls at once, without running an event loop, so a test
    // can check straight afterwards that objects are gone.
    static void runDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

private Q_SLOTS:
    void init()
    {
        m_net = std::make_unique<SyncNet>();
        QVERIFY(m_net->user.opened());
        // The instance is shared by the tests, so a count left over from an earlier one has to be
        // cleared here.
        sync()->resetOpts();
    }
    void cleanup()
    {
        // The sync objects go before the SyncNet is taken down, so none of them outlives the
        // client, servers and network state it was made with.
        sync()->cleanSyncRegistry();
        runDeferredDeletes();
        m_net.reset();
    }

    void endOfASync_data()
    {
        QTest::addColumn<QStringList>("errors");
        QTest::newRow("no error") << QStringList();
        QTest::newRow("two errors in order") << QStringList{QStringLiteral("first"), QStringLiteral("second")};
    }

    void endOfASync()
    {
        QFETCH(QStringList, errors);
        QStringList order;
        connect(sync(), &pgr::DbSync::syncFinishedWithErrors, this,
                [&order](QList<QString> list) { order << QStringLiteral("errors:") + list.join(QLatin1Char('|')); });
        connect(sync(), &pgr::DbSync::syncFinished, this, [&order] { order << QStringLiteral("finished"); });

        // Invoked by name, the overload is chosen by the Q_ARG type: here the list of texts, in
        // the next test a network error code.
        QMetaObject::invokeMethod(sync(), "operationFinishedWithError", Q_ARG(QList<QString>, errors));
        QStringList expected;
        // The errors come before the end: for the second row the list is "errors:first|second",
        // "finished"; without errors it is just "finished".
        if (!errors.isEmpty())
            expected << QStringLiteral("errors:") + errors.join(QLatin1Char('|'));
        expected << QStringLiteral("finished");
        QCOMPARE(order, expected);
        // The next sync starts with an empty list; a second end in a row ends again.
        order.clear();
        sync()->operationFinished();
        QCOMPARE(order, QStringList{QStringLiteral("finished")});
        // The lambdas hold a reference to the local list, and the sender outlives this function,
        // so they must be cut off before it returns.
        disconnect(sync(), nullptr, this, nullptr);
    }

    void errorsReportedDuringTheEndAreReportedOnce()
    {
        QSignalSpy errors(sync(), &pgr::DbSync::syncFinishedWithErrors);
        QSignalSpy finished(sync(), &pgr::DbSync::syncFinished);
        bool reported = false;
        connect(sync(), &pgr::DbSync::syncFinishedWithErrors, this, [this, &reported] {
            // The exchange returns the earlier value, so only the first emission reports "late";
            // the second, caused by that report, does not start another round.
            if (!std::exchange(reported, true))
                sync()->operationFinishedWithError(QStringLiteral("late"));
        });
        QMetaObject::invokeMethod(sync(), "operationFinishedWithError",
                                  Q_ARG(QNetworkReply::NetworkError, QNetworkReply::HostNotFoundError));
        disconnect(sync(), nullptr, this, nullptr);

        QCOMPARE(errors.size(), 2);
        // HostNotFoundError has the value 3 in Qt, which is the number in the text.
        QCOMPARE(errors.at(0).at(0).value<QList<QString>>(), QList<QString>{QStringLiteral("Errore di rete: 3")});
        QCOMPARE(errors.at(1).at(0).value<QList<QString>>(), QList<QString>{QStringLiteral("late")});
        // The late report brings an end of its own, so there are two of each signal, and the first
        // list is not repeated in the second. The plain end that follows adds no error signal,
        // which shows that the list was emptied.
        QCOMPARE(finished.size(), 2);
        sync()->operationFinished();
        QCOMPARE(errors.size(), 2);
    }

    void operationCount()
    {
        QVERIFY(!sync()->isWorking());
        QMetaObject::invokeMethod(sync(), "operationStarted");
        QMetaObject::invokeMethod(sync(), "operationStarted");
        QVERIFY(sync()->isWorking());
        sync()->operationFinished();
        // Two starts and a single end leave nothing working: the end closes the whole sync and is
        // not matched against one start.
        QVERIFY(!sync()->isWorking());
        QMetaObject::invokeMethod(sync(), "operationStarted");
        sync()->resetOpts();
        QVERIFY(!sync()->isWorking());
    }

    void announcements()
    {
        QStringList order;
        connect(sync(), &pgr::DbSync::syncStarted, this,
                [&order](bool overlay) { order << (overlay ? QStringLiteral("started:overlay") : "started"); });
        connect(sync(), &pgr::DbSync::refreshLibraryRequested, this, [&order] { order << QStringLiteral("refresh"); });
        connect(sync(), &pgr::DbSync::messageChange, this, [&order](QString text) { order << text; });
        QSignalSpy finished(sync(), &pgr::DbSync::syncFinished);

        sync()->refreshSync(false);
        sync()->loginSync();
        sync()->forceStartSignal();
        sync()->forceMessageChange(QStringLiteral("VERIFICA AGGIORNAMENTI"));
        // Makes the object busy before the borrowed end, so that the isWorking() check below can
        // tell whether that end touched the count. It adds no entry to the list, whose last one is
        // the message.
        QMetaObject::invokeMethod(sync(), "operationStarted");
        sync()->forceFinishedSignal();

        QCOMPARE(order, (QStringList{"started", "refresh", "started:overlay", "started:overlay",
                                     "VERIFICA AGGIORNAMENTI"}));
        QCOMPARE(finished.size(), 1);
        // A borrowed end touches neither the count nor the registry.
        QVERIFY(sync()->isWorking());
        disconnect(sync(), nullptr, this, nullptr);
    }

    void registry()
    {
        const pgr::Volume volume = makeVolume();
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        pgr::UnitResource base = makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/base.zip")});

        QVERIFY(!sync()->registryWorking());
        // A QPointer turns null when its object is destroyed, which is how the end of this test
        // sees that the registry let go of both objects.
        QPointer<pgr::UnitResourceSync> first = sync()->getUnitResourceSync(base);
        QVERIFY(first);
        base.setTitle(QStringLiteral("Base rinnovata"));
        base.save();
        QCOMPARE(sync()->getUnitResourceSync(base), first.data());
        // The second ask reloads the record.
        QCOMPARE(first->resource().getTitle(), QStringLiteral("Base rinnovata"));

        QPointer<pgr::UnitSyncManager> manager = sync()->getUnitSyncManager(unit);
        QVERIFY(manager);
        QCOMPARE(sync()->getUnitSyncManager(unit), manager.data());
        // Being registered is not the same as working: both objects exist here, but neither has
        // been started.
        QVERIFY(!sync()->registryWorking());

        // Records that were never saved get no sync object.
        QCOMPARE(sync()->getUnitResourceSync(pgr::UnitResource()), nullptr);
        QCOMPARE(sync()->getUnitSyncManager(pgr::Unit()), nullptr);

        // The end of a sync empties the registry, but the objects are destroyed only once the
        // deferred deletes run. Asking again for the same resource then gives a new object.
        sync()->operationFinished();
        runDeferredDeletes();
        QVERIFY(!first);
        QVERIFY(!manager);
        QVERIFY(sync()->getUnitResourceSync(base));
    }

    // The covers start one after the other, with events handled in between: a
    // book that goes meanwhile (a nested sync regenerates the shelf) is passed
    // over, never read after it was freed.
    void coversOfBooksGoneMeanwhileAreSkipped()
    {
        const QStringList isbns{QStringLiteral("9788800000101"), QStringLiteral("9788800000102"),
                                QStringLiteral("9788800000103")};
        for (const QString& isbn : isbns) {
            pgr::Volume volume = makeVolume(BookSpec(isbn));
            volume.setCoverUrl(QStringLiteral("api/v5/c/%1.png").arg(isbn));
            volume.save();
        }
        m_net->servers.main.answer("GET", QStringLiteral("/api/v5/c/*.png"), CannedAnswer::raw("PNG", "image/png"));
        Library library;
        Globals::library = &library;
        // Declared after the library, the guard runs before the library is destroyed, and also
        // when a failed check returns early, so the global pointer is never left pointing at a
        // dead object.
        const auto reset = qScopeGuard([] { Globals::library = nullptr; });
        library.generateBooks();
        QCOMPARE(library.books().size(), 3);
        QList<QPointer<Book>> first;
        for (Book* book : library.books())
            first.append(book);

        // A zero timer fires when events are next handled, which happens inside coverSync(),
        // between two covers. It rebuilds the shelf and frees the old books at the very moment the
        // loop over them is under way.
        QTimer::singleShot(0, &library, [&library] {
            library.generateBooks();
            runDeferredDeletes();
        });
        sync()->coverSync({});
        for (const QPointer<Book>& book : std::as_const(first))
            QVERIFY(!book);
        // Only the cover started before the shelf changed was asked for: the
        // downloads all start inside coverSync().
        QCOMPARE(sync()->findChildren<pgr::FileSync*>(Qt::FindDirectChildrenOnly).size(), 1);
        // The request reaches the server only as events are handled, so the count is polled.
        QTRY_COMPARE(m_net->servers.main.count(QStringLiteral("/api/v5/c/*.png")), 1);
    }
};

QTEST_GUILESS_MAIN(TestDbSync)
#include "tst_dbsync.moc"
