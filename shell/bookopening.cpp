/*
 * Prepares a book and its working folder for use: re-reads broken unit orders from the volume
 * description, copies the bundled PDFs to disk and composes the titles for shelf, book and unit.
 * The functions pass nothing to one another and need no order among themselves. The order repair
 * saves to the stored units, so units loaded earlier keep their old order until they are read
 * again.
 */
#include "shell/bookopening.h"

#include "catalog/unit.h"
#include "catalog/volume.h"
#include "content/volumeparser.h"
#include "foundation/guides.h"
#include "foundation/texthelpers.h"
#include "foundation/version.h"
#include "shell/shelllog.h"

#include <QDebug>
#include <QFile>
#include <QSet>

namespace pgr::routing {

namespace {
const QString bookOpeningAppName = QStringLiteral("PagoraX");

// Copies `source` to `target` unless the target exists; logs what it does.
void bookOpeningCopyIfMissing(const QString& source, const QString& target)
{
    if (QFile::exists(target))
        return;
    if (QFile::copy(source, target))
        qCDebug(lcShell) << "*** File" << source << "copy done ***";
}
} // namespace

bool repairUnitOrder(const Volume& volume, const QString& format)
{
    if (volume.getVersion() < 3.0 || format != QLatin1String("pagora"))
        return false;
    QList<Unit> units = volume.getUnits();
    QSet<int> seen;
    bool broken = false;
    for (const Unit& unit : std::as_const(units)) {
        const int order = unit.getUnitOrder();
        // Orders 1, 2, 2 are broken at the third unit; 1, 2, 4 pass, since gaps do no harm here.
        if (order == 0 || seen.contains(order)) {
            broken = true;
            break;
        }
        seen.insert(order);
    }
    if (!broken)
        return false;
    VolumeParser parser(volume);
    // Every unit is renumbered, not just the offending one, so that all orders come from the same
    // source. A failed save is logged and the loop goes on.
    for (Unit& unit : units) {
        unit.setUnitOrder(parser.getUnitOrder(unit.getPgrid()));
        if (!unit.save())
            qCWarning(lcShell) << "unit order not saved for" << unit.getPgrid();
    }
    qCInfo(lcShell) << "unit order re-read from the description of" << volume.getIsbn();
    return true;
}

void copyGuides(const QDir& workingFolder)
{
    const QString common = workingFolder.absolutePath() + QStringLiteral("/common/");
    const QString guideFolder = common + QStringLiteral("guida/");
    // mkpath() creates the missing parents too, so this one call makes both folders.
    if (!QDir(common).exists())
        QDir().mkpath(guideFolder);
    // Guide numbers start at 1 and include the count itself.
    for (int n = 1; n <= guides::count; ++n) {
        const QString name = guides::fileName(n);
        const QString target = guideFolder + name;
        qCDebug(lcShell) << name << target;
        bookOpeningCopyIfMissing(QStringLiteral(":/help/") + name, target);
    }
    const QString ote = common + QStringLiteral("ote.pdf");
    // The existence test comes first, so a present file costs no copy attempt.
    if (!QFile::exists(ote) && QFile::copy(QStringLiteral(":/ote/ote.pdf"), ote))
        qCDebug(lcShell) << "*** ote.pdf copy done ***";
}

QString shelfTitle()
{
    return QStringLiteral("%1 %2").arg(bookOpeningAppName, getPackageVersion());
}

QString bookTitle(const QString& volumeTitle)
{
    return QStringLiteral("%1 %2 | %3").arg(bookOpeningAppName, getPackageVersion(), volumeTitle);
}

QString unitTitle(const QString& bookTitle, const QString& unitDisplayTitle)
{
    // The multi-argument arg() fills all places in one pass, so a title that itself contains "%1"
    // stays as it is. Only the unit's title is converted from HTML here.
    return QStringLiteral("%1 %2 | %3 - %4")
        .arg(bookOpeningAppName, getPackageVersion(), bookTitle, translateHTMLToChar(unitDisplayTitle));
}

} // namespace pgr::routing
