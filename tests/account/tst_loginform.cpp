#include "account/loginpagoraform.h"
#include "account/reminderwidget.h"
#include "account/syncbridge.h"
#include "apifixture.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "foundation/userstrings.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/testsupport.h"
#include "ui_loginpagoraform.h"
#include "windowshots.h"

#include <QApplication>
#include <QDesktopServices>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTextDocumentFragment>

using pgr::test::CannedAnswer;

// Receives the addresses the program hands to the system browser.
class LoginFormUrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Kept in order of arrival with repeats, so comparing the whole list also shows an address
    // opened twice.
    QList<QUrl> urls;
public slots:
    // Has to be a slot, because QDesktopServices calls it by the name given to setUrlHandler().
    void open(const QUrl& url) { urls.append(url); }
};

// Runs at scale 1 and, with PGR_TEST_SCALE=2, on a high-density screen.
class TestLoginForm : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pgr::test::TempUser> m_user;
    std::unique_ptr<pgr::test::ApiStandIns> m_servers;
    std::unique_ptr<ApiV5Manager> m_api;
    // Records the message boxes the program raises, so tests can check which came up, in what
    // order and with what text.
    std::unique_ptr<pgr::test::ScriptedResponder> m_answers;
    // Counts calls of the login handler given to SyncBridge; set back to 0 in init().
    int m_loginSyncs = 0;

    // Sign-ins go to the "fast" server, not to "main". The count covers the current test only, as
    // the servers are new each time.
    int signInRequests() const { return m_servers->fast.count("POST", QStringLiteral("/api/v5/sessions")); }

private slots:
    void init();
    void cleanup();

    void looksAsDesigned();
    void alternativeSignIns_data();
    void alternativeSignIns();
    void blankFieldsSendNothing_data();
    void blankFieldsSendNothing();
    void offlineShowsNetworkBox();
    void signIn();
    void anonymousSessionKeepsTheFormOpen();
    void returnInPasswordSignsIn();
    void refused_data();
    void refused();
    void refusedWhileDownloadsRun();
    void googleAndSchoolButtons();
    void supportOpensTheBrowser();
    void linksOpenTheBrowser();

    void reminder();
};

void TestLoginForm::init()
{
    m_user = std::make_unique<pgr::test::TempUser>();
    QVERIFY(m_user->opened());
    m_servers = std::make_unique<pgr::test::ApiStandIns>();
    m_api = m_servers->client();
    m_answers = std::make_unique<pgr::test::ScriptedResponder>();
    m_loginSyncs = 0;
    // The second handler counts login syncs. The third, which tells whether a download is running,
    // is left empty here and supplied by refusedWhileDownloadsRun().
    SyncBridge::instance()->setHandlers({[](bool) {}, [this] { ++m_loginSyncs; }, {}});
    // Setting an invalid QVariant removes a dynamic property, so a value left by an earlier
    // sign-in cannot satisfy signIn().
    QCoreApplication::instance()->setProperty("login_origin", QVariant());
}

void TestLoginForm::cleanup()
{
    // Done before anything is destroyed: the handlers capture this object and, after
    // refusedWhileDownloadsRun(), a local variable of a function that has already returned.
    SyncBridge::instance()->setHandlers({});
    QCoreApplication::instance()->setProperty("login_origin", QVariant());
    // The override cursor belongs to the whole application, so one left behind by a form would
    // still be there in the next test.
    QVERIFY(!QApplication::overrideCursor());
    m_answers.reset();
    m_api.reset();
    m_servers.reset();
    m_user.reset();
}

// Pins the texts, sizes, fonts and pictures of the form, then its layout once it is on screen.
void TestLoginForm::looksAsDesigned()
{
    LoginPagoraForm form(nullptr, m_api.get());
    Ui::LoginPagoraForm* ui = form.form();
    QCOMPARE(form.objectName(), QStringLiteral("LoginPagoraForm"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Form"));
    QCOMPARE(form.size(), QSize(729, 500));
    // Equal minimum and maximum sizes mean that the window cannot be resized.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QVERIFY(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(form.windowFlags().testFlag(Qt::NoDropShadowWindowHint));
    QCOMPARE(ui->title->text(), QStringLiteral("ACCEDI"));
    QCOMPARE(ui->enterAccountLabel->text(), QStringLiteral("ENTRA CON IL TUO ACCOUNT"));
    QCOMPARE(ui->emailField->placeholderText(), QStringLiteral("e-mail"));
    QCOMPARE(ui->passwordField->placeholderText(), QStringLiteral("password"));
    QCOMPARE(ui->passwordField->echoMode(), QLineEdit::Password);
    QCOMPARE(ui->enterButton->text(), QStringLiteral("ACCEDI"));
    QCOMPARE(ui->orLabel->text(), QStringLiteral("OPPURE"));
    QCOMPARE(ui->loginGoogle->text(), QStringLiteral("Accedi con Google"));
    QCOMPARE(ui->loginGoogle->size(), QSize(200, 40));
    QCOMPARE(ui->loginVsDButton->text(), QStringLiteral("ACCEDI CON"));
    QCOMPARE(ui->loginVsDButton->layoutDirection(), Qt::RightToLeft);
    QCOMPARE(ui->supportButton->text(), QStringLiteral("Centro Assistenza"));
    QVERIFY(ui->pswRecoveryLabel->text().contains(QStringLiteral("Hai dimenticato la password?")));
    QVERIFY(ui->pswRecoveryLabel->text().contains(QStringLiteral("https://my.example/recuperaPassword")));
    // With this on, the label opens its links itself through QDesktopServices;
    // linksOpenTheBrowser() relies on it.
    QVERIFY(ui->pswRecoveryLabel->openExternalLinks());
    // text() returns the HTML source, so the "è" is looked for as its entity &#232; and not as a
    // letter.
    QVERIFY(ui->whatVsDLabel->text().contains(QStringLiteral("Che cosa &#232; Vorsa Digitale?")));
    QVERIFY(ui->whatVsDLabel->text().contains(QStringLiteral("https://school.example/#/landing/")));
    // family() gives the family that was asked for, which need not be the one found on the
    // machine.
    QCOMPARE(ui->enterButton->font().family(), QStringLiteral("IBM Plex Sans Condensed"));
    QCOMPARE(ui->emailField->font().family(), QStringLiteral("IBM Plex Sans"));
    QCOMPARE(ui->emailField->font().pointSize(), 13);
    QVERIFY(!ui->label_4->pixmap().isNull());
    // The picture must match the screen: two image pixels per logical pixel on a high-density
    // screen, one otherwise.
    QCOMPARE(ui->label_4->pixmap().devicePixelRatio(), Globals::hdpiScreen() ? 2.0 : 1.0);
    QVERIFY(!ui->closeButton->icon().isNull());
    QVERIFY(!ui->loginGoogle->icon().isNull());
    QVERIFY(!ui->loginVsDButton->icon().isNull());
    QVERIFY(!ui->supportButton->icon().isNull());

    // Every widget fits inside the window, none over another.
    form.show();
    // Positions are read only after the window is exposed, when the layout has placed the widgets.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Listed from top to bottom as they should appear; the loop below depends on this order.
    QWidget* column[] = {ui->headerLayout,  ui->enterAccountLabel, ui->label_4,          ui->emailField,
                         ui->passwordField, ui->enterButton,       ui->pswRecoveryLabel, ui->bottomRow};
    // Starts above the window, so that the first widget may begin at row 0.
    int bottom = -1;
    for (QWidget* w : column) {
        // The widgets may have different parents, so their positions are turned into form
        // coordinates before they are compared.
        const QRect area(w->mapTo(&form, QPoint(0, 0)), w->size());
        QVERIFY2(form.rect().contains(area), qPrintable(w->objectName()));
        // QRect::bottom() is the last row inside the rectangle. A widget at row 0 with height 40
        // gives 39, and one placed right below it starts at 40, which passes.
        QVERIFY2(area.top() >= bottom, qPrintable(w->objectName()));
        bottom = area.bottom();
    }
    // The name differs by scale, so the runs at scale 1 and 2 do not overwrite each other's
    // picture.
    pgr::test::saveShot(form,
                        Globals::hdpiScreen() ? QStringLiteral("login-form@2x.png") : QStringLiteral("login-form.png"));
}

void TestLoginForm::alternativeSignIns_data()
{
    QTest::addColumn<QString>("google");
    QTest::addColumn<QString>("school");
    QTest::addColumn<bool>("googleShown");
    QTest::addColumn<bool>("schoolShown");
    // An empty cell leaves the key unset, which must hide the button just as "0" does.
    QTest::newRow("none stored") << ""
                                 << "" << false << false;
    QTest::newRow("both off") << "0"
                              << "0" << false << false;
    QTest::newRow("google only") << "1"
                                 << "0" << true << false;
    QTest::newRow("school only") << "0"
                                 << "1" << false << true;
    QTest::newRow("both") << "1"
                          << "1" << true << true;
}

void TestLoginForm::alternativeSignIns()
{
    QFETCH(QString, google);
    QFETCH(QString, school);
    QFETCH(bool, googleShown);
    QFETCH(bool, schoolShown);
    LoginPagoraForm form(nullptr, m_api.get());
    // Shown before the checks, because isVisible() is false for a child of a hidden window
    // whatever its own state.
    form.show();
    // The form follows the configuration that arrives while it is open.
    if (!google.isEmpty())
        pgr::PgConfig::getInstance()->setConfig(QStringLiteral("google_enabled"), google);
    if (!school.isEmpty())
        pgr::PgConfig::getInstance()->setConfig(QStringLiteral("vorsadigitale_enabled"), school);
    // Emitted by hand in place of a configuration arriving from the server; the form has to react
    // to the signal alone.
    Q_EMIT m_api->configChanged();
    Ui::LoginPagoraForm* ui = form.form();
    QCOMPARE(ui->loginGoogle->isVisible(), googleShown);
    QCOMPARE(ui->loginVsDButton->isVisible(), schoolShown);
    // The explanation goes with the school button, and "OPPURE" appears as soon as there is at
    // least one alternative to offer.
    QCOMPARE(ui->whatVsDLabel->isVisible(), schoolShown);
    QCOMPARE(ui->orLabel->isVisible(), googleShown || schoolShown);
    // Both alternatives together take the most room, so this row is the one that checks the fit.
    if (googleShown && schoolShown) {
        // Nothing cut off with all four shown.
        for (QWidget* w : std::initializer_list<QWidget*>{ui->loginGoogle, ui->loginVsDButton, ui->whatVsDLabel,
                                                          ui->supportButton}) {
            const QRect area(w->mapTo(&form, QPoint(0, 0)), w->size());
            QVERIFY2(form.rect().contains(area), qPrintable(w->objectName()));
        }
        pgr::test::saveShot(form, Globals::hdpiScreen() ? QStringLiteral("login-form-all@2x.png")
                                                        : QStringLiteral("login-form-all.png"));
    }
}

void TestLoginForm::blankFieldsSendNothing_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::newRow("nothing") << ""
                             << "";
    QTest::newRow("no password") << "mario@example.org"
                                 << "";
    // Three blanks count as no password, and the last row does the same for the e-mail.
    QTest::newRow("blank password") << "mario@example.org"
                                    << "   ";
    QTest::newRow("blank e-mail") << "  "
                                  << "pw";
}

void TestLoginForm::blankFieldsSendNothing()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    LoginPagoraForm form(nullptr, m_api.get());
    form.form()->emailField->setText(email);
    form.form()->passwordField->setText(password);
    QTest::mouseClick(form.form()->enterButton, Qt::LeftButton);
    // Gives a request sent by mistake time to reach the server before the count is read.
    QTest::qWait(50);
    QCOMPARE(signInRequests(), 0);
    QVERIFY(m_answers->boxes.isEmpty());
    // The form must not stay locked, since no answer will come to unlock it.
    QVERIFY(form.form()->enterButton->isEnabled());
    QCOMPARE(m_loginSyncs, 0);
}

// While offline, the four buttons that need the network must each show the network box and do
// nothing else: no signal to other windows, no locking and no request.
void TestLoginForm::offlineShowsNetworkBox()
{
    m_api->setOnline(false);
    LoginPagoraForm form(nullptr, m_api.get());
    pgr::PgConfig::getInstance()->setConfig(QStringLiteral("google_enabled"), 1);
    pgr::PgConfig::getInstance()->setConfig(QStringLiteral("vorsadigitale_enabled"), 1);
    // The form was built before the two settings were stored, so it is told to read them again.
    form.configChanged();
    QSignalSpy close(&form, &LoginPagoraForm::closeWindowRequested);
    QSignalSpy google(&form, &LoginPagoraForm::googleWindowRequested);
    QSignalSpy school(&form, &LoginPagoraForm::vrsdWindowRequested);
    form.form()->emailField->setText(QStringLiteral("mario@example.org"));
    form.form()->passwordField->setText(QStringLiteral("pw"));
    QTest::mouseClick(form.form()->enterButton, Qt::LeftButton);
    form.form()->loginGoogle->click();
    form.form()->loginVsDButton->click();
    form.form()->supportButton->click();
    // A list of four equal entries: one box per press, and no other operation among them.
    QCOMPARE(m_answers->operations(), QStringList(4, QStringLiteral("networkIsDownMessage")));
    QCOMPARE(m_answers->boxes.first().text,
             QStringLiteral("Per poter effettuare questa operazione devi essere connesso a Internet"));
    // Counts cannot be negative, so a sum of 0 means that none of the three signals was sent.
    QCOMPARE(close.count() + google.count() + school.count(), 0);
    QVERIFY(form.form()->enterButton->isEnabled());
    QTest::qWait(50);
    QCOMPARE(signInRequests(), 0);
}

void TestLoginForm::signIn()
{
    LoginPagoraForm form(nullptr, m_api.get());
    form.show();
    Ui::LoginPagoraForm* ui = form.form();
    ui->emailField->setText(QStringLiteral("  mario@example.org "));
    ui->passwordField->setText(QStringLiteral(" pw "));
    QSignalSpy close(&form, &LoginPagoraForm::closeWindowRequested);
    // The click is handled before this call returns, but the answer needs the event loop. The
    // checks up to close.wait() therefore see the form while it is still waiting.
    QTest::mouseClick(ui->enterButton, Qt::LeftButton);

    // Locked while the answer is awaited.
    QVERIFY(!ui->enterButton->isEnabled());
    QVERIFY(!ui->emailField->isEnabled());
    QVERIFY(!ui->passwordField->isEnabled());
    QVERIFY(!ui->loginGoogle->isEnabled());
    QVERIFY(!ui->loginVsDButton->isEnabled());
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QCOMPARE(QCoreApplication::instance()->property("login_origin").toString(), QStringLiteral("myo"));
    // The login sync starts with the press and does not wait for the server's answer.
    QCOMPARE(m_loginSyncs, 1);

    QVERIFY(close.wait());
    const QJsonObject body = m_servers->fast.last(QStringLiteral("/api/v5/sessions")).jsonBody();
    QCOMPARE(body.value(QStringLiteral("username")).toString(), QStringLiteral("mario@example.org"));
    QCOMPARE(body.value(QStringLiteral("password")).toString(), QStringLiteral("pw"));
    // By the time the form asks to be closed it is already unlocked and the wait cursor is gone.
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(ui->emailField->isEnabled());
    QCOMPARE(m_api->session()->userName(), pgr::test::standinapi::userName);
}

void TestLoginForm::anonymousSessionKeepsTheFormOpen()
{
    LoginPagoraForm form(nullptr, m_api.get());
    form.show();
    QSignalSpy close(&form, &LoginPagoraForm::closeWindowRequested);
    QVERIFY(!m_api->userIsLoggedIn());
    // A session change alone is not a sign-in. While the user is still anonymous the form must
    // neither close nor lock.
    Q_EMIT m_api->userSessionChanged();
    QCOMPARE(close.count(), 0);
    QVERIFY(form.form()->enterButton->isEnabled());
}

void TestLoginForm::returnInPasswordSignsIn()
{
    LoginPagoraForm form(nullptr, m_api.get());
    form.form()->emailField->setText(QStringLiteral("mario@example.org"));
    form.form()->passwordField->setText(QStringLiteral("pw"));
    QSignalSpy close(&form, &LoginPagoraForm::closeWindowRequested);
    QTest::keyClick(form.form()->passwordField, Qt::Key_Return);
    QVERIFY(close.wait());
    // Return must start a single sign-in, not one from the field and another from the button.
    QCOMPARE(signInRequests(), 1);
}

void TestLoginForm::refused_data()
{
    // The second row empties the e-mail field while the answer is pending, which decides whether
    // the fields are marked red.
    QTest::addColumn<bool>("emailKept");
    QTest::newRow("e-mail typed") << true;
    QTest::newRow("e-mail emptied meanwhile") << false;
}

void TestLoginForm::refused()
{
    QFETCH(bool, emailKept);
    // The refusal comes 100 ms late, so that the form is still waiting for it when the e-mail
    // field is emptied.
    m_servers->fast.answer(
        "POST", QStringLiteral("/api/v5/sessions"),
        CannedAnswer::json(QJsonObject{{QStringLiteral("error"), 1}, {QStringLiteral("message"), QStringLiteral("X")}},
                           401)
            .after(100));
    LoginPagoraForm form(nullptr, m_api.get());
    Ui::LoginPagoraForm* ui = form.form();
    // Taken before the sign-in, as the reference for a field that must stay unmarked.
    const QString fieldStyle = ui->emailField->styleSheet();
    ui->emailField->setText(QStringLiteral("mario@example.org"));
    ui->passwordField->setText(QStringLiteral("wrong"));
    QSignalSpy close(&form, &LoginPagoraForm::closeWindowRequested);
    QSignalSpy errors(m_api.get(), &ApiV5Manager::sessionError);
    QTest::mouseClick(ui->enterButton, Qt::LeftButton);
    // The field is locked by now, but that only stops the user; code can still clear it.
    if (!emailKept)
        ui->emailField->clear();
    QVERIFY(errors.wait());
    QCOMPARE(errors.first().first().toString(), QStringLiteral("X"));
    QVERIFY(ui->enterButton->isEnabled());
    QVERIFY(ui->emailField->isEnabled());
    QVERIFY(ui->passwordField->isEnabled());
    QVERIFY(ui->loginGoogle->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(close.count(), 0);
    // The typed password stays, so the user can correct it instead of starting over.
    QCOMPARE(ui->passwordField->text(), QStringLiteral("wrong"));
    if (emailKept) {
        // Fields are marked only if the e-mail is still there. With an emptied field the style
        // must be exactly what it was before.
        QVERIFY(ui->emailField->styleSheet().contains(QStringLiteral("border: 1px solid red")));
        QVERIFY(ui->passwordField->styleSheet().contains(QStringLiteral("border: 1px solid red")));
    } else {
        QCOMPARE(ui->emailField->styleSheet(), fieldStyle);
    }
    QCOMPARE(m_api->session()->userName(), QStringLiteral("anonymous"));

    // A second refusal after a second press: handled once each time.
    m_servers->fast.answer("POST", QStringLiteral("/api/v5/sessions"), CannedAnswer::empty(500));
    // Filled in again because the second row emptied it, and a blank e-mail would send nothing.
    // The password is still "wrong".
    ui->emailField->setText(QStringLiteral("mario@example.org"));
    QTest::mouseClick(ui->enterButton, Qt::LeftButton);
    // wait() returns true only for a further signal, so the first refusal recorded by the same spy
    // does not count.
    QVERIFY(errors.wait());
    QVERIFY(ui->enterButton->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
}

// The form was on show before a download began: "ACCEDI" pressed meanwhile sends
// nothing, says why, and leaves the form as it was for the user to try again once
// the download has ended.
void TestLoginForm::refusedWhileDownloadsRun()
{
    // The handler reads this variable by reference, so changing it later ends the download without
    // installing the handlers again.
    bool downloading = true;
    SyncBridge::instance()->setHandlers(
        {[](bool) {}, [this] { ++m_loginSyncs; }, [&downloading] { return downloading; }});
    LoginPagoraForm form(nullptr, m_api.get());
    form.show();
    Ui::LoginPagoraForm* ui = form.form();
    ui->emailField->setText(QStringLiteral("mario@example.org"));
    ui->passwordField->setText(QStringLiteral("pw"));
    QSignalSpy close(&form, &LoginPagoraForm::closeWindowRequested);
    QSignalSpy errors(m_api.get(), &ApiV5Manager::sessionError);
    QTest::mouseClick(ui->enterButton, Qt::LeftButton);
    // No wait is needed: the refusal is signalled during the click, before anything goes to the
    // network.
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toString(), UserStrings::OPERATION_DENIED_DURING_DOWNLOAD);
    QVERIFY(ui->enterButton->isEnabled());
    QVERIFY(ui->emailField->isEnabled());
    QVERIFY(ui->passwordField->isEnabled());
    QVERIFY(ui->loginGoogle->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
    QTest::qWait(50);
    QCOMPARE(signInRequests(), 0);
    QCOMPARE(close.count(), 0);
    QCOMPARE(m_api->session()->userName(), QStringLiteral("anonymous"));

    // Same form, same fields, nothing typed again: the second press must go through as an ordinary
    // sign-in.
    downloading = false;
    QTest::mouseClick(ui->enterButton, Qt::LeftButton);
    QVERIFY(close.wait());
    QCOMPARE(signInRequests(), 1);
    // Still the one error from the first press.
    QCOMPARE(errors.count(), 1);
    QCOMPARE(m_api->session()->userName(), pgr::test::standinapi::userName);
}

void TestLoginForm::googleAndSchoolButtons()
{
    pgr::PgConfig::getInstance()->setConfig(QStringLiteral("google_enabled"), 1);
    pgr::PgConfig::getInstance()->setConfig(QStringLiteral("vorsadigitale_enabled"), 1);
    LoginPagoraForm form(nullptr, m_api.get());
    // One list shared by the three signals, because separate spies could count them but not show
    // their order.
    QStringList order;
    connect(&form, &LoginPagoraForm::closeWindowRequested, this, [&] { order << QStringLiteral("close"); });
    connect(&form, &LoginPagoraForm::googleWindowRequested, this, [&] { order << QStringLiteral("google"); });
    connect(&form, &LoginPagoraForm::vrsdWindowRequested, this, [&] { order << QStringLiteral("school"); });
    form.form()->loginGoogle->click();
    form.form()->loginVsDButton->click();
    form.form()->closeButton->click();
    // The form asks to be closed before it asks for the Google or school window. The last "close"
    // comes from the close button.
    QCOMPARE(order, (QStringList{"close", "google", "close", "school", "close"}));
    QVERIFY(m_answers->boxes.isEmpty());
}

void TestLoginForm::supportOpensTheBrowser()
{
    LoginFormUrlCatcher catcher;
    // Redirects https addresses to the catcher, so no real browser starts during the test.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    LoginPagoraForm form(nullptr, m_api.get());
    form.form()->supportButton->click();
    // The second press is made offline and must show the network box instead of opening the
    // address.
    m_api->setOnline(false);
    form.form()->supportButton->click();
    // Unset before the checks, since a failed QCOMPARE returns from the function at once and would
    // skip this line.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // A single address after two presses: only the online one opened it.
    QCOMPARE(catcher.urls, QList<QUrl>{m_api->settings().supportUrl});
    QCOMPARE(m_answers->operations(), QStringList{QStringLiteral("networkIsDownMessage")});
}

void TestLoginForm::linksOpenTheBrowser()
{
    // The password recovery and the school platform's explanation open in the
    // system browser, also from the keyboard.
    pgr::PgConfig::getInstance()->setConfig(QStringLiteral("vorsadigitale_enabled"), 1);
    LoginFormUrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    LoginPagoraForm form(nullptr, m_api.get());
    // The school setting was stored first because whatVsDLabel is hidden without it and could not
    // be clicked.
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    for (QLabel* label : {form.form()->pswRecoveryLabel, form.form()->whatVsDLabel}) {
        // A click in the middle of the link's text.
        const int width =
            QFontMetrics(label->font()).horizontalAdvance(QTextDocumentFragment::fromHtml(label->text()).toPlainText());
        // The label may be wider than its text, so its own middle could miss the link. The text's
        // rectangle is placed as the label aligns it: text 100 wide, left-aligned in a label 300
        // wide, is clicked near x = 50, not 150. The width is measured on plain text, since the
        // HTML tags are not drawn.
        const QRect text = QStyle::alignedRect(label->layoutDirection(), label->alignment(),
                                               QSize(width, label->fontMetrics().height()), label->contentsRect());
        QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, text.center());
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // In the order of the clicks: password recovery first, then the school platform's page.
    QCOMPARE(catcher.urls, (QList<QUrl>{m_api->settings().passwordRecoveryUrl, m_api->settings().schoolLandingUrl}));
}

void TestLoginForm::reminder()
{
    ReminderWidget reminder;
    QCOMPARE(reminder.size(), QSize(100, 50));
    QCOMPARE(reminder.windowTitle(), QStringLiteral("Form"));
    auto* label = reminder.findChild<QLabel*>(QStringLiteral("label"));
    // findChild() returns null when no child has that name; stopping here keeps the next lines
    // from using a null pointer.
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("LOGIN"));
    QCOMPARE(label->font().family(), QStringLiteral("IBM Plex Sans Condensed"));
    QCOMPARE(label->font().weight(), QFont::Bold);
    QVERIFY(reminder.findChild<QFrame*>(QStringLiteral("frame")));
    QCOMPARE(reminder.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    const QPixmap triangle = reminder.triangle()->pixmap();
    QVERIFY(!triangle.isNull());
    // The normal picture is the measure in both branches.
    const QSize normal = QPixmap(QStringLiteral(":/images/left_triangle.png")).size();
    if (Globals::hdpiScreen()) {
        // The sharp picture at the size of the normal one.
        QCOMPARE(triangle.devicePixelRatio(), 2.0);
        // A pixmap's size counts image pixels. Twice the normal size at a ratio of 2 is therefore
        // drawn exactly as large as the normal picture.
        QCOMPARE(triangle.size(), normal * 2);
        QCOMPARE(reminder.triangle()->size(), normal);
    } else {
        QCOMPARE(triangle.size(), normal);
        QCOMPARE(reminder.triangle()->size(), QSize(20, 50));
    }
    pgr::test::saveShot(reminder,
                        Globals::hdpiScreen() ? QStringLiteral("reminder@2x.png") : QStringLiteral("reminder.png"));
}

int main(int argc, char** argv)
{
    // Qt reads QT_SCALE_FACTOR while the QApplication is being built, so it has to be set before
    // that. This is why main() is written out instead of using QTEST_MAIN.
    if (qEnvironmentVariableIsSet("PGR_TEST_SCALE"))
        qputenv("QT_SCALE_FACTOR", qgetenv("PGR_TEST_SCALE"));
    QApplication app(argc, argv);
    TestLoginForm test;
    // qExec() returns 0 when all tests passed, and that becomes the exit code of the program.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_loginform.moc"
