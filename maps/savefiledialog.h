#pragma once

#include <QString>

#include <functional>

class QWidget;

// The save-file dialog of the maps and boards, answerable by tests: an installed
// chooser answers instead of the platform's dialog.
class SaveFileDialog
{
public:
    using Chooser =
        std::function<QString(QWidget* parent, const QString& title, const QString& folder, const QString& filter)>;

    // The path the user chose; empty when the dialog was cancelled or `parent` was
    // deleted while it asked (callers check their own pointer after). It opens in `folder`.
    static QString choose(QWidget* parent, const QString& title, const QString& folder, const QString& filter);
    // The user's desktop folder, where these dialogs open.
    static QString desktopFolder();
    // An empty chooser goes back to the platform's dialog.
    static void setChooser(Chooser chooser);
};
