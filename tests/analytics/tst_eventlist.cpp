// The developer's list of queued analytics events, with the queue on its own
// thread as the program runs it: the list fills from the analytics thread's
// answers and never waits for it.

#include "analytics/analyticsdb.h"
#include "analytics/analyticsmanager.h"
#include "analytics/eventlistdialog.h"
#include "analytics/queueworker.h"
#include "tests/analytics/queuefixture.h"
#include "tests/support/testsupport.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QThread>
#include <QToolTip>

#include <utility>

using analytics::AnalyticsDb;
using analytics::AnalyticsManager;
using analytics::EventListDialog;
using analytics::EventListModel;
using analytics::QueueWorker;
using pgr::test::CannedAnswer;
using pgr::test::QueueFile;
using pgr::test::StandInServer;

namespace {

// Holds the analytics thread in one of its queued calls until release() (or the
// object's end): what is posted to it meanwhile waits, as behind a slow queue.
class HeldWorker
{
public:
    // Returns only when the worker is already inside the held call, so whatever is posted
    // afterwards queues up behind it. The worker's thread must be running and must not be the
    // caller's own: the queued call would otherwise never start and the constructor would wait
    // forever.
    HeldWorker()
    {
        QMetaObject::invokeMethod(
            QueueWorker::getInstance(),
            [this] {
                // Reports that the call has begun, then blocks the thread until release() opens
                // the gate.
                m_running.release();
                m_gate.acquire();
            },
            Qt::QueuedConnection);
        m_running.acquire();
    }
    ~HeldWorker()
    {
        // Has to come before the blocking call below, which would otherwise queue behind the held
        // call and never return.
        release();
        // The held call is over before its semaphores go.
        QMetaObject::invokeMethod(
            QueueWorker::getInstance(), [] {}, Qt::BlockingQueuedConnection);
    }
    HeldWorker(const HeldWorker&) = delete;
    HeldWorker& operator=(const HeldWorker&) = delete;

    void release()
    {
        // The flag makes a second release() do nothing, so a test may release early and still
        // leave the destructor to call it again. The flag is a plain bool, so release() belongs to
        // the thread that owns the object.
        if (!std::exchange(m_released, true))
            m_gate.release();
    }

private:
    QSemaphore m_running;
    QSemaphore m_gate;
    bool m_released = false;
};

} // namespace

class TestEventList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void listShowsTheQueue();
    void sendCheckedEvents();
    void removeCheckedAndAll();
    void saveSwitchesAnalyticsOff();
    void saveBeforeTheFirstAnswer_data();
    void saveBeforeTheFirstAnswer();
    void heldThreadOpensAtOnce();
    void toolTipsArePlainWords();

private:
    // Finds the button by its object name. A failed QVERIFY here marks the test as failed but
    // leaves only this helper, so the calling test goes on.
    void press(EventListDialog& dialog, const char* name)
    {
        auto* button = dialog.findChild<QPushButton*>(QLatin1String(name));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void check(EventListDialog& dialog, int row)
    {
        // Ticks the row through the model, as the view's check box would, so the dialog need not
        // be shown.
        QVERIFY(dialog.model()->setData(dialog.model()->index(row, 0), int(Qt::Checked), Qt::CheckStateRole));
    }
    bool allUnchecked(EventListDialog& dialog) const
    {
        // A dialog that has no model yet does not count as unchecked, so waiting on this also
        // waits for the model.
        return dialog.model() && dialog.model()->getSelectionIndexes().isEmpty();
    }

    pgr::test::TempDataRoot m_root;
    StandInServer m_service;
    QString m_queue;
};

void TestEventList::initTestCase()
{
    pgr::test::installAnalyticsRoutes(m_service);
    AnalyticsDb* store = AnalyticsDb::getInstance();
    store->pointDbToUser(QStringLiteral("mario"));
    // Read after the store points at the user, since this is the file that QueueFile opens
    // directly in the tests.
    m_queue = store->getDbPath();
    store->healthCheck();
    QVERIFY(pgr::test::markInstalled());
    AnalyticsManager* manager = AnalyticsManager::getInstance();
    // Set by a direct call while the manager has not yet been moved to its thread. Once the thread
    // runs, the tests change the manager through invokeMethod() instead.
    manager->setServerUrl(m_service.url(QString()).toString());
    QVERIFY(manager->moveToAnalyticsThread()->isRunning());
}

void TestEventList::init()
{
    // Starts the request log afresh, so that a test can expect an exact number of requests.
    m_service.clearLog();
    QueueFile queue(m_queue);
    // Each test and data row starts with the same three events, in rows 0 to 2. The middle one has
    // a payload that is not JSON, and the other two carry the ids "u0" and "u2" by which they are
    // told apart on the server.
    QVERIFY(queue.exec({QStringLiteral("DELETE FROM eventqueue"),
                        QStringLiteral("INSERT INTO eventqueue (category,event,payload,created_at) VALUES "
                                       "('Base','StartApp','{\"event\":\"StartApp\",\"uuid\":\"u0\"}',1765940000),"
                                       "('Tools','InkAnnotation','not json',1765940001),"
                                       "('Base','StopApp','{\"event\":\"StopApp\",\"uuid\":\"u2\"}',1765940002)")}));
}

void TestEventList::cleanupTestCase()
{
    // The thread must end before its QThread object goes, as Qt aborts the program when a running
    // one is destroyed.
    AnalyticsManager::getInstance()->stopAnalyticsThread();
}

void TestEventList::listShowsTheQueue()
{
    EventListDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog"));
    QCOMPARE(dialog.size(), QSize(641, 542));
    dialog.show();
    // Turns the event loop until the analytics thread's answer has filled the list. The model is
    // used only after this point.
    QTRY_COMPARE(dialog.numberLabel()->text(), QStringLiteral("3"));
    // Goes on watching the model until the test ends and reports breaches of the model rules as
    // test failures.
    QAbstractItemModelTester tester(dialog.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QString first = dialog.model()->index(0, 0).data().toString();
    // A row reads as index, category, event and a bracketed time that ends in the raw timestamp.
    // Only the two ends of the text are compared; the part between them is left open.
    QVERIFY2(first.startsWith(QStringLiteral("0 - Base\tStartApp\t[")), qPrintable(first));
    QVERIFY(first.endsWith(QStringLiteral(" - 1765940000]")));
    QVERIFY(dialog.model()->index(2, 0).data().toString().startsWith(QStringLiteral("2 - Base\tStopApp\t[")));
    QCOMPARE(dialog.model()->index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QVERIFY(dialog.model()->index(1, 0).flags() & Qt::ItemIsUserCheckable);
    // The display text cannot be edited; check() relies on the check state being the role that is
    // accepted.
    QVERIFY(!dialog.model()->setData(dialog.model()->index(1, 0), QStringLiteral("x"), Qt::DisplayRole));
    QCOMPARE(dialog.categoriesLabel()->text(), QStringLiteral("Base,Analytics"));
    QCOMPARE(dialog.serverUrlEdit()->text(), m_service.url(QString()).toString());

    // A click shows the payload, indented; a payload that is no JSON shows nothing.
    QListView* view = dialog.eventListView();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(dialog.model()->index(0, 0)).center());
    QCOMPARE(dialog.payload()->toPlainText(),
             QStringLiteral("{\n    \"event\": \"StartApp\",\n    \"uuid\": \"u0\"\n}\n"));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(dialog.model()->index(1, 0)).center());
    // The payload of the first click must be gone, not left standing beside the newly chosen
    // event.
    QCOMPARE(dialog.payload()->toPlainText(), QString());
    pgr::test::keepPicture(dialog.grab().toImage(), QStringLiteral("reports_eventlist"));
}

void TestEventList::sendCheckedEvents()
{
    EventListDialog dialog;
    QTRY_COMPARE(dialog.numberLabel()->text(), QStringLiteral("3"));
    // Leaves out row 1, so the request below must hold exactly the checked events and not the
    // whole queue.
    check(dialog, 0);
    check(dialog, 2);
    // Taken before the button is pressed, so that any higher number later means the list was
    // filled again after sending.
    const int refreshes = dialog.refreshCount();
    QSignalSpy received(&m_service, &StandInServer::requestReceived);
    press(dialog, "sendButton");
    QVERIFY(received.wait(10000));
    const QJsonArray events = m_service.last(QStringLiteral("/api/collect")).jsonBody().value("events").toArray();
    QCOMPARE(events.size(), 2);
    // The events arrive in the order of their rows, "u0" from row 0 before "u2" from row 2.
    QCOMPARE(events.at(0).toObject().value("uuid").toString(), QStringLiteral("u0"));
    QCOMPARE(events.at(1).toObject().value("uuid").toString(), QStringLiteral("u2"));
    QTRY_VERIFY(dialog.refreshCount() > refreshes);
    QVERIFY(allUnchecked(dialog));
}

void TestEventList::removeCheckedAndAll()
{
    EventListDialog dialog;
    QTRY_COMPARE(dialog.numberLabel()->text(), QStringLiteral("3"));
    check(dialog, 1);
    press(dialog, "removeButton");
    QTRY_COMPARE(dialog.numberLabel()->text(), QStringLiteral("2"));
    QVERIFY(allUnchecked(dialog));
    {
        // Looks into the queue file itself: with "StopApp" now in second place, it was the checked
        // middle event that went, not just some event.
        QueueFile queue(m_queue);
        QCOMPARE(queue.rows().size(), 2);
        QCOMPARE(queue.rows().at(1).event, QStringLiteral("StopApp"));
    }
    // One of the two remaining rows is checked, yet both must go: this button does not limit
    // itself to the checked rows.
    check(dialog, 0);
    press(dialog, "removeAllButton");
    QTRY_COMPARE(dialog.numberLabel()->text(), QStringLiteral("0"));
    QVERIFY(allUnchecked(dialog));
    QueueFile queue(m_queue);
    QCOMPARE(queue.rows().size(), 0);
}

void TestEventList::saveSwitchesAnalyticsOff()
{
    // The service's answer would switch analytics on again: it fails here.
    m_service.answer("GET", QStringLiteral("/api/config"), CannedAnswer::empty(500));
    AnalyticsManager* manager = AnalyticsManager::getInstance();
    // Waits for the manager's thread to carry this out, so the dialog created next finds analytics
    // switched on.
    QMetaObject::invokeMethod(
        manager, [manager] { manager->setEnabled(true); }, Qt::BlockingQueuedConnection);
    EventListDialog dialog;
    QTRY_VERIFY(dialog.enabledButton()->isChecked());
    // This tick does not matter to saving. It is there to vanish, which shows further down that
    // the list was filled anew.
    check(dialog, 0);
    // Qt refuses to uncheck the checked button of an exclusive group, so this works only while no
    // such group holds the button.
    dialog.enabledButton()->setChecked(false);
    press(dialog, "saveButton");
    QTRY_VERIFY(!manager->getEnabled());
    // The configuration is asked for again, and the list filled anew.
    QTRY_COMPARE_WITH_TIMEOUT(m_service.count("GET", QStringLiteral("/api/config")), 1, 10000);
    QTRY_VERIFY(allUnchecked(dialog));
    QVERIFY(!dialog.enabledButton()->isChecked());
    m_service.removeRoute("GET", QStringLiteral("/api/config"));
}

// "Save" pressed while the analytics thread has not answered yet (held here)
// applies only what the developer filled in: untouched fields leave the manager's
// address and switch as they were.
void TestEventList::saveBeforeTheFirstAnswer_data()
{
    // An empty "typedUrl" means that the address field is not touched; "clickSwitch" tells whether
    // the switch is.
    QTest::addColumn<QString>("typedUrl");
    QTest::addColumn<bool>("clickSwitch");
    QTest::newRow("nothing filled") << QString() << false;
    QTest::newRow("address typed") << QStringLiteral("http://127.0.0.1:9") << false;
    QTest::newRow("switch clicked") << QString() << true;
}

void TestEventList::saveBeforeTheFirstAnswer()
{
    QFETCH(QString, typedUrl);
    QFETCH(bool, clickSwitch);
    m_service.answer("GET", QStringLiteral("/api/config"), CannedAnswer::empty(500));
    AnalyticsManager* manager = AnalyticsManager::getInstance();
    const QString address = m_service.url(QString()).toString();
    QMetaObject::invokeMethod(
        manager, [manager] { manager->setEnabled(true); }, Qt::BlockingQueuedConnection);
    // Puts the shared manager back even when a check fails and leaves the function early, so the
    // next row starts from the same address. It is declared outside the block with HeldWorker, so
    // the thread has been let go by the time this blocking call needs it.
    const auto restore = qScopeGuard([this, manager, address] {
        QMetaObject::invokeMethod(
            manager,
            [manager, address] {
                manager->setServerUrl(address);
                manager->setEnabled(false);
            },
            Qt::BlockingQueuedConnection);
        m_service.removeRoute("GET", QStringLiteral("/api/config"));
    });
    {
        // Must come before the dialog: the dialog's first request then lands behind the held call
        // and cannot be answered too soon.
        HeldWorker held;
        EventListDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Together these show that no answer has come in: the fields are still blank although the
        // manager has an address and is switched on.
        QCOMPARE(dialog.refreshCount(), 0);
        QVERIFY(dialog.serverUrlEdit()->text().isEmpty());
        QVERIFY(!dialog.enabledButton()->isChecked());
        if (!typedUrl.isEmpty())
            QTest::keyClicks(dialog.serverUrlEdit(), typedUrl);
        if (clickSwitch) {
            // On and off again: the switch ends up looking as it did at the start, so only the
            // fact that it was touched can tell this row from "nothing filled".
            QTest::mouseClick(dialog.enabledButton(), Qt::LeftButton);
            QTest::mouseClick(dialog.enabledButton(), Qt::LeftButton);
            QVERIFY(!dialog.enabledButton()->isChecked());
        }
        // Saved while the thread is still held, so the dialog has to decide what to apply without
        // knowing the manager's values.
        press(dialog, "saveButton");
        held.release();
        QTRY_VERIFY(dialog.refreshCount() > 0);
    }
    QString url;
    bool enabled = false;
    // Reads both values on the manager's own thread. The call blocks, which keeps the locals
    // captured by reference alive while it runs.
    QMetaObject::invokeMethod(
        manager,
        [&] {
            url = manager->getServerUrl();
            enabled = manager->getEnabled();
        },
        Qt::BlockingQueuedConnection);
    // With nothing typed the server's address must survive, not be replaced by the blank field.
    QCOMPARE(url, typedUrl.isEmpty() ? address : typedUrl);
    // The manager was switched on before, so it stays on in the first two rows and is off only
    // where the switch was clicked.
    QCOMPARE(enabled, !clickSwitch);
}

void TestEventList::heldThreadOpensAtOnce()
{
    {
        HeldWorker held;
        EventListDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.refreshCount(), 0);
        QCOMPARE(dialog.numberLabel()->text(), QStringLiteral("0"));
        // The buttons do not wait either.
        press(dialog, "refreshButton");
        held.release();
        QTRY_COMPARE(dialog.numberLabel()->text(), QStringLiteral("3"));
    }
    // A dialog gone before its answer arrives is left alone.
    auto* gone = new EventListDialog;
    // Deleted at once, without turning the event loop, so an answer to its request would find the
    // dialog gone.
    delete gone;
    // A changed object name serves as the end mark. Qt emits this signal only when the name
    // differs from the old one, so "done" must not already be this object's name.
    QSignalSpy done(this, &QObject::objectNameChanged);
    // Goes to the worker and back: the outer call queues behind what the dialog has already posted
    // there, and the inner one returns to this object's thread. When it arrives, earlier answers
    // have had their turn.
    QMetaObject::invokeMethod(
        QueueWorker::getInstance(), [this] { QMetaObject::invokeMethod(this, [this] { setObjectName("done"); }); },
        Qt::QueuedConnection);
    QVERIFY(done.wait(10000));
    QCoreApplication::processEvents();
}

// An event's payload is the program's words, but it carries what outside data gave
// it (a book's title, an address): its tool tip shows it as it is, never as markup
// that names a picture to load.
void TestEventList::toolTipsArePlainWords()
{
    // Holds tags, quotes and an entity. The entity matters as well: the tool tip has to show it
    // spelled out, not turned into a bare ampersand.
    const QString payload =
        QStringLiteral("{\"event\":\"Open\",\"title\":\"<img src='/dev/ptmx'><b>Geo</b> &amp; <a href='x'>y</a>\"}");
    QueueFile queue(m_queue);
    // Doubles the single quotes, as an SQL string literal requires; the payload's attributes would
    // otherwise end the literal early.
    QVERIFY(queue.exec({QStringLiteral("INSERT INTO eventqueue (category,event,payload,created_at) VALUES "
                                       "('Base','Open','%1',1765940003)")
                            .arg(QString(payload).replace(QLatin1Char('\''), QStringLiteral("''")))}));
    EventListDialog dialog;
    dialog.show();
    // Three events from init() and the one added here, which is in row 3.
    QTRY_COMPARE(dialog.numberLabel()->text(), QStringLiteral("4"));
    const QModelIndex row = dialog.model()->index(3, 0);
    const QString tip = row.data(Qt::ToolTipRole).toString();
    // The tool tip may be rich text itself, but the payload's own tags must not appear in it as
    // tags.
    QVERIFY2(!tip.contains(QLatin1String("<img")) && !tip.contains(QLatin1String("<b>")) &&
                 !tip.contains(QLatin1String("<a ")),
             qPrintable(tip));
    QTextDocument shown;
    // Renders the tool tip as HTML and expects the exact payload back. Escaping too little would
    // lose the tags or decode the entity; escaping twice would show the escapes themselves.
    shown.setHtml(tip);
    QCOMPARE(shown.toPlainText(), payload);
    // The view's own tool tip, and the payload shown on a click, are the event's words.
    QListView* view = dialog.eventListView();
    // Asks for the tool tip directly instead of hovering with the mouse. The event needs the
    // position twice, within the viewport and on the screen.
    QHelpEvent help(QEvent::ToolTip, view->visualRect(row).center(),
                    view->viewport()->mapToGlobal(view->visualRect(row).center()));
    QCoreApplication::sendEvent(view->viewport(), &help);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), tip);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Qt has no public access to the tool tip's widget, so it is looked for by its class name
        // among the top-level windows.
        if (widget->inherits("QTipLabel") && widget->isVisible())
            pgr::test::keepPicture(widget->grab().toImage(), QStringLiteral("reports_eventlist_tooltip"));
    }
    // Takes the tool tip away before the click, so that its window does not stay open over the
    // view.
    QToolTip::hideText();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(row).center());
    // toPlainText() would not contain the tag if the field had taken the payload as HTML.
    QVERIFY(dialog.payload()->toPlainText().contains(QLatin1String("<img src='/dev/ptmx'>")));
}

QTEST_MAIN(TestEventList)
#include "tst_eventlist.moc"
