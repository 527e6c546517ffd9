#include "analytics/analyticsmanager.h"
#include "analytics/ieventlistener.h"
#include "foundation/version.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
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
        analytics::AnalyticsManager::getInstance()->deleteExternalAnalyticsDB();
        QVERIFY(!QFile::exists(legacy));
    }

    void healthCheck()
    {
        pgr::test::TempUser user;
        analytics::AnalyticsDb* queue = analytics::AnalyticsDb::getInstance();
        queue->pointDbToUser(user.name());
        QCOMPARE(queue->path(), QDir(user.home()).filePath(QStringLiteral("andb.sqlite")));

        // A sound queue stays.
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("queue"));
            db.setDatabaseName(queue->path());
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("CREATE TABLE ZEVENT (Z_PK INTEGER PRIMARY KEY, ZNAME TEXT)")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("queue"));
        queue->healthCheck();
        QVERIFY(QFile::exists(queue->path()));

        // A damaged one starts afresh.
        QFile file(queue->path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(4096, 'x'));
        file.close();
        queue->healthCheck();
        QVERIFY(!QFile::exists(queue->path()));
    }
};

QTEST_GUILESS_MAIN(TestAnalyticsManager)
#include "tst_analyticsmanager.moc"
