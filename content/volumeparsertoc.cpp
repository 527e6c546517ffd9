// The table of contents of a volume, read from its spine.
#include "content/volumeparser.h"

#include <QDebug>

namespace pgr {

QMap<QString, QVariant> VolumeParser::parseToc()
{
    ensureVolume();
    loadSpineXml();
    bool ok = false;
    spineVersion = spineRoot.attribute(QStringLiteral("version"), QStringLiteral("0")).toDouble(&ok);
    if (!ok)
        spineVersion = 0;
    QMap<QString, QVariant> map;
    map.insert(QStringLiteral("volumetitle"),
               spineRoot.isNull() ? QString()
                                  : spineRoot.elementsByTagName(QStringLiteral("volumetitle")).at(0).toElement().text());
    map.insert(QStringLiteral("spineversion"), spineVersion);
    map.insert(QStringLiteral("units"), QList<QVariant>());
    return map;
}

} // namespace pgr
