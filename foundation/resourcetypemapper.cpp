/*
 * Works out a link type from loosely written content data by combining one shared alias table with
 * tests on the asset's path. All three lookups are stateless and do a single alias step, so a
 * mapped value is not looked up again. For page items and table-of-contents entries the asset
 * tests come after the alias and mostly override it, while a bare path is judged by its suffix
 * alone. Unknown input is passed through rather than rejected, so callers can get a type that the
 * table doesn't contain, or an empty one.
 */
#include "foundation/resourcetypemapper.h"

#include "foundation/foundationlog.h"

#include <QDebug>
#include <QFileInfo>

// The same keys serve as icon names, file suffixes and content types, so a new alias affects all
// three lookups. Entries that map to themselves, such as "pdf", still matter for page items: a hit
// there replaces the item's own type, whereas a miss keeps it.
const QMap<QString, QString> ResourceTypeMapper::resourceTypeAliases = {
    {QStringLiteral("write"), QStringLiteral("exercise")},
    {QStringLiteral("draggable"), QStringLiteral("exercise")},
    {QStringLiteral("extra"), QStringLiteral("exercise")},
    {QStringLiteral("espansione"), QStringLiteral("exercise")},
    {QStringLiteral("reference"), QStringLiteral("theory")},
    {QStringLiteral("definizione"), QStringLiteral("theory")},
    {QStringLiteral("open"), QStringLiteral("theory")},
    {QStringLiteral("simulazione"), QStringLiteral("simulazione")},
    {QStringLiteral("movie"), QStringLiteral("video")},
    {QStringLiteral("map-lab"), QStringLiteral("map-lab")},
    {QStringLiteral("maplab"), QStringLiteral("map-lab")},
    {QStringLiteral("art-lab"), QStringLiteral("art-lab")},
    {QStringLiteral("artlab"), QStringLiteral("art-lab")},
    {QStringLiteral("movie-lab"), QStringLiteral("video")},
    {QStringLiteral("animation"), QStringLiteral("video")},
    {QStringLiteral("animazioni"), QStringLiteral("video")},
    {QStringLiteral("browser"), QStringLiteral("htmlActivity")},
    {QStringLiteral("htmlwrap"), QStringLiteral("htmlActivity")},
    {QStringLiteral("pdf"), QStringLiteral("pdf")},
    {QStringLiteral("external"), QStringLiteral("url")},
    {QStringLiteral("ote"), QStringLiteral("ote")},
    {QStringLiteral("ote-plus"), QStringLiteral("ote")},
    {QStringLiteral("doc"), QStringLiteral("document")},
    {QStringLiteral("external_documents"), QStringLiteral("external_documents")},
    {QStringLiteral("documents"), QStringLiteral("document")},
    {QStringLiteral("audio"), QStringLiteral("audio")},
    {QStringLiteral("ppt"), QStringLiteral("ppt")},
    {QStringLiteral("pptx"), QStringLiteral("ppt")},
    {QStringLiteral("xls"), QStringLiteral("xls")},
    {QStringLiteral("xlsx"), QStringLiteral("xls")},
    {QStringLiteral("image"), QStringLiteral("image")},
    {QStringLiteral("ggb"), QStringLiteral("geogebra")},
    {QStringLiteral("zip"), QStringLiteral("zip")},
    {QStringLiteral("scorm"), QStringLiteral("scorm")},
    {QStringLiteral("videos"), QStringLiteral("video")},
    {QStringLiteral("videolab_clil"), QStringLiteral("video")},
    {QStringLiteral("videolab_lit"), QStringLiteral("video")},
    {QStringLiteral("karaoke_audio"), QStringLiteral("karaoke")},
    {QStringLiteral("videolab"), QStringLiteral("video")},
    {QStringLiteral("dictation"), QStringLiteral("exercise")},
    {QStringLiteral("in3min"), QStringLiteral("simulazione")},
    {QStringLiteral("maps"), QStringLiteral("map")},
    {QStringLiteral("kitaboowidget"), QStringLiteral("exercise")},
};

QString ResourceTypeMapper::findLinkTypeFromPageGraphicItem(const QMap<QString, QVariant>& item)
{
    // A missing attribute reads as an empty string, which has no alias and passes none of the
    // asset tests below.
    QString result = item.value(QStringLiteral("type")).toString();
    const QString iconName = item.value(QStringLiteral("iconName")).toString();
    const QString asset = item.value(QStringLiteral("asset")).toString();

    const auto alias = resourceTypeAliases.constFind(iconName);
    if (alias != resourceTypeAliases.cend())
        result = alias.value();

    // Tested before the "http" prefix, so a remote timeline stays "timeline" instead of becoming
    // "url".
    if (asset.contains(QLatin1String("timeline")))
        return QStringLiteral("timeline");
    // The prefix covers "https" too. With the icon "ote-plus" the result is already "ote", so a
    // web asset doesn't turn it into "url".
    if (asset.startsWith(QLatin1String("http")) && result != QLatin1String("ote"))
        return QStringLiteral("url");
    // Web assets other than "ote" have already returned, so a web address containing "karaoke"
    // normally stays "url".
    if (asset.contains(QLatin1String("karaoke")))
        return QStringLiteral("karaoke");
    if (asset.contains(QLatin1String("geogebra")))
        return QStringLiteral("geogebra");
    return result;
}

QString ResourceTypeMapper::findLinkTypeFromResourcePath(const QString& path)
{
    // Everything after the first dot counts: "unit.pptx" gives "ppt", but "unit.1.pptx" gives
    // "1.pptx", which has no alias and is returned unchanged.
    const QString suffix = QFileInfo(path).completeSuffix();
    return resourceTypeAliases.value(suffix, suffix);
}

QString ResourceTypeMapper::findLinkTypeFromTocContent(const QString& type, const QString& assetPath)
{
    const QString mapped = resourceTypeAliases.value(type, type);
    // Returned before the path is looked at, otherwise an entry ending in "pdf" would lose this
    // type.
    if (mapped == QLatin1String("external_documents"))
        return mapped;

    qCDebug(lcFoundation) << "assetPath" << assetPath;
    // From here the ending beats the declared type: "movie" with "a.pdf" gives "pdf". The
    // comparison is case-sensitive, so "a.PDF" falls through to "video".
    if (assetPath.endsWith(QLatin1String("sme")))
        return QStringLiteral("map");
    if (assetPath.endsWith(QLatin1String("ppt")) || assetPath.endsWith(QLatin1String("pptx")))
        return QStringLiteral("ppt");
    if (assetPath.endsWith(QLatin1String("xls")) || assetPath.endsWith(QLatin1String("xlsx")))
        return QStringLiteral("xls");
    if (assetPath.endsWith(QLatin1String("doc")) || assetPath.endsWith(QLatin1String("docx")))
        return QStringLiteral("doc");
    if (assetPath.endsWith(QLatin1String("pdf")))
        return QStringLiteral("pdf");
    return mapped;
}
