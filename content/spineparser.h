#pragma once

#include "catalog/volume.h"
#include "content/automaticindexes.h"

#include <QDomDocument>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

namespace pgr {

// The second reader of a volume's "spine.xml", for callers that hold a
// catalogue volume (the volume synchroniser, the main window, the video view):
// builds the table of contents, rebuilding the spine lists of the
// automatic-index store, and finds attributes of elements by pgrid.
class SpineParser : public QObject
{
    Q_OBJECT

public:
    SpineParser();

    // The spine of the held book of that volume, read anew on every call.
    QMap<QString, QVariant> parse(const Volume& volume);
    QMap<QString, QVariant> parse(const QString& isbn);
    void setSpineContent(Volume& volume);
    QString getTagAttributeByPgrId(Volume volume, QString tag, QString pgrid, QString attribute);

    QString getTitleFromH(QDomElement element);
    QMap<QString, QVariant> createTocLevel(QDomElement element, int level);
    QList<QVariant> createResourceIndexLevel(QDomElement unit, Indexes::AutoMaticIndex unitEntry);
    QList<QVariant> getResourceList(QDomNode resourceIndex, Indexes::ResourceIndexType indexType);
    QList<QVariant> buildResourceInfo(const Unit& unit);

    double getSpineVersion() const { return spineVersion; }

private:
    void readSpine(const QString& isbn);

    double spineVersion = 0;
    QDomDocument spineDocument;
    // ISBN of the book the last parse read.
    QString book;
};

} // namespace pgr
