// The one order of the end of a user's session: the screens' windows close first, the
// end runs only once they all have, a window that stays cancels it; one end waits at a
// time, the others asked meanwhile after it, and none outlives its screens. And the
// save of the open windows before an export or a cloud save.
#include "foundation/sessionend.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <functional>
#include <utility>

using pgr::SessionEnd;

class TestSessionEnd : public QObject
{
    Q_OBJECT

private:
    // The closer of the screens: the answer kept for the test to give.
    std::function<void(bool)> m_closeAnswer;
    std::function<void()> m_saveDone;
    int m_closeRequests = 0;
    int m_saveRequests = 0;

    // The screens' answer: taken out first, as an end may ask the screens again.
    void answerClose(bool closed)
    {
        const std::function<void(bool)> answer = std::exchange(m_closeAnswer, {});
        answer(closed);
    }
    void installScreens()
    {
        SessionEnd::setScreens(
            [this](std::function<void(bool)> answer) {
                ++m_closeRequests;
                m_closeAnswer = std::move(answer);
            },
            [this](std::function<void()> done) {
                ++m_saveRequests;
                m_saveDone = std::move(done);
            });
    }

private Q_SLOTS:
    void init()
    {
        m_closeAnswer = {};
        m_saveDone = {};
        m_closeRequests = 0;
        m_saveRequests = 0;
    }
    void cleanup() { SessionEnd::setScreens({}, {}); }

    // Without screens (a program part on its own) the end runs at once.
    void withoutScreensTheEndRunsAtOnce()
    {
        int ended = 0;
        SessionEnd::run(QStringLiteral("sign-out"), [&ended] { ++ended; });
        QCOMPARE(ended, 1);
        QVERIFY(!SessionEnd::running());
        int saved = 0;
        SessionEnd::saveOpenWindows([&saved] { ++saved; });
        QCOMPARE(saved, 1);
        QVERIFY(SessionEnd::saveOpenWindowsAndWait());
    }

    // The windows' answer decides: the end, or what happens when one stays; either
    // once, however often the screens answer.
    void theWindowsAnswerDecides_data()
    {
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("closed later") << true << false;
        QTest::newRow("closed at once") << true << true;
        QTest::newRow("one stays") << false << false;
        QTest::newRow("one stays, at once") << false << true;
    }
    void theWindowsAnswerDecides()
    {
        QFETCH(bool, closed);
        QFETCH(bool, atOnce);
        if (atOnce)
            SessionEnd::setScreens([closed](std::function<void(bool)> answer) { answer(closed); }, {});
        else
            installScreens();
        int ended = 0;
        int kept = 0;
        SessionEnd::run(
            QStringLiteral("quit"), [&ended] { ++ended; }, [&kept] { ++kept; });
        if (!atOnce) {
            QCOMPARE(m_closeRequests, 1);
            QCOMPARE(ended + kept, 0);
            QVERIFY(SessionEnd::running());
            const std::function<void(bool)> answer = m_closeAnswer;
            answer(closed);
            answer(!closed);
        }
        QCOMPARE(ended, closed ? 1 : 0);
        QCOMPARE(kept, closed ? 0 : 1);
        QVERIFY(!SessionEnd::running());
    }

    // While one end waits for the windows (a map asking its user), another asked
    // meanwhile waits for it, whatever it answers, and then asks the windows itself; the
    // same end asked again is the one request. An end started by the end itself (a
    // reset's sign-out) goes before those waiting.
    void endsAskedMeanwhileRunAfterTheFirst()
    {
        installScreens();
        QStringList order;
        SessionEnd::run(QStringLiteral("sign-out"), [&order] { order << "sign-out"; });
        SessionEnd::run(
            QStringLiteral("quit"), [&order] { order << "quit"; }, [&order] { order << "quit kept"; });
        SessionEnd::run(
            QStringLiteral("quit"), [&order] { order << "second quit"; }, [&order] { order << "second quit kept"; });
        SessionEnd::run(QStringLiteral("sign-in"), [&order] { order << "sign-in"; });
        QCOMPARE(order, QStringList{"second quit kept"});
        QCOMPARE(m_closeRequests, 1);
        QCOMPARE(SessionEnd::queued(), 2);
        answerClose(true);
        QCOMPARE(order, (QStringList{"second quit kept", "sign-out"}));
        QCOMPARE(m_closeRequests, 2);
        QVERIFY(SessionEnd::running());
        answerClose(false);
        QCOMPARE(order, (QStringList{"second quit kept", "sign-out", "quit kept"}));
        QCOMPARE(m_closeRequests, 3);
        answerClose(true);
        QCOMPARE(order, (QStringList{"second quit kept", "sign-out", "quit kept", "sign-in"}));
        QVERIFY(!SessionEnd::running());
        QCOMPARE(SessionEnd::queued(), 0);

        order.clear();
        SessionEnd::run(QStringLiteral("complete reset"), [&order] {
            order << "reset";
            SessionEnd::run(QStringLiteral("sign-out"), [&order] { order << "its sign-out"; });
        });
        SessionEnd::run(QStringLiteral("import"), [&order] { order << "import"; });
        QCOMPARE(m_closeRequests, 4);
        answerClose(true);
        QCOMPARE(m_closeRequests, 5);
        QCOMPARE(order, QStringList{"reset"});
        answerClose(true);
        QCOMPARE(m_closeRequests, 6);
        answerClose(true);
        QCOMPARE(order, (QStringList{"reset", "its sign-out", "import"}));
    }

    // What the holders can store without asking is stored before any window is asked to
    // close (one may ask its user and never get an answer): at every end, also one that
    // waits behind another, and when an end is given up (storeWhatCanBeStored()).
    // Without screens nothing is asked of anyone.
    void theHoldersStoreBeforeAnyWindowIsAsked()
    {
        SessionEnd::storeWhatCanBeStored();
        QStringList order;
        SessionEnd::setScreens(
            [this, &order](std::function<void(bool)> answer) {
                order << "close";
                m_closeAnswer = std::move(answer);
            },
            {}, [&order] { order << "store"; });
        SessionEnd::run(QStringLiteral("sign-out"), [&order] { order << "sign-out"; });
        QCOMPARE(order, (QStringList{"store", "close"}));
        // Asked while the sign-out waits for a map's user: stored at once, before it waits.
        SessionEnd::run(QStringLiteral("quit"), [&order] { order << "quit"; });
        QCOMPARE(order, (QStringList{"store", "close", "store"}));
        // The system gives its end up: the holders store once more before the program goes.
        SessionEnd::storeWhatCanBeStored();
        QCOMPARE(order, (QStringList{"store", "close", "store", "store"}));
        answerClose(true);
        QCOMPARE(order, (QStringList{"store", "close", "store", "store", "sign-out", "store", "close"}));
        answerClose(true);
        QCOMPARE(order.last(), QStringLiteral("quit"));
        // Screens installed without a store answer as before.
        order.clear();
        SessionEnd::setScreens(
            [&order](std::function<void(bool)> answer) {
                order << "close";
                answer(true);
            },
            {});
        SessionEnd::run(QStringLiteral("sign-in"), [&order] { order << "sign-in"; });
        SessionEnd::storeWhatCanBeStored();
        QCOMPARE(order, (QStringList{"close", "sign-in"}));
    }

    // Screens that go while an end waits for them (the main window destroyed, its pages
    // answering as they are deleted) take the end and those waiting for it along:
    // nothing of them runs, whatever the old screens answer afterwards.
    void screensThatGoTakeTheirEnd_data()
    {
        QTest::addColumn<bool>("closed");
        QTest::newRow("the pages answer closed as they go") << true;
        QTest::newRow("a page answers that it stays") << false;
    }
    void screensThatGoTakeTheirEnd()
    {
        QFETCH(bool, closed);
        installScreens();
        QStringList order;
        SessionEnd::run(
            QStringLiteral("sign-out"), [&order] { order << "sign-out"; }, [&order] { order << "sign-out kept"; });
        SessionEnd::run(
            QStringLiteral("quit"), [&order] { order << "quit"; }, [&order] { order << "quit kept"; });
        const std::function<void(bool)> late = std::exchange(m_closeAnswer, {});
        SessionEnd::setScreens({}, {});
        QVERIFY(!SessionEnd::running());
        QCOMPARE(SessionEnd::queued(), 0);
        late(closed);
        QVERIFY(order.isEmpty());
        // Without screens the next end runs at once.
        SessionEnd::run(QStringLiteral("sign-in"), [&order] { order << "sign-in"; });
        QCOMPARE(order, QStringList{"sign-in"});
    }

    // How long a holder waits before its user is asked: the default, or what a test sets.
    void theAnswerWait()
    {
        QCOMPARE(SessionEnd::answerWaitMs(), SessionEnd::defaultAnswerWaitMs);
        SessionEnd::setAnswerWaitMs(250);
        QCOMPARE(SessionEnd::answerWaitMs(), 250);
        SessionEnd::setAnswerWaitMs(0);
        QCOMPARE(SessionEnd::answerWaitMs(), SessionEnd::defaultAnswerWaitMs);
    }

    // The save of the open windows: `then` once they have, or at the time limit; never
    // twice.
    void theOpenWindowsSaveFirst()
    {
        installScreens();
        int saved = 0;
        SessionEnd::saveOpenWindows([&saved] { ++saved; });
        QCOMPARE(m_saveRequests, 1);
        QCOMPARE(saved, 0);
        m_saveDone();
        QCOMPARE(saved, 1);
        m_saveDone();
        QCOMPARE(saved, 1);
        // Windows that never answer: what they stored by then is taken, once a holder's
        // own wait is over.
        SessionEnd::setAnswerWaitMs(200);
        const auto back = qScopeGuard([] { SessionEnd::setAnswerWaitMs(SessionEnd::defaultAnswerWaitMs); });
        QVERIFY(SessionEnd::saveWaitMs() > SessionEnd::answerWaitMs());
        SessionEnd::saveOpenWindows([&saved] { ++saved; });
        QTRY_COMPARE_WITH_TIMEOUT(saved, 2, SessionEnd::saveWaitMs() + 10000);
        m_saveDone();
        QCOMPARE(saved, 2);
        QVERIFY(!SessionEnd::saveOpenWindowsAndWait());
        QVERIFY(!SessionEnd::saveOpenWindowsAndWait(100));
    }

    // The waiting form for a caller inside a dialog's answer: the windows' answer comes
    // from the event loop.
    void theWaitingSave()
    {
        SessionEnd::setScreens(
            {}, [](std::function<void()> done) { QTimer::singleShot(50, QCoreApplication::instance(), done); });
        QVERIFY(SessionEnd::saveOpenWindowsAndWait());
        SessionEnd::setScreens({}, [](std::function<void()> done) { done(); });
        QVERIFY(SessionEnd::saveOpenWindowsAndWait());
    }
};

QTEST_GUILESS_MAIN(TestSessionEnd)
#include "tst_sessionend.moc"
