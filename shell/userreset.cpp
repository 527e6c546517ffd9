/*
 * Resets one user behind a splash: shows it, deletes the common files and then the user's folder,
 * and takes the splash away. The work runs in the calling thread between show() and hide(), so the
 * function returns only after both deletions have been tried.
 */
#include "shell/userreset.h"

#include "foundation/resourcemanager.h"
#include "foundation/timeit.h"
#include "foundation/uihelpers.h"
#include "foundation/userstrings.h"
#include "dialogs/alertmanager.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

pgrSplashScreen::pgrSplashScreen(const QPixmap& pixmap, Qt::WindowFlags flags) : QSplashScreen(pixmap, flags) {}

// Leaves out the call to the base class, whose handler hides the splash on a click.
void pgrSplashScreen::mousePressEvent(QMouseEvent* event)
{
    Q_UNUSED(event);
}

void showSplashAndResetApp(QString user)
{
    auto* splash = new pgrSplashScreen();
    QApplication::setActiveWindow(splash);
    splash->setWindowFlags(splash->windowFlags() | Qt::WindowStaysOnTopHint);
    splash->setFixedSize(400, 300);
    splash->setPixmap(get2xPixmap(QStringLiteral(":/images/white_rect_400x300.png")));

    auto* layout = new QVBoxLayout(splash);
    layout->setAlignment(Qt::AlignCenter);
    auto* label = new QLabel(QStringLiteral("Reset dell'applicazione in corso..."), splash);
    QFont font = label->font();
    font.setPointSize(24);
    font.setWeight(QFont::Bold);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    splash->show();

    delay(200);

    const pgr::ResourceManager folders;
    folders.removeCommonFiles();
    if (!folders.removeUserFolder(user)) {
        MessageBoxRequest box =
            AlertManager::request(QStringLiteral("resetUserFolderFailed"), UserStrings::ERROR_RESETTING_USER_FOLDER);
        box.buttons = QMessageBox::Ok;
        AlertManager::showBox(box);
    }

    // deleteLater() acts only once an event loop runs, so hide() removes the splash from the
    // screen first.
    splash->hide();
    label->deleteLater();
    splash->deleteLater();
}
