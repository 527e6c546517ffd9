#pragma once

#include "dialogs/dialogresponder.h"

#include <QMessageBox>
#include <QString>

// The small Italian message and question boxes that many screens share. Each box
// is a standard Qt message box without parent carrying the program's 72 x 72 icon;
// questions relabel their buttons and default to No, so Enter answers no.
//
// Every box goes through the installed DialogResponder when there is one (see
// dialogs/dialogresponder.h), which is how tests answer them. Screens that need a box
// of their own (another text, a parent, a style sheet) build a MessageBoxRequest and
// call showBox(), never a bare QMessageBox, so that their tests can answer it too.
class AlertManager
{
public:
    AlertManager() = default;

    static bool askConfirmationToProceed(const QString& text);
    static bool askForUpdateResource();
    static bool askToRestartApplication();
    static bool askYesOrNoQuestion(const QString& text);
    static bool askForDownload();
    static bool showBookFormatChangeMessage();

    static void showCustomError(const QString& text);
    static void networkIsDownMessage();
    // Shown without blocking and on top; returns at once. Each call adds a box.
    static void appIsWaitingForSync();
    // The sync notice when the REST client is online, else the offline notice.
    static void waitingSyncOrOnline();
    static void contentCantBeOpen();
    static void openUnsupportedContent();
    static void resourceIsReadOnly();
    static void resourceNotFound();
    static void showWaitMessage();
    static void showFlashEOLResourceError();
    static void showVersionUnsupportedByAppMessage();

    // Shows `box` (or hands it to the responder) and returns the button pressed;
    // Escape and the window's close button press the box's escape button (No on a
    // question, OK on a notice). NoButton for a box that does not block, and when
    // the box's parent went away while it was open.
    static QMessageBox::StandardButton showBox(const MessageBoxRequest& box);

    // The request every operation above starts from: `operation`, `text` and the
    // program's icon ("@2x" on high-density screens). Screens start theirs from it.
    static MessageBoxRequest request(const QString& operation, const QString& text);
    // A question started from request(): Yes and No, No by default, Yes (and No when
    // `noLabel` is given) relabelled.
    static MessageBoxRequest question(const QString& operation, const QString& text, const QString& yesLabel,
                                      const QString& noLabel = QString(), Qt::TextFormat format = Qt::AutoText);
    static const QString iconPath;
};
