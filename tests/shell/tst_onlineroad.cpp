// The online road in the real program: runPagora() runs in a child process of
// this test on a private data root, its REST client pointed at the stand-in of
// the publisher's API (started inside the child), and the steps below drive its
// windows as a person would. Each run of the child is one road; the parent only
// checks how the child ended (a crash fails the road whatever the steps said).

#include "account/loginpagoraform.h"
#include "foundation/globals.h"
#include "foundation/userstrings.h"
#include "reader/waitloadscreenprogress.h"
#include "account/apiv5manager.h"
#include "shell/mainwindow.h"
#include "shell/startup.h"
#include "tests/shell/programchild.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/standinapi.h"
#include "tests/support/standinserver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using pgr::test::CannedAnswer;
using pgr::test::ChildRoot;
using pgr::test::ChildRun;
using pgr::test::StandInServer;
namespace standinapi = pgr::test::standinapi;

namespace {

// The time-out the child's REST client runs with: a request that receives
// nothing for this long fails (the program's own is a minute).
constexpr int onlineRoadTransferTimeout = 1500;

// ---- The child side -----------------------------------------------------------

class SignInSteps : public QObject
{
    Q_OBJECT

public:
    SignInSteps(MainWindow& window, StandInServer& api, pgr::test::ScriptedResponder& answers)
        : m_window(window), m_api(api), m_answers(answers)
    {
    }

private:
    MainWindow& m_window;
    StandInServer& m_api;
    pgr::test::ScriptedResponder& m_answers;

    static LoginPagoraForm* form()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<LoginPagoraForm*>(widget))
                return found;
        }
        return nullptr;
    }
    static QLineEdit* field(const char* name) { return form()->findChild<QLineEdit*>(QLatin1String(name)); }
    static QPushButton* enter() { return form()->findChild<QPushButton*>(QStringLiteral("enterButton")); }

    // The form as the user finds it again after a failure: every field and
    // "ACCEDI" usable.
    static bool formUsable()
    {
        return form() && form()->isVisible() && enter()->isEnabled() && field("emailField")->isEnabled() &&
               field("passwordField")->isEnabled();
    }

    void typeAndEnter()
    {
        QLineEdit* email = field("emailField");
        QLineEdit* password = field("passwordField");
        email->clear();
        password->clear();
        QTest::keyClicks(email, QStringLiteral("mario@example.org"));
        QTest::keyClicks(password, QStringLiteral("segreta"));
        QTest::mouseClick(enter(), Qt::LeftButton);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Signed out, the bookshelf opens the sign-in form.
        QTRY_VERIFY_WITH_TIMEOUT(form() && form()->isVisible(), 10000);
        QVERIFY(Globals::apiManager->online());
    }

    // A refused sign-in shows its box; once it is answered the program runs on
    // and the form can be used again.
    void refusalShowsItsBox_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("wrong password") << 0 << QStringLiteral("Nome utente o password non corretti.");
        QTest::newRow("server error") << 1 << ApiV5Manager::CONNECTION_ERROR_MESSAGE;
        QTest::newRow("connection dropped") << 2 << ApiV5Manager::CONNECTION_ERROR_MESSAGE;
        QTest::newRow("no answer") << 3 << ApiV5Manager::CONNECTION_ERROR_MESSAGE;
    }
    void refusalShowsItsBox()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        const QList<CannedAnswer> answers = {
            CannedAnswer::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("invalid_credentials")},
                                           {QStringLiteral("message"), QStringLiteral("Nome utente o password non corretti.")}},
                               401),
            CannedAnswer::raw("<html>Internal Server Error</html>", "text/html", 500),
            CannedAnswer::closeConnection().after(100),
            CannedAnswer::silence(),
        };
        m_api.answer("POST", QStringLiteral("/api/v5/sessions"), answers.at(kind));
        m_answers.boxes.clear();
        QVERIFY(formUsable());
        QElapsedTimer clock;
        clock.start();
        typeAndEnter();
        QVERIFY(!enter()->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(m_answers.boxes.size(), 1, onlineRoadTransferTimeout + 8000);
        QCOMPARE(m_answers.boxes.first().text, text);
        // A request that got nothing fails after the time-out, not before.
        if (kind == 3)
            QVERIFY2(clock.elapsed() >= onlineRoadTransferTimeout - 100, qPrintable(QString::number(clock.elapsed())));
        QTRY_VERIFY(formUsable());
        QCOMPARE(Globals::apiManager->lastUser(), QStringLiteral("anonymous"));
        QCOMPARE(m_answers.boxes.size(), 1);
        m_api.removeRoute("POST", QStringLiteral("/api/v5/sessions"));
    }

    // After every failure the same form signs the user in. The user's book list
    // then fails: the sync that followed the sign-in ends at once with its
    // message, its overlay gone, instead of waiting for the watchdog.
    void retrySignsIn()
    {
        m_answers.boxes.clear();
        m_api.answer("GET", QStringLiteral("/api/v5/books"), CannedAnswer::empty(500));
        QElapsedTimer clock;
        clock.start();
        typeAndEnter();
        QTRY_VERIFY_WITH_TIMEOUT(Globals::apiManager->lastUser() == standinapi::userName, 10000);
        QTRY_VERIFY(!form() || !form()->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(m_answers.operations(), QStringList{QStringLiteral("showCustomError")}, 10000);
        QCOMPARE(m_answers.boxes.first().text, UserStrings::SYNC_ERROR_MESSAGE);
        QTRY_VERIFY(!m_window.waitOverlay());
        QVERIFY(!m_window.watchdogRunning());
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(m_window.isVisible());
        m_api.removeRoute("GET", QStringLiteral("/api/v5/books"));
    }
};

int runChild(char** argv)
{
    // argv: program --child <road>
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    int programArgc = 1;
    pgr::test::ScriptedResponder answers;
    std::unique_ptr<StandInServer> api;
    StartupSeams seams;
    seams.lsmod = [] { return LsmodResult(); };
    seams.apiSettings = [&api] {
        api = std::make_unique<StandInServer>();
        pgr::test::installApiRoutes(*api);
        ApiSettings settings = ApiSettings::fromBuild();
        settings.mainRoot = api->url(QStringLiteral("/"));
        settings.fastRoot = api->url(QStringLiteral("/"));
        settings.pingUrl = api->url(QStringLiteral("/ping"));
        settings.transferTimeout = onlineRoadTransferTimeout;
        return settings;
    };
    const QByteArray road = argv[2];
    seams.windowShown = [&answers, &api, road, argv](MainWindow& window) {
        int failures = 1;
        char* testArgs[] = {argv[0], nullptr};
        if (road == "signin") {
            SignInSteps steps(window, *api, answers);
            failures = QTest::qExec(&steps, 1, testArgs);
        }
        QTimer::singleShot(0, qApp, [failures] { QCoreApplication::exit(failures == 0 ? 0 : 1); });
    };
    const int code = runPagora(programArgc, argv, seams);
    api.reset();
    return code;
}

} // namespace

// ---- The parent side ------------------------------------------------------------

class TestOnlineRoad : public QObject
{
    Q_OBJECT

    ChildRun start(const ChildRoot& root, const char* road)
    {
        return pgr::test::runProcess(QCoreApplication::applicationFilePath(),
                                     {QStringLiteral("--child"), QLatin1String(road)}, root.environment());
    }

    // The child passed every step and ended by itself; otherwise its report is shown.
    static bool ended(const ChildRun& run)
    {
        const bool passed = run.exitStatus == QProcess::NormalExit && run.exitCode == 0;
        if (!passed)
            qWarning().noquote() << "exit status" << run.exitStatus << "code" << run.exitCode << "\n"
                                 << run.out << run.err;
        return passed;
    }

private Q_SLOTS:
    // A wrong password, a server error, a dropped connection and a request that
    // gets no answer each show their box; the program survives the answer and
    // the same form then signs in.
    void signInFailures()
    {
        ChildRoot root;
        root.extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        QVERIFY2(ended(start(root, "signin")), "the sign-in road failed");
    }
};

int main(int argc, char** argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argv);
    QCoreApplication app(argc, argv);
    TestOnlineRoad test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_onlineroad.moc"
