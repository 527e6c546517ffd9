#pragma once

// Answering message boxes and dialogs without a person.
//
// Every message box of AlertManager (the named operations and AlertManager::showBox)
// and every dialog of this folder (ChooseOptionDialog, TextAndPictureDialog) asks the
// installed DialogResponder first. With none installed, the real box or dialog runs
// and waits for the user; with one installed:
//
// - a box is not shown at all: the responder gets a MessageBoxRequest (operation,
//   text, format, buttons with their labels, default button, icon) and returns the
//   button "pressed"; QMessageBox::NoButton stands for Escape (or the window's close
//   button), which presses the box's escape button as on screen. The box is built
//   as for the screen and the answer pressed on it, so the caller goes on exactly as
//   if the user had pressed it. A modal box waits for its answer in a nested event
//   loop, as QMessageBox::exec() does: the responder is asked after a few turns of
//   that loop, so whatever may happen while a person reads the box (a reply ends,
//   an object deleted later goes) happens in the tests too.
// - a dialog is shown for real; right after it appears (from the event loop) the
//   responder gets a DialogRequest (kind, title, message, options, ...) and returns
//   what the user does: check an option, tick the box, press a button by its text,
//   or close the window. The dialog carries that out on its own widgets, so its
//   signals and settings behave as with a click. No answer leaves it open.
//
// In a test, install one for the test's duration:
//
//     pgr::test::ScriptedResponder answers;          // tests/support/scriptedresponder.h
//     answers.answerNext(QMessageBox::Yes);            // the next box: "Si"
//     QVERIFY(AlertManager::askYesOrNoQuestion("Va bene?"));
//     QCOMPARE(answers.boxes.last().operation, "askYesOrNoQuestion");
//
// or derive from DialogResponder and call DialogResponder::install(this) /
// install(nullptr). The responder is process-wide and used on the GUI thread only.

#include <QMap>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QDialog;
class QWidget;

// One message box as the program asks for it.
struct MessageBoxRequest
{
    // The AlertManager operation ("askYesOrNoQuestion", ...) or, for a box built by a
    // screen through AlertManager::showBox, a name the screen gives it.
    QString operation;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    // QMessageBox::NoButton: Qt's single OK button.
    QMessageBox::StandardButtons buttons = QMessageBox::NoButton;
    // Buttons relabelled ("Si" on Yes ...); the others keep Qt's own label.
    QMap<QMessageBox::StandardButton, QString> labels;
    // NoButton: Qt's choice.
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    // The button Escape and the window's close button press; NoButton: Qt's choice.
    QMessageBox::StandardButton escapeButton = QMessageBox::NoButton;
    // Resource path of the icon picture; empty: no icon. With icon2x the picture is
    // loaded through get2xPixmap (its "@2x" file on high-density screens).
    QString iconPath;
    bool icon2x = true;
    QString title;
    QString styleSheet;
    QWidget* parent = nullptr;
    // False: shown without blocking and on top; it deletes itself when closed and the
    // call returns at once (answering such a box changes nothing).
    bool modal = true;

    // The picture the box shows (null without an icon).
    QPixmap loadIcon() const;
};

// A dialog of this folder that has just been shown.
struct DialogRequest
{
    QString kind; // "ChooseOptionDialog", "TextAndPictureDialog" or "ErrorFormDialog"
    QString title;
    QString message;
    QStringList options; // the option labels, in order (choice dialog; the crash report: its buttons)
    QString type;        // the type given to the picture dialog ("adopted", ...)
    bool checkBoxShown = false;
    QString picture; // the picture's path (picture dialog)
    QPointer<QDialog> dialog;

    // A request for `dialog`, with its kind, its window title and its message.
    static DialogRequest of(QDialog* dialog, const QString& kind, const QString& message);
};

// What the user does with a dialog, in this order: check the option at `option`,
// tick the box, type `texts` into the dialog's text boxes (in the order the dialog
// gives them; the crash report's description and e-mail), then press the button whose text is `button` ("Conferma",
// "Annulla", "Chiudi"), or, when `button` is empty, close the window with its close
// button.
struct DialogAnswer
{
    int option = -1;
    bool tick = false;
    QString button;
    QStringList texts;
};

class DialogResponder
{
public:
    virtual ~DialogResponder();

    // Installs `responder` (null: back to the real boxes and dialogs).
    static void install(DialogResponder* responder);
    static DialogResponder* current();

    virtual QMessageBox::StandardButton answerBox(const MessageBoxRequest& box) = 0;
    // No answer: the dialog stays open as it is.
    virtual std::optional<DialogAnswer> answerDialog(const DialogRequest& dialog)
    {
        Q_UNUSED(dialog);
        return std::nullopt;
    }

    // For the dialogs of this folder, from their showEvent: when a responder is
    // installed, asks it from the event loop (once the dialog is on screen) and
    // carries out its answer, unless the dialog is gone by then: `choose` checks
    // the option and ticks the box, then the button named by the answer is pressed
    // (or the window closed).
    static void dialogShown(const DialogRequest& request, const std::function<void(const DialogAnswer&)>& choose);
};
