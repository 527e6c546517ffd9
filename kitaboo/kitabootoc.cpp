// The Kitaboo description reader's tables of contents (the chapter tree of
// book_toc.xml, the resource groups of toc.xml) and its extra contents, in the
// shape the library reads for books of either format.
#include "kitaboo/kitaboolog.h"
#include "kitaboo/kitabootocparser.h"

#include <QDebug>
#include <QDomElement>
#include <QDomNodeList>

namespace pgr {

namespace {
QString attributeOf(const QDomNode& node, const QString& name)
{
    // A comment or text node has no attributes: it reads as empty.
    return node.toElement().attribute(name);
}

// How far a table of contents goes: a book's chapter tree is a few levels deep and
// a few thousand entries long. Beyond that a file is cut, not read for minutes.
constexpr int kMaxTocDepth = 32;
// Entries as the library builds them: chapters, their pages, and each section with
// its entries once for every chapter that lists it.
constexpr qsizetype kMaxTocEntries = 20000;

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
    loadTocXml(false);
    // The resource groups take their names from the chapters read first.
    m_toc.insert(QStringLiteral("units"), parseBookToc());
    m_toc.insert(QStringLiteral("resourceSection"), parseTocXml());
    return m_toc;
}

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
    QList<QVariantList> sectionsOf;
    struct Open
    {
        int depth;
        qsizetype chapter;
    };
    QList<Open> open;
    qsizetype budget = kMaxTocEntries;
    bool tooDeep = false;
    bool tooMany = false;

    QDomElement element = toc.firstChildElement();
    int depth = 1;
    while (!element.isNull()) {
        bool chapter = false;
        if (element.tagName() == QLatin1String("node")) {
            const QString type = element.attribute(QStringLiteral("type")).toLower();
            if (type == QLatin1String("chapter")) {
                QVariantMap entry = createTocLevel(element);
                const qsizetype cost = 1 + entry.value(QStringLiteral("pages")).toList().size();
                if (cost > budget) {
                    tooMany = true;
                    break;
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
                chapter = true;
            } else if (type == QLatin1String("section") && !open.isEmpty()) {
                const QDomNodeList children = element.childNodes();
                // Each chapter that lists the section lists its entries too.
                const qsizetype cost = open.size() * (1 + qsizetype(children.size()));
                if (cost > budget) {
                    tooMany = true;
                    break;
                }
                budget -= cost;
                const QVariant section = sectionEntry(element);
                for (const Open& outer : std::as_const(open))
                    sectionsOf[outer.chapter].append(section);
            }
        }
        // Down into the element, unless the tree is deeper than a table of contents goes.
        QDomElement next = element.firstChildElement();
        if (!next.isNull() && depth >= kMaxTocDepth) {
            tooDeep = true;
            next = QDomElement();
        }
        if (!next.isNull()) {
            element = next;
            ++depth;
            continue;
        }
        if (chapter)
            open.removeLast();
        // Up until an element with a next sibling, closing the chapters left.
        while (!element.isNull()) {
            next = element.nextSiblingElement();
            if (!next.isNull()) {
                element = next;
                break;
            }
            element = element.parentNode().toElement();
            --depth;
            if (depth == 0) {
                element = QDomElement();
                break;
            }
            if (!open.isEmpty() && open.last().depth == depth)
                open.removeLast();
        }
    }
    if (tooDeep)
        qCWarning(lcKitaboo) << "book_toc.xml nests its nodes deeper than" << kMaxTocDepth
                             << "levels: the deeper ones are left out of the table of contents";
    if (tooMany)
        qCWarning(lcKitaboo) << "book_toc.xml holds more than" << kMaxTocEntries
                             << "entries: the table of contents stops there";

    QVariantList units;
    units.reserve(chapters.size());
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        chapters[i].insert(QStringLiteral("h1"), sectionsOf.at(i));
        units.append(chapters.at(i));
    }
    return units;
}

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
    const QDomNodeList children = resources.childNodes();
    for (int i = 0; i < children.size(); ++i) {
        const QDomNode group = children.item(i);
        const QString id = attributeOf(group, QStringLiteral("id"));
        QVariantList items;
        const QDomNodeList entries = group.childNodes();
        for (int j = 0; j < entries.size(); ++j) {
            const QDomElement entry = entries.item(j).toElement();
            if (entry.attribute(QStringLiteral("type")).toLower() != QLatin1String("resource") ||
                entry.attribute(QStringLiteral("displayUnderTOR")).toLower() != QLatin1String("true"))
                continue;
            items.append(QVariantMap{{QStringLiteral("pgrid"), entry.attribute(QStringLiteral("uuid"))},
                                     {QStringLiteral("page"), entry.attribute(QStringLiteral("href"))},
                                     {QStringLiteral("type"), entry.attribute(QStringLiteral("typeId"))},
                                     {QStringLiteral("title"), entry.text()}});
        }
        groups.append(QVariantMap{
            {QStringLiteral("pgrid"), m_chapterUuids.value(id)},
            {QStringLiteral("title"), findChapterCompleteName(id, attributeOf(group, QStringLiteral("title")))},
            {QStringLiteral("items"), items}});
    }
    return groups;
}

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
        if (!src.isEmpty() && !src.startsWith(QLatin1Char('/')))
            src.prepend(QLatin1Char('/'));
        InfoPopup popup;
        popup.setFormat(InfoPopup::BookPopup);
        popup.setType(type);
        popup.setText(label);
        popup.setContents({src});
        qCDebug(lcKitaboo) << "adding contents" << popup.contents();
        popup.setId(id++);
        popups.append(popup);
    }
    return popups;
}

void KitabooTocParser::reloadExtraContents()
{
    loadTocXml(true);
}

} // namespace pgr
