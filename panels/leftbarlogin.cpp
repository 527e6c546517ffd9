// The left bar's sign-in parts: the sign-in form, the Google and school-platform
// windows and the "LOGIN" reminder beside the user button.

#include "account/apiv5manager.h"
#include "account/logingooglewindow.h"
#include "account/loginpagoraform.h"
#include "account/loginvrsdwindow.h"
#include "account/loginwebview.h"
#include "account/reminderwidget.h"
#include "foundation/globals.h"
#include "panels/leftbarwidget.h"
#include "panels/panelslog.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>

void LeftBarWidget::checkLoginWindow()
{
    if (!Globals::apiManager || Globals::dvdMode)
        return;
    const QWidget* page = this->page();
    // Only while the bookshelf is the page on show: a user who has gone on to a book
    // before the check came (a busy machine) gets no form over it.
    if (Globals::apiManager->lastUser() == QLatin1String("anonymous") && page &&
        page->objectName() == QLatin1String("QmlBookshelf") && page->isVisibleTo(page->window()))
        initLoginform();
}

// One sign-in form at a time: asked again (the check after start-up, the user
// button), the form on screen comes to the front.
void LeftBarWidget::initLoginform()
{
    if (m_loginForm) {
        m_loginForm->show();
        m_loginForm->raise();
        return;
    }
    auto* form = new LoginPagoraForm(hostWidget());
    m_loginForm = form;
    form->hide();
    connect(form, &LoginPagoraForm::googleWindowRequested, this, &LeftBarWidget::on_googleWindowRequested);
    connect(form, &LoginPagoraForm::vrsdWindowRequested, this, &LeftBarWidget::on_vorsaDgtWindowRequested);
    connect(form, &LoginPagoraForm::closeWindowRequested, this, &LeftBarWidget::on_closeLoginWindow);
    form->show();
    form->raise();
    // Centred on the first screen.
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (!screens.isEmpty()) {
        const QRect screen = screens.first()->geometry();
        form->move(screen.width() / 2 - form->width() / 2, screen.height() / 2 - form->height() / 2);
    }
}

void LeftBarWidget::on_googleWindowRequested()
{
    const QWidget* origin = qobject_cast<QWidget*>(sender());
    const QPoint at = origin ? origin->pos() : QPoint();
    auto* window = new LoginGoogleWindow(hostWidget());
    window->show();
    window->move(at.x() - 100, at.y() - 100);
    connect(window, &LoginGoogleWindow::closeGoogleWindowRequested, this,
            &LeftBarWidget::on_closeExtraLoginWindowRequested);
}

void LeftBarWidget::on_vorsaDgtWindowRequested()
{
    const QWidget* origin = qobject_cast<QWidget*>(sender());
    const QPoint at = origin ? origin->pos() : QPoint();
    auto* window = new LoginVrsdWindow(hostWidget());
    window->show();
    window->move(at.x() - 100, at.y() - 100);
    qCDebug(lcPanels) << "loginpos" << QPoint(at.x() - 100, at.y() - 100) << QPoint(at.x() - 100, at.y() + 100);
    connect(window, &LoginVrsdWindow::closeVRSDWindowRequested, this,
            &LeftBarWidget::on_closeExtraLoginWindowRequested);
}

void LeftBarWidget::on_closeExtraLoginWindowRequested()
{
    if (auto* window = qobject_cast<QWidget*>(sender())) {
        window->hide();
        window->deleteLater();
    }
}

void LeftBarWidget::on_closeLoginWindow()
{
    if (!m_loginForm)
        return;
    m_loginForm->hide();
    m_loginForm->deleteLater();
    m_loginForm = nullptr;
}

void LeftBarWidget::showLoginReminder()
{
    m_reminderWanted = true;
    positionLoginReminder();
}

void LeftBarWidget::positionLoginReminder()
{
    if (Globals::dvdMode || !m_reminderWanted || !m_reminder)
        return;
    if (Globals::apiManager && Globals::apiManager->userIsLoggedIn())
        return;
    // Beside the user button, below the menu bar when there is one.
    m_reminder->move(50, topOffset() + 5);
    m_reminder->show();
    m_reminder->raise();
}

void LeftBarWidget::on_flipbarClose()
{
    // The user menu closes on every change of session, the start-up's anonymous
    // one included: the sign-in form the user may be typing in stays.
    closeAllButSignIn();
    positionLoginReminder();
}

void LeftBarWidget::on_loginClosed()
{
    positionLoginReminder();
}
