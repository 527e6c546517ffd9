#pragma once

#include <QString>

namespace pgr::media {

// "mm:ss", or "hh:mm:ss" from one hour on, of a time in milliseconds: the time
// labels of the audio players.
inline QString timeText(qint64 ms)
{
    const qint64 hours = ms / 3600000;
    const qint64 minutes = ms / 60000 - hours * 60;
    const qint64 seconds = ms / 1000 - (ms / 60000) * 60;
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (hours != 0)
        return QStringLiteral("%1:%2:%3").arg(two(hours), two(minutes), two(seconds));
    return QStringLiteral("%1:%2").arg(two(minutes), two(seconds));
}

} // namespace pgr::media
