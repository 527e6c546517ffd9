/*
 * Runs the e-mail and password sign-in form and hands the other sign-ins to its owner through
 * signals. A submit checks the fields and the connection, locks the form and passes the
 * credentials to the REST client, whose signals later unlock it through on_loginSuccess() or
 * on_loginError(). The lock and the application-wide wait cursor go together in formManager(), and
 * the destructor takes the cursor back if the form goes first. The server's configuration decides
 * which alternative sign-ins are visible, at construction and again at each change.
 */
#include "account/loginpagoraform.h"

#include "account/accountlog.h"
#include "account/apiv5manager.h"
#include "account/syncbridge.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "foundation/settingskeys.h"
#include "foundation/uihelpers.h"
#include "dialogs/alertmanager.h"
#include "ui_loginpagoraform.h"

#include <QApplication>
#include <QDebug>
#include <QDesktopServices>

namespace {

const QString kLoginErrorStyle =
    QStringLiteral("QLineEdit {padding:5px; border: 1px solid red; background:#f2f2f2; color:#4a4a4a; }");

// `text` goes in as HTML, so an entity such as &#232; shows as è; the address is escaped, so a "&"
// in its query becomes "&amp;" inside the attribute. Both are filled in by a single arg() call:
// with chained calls, a percent code of the address such as %20 could be taken for a place marker.
QString loginFormLink(const QUrl& target, const QString& text)
{
    return QStringLiteral("<a href=\"%1\" style=\"color:#969696;\">%2</a>")
        .arg(target.toString(QUrl::FullyEncoded).toHtmlEscaped(), text);
}

} // namespace

LoginPagoraForm::LoginPagoraForm(QWidget* parent, ApiV5Manager* api)
    : QWidget(parent), m_ui(std::make_unique<Ui::LoginPagoraForm>()), m_api(api ? api : Globals::apiManager)
{
    // Besides building the widgets, setupUi() connects the slots named on_<object>_<signal> by
    // name, which is why no connect() for the buttons appears here. Renaming a widget or such a
    // slot breaks its link without a compile error.
    m_ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setFixedSize(729, 500);

    m_ui->title->setFont(getPgrCondensedBoldFont(14));
    m_ui->enterAccountLabel->setFont(getPgrCondensedBoldFont(14));
    m_ui->emailField->setFont(getPgrRegularFont(13));
    m_ui->passwordField->setFont(getPgrRegularFont(13));
    m_ui->enterButton->setFont(getPgrCondensedBoldFont(14));
    m_ui->pswRecoveryLabel->setFont(getPgrRegularFont(13));
    m_ui->orLabel->setFont(getPgrCondensedBoldFont(14));
    m_ui->loginGoogle->setFont(getPgrCondensedBoldFont(10));
    m_ui->loginVsDButton->setFont(getPgrCondensedBoldFont(10));
    m_ui->supportButton->setFont(getPgrRegularFont(13));
    m_ui->whatVsDLabel->setFont(getPgrRegularFont(13));

    // Without a client the links still get their addresses, from the build's settings.
    const ApiSettings settings = m_api ? m_api->settings() : ApiSettings::fromBuild();
    for (QLabel* label : {m_ui->pswRecoveryLabel, m_ui->whatVsDLabel}) {
        label->setTextFormat(Qt::RichText);
        label->setTextInteractionFlags(Qt::TextBrowserInteraction);
        // The label opens a clicked link in the system's browser by itself, so no slot handles it.
        label->setOpenExternalLinks(true);
    }
    m_ui->pswRecoveryLabel->setText(
        loginFormLink(settings.passwordRecoveryUrl, QStringLiteral("Hai dimenticato la password?")));
    m_ui->whatVsDLabel->setText(
        loginFormLink(settings.schoolLandingUrl, QStringLiteral("Che cosa &#232; Vorsa Digitale?")));

    if (m_api) {
        connect(m_api, &ApiV5Manager::userSessionChanged, this, &LoginPagoraForm::on_loginSuccess);
        connect(m_api, &ApiV5Manager::configChanged, this, &LoginPagoraForm::configChanged);
    }
    // The signal only reports later changes; this call sets the visibility for the configuration
    // already stored.
    configChanged();

    if (Globals::hdpiScreen()) {
        m_ui->label_4->setStyleSheet(QStringLiteral("padding-top:15px;"));
        QPixmap logo(QStringLiteral(":/images/LogoMyO_1@2x.png"));
        // At ratio 2 the image takes half its pixel size in the layout: 200 pixels cover 100
        // units.
        logo.setDevicePixelRatio(2.0);
        m_ui->label_4->setPixmap(logo);
    }
}

LoginPagoraForm::~LoginPagoraForm()
{
    // The cursor override belongs to the application and would outlive a form destroyed while its
    // sign-in still runs.
    if (m_waitCursor)
        QApplication::restoreOverrideCursor();
}

// A key that is missing reads as 0 and hides its sign-in; only the value 1 shows it. The "or"
// label needs at least one of the two.
void LoginPagoraForm::configChanged()
{
    pgr::PgConfig* config = pgr::PgConfig::getInstance();
    const bool school = config->findOne(pgr::keys::vorsadigitaleEnabled, 0) == 1;
    const bool google = config->findOne(pgr::keys::googleEnabled, 0) == 1;
    m_ui->loginVsDButton->setVisible(school);
    m_ui->orLabel->setVisible(school || google);
    m_ui->whatVsDLabel->setVisible(school);
    m_ui->loginGoogle->setVisible(google);
}

void LoginPagoraForm::on_enterButton_clicked()
{
    // Text of spaces alone counts as empty, and the submit then ends without a message.
    const QString email = m_ui->emailField->text().trimmed();
    const QString password = m_ui->passwordField->text().trimmed();
    if (email.isEmpty() || password.isEmpty())
        return;
    if (!m_api || !m_api->online()) {
        AlertManager::networkIsDownMessage();
        return;
    }
    // formManager() does not touch this button, so it is disabled here and enabled again in
    // on_loginError().
    m_ui->enterButton->setEnabled(false);
    // One connection, however many times the button is pressed; made first, with
    // the form locked, since a sign-in refused at once (downloads still run)
    // reports its error before loginUser() returns.
    connect(m_api, &ApiV5Manager::sessionError, this, &LoginPagoraForm::on_loginError, Qt::UniqueConnection);
    formManager(false);
    SyncBridge::instance()->loginSync();
    // Set before loginUser(), which may report its outcome before it returns. The school-platform
    // window sets the same property to its own value.
    QCoreApplication::instance()->setProperty("login_origin", QStringLiteral("myo"));
    m_api->loginUser(email, password);
}

void LoginPagoraForm::formManager(bool enabled)
{
    // The wait cursor is set once and taken back once, so that it never
    // stays behind over the whole program.
    if (!enabled && !m_waitCursor) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_waitCursor = true;
    } else if (enabled && m_waitCursor) {
        QApplication::restoreOverrideCursor();
        m_waitCursor = false;
    }
    m_ui->emailField->setEnabled(enabled);
    m_ui->passwordField->setEnabled(enabled);
    m_ui->loginVsDButton->setEnabled(enabled);
    m_ui->loginGoogle->setEnabled(enabled);
}

void LoginPagoraForm::on_loginSuccess()
{
    // Only a signed-in user closes the form: an anonymous session settling (the
    // start-up's, late on a slow machine) leaves it to the user typing in it.
    if (m_api && !m_api->userIsLoggedIn())
        return;
    formManager(true);
    Q_EMIT closeWindowRequested();
}

void LoginPagoraForm::on_loginError(QString message)
{
    // The main window shows the message. None comes when the sign-in was given up for
    // a window that stays open: the typed credentials are not at fault then.
    m_ui->enterButton->setEnabled(true);
    formManager(true);
    if (!message.isEmpty() && !m_ui->emailField->text().isEmpty()) {
        m_ui->emailField->setStyleSheet(kLoginErrorStyle);
        m_ui->passwordField->setStyleSheet(kLoginErrorStyle);
    }
}

void LoginPagoraForm::on_emailField_returnPressed()
{
    on_enterButton_clicked();
}

void LoginPagoraForm::on_passwordField_returnPressed()
{
    on_enterButton_clicked();
}

// Stays usable while the form is locked, and does not itself cancel a running sign-in.
void LoginPagoraForm::on_closeButton_clicked()
{
    Q_EMIT closeWindowRequested();
}

void LoginPagoraForm::on_loginGoogle_clicked()
{
    // Checked before any signal, so that offline the form stays open instead of giving way to a
    // window that could not load.
    if (!m_api || !m_api->online()) {
        AlertManager::networkIsDownMessage();
        return;
    }
    Q_EMIT closeWindowRequested();
    Q_EMIT googleWindowRequested();
}

void LoginPagoraForm::on_loginVsDButton_clicked()
{
    if (!m_api || !m_api->online()) {
        AlertManager::networkIsDownMessage();
        return;
    }
    Q_EMIT closeWindowRequested();
    Q_EMIT vrsdWindowRequested();
    qCInfo(lcAccount) << "Vorsa Digitale Clicked";
}

void LoginPagoraForm::on_supportButton_clicked()
{
    if (!m_api || !m_api->online()) {
        AlertManager::networkIsDownMessage();
        return;
    }
    qCInfo(lcAccount) << "Clicked support button";
    // Opens outside the program, and the form stays as it is.
    QDesktopServices::openUrl(m_api->settings().supportUrl);
}
