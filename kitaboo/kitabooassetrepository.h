#pragma once

#include <QDomDocument>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// Answers from a Kitaboo package's "OPS/asset_repository.xml": asset ids, paths,
// pages and the per-unit path tables. Stateless: every call reads the file anew.
class KitabooAssetRepository
{
public:
    // The parsed repository of the book `isbn` in the current user's folder; the
    // empty document when the file is missing, unreadable or the ISBN is not a
    // plain folder name.
    static QDomDocument parseRepoXml(QString isbn);
    // A path holding "/OPS/" stays as it is; any other gets "/OPS/" in front.
    static QString normalizeV4AssetPath(QString path);
    static QString assetUuid(int unitId, QString ending);
    static QString assetPath(QString isbn, QString uuid);
    static QVariantMap getAssetData(QString isbn, QString uuid, QString unitPgrid);
    static QHash<QString, QString> chapterRepository(QString isbn, QString unitPgrid);
    static QString assetName(int unitId, QString kind);
    static QVariantList findResources(int unitId, QString type);
};
