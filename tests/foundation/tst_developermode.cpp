/*
 * Puts the DeveloperMode singleton through its three flags (mode, click coordinates, MD5 password)
 * and compares what it holds in memory with what PgConfig has stored. The singleton outlives every
 * test, so init() first opens a new temporary user and then switches the mode off, which also
 * writes to that user's settings. From there a test either uses the setters and reads the result
 * back through stored(), or writes the settings itself and has DeveloperMode load them.
 */
#include "foundation/developermode.h"
#include "foundation/pgconfig.h"
#include "tests/support/testsupport.h"

#include <QSignalSpy>
#include <QTest>

using pgr::DeveloperMode;
using pgr::PgConfig;

namespace {
QString stored(const QString& key)
{
    return PgConfig::getInstance()->findOne(key, QStringLiteral("<none>"));
}
} // namespace

class TestDeveloperMode : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void emptySettingsLoadOff();
    void switchOnStoresModeAndClickCoords();
    void switchOffClearsEverything();
    void onlyExactTrueLoadsOn_data();
    void onlyExactTrueLoadsOn();
    void md5FlagIsStoredAndClearedBySwitchOff();

private:
    std::unique_ptr<pgr::test::TempUser> m_user;
};

void TestDeveloperMode::init()
{
    // Assignment alone would build the second TempUser while the first still lives, so the old one
    // is released beforehand.
    m_user.reset();
    m_user = std::make_unique<pgr::test::TempUser>();
    QVERIFY(m_user->opened());
    // The instance outlives each test's database: bring it back to all off.
    DeveloperMode::getInstance()->setModeEnabled(false);
}

void TestDeveloperMode::cleanup()
{
    m_user.reset();
}

void TestDeveloperMode::emptySettingsLoadOff()
{
    // The switch-off in init() has already stored values for the first user, so the load runs
    // under a second one.
    pgr::test::TempUser fresh(QStringLiteral("fresh"));
    QVERIFY(fresh.opened());
    DeveloperMode* mode = DeveloperMode::getInstance();
    QSignalSpy changed(mode, &DeveloperMode::configChanged);
    mode->init();
    // One signal covers the whole load, and it comes although all the flags were off before.
    QCOMPARE(changed.count(), 1);
    QVERIFY(!mode->isModeEnabled());
    QVERIFY(!mode->isClickCoordsEnabled());
    QVERIFY(!mode->isMd5PwdEnabled());
}

void TestDeveloperMode::switchOnStoresModeAndClickCoords()
{
    DeveloperMode* mode = DeveloperMode::getInstance();
    QSignalSpy changed(mode, &DeveloperMode::configChanged);
    mode->setModeEnabled(true);
    QCOMPARE(changed.count(), 1);
    QVERIFY(mode->isModeEnabled());
    QVERIFY(mode->isClickCoordsEnabled());
    QCOMPARE(stored("developer_mode"), QStringLiteral("true"));
    QCOMPARE(stored("developer_mode_click_coords"), QStringLiteral("true"));
    // The mode turns click coordinates on with it but not the MD5 flag, which is still written out
    // as "false".
    QCOMPARE(stored("developer_mode_md5_password"), QStringLiteral("false"));

    // As in a new run: what is stored wins over what is in memory.
    PgConfig::getInstance()->setConfig(QStringLiteral("developer_mode"), QStringLiteral("false"));
    mode->loadFromDb();
    QVERIFY(!mode->isModeEnabled());
    PgConfig::getInstance()->setConfig(QStringLiteral("developer_mode"), QStringLiteral("true"));
    mode->init();
    QVERIFY(mode->isModeEnabled());
    QVERIFY(mode->isClickCoordsEnabled());
}

void TestDeveloperMode::switchOffClearsEverything()
{
    DeveloperMode* mode = DeveloperMode::getInstance();
    mode->setModeEnabled(true);
    mode->setMd5PwdEnabled(true);
    mode->setModeEnabled(false);
    QVERIFY(!mode->isModeEnabled());
    QVERIFY(!mode->isClickCoordsEnabled());
    QVERIFY(!mode->isMd5PwdEnabled());
    QCOMPARE(stored("developer_mode"), QStringLiteral("false"));
    QCOMPARE(stored("developer_mode_click_coords"), QStringLiteral("false"));
    QCOMPARE(stored("developer_mode_md5_password"), QStringLiteral("false"));
}

void TestDeveloperMode::onlyExactTrueLoadsOn_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("on");
    QTest::newRow("true") << "true" << true;
    QTest::newRow("upper case") << "TRUE" << false;
    QTest::newRow("capitalised") << "True" << false;
    QTest::newRow("digit") << "1" << false;
    QTest::newRow("blank around") << " true" << false;
}

void TestDeveloperMode::onlyExactTrueLoadsOn()
{
    QFETCH(QString, value);
    QFETCH(bool, on);
    PgConfig* config = PgConfig::getInstance();
    // All three keys get the same text, so each row checks every flag: "1" or " true" must leave
    // them all off.
    config->setConfig(QStringLiteral("developer_mode"), value);
    config->setConfig(QStringLiteral("developer_mode_click_coords"), value);
    config->setConfig(QStringLiteral("developer_mode_md5_password"), value);
    DeveloperMode* mode = DeveloperMode::getInstance();
    mode->loadFromDb();
    QCOMPARE(mode->isModeEnabled(), on);
    QCOMPARE(mode->isClickCoordsEnabled(), on);
    QCOMPARE(mode->isMd5PwdEnabled(), on);
}

void TestDeveloperMode::md5FlagIsStoredAndClearedBySwitchOff()
{
    DeveloperMode* mode = DeveloperMode::getInstance();
    QSignalSpy changed(mode, &DeveloperMode::configChanged);
    QTest::ignoreMessage(QtInfoMsg, "DEVELOPERMODE md5pwd:  \"true\"");
    mode->setMd5PwdEnabled(true); // while the mode is off
    QCOMPARE(changed.count(), 1);
    QVERIFY(mode->isMd5PwdEnabled());
    QVERIFY(!mode->isModeEnabled());
    QCOMPARE(stored("developer_mode_md5_password"), QStringLiteral("true"));
    // The mode is already off here, yet the call must still clear and store the MD5 flag. A setter
    // that returned early on an unchanged mode would leave "true" behind, and init() relies on
    // this too.
    mode->setModeEnabled(false);
    QCOMPARE(stored("developer_mode_md5_password"), QStringLiteral("false"));
}

QTEST_GUILESS_MAIN(TestDeveloperMode)
#include "tst_developermode.moc"
