// The table of contents of a volume, read from its spine.
#include "content/volumeparser.h"

#include "content/spinetoc.h"

namespace pgr {

// The spine version is set only here, so getSpineVersion() returns 0 until the table of contents
// has been parsed. It must be known before the build, which takes it as an argument.
QMap<QString, QVariant> VolumeParser::parseToc()
{
    ensureVolume();
    loadSpineXml();
    bool ok = false;
    spineVersion = spineRoot.attribute(QStringLiteral("version"), QStringLiteral("0")).toDouble(&ok);
    // A version that is not a number counts as 0, like a missing one or an unread spine.
    if (!ok)
        spineVersion = 0;
    return spine::buildToc(spineRoot, spineVersion, isbn, spine::Reading::Volume);
}

QString VolumeParser::getTitleFromH(QDomElement element)
{
    return spine::titleFromH(element);
}

QMap<QString, QVariant> VolumeParser::createTocLevel(QDomElement element, int level)
{
    return spine::tocLevel(element, level, spine::Reading::Volume);
}

QList<QVariant> VolumeParser::createResourceIndexLevel(QDomElement unitElement, Indexes::AutoMaticIndex unitEntry)
{
    return spine::resourceIndexLevel(unitElement, unitEntry, spine::Reading::Volume);
}

QList<QVariant> VolumeParser::getResourceList(QDomNode indexNode, Indexes::ResourceIndexType indexType)
{
    return spine::resourceList(indexNode, indexType, spine::Reading::Volume);
}

QList<QVariant> VolumeParser::buildResourceInfo(const Unit& unit)
{
    // The resources come from the book source for this unit, so no spine has to be loaded first.
    return spine::resourceInfo(BookSource::get()->chapterResources(unit));
}

} // namespace pgr
