#pragma once

#include <QString>

#include <functional>

class QWidget;

// The open-file dialog of the panels, answerable by tests: an installed opener
// answers instead of the platform's dialog.
class PanelFileDialog
{
public:
    using Opener = std::function<QString(QWidget* parent, const QString& title, const QString& folder,
                                         const QString& filter)>;

    // The path the user picked; empty when the dialog was cancelled.
    static QString openFile(QWidget* parent, const QString& title, const QString& folder, const QString& filter);
    // Null: back to the platform's dialog.
    static void setOpener(Opener opener);
};
