/*
 * Turns the DOM of a spine into nested maps and lists, and fills the automatic-index store in the
 * same pass. buildToc drives the work: it clears the store, then for each shown unit builds the
 * headings with tocLevel and the resources with resourceIndexLevel or resourceInfo. The Reading
 * value is passed down to decide heading depth and which device marks are skipped. Titles and
 * asset paths go through two shared helpers, so both readings treat them alike.
 */
#include "content/spinetoc.h"
#include "content/contentlog.h"
#include "content/domhelpers.h"

#include "content/confinedpath.h"

#include <QDebug>
#include <QTextStream>

namespace pgr::spine {

using dom::elementsNamed;

QString assetPathInBook(const QString& path)
{
    // The path is relative to a unit folder, one level below the book folder.
    if (isConfinedPath(path, 1))
        return path;
    qCWarning(lcContent) << "refused spine path" << path;
    return {};
}

QString titleFromH(const QDomElement& element)
{
    // The search covers all descendants in document order, so an element's own title wins only
    // when it stands before those of nested elements.
    const QDomElement title = element.elementsByTagName(QStringLiteral("title")).at(0).toElement();
    if (title.isNull())
        return {};
    // Only the first child is tested. CDATA is returned as it stands, with its line breaks kept.
    const QDomNode first = title.firstChild();
    if (first.isCDATASection())
        return first.toCDATASection().data();
    QString text;
    QTextStream stream(&text);
    // Saving the node instead of taking its text keeps inline markup: "A <i>b</i>" stays so, and a
    // literal ampersand stays escaped.
    title.save(stream, 0);
    stream.flush();
    // An empty title is written as one "<title/>" tag: it goes too, or the
    // markup itself would stand as the title.
    text.remove(QStringLiteral("<title>")).remove(QStringLiteral("</title>")).remove(QStringLiteral("<title/>"));
    text.replace(QLatin1Char('\n'), QStringLiteral("  "));
    return text;
}

QMap<QString, QVariant> tocLevel(const QDomElement& element, int level, Reading reading)
{
    QMap<QString, QVariant> map;
    map.insert(QStringLiteral("page"), element.attribute(QStringLiteral("page")));
    map.insert(QStringLiteral("sectionId"), element.attribute(QStringLiteral("section")));
    map.insert(QStringLiteral("title"), titleFromH(element));
    map.insert(QStringLiteral("pageLabel"), element.attribute(QStringLiteral("pageLabel")));
    map.insert(QStringLiteral("listIndex"), element.attribute(QStringLiteral("listIndex")));
    // The key is one above the level: a unit at level 0 collects "h1". In the Volume reading level
    // 2 still collects "h3", but an h3 entry, at level 3, gets no "h4" key. In the Spine reading
    // the key is present at every depth, with an empty list at the leaves, and the recursion ends
    // when no deeper headings are found.
    if (level < 3 || reading == Reading::Spine) {
        const QString key = QStringLiteral("h") + QString::number(level + 1);
        QList<QVariant> children;
        for (const QDomElement& child : elementsNamed(element, key))
            children.append(tocLevel(child, level + 1, reading));
        map.insert(key, children);
    }
    return map;
}

QList<QVariant> resourceIndexLevel(const QDomElement& unitElement, const Indexes::AutoMaticIndex& unitEntry,
                                   Reading reading)
{
    QList<QVariant> list;
    for (const QDomElement& index : elementsNamed(unitElement, QStringLiteral("resourceIndex"))) {
        // A whole index marked for the desktop is left out in both readings, before its type
        // reaches the store.
        if (index.attribute(QStringLiteral("device")) == QLatin1String("desktop"))
            continue;
        Indexes::ResourceIndexType type{index.attribute(QStringLiteral("type")),
                                        index.attribute(QStringLiteral("label")), unitEntry};
        AutoMaticIndexes::getInstance()->addResourceIndexType(type);
        // resourceList also adds the items to the store, so it must run once per index. An index
        // without usable items still gets an entry, with an empty list.
        list.append(QVariantMap{{QStringLiteral("resourceItems"), resourceList(index, type, reading)},
                                {QStringLiteral("resourceName"), type.label}});
    }
    return list;
}

QList<QVariant> resourceList(const QDomNode& indexNode, const Indexes::ResourceIndexType& indexType, Reading reading)
{
    QList<QVariant> list;
    for (QDomElement e = indexNode.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        // The default value makes an unmarked resource count as desktop here, so it is kept, while
        // any other mark is dropped.
        if (reading == Reading::Volume &&
            e.attribute(QStringLiteral("device"), QStringLiteral("desktop")) != QLatin1String("desktop"))
            continue;
        // Here an unmarked resource is kept and only "desktop" is dropped. An unmarked resource
        // thus appears in both readings, a "desktop" one only in Volume, and one with another mark
        // only in Spine.
        if (reading == Reading::Spine && e.attribute(QStringLiteral("device")) == QLatin1String("desktop"))
            continue;
        Indexes::ResourceItem item;
        item.resourceType = e.tagName();
        item.pgrid = e.attribute(QStringLiteral("pgrid"));
        item.pageLabel = e.attribute(QStringLiteral("pageLabel"));
        item.pagePgrid = e.attribute(QStringLiteral("pagePgrid"));
        // A refused path leaves this field empty, but the resource is still listed.
        item.assetPath = assetPathInBook(e.attribute(QStringLiteral("href")));
        item.poster = assetPathInBook(e.attribute(QStringLiteral("poster")));
        item.title = titleFromH(e);
        item.zipResources = e.attribute(QStringLiteral("zipResources"));
        item.subtitles = e.attribute(QStringLiteral("subtitles"));
        item.resourceIndexType = indexType;
        // The icon follows the tag name, except that a browser element whose webapp is "karaoke"
        // gets an icon of its own.
        item.icon =
            e.tagName() == QLatin1String("browser") && e.attribute(QStringLiteral("webapp")) == QLatin1String("karaoke")
                ? QStringLiteral("karaoke")
                : e.tagName();
        // The stored item carries more than the map below: the tag name, zipResources and the full
        // index type are found only in the store. The "type" in the map is that of the index, not
        // the tag.
        AutoMaticIndexes::getInstance()->addResourceItem(item);
        list.append(QVariantMap{
            {QStringLiteral("pgrid"), item.pgrid},
            {QStringLiteral("pageLabel"), item.pageLabel},
            {QStringLiteral("pagePgrid"), item.pagePgrid},
            {QStringLiteral("assetPath"), item.assetPath},
            {QStringLiteral("poster"), item.poster},
            {QStringLiteral("title"), item.title},
            {QStringLiteral("type"), indexType.type},
            {QStringLiteral("icon"), item.icon},
            {QStringLiteral("subtitles"), item.subtitles},
        });
    }
    return list;
}

// Each accepted resource becomes a group of its own with a single item. Nothing is written to the
// store, unlike in resourceList.
QList<QVariant> resourceInfo(const QList<ChapterResource>& resources)
{
    QList<QVariant> list;
    for (const ChapterResource& resource : resources) {
        const QString& name = resource.name;
        if (name != QLatin1String("map") && name != QLatin1String("maps") && name != QLatin1String("video") &&
            name != QLatin1String("videos"))
            continue;
        QString icon;
        if (name == QLatin1String("videos"))
            icon = QStringLiteral("video");
        else if (name == QLatin1String("maps"))
            icon = QStringLiteral("map");
        // The pgrid is the first part of the archive name: "ab12/clip.zip" gives "ab12", and a
        // name without a slash is taken whole. The asset path is the folder that holds the
        // archive, or empty when there is no archive path.
        const QVariantMap item{
            {QStringLiteral("pgrid"), resource.archiveFileName.section(QLatin1Char('/'), 0, 0)},
            {QStringLiteral("pageLabel"), QString()},
            {QStringLiteral("pagePgrid"), QString()},
            {QStringLiteral("poster"), QString()},
            {QStringLiteral("assetPath"), resource.archiveAbsolutePath.filePath().isEmpty()
                                              ? QString()
                                              : resource.archiveAbsolutePath.absolutePath()},
            {QStringLiteral("title"), resource.title},
            {QStringLiteral("type"), name},
            {QStringLiteral("icon"), icon},
        };
        list.append(QVariantMap{{QStringLiteral("resourceName"), resource.title.toUpper()},
                                {QStringLiteral("resourceItems"), QList<QVariant>{item}}});
    }
    return list;
}

QMap<QString, QVariant> buildToc(const QDomElement& spineRoot, double spineVersion, const QString& isbn,
                                 Reading reading)
{
    // The store describes one reading of one book: a second reading, or another
    // book, replaces what the last one left.
    AutoMaticIndexes* store = AutoMaticIndexes::getInstance();
    // Clearing comes before any check, so a null root or a book that is not held leaves the store
    // empty, not filled with another book's lists.
    store->clear();

    QMap<QString, QVariant> map;
    map.insert(QStringLiteral("volumetitle"),
               spineRoot.elementsByTagName(QStringLiteral("volumetitle")).at(0).toElement().text());
    map.insert(QStringLiteral("spineversion"), spineVersion);
    // The "sections" key exists only when the spine has a sections element, whereas "units" is
    // always set, if only to an empty list.
    if (!spineRoot.isNull() && !spineRoot.elementsByTagName(QStringLiteral("sections")).isEmpty()) {
        QList<QVariant> sections;
        for (const QDomElement& section : elementsNamed(spineRoot, QStringLiteral("section")))
            sections.append(QVariantMap{{QStringLiteral("sectionId"), section.attribute(QStringLiteral("id"))},
                                        {QStringLiteral("sectionTitle"), titleFromH(section)}});
        map.insert(QStringLiteral("sections"), sections);
    }

    QList<QVariant> units;
    BookSource* books = BookSource::get();
    if (!spineRoot.isNull() && !books->hasBook(isbn))
        qCWarning(lcContent) << "table of contents: the book" << isbn << "is not held";
    const QList<QDomElement> unitElements = spineRoot.isNull() || !books->hasBook(isbn)
                                                ? QList<QDomElement>()
                                                : elementsNamed(spineRoot, QStringLiteral("unit"));
    // p counts all unit elements, including those skipped below, so store positions can have gaps:
    // if the second of three units is hidden, the entries carry 0 and 2.
    for (int p = 0; p < unitElements.size(); ++p) {
        const QDomElement& element = unitElements.at(p);
        const QString pgrid = element.attribute(QStringLiteral("pgrid"));
        const Unit unit = books->chapterUnit(isbn, pgrid);
        if (unit.getId() == -1) {
            qCWarning(lcContent) << "pgr " << pgrid << "not found in book" << isbn;
            continue;
        }
        const QStringList tags = unit.getPlusBook();
        const QString attr = element.attribute(QStringLiteral("plusbook"));
        bool shown = false;
        // One matching tag is enough, and an element without "plusbook" matches any tag. The match
        // is by substring, so "B" is found in "AB". A unit with no tags never enters the loop and
        // stays hidden.
        for (const QString& tag : tags)
            shown = shown || attr.isEmpty() || attr.contains(tag);
        if (!shown)
            continue;
        // This must precede unitEntry, which takes its title from the finished map.
        QMap<QString, QVariant> entry = tocLevel(element, 0, reading);
        entry.insert(QStringLiteral("id"), unit.getId());
        entry.insert(QStringLiteral("pgrid"), unit.getPgrid());
        Indexes::AutoMaticIndex unitEntry{p, unit.getPgrid(), entry.value(QStringLiteral("title")).toString()};
        // A version of exactly 1.0 still takes the resourceInfo way. Its units are added to the
        // store below, but without index types or items.
        entry.insert(QStringLiteral("resourceIndexes"), spineVersion > 1.0
                                                            ? resourceIndexLevel(element, unitEntry, reading)
                                                            : resourceInfo(books->chapterResources(unit)));
        store->addAutomaticIndex(unitEntry);
        units.append(entry);
    }
    map.insert(QStringLiteral("units"), units);
    return map;
}

} // namespace pgr::spine
