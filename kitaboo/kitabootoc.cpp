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
    QVariantList units;
    const QDomElement toc = m_bookTocDocument.elementsByTagName(QStringLiteral("toc")).item(0).toElement();
    if (toc.isNull())
        return units;
    const QDomNodeList nodes = toc.elementsByTagName(QStringLiteral("node"));
    for (int i = 0; i < nodes.size(); ++i) {
        const QDomElement chapter = nodes.item(i).toElement();
        if (chapter.attribute(QStringLiteral("type")).toLower() != QLatin1String("chapter"))
            continue;
        QVariantMap entry = createTocLevel(chapter);
        entry.insert(QStringLiteral("chapter_id"), chapter.attribute(QStringLiteral("id")));
        entry.insert(QStringLiteral("pgrid"), chapter.attribute(QStringLiteral("uuid")));
        entry.insert(QStringLiteral("title"), completeName(chapter));

        QVariantList sections;
        const QDomNodeList below = chapter.elementsByTagName(QStringLiteral("node"));
        for (int j = 0; j < below.size(); ++j) {
            const QDomElement section = below.item(j).toElement();
            if (section.attribute(QStringLiteral("type")).toLower() != QLatin1String("section"))
                continue;
            QVariantList entries;
            const QDomNodeList children = section.childNodes();
            for (int k = 0; k < children.size(); ++k) {
                const QString page = findPage(attributeOf(children.item(k), QStringLiteral("href")));
                entries.append(
                    QVariantMap{{QStringLiteral("title"), attributeOf(children.item(k), QStringLiteral("title"))},
                                {QStringLiteral("pgrid"), page},
                                {QStringLiteral("page"), page}});
            }
            sections.append(QVariantMap{{QStringLiteral("title"), section.attribute(QStringLiteral("title"))},
                                        {QStringLiteral("page"), findPage(section.attribute(QStringLiteral("href")))},
                                        {QStringLiteral("h2"), entries}});
        }
        entry.insert(QStringLiteral("h1"), sections);
        units.append(entry);
        m_chapterUuids.insert(chapter.attribute(QStringLiteral("id")), chapter.attribute(QStringLiteral("uuid")));
    }
    return units;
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
