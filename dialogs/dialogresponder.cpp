/*
 * Keeps the one process-wide DialogResponder and lets it answer dialogs in place of a user. A
 * dialog's showEvent builds a request with DialogRequest::of() and passes it to dialogShown(),
 * which asks the responder from the event loop. The dialog's own callback applies the choice
 * first, and dialogPress() then presses the button or closes the window.
 */
#include "dialogs/dialogresponder.h"

#include "foundation/uihelpers.h"
#include "dialogs/dialogslog.h"

#include <QAbstractButton>
#include <QDebug>
#include <QDialog>
#include <QTimer>

QPixmap MessageBoxRequest::loadIcon() const
{
    // The null pixmap tells the box builder to set no icon.
    if (iconPath.isEmpty())
        return {};
    return icon2x ? get2xPixmap(iconPath) : QPixmap(iconPath);
}

namespace {
DialogResponder*& dialogResponderSlot()
{
    static DialogResponder* responder = nullptr;
    return responder;
}
} // namespace

DialogResponder::~DialogResponder()
{
    // Clears the slot only if it still holds this object, so destroying an earlier responder
    // doesn't remove one installed after it.
    if (dialogResponderSlot() == this)
        dialogResponderSlot() = nullptr;
}

void DialogResponder::install(DialogResponder* responder)
{
    dialogResponderSlot() = responder;
}

DialogResponder* DialogResponder::current()
{
    return dialogResponderSlot();
}

DialogRequest DialogRequest::of(QDialog* dialog, const QString& kind, const QString& message)
{
    DialogRequest request;
    request.kind = kind;
    request.title = dialog->windowTitle();
    request.message = message;
    request.dialog = dialog;
    return request;
}

namespace {
void dialogPress(QDialog* dialog, const QString& text)
{
    if (text.isEmpty()) {
        dialog->close();
        return;
    }
    // The answer's text must come without "&", since only the button's label is stripped of it;
    // hidden buttons don't count.
    const QList<QAbstractButton*> buttons = dialog->findChildren<QAbstractButton*>();
    for (QAbstractButton* button : buttons) {
        // A standard button's label carries its mnemonic ("&No").
        if (QString(button->text()).remove(QLatin1Char('&')) == text && button->isVisible()) {
            button->click();
            // Stops at the first match, as the click may have closed the dialog.
            return;
        }
    }
    qCWarning(lcDialogs) << "the dialog" << dialog->objectName() << "has no button" << text;
}
} // namespace

void DialogResponder::dialogShown(const DialogRequest& request, const std::function<void(const DialogAnswer&)>& choose)
{
    if (!current() || !request.dialog)
        return;
    // Answered from the event loop: a dialog closed from inside its own showEvent (or
    // before exec() has started its loop) would leave exec() waiting for ever.
    QTimer::singleShot(0, request.dialog.data(), [request, choose] {
        // Looked up again because the responder may have been removed or replaced since the timer
        // was set.
        DialogResponder* responder = current();
        if (!responder || !request.dialog)
            return;
        const std::optional<DialogAnswer> answer = responder->answerDialog(request);
        if (!answer || !request.dialog)
            return;
        // Runs before the press, since confirming reads the option checked at that moment.
        choose(*answer);
        if (request.dialog)
            dialogPress(request.dialog, answer->button);
    });
}
