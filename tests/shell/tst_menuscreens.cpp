// The screens the menus open on their own: the tutorial of the facilitated maps,
// the notice before HTML content, the about box and the developer's configuration
// panel.

#include "account/apiv5manager.h"
#include "foundation/buildsettings.h"
#include "foundation/globals.h"
#include "foundation/namsingleton.h"
#include "foundation/pgconfig.h"
#include "foundation/version.h"
#include "shell/browseralert.h"
#include "shell/configform.h"
#include "shell/infowidget.h"
#include "shell/shellsettings.h"
#include "shell/tutorialform.h"
#include "tests/support/testsupport.h"

#include <QCheckBox>
#include <QDate>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

namespace {

// The fallback "unset" differs from "0", "1" and "earlier", the values the tests compare with, so
// it cannot be mistaken for one of them.
QString browserSetting()
{
    return pgr::PgConfig::getInstance()->findOne(QStringLiteral("browser_alert"), QStringLiteral("unset"));
}

} // namespace

// Qt Test runs the slots in the order they are declared, in one process. The configuration, the
// shared network manager and Globals::apiManager therefore carry over from one test to the next,
// and a test that depends on one of them sets it first or puts it back.
class TestMenuScreens : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::TempUser> m_user;

private Q_SLOTS:
    // Runs once before the other slots. The member holds the temporary user until the test object
    // is destroyed, so every test works under it.
    void initTestCase() { m_user = std::make_unique<pgr::test::TempUser>(); }

    void tutorialSlides()
    {
        QFrame overlay;
        overlay.resize(1000, 800);
        // The overlay is the parent and deletes the form when it leaves scope, so the test must
        // not delete it.
        auto* tutorial = new TutorialForm(&overlay);
        overlay.show();
        QCOMPARE(tutorial->slides().size(), 7);
        QCOMPARE(tutorial->pageLineEdit()->text(), QStringLiteral("1"));
        QVERIFY(!tutorial->prevPageButton()->isEnabled());
        QVERIFY(tutorial->nextPageButton()->isEnabled());
        QVERIFY(!tutorial->pageLineEdit()->isEnabled());
        QVERIFY(tutorial->pageLineEdit()->isReadOnly());
        QCOMPARE(tutorial->textEdit()->toPlainText(), tutorial->slides().first());
        QVERIFY(!tutorial->screenshot()->icon().isNull());
        pgr::test::keepPicture(overlay.grab().toImage(), QStringLiteral("tutorial_1"));
        // The page field counts from 1 and the list from 0: after the first click the field reads
        // "2" and the text is slides().at(1). Six clicks lead from slide 1 to slide 7.
        for (int n = 2; n <= 7; ++n) {
            QTest::mouseClick(tutorial->nextPageButton(), Qt::LeftButton);
            QCOMPARE(tutorial->pageLineEdit()->text(), QString::number(n));
            QCOMPARE(tutorial->textEdit()->toPlainText(), tutorial->slides().at(n - 1));
        }
        QVERIFY(!tutorial->nextPageButton()->isEnabled());
        QVERIFY(tutorial->prevPageButton()->isEnabled());
        pgr::test::keepPicture(overlay.grab().toImage(), QStringLiteral("tutorial_7"));
        // A click on the disabled button does nothing.
        tutorial->on_nextPageButton_clicked();
        // Calling the slot directly gets past the button's disabled state, so this shows that the
        // slot itself stops at the last slide.
        QCOMPARE(tutorial->pageLineEdit()->text(), QStringLiteral("7"));
        QTest::mouseClick(tutorial->prevPageButton(), Qt::LeftButton);
        QCOMPARE(tutorial->pageLineEdit()->text(), QStringLiteral("6"));
        // Centred on its overlay.
        QCOMPARE(tutorial->pos(), QPoint((1000 - tutorial->width()) / 2, (800 - tutorial->height()) / 2));
        QCOMPARE(tutorial->nextPageButton()->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    }

    void tutorialCtrlSPagesOn()
    {
        QFrame overlay;
        overlay.resize(1000, 800);
        auto* tutorial = new TutorialForm(&overlay);
        overlay.show();
        // Qt matches a shortcut only in the active window, so the keys below would be lost without
        // this wait.
        QVERIFY(QTest::qWaitForWindowActive(&overlay));
        // Through the window, as a key from the keyboard comes; the button clicks
        // itself a moment later, as a shortcut does.
        for (int n = 2; n <= 7; ++n) {
            QTest::keyClick(overlay.windowHandle(), Qt::Key_S, Qt::ControlModifier);
            QVERIFY(tutorial->nextPageButton()->isDown());
            // Waiting for the page before the next key keeps the presses apart, so each one gets
            // its own click.
            QTRY_COMPARE(tutorial->pageLineEdit()->text(), QString::number(n));
        }
        // The disabled button on slide 7 takes no shortcut: it is not even pressed
        // (a shortcut presses a button at once and clicks it a moment later).
        QTest::keyClick(overlay.windowHandle(), Qt::Key_S, Qt::ControlModifier);
        // The pressed state answers at once. The page number alone would prove little here, since
        // a click still on its way would not have changed it yet.
        QVERIFY(!tutorial->nextPageButton()->isDown());
        QCOMPARE(tutorial->pageLineEdit()->text(), QStringLiteral("7"));
    }

    void tutorialCloseTakesTheOverlay()
    {
        // Both objects live on the heap because closing the tutorial deletes the overlay too; a
        // frame on the stack would be destroyed twice. The QPointers turn null when that happens.
        QPointer<QFrame> overlay = new QFrame;
        QPointer<TutorialForm> tutorial = new TutorialForm(overlay);
        overlay->show();
        QSignalSpy closed(tutorial.data(), &TutorialForm::closeTutorial);
        QTest::mouseClick(tutorial->closeButton(), Qt::LeftButton);
        QCOMPARE(closed.count(), 1);
        // Retrying runs the event loop, so a deletion that is deferred until after the click
        // counts as well.
        QTRY_VERIFY(!overlay && !tutorial);
    }

    // Each row lists the states given to the box in turn and the value stored after the last one:
    // ticked stores "0", cleared stores "1". Thus true, false, true ends at "0".
    void browserAlertTick_data()
    {
        QTest::addColumn<QList<bool>>("ticks");
        QTest::addColumn<QString>("stored");
        QTest::newRow("ticked") << QList<bool>{true} << QStringLiteral("0");
        QTest::newRow("ticked and cleared") << QList<bool>{true, false} << QStringLiteral("1");
        QTest::newRow("three changes") << QList<bool>{true, false, true} << QStringLiteral("0");
    }

    void browserAlertTick()
    {
        QFETCH(QList<bool>, ticks);
        QFETCH(QString, stored);
        BrowserAlert alert(nullptr);
        // setChecked() signals only a change of state, which is why the values within a row
        // alternate.
        for (bool tick : ticks)
            alert.showingBox()->setChecked(tick);
        // Read while the alert is still open and its close button untouched, so the tick itself
        // must have stored the value.
        QCOMPARE(browserSetting(), stored);
    }

    void browserAlertClosedWithoutTick()
    {
        // A marker that neither state of the box writes: if closing stored anything, the last
        // comparison would show it.
        pgr::PgConfig::getInstance()->setConfig(QStringLiteral("browser_alert"), QStringLiteral("earlier"));
        QWidget window;
        window.resize(1024, 700);
        auto* alert = new BrowserAlert(&window);
        alert->resize(window.size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(alert->showingBox()->text(), QStringLiteral("Non mostrare più"));
        auto* link = alert->findChild<QLabel*>(QStringLiteral("label2"));
        // The macro and the text join into one literal at compile time. The match stops at the
        // dot, leaving the ending of the address open.
        QVERIFY(link->text().contains(QStringLiteral(PGR_SITE_URL "/browser.")));
        pgr::test::keepPicture(window.grab().toImage(), QStringLiteral("browseralert"));
        QSignalSpy closed(alert, &BrowserAlert::browerAlertClosed);
        QTest::mouseClick(alert->closeButton(), Qt::LeftButton);
        QCOMPARE(closed.count(), 1);
        // The alert is read after its close button was clicked, so the click may hide it but must
        // not delete it on the spot.
        QVERIFY(alert->isHidden());
        QCOMPARE(browserSetting(), QStringLiteral("earlier"));
    }

    void aboutBox()
    {
        InfoWidget info;
        QCOMPARE(info.windowTitle(), QStringLiteral("Informazioni su PagoraX"));
        const QString text = info.label()->text();
        QVERIFY(text.startsWith(QStringLiteral("<b>PagoraX</b><br>Versione ") + getPackageVersion() +
                                QStringLiteral("<br>")));
        QVERIFY(text.contains(QString::number(QDate::currentDate().year())));
        QVERIFY(text.contains(QStringLiteral("QT: <a href=")));
        QVERIFY(text.contains(QStringLiteral("D3: <a href=\"https://d3js.org\">https://d3js.org</a>")));
        QVERIFY(text.endsWith(QStringLiteral("</a>")));
        // No entry for PDF libraries the program does not have.
        QVERIFY(!text.contains(QStringLiteral("PDFNET")));
        QVERIFY(!text.contains(QStringLiteral("XPDF")));
        info.show();
        QVERIFY(QTest::qWaitForWindowExposed(&info));
        pgr::test::keepPicture(info.grab().toImage(), QStringLiteral("aboutbox"));
        // The box keeps its size: its long lines wrap inside it, and the whole text fits.
        QCOMPARE(info.size(), QSize(500, 450));
        // A minimum width above the label's would mean a piece of text that cannot wrap and is cut
        // off. heightForWidth() then gives the height the wrapped text needs at the real width.
        QVERIFY(info.label()->minimumSizeHint().width() <= info.label()->width());
        QVERIFY(info.label()->heightForWidth(info.label()->width()) <= info.label()->height());
    }

    void configFormOfflineBox()
    {
        ApiV5Manager api(QUrl(QStringLiteral("http://127.0.0.1:9/api/v5/")), nullptr);
        ApiV5Manager* before = Globals::apiManager;
        // ConfigForm is given no client when it is built, so the test's own is put in the global
        // pointer for it to find.
        Globals::apiManager = &api;
        // Starts from the opposite state, so that the offline mode checked below can only come
        // from opening the form.
        pgr::NAMSingleton::getInstance()->setOfflineMode(false);
        api.setOnline(false);
        {
            // Opened while the client is offline: the box is ticked, and that tick
            // puts the shared network manager offline.
            ConfigForm form;
            QCOMPARE(form.serverLineEdit()->text(), QStringLiteral("http://127.0.0.1:9/api/v5/"));
            QVERIFY(form.offlineCheckBox()->isChecked());
            QVERIFY(pgr::NAMSingleton::getInstance()->isOfflineMode());
            form.show();
            pgr::test::keepPicture(form.grab().toImage(), QStringLiteral("configform"));
            // Cleared: back online at once, before "Salva".
            form.offlineCheckBox()->click();
            QVERIFY(!pgr::NAMSingleton::getInstance()->isOfflineMode());
            QSignalSpy closed(&form, &ConfigForm::configClosed);
            QTest::mouseClick(form.saveButton(), Qt::LeftButton);
            QCOMPARE(closed.count(), 1);
        }
        // The first form is gone by now, and the second one has to take its box from the client's
        // new state.
        api.setOnline(true);
        ConfigForm online;
        QVERIFY(!online.offlineCheckBox()->isChecked());
        QVERIFY(!pgr::NAMSingleton::getInstance()->isOfflineMode());
        // Must come before the end of the function: api lives on the stack, and the global pointer
        // would otherwise outlast it.
        Globals::apiManager = before;
    }
};

QTEST_MAIN(TestMenuScreens)
#include "tst_menuscreens.moc"
