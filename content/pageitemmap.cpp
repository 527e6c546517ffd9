// The content map of a page item: what it opens and how it looks.
#include "content/contentlog.h"
#include "content/pageitem.h"

#include "catalog/plusbook.h"

#include <QDebug>
#include <QRegularExpression>

namespace pgr {

namespace {

// The fallback serves a missing attribute only. One that is present but no whole number, such as
// "1.5" or "12px", gives 0.
int intOf(const QDomElement& e, const QString& name, const QString& fallback = QStringLiteral("0"))
{
    return e.attribute(name, fallback).toInt();
}

// Describes one box inside a callout. The action attributes are copied even when missing, as empty
// strings, so their keys exist in each box's map. The opacity stays text here, while the item's
// own box gets a number.
QVariantMap calloutBox(const QDomElement& e)
{
    QVariantMap map{{QStringLiteral("type"), QStringLiteral("box")},
                    {QStringLiteral("pgrid"), e.attribute(QStringLiteral("pgrid"))},
                    {QStringLiteral("boxColor"), e.attribute(QStringLiteral("boxColor"))},
                    {QStringLiteral("boxAlpha"), e.attribute(QStringLiteral("boxAlpha"), QStringLiteral("0"))}};
    for (const QString& name :
         {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("width"), QStringLiteral("height")})
        map.insert(name, intOf(e, name));
    for (const QString& name :
         {QStringLiteral("pdf"), QStringLiteral("external"), QStringLiteral("browser"), QStringLiteral("openpage"),
          QStringLiteral("openpopup"), QStringLiteral("openAutomaticIndex")})
        map.insert(name, e.attribute(name));
    return map;
}

} // namespace

// Works out the look first, which may look up and read icon files; a caller that has the look
// already should use the other overload.
QVariantMap PageItem::getQMap() const
{
    return getQMap(getIconLook());
}

// Fills the map in steps that depend on their order, because a later insert replaces an earlier
// value under the same key. The variable e starts at the item's element and moves down to the
// element that holds the content: through a device, then a link's first child, then a sheet's
// video or a callout's first child. Type, pgrid and asset are read from wherever e ends, while
// element stays the item itself and serves as the fallback.
QVariantMap PageItem::getQMap(const IconLook& look) const
{
    QVariantMap map;

    // The landing of the item's edition level, where the item belongs to one.
    const QList<QString> levels = getPlusBook();
    map.insert(QStringLiteral("plusbook"), QVariant(QStringList(levels)));
    // Stays "hidden" unless a row is found for the level and its link is not empty.
    map.insert(QStringLiteral("landing"), QStringLiteral("hidden"));
    if (!levels.isEmpty()) {
        // The item's first level alone decides the landing: for "2,3" the rows of level "2" are
        // read.
        const QList<PlusBook> rows = PlusBook().findByVolumeIdLevel(volume.getId(), levels.first());
        if (!rows.isEmpty()) {
            const QString link = rows.first().getLinkBehavior();
            if (!link.isEmpty())
                map.insert(QStringLiteral("landing"), link);
            map.insert(QStringLiteral("landingAbsolutePath"), assetPath(link).first);
        }
    }

    // Position and flags, the sheets and exercises a link or box lists, and the
    // element that holds the content (inside a desktop device, when there is one).
    const QSize icon = iconSize(look);
    map.insert(QStringLiteral("x"), intOf(element, QStringLiteral("x")));
    map.insert(QStringLiteral("y"), intOf(element, QStringLiteral("y")));
    map.insert(QStringLiteral("iconWidth"), icon.width());
    map.insert(QStringLiteral("iconHeight"), icon.height());
    map.insert(QStringLiteral("pageNumber"), pageInfo.sourcePageNumber());
    map.insert(QStringLiteral("hasCallout"), false);
    map.insert(QStringLiteral("disableSavePDF"),
               element.attribute(QStringLiteral("disableSavePDF"), QStringLiteral("false")));
    // Lets a device override the item's values. Attributes the device lacks keep what the map
    // holds, so the item's own values must be inserted before this runs: a device with x="10" and
    // no y changes x alone.
    const auto takeDevice = [&map](const QDomElement& device) {
        map.insert(
            QStringLiteral("disableSavePDF"),
            device.attribute(QStringLiteral("disableSavePDF"), map.value(QStringLiteral("disableSavePDF")).toString()));
        map.insert(QStringLiteral("x"), device.attribute(QStringLiteral("x"), map.value("x").toString()).toInt());
        map.insert(QStringLiteral("y"), device.attribute(QStringLiteral("y"), map.value("y").toString()).toInt());
    };
    const auto isDesktop = [](const QDomElement& e) {
        return e.tagName() == QLatin1String("device") &&
               e.attribute(QStringLiteral("type")) == QLatin1String("desktop");
    };

    QDomElement e = element;
    QList<QVariant> contents;
    // Two passes over the same children: the loop collects the content list, and the code after it
    // picks the one element whose type and asset the map describes.
    if (e.tagName() == QLatin1String("link") || e.tagName() == QLatin1String("box")) {
        for (QDomElement child = e.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
            if (isDesktop(child)) {
                takeDevice(child);
                // Moves the walk into the device. The following steps go on among the device's
                // children and do not come back to the elements after it.
                child = child.firstChildElement();
                if (child.isNull())
                    break;
            }
            // Each content is a pair of pgrid and tag name; a sheet or qti without a pgrid cannot
            // be addressed and is left out.
            const QString pgrid = child.attribute(QStringLiteral("pgrid"));
            if (child.tagName() == QLatin1String("sheet") && !pgrid.isEmpty())
                contents.append(QVariant(QStringList{pgrid, QStringLiteral("sheet")}));
            else if (child.tagName() == QLatin1String("qti") && !pgrid.isEmpty())
                contents.append(QVariant(QStringList{pgrid, QStringLiteral("qti")}));
        }
        // Without a leading device, a link gives way to its first child and a box stays the
        // content itself. After a leading device of another type, the next node is taken, and e is
        // null if that is no element. A leading desktop device gives its own first child.
        const QDomElement first = e.firstChildElement();
        if (first.tagName() != QLatin1String("device")) {
            if (e.tagName() == QLatin1String("link")) {
                map.insert(QStringLiteral("linkPgrid"), e.attribute(QStringLiteral("pgrid")));
                // Must run before the asset is read below: it rewrites the document's text, and e
                // then reads the .mp4 name from the same nodes.
                replaceFlvPathWithMp4IfMovie(e);
                e = first;
            }
        } else if (!isDesktop(first)) {
            e = first.nextSibling().toElement();
        } else {
            e = first.firstChildElement();
            takeDevice(first);
        }
    }

    // A box: its frame and colours, and the toggle that shows it.
    const QString tag = e.tagName();
    if (tag == QLatin1String("box")) {
        const QString boxId = e.attribute(QStringLiteral("id"));
        map.insert(QStringLiteral("boxId"), boxId);
        map.insert(QStringLiteral("boxWidth"), intOf(e, QStringLiteral("width")));
        map.insert(QStringLiteral("boxHeight"), intOf(e, QStringLiteral("height")));
        map.insert(QStringLiteral("boxColor"), e.attribute(QStringLiteral("boxColor"), QStringLiteral("FFFFFF")));
        map.insert(QStringLiteral("boxAlpha"),
                   e.attribute(QStringLiteral("boxAlpha"), QStringLiteral("0.0")).toFloat());
        map.insert(QStringLiteral("boxVisible"), e.attribute(QStringLiteral("visible"), QStringLiteral("false")));
        map.insert(QStringLiteral("togglePgrId"), toggleOf(boxId));
    }

    // A sheet that only holds a video plays the video; a callout brings its frame and
    // items; a popup names the unit, page and item it opens.
    const QDomNodeList children = e.childNodes();
    // An item that lists several contents keeps its sheet, since a single video could not stand
    // for them all.
    if (tag == QLatin1String("sheet") && e.attribute(QStringLiteral("img")).isEmpty() && children.size() == 1 &&
        children.at(0).toElement().tagName() == QLatin1String("video") && contents.size() <= 1) {
        // From here type, pgrid and asset describe the video instead of the sheet.
        e = children.at(0).toElement();
        const QString subtitles = e.attribute(QStringLiteral("subtitles"));
        map.insert(QStringLiteral("subtitles"),
                   subtitles.isEmpty() ? QString() : assetPathWithSuffix(subtitles, {"xml"}).first);
    } else if (tag == QLatin1String("callout")) {
        map.insert(QStringLiteral("hasCallout"), true);
        map.insert(QStringLiteral("calloutWidth"), intOf(e, QStringLiteral("width")));
        map.insert(QStringLiteral("calloutHeight"), intOf(e, QStringLiteral("height")));
        map.insert(QStringLiteral("calloutPosition"), e.attribute(QStringLiteral("position"), QStringLiteral("0")));
        map.insert(QStringLiteral("contentWidth"), intOf(e, QStringLiteral("contentWidth")));
        map.insert(QStringLiteral("contentHeight"), intOf(e, QStringLiteral("contentHeight")));
        map.insert(QStringLiteral("img"), e.attribute(QStringLiteral("img")));
        // Puts back the item's own position, as text, over one taken from a device.
        map.insert(QStringLiteral("x"), element.attribute(QStringLiteral("x")));
        map.insert(QStringLiteral("y"), element.attribute(QStringLiteral("y")));
        QList<QVariant> items;
        static const QRegularExpression mp3(QStringLiteral(".mp3$"));
        for (QDomElement child = e.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
            if (child.tagName() == QLatin1String("box")) {
                items.append(calloutBox(child));
            } else if (child.tagName() == QLatin1String("audio")) {
                // The extension is cut because the lookup is given "mp3" as the suffix:
                // "intro.mp3" is searched as "intro".
                const QString name = child.text().remove(mp3);
                items.append(QVariantMap{
                    {QStringLiteral("type"), QStringLiteral("audio")},
                    {QStringLiteral("source"), assetPathWithSuffix(name, {"mp3"}).first},
                    {QStringLiteral("pgrid"), child.attribute(QStringLiteral("pgrid"))},
                    {QStringLiteral("x"), intOf(child, QStringLiteral("x"))},
                    {QStringLiteral("y"), intOf(child, QStringLiteral("y"))},
                });
            }
        }
        map.insert(QStringLiteral("calloutItems"), items);
        // Moves on only after the frame and the items have been read from the callout; type, pgrid
        // and asset below come from its first child.
        e = e.firstChildElement();
    } else if (tag == QLatin1String("openpopup")) {
        // "3,12,4.2" gives u 3, p 12, item 4 and subitem 2; "3,12,4" gives subitem 0, and "3" sets
        // neither p nor item. Empty text still splits into one empty piece, so u becomes 0.
        const QStringList pieces = e.text().split(QLatin1Char(','));
        map.insert(QStringLiteral("openpopup"), QStringLiteral("openpopup"));
        map.insert(QStringLiteral("u"), pieces.value(0).toInt());
        if (pieces.size() >= 2)
            map.insert(QStringLiteral("p"), pieces.at(1).toInt());
        if (pieces.size() >= 3) {
            const QStringList item = pieces.at(2).split(QLatin1Char('.'));
            map.insert(QStringLiteral("item"), item.value(0).toInt());
            map.insert(QStringLiteral("subitem"), item.size() >= 2 ? item.at(1).toInt() : 0);
        }
    }

    // Type and pgrid, then the asset: old volumes name a video by its picture or SWF.
    map.insert(QStringLiteral("type"), e.tagName());
    map.insert(QStringLiteral("pgrid"),
               e.attribute(QStringLiteral("pgrid"), element.attribute(QStringLiteral("pgrid"))));
    const double version = volume.getVersion();
    // Exactly these two versions count; 2.1, for example, does not.
    const bool oldFormat = version == 1.0 || version == 2.0;
    const QString img = e.attribute(QStringLiteral("img"));
    // A tablet path goes before the names in the description, whatever the volume's version.
    if (!tabletPath.isEmpty()) {
        map.insert(QStringLiteral("asset"), tabletPath);
        if (tabletPath.endsWith(QLatin1String(".mp4")))
            map.insert(QStringLiteral("type"), QStringLiteral("video"));
    } else if (!img.isEmpty() && !e.hasChildNodes() && oldFormat) {
        // "clip.swf" becomes "clip.mp4"; a name without ".swf" is kept, yet still typed as a
        // video.
        map.insert(QStringLiteral("asset"), QString(img).replace(QStringLiteral(".swf"), QStringLiteral(".mp4")));
        map.insert(QStringLiteral("type"), QStringLiteral("video"));
    } else if (e.firstChildElement().tagName() == QLatin1String("img") && oldFormat) {
        map.insert(QStringLiteral("asset"),
                   e.firstChildElement().text().toLower().replace(QStringLiteral(".swf"), QStringLiteral(".mp4")));
        map.insert(QStringLiteral("type"), QStringLiteral("video"));
    } else {
        // Joins the text of everything below e, not just its own text node.
        map.insert(QStringLiteral("asset"), e.text());
    }

    // Exercises and maps name their asset by address; the icon name comes last.
    map.insert(QStringLiteral("contents"), contents);
    // Comes after the branches above so that the address replaces whatever they chose, a tablet
    // path included.
    if (e.tagName() == QLatin1String("qti") || e.tagName() == QLatin1String("map"))
        map.insert(QStringLiteral("asset"), e.attribute(QStringLiteral("href")));
    qCDebug(lcContent).noquote() << "AssetNode pgrId: " + map.value("pgrid").toString() +
                                        " asset: " + map.value("asset").toString() +
                                        " type: " + map.value("type").toString();
    map.insert(QStringLiteral("iconName"), getIconNameWithoutMicro(true));
    return map;
}

} // namespace pgr
