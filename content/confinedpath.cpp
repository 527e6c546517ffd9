/*
 * Judges a path by its text alone, without looking at the disk, and offers callers a form that
 * turns a refused path into an empty text.
 */
#include "content/confinedpath.h"

#include "content/contentlog.h"

#include <QDebug>
#include <QDir>

namespace pgr {

bool isConfinedPath(const QString& relative, int levelsUp)
{
    // Backslashes count as separators too, so "..\a" is split and counted like "../a".
    const QString path = QString(relative).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.contains(QChar(0)) || QDir::isAbsolutePath(path) || path.startsWith(QLatin1Char('/')))
        return false;
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':'))
        return false;
    int depth = levelsUp;
    for (const QString& part : path.split(QLatin1Char('/'))) {
        if (part == QLatin1String(".."))
            --depth;
        else if (!part.isEmpty() && part != QLatin1String("."))
            ++depth;
        // Checked after each part, not at the end: "../a" comes back to 0 but has already been at
        // -1.
        if (depth < 0)
            return false;
    }
    return true;
}

QString confinedPathOrEmpty(const QString& relative, const char* what)
{
    if (isConfinedPath(relative))
        return relative;
    qCWarning(lcContent) << "refused" << what << relative;
    return {};
}

} // namespace pgr
