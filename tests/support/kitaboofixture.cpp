/*
 * Copies a sample book into the working folder's "Local" and lets the program's own
 * synchronisation register it. The book's fixed facts serve both ends: its ISBN names the folder
 * and finds the record, and its unit list tells whether registration was complete. Services are
 * set up before synchronisation runs.
 */
#include "tests/support/kitaboofixture.h"

#include "catalog/volume.h"
#include "download/downloadservices.h"
#include "foundation/filehelpers.h"
#include "foundation/resourcemanager.h"
#include "kitaboo/kitaboolibraryservices.h"
#include "sync/dbsync.h"
#include "tests/support/testsupport.h"

#include <QDebug>
#include <QDir>

namespace pgr::test {

QStringList KitabooFixtureFacts::units()
{
    return {QStringLiteral("3f6e1c20-7a51-4b8e-9d02-5c4b00000001"),
            QStringLiteral("3f6e1c20-7a51-4b8e-9d02-5c4b00000002")};
}

QString KitabooFixtureFacts::page(int n)
{
    // Two padded digits complete the last group: page(3) ends in "5c4b00000103".
    return QStringLiteral("3f6e1c20-7a51-4b8e-9d02-5c4b000001%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString KitabooFixtureFacts::source()
{
    return dataPath(QStringLiteral("kitaboo/") + KitabooFixtureFacts::isbn());
}

bool installKitabooFixture(Volume* out, const std::function<void(const QString& folder)>& edit)
{
    // Static, so the address given to setInstance() outlives this call.
    static KitabooLibraryServices readers;
    if (!KitabooServices::instance())
        KitabooServices::setInstance(&readers);
    installBookDownloadServices();
    const QDir local(ResourceManager().getPagoraWorkingDir(false).absoluteFilePath(QStringLiteral("Local")));
    const QString target = local.absoluteFilePath(KitabooFixtureFacts::isbn());
    if (!QDir().mkpath(target) || !copyRecursively(KitabooFixtureFacts::source(), target, true)) {
        qWarning() << "cannot place the Kitaboo fixture in" << target;
        return false;
    }
    if (edit)
        edit(target);
    DbSync::getInstance()->testBookSync();
    DbSync::getInstance()->localSync();
    const QList<Volume> volumes = Volume().findByIsbn(KitabooFixtureFacts::isbn());
    // A volume with one of its two units counts as failure too.
    if (volumes.isEmpty() || volumes.first().getUnits().size() != KitabooFixtureFacts::units().size()) {
        qWarning() << "the Kitaboo fixture was not registered";
        return false;
    }
    // Reached only on success; after a false return the caller's volume is unchanged.
    if (out)
        *out = volumes.first();
    return true;
}

} // namespace pgr::test
