/*
 * Builds the texts that identify the running program and its system. The build stamp gives the
 * package version, which goes into both the user agent and the version notes; the notes also
 * gather build settings, system facts and the embedded browser's user agent. That last one comes
 * from a registered callback, kept in a static variable under a mutex, so registering and reading
 * may happen on different threads.
 */
#include "foundation/version.h"

#include "foundation/buildsettings.h"
#include "foundation/foundationlog.h"
#include "foundation/statictables.h"

#include <QDate>
#include <QDebug>
#include <QMutex>
#include <QSysInfo>
#include <QTextStream>

#include <sys/sysinfo.h>

namespace {
constexpr qint64 ReferenceStamp = 1709657543;

QMutex webEngineSourceMutex;
std::function<QString()> webEngineUserAgentSource;
} // namespace

qint64 buildNumberFromStamp(qint64 stamp)
{
    // The distance is absolute, so stamps on either side of the reference give a positive number:
    // 1709657643 gives 100, and so does 1709657443.
    return qAbs(stamp - ReferenceStamp);
}

QString getPackageVersion()
{
    // A stamp that is not a number reads as 0, which makes the build number 1709657543.
    const qint64 stamp = QByteArray(PGR_BUILD_STAMP).toLongLong();
    return QStringLiteral("4.24.") + QString::number(buildNumberFromStamp(stamp));
}

QString getUserAgent()
{
    return USER_AGENT_FORMAT.arg(getPackageVersion(), QSysInfo::kernelType(), QSysInfo::currentCpuArchitecture(),
                                 QSysInfo::prettyProductName());
}

qint64 getTotalRam()
{
    // The word struct is required here, since a function of the same name hides the type.
    struct sysinfo info = {};
    qint64 total = 0;
    // When the call fails, the total stays 0.
    if (sysinfo(&info) == 0)
        total = static_cast<qint64>(info.totalram);
    qCDebug(lcFoundation) << "TOTAL RAM:" << total;
    return total;
}

void setWebEngineUserAgentSource(std::function<QString()> source)
{
    QMutexLocker lock(&webEngineSourceMutex);
    webEngineUserAgentSource = std::move(source);
}

QString getVersionNotes()
{
    QString webEngineUserAgent;
    {
        QMutexLocker lock(&webEngineSourceMutex);
        // The source runs while the lock is held, so it must not call
        // setWebEngineUserAgentSource() or getVersionNotes(): the mutex is not recursive and the
        // thread would block itself.
        if (webEngineUserAgentSource)
            webEngineUserAgent = webEngineUserAgentSource();
    }

    QString notes;
    QTextStream out(&notes);
    const QString version = getPackageVersion();
    out << "PagoraX"
        << " " << version << " online book reader and much more" << Qt::endl;
    out << QString::fromUtf8(PGR_COPYRIGHT_NOTICE).arg(QDate::currentDate().year()) << Qt::endl;
    out << Qt::endl;
    out << "  Version:    " << version << Qt::endl;
    out << "  API Url:    " << PGR_API_URL << Qt::endl;
    out << "  GIT Branch: " << PGR_GIT_BRANCH << Qt::endl;
    out << "  GIT Commit: " << PGR_GIT_COMMIT << Qt::endl;
    out << "  QT Version: " << qVersion() << Qt::endl;
    out << "  Build type: " << PGR_BUILD_TYPE << Qt::endl;
    out << "  ARCH: " << QSysInfo::currentCpuArchitecture() << Qt::endl;
    // No macOS (65535) and no Windows (0) version code on Linux.
    out << "  OS: " << QSysInfo::prettyProductName() << " (" << 65535 << "," << 0 << ")" << Qt::endl;
    out << "  KERNEL: " << QSysInfo::kernelType() << "-" << QSysInfo::kernelVersion() << Qt::endl;
    out << "  TOTAL RAM: " << getTotalRam() << Qt::endl;
    out << "  PDF Library: Qt Pdf " << qVersion() << Qt::endl;
    out << "  UserAgent: " << getUserAgent() << Qt::endl;
    out << "  WebEngineUserAgent: " << webEngineUserAgent << Qt::endl;
    out.flush();
    return notes;
}

bool checkMacOSVersionIsLower(const QOperatingSystemVersion& v)
{
    const QOperatingSystemVersion current = QOperatingSystemVersion::current();
    // An equal version also gives true, despite the name.
    return current.type() == v.type() && current <= v;
}

QOperatingSystemVersion macVersion10_7()
{
    return QOperatingSystemVersion(QOperatingSystemVersion::MacOS, 10, 7);
}
