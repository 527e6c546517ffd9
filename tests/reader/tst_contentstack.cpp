#include "catalog/toolconfig.h"
#include "foundation/globals.h"
#include "reader/contentstack.h"
#include "reader/sheetalertwidget.h"
#include "reader/toolsviewwidget.h"
#include "rightbar/clipswidget.h"
#include "tests/docview/pdffixtures.h"
#include "tests/reader/readerfixture.h"
#include "tests/rightbar/clipsfixture.h"
#include "tests/support/scriptedresponder.h"

#include <QIcon>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using pgr::test::FakeWindow;

// The content stack's history, its save-before-close protocol and its bar of buttons.
class TestContentStack : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pgr::test::ReaderFixture> m_fixture;

    // A stack holding fake windows named by `names`, the first one current.
    static QList<QPointer<FakeWindow>> fill(ContentStack& stack, const QStringList& names)
    {
        QList<QPointer<FakeWindow>> windows;
        for (const QString& name : names) {
            auto* window = new FakeWindow(name);
            stack.stackedWidget()->addWidget(window);
            windows.append(window);
        }
        stack.stackedWidget()->setCurrentIndex(0);
        return windows;
    }
    // The stack bound to the book's first unit, at a reading size, holding fake
    // windows named by `names`, the first one current.
    QList<QPointer<FakeWindow>> prepare(ContentStack& stack, const QStringList& names)
    {
        stack.resize(600, 500);
        stack.setup(nullptr, m_fixture->unit(0));
        return fill(stack, names);
    }
    static QPushButton* button(ContentStack& stack, const char* name)
    {
        return stack.findChild<QPushButton*>(QLatin1String(name));
    }
    static bool shows(QPushButton* button, const QString& icon)
    {
        return button->icon().pixmap(40, 30).toImage() == QIcon(icon).pixmap(40, 30).toImage();
    }
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // The page item of a PDF of `pages` pages written into `dir` (empty when it could
    // not be written).
    static QVariantMap pdfItem(const QTemporaryDir& dir, int pages = 2)
    {
        const QString pdf = dir.filePath("d.pdf");
        if (!pgr::test::writeFixturePdf(pdf, pgr::test::bookPages(pages)))
            return {};
        return {{"type", "pdf"}, {"asset", "d.pdf"}, {"assetAbsolutePath", pdf}};
    }

private Q_SLOTS:
    // One user with the sample book for all the cases: opening a database costs
    // about a second. Each case starts from the book's own settings.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_fixture = std::make_unique<pgr::test::ReaderFixture>();
        QVERIFY(m_fixture->ok());
    }
    void cleanupTestCase() { m_fixture.reset(); }
    void init() { m_fixture->resetVolume(); }

    // --- Close protocol ---

    void closeWithWindowsAnsweringAtOnceRemovesThemTogether()
    {
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        const auto windows = fill(stack, {"A", "B", "C"});
        stack.hideMaximizeButton();
        QSignalSpy pressed(&stack, &ContentStack::closeButtonPressed);
        QSignalSpy closed(&stack, &ContentStack::contentStackClosed);
        button(stack, "closeButton")->click();
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(closed.count(), 1);
        QCOMPARE(stack.stackedWidget()->count(), 0);
        QVERIFY(!button(stack, "maximizeButton")->isHidden());
        for (const auto& window : windows)
            QCOMPARE(window->closeRequests, 1);
        flushDeletes();
        for (const auto& window : windows)
            QVERIFY(window.isNull());
        QCOMPARE(Globals::getInstance()->getCurrentTool().getName(), QStringLiteral("select"));
    }

    void closeWaitsForTheLastAnswer()
    {
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        const auto windows = fill(stack, {"A", "B", "C"});
        windows[1]->closeDelay = -1; // answers when the test says
        QSignalSpy closed(&stack, &ContentStack::contentStackClosed);
        QSignalSpy pressed(&stack, &ContentStack::closeButtonPressed);
        stack.closeContentStack();
        QVERIFY(stack.isClosing());
        QCOMPARE(stack.stackedWidget()->count(), 3);
        // A second press asks again only the window that has not answered yet.
        button(stack, "closeButton")->click();
        QCOMPARE(pressed.count(), 2);
        QCOMPARE(windows[0]->closeRequests, 1);
        QCOMPARE(windows[1]->closeRequests, 2);
        QCOMPARE(windows[2]->closeRequests, 1);
        QTest::qWait(150);
        QCOMPARE(closed.count(), 0);
        QCOMPARE(stack.stackedWidget()->count(), 3);
        QPointer<FakeWindow> late = windows[1];
        Q_EMIT late->contentSaved();
        QVERIFY(closed.count() == 1 || closed.wait());
        QCOMPARE(closed.count(), 1);
        QCOMPARE(stack.stackedWidget()->count(), 0);
        QVERIFY(!stack.isClosing());
        // The window answers both requests: the second answer changes nothing.
        if (late)
            Q_EMIT late->contentSaved();
        QTest::qWait(50);
        QCOMPARE(closed.count(), 1);
    }

    // The windows are asked to close top first, and one may ask its user inside its
    // request (a map whose editor ended) while the ones below wait: every window stores
    // what it can without asking before any is asked, so that a question nobody answers
    // (the system ends the program meanwhile) costs the others nothing. A later press, and
    // a close a content cut short, store first again.
    void everyWindowStoresBeforeAnyIsAsked_data()
    {
        QTest::addColumn<QString>("asker");
        QTest::newRow("the top window asks") << QStringLiteral("C");
        QTest::newRow("the middle window asks") << QStringLiteral("B");
        QTest::newRow("the bottom window asks") << QStringLiteral("A");
    }
    void everyWindowStoresBeforeAnyIsAsked()
    {
        QFETCH(QString, asker);
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        const auto windows = fill(stack, {"A", "B", "C"});
        stack.stackedWidget()->setCurrentIndex(2);
        QStringList log;
        QStringList storedWhenAsked;
        for (const auto& window : windows) {
            window->log = &log;
            if (window->objectName() == asker) {
                // Its question, answered "keep it open": the close is off.
                window->declinedCloses = 1;
                window->asking = [&log, &storedWhenAsked] { storedWhenAsked = log; };
            }
        }
        button(stack, "closeButton")->click();
        QCOMPARE(storedWhenAsked.mid(0, 3), (QStringList{"A stores", "B stores", "C stores"}));
        for (const auto& window : windows)
            QVERIFY(!window || window->storeRequests == 1);
        // Asked again: the windows that stayed store first, then the close goes through.
        log.clear();
        const int left = stack.stackedWidget()->count();
        button(stack, "closeButton")->click();
        const int firstAsked = int(log.indexOf(QRegularExpression(QStringLiteral(".* is asked to close"))));
        QCOMPARE(firstAsked, left);
        QCOMPARE(log.mid(0, left).filter(QRegularExpression(QStringLiteral(" stores$"))).size(), left);
        QCOMPARE(stack.stackedWidget()->count(), 0);
    }

    // A window that never answers the first close (a map whose editor hangs) does not
    // stop the stack: a later press asks it again, and it closes once it answers.
    void aWindowThatNeverAnswersTheFirstCloseIsAskedAgain()
    {
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        const auto windows = fill(stack, {"A", "B"});
        stack.stackedWidget()->setCurrentIndex(1);
        windows[1]->silentCloses = 1;
        QSignalSpy closed(&stack, &ContentStack::contentStackClosed);
        button(stack, "closeButton")->click();
        QCOMPARE(windows[0]->closeRequests, 1);
        QCOMPARE(windows[1]->closeRequests, 1);
        QCOMPARE(closed.count(), 0);
        QCOMPARE(stack.stackedWidget()->count(), 2);
        button(stack, "closeButton")->click();
        QCOMPARE(windows[0]->closeRequests, 1);
        QCOMPARE(windows[1]->closeRequests, 2);
        QCOMPARE(closed.count(), 1);
        QCOMPARE(stack.stackedWidget()->count(), 0);
        QVERIFY(!stack.isClosing());
    }

    // A window that declines (the user keeps a map open) ends the close: the windows
    // that answered before it go, the ones not asked yet stay unasked, the declining
    // one comes to the front, and a later press asks again.
    void aWindowThatDeclinesEndsTheClose()
    {
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        const auto windows = fill(stack, {"A", "B", "C"});
        stack.stackedWidget()->setCurrentIndex(2);
        windows[1]->declinedCloses = 1;
        QSignalSpy closed(&stack, &ContentStack::contentStackClosed);
        button(stack, "closeButton")->click();
        QCOMPARE(windows[2]->closeRequests, 1);
        QCOMPARE(windows[1]->closeRequests, 1);
        QCOMPARE(windows[0]->closeRequests, 0);
        QVERIFY(!stack.isClosing());
        QCOMPARE(closed.count(), 0);
        QStackedWidget* widgets = stack.stackedWidget();
        QCOMPARE(widgets->count(), 2);
        QCOMPARE(widgets->currentWidget(), windows[1].data());
        QVERIFY(button(stack, "backwardButton")->isEnabled());
        QVERIFY(!button(stack, "forwardButton")->isEnabled());
        flushDeletes();
        QVERIFY(windows[2].isNull());
        // A second answer of the declining window changes nothing.
        Q_EMIT windows[1]->contentSaved();
        QCOMPARE(widgets->count(), 2);
        button(stack, "closeButton")->click();
        QCOMPARE(windows[1]->closeRequests, 2);
        QCOMPARE(windows[0]->closeRequests, 1);
        QCOMPARE(closed.count(), 1);
        QCOMPARE(widgets->count(), 0);
    }

    // A content opened after a close that a window never answered is shown, and the
    // stack goes on working: the windows that answered have gone, the silent one stays
    // in the history until it answers, and a later close asks everything on show.
    void aContentOpenedAfterAnUnansweredCloseIsShown()
    {
        QTemporaryDir dir;
        const QVariantMap pdf = pdfItem(dir);
        QVERIFY(!pdf.isEmpty());
        ContentStack stack;
        const auto windows = prepare(stack, {"A", "B"});
        stack.stackedWidget()->setCurrentIndex(1);
        windows[1]->closeDelay = -1; // never answers
        QSignalSpy closed(&stack, &ContentStack::contentStackClosed);
        button(stack, "closeButton")->click();
        button(stack, "closeButton")->click();
        QCOMPARE(windows[1]->closeRequests, 2);
        stack.openContent({}, pdf);
        QStackedWidget* widgets = stack.stackedWidget();
        auto* opened = qobject_cast<ToolsViewWidget*>(widgets->currentWidget());
        QVERIFY(opened);
        QVERIFY(!stack.isClosing());
        QCOMPARE(widgets->count(), 2);
        QCOMPARE(widgets->widget(0), windows[1].data());
        flushDeletes();
        QVERIFY(windows[0].isNull());
        QCOMPARE(closed.count(), 0);
        // The silent window answers at last: it has closed, and leaves the history.
        Q_EMIT windows[1]->contentSaved();
        QCOMPARE(widgets->count(), 1);
        QCOMPARE(widgets->currentWidget(), opened);
        QCOMPARE(closed.count(), 0);
        // A later close closes what is on show.
        button(stack, "closeButton")->click();
        QCOMPARE(closed.count(), 1);
        QCOMPARE(widgets->count(), 0);
    }

    // closeAndAnswer(): one answer for a host that goes only once every window has gone
    // (the reader's home and back, the end of a user's session): true when all have
    // saved and gone, false when one stays; the windows as the close button leaves them.
    void closeAndAnswerSaysHowTheCloseEnded_data()
    {
        QTest::addColumn<int>("windows");
        QTest::addColumn<int>("declining"); // the window that declines, -1 for none
        QTest::addColumn<int>("delay");     // how late the first window answers (ms)
        QTest::addColumn<bool>("closed");
        QTest::newRow("no window") << 0 << -1 << 0 << true;
        QTest::newRow("all at once") << 3 << -1 << 0 << true;
        QTest::newRow("one later") << 2 << -1 << 200 << true;
        QTest::newRow("one declines") << 3 << 1 << 0 << false;
        QTest::newRow("the last asked declines after a late one") << 2 << 0 << 0 << false;
        QTest::newRow("one declines, another answers later") << 3 << 2 << 200 << false;
    }
    void closeAndAnswerSaysHowTheCloseEnded()
    {
        QFETCH(int, windows);
        QFETCH(int, declining);
        QFETCH(int, delay);
        QFETCH(bool, closed);
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        QStringList names;
        for (int i = 0; i < windows; ++i)
            names << QString(QChar('A' + i));
        const auto shown = fill(stack, names);
        if (windows > 0)
            shown[0]->closeDelay = delay;
        if (declining >= 0)
            shown[declining]->declinedCloses = 1;
        QList<bool> answers;
        stack.closeAndAnswer([&answers](bool all) { answers << all; });
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(answers.first(), closed);
        QVERIFY(!stack.isClosing());
        if (closed)
            QCOMPARE(stack.stackedWidget()->count(), 0);
        else
            QCOMPARE(stack.stackedWidget()->currentWidget(), shown[declining].data());
        // Late answers of the windows change nothing.
        QTest::qWait(delay + 50);
        QCOMPARE(answers.size(), 1);
    }

    // A close under way (the close button pressed, a window still to answer) is waited
    // for, its windows are not asked again; each caller hears how it ended, once. A
    // content opened meanwhile ends it with the windows kept.
    void closeAndAnswerWaitsForTheCloseUnderWay()
    {
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        const auto windows = fill(stack, {"A", "B"});
        windows[1]->closeDelay = 200;
        stack.closeContentStack();
        QVERIFY(stack.isClosing());
        QList<bool> first;
        QList<bool> second;
        stack.closeAndAnswer([&first](bool all) { first << all; });
        stack.closeAndAnswer([&second](bool all) { second << all; });
        QCOMPARE(windows[0]->closeRequests, 1);
        QCOMPARE(windows[1]->closeRequests, 1);
        QVERIFY(first.isEmpty() && second.isEmpty());
        QTRY_COMPARE(first, QList<bool>{true});
        QCOMPARE(second, QList<bool>{true});
        QCOMPARE(stack.stackedWidget()->count(), 0);

        QTemporaryDir dir;
        const QVariantMap pdf = pdfItem(dir);
        QVERIFY(!pdf.isEmpty());
        ContentStack other;
        const auto kept = prepare(other, {"A", "B"});
        kept[0]->closeDelay = -1;
        QList<bool> answers;
        other.closeAndAnswer([&answers](bool all) { answers << all; });
        QVERIFY(other.isClosing());
        other.openContent({}, pdf);
        QCOMPARE(answers, QList<bool>{false});
        QVERIFY(!other.isClosing());
    }

    // While the host goes (closeBeforeLeaving) a window that declines goes too: the
    // answer is true.
    void closeAndAnswerWhileTheHostGoes()
    {
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        const auto windows = fill(stack, {"A", "B"});
        windows[0]->declinedCloses = 1;
        windows[1]->closeDelay = 100;
        stack.closeBeforeLeaving();
        QList<bool> answers;
        stack.closeAndAnswer([&answers](bool all) { answers << all; });
        QTRY_COMPARE(answers, QList<bool>{true});
        QCOMPARE(stack.stackedWidget()->count(), 0);
    }

    // saveAndAnswer(): every window saves and stays; the answer once all have, a window
    // going meanwhile counting as answered.
    void saveAndAnswerWaitsForEveryWindow()
    {
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        const auto windows = fill(stack, {"A", "B", "C"});
        windows[1]->saveDelay = 150;
        windows[2]->saveDelay = -1;
        QSignalSpy secondSaved(windows[1].data(), &ContentWidget::contentSaveComplete);
        int done = 0;
        stack.saveAndAnswer([&done] { ++done; });
        for (const auto& window : windows)
            QCOMPARE(window->saveRequests, 1);
        // The late one has answered, the last one never does.
        QVERIFY(secondSaved.count() == 1 || secondSaved.wait());
        QTest::qWait(50);
        QCOMPARE(done, 0);
        delete windows[2].data();
        QCOMPARE(done, 1);
        QCOMPARE(stack.stackedWidget()->count(), 2);
        ContentStack empty;
        empty.saveAndAnswer([&done] { ++done; });
        QCOMPARE(done, 2);
    }

    // A window taken out of the history while it still saves (the forward history a
    // new content drops) holds the user's work until it answers: a close of the stack
    // (the host leaving, the end of the user's session) answers only then, and so does
    // a save of the open windows. One that declines comes back in front, and the close
    // that waited hears that a window stays; while the host goes it goes all the same.
    void aWindowOutOfTheHistoryIsWaitedFor_data()
    {
        QTest::addColumn<QString>("answer"); // what the dropped window does once the close waits
        QTest::addColumn<bool>("leaving");   // the host goes (closeBeforeLeaving)
        QTest::addColumn<bool>("closed");
        QTest::newRow("saves") << "saves" << false << true;
        QTest::newRow("goes") << "goes" << false << true;
        QTest::newRow("declines") << "declines" << false << false;
        QTest::newRow("declines while the host goes") << "declines" << true << true;
        QTest::newRow("a content opens meanwhile") << "opens" << false << false;
    }
    void aWindowOutOfTheHistoryIsWaitedFor()
    {
        QFETCH(QString, answer);
        QFETCH(bool, leaving);
        QFETCH(bool, closed);
        QTemporaryDir dir;
        const QVariantMap pdf = pdfItem(dir);
        QVERIFY(!pdf.isEmpty());
        ContentStack stack;
        const auto windows = prepare(stack, {"A", "B"});
        windows[1]->silentCloses = 1; // B saves until the test answers for it
        stack.openContent({}, pdf);
        QCOMPARE(stack.stackedWidget()->count(), 2);
        QCOMPARE(windows[1]->closeRequests, 1);
        if (leaving)
            stack.closeBeforeLeaving();
        QList<bool> answers;
        stack.closeAndAnswer([&answers](bool all) { answers << all; });
        // The windows of the history have gone; the dropped one still saves.
        QTRY_COMPARE(stack.stackedWidget()->count(), 0);
        QVERIFY(answers.isEmpty());
        QList<bool> later;
        stack.closeAndAnswer([&later](bool all) { later << all; });
        QVERIFY(later.isEmpty());
        QCOMPARE(windows[1]->closeRequests, 1); // not asked twice
        if (answer == QLatin1String("saves"))
            Q_EMIT windows[1]->contentSaved();
        else if (answer == QLatin1String("goes"))
            delete windows[1].data();
        else if (answer == QLatin1String("declines"))
            Q_EMIT windows[1]->closeDeclined();
        else
            stack.openContent({}, pdf);
        QCOMPARE(answers, QList<bool>{closed});
        QCOMPARE(later, QList<bool>{closed});
        if (answer == QLatin1String("declines") && !leaving) {
            // Back in front, with what it holds, and no longer waited for.
            QCOMPARE(stack.stackedWidget()->currentWidget(), windows[1].data());
            QVERIFY(windows[1]->isVisibleTo(&stack));
        }
        if (answer == QLatin1String("opens")) {
            // Still waited for by nothing, released once it answers.
            QCOMPARE(stack.stackedWidget()->count(), 1);
            Q_EMIT windows[1]->contentSaved();
            QCOMPARE(answers.size(), 1);
        }
        flushDeletes();
        if (closed)
            QVERIFY(windows[1].isNull());
        else
            QCOMPARE(windows[1].isNull(), answer == QLatin1String("opens"));
    }

    // An export or a cloud save takes what a dropped window saves as well.
    void saveAndAnswerWaitsForAWindowOutOfTheHistory()
    {
        QTemporaryDir dir;
        const QVariantMap pdf = pdfItem(dir);
        QVERIFY(!pdf.isEmpty());
        ContentStack stack;
        const auto windows = prepare(stack, {"A", "B"});
        windows[1]->silentCloses = 1;
        stack.openContent({}, pdf);
        const int saves = windows[0]->saveRequests;
        const int droppedSaves = windows[1]->saveRequests;
        int done = 0;
        stack.saveAndAnswer([&done] { ++done; });
        QCOMPARE(windows[0]->saveRequests, saves + 1);
        QCOMPARE(windows[1]->saveRequests, droppedSaves); // it is saving already
        QTest::qWait(50);
        QCOMPARE(done, 0);
        Q_EMIT windows[1]->contentSaved();
        QCOMPARE(done, 1);
        QCOMPARE(stack.stackedWidget()->count(), 2);
    }

    void closeWithoutWindowsOnlyAnnouncesThePress()
    {
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        Globals::getInstance()->setCurrentTool(QStringLiteral("pen"));
        QSignalSpy pressed(&stack, &ContentStack::closeButtonPressed);
        QSignalSpy closed(&stack, &ContentStack::contentStackClosed);
        stack.closeContentStack();
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(closed.count(), 0);
        QVERIFY(!stack.isClosing());
        QCOMPARE(Globals::getInstance()->getCurrentTool().getName(), QStringLiteral("select"));
    }

    // --- History ---

    void backWaitsForTheSaveAndForwardReturns()
    {
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        const auto windows = fill(stack, {"A", "B", "C"});
        stack.stackedWidget()->setCurrentIndex(2);
        windows[2]->saveDelay = 100;
        button(stack, "backwardButton")->click();
        QCOMPARE(windows[2]->saveRequests, 1);
        QCOMPARE(stack.stackedWidget()->currentIndex(), 2); // not before C has saved
        QTRY_COMPARE(stack.stackedWidget()->currentIndex(), 1);
        button(stack, "forwardButton")->click();
        QCOMPARE(windows[1]->saveRequests, 1);
        QCOMPARE(stack.stackedWidget()->currentIndex(), 2);
        QCOMPARE(stack.stackedWidget()->count(), 3);
        // Forward at the last window does nothing.
        button(stack, "forwardButton")->click();
        QCOMPARE(stack.stackedWidget()->currentIndex(), 2);
    }

    void openingDropsTheForwardHistoryButKeepsUnsavedWindows()
    {
        QTemporaryDir dir;
        const QVariantMap pdf = pdfItem(dir);
        QVERIFY(!pdf.isEmpty());
        ContentStack stack;
        const auto windows = prepare(stack, {"A", "B", "C"});
        windows[1]->closeDelay = 300; // B saves late
        stack.openContent({}, pdf);
        QStackedWidget* widgets = stack.stackedWidget();
        QCOMPARE(widgets->count(), 2);
        QCOMPARE(widgets->widget(0), windows[0].data());
        QVERIFY(qobject_cast<ToolsViewWidget*>(widgets->widget(1)));
        QCOMPARE(widgets->currentIndex(), 1);
        // Both dropped windows were asked to save; C answered and goes, B lives on.
        QCOMPARE(windows[1]->closeRequests, 1);
        QCOMPARE(windows[2]->closeRequests, 1);
        flushDeletes();
        QVERIFY(windows[2].isNull());
        QVERIFY(!windows[1].isNull());
        QTRY_VERIFY_WITH_TIMEOUT((flushDeletes(), windows[1].isNull()), 10000);
    }

    void removingTheCurrentWindowWaitsForItsAnswer()
    {
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        const auto windows = fill(stack, {"A", "B"});
        stack.stackedWidget()->setCurrentIndex(1);
        windows[1]->closeDelay = -1; // never answers
        stack.removeCurrentWidget();
        QCOMPARE(stack.stackedWidget()->count(), 1);
        QCOMPARE(windows[1]->closeRequests, 1);
        flushDeletes();
        QVERIFY(!windows[1].isNull()); // still saving
        // The last window closes the stack.
        QSignalSpy closed(&stack, &ContentStack::contentStackClosed);
        stack.removeCurrentWidget();
        QCOMPARE(closed.count(), 1);
    }

    void lookupBringsAnOpenContentToFront()
    {
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        const auto windows = fill(stack, {"A", "B", "C"});
        windows[1]->withPgrid("item-b");
        stack.stackedWidget()->setCurrentIndex(2);
        QVERIFY(!stack.checkAlreadyOpened(QString()));
        QVERIFY(!stack.checkAlreadyOpened("item-x"));
        QVERIFY(stack.checkAlreadyOpened("item-b"));
        QCOMPARE(stack.stackedWidget()->currentIndex(), 1);
        QCOMPARE(stack.stackedWidget()->count(), 3);
    }

    // --- Button bar ---

    void arrowsFollowThePosition()
    {
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        fill(stack, {"A", "B", "C"});
        stack.stackedWidget()->setCurrentIndex(1);
        QPushButton* back = button(stack, "backwardButton");
        QPushButton* forward = button(stack, "forwardButton");
        QVERIFY(back->isEnabled());
        QVERIFY(forward->isEnabled());
        QVERIFY(shows(back, ":/icons/Browse_left.png"));
        QVERIFY(shows(forward, ":/icons/Browse_right.png"));
        stack.stackedWidget()->setCurrentIndex(2);
        QVERIFY(back->isEnabled());
        QVERIFY(!forward->isEnabled());
        QVERIFY(shows(forward, ":/icons/Browse_right_inactive.png"));
        stack.stackedWidget()->setCurrentIndex(0);
        QVERIFY(!back->isEnabled());
        QVERIFY(shows(back, ":/icons/Browse_left_inactive.png"));
    }

    void clipsButtonsShowWithClipsAndHideOnRequest()
    {
        pgr::test::ClipsFixture::addClip(m_fixture->volume().getIsbn());
        pgr::test::ClipsFixture::addMediaClip(m_fixture->volume().getIsbn(), "video", "Esperimento");
        ContentStack stack;
        stack.resize(600, 400);
        stack.setup(nullptr, m_fixture->unit(0));
        stack.show();
        fill(stack, {"A", "B"});
        stack.updateLeftTopBar(true);
        QVERIFY(button(stack, "clipsButton")->isVisible());
        QVERIFY(button(stack, "mediaclipsButton")->isVisible());
        stack.updateLeftTopBar(false);
        QVERIFY(!button(stack, "clipsButton")->isVisible());
        QVERIFY(!button(stack, "mediaclipsButton")->isVisible());
        // The clips panel opens under the bar, as wide as the stack and 200 high.
        stack.updateLeftTopBar(true);
        button(stack, "clipsButton")->click();
        ClipsWidget* panel = stack.clipsPanel();
        QVERIFY(panel->isVisible());
        const int barHeight = stack.findChild<QWidget*>(QStringLiteral("frame"))->height();
        QCOMPARE(panel->geometry(), QRect(0, barHeight, 600, 200));
        button(stack, "clipsButton")->click();
        QVERIFY(!panel->isVisible());
    }

    void autologgingOnlyForThePublishersHosts_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("autologging");
        QTest::newRow("sub-host") << "https://portale.orvessa.example/corsi"
                                  << "browser" << true;
        QTest::newRow("the domain") << "https://orvessa.example/"
                                    << "external_documents" << true;
        QTest::newRow("the domain in clear") << "http://orvessa.example/"
                                             << "external_documents" << false;
        QTest::newRow("the imprint") << "https://libri.imprint.example/"
                                     << "browser" << true;
        QTest::newRow("the map site") << "https://mappe.orvessa.example/mappa/1"
                                      << "browser" << true;
        QTest::newRow("a listed portal in clear") << "http://scuola.orvessa.example/"
                                                  << "browser" << true;
        QTest::newRow("look-alike") << "https://orvessa.example.evil.example/x"
                                    << "browser" << false;
        QTest::newRow("suffix") << "https://evilorvessa.example/x"
                                << "browser" << false;
        QTest::newRow("in the path") << "https://evil.example/orvessa.example"
                                     << "browser" << false;
        QTest::newRow("not http") << "ftp://www.orvessa.example/"
                                  << "browser" << false;
        QTest::newRow("autologging elsewhere") << "https://evil.example/"
                                               << "autologging" << false;
        QTest::newRow("autologging") << "https://www.orvessa.example/"
                                     << "autologging" << true;
    }
    void autologgingOnlyForThePublishersHosts()
    {
        QFETCH(QString, url);
        QFETCH(QString, type);
        QFETCH(bool, autologging);
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        fill(stack, {"A"});
        stack.setupExternalBrowsing(QUrl(url), type);
        QPushButton* open = button(stack, "openExternalButton");
        QVERIFY(!open->isHidden());
        QCOMPARE(open->property("autologging").toBool(), autologging);
        QCOMPARE(open->property("open").toUrl(), QUrl(url));
    }

    void offersFollowTheirWindow()
    {
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        const auto windows = fill(stack, {"A", "B"});
        stack.stackedWidget()->setCurrentIndex(1);
        stack.setupExternalBrowsing(QUrl("https://www.orvessa.example/b"), "browser");
        QPushButton* open = button(stack, "openExternalButton");
        QVERIFY(!open->isHidden());
        stack.stackedWidget()->setCurrentIndex(0);
        QVERIFY(open->isHidden());
        // A new window where B stood starts without B's offer.
        stack.removeCurrentWidget(); // A goes: B is now at position 0
        QCOMPARE(stack.stackedWidget()->currentWidget(), windows[1].data());
        stack.handleExternalButton();
        QVERIFY(!open->isHidden());
        auto* fresh = new FakeWindow("C");
        stack.stackedWidget()->insertWidget(0, fresh);
        stack.stackedWidget()->setCurrentWidget(fresh);
        QVERIFY(open->isHidden());
        stack.stackedWidget()->setCurrentWidget(windows[1]);
        QVERIFY(!open->isHidden());
        QCOMPARE(open->property("open").toUrl(), QUrl("https://www.orvessa.example/b"));
    }

    void aVideoThatCannotBeCopiedOffersNothing()
    {
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        fill(stack, {"A"});
        stack.setupExternalBrowsing(QUrl::fromLocalFile("/nonexistent/clip.mp4"), "video");
        QPushButton* open = button(stack, "openExternalButton");
        QVERIFY(open->isHidden());
        QVERIFY(open->property("open").toString().isEmpty());
        // An empty address or a map hides it too.
        stack.setupExternalBrowsing(QUrl(), "browser");
        QVERIFY(open->isHidden());
    }

    void aVideoOffersACopyForTheSystemsPlayer()
    {
        QTemporaryDir dir;
        const QString video = dir.filePath("clip.mp4");
        QFile file(video);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not really a video");
        file.close();
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        fill(stack, {"A"});
        stack.setupExternalBrowsing(QUrl::fromLocalFile(video), "video");
        QPushButton* open = button(stack, "openExternalButton");
        QVERIFY(!open->isHidden());
        const QString copy = open->property("open").toUrl().toLocalFile();
        QVERIFY(copy.endsWith("/tmp/video-pagora.mp4"));
        QFile copied(copy);
        QVERIFY(copied.open(QIODevice::ReadOnly));
        QCOMPARE(copied.readAll(), QByteArray("not really a video"));
    }

    void theToolsNoticeShowsWhenADrawingToolIsPicked()
    {
        QTemporaryDir dir;
        const QVariantMap pdf = pdfItem(dir, 1);
        QVERIFY(!pdf.isEmpty());
        ContentStack stack;
        stack.resize(700, 500);
        stack.setup(nullptr, m_fixture->unit(0));
        stack.show();
        stack.openContent({}, pdf);
        SheetAlertWidget* notice = stack.toolsNotice();
        QVERIFY(notice);
        QVERIFY(!notice->isVisible());
        QCOMPARE(notice->size(), QSize(700, 60));
        Globals::getInstance()->setCurrentTool(QStringLiteral("hand"));
        QVERIFY(!notice->isVisible());
        Globals::getInstance()->setCurrentTool(QStringLiteral("pen"));
        QVERIFY(notice->isVisible());
        Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
        // A new request forgets the notice.
        stack.openContent({}, {{"type", "box"}});
        QTRY_VERIFY(!stack.toolsNotice());
    }
};

QTEST_MAIN(TestContentStack)
#include "tst_contentstack.moc"
