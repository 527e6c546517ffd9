#include "apifixture.h"
#include "foundation/pgconfig.h"
#include "foundation/version.h"
#include "tests/support/testsupport.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using pgr::test::CannedAnswer;

namespace {

// Builds the map that parseMessages takes; the conversion also turns the nested objects into
// variant maps, so tests can write messages as plain JSON objects.
QVariantMap messagesReply(qint64 serverTime, const QJsonArray& messages)
{
    return QJsonObject{{QStringLiteral("timestamp"), serverTime}, {QStringLiteral("messages"), messages}}
        .toVariantMap();
}

QJsonObject messagesAlert(qint64 start, qint64 end, const QString& text)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("alert")},
                       {QStringLiteral("time"), start},
                       {QStringLiteral("end_date"), end},
                       {QStringLiteral("message"), text}};
}

QJsonObject messagesVersion(qint64 time, const QString& version, const QString& text, const QString& newInstall)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("version")},
                       {QStringLiteral("time"), time},
                       {QStringLiteral("version"), version},
                       {QStringLiteral("message"), text},
                       {QStringLiteral("new_install_message"), newInstall}};
}

QString messagesSetting(const char* key)
{
    return pgr::PgConfig::getInstance()->findOne(QString::fromLatin1(key), QStringLiteral("<none>"));
}

// The running version with its first number raised by `step` (may be negative).
QString messagesOtherVersion(int step)
{
    // With a step of 1, "3.2.1" becomes "4.2.1". Working from the running version keeps the newer,
    // same and older cases true after a version bump.
    QStringList parts = getPackageVersion().split(QLatin1Char('.'));
    parts[0] = QString::number(parts[0].toInt() + step);
    return parts.join(QLatin1Char('.'));
}

} // namespace

class TestMessages : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pgr::test::TempUser> m_user;
    std::unique_ptr<pgr::test::ApiStandIns> m_servers;
    std::unique_ptr<ApiV5Manager> m_api;
    // The client's current time, on the same scale as the times in the replies. The starting 150
    // lies inside the 50 to 200 window used by several alerts.
    qint64 m_now = 150;

private slots:
    void init();
    void cleanup();

    void alertWindow();
    void closedAlertNeverComesBack();
    void alertStartingAtServerTimeRefused();
    void laterAlertReplacesStoredOne();
    void versionMessages_data();
    void versionMessages();
    void versionMessageNeedsLaterTime();
    void nobodySignedInSeesNothing();
    void offlineTickSendsNothing();
    void sessionChangePolls();
    void brokenReplyStoresNothing();
};

void TestMessages::init()
{
    m_user = std::make_unique<pgr::test::TempUser>(QStringLiteral("mario"));
    QVERIFY(m_user->opened());
    m_servers = std::make_unique<pgr::test::ApiStandIns>();
    m_api = m_servers->client(QStringLiteral("T"));
    // A session without a named user shows no message, so the tests need a user name besides the
    // token "T".
    m_api->session()->update({{QStringLiteral("username"), QStringLiteral("mario")}});
    m_now = 150;
    // The lambda reads m_now at each call, so a test moves time by assigning the member, without
    // setting the clock again.
    m_api->setClock([this] { return m_now; });
}

void TestMessages::cleanup()
{
    m_api.reset();
    m_servers.reset();
    m_user.reset();
}

// Server time 100 lies between 50 and 200, so the alert is stored with its text and both ends.
// Display then depends on m_now alone: 150 shows it, while 200 and 50 do not, so both ends are
// excluded.
void TestMessages::alertWindow()
{
    QSignalSpy changed(m_api.get(), &ApiV5Manager::messageChanged);
    m_api->parseMessages(messagesReply(100, {messagesAlert(50, 200, QStringLiteral("Manutenzione sabato"))}));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(messagesSetting("bookshelf_notification"), QStringLiteral("Manutenzione sabato"));
    QCOMPARE(messagesSetting("bookshelf_notification_ts"), QStringLiteral("50"));
    QCOMPARE(messagesSetting("bookshelf_notification_ets"), QStringLiteral("200"));
    QCOMPARE(m_api->message(), QStringLiteral("Manutenzione sabato"));
    QCOMPARE(m_api->property("message").toString(), QStringLiteral("Manutenzione sabato"));
    m_now = 200; // the end is excluded
    QVERIFY(m_api->message() != QStringLiteral("Manutenzione sabato"));
    m_now = 50;
    QVERIFY(m_api->message() != QStringLiteral("Manutenzione sabato"));
}

// Closing empties the text but keeps the end time 200 as a marker of what was closed. The same
// reply ends at 200, which is not later, so it is refused without a signal; an alert ending at 300
// passes. This comparison matters only after closing, as laterAlertReplacesStoredOne stores alerts
// that end earlier than the one before.
void TestMessages::closedAlertNeverComesBack()
{
    const QVariantMap reply = messagesReply(100, {messagesAlert(50, 200, QStringLiteral("Avviso"))});
    m_api->parseMessages(reply);
    QSignalSpy changed(m_api.get(), &ApiV5Manager::messageChanged);
    m_api->clearMessage();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(messagesSetting("bookshelf_notification"), QString());
    QCOMPARE(messagesSetting("bookshelf_notification_ets"), QStringLiteral("200"));
    QVERIFY(m_api->message().isEmpty());

    m_api->parseMessages(reply);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(messagesSetting("bookshelf_notification"), QString());
    // An alert ending after the closed one's end is new.
    m_api->parseMessages(messagesReply(100, {messagesAlert(60, 300, QStringLiteral("Nuovo avviso"))}));
    QCOMPARE(m_api->message(), QStringLiteral("Nuovo avviso"));
}

void TestMessages::alertStartingAtServerTimeRefused()
{
    QSignalSpy changed(m_api.get(), &ApiV5Manager::messageChanged);
    m_api->parseMessages(messagesReply(100, {messagesAlert(100, 200, QStringLiteral("Troppo presto"))}));
    m_api->parseMessages(messagesReply(100, {messagesAlert(50, 100, QStringLiteral("Già finito"))}));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(messagesSetting("bookshelf_notification"), QStringLiteral("<none>"));
}

void TestMessages::laterAlertReplacesStoredOne()
{
    m_api->parseMessages(messagesReply(
        100, {messagesAlert(50, 200, QStringLiteral("Primo")), messagesAlert(60, 180, QStringLiteral("Secondo"))}));
    // Every qualifying alert overwrites the one before: the last of the list stays.
    QCOMPARE(messagesSetting("bookshelf_notification"), QStringLiteral("Secondo"));
    // 120 lies between 110 and 130, so this alert qualifies and replaces "Secondo", although it
    // ends before 180.
    m_api->parseMessages(messagesReply(120, {messagesAlert(110, 130, QStringLiteral("Terzo"))}));
    QCOMPARE(messagesSetting("bookshelf_notification"), QStringLiteral("Terzo"));
}

// The shown text depends on how the message's version compares with the running one. A newer
// version shows the update text, which stays after clearing; the same version shows the
// new-install text until it is cleared; an older one shows nothing.
void TestMessages::versionMessages_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("afterClear");
    QTest::newRow("newer version") << 1 << "Aggiorna"
                                   << "Aggiorna";
    QTest::newRow("this version") << 0 << "Novità"
                                  << "";
    QTest::newRow("older version") << -1 << ""
                                   << "";
}

void TestMessages::versionMessages()
{
    QFETCH(int, step);
    QFETCH(QString, shown);
    QFETCH(QString, afterClear);
    m_api->parseMessages(messagesReply(
        100, {messagesVersion(10, messagesOtherVersion(step), QStringLiteral("Aggiorna"), QStringLiteral("Novità"))}));
    // The time is stored for each of the three steps, even for the older version whose text is not
    // shown.
    QCOMPARE(messagesSetting("bookshelf_v_message_ts"), QStringLiteral("10"));
    QCOMPARE(m_api->message(), shown);
    m_api->clearMessage();
    QCOMPARE(m_api->message(), afterClear);
}

// Unlike alerts, version messages do not simply overwrite each other: a new one must have a later
// time than the stored one. After "A" at 20, "B" at 15 is refused within the same list, and "C" at
// 20 is refused in a later reply because equal is not later.
void TestMessages::versionMessageNeedsLaterTime()
{
    m_api->parseMessages(messagesReply(100, {messagesVersion(20, messagesOtherVersion(1), "A", "a"),
                                             messagesVersion(15, messagesOtherVersion(1), "B", "b")}));
    QCOMPARE(messagesSetting("bookshelf_version_message"), QStringLiteral("A"));
    QSignalSpy changed(m_api.get(), &ApiV5Manager::messageChanged);
    m_api->parseMessages(messagesReply(100, {messagesVersion(20, messagesOtherVersion(1), "C", "c")}));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(messagesSetting("bookshelf_version_message"), QStringLiteral("A"));
}

void TestMessages::nobodySignedInSeesNothing()
{
    m_api->parseMessages(messagesReply(100, {messagesAlert(50, 200, QStringLiteral("Avviso"))}));
    QCOMPARE(m_api->message(), QStringLiteral("Avviso"));
    m_api->session()->setID(QString());
    QVERIFY(m_api->message().isEmpty());
    // Putting the token back leaves the user name as the sole reason for the empty text checked
    // next.
    m_api->session()->setID(QStringLiteral("T"));
    m_api->session()->update({{QStringLiteral("username"), QStringLiteral("anonymous")}});
    QVERIFY(m_api->message().isEmpty());
}

void TestMessages::offlineTickSendsNothing()
{
    m_api->setOnline(false);
    QSignalSpy changed(m_api.get(), &ApiV5Manager::messageChanged);
    // Calls the method by name through the meta-object system; the check fails if no such
    // invokable method exists. The object lives in this thread, so the call runs before the line
    // returns.
    QVERIFY(QMetaObject::invokeMethod(m_api.get(), "downloadMessages"));
    QCOMPARE(changed.count(), 1);
    // Requests travel through the event loop, so a short wait is needed before a count of zero
    // means that nothing was sent.
    QTest::qWait(50);
    QCOMPARE(m_servers->main.count(QStringLiteral("/api/v5/messages")), 0);
}

void TestMessages::sessionChangePolls()
{
    QSignalSpy changed(m_api.get(), &ApiV5Manager::messageChanged);
    Q_EMIT m_api->userSessionChanged();
    QCOMPARE(changed.count(), 1); // at once, so that the bar reads the new user's text
    // The request arrives later than the signal above, so it has to be waited for.
    QTRY_COMPARE(m_servers->main.count("GET", QStringLiteral("/api/v5/messages")), 1);
    QCOMPARE(m_servers->main.last(QStringLiteral("/api/v5/messages")).query.toString(), QStringLiteral("filter=all"));
}

void TestMessages::brokenReplyStoresNothing()
{
    // The server answers with HTML where JSON is expected. The request is awaited first, then a
    // further 50 ms leave time for the reply to be handled before checking that nothing was
    // signalled or stored.
    m_servers->main.answer("GET", QStringLiteral("/api/v5/messages"), CannedAnswer::raw("<html>", "text/html"));
    QSignalSpy changed(m_api.get(), &ApiV5Manager::messageChanged);
    QVERIFY(QMetaObject::invokeMethod(m_api.get(), "downloadMessages"));
    QTRY_COMPARE(m_servers->main.count(QStringLiteral("/api/v5/messages")), 1);
    QTest::qWait(50);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(messagesSetting("bookshelf_notification"), QStringLiteral("<none>"));
}

QTEST_GUILESS_MAIN(TestMessages)
#include "tst_messages.moc"
