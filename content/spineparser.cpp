/*
 * Loads a book's spine.xml into a held DOM document and passes it to the pgr::spine functions,
 * always with the Spine reading. A parse clears the document, reads the file, takes the version
 * from the root and builds the table of contents. Attribute lookups search the document already
 * held and load one only when there is none. The remaining methods are thin forwards that leave
 * the held document alone.
 */
#include "content/spineparser.h"

#include "catalog/bookpaths.h"
#include "content/booksource.h"
#include "content/bookxml.h"
#include "content/contentlog.h"
#include "content/domhelpers.h"
#include "content/spinetoc.h"

#include <QDebug>
#include <QFile>

namespace pgr {

SpineParser::SpineParser() = default;

void SpineParser::readSpine(const QString& isbn)
{
    // An unknown book, or one whose folder is refused, has no spine: the file name would be
    // a relative one, read from the working folder.
    const QDir folder = BookSource::get()->bookDirectory(isbn);
    QFile file(isMissingFolder(folder) ? QString() : folder.absoluteFilePath(QStringLiteral("spine.xml")));
    if (isbn.isEmpty() || file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly)) {
        // This return leaves spineDocument as it was, which is why parse clears it before calling.
        qCWarning(lcContent) << "spine.xml for isbn " << isbn << "not found";
        return;
    }
    QDomDocument document;
    BookXmlError error;
    if (!parseBookXml(document, file.readAll(), &error)) {
        qCWarning(lcContent) << "spine.xml for isbn" << isbn << "not read: line" << error.line << error.message;
        // A failed parse swaps in a null document, so that no partly built tree is kept as the
        // spine.
        document = QDomDocument();
    }
    spineDocument = document;
}

void SpineParser::setSpineContent(Volume& volume)
{
    readSpine(BookSource::get()->bookIsbn(volume.getId()));
}

QMap<QString, QVariant> SpineParser::parse(const Volume& volume)
{
    return parse(BookSource::get()->bookIsbn(volume.getId()));
}

QMap<QString, QVariant> SpineParser::parse(const QString& isbn)
{
    book = isbn;
    // Nothing of an earlier reading may stand in for this book's spine.
    spineDocument = QDomDocument();
    readSpine(isbn);
    const QDomElement root = spineDocument.documentElement();
    bool ok = false;
    // A missing attribute, or the null root left by a failed read, gives 0. Since 0 is not above
    // 1.0, buildToc then takes the unit resources from the book source instead of from
    // resourceIndex elements.
    spineVersion = root.attribute(QStringLiteral("version"), QStringLiteral("0")).toDouble(&ok);
    if (!ok)
        spineVersion = 0;
    return spine::buildToc(root, spineVersion, isbn, spine::Reading::Spine);
}

QString SpineParser::getTagAttributeByPgrId(Volume volume, QString tag, QString pgrid, QString attribute)
{
    // The volume serves only to load a spine when none is held.
    if (spineDocument.isNull())
        setSpineContent(volume);
    // The first element with the pgrid decides. An empty result can mean no such element, no such
    // attribute or a refused path.
    for (const QDomElement& e : dom::elementsNamed(spineDocument, tag)) {
        if (e.attribute(QStringLiteral("pgrid")) != pgrid)
            continue;
        const QString value = e.attribute(attribute);
        // Asset and poster paths are resolved below a unit folder by the caller.
        if (attribute == QLatin1String("href") || attribute == QLatin1String("poster"))
            return spine::assetPathInBook(value);
        return value;
    }
    return {};
}

QString SpineParser::getTitleFromH(QDomElement element)
{
    return spine::titleFromH(element);
}

QMap<QString, QVariant> SpineParser::createTocLevel(QDomElement element, int level)
{
    return spine::tocLevel(element, level, spine::Reading::Spine);
}

QList<QVariant> SpineParser::createResourceIndexLevel(QDomElement unit, Indexes::AutoMaticIndex unitEntry)
{
    return spine::resourceIndexLevel(unit, unitEntry, spine::Reading::Spine);
}

QList<QVariant> SpineParser::getResourceList(QDomNode resourceIndex, Indexes::ResourceIndexType indexType)
{
    return spine::resourceList(resourceIndex, indexType, spine::Reading::Spine);
}

QList<QVariant> SpineParser::buildResourceInfo(const Unit& unit)
{
    // This is the same list that buildToc gives a unit when the spine version is 1.0 or lower.
    return spine::resourceInfo(BookSource::get()->chapterResources(unit));
}

} // namespace pgr
