#pragma once
// Small figures shared by the benchmark programs.

#include <QList>

#include <algorithm>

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

} // namespace bench
