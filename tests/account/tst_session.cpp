/*
 * Checks how Session reads user data from the server's JSON and what it derives from it: the
 * authorization text, the account type and the portal account. A session starts out anonymous or
 * is built from a sign-in answer, which wraps the user data in "account" beside the token.
 * update() instead takes the bare user data and leaves the token alone. No server or stored user
 * is needed, so each test makes its own session.
 */
#include "account/session.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {
// Text that does not parse gives an empty map and no error, so a typo in a test's JSON shows up as
// missing values.
QVariantMap sessionJson(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object().toVariantMap();
}
} // namespace

class TestSession : public QObject
{
    Q_OBJECT

private slots:
    void anonymous();
    void fromSignInAnswer();
    void portalAccount_data();
    void portalAccount();
    void updateReplacesUserData();
    void setIdSignalsOnlyChanges();
    void answerWithoutAccount();
};

// Without a token, authToken() still returns the prefix with its trailing space. The user name is
// the word "anonymous", not an empty text.
void TestSession::anonymous()
{
    Session session;
    QCOMPARE(session.userName(), QStringLiteral("anonymous"));
    QVERIFY(session.id().isEmpty());
    QCOMPARE(session.authToken(), QStringLiteral("Bearer "));
    QCOMPARE(session.accountType(), Publisher::ProductAccount);
    QVERIFY(session.orvessaAccount().isEmpty());
    QVERIFY(!session.loggedWithMyo());
    QVERIFY(!session.isUserBES());
    QVERIFY(session.myoUserName().isEmpty());
}

// The answer mixes forms on purpose: a numeric pgrid, an editor_user_id once as text and otherwise
// as a number, and a stray 5 in the account list. The stray element keeps its place as an entry
// with default values, so positions in accounts() match the answer.
void TestSession::fromSignInAnswer()
{
    const QVariantMap answer = sessionJson(R"({"token": "T", "account": {"username": "mario", "pgrid": 17,
        "logged_with": 7, "role": "teacher", "myo_role": "Docente / Teacher",
        "accounts": [{"username": "school-mario", "editor": 3, "editor_user_id": 9},
                     {"username": "first", "editor": 1, "editor_user_id": "42"},
                     {"username": "second", "editor": 1, "editor_user_id": 43}, 5]}})");
    Session session(answer, nullptr);
    QCOMPARE(session.id(), QStringLiteral("T"));
    QCOMPARE(session.authToken(), QStringLiteral("Bearer T"));
    QCOMPARE(session.userName(), QStringLiteral("mario"));
    QCOMPARE(session.userID(), QStringLiteral("17")); // a number is taken as its text
    QCOMPARE(int(session.accountType()), 7);          // carried unchanged
    QCOMPARE(session.role(), QStringLiteral("teacher"));
    QCOMPARE(session.getMyoRole(), QStringLiteral("Docente / Teacher"));
    QCOMPARE(session.accounts().size(), 4); // the element that is no object too
    QCOMPARE(session.accounts().at(3).username, QString());
    QCOMPARE(session.accounts().at(3).editorUserId, 0);
    // The first kind-1 entry wins, its id given as text.
    const QVariantMap portal = session.orvessaAccount();
    QCOMPARE(portal.value(QStringLiteral("username")).toString(), QStringLiteral("first"));
    QCOMPARE(portal.value(QStringLiteral("editor_user_id")).toInt(), 42);
    // "logged" does not occur in the answer; the session adds it to the returned map. Here the id
    // is 42, and loggedWithMyo() agrees with it.
    QCOMPARE(portal.value(QStringLiteral("logged")).toBool(), true);
    QCOMPARE(session.myoUserName(), QStringLiteral("first"));
    QVERIFY(session.loggedWithMyo());
    QVERIFY(!session.isUserBES());
    // The session's Qt properties are what the views read.
    QCOMPARE(session.property("myoRole").toString(), QStringLiteral("Docente / Teacher"));
    QCOMPARE(session.property("loggedWithMyo").toBool(), true);
    QCOMPARE(session.property("accountType").toInt(), 7);
}

// Separates having a portal entry from being signed in to it. An entry with "editor" 1 supplies
// the name, but an id of 0 still counts as not logged in; an entry with "editor" 3 supplies
// neither.
void TestSession::portalAccount_data()
{
    QTest::addColumn<QByteArray>("accounts");
    QTest::addColumn<QString>("myoUserName");
    QTest::addColumn<bool>("loggedWithMyo");
    QTest::newRow("none") << QByteArray("[]") << QString() << false;
    QTest::newRow("school only") << QByteArray(R"([{"username": "s", "editor": 3, "editor_user_id": 5}])") << QString()
                                 << false;
    QTest::newRow("portal id 0") << QByteArray(R"([{"username": "p", "editor": 1, "editor_user_id": 0}])")
                                 << QStringLiteral("p") << false;
    QTest::newRow("portal") << QByteArray(R"([{"username": "p", "editor": 1, "editor_user_id": 8}])")
                            << QStringLiteral("p") << true;
}

void TestSession::portalAccount()
{
    QFETCH(QByteArray, accounts);
    QFETCH(QString, myoUserName);
    QFETCH(bool, loggedWithMyo);
    Session session(
        sessionJson("{\"token\": \"T\", \"account\": {\"username\": \"u\", \"accounts\": " + accounts + "}}"), nullptr);
    QCOMPARE(session.myoUserName(), myoUserName);
    QCOMPARE(session.loggedWithMyo(), loggedWithMyo);
    // The portal map is empty exactly when there is no portal name; with id 0 it is still filled.
    QCOMPARE(session.orvessaAccount().isEmpty(), myoUserName.isEmpty());
}

// The second map lacks "myo_role", so the old "Studente" must disappear instead of surviving a
// merge. The update runs twice because a list that was appended to would then hold more than one
// entry.
void TestSession::updateReplacesUserData()
{
    Session session(sessionJson(R"({"token": "T", "account": {"username": "mario", "role": "student",
        "myo_role": "Studente", "accounts": [{"username": "p", "editor": 1, "editor_user_id": 8}]}})"),
                    nullptr);
    session.setUserIsBes(true);
    const QVariantMap offline = sessionJson(R"({"pgrid": "g", "username": "mario", "logged_with": 1,
        "role": "teacher", "accounts": [{"username": "p", "editor": 1, "editor_user_id": 8}]})");
    session.update(offline);
    session.update(offline);
    QCOMPARE(session.accounts().size(), 1);    // twice: the entry once
    QCOMPARE(session.getMyoRole(), QString()); // a missing key clears
    QCOMPARE(session.role(), QStringLiteral("teacher"));
    // The id arrives as text here and as a number in fromSignInAnswer; both forms are accepted.
    QCOMPARE(session.userID(), QStringLiteral("g"));
    QCOMPARE(session.accountType(), Publisher::PortalAccount);
    QCOMPARE(session.id(), QStringLiteral("T")); // token and BES flag stay
    QVERIFY(session.isUserBES());
}

// Going from empty to "A" signals once and repeating "A" is silent, so listeners are not woken for
// nothing. The authorization text follows the current id.
void TestSession::setIdSignalsOnlyChanges()
{
    Session session;
    QSignalSpy changed(&session, &Session::idChanged);
    session.setID(QStringLiteral("A"));
    session.setID(QStringLiteral("A"));
    QCOMPARE(changed.count(), 1);
    session.setID(QStringLiteral("B"));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(session.authToken(), QStringLiteral("Bearer B"));
}

// The token is read even when "account" is not an object. The user data then counts as present but
// empty, which replaces the anonymous default with an empty name.
void TestSession::answerWithoutAccount()
{
    Session session(sessionJson(R"({"token": "T", "account": "not an object"})"), nullptr);
    QCOMPARE(session.id(), QStringLiteral("T"));
    QCOMPARE(session.userName(), QString()); // empty, not "anonymous"
    QVERIFY(session.accounts().isEmpty());
}

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
