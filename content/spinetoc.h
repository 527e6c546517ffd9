#pragma once

#include "content/automaticindexes.h"
#include "content/booksource.h"

#include <QDomElement>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

namespace pgr::spine {

// How a reader of "spine.xml" builds its table of contents. The volume
// parser's reading stops at the third heading level and reads resources marked
// for the desktop (or unmarked); the spine reader follows every level and skips
// resources marked for the desktop only.
enum class Reading { Volume, Spine };

// The title rule: the first "title" below the element, its CDATA text, or its
// markup without the title tags and with line breaks as two spaces.
QString titleFromH(const QDomElement& element);

QMap<QString, QVariant> tocLevel(const QDomElement& element, int level, Reading reading);
QList<QVariant> resourceIndexLevel(const QDomElement& unitElement, const Indexes::AutoMaticIndex& unitEntry,
                                   Reading reading);
QList<QVariant> resourceList(const QDomNode& indexNode, const Indexes::ResourceIndexType& indexType, Reading reading);
QList<QVariant> resourceInfo(const QList<ChapterResource>& resources);

// The whole table of contents of a book's spine; empties the store's spine
// lists first and fills them again.
QMap<QString, QVariant> buildToc(const QDomElement& spineRoot, double spineVersion, const QString& isbn,
                                 Reading reading);

// An asset or poster path of the spine, relative to a unit folder; empty (and
// a warning) when it is absolute or climbs out of the book folder.
QString assetPathInBook(const QString& path);

} // namespace pgr::spine
