#pragma once

#include "content/infopopup.h"
#include "content/medianavigatoritem.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

// Reader of a book description, one implementation per book format: metadata,
// table of contents, extra contents and the media list.
class XmlParserInterface
{
public:
    virtual ~XmlParserInterface() = default;
    virtual QMap<QString, QVariant> parseMetadataInfo() = 0;
    virtual QMap<QString, QVariant> parseToc() = 0;
    virtual QString getTocXmlAsString() = 0;
    virtual QString getBookTocXmlAsString() = 0;
    virtual QList<InfoPopup> parseExtraContents() = 0;
    virtual void reloadExtraContents() = 0;
    virtual QList<MediaNavigatorItem> mediaList() = 0;
};
