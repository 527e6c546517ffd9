#include "reader/waitloadscreenprogress.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

class TestWaitLoadScreenProgress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void kinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("stoppable");
        QTest::newRow("unit") << int(WaitLoadScreenProgress::UnitDownload) << QStringLiteral("DOWNLOAD UNITÀ IN CORSO...")
                              << true;
        QTest::newRow("resources") << int(WaitLoadScreenProgress::ResourceDownload) << QString() << true;
        QTest::newRow("sync") << int(WaitLoadScreenProgress::LibrarySync)
                              << QStringLiteral("SINCRONIZZAZIONE LIBRERIA IN CORSO") << false;
        QTest::newRow("thumbnails") << int(WaitLoadScreenProgress::ThumbnailGeneration)
                                    << QStringLiteral("GENERAZIONE ANTEPRIME IN CORSO") << false;
        QTest::newRow("reset") << int(WaitLoadScreenProgress::AppReset) << QStringLiteral("RESET DELL'APP IN CORSO")
                               << false;
        QTest::newRow("loading") << int(WaitLoadScreenProgress::Loading) << QStringLiteral("CARICAMENTO IN CORSO...")
                                 << false;
        QTest::newRow("unknown") << 9 << QString() << true;
    }
    void kinds()
    {
        QFETCH(int, kind);
        QFETCH(QString, caption);
        QFETCH(bool, stoppable);
        QWidget window;
        window.resize(800, 600);
        auto* overlay = new WaitLoadScreenProgress(&window, WaitLoadScreenProgress::LoadingObject(kind));
        QCOMPARE(overlay->geometry(), QRect(0, 0, 800, 600));
        QCOMPARE(overlay->message(), caption);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(overlay->findChild<QPushButton*>(QStringLiteral("stopButton"))->isVisible(), stoppable);
        QCOMPARE(overlay->barWidth(), 0);
    }

    void progress_data()
    {
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("width");
        QTest::newRow("half") << 5 << 10 << 195;
        QTest::newRow("a third") << 1 << 3 << 128;
        QTest::newRow("nothing to do") << 0 << 0 << 0;
        QTest::newRow("all") << 7 << 7 << 390;
    }
    void progress()
    {
        QFETCH(int, done);
        QFETCH(int, total);
        QFETCH(int, width);
        QWidget window;
        window.resize(800, 600);
        WaitLoadScreenProgress overlay(&window, WaitLoadScreenProgress::LibrarySync);
        overlay.librarySyncProgress(done, total);
        QCOMPARE(overlay.barWidth(), width);
        QCOMPARE(overlay.message(), QStringLiteral("SINCRONIZZAZIONE LIBRERIA IN CORSO"));
    }

    void unitProgressAndMessage()
    {
        WaitLoadScreenProgress overlay(nullptr, WaitLoadScreenProgress::UnitDownload);
        overlay.on_unitSyncProgress(7, 0.456);
        QCOMPARE(overlay.barWidth(), 179);
        QCOMPARE(overlay.message(), QStringLiteral("DOWNLOAD UNITÀ IN CORSO 46%"));
        overlay.setMessage(QStringLiteral("VERIFICA AGGIORNAMENTI"));
        QCOMPARE(overlay.message(), QStringLiteral("VERIFICA AGGIORNAMENTI"));
    }

    void stopAborts()
    {
        WaitLoadScreenProgress overlay(nullptr, WaitLoadScreenProgress::ResourceDownload);
        QSignalSpy aborted(&overlay, &WaitLoadScreenProgress::aborted);
        overlay.findChild<QPushButton*>(QStringLiteral("stopButton"))->click();
        QCOMPARE(aborted.count(), 1);
    }
};

QTEST_MAIN(TestWaitLoadScreenProgress)
#include "tst_waitloadscreenprogress.moc"
