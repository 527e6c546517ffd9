/*
 * Picks the file a picture is loaded from by screen density, and builds the interface fonts
 * through one helper that fixes their hinting, slant and weight.
 */
#include "foundation/uihelpers.h"

#include "foundation/foundationlog.h"
#include "foundation/globals.h"

#include <QDebug>
#include <QFile>

QPixmap get2xPixmap(const QString& path)
{
    if (!Globals::hdpiScreen())
        return QPixmap(path);
    QStringList parts = path.split(QLatin1Char('.'));
    if (parts.size() < 2)
        return QPixmap(path);
    parts[parts.size() - 2].append(QLatin1String("@2x"));
    const QString hdpiPath = parts.join(QLatin1Char('.'));
    qCDebug(lcFoundation) << "Searching for _hdpiPath" << hdpiPath;
    // A missing variant falls back to the plain picture, so a "@2x" file is optional for each
    // path.
    return QPixmap(QFile::exists(hdpiPath) ? hdpiPath : path);
}

namespace {
QFont plexFont(const QString& family, int pointSize, QFont::Weight weight, bool kerning)
{
    QFont font(family);
    font.setPointSize(pointSize);
    font.setHintingPreference(QFont::PreferFullHinting);
    if (kerning)
        font.setKerning(true);
    font.setStyle(QFont::StyleNormal);
    font.setWeight(weight);
    return font;
}
} // namespace

QFont getPgrRegularFont(int pointSize)
{
    return plexFont(QStringLiteral("IBM Plex Sans"), pointSize, QFont::Normal, true);
}

QFont getPgrBoldFont(int pointSize)
{
    return plexFont(QStringLiteral("IBM Plex Sans"), pointSize, QFont::Bold, true);
}

QFont getPgrCondensedBoldFont(int pointSize)
{
    // Kerning stays at the font's default here.
    return plexFont(QStringLiteral("IBM Plex Sans Condensed"), pointSize, QFont::Bold, false);
}
