// The page of application and explorer units: the extra web app told which unit to
// build and where its files are, over a stand-in app served like the local server.
#include "foundation/resourcemanager.h"
#include "panels/leftbarwidget.h"
#include "reader/extraview.h"
#include "reader/webenginewidget.h"
#include "tests/support/webpagecalls.h"
#include "tests/reader/readerfixture.h"
#include "tests/reader/webappserver.h"

#include <QAbstractButton>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

// Steers an ExtraView by rewriting the configuration of one unit on disk: the element added there
// decides which calls the recording page receives. The original text is kept in memory and each
// variant is made from it, so tests don't build on each other's changes. Those that load this unit
// mark it first, then load it through one helper that waits for the page and returns what was
// recorded.
class TestExtraView : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pgr::test::ReaderFixture> m_fixture;
    std::unique_ptr<pgr::test::StandInServer> m_local;
    // The configuration as installed, read before the first test can change the file.
    QByteArray m_config;

    // Marks the first unit's configuration with `element` (none: as installed).
    bool markUnit(const QString& element)
    {
        const QString path = m_fixture->unit(0).getConfigAbsolutePath().absoluteFilePath();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        // Starts from the original and not from the file, so an earlier mark never stays beside
        // the new one.
        QByteArray text = m_config;
        if (!element.isEmpty()) {
            // The last closing tag is the root's, so the element goes in just before it and
            // becomes the root's last child.
            const qsizetype end = text.lastIndexOf("</");
            text.insert(end, QStringLiteral("<%1>app/index.html</%1>").arg(element).toUtf8());
        }
        // A short write counts as failure. The file is closed on return, which puts the text on
        // disk before the view reads it.
        return file.write(text) == text.size();
    }
    // Failures come back as a one-entry list, so the caller's comparison prints what went wrong in
    // place of the calls.
    QStringList callsAfterLoad(ExtraView& view, int unitId, int expected)
    {
        // Set up before the unit is shown, or an early signal would be lost and the wait would run
        // its full time.
        QSignalSpy ready(view.webView(), &WebEngineWidget::webPageReady);
        view.showExtraUnit(unitId);
        if (!ready.wait(20000))
            return {QStringLiteral("not loaded")};
        // Calls may arrive after the page is ready, so a positive number is waited for. With zero
        // there is nothing to wait for and the record is read at once.
        if (expected > 0 &&
            !QTest::qWaitFor([&] { return pgr::test::recordedCalls(view.webView()->viewer()).size() >= expected; },
                             20000))
            return {QStringLiteral("not called")};
        return pgr::test::recordedCalls(view.webView()->viewer());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_fixture = std::make_unique<pgr::test::ReaderFixture>();
        QVERIFY(m_fixture->ok());
        QVERIFY(pgr::test::installWebApp(QStringLiteral("extra")));
        m_local = std::make_unique<pgr::test::StandInServer>();
        pgr::test::serveLocalFiles(*m_local);
        QFile config(m_fixture->unit(0).getConfigAbsolutePath().absoluteFilePath());
        QVERIFY(config.open(QIODevice::ReadOnly));
        m_config = config.readAll();
    }
    void cleanupTestCase()
    {
        // Puts the installed configuration back while the fixture that knows its path still
        // exists.
        markUnit(QString());
        m_local.reset();
        m_fixture.reset();
    }

    void anExplorerUnitGetsOneCall()
    {
        QVERIFY(markUnit(QStringLiteral("explorer")));
        ExtraView view;
        view.resize(900, 560);
        view.show();
        // Until a unit is shown both ids are -1.
        QCOMPARE(view.getUnitId(), -1);
        QCOMPARE(view.volume().getId(), -1);
        const QStringList calls = callsAfterLoad(view, m_fixture->unit(0).getId(), 1);
        // An explorer unit is announced with "false" and an empty second argument, and no path
        // call comes before it.
        QCOMPARE(calls, QStringList{QStringLiteral("doCreatePage|false|")});
        QCOMPARE(view.getUnitId(), m_fixture->unit(0).getId());
        QCOMPARE(view.volume().getId(), m_fixture->volume().getId());
        QCOMPARE(pgr::test::runScript(view.webView()->viewer()->page(), "window.ran").toInt(), 0);
        QTest::qWait(0);
        pgr::test::keepPicture(view.grab().toImage(), QStringLiteral("extra-page"));
    }

    void anApplicationUnitGetsItsPathFirst()
    {
        QVERIFY(markUnit(QStringLiteral("application")));
        ExtraView view;
        const QStringList calls = callsAfterLoad(view, m_fixture->unit(0).getId(), 2);
        const QString folder = m_fixture->unit(0).getConfigAbsolutePath().absolutePath();
        QCOMPARE(calls.size(), 2);
        // absolutePath() ends without a slash, so the one expected here is added by the view.
        QCOMPARE(calls.at(0), "setAppPath|" + Globals::resolveInternalUrl(folder).toString() + "/");
        const QString player =
            Globals::resolveInternalUrl(
                pgr::ResourceManager().getWebappsDir("extra").absoluteFilePath("PageApplication.swf"))
                .toString();
        // Only an application unit gets "true" and the address of the player, which lies in the
        // web app's folder and not in the unit's.
        QCOMPARE(calls.at(1), "doCreatePage|true|" + player + "|1");
    }

    void anotherUnitOrNoneGetsNothing()
    {
        QVERIFY(markUnit(QString()));
        ExtraView view;
        // The page itself still loads, otherwise the list would hold "not loaded"; it is just
        // asked for nothing.
        QCOMPARE(callsAfterLoad(view, m_fixture->unit(0).getId(), 0), QStringList{});
        ExtraView lost;
        // An id that matches no unit behaves the same, and the volume stays unset.
        QCOMPARE(callsAfterLoad(lost, 999999, 0), QStringList{});
        QCOMPARE(lost.volume().getId(), -1);
    }

    void theBarsButtonsReportTheVolume()
    {
        QVERIFY(markUnit(QStringLiteral("explorer")));
        ExtraView view;
        QSignalSpy back(&view, &ExtraView::bookSelected);
        QSignalSpy home(&view, &ExtraView::bookshelfRequested);
        QSignalSpy boards(&view, &ExtraView::blackboardSelected);
        // The unit is loaded first because the signals below carry the volume's id, which is -1
        // before that.
        QCOMPARE(callsAfterLoad(view, m_fixture->unit(0).getId(), 1).size(), 1);
        Q_EMIT view.leftBar()->backActionRequested();
        Q_EMIT view.leftBar()->homeActionRequested();
        QCOMPARE(back.count(), 1);
        QCOMPARE(back.first().first().toInt(), m_fixture->volume().getId());
        QCOMPARE(home.count(), 1);
        // Called directly, as a click on the button would do through the slot.
        view.on_blackboardButton_clicked();
        QCOMPARE(boards.first().first().toInt(), m_fixture->volume().getId());
    }

    // Without the web app of extra units the view shows the program's message in its
    // place, asks nothing of it, and its left bar knows the unit's book.
    void missingWebAppSaysSo()
    {
        QVERIFY(markUnit(QStringLiteral("application")));
        QVERIFY(pgr::test::removeWebApp(QStringLiteral("extra")));
        // Reinstalls the app on every way out, including a failed check.
        auto reinstall = qScopeGuard([] { pgr::test::installWebApp(QStringLiteral("extra")); });
        ExtraView view;
        view.resize(900, 560);
        view.show();
        QSignalSpy back(&view, &ExtraView::bookSelected);
        // This mark would normally bring two calls. The ready signal still comes, for the message
        // page, and the record is empty.
        QCOMPARE(callsAfterLoad(view, m_fixture->unit(0).getId(), 0), QStringList{});
        QWebEnginePage* page = view.webView()->viewer()->page();
        const QString message = pgr::test::missingWebappMessage(page);
        QVERIFY2(pgr::test::namesMissingWebapp(message, QStringLiteral("extra/index.html")), qPrintable(message));
        QVERIFY(pgr::test::missingWebappMessageFits(page));
        QCOMPARE(view.volume().getId(), m_fixture->volume().getId());
        Q_EMIT view.leftBar()->backActionRequested();
        QCOMPARE(back.count(), 1);
        QTest::qWait(300); // the picture only: the page's last frame reaches the view
        pgr::test::keepPicture(view.grab().toImage(), QStringLiteral("extra-page-missing"));
    }

    void theWebViewTakesThePagesSize()
    {
        ExtraView view;
        view.resize(700, 450);
        view.show();
        // The size is settled by events after show(), so it is polled. No unit is needed: the web
        // view fills the 700 by 450 window from the start.
        QTRY_COMPARE(view.webView()->size(), QSize(700, 450));
    }
};

QTEST_MAIN(TestExtraView)
#include "tst_extraview.moc"
