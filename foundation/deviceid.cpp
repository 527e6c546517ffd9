#include "foundation/deviceid.h"

#include "foundation/foundationlog.h"
#include "foundation/model.h"
#include "foundation/settingsfile.h"

#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QSysInfo>

namespace {
QMutex machineIdMutex;
QString cachedMachineId;

QString textUpToZero(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero >= 0 ? bytes.left(zero) : bytes);
}
} // namespace

QString getMachineId()
{
    // The analytics thread and the GUI thread may ask at the same moment: the lock
    // makes the first one compute and store the id and the second one wait for it.
    QMutexLocker lock(&machineIdMutex);
    if (!cachedMachineId.isEmpty())
        return cachedMachineId;
    cachedMachineId = getValueFromSettingsJSON(QStringLiteral("machineID"));
    if (!cachedMachineId.isEmpty())
        return cachedMachineId;
    cachedMachineId = generateMachineId();
    if (!setKeyValueInSettingsJSON(QStringLiteral("machineID"), cachedMachineId))
        qCWarning(lcFoundation) << "The device id could not be stored; it holds for this run only";
    return cachedMachineId;
}

void forgetCachedMachineId()
{
    QMutexLocker lock(&machineIdMutex);
    cachedMachineId.clear();
}

QString generateMachineId()
{
    QString id = generateOSMachineId();
    if (id.isEmpty())
        id = generateFallbackMachineId();
    return id;
}

QString generateOSMachineId()
{
    return generateLinuxMachineId();
}

QString generateLinuxMachineId(const QString& path)
{
    QFile file(path);
    const bool exists = file.exists();
    qCDebug(lcFoundation) << "f: " << path << " - " << (exists ? "true" : "false");
    if (!exists || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // The log goes out with problem reports: it tells that the id was read, not the id.
    qCDebug(lcFoundation) << "id: " << bytes.size() << "bytes read";
    return textUpToZero(bytes).trimmed();
}

QString generateFallbackMachineId()
{
    const QString id = textUpToZero(QSysInfo::machineUniqueId()).trimmed();
    if (!id.isEmpty())
        return id;
    return pgr::Model::newPgrId();
}
