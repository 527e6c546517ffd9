/*
 * Checks pgr::User around the row with key 1, which a new database already holds as the anonymous
 * user. Signing in fills that row and saves it, and logging out resets it, so the tests change one
 * row instead of adding others. There is no shared fixture: each method makes its own TempUser as
 * its first local, which therefore outlives the records declared after it. Results are read back
 * with a new findById(1), since the object used for saving does not follow later changes to the
 * row.
 */
#include "catalog/user.h"
#include "foundation/dbconfig.h"
#include "foundation/resourcemanager.h"
#include "tests/support/testsupport.h"

#include <QSqlQuery>
#include <QTest>

using pgr::User;

class TestUser : public QObject
{
    Q_OBJECT
private slots:
    void newDatabaseHasAnonymousRow();
    void signInFillsAndSaves();
    void logoutKeepsPgrid();
    void findersAreExact();
    void missingRowThrows();
    void currentUserFolderFollowsRow();
};

// The rest of the code can count on row 1 being there before any sign-in; findAll() shows that it
// is the only one.
void TestUser::newDatabaseHasAnonymousRow()
{
    pgr::test::TempUser tmp;
    const User user = User().findById(1);
    QCOMPARE(user.getId(), 1);
    QCOMPARE(user.getUserName(), QStringLiteral("anonymous"));
    QCOMPARE(user.getCredentialUserName(), QStringLiteral("anonymous"));
    QCOMPARE(user.getLoggedWith(), 0);
    QCOMPARE(user.getMyoUserID(), 0);
    QCOMPARE(User().findByUserName(QStringLiteral("anonymous")).size(), 1);
    QCOMPARE(User().findAll().size(), 1);
}

void TestUser::signInFillsAndSaves()
{
    pgr::test::TempUser tmp;
    User user = User().findById(1);
    const QDateTime when = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    user.setUserName(QStringLiteral("giulia@example.org"));
    user.setCredentialUserName(QStringLiteral("giulia"));
    // Stored without the blanks and braces, as the comparison below expects.
    user.setPgrId(QStringLiteral(" {8e6d1a7c-0000-4000-8000-000000000001} "));
    user.setLastUpdate(when);
    user.setLoggedWith(2);
    // Written with setCurrentSession() but read with getUserSession(); the two names share one
    // value.
    user.setCurrentSession(QStringLiteral("token-123"));
    user.setUserRole(QStringLiteral("Docente / Teacher"));
    user.setMyoUserID(77);
    user.setPagoraUserID(5);
    user.setMyoRole(QStringLiteral("teacher"));
    QVERIFY(user.save());
    // The key is still 1, so signing in updated the anonymous row.
    QCOMPARE(user.getId(), 1);

    const User back = User().findById(1);
    QCOMPARE(back.getUserName(), QStringLiteral("giulia@example.org"));
    QCOMPARE(back.getCredentialUserName(), QStringLiteral("giulia"));
    QCOMPARE(back.getPgrId(), QStringLiteral("8e6d1a7c-0000-4000-8000-000000000001"));
    QCOMPARE(back.getLastUpdate().toUTC(), when);
    QCOMPARE(back.getLoggedWith(), 2);
    QCOMPARE(back.getUserSession(), QStringLiteral("token-123"));
    QCOMPARE(back.getUserRole(), QStringLiteral("Docente / Teacher"));
    QCOMPARE(back.getMyoUserID(), 77);
    QCOMPARE(back.getPagoraUserID(), 5);
    QCOMPARE(back.getMyoRole(), QStringLiteral("teacher"));

    QSqlQuery q(pgr::DbConfig::getInstance()->getDb());
    QVERIFY(q.exec(QStringLiteral("SELECT ZCREDPASSWORD FROM ZUSER WHERE Z_PK=1")) && q.next());
    // The column must hold empty text and not NULL. This needs its own check, because a null
    // QString compares equal to an empty one in the line below.
    QVERIFY(!q.value(0).isNull());
    QCOMPARE(q.value(0).toString(), QString());
}

void TestUser::logoutKeepsPgrid()
{
    pgr::test::TempUser tmp;
    User user = User().findById(1);
    user.setUserName(QStringLiteral("marco"));
    user.setPgrId(QStringLiteral("abc-1"));
    user.setLoggedWith(1);
    user.setCurrentSession(QStringLiteral("secret"));
    user.setUserRole(QStringLiteral("Studente"));
    user.setMyoUserID(3);
    user.setPagoraUserID(4);
    user.setMyoRole(QStringLiteral("student"));
    user.setLastUpdate(QDateTime::currentDateTimeUtc());
    QVERIFY(user.save());

    // Static, so it works on the stored row. The local user object still holds marco afterwards,
    // and saving it would write the old sign-in back.
    User::logoutUser();
    const User out = User().findById(1);
    QCOMPARE(out.getUserName(), QStringLiteral("anonymous"));
    QCOMPARE(out.getCredentialUserName(), QStringLiteral("anonymous"));
    QCOMPARE(out.getLoggedWith(), 0);
    QCOMPARE(out.getUserSession(), QString());
    QCOMPARE(out.getUserRole(), QString());
    QCOMPARE(out.getMyoRole(), QString());
    QCOMPARE(out.getMyoUserID(), 0);
    QCOMPARE(out.getPagoraUserID(), 0);
    // The time is cleared, not set to the moment of logging out.
    QVERIFY(!out.getLastUpdate().isValid());
    // The pgrid is the one sign-in value that survives here.
    QCOMPARE(out.getPgrId(), QStringLiteral("abc-1"));
}

void TestUser::findersAreExact()
{
    pgr::test::TempUser tmp;
    // A trailing blank is enough to miss: the name is compared as given, without trimming.
    QCOMPARE(User().findByUserName(QStringLiteral("anonymous ")).size(), 0);
    QCOMPARE(User().findByUserName(QStringLiteral("' OR '1'='1")).size(), 0);
}

void TestUser::missingRowThrows()
{
    pgr::test::TempUser tmp;
    QVERIFY_THROWS_EXCEPTION(QString, User().findById(9));
    // Without the table every query on it fails. findAll() then gives an empty list, the same as
    // for no users, while logoutUser() throws, so a failed logout cannot go unnoticed.
    QVERIFY(QSqlQuery(pgr::DbConfig::getInstance()->getDb()).exec(QStringLiteral("DROP TABLE ZUSER")));
    QVERIFY(User().findAll().isEmpty());
    QVERIFY_THROWS_EXCEPTION(QString, User::logoutUser());
}

void TestUser::currentUserFolderFollowsRow()
{
    pgr::test::TempUser tmp;
    User user = User().findById(1);
    user.setUserName(QStringLiteral("sara"));
    QVERIFY(user.save());
    // The folder name is the base64 form of the user name in the saved row, so a new name leads to
    // another folder as soon as it is saved.
    QCOMPARE(pgr::ResourceManager().getPagoraCurrentUserHome().dirName(), pgr::base64_encode(QStringLiteral("sara")));
}

QTEST_GUILESS_MAIN(TestUser)
#include "tst_user.moc"
