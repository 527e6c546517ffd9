// The info popups of a volume description and the sheets they carry.
#include "content/contentlog.h"
#include "content/domhelpers.h"
#include "content/volumeparser.h"
#include "foundation/guides.h"

#include <QDebug>
#include <QDomDocument>
#include <QHash>

namespace pgr {

using dom::elementsNamed;
using dom::firstOf;

namespace {

// The title each popup takes from the links: the text of the first link naming it.
// Indexed once for all the popups: looking each one up along every link of the file
// made a volume of a thousand popups take minutes.
QHash<QString, QString> linkTitles(const QList<QDomElement>& links)
{
    QHash<QString, QString> titles;
    for (const QDomElement& link : links) {
        const QString popup = link.attribute(QStringLiteral("popup"));
        // The first link keeps its claim even when its text is empty. Links without a "popup"
        // attribute gather under the empty key, which does no harm because popups without an id
        // are not listed.
        if (!titles.contains(popup))
            titles.insert(popup, link.text());
    }
    return titles;
}

} // namespace

// Builds the list anew from the tree on each call. A popup is listed only if it has an id and a
// title, and the title comes from outside its own element: from the links that name it.
QList<InfoPopup> VolumeParser::parseExtraContents()
{
    ensureVolume();
    QList<InfoPopup> popups;
    if (volumeRoot.isNull())
        return popups;
    const QList<QDomElement> allLinks = elementsNamed(volumeRoot, QStringLiteral("link"));
    qCDebug(lcContent) << "POPUPS LINKS LENGHT" << allLinks.size();
    const QDomElement container = firstOf(volumeRoot, QStringLiteral("infopopups"));
    if (container.isNull())
        return popups;
    const QHash<QString, QString> menuTitles =
        linkTitles(elementsNamed(firstOf(volumeRoot, QStringLiteral("menuWindows")), QStringLiteral("link")));
    const QHash<QString, QString> allTitles = linkTitles(allLinks);

    const QList<QDomElement> elements = elementsNamed(container, QStringLiteral("popup"));
    for (int i = 0; i < elements.size(); ++i) {
        const QDomElement& popup = elements.at(i);
        const QString name = popup.attribute(QStringLiteral("id"));
        // A link in "menuWindows" takes precedence; the links of the whole file count only when
        // the menu gives no text.
        QString title = menuTitles.value(name);
        if (title.isEmpty())
            title = allTitles.value(name);
        // The credits get a fixed title, so they can be listed even when no link names them.
        if (name == QLatin1String("crediti"))
            title = QStringLiteral("Crediti");
        if (name.isEmpty() || title.isEmpty())
            continue;
        QStringList contents;
        for (QDomNode child = popup.firstChild(); !child.isNull(); child = child.nextSibling()) {
            const QDomElement e = child.toElement();
            // A child "sheet" with img "a.png" becomes "sheet:a.png"; an entry ending in ".swf" is
            // dropped.
            const QString entry = e.tagName() + QLatin1Char(':') + e.attribute(QStringLiteral("img"));
            if (!entry.endsWith(QLatin1String(".swf")))
                contents.append(entry);
        }
        InfoPopup item;
        item.setFormat(InfoPopup::BookPopup);
        item.setContents(contents);
        item.setText(title);
        item.setType(name);
        // The id is the position among all popup elements, including those left out: if the second
        // of three is skipped, the ids are 0 and 2.
        item.setId(i);
        // The help popup may be empty in the file, because createHelpXml() makes its sheets.
        if (!contents.isEmpty() || name == QLatin1String("aiuto"))
            popups.append(item);
    }
    for (const InfoPopup& popup : std::as_const(popups))
        qCDebug(lcContent) << " - " << popup.text() << popup.type();
    return popups;
}

// Rereading the volume description is enough, as parseExtraContents() keeps no list of its own.
void VolumeParser::reloadExtraContents()
{
    loadVolumeXml(true);
}

QList<QDomElement> VolumeParser::getSheetConfig(QVariant key)
{
    const QString name = key.toString();
    // The list serves only the log, but this call also loads the volume description, which the
    // lookup below needs and does not load itself.
    const QList<InfoPopup> popups = parseExtraContents();
    qCDebug(lcContent) << "popups.size()" << popups.size();
    for (const InfoPopup& popup : popups) {
        if (popup.type().compare(name, Qt::CaseInsensitive) == 0)
            qCDebug(lcContent) << "searching popup" << popup.type().toLower() << name.toLower();
    }
    // The popup is looked up by the key it was given, listed or not.
    const QString lookupId = name.toLower() == QLatin1String("aiuto") ? QStringLiteral("aiuto") : name;
    qCDebug(lcContent) << "Popup IdName" << lookupId;
    // The help key matches in any letter case and never reaches the book's own elements. Other
    // keys are compared exactly below, so "Crediti" does not find the id "crediti".
    if (lookupId == QLatin1String("aiuto"))
        return createHelpXml();

    QList<QDomElement> list;
    const QDomElement container = firstOf(volumeRoot, QStringLiteral("infopopups"));
    for (QDomElement popup = container.firstChildElement(); !popup.isNull(); popup = popup.nextSiblingElement()) {
        qCDebug(lcContent) << "-->" << popup.attribute(QStringLiteral("id")) << ":" << lookupId;
        if (popup.attribute(QStringLiteral("id")) != lookupId)
            continue;
        // All child elements are taken, including the ".swf" ones the popup list leaves out, and
        // popups sharing an id add their sheets to one list.
        for (QDomElement child = popup.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
            list.append(child);
    }
    return list;
}

QList<QDomElement> VolumeParser::createHelpXml()
{
    QList<QDomElement> sheets;
    // The guides are numbered from 1 to guides::count inclusive. Each sheet gets a document of its
    // own and, being reference counted, stays valid after that document goes out of scope.
    for (int i = 1; i <= guides::count; ++i) {
        QDomDocument document(QStringLiteral("sheetXML"));
        QDomElement root = document.createElement(QStringLiteral("sheetXML"));
        document.appendChild(root);
        QDomElement sheet = document.createElement(QStringLiteral("sheet"));
        sheet.setAttribute(QStringLiteral("img"), guides::fileName(i));
        sheet.setAttribute(QStringLiteral("help"), QStringLiteral("true"));
        root.appendChild(sheet);
        qCDebug(lcContent) << "tag" << sheet.attribute(QStringLiteral("img"));
        qCDebug(lcContent) << "Doc" << document.toString(1);
        sheets.append(sheet);
    }
    return sheets;
}

} // namespace pgr
