// The Kitaboo description reader's tables of contents (the chapter tree of
// book_toc.xml, the resource groups of toc.xml) and its extra contents, in the
// shape the library reads for books of either format.
#include "content/domhelpers.h"
#include "content/kitaboochapters.h"
#include "kitaboo/kitaboolog.h"
#include "kitaboo/kitabootocparser.h"

#include <QDebug>
#include <QDomElement>
#include <QDomNodeList>

namespace pgr {

namespace {
// Turns the two loaded XML documents into nested QVariant maps and lists, and the extra contents
// of toc.xml into popups. parseToc() loads both documents, walks the chapter tree into a flat list
// of units, then builds the resource groups. That order matters: m_pageUuids, filled as
// book_toc.xml loads, maps file names to page ids, while m_chapterUuids and the units stored in
// m_toc give the groups their ids and titles. Both builders count entries against a budget and
// keep what they have when it runs out. The extra contents and the XML text need only the loading
// step.
QString attributeOf(const QDomNode& node, const QString& name)
{
    // A comment or text node has no attributes: it reads as empty.
    return node.toElement().attribute(name);
}

// "7 - Atoms" for a chapter numbered 7, "Atoms" without a number.
QString completeName(const QDomElement& chapter)
{
    const QString number = chapter.attribute(QStringLiteral("chapterNumber"));
    const QString title = chapter.attribute(QStringLiteral("title"));
    return number.isEmpty() ? title : number + QStringLiteral(" - ") + title;
}
} // namespace

QMap<QString, QVariant> KitabooTocParser::parseToc()
{
    m_toc.clear();
    loadBookTocXml();
    // Not forced: a document already held is reused, so a toc.xml changed on disk shows here after
    // reloadExtraContents().
    loadTocXml(false);
    // The resource groups take their names from the chapters read first.
    m_toc.insert(QStringLiteral("units"), parseBookToc());
    m_toc.insert(QStringLiteral("resourceSection"), parseTocXml());
    return m_toc;
}

// Returns the chapters as a flat list in document order: a nested chapter is a unit of its own,
// after the one around it. Without a "toc" element the list is empty and m_chapterUuids stays
// cleared, so the resource groups fall back to their own titles.
QVariantList KitabooTocParser::parseBookToc()
{
    qCInfo(lcKitaboo) << "Parsing book_toc.xml";
    m_chapterUuids.clear();
    const QDomElement toc = m_bookTocDocument.elementsByTagName(QStringLiteral("toc")).item(0).toElement();
    if (toc.isNull())
        return {};

    // One walk of the tree in document order. A chapter stays open while the walk is
    // inside it; a section goes to the "h1" of every open chapter (the sections of a
    // chapter nested in another show in both), one shared map in each list.
    QList<QVariantMap> chapters;
    // Runs parallel to `chapters`: the same index is the same chapter. The lists are joined after
    // the walk, because a chapter goes on gaining sections until it closes.
    QList<QVariantList> sectionsOf;
    struct Open
    {
        // Depth of the chapter's element in the walk, by which its closing is recognised.
        int depth;
        // An index rather than a pointer, since the lists grow and may move their elements while
        // the chapter is open.
        qsizetype chapter;
    };
    // A stack with the innermost chapter last. Depths rise from first to last, so only the last
    // one can be the next to close.
    QList<Open> open;
    // Entries as the library builds them: chapters, their pages, and each section with
    // its entries once for every chapter that lists it.
    qsizetype budget = kMaxTocEntries;
    bool tooMany = false;

    const bool tooDeep = dom::walkElements(
        toc, kMaxTocDepth,
        [&](const QDomElement& element, int depth) {
            // Other elements are passed through, so nodes wrapped in them are still found.
            if (element.tagName() != QLatin1String("node"))
                return dom::Walk::Into;
            const QString type = element.attribute(QStringLiteral("type")).toLower();
            if (type == QLatin1String("chapter")) {
                QVariantMap entry = createTocLevel(element);
                // One for the chapter plus one for each page entry: a chapter with 3 child nodes
                // costs 4. A chapter that does not fit is left out whole and ends the walk.
                const qsizetype cost = 1 + entry.value(QStringLiteral("pages")).toList().size();
                if (cost > budget) {
                    tooMany = true;
                    return dom::Walk::Stop;
                }
                budget -= cost;
                entry.insert(QStringLiteral("chapter_id"), element.attribute(QStringLiteral("id")));
                entry.insert(QStringLiteral("pgrid"), element.attribute(QStringLiteral("uuid")));
                entry.insert(QStringLiteral("title"), completeName(element));
                chapters.append(entry);
                sectionsOf.append(QVariantList());
                open.append({depth, chapters.size() - 1});
                m_chapterUuids.insert(element.attribute(QStringLiteral("id")),
                                      element.attribute(QStringLiteral("uuid")));
            } else if (type == QLatin1String("section") && !open.isEmpty()) {
                const QDomNodeList children = element.childNodes();
                // Each chapter that lists the section lists its entries too.
                const qsizetype cost = open.size() * (1 + qsizetype(children.size()));
                if (cost > budget) {
                    tooMany = true;
                    return dom::Walk::Stop;
                }
                budget -= cost;
                const QVariant section = sectionEntry(element);
                for (const Open& outer : std::as_const(open))
                    sectionsOf[outer.chapter].append(section);
            }
            // Chapters and sections are entered as well, which is how nested ones are reached.
            return dom::Walk::Into;
        },
        // A chapter closes with its element.
        [&](const QDomElement&, int depth) {
            // Elements inside the chapter are deeper than it, and a sibling comes after it has
            // closed, so an equal depth means the chapter itself is ending.
            if (!open.isEmpty() && open.last().depth == depth)
                open.removeLast();
        });
    if (tooDeep)
        qCWarning(lcKitaboo) << "book_toc.xml nests its nodes deeper than" << kMaxTocDepth
                             << "levels: the deeper ones are left out of the table of contents";
    if (tooMany)
        qCWarning(lcKitaboo) << "book_toc.xml holds more than" << kMaxTocEntries
                             << "entries: the table of contents stops there";

    QVariantList units;
    units.reserve(chapters.size());
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        // Set even when the list is empty, so a unit has its "h1" key in either case.
        chapters[i].insert(QStringLiteral("h1"), sectionsOf.at(i));
        units.append(chapters.at(i));
    }
    return units;
}

// Makes one "h2" entry per child node, of whatever kind, which is the count the caller charges to
// the budget. Keep the two in step.
QVariant KitabooTocParser::sectionEntry(const QDomElement& section) const
{
    QVariantList entries;
    const QDomNodeList children = section.childNodes();
    for (int k = 0; k < children.size(); ++k) {
        const QString page = findPage(attributeOf(children.item(k), QStringLiteral("href")));
        entries.append(QVariantMap{{QStringLiteral("title"), attributeOf(children.item(k), QStringLiteral("title"))},
                                   {QStringLiteral("pgrid"), page},
                                   {QStringLiteral("page"), page}});
    }
    return QVariantMap{{QStringLiteral("title"), section.attribute(QStringLiteral("title"))},
                       {QStringLiteral("page"), findPage(section.attribute(QStringLiteral("href")))},
                       {QStringLiteral("h2"), entries}};
}

// Fills in only "pages", one entry per child node and so sections too; parseBookToc() adds the
// other keys and takes the size of this list as the chapter's cost.
QVariantMap KitabooTocParser::createTocLevel(const QDomElement& chapterNode) const
{
    QVariantList pages;
    const QDomNodeList children = chapterNode.childNodes();
    for (int i = 0; i < children.size(); ++i) {
        const QString page = findPage(attributeOf(children.item(i), QStringLiteral("href")));
        pages.append(QVariantMap{{QStringLiteral("page"), page},
                                 {QStringLiteral("pgrid"), page},
                                 {QStringLiteral("title"), attributeOf(children.item(i), QStringLiteral("title"))}});
    }
    return {{QStringLiteral("pages"), pages}};
}

// Needs the index made by loadBookTocXml(). A file name that no page has gives an empty string.
QString KitabooTocParser::findPage(const QString& src) const
{
    return m_pageUuids.value(src);
}

QVariantList KitabooTocParser::parseTocXml()
{
    qCInfo(lcKitaboo) << "Parsing toc.xml";
    QVariantList groups;
    const QDomElement resources = m_tocDocument.elementsByTagName(QStringLiteral("resources")).item(0).toElement();
    if (resources.isNull())
        return groups;
    // Each group takes the name of the first chapter of its id: the chapters' names are
    // indexed once, not searched for every group.
    QHash<QString, QString> names;
    for (const QVariant& unit : m_toc.value(QStringLiteral("units")).toList()) {
        const QVariantMap map = unit.toMap();
        const QString id = map.value(QStringLiteral("chapter_id")).toString();
        // The first chapter of an id wins, as in findChapterCompleteName().
        if (!names.contains(id))
            names.insert(id, map.value(QStringLiteral("title")).toString());
    }
    // Entries as the library builds them: the groups and their listed resources.
    qsizetype budget = kMaxTocEntries;
    bool tooMany = false;
    for (QDomNode group = resources.firstChild(); !group.isNull() && !tooMany; group = group.nextSibling()) {
        // Tested only when another group is waiting, so a file with exactly kMaxTocEntries entries
        // is complete and gives no warning.
        if (budget == 0) {
            tooMany = true;
            break;
        }
        --budget;
        QVariantList items;
        for (QDomElement entry = group.firstChildElement(); !entry.isNull(); entry = entry.nextSiblingElement()) {
            // A missing attribute reads as empty and leaves the entry out. Entries skipped here
            // cost nothing.
            if (entry.attribute(QStringLiteral("type")).toLower() != QLatin1String("resource") ||
                entry.attribute(QStringLiteral("displayUnderTOR")).toLower() != QLatin1String("true"))
                continue;
            if (budget == 0) {
                tooMany = true;
                // Leaves the inner loop only: the group is still appended with the items gathered
                // so far, then the outer condition ends the walk.
                break;
            }
            --budget;
            items.append(QVariantMap{{QStringLiteral("pgrid"), entry.attribute(QStringLiteral("uuid"))},
                                     {QStringLiteral("page"), entry.attribute(QStringLiteral("href"))},
                                     {QStringLiteral("type"), entry.attribute(QStringLiteral("typeId"))},
                                     {QStringLiteral("title"), entry.text()}});
        }
        const QString id = attributeOf(group, QStringLiteral("id"));
        // Looked up with constFind() to tell a chapter with an empty title, which is kept, from an
        // id without a chapter, which takes the group's own title.
        const auto name = names.constFind(id);
        groups.append(QVariantMap{{QStringLiteral("pgrid"), m_chapterUuids.value(id)},
                                  {QStringLiteral("title"),
                                   name != names.cend() ? name.value() : attributeOf(group, QStringLiteral("title"))},
                                  {QStringLiteral("items"), items}});
    }
    if (tooMany)
        qCWarning(lcKitaboo) << "toc.xml holds more than" << kMaxTocEntries << "entries: its resources stop there";
    return groups;
}

// Searches the units of the last parseToc(); before that call there are none and the fallback is
// returned.
QString KitabooTocParser::findChapterCompleteName(const QString& chapterId, const QString& fallback) const
{
    const QVariantList units = m_toc.value(QStringLiteral("units")).toList();
    for (const QVariant& unit : units) {
        const QVariantMap map = unit.toMap();
        if (map.value(QStringLiteral("chapter_id")).toString() == chapterId)
            return map.value(QStringLiteral("title")).toString();
    }
    return fallback;
}

// Loads the file on first use. If it could not be opened the document is still null and the result
// is a null string.
QString KitabooTocParser::getTocXmlAsString()
{
    loadTocXml(false);
    return m_tocDocument.isNull() ? QString() : m_tocDocument.toString(1);
}

QString KitabooTocParser::getBookTocXmlAsString()
{
    loadBookTocXml();
    return m_bookTocDocument.isNull() ? QString() : m_bookTocDocument.toString(1);
}

QList<InfoPopup> KitabooTocParser::parseExtraContents()
{
    loadTocXml(false);
    qCDebug(lcKitaboo) << "parseExtraContents";
    const QDomNodeList elements = m_tocDocument.elementsByTagName(QStringLiteral("extraContent"));
    qCDebug(lcKitaboo) << "parseExtraContents contentList" << elements.size();
    QList<InfoPopup> popups;
    int id = 0;
    for (int i = 0; i < elements.size(); ++i) {
        const QDomElement element = elements.item(i).toElement();
        const QString type = element.attribute(QStringLiteral("type"));
        const QString label = element.attribute(QStringLiteral("label"));
        qCDebug(lcKitaboo) << "   parseExtraContents" << element.tagName() << type << label;
        if (type != QLatin1String("html"))
            continue;
        QString src = element.attribute(QStringLiteral("src"));
        // Makes the path start with a slash: "a/b.html" becomes "/a/b.html". An empty source stays
        // empty rather than turning into "/".
        if (!src.isEmpty() && !src.startsWith(QLatin1Char('/')))
            src.prepend(QLatin1Char('/'));
        InfoPopup popup;
        popup.setFormat(InfoPopup::BookPopup);
        popup.setType(type);
        popup.setText(label);
        popup.setContents({src});
        qCDebug(lcKitaboo) << "adding contents" << popup.contents();
        // Counts only the popups made: for the types html, video, html the ids are 0 and 1.
        popup.setId(id++);
        popups.append(popup);
    }
    return popups;
}

// Reads toc.xml again even if it is held already; if the file cannot be opened, the old document
// stays. Tables already built in m_toc do not change until the next parseToc().
void KitabooTocParser::reloadExtraContents()
{
    loadTocXml(true);
}

} // namespace pgr
