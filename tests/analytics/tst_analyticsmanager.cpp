#include "analytics/analyticsmanager.h"
#include "analytics/ieventlistener.h"
#include "foundation/version.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {
class RecordingListener : public analytics::IEventListener
{
public:
    void appUpdate(const QString& previousVersion, const QString& version) override
    {
        updates.append({previousVersion, version});
    }
    QList<QPair<QString, QString>> updates;
};
} // namespace

class TestAnalyticsManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listenerAndVersion()
    {
        pgr::test::TempUser user;
        analytics::AnalyticsManager* manager = analytics::AnalyticsManager::getInstance();
        QVERIFY(manager->getListener());
        QCOMPARE(manager->getListener(), manager->getListener());
        QCOMPARE(manager->getListener()->parent(), manager);

        auto* listener = new RecordingListener;
        manager->setListener(listener);
        QCOMPARE(manager->getListener(), listener);
        manager->checkPagoraVersion(getPackageVersion());
        QVERIFY(listener->updates.isEmpty());
        manager->checkPagoraVersion(QStringLiteral("4.23.100"));
        QCOMPARE(listener->updates.size(), 1);
        QCOMPARE(listener->updates.first(), qMakePair(QStringLiteral("4.23.100"), getPackageVersion()));

        QSignalSpy updated(manager, &analytics::AnalyticsManager::configUpdated);
        manager->checkConfig();
        QCOMPARE(updated.count(), 1);
    }

    void legacyQueue()
    {
        pgr::test::TempUser user;
        const QString legacy = QDir(user.workingDir()).filePath(QStringLiteral("andb.sqlite"));
        QVERIFY(!analytics::AnalyticsManager::externalAnalyticsDBExists());
        QFile file(legacy);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("events");
        file.close();
        QVERIFY(analytics::AnalyticsManager::externalAnalyticsDBExists());
        // Not a queue at all: nothing can be sent from it, so it goes at once (on the
        // manager's thread, once its loop turns).
        analytics::AnalyticsManager* manager = analytics::AnalyticsManager::getInstance();
        manager->deleteExternalAnalyticsDB();
        QCoreApplication::sendPostedEvents(manager);
        QVERIFY(!QFile::exists(legacy));
    }
};

QTEST_GUILESS_MAIN(TestAnalyticsManager)
#include "tst_analyticsmanager.moc"
