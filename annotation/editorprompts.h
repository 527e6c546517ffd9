#pragma once

#include <QColor>
#include <QString>

#include <functional>

class QWidget;

namespace pgr::annotation {

// The file and colour dialogs of the editors, answerable by tests: an installed
// answerer replies instead of the platform's dialog.
using FilePicker = std::function<QString(QWidget* parent, const QString& title, const QString& folder)>;
using ColourPicker = std::function<QColor(const QColor& initial, QWidget* parent, const QString& title)>;

// The absolute path the user picked; empty when the dialog was cancelled.
QString pickFile(QWidget* parent, const QString& title, const QString& folder);
// The colour the user picked; invalid when the dialog was cancelled.
QColor pickColour(const QColor& initial, QWidget* parent, const QString& title);
// Null: back to the platform's dialogs.
void setFilePicker(FilePicker picker);
void setColourPicker(ColourPicker picker);

} // namespace pgr::annotation
