#include "dialogs/alertmanager.h"

#include "dialogs/dialogslog.h"
#include "foundation/userstrings.h"
#include "guards/guardedtextdocument.h"
#include "library/apiclient.h"

#include <QAbstractButton>
#include <QDebug>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <memory>

const QString AlertManager::iconPath = QStringLiteral(":/images/pagora_icon_72x72.png");

MessageBoxRequest AlertManager::request(const QString& operation, const QString& text)
{
    MessageBoxRequest box;
    box.operation = operation;
    box.text = text;
    box.iconPath = iconPath;
    return box;
}

MessageBoxRequest AlertManager::question(const QString& operation, const QString& text, const QString& yesLabel,
                                         const QString& noLabel, Qt::TextFormat format)
{
    MessageBoxRequest box = request(operation, text);
    box.format = format;
    box.buttons = QMessageBox::Yes | QMessageBox::No;
    box.defaultButton = QMessageBox::No;
    box.labels.insert(QMessageBox::Yes, yesLabel);
    if (!noLabel.isEmpty())
        box.labels.insert(QMessageBox::No, noLabel);
    return box;
}

namespace {

QMessageBox* alertBuildBox(const MessageBoxRequest& request, QWidget* parent)
{
    auto* box = new QMessageBox(parent);
    if (!request.title.isEmpty())
        box->setWindowTitle(request.title);
    if (!request.styleSheet.isEmpty())
        box->setStyleSheet(request.styleSheet);
    box->setTextFormat(request.format);
    // A text may carry words from outside (a server's answer, a book's name): what
    // their markup names is never read, no file is.
    box->setText(pgr::GuardedTextDocument::shownText(request.text, request.format));
    const QPixmap icon = request.loadIcon();
    if (!icon.isNull())
        box->setIconPixmap(icon);
    // Qt's single OK button, set at once so that an answer can press it before the
    // box is shown.
    box->setStandardButtons(request.buttons == QMessageBox::NoButton ? QMessageBox::Ok : request.buttons);
    for (auto it = request.labels.cbegin(); it != request.labels.cend(); ++it) {
        if (QAbstractButton* button = box->button(it.key()))
            button->setText(it.value());
    }
    if (request.defaultButton != QMessageBox::NoButton)
        box->setDefaultButton(request.defaultButton);
    if (request.escapeButton != QMessageBox::NoButton)
        box->setEscapeButton(request.escapeButton);
    return box;
}

bool alertConfirm(const QString& operation, const QString& text)
{
    return AlertManager::showBox(AlertManager::question(operation, text, QStringLiteral("Procedi"),
                                                        QStringLiteral("Annulla"), Qt::RichText)) == QMessageBox::Yes;
}

bool alertYesOrNo(const QString& operation, const QString& text)
{
    return AlertManager::showBox(AlertManager::question(operation, text, QStringLiteral("Si"))) == QMessageBox::Yes;
}

void alertInform(const QString& operation, const QString& text, Qt::TextFormat format = Qt::AutoText,
                 bool icon2x = true)
{
    MessageBoxRequest box = AlertManager::request(operation, text);
    box.format = format;
    box.icon2x = icon2x;
    AlertManager::showBox(box);
}

// The button Escape presses, found as Qt finds it when the box is shown: its Cancel
// button, its only button, else its one reject or (failing that) its one "no" button.
QAbstractButton* alertEscapeButton(QMessageBox* box)
{
    if (box->escapeButton())
        return box->escapeButton();
    if (QAbstractButton* cancel = box->button(QMessageBox::Cancel))
        return cancel;
    const QList<QAbstractButton*> buttons = box->buttons();
    if (buttons.size() == 1)
        return buttons.first();
    for (QMessageBox::ButtonRole role : {QMessageBox::RejectRole, QMessageBox::NoRole}) {
        QAbstractButton* found = nullptr;
        int count = 0;
        for (QAbstractButton* button : buttons) {
            if (box->buttonRole(button) == role) {
                found = button;
                ++count;
            }
        }
        if (count == 1)
            return found;
        if (count > 1)
            return nullptr;
    }
    return nullptr;
}

// Presses `answer` on a box that is not on screen, the way the user would: a button
// it does not have counts as Escape, which presses the box's escape button (No on a
// question, OK on a notice) exactly as on screen.
QMessageBox::StandardButton alertPress(QMessageBox* box, QMessageBox::StandardButton answer)
{
    QAbstractButton* button = answer == QMessageBox::NoButton ? nullptr : box->button(answer);
    if (answer != QMessageBox::NoButton && !button)
        qCWarning(lcDialogs) << "answer" << answer << "is not a button of the box" << box->text();
    if (!button)
        button = alertEscapeButton(box);
    if (!button) {
        qCWarning(lcDialogs) << "Escape does not close the box" << box->text();
        return QMessageBox::NoButton;
    }
    button->click();
    QAbstractButton* clicked = box->clickedButton();
    return clicked ? box->standardButton(clicked) : QMessageBox::NoButton;
}

// The turns of its event loop an answered box waits before the answer: what was
// already under way when it opened (a reply's end, a deferred deletion) runs
// meanwhile, as it does while a person reads a box.
constexpr int alertAnswerTurns = 3;

// A modal box answered by the responder waits in a nested event loop as
// QMessageBox::exec() does, so that a caller who touches an object the loop may
// have deleted fails in its tests as it would on screen.
QMessageBox::StandardButton alertAnswerInLoop(QMessageBox* box, const MessageBoxRequest& request,
                                              DialogResponder* responder)
{
    QEventLoop loop;
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    int turns = 0;
    std::function<void()> turn;
    turn = [&] {
        if (++turns < alertAnswerTurns) {
            QTimer::singleShot(0, &loop, turn);
            return;
        }
        // The responder may have gone while the loop ran (its test ended).
        if (DialogResponder::current() == responder)
            answer = alertPress(box, responder->answerBox(request));
        else
            answer = alertPress(box, QMessageBox::NoButton);
        loop.quit();
    };
    QTimer::singleShot(0, &loop, turn);
    loop.exec(QEventLoop::DialogExec);
    return answer;
}

} // namespace

QMessageBox::StandardButton AlertManager::showBox(const MessageBoxRequest& request)
{
    if (DialogResponder* responder = DialogResponder::current()) {
        std::unique_ptr<QMessageBox> box(alertBuildBox(request, nullptr));
        if (!request.modal) {
            alertPress(box.get(), responder->answerBox(request));
            return QMessageBox::NoButton;
        }
        return alertAnswerInLoop(box.get(), request, responder);
    }
    if (!request.modal) {
        QMessageBox* box = alertBuildBox(request, request.parent);
        box->setWindowFlags(Qt::WindowStaysOnTopHint);
        // Pressing its button or closing the window ends it either way.
        QObject::connect(box, &QDialog::finished, box, &QObject::deleteLater);
        box->show();
        return QMessageBox::NoButton;
    }
    QMessageBox* box = alertBuildBox(request, request.parent);
    QPointer<QMessageBox> guard(box);
    box->exec();
    // The parent may have taken the box with it while the nested loop ran.
    if (!guard)
        return QMessageBox::NoButton;
    QAbstractButton* clicked = box->clickedButton();
    const QMessageBox::StandardButton answer = clicked ? box->standardButton(clicked) : QMessageBox::NoButton;
    delete box;
    return answer;
}

bool AlertManager::askConfirmationToProceed(const QString& text)
{
    return alertConfirm(QStringLiteral("askConfirmationToProceed"), text);
}

bool AlertManager::askForUpdateResource()
{
    return alertConfirm(QStringLiteral("askForUpdateResource"), UserStrings::ASK_FOR_UPDATE_RESOURCE_MESSAGE);
}

bool AlertManager::askToRestartApplication()
{
    return alertConfirm(QStringLiteral("askToRestartApplication"), UserStrings::RESTART_MESSAGE);
}

bool AlertManager::askYesOrNoQuestion(const QString& text)
{
    return alertYesOrNo(QStringLiteral("askYesOrNoQuestion"), text);
}

bool AlertManager::askForDownload()
{
    return alertYesOrNo(QStringLiteral("askForDownload"), UserStrings::ASK_FOR_DOWNLOAD_MESSAGE);
}

bool AlertManager::showBookFormatChangeMessage()
{
    return alertYesOrNo(QStringLiteral("showBookFormatChangeMessage"), UserStrings::BOOK_FORMAT_CHANGED_MESSAGE);
}

void AlertManager::showCustomError(const QString& text)
{
    alertInform(QStringLiteral("showCustomError"), text);
}

void AlertManager::networkIsDownMessage()
{
    alertInform(QStringLiteral("networkIsDownMessage"), UserStrings::OPERATION_OFFLINE_MESSAGE);
}

void AlertManager::appIsWaitingForSync()
{
    MessageBoxRequest box = request(QStringLiteral("appIsWaitingForSync"), UserStrings::APP_IS_WAITING_FOR_SYNC);
    box.modal = false;
    showBox(box);
}

void AlertManager::waitingSyncOrOnline()
{
    ApiClient* client = ApiClient::instance();
    if (client && client->online())
        appIsWaitingForSync();
    else
        networkIsDownMessage();
}

void AlertManager::contentCantBeOpen()
{
    alertInform(QStringLiteral("contentCantBeOpen"), UserStrings::CONTENT_CANT_BE_OPENED_MESSAGE, Qt::RichText, false);
}

void AlertManager::openUnsupportedContent()
{
    alertInform(QStringLiteral("openUnsupportedContent"), UserStrings::UNSUPPORTED_CONTENT_MESSAGE, Qt::RichText,
                false);
}

void AlertManager::resourceIsReadOnly()
{
    alertInform(QStringLiteral("resourceIsReadOnly"), UserStrings::READ_ONLY_RESOURCE_MESSAGE);
}

void AlertManager::resourceNotFound()
{
    alertInform(QStringLiteral("resourceNotFound"), UserStrings::RESOURCE_NOT_FOUND_MESSAGE);
}

void AlertManager::showWaitMessage()
{
    alertInform(QStringLiteral("showWaitMessage"), UserStrings::RESOURCE_STILL_DOWNLOADING_MESSAGE);
}

void AlertManager::showFlashEOLResourceError()
{
    alertInform(QStringLiteral("showFlashEOLResourceError"), UserStrings::FLASH_EOL_RESOURCE_ERROR_MESSAGE);
}

void AlertManager::showVersionUnsupportedByAppMessage()
{
    alertInform(QStringLiteral("showVersionUnsupportedByAppMessage"), UserStrings::UNSUPPORTED_VERSION_BY_APP_MESSAGE);
}
