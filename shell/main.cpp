/*
 * Start-up runs in one pass without entering the event loop: it builds the long-lived objects,
 * opens the database named by the stored user, prints where that database lies, closes it and
 * exits.
 */
#include "account/apiv5manager.h"
#include "foundation/dbconfig.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "library/library.h"
#include "media/mediafilestorage.h"
#include "shell/librarymessagebox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

namespace {

// The name of the last signed-in user, kept in "app_state" of the working folder.
QString lastUser()
{
    QFile file(pgr::ResourceManager().getPagoraWorkingDir().absoluteFilePath(QStringLiteral("app_state")));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("anonymous");
    // Trimming keeps a trailing line end out of the name: "user1\n" gives "user1", and a file of
    // blanks alone counts as empty, so it falls back to "anonymous" like a file that cannot be
    // opened.
    const QString name = QString::fromUtf8(file.readAll()).trimmed();
    return name.isEmpty() ? QStringLiteral("anonymous") : name;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Orvessa"));
    QCoreApplication::setApplicationName(QStringLiteral("PagoraX"));
    QApplication app(argc, argv);
    // Relative paths resolve against the program's folder from here on; applicationDirPath() needs
    // the application object built above.
    QDir::setCurrent(QCoreApplication::applicationDirPath());

    // The objects that live for the whole run, built in their fixed order.
    Globals::setBuilders({
        [] { return Globals::built(new ApiV5Manager()); },
        [] { return Globals::built(new Library()); },
        [] { return Globals::built(new MediaFileStorage()); },
    });
    Globals::setup();
    installLibraryMessageBox();

    auto* db = pgr::DbConfig::getInstance();
    // reset() runs only when open() fails, and the error exit is taken only when both fail.
    if (!db->open(lastUser()) && !db->reset()) {
        QTextStream(stderr) << "Si è verificato un errore di Filesystem.\nVerifica lo spazio su disco.\n";
        return -1;
    }
    QTextStream(stdout) << "database: " << db->getBaseDirectory().absoluteFilePath(db->databaseFileName()) << '\n';
    db->close();
    return 0;
}
