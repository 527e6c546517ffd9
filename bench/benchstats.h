#pragma once
// Small figures shared by the benchmark programs.

#include "benchcheck.h"

#include <QFile>
#include <QList>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace bench {

inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// The median of the ratios of paired measurements (each taken in the same round, one
// right after the other): steadier than the ratio of the medians on a machine whose
// speed drifts between rounds.
inline double medianRatio(const QList<double>& measured, const QList<double>& reference)
{
    QList<double> ratios;
    for (qsizetype i = 0; i < std::min(measured.size(), reference.size()); ++i) {
        if (reference.at(i) > 0)
            ratios << measured.at(i) / reference.at(i);
    }
    return median(ratios);
}

inline double best(const QList<double>& values)
{
    return values.isEmpty() ? 0 : *std::min_element(values.begin(), values.end());
}

// Kilobytes of a line of /proc/self/status ("VmHWM", the peak resident memory;
// "VmRSS", the present one); -1 when it cannot be read.
inline qint64 statusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The value of the option `name` ("--pdf FILE"), taken out of the command line with
// it so that the positional arguments stay where they were; empty when not given.
inline QString takeOption(int& argc, char** argv, const char* name)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], name) != 0)
            continue;
        const QString value = QString::fromLocal8Bit(argv[i + 1]);
        for (int j = i; j + 2 <= argc; ++j)
            argv[j] = argv[j + 2];
        argc -= 2;
        return value;
    }
    return QString();
}

// What a figure is meant to reach: its ratio to the reference at most `limit`, or the
// figure itself under `limit` (in its own unit); `None` where no aim was set.
struct Aim
{
    enum Kind { None, RatioAtMost, Below };
    Kind kind = None;
    double limit = 0;
};
inline Aim ratioAtMost(double limit)
{
    return {Aim::RatioAtMost, limit};
}
inline Aim below(double limit)
{
    return {Aim::Below, limit};
}

// One row of the table scripts/bench prints, as a tab-separated line beginning with
// "figure": the figure's name, ours, the reference measured in the same run (none when
// not positive), the unit, the ratio, the aim and whether it is met. `ratio` is ours
// over the reference unless given (the median of paired ratios, where a benchmark
// pairs its rounds). Held with the rest of the report until finish() (benchcheck.h).
inline void figure(const char* name, double ours, double reference, Aim aim = {}, double ratio = -1,
                   const char* unit = "ms")
{
    // A time-out's -1 or a division by nothing is no figure.
    check(ours >= 0 && std::isfinite(ours), "%s: nothing measured (%g)", name, ours);
    check(reference >= 0 && std::isfinite(reference), "%s: its reference measured nothing (%g)", name, reference);
    if (ratio < 0)
        ratio = reference > 0 ? ours / reference : -1;
    char referenceText[32] = "-";
    char ratioText[32] = "-";
    if (reference > 0)
        std::snprintf(referenceText, sizeof referenceText, "%.2f", reference);
    if (ratio >= 0)
        std::snprintf(ratioText, sizeof ratioText, "%.2f", ratio);
    char aimText[48] = "-";
    const char* met = "-";
    if (aim.kind == Aim::RatioAtMost) {
        std::snprintf(aimText, sizeof aimText, "ratio <= %g", aim.limit);
        met = ratio >= 0 && ratio <= aim.limit ? "yes" : "no";
    } else if (aim.kind == Aim::Below) {
        std::snprintf(aimText, sizeof aimText, "< %g %s", aim.limit, unit);
        met = ours < aim.limit ? "yes" : "no";
    }
    print("figure\t%s\t%.2f\t%s\t%s\t%s\t%s\t%s\n", name, ours, referenceText, unit, ratioText, aimText, met);
}

} // namespace bench
