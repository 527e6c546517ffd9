#pragma once

#include <QByteArray>
#include <QFile>
#include <QtGlobal>

namespace pgr::test {

// The resident memory of the test's process now, in kilobytes ("VmRSS" of
// /proc/self/status), for the memory bounds of hostile inputs; -1 when unknown.
inline qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace pgr::test
