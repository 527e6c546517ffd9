#include "foundation/safepath.h"

#include "foundation/foundationlog.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace pgr {

bool isSafeName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return false;
    return !QDir::isAbsolutePath(name);
}

QString safeChildPath(const QString& base, const QString& relative)
{
    const QString rel = QString(relative).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (base.isEmpty() || rel.isEmpty() || QDir::isAbsolutePath(rel) || rel.contains(QChar(0))) {
        qCWarning(lcFoundation) << "refused path" << relative << "below" << base;
        return {};
    }
    const QString root = QDir::cleanPath(QFileInfo(base).absoluteFilePath());
    const QString full = QDir::cleanPath(root + QLatin1Char('/') + rel);
    if (full == root || !full.startsWith(root + QLatin1Char('/'))) {
        qCWarning(lcFoundation) << "refused path" << relative << "below" << base;
        return {};
    }
    return full;
}

} // namespace pgr
