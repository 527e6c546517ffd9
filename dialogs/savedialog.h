#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace pgr {

// A save dialog: parent, caption, proposed path and filter in, the chosen path out
// (empty: cancelled). Screens that save keep one that tests can replace.
using SaveDialog =
    std::function<QString(QWidget* parent, const QString& caption, const QString& proposed, const QString& filter)>;

// The system's save dialog, as a child of `parent` rather than the static one: when
// `parent` is deleted while the dialog asks (its event loop runs the program on), the
// dialog goes with it and the answer is "". The dialog asks before a file is replaced.
// Without a proposed path it opens in dialogStartFolder().
QString askSavePath(QWidget* parent, const QString& caption, const QString& proposed, const QString& filter);

// Where a file dialog opens when no folder is proposed: the user's documents folder,
// or the home folder when there is none; never the working folder, which is the
// program's own (a system folder the user cannot write to, once installed).
QString dialogStartFolder();

} // namespace pgr
