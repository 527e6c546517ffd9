#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

// Turns what the book files say about a linked content into the link type that the
// content openers dispatch on ("video", "exercise", "url", "map", "ppt", ...).
class ResourceTypeMapper
{
public:
    ResourceTypeMapper() = default;

    // From a page item's attributes ("type", "iconName", "asset").
    static QString findLinkTypeFromPageGraphicItem(const QMap<QString, QVariant>& item);
    // From a file path: the aliased complete suffix of its file name, or the suffix.
    static QString findLinkTypeFromResourcePath(const QString& path);
    // From a table-of-contents entry's content type and asset path.
    static QString findLinkTypeFromTocContent(const QString& type, const QString& assetPath);

    // Alias found in book files -> link type (exact, case-sensitive lookups).
    static const QMap<QString, QString> resourceTypeAliases;
};
