/*
 * Looks up a unit's contents in its configuration and lists the files they name that are not on
 * disk. check() and checkToMap() share run(), which loads the configuration into unitConfig and
 * then sends each content to the check for its type. Audio and video elements end in
 * missingText(), while sheet backgrounds and QTI tests are looked up by their own attributes. The
 * checks read the unitConfig left by the latest run() and return an empty list before the first
 * one.
 */
#include "legends/resourceschecker.h"

#include "content/unitconfig.h"
#include "legends/legendslog.h"

#include <QDebug>
#include <QFileInfo>

ResourcesChecker::ResourcesChecker() = default;

ResourcesChecker::~ResourcesChecker() = default;

void ResourcesChecker::check(QList<QPair<QString, QString>> contents, pgr::Unit unit)
{
    Q_EMIT checkFinished(run(contents, unit));
}

QMap<QString, QVariant> ResourcesChecker::checkToMap(QList<QPair<QString, QString>> contents, pgr::Unit unit)
{
    return run(contents, unit);
}

QMap<QString, QVariant> ResourcesChecker::run(const QList<QPair<QString, QString>>& contents, const pgr::Unit& unit)
{
    contentsList = contents;
    qCInfo(lcLegends) << "new UnitConfig()";
    unitConfig = std::make_unique<pgr::UnitConfig>(unit);
    qCInfo(lcLegends) << "UnitConfig Parsed correctly" << unitConfig->getUnit().getPgrid();

    QMap<QString, QVariant> missingByContent;
    for (const auto& content : contents) {
        QStringList missing;
        // Contents of another type are skipped, so the answer does not tell them from complete
        // ones.
        if (content.second == QLatin1String("sheet"))
            missing = checkSheet(unit, content.first);
        else if (content.second == QLatin1String("qti"))
            missing = checkQti(unit, content.first);
        else if (content.second == QLatin1String("video"))
            missing = checkVideo(content.first);
        else
            continue;
        // The key is the pgrid alone: if it is listed twice with files missing both times, the
        // later list replaces the earlier.
        if (!missing.isEmpty())
            missingByContent.insert(content.first, QVariant(missing));
    }
    return missingByContent;
}

// Removes `ending` from the end of `text` when it is there (case-sensitive).
static QString checkerChopped(QString text, const QString& ending)
{
    if (text.endsWith(ending))
        text.chop(ending.size());
    return text;
}

static bool checkerExists(const QString& path)
{
    return QFileInfo::exists(path);
}

// The unit argument is not read. The sheet is looked up in the unit of the latest run(), whichever
// unit is passed here.
QStringList ResourcesChecker::checkSheet(pgr::Unit, QString pgrid)
{
    qCDebug(lcLegends) << "find_pgrid" << pgrid;
    if (!unitConfig)
        return {};
    const QDomElement sheet = unitConfig->getSheetConfig(pgrid);
    QStringList missing = parseResources(sheet);
    QString background = sheet.attribute(QStringLiteral("img"));
    // The image name loses its ending because the lookup below is given the three suffixes
    // separately: "p12.pdf" becomes "p12", and that short name is also the one reported as
    // missing.
    for (const char* ending : {".swf", ".pdf", ".jpg"})
        background = checkerChopped(background, QString::fromLatin1(ending));
    const QString path = unitConfig
                             ->getAssetAbsolutePathWithSuffix(
                                 background, {QStringLiteral("swf"), QStringLiteral("pdf"), QStringLiteral("jpg")})
                             .first;
    if (!checkerExists(path))
        missing.append(background);
    return missing;
}

QStringList ResourcesChecker::checkQti(pgr::Unit, QString pgrid)
{
    if (!unitConfig)
        return {};
    const QDomElement qti = unitConfig->getQtiConfig(pgrid);
    const QList<QString> suffixes = QStringLiteral("xml").split(QLatin1Char(','));
    QString name = qti.attribute(QStringLiteral("href"));
    name.remove(QStringLiteral(".xml"));
    // An href of "test1.xml" is looked up as "test1" with the suffix "xml", and reported as
    // "test1" when it is not there.
    if (!checkerExists(unitConfig->getAssetAbsolutePathWithSuffix(name, suffixes).first))
        return {name};
    return {};
}

QStringList ResourcesChecker::checkVideo(const QString& pgrid)
{
    if (!unitConfig)
        return {};
    // The configured element is itself the video, so its own text names the file and no children
    // are walked, unlike a sheet.
    return parseVideoResources(unitConfig->getVideoConfig(pgrid));
}

QStringList ResourcesChecker::parseResources(QDomElement element)
{
    QStringList missing;
    // A null element has no first child, so a sheet that was not found yields an empty list here.
    for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (!node.isElement())
            continue;
        const QDomElement child = node.toElement();
        QStringList found;
        if (child.tagName() == QLatin1String("audio"))
            found = parseAudioResources(child);
        else if (child.tagName() == QLatin1String("video"))
            found = parseVideoResources(child);
        // Names are compared after their endings are cut, so a missing "a.mp3" and a missing
        // "a.mp4" give a single "a".
        for (const QString& name : std::as_const(found)) {
            if (!missing.contains(name))
                missing.append(name);
        }
    }
    return missing;
}

QStringList ResourcesChecker::missingText(const QDomElement& element, const QStringList& endings)
{
    if (!unitConfig)
        return {};
    const QString file = element.text();
    // The lookup uses the text with its ending; the endings are cut only for the answer. A missing
    // "clip.mp4" is looked up in full and returned as "clip".
    if (checkerExists(unitConfig->getAssetAbsolutePath(file).first))
        return {};
    QString name = file;
    for (const QString& ending : endings)
        name = checkerChopped(name, ending);
    return {name};
}

QStringList ResourcesChecker::parseAudioResources(QDomElement element)
{
    return missingText(element, {QStringLiteral(".mp3")});
}

QStringList ResourcesChecker::parseVideoResources(QDomElement element)
{
    const QStringList missing = missingText(element, {QStringLiteral(".flv"), QStringLiteral(".mp4")});
    for (const QString& name : missing)
        qCDebug(lcLegends) << "FOUND VIDEO TO DOWNLOAD" << name;
    return missing;
}
