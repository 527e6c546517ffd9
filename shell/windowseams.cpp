/*
 * Routes each file choice or program launch to a replaceable function held in one process-wide
 * record, falling back to the real dialog or process start while that function is empty.
 */
#include "shell/windowseams.h"

#include "dialogs/savedialog.h"

#include <QProcess>

namespace {

struct Installed
{
    WindowSeams::FileChooser save;
    WindowSeams::FileChooser open;
    WindowSeams::Launcher launcher;
};

Installed& installed()
{
    // Built on the first call, so a setter works even during static initialisation; later access
    // takes no lock.
    static Installed seams;
    return seams;
}

} // namespace

void WindowSeams::setSaveChooser(FileChooser chooser)
{
    installed().save = std::move(chooser);
}

void WindowSeams::setOpenChooser(FileChooser chooser)
{
    installed().open = std::move(chooser);
}

void WindowSeams::setLauncher(Launcher launcher)
{
    installed().launcher = std::move(launcher);
}

QString WindowSeams::chooseSaveFile(QWidget* parent, const QString& caption, const QString& filter)
{
    // Calling an empty std::function throws std::bad_function_call, hence the test first.
    if (installed().save)
        return installed().save(parent, caption, filter);
    return pgr::askSavePath(parent, caption, QString(), filter);
}

QString WindowSeams::chooseOpenFile(QWidget* parent, const QString& caption, const QString& filter)
{
    if (installed().open)
        return installed().open(parent, caption, filter);
    return pgr::askOpenPath(parent, caption, QString(), filter);
}

bool WindowSeams::launch(const QString& program, const QStringList& arguments)
{
    if (installed().launcher)
        return installed().launcher(program, arguments);
    // A detached child lives on after this process exits, as a restart needs.
    return QProcess::startDetached(program, arguments);
}
