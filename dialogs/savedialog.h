#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace pgr {

// A save dialog: parent, caption, proposed path and filter in, the chosen path out
// (empty: cancelled). Screens that save keep one that tests can replace.
using SaveDialog =
    std::function<QString(QWidget* parent, const QString& caption, const QString& proposed, const QString& filter)>;

// Every file dialog of the program goes through the two calls below. Each is the
// system's dialog as a child of `parent` rather than the static one: when `parent` is
// deleted while the dialog asks (its event loop runs the program on), the dialog goes
// with it and the answer is "". It starts where dialogStartPath() says.

// Asks where to save; the dialog asks before a file is replaced.
QString askSavePath(QWidget* parent, const QString& caption, const QString& proposed, const QString& filter);
// Asks for an existing file to open.
QString askOpenPath(QWidget* parent, const QString& caption, const QString& proposed, const QString& filter);

// Where a file dialog starts for a proposed path (a file, a folder, a bare name or
// nothing): the proposed folder when it is an absolute path of a folder that exists
// and that the user can write, else dialogStartFolder(); with the proposed file name.
// A dialog never starts in a folder that is not there: the system's dialog would then
// fall back to the working folder.
QString dialogStartPath(const QString& proposed);

// Where a file dialog opens when no usable folder is proposed: the user's documents
// folder, or the home folder when there is none; never the working folder, which is
// the program's own (a system folder the user cannot write to, once installed).
QString dialogStartFolder();

} // namespace pgr
