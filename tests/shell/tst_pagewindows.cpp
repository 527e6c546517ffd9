// The pages' content windows closed or saved together before the end of a user's
// session: every page under the page stack is asked, those on show and those released
// that are still closing; the answer comes once, after the last page's, false when a
// page keeps a window open; a page that goes before it answers has closed.
#include "dialogs/pagorapage.h"
#include "shell/pagewindows.h"

#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

namespace {

// A page whose windows answer as the test says: at once or after `delay` ms, closed
// or kept.
class AnsweringPage : public PagoraPage
{
    Q_OBJECT

public:
    using PagoraPage::PagoraPage;
    int delay = 0;
    bool closes = true;
    int closeRequests = 0;
    int saveRequests = 0;

    void closeWindows() override
    {
        ++closeRequests;
        answerLater([this] { Q_EMIT windowsClosed(closes); });
    }
    void saveWindows() override
    {
        ++saveRequests;
        answerLater([this] { Q_EMIT windowsSaved(); });
    }

private:
    void answerLater(const std::function<void()>& answer)
    {
        if (delay == 0)
            answer();
        else if (delay > 0)
            QTimer::singleShot(delay, this, answer);
    }
};

} // namespace

class TestPageWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theAnswerComesAfterTheLastPage_data()
    {
        QTest::addColumn<QList<int>>("delays");
        QTest::addColumn<QList<bool>>("closes");
        QTest::addColumn<bool>("closed");
        QTest::newRow("no page") << QList<int>{} << QList<bool>{} << true;
        QTest::newRow("all at once") << QList<int>{0, 0} << QList<bool>{true, true} << true;
        QTest::newRow("one later") << QList<int>{0, 150} << QList<bool>{true, true} << true;
        QTest::newRow("one keeps a window") << QList<int>{0, 0} << QList<bool>{false, true} << false;
        QTest::newRow("one keeps a window, another later") << QList<int>{150, 0} << QList<bool>{true, false} << false;
    }
    void theAnswerComesAfterTheLastPage()
    {
        QFETCH(QList<int>, delays);
        QFETCH(QList<bool>, closes);
        QFETCH(bool, closed);
        QStackedWidget stack;
        QList<AnsweringPage*> pages;
        for (int i = 0; i < delays.size(); ++i) {
            auto* page = new AnsweringPage;
            page->delay = delays.at(i);
            page->closes = closes.at(i);
            stack.addWidget(page);
            pages << page;
        }
        // A page released from the stack, still closing, is asked too.
        if (!pages.isEmpty())
            stack.removeWidget(pages.first());
        QList<bool> answers;
        PageWindows::closeAll(&stack, [&answers](bool all) { answers << all; });
        for (AnsweringPage* page : std::as_const(pages))
            QCOMPARE(page->closeRequests, 1);
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(answers.first(), closed);
        QTest::qWait(200);
        QCOMPARE(answers.size(), 1);
    }

    void aPageThatGoesHasClosed()
    {
        QStackedWidget stack;
        auto* silent = new AnsweringPage;
        silent->delay = -1;
        stack.addWidget(silent);
        auto* keeping = new AnsweringPage;
        keeping->delay = -1;
        stack.addWidget(keeping);
        QList<bool> answers;
        PageWindows::closeAll(&stack, [&answers](bool all) { answers << all; });
        delete silent;
        QVERIFY(answers.isEmpty());
        Q_EMIT keeping->windowsClosed(true);
        QCOMPARE(answers, QList<bool>{true});
        // A second answer of the page is no second one.
        Q_EMIT keeping->windowsClosed(false);
        QCOMPARE(answers, QList<bool>{true});
    }

    void savingWaitsForEveryPage()
    {
        QStackedWidget stack;
        auto* quick = new AnsweringPage;
        auto* slow = new AnsweringPage;
        slow->delay = 100;
        stack.addWidget(quick);
        stack.addWidget(slow);
        int done = 0;
        PageWindows::saveAll(&stack, [&done] { ++done; });
        QCOMPARE(quick->saveRequests, 1);
        QCOMPARE(slow->saveRequests, 1);
        QCOMPARE(done, 0);
        QTRY_COMPARE(done, 1);
        QCOMPARE(quick->closeRequests + slow->closeRequests, 0);
    }
};

QTEST_MAIN(TestPageWindows)
#include "tst_pagewindows.moc"
