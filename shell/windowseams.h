#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// What a person or the system answers for the main window's menus: the save and
// open dialogs of the user-data export and import, and the launcher that starts
// the program again after a complete reset. Tests install their own; an empty one
// goes back to the platform's.
namespace WindowSeams {

using FileChooser = std::function<QString(QWidget* parent, const QString& caption, const QString& filter)>;
// Starts `program` detached with `arguments`; false when it could not be started.
using Launcher = std::function<bool(const QString& program, const QStringList& arguments)>;

void setSaveChooser(FileChooser chooser);
void setOpenChooser(FileChooser chooser);
void setLauncher(Launcher launcher);

// The file name chosen; empty when the dialog was cancelled.
QString chooseSaveFile(QWidget* parent, const QString& caption, const QString& filter);
QString chooseOpenFile(QWidget* parent, const QString& caption, const QString& filter);
bool launch(const QString& program, const QStringList& arguments);

} // namespace WindowSeams
