// The readers of a sheet element's children, one per tag, in document order.
#include "sheets/sheetconfig.h"

#include "content/domhelpers.h"
#include "content/unitconfig.h"
#include "foundation/model.h"
#include "sheets/sheetslog.h"

#include <QFileInfo>
#include <QUuid>

namespace pgr {

namespace {

// A number attribute; text that is no integer counts as 0.
int sheetInt(const QDomElement& e, const QString& name, const char* fallback)
{
    // The fallback stands in only for a missing attribute. One that is present but empty goes
    // through toInt and gives 0, so width="" yields 0 and not 50.
    return e.attribute(name, QLatin1String(fallback)).toInt();
}

QPoint sheetPos(const QDomElement& e)
{
    return {sheetInt(e, QStringLiteral("x"), "0"), sheetInt(e, QStringLiteral("y"), "0")};
}

// Each tag brings its own default size as text, so that it takes the same path as a written
// attribute: 50 by 25 for boxes and fields, 50 by 10 for checkboxes and drop targets.
QSize sheetSize(const QDomElement& e, const char* width, const char* height)
{
    return {sheetInt(e, QStringLiteral("width"), width), sheetInt(e, QStringLiteral("height"), height)};
}

// Hidden pictures whose group has no pgrid are named from the sheet and their
// place among its hidden pictures, so that the same picture finds the same answer
// at every opening.
QString sheetHiddenPicturePgrid(const QString& sheetPgrid, int place)
{
    static const QUuid space(QStringLiteral("{3b0f5d52-8c1e-4b7a-9f26-6d0a4e1c7b93}"));
    // A version 5 UUID depends only on the namespace and the text, here for example "abc/hidden/2"
    // for the third hidden picture of sheet "abc". Changing the namespace, the text or the way
    // places are counted gives every such picture another pgrid, and answers kept under the old
    // one are no longer found.
    return QUuid::createUuidV5(space, sheetPgrid + QStringLiteral("/hidden/") + QString::number(place))
        .toString(QUuid::WithoutBraces);
}

} // namespace

// Only direct child elements are looked at, and a tag not named here is passed over without a
// message. Nothing here empties items or sets hiddenPictures back, so a second run would append
// the items again and number the hidden pictures onwards. A throw from a reader ends the whole
// loop, and the children after it are not read.
void SheetConfig::parse()
{
    for (QDomElement child = sheetNode.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        if (tag == QLatin1String("box"))
            parseBox(child);
        else if (tag == QLatin1String("img"))
            parseImg(child);
        else if (tag == QLatin1String("hidden"))
            parseHidden(child);
        else if (tag == QLatin1String("selectable"))
            parseSelectable(child);
        else if (tag == QLatin1String("draggable"))
            parseDraggable(child);
        else if (tag == QLatin1String("inputable"))
            parseInputable(child);
        else if (tag == QLatin1String("tickable"))
            parseTickable(child);
        else if (tag == QLatin1String("audio"))
            parseAudio(child);
        else if (tag == QLatin1String("video"))
            parseVideo(child);
    }
}

// The action keys are always inserted, empty when the attribute is missing, so their value has to
// be tested and not their presence. "opensheet" is the exception: it is there only when a page
// number was read.
void SheetConfig::parseBox(const QDomElement& e)
{
    SheetItem item;
    item.kind = SheetItem::Box;
    item.pos = sheetPos(e);
    item.size = sheetSize(e, "50", "25");
    item.pgrid = e.attribute(QStringLiteral("pgrid"), Model::newPgrId());
    for (const char* key : {"browser", "openpopup", "openpage", "external"})
        item.properties.insert(QLatin1String(key), e.attribute(QLatin1String(key), QLatin1String("")));
    item.properties.insert(QStringLiteral("boxColor"),
                           e.attribute(QStringLiteral("boxColor"), QStringLiteral("ffffff")));
    item.properties.insert(QStringLiteral("boxAlpha"), e.attribute(QStringLiteral("boxAlpha"), QStringLiteral("0")));
    item.properties.insert(QStringLiteral("openAutomaticIndex"),
                           e.attribute(QStringLiteral("openAutomaticIndex"), QLatin1String("")));
    // This is the first node of any kind, not the first element: a comment or text ahead of the
    // opensheet element makes toElement() null, and no page is read.
    const QDomElement first = e.firstChild().toElement();
    if (!first.isNull() && first.tagName() == QLatin1String("opensheet")) {
        bool ok = false;
        const int page = first.text().toInt(&ok, 10);
        if (ok)
            item.properties.insert(QStringLiteral("opensheet"), page);
    }
    items.append(item);
}

// Reads one picture in one of two ways. With a unit pgrid the name is resolved among the unit's
// assets, and a name not found throws; without one it is resolved in the book's folder, and a
// refused name gives nullopt. Callers must be ready for both: the throw stops the reading of the
// sheet, nullopt drops this picture only.
std::optional<SheetItem> SheetConfig::doParseImg(const QDomElement& e, const QString& fallbackPgrid)
{
    static const QList<QString> suffixes{QStringLiteral("pdf"), QStringLiteral("png"), QStringLiteral("jpg"),
                                         QStringLiteral("swf")};
    SheetItem item;
    item.kind = SheetItem::Picture;
    bool okX = false;
    bool okY = false;
    const int y = e.attribute(QStringLiteral("y"), QStringLiteral("0")).toInt(&okY);
    const int x = e.attribute(QStringLiteral("x"), QStringLiteral("0")).toInt(&okX);
    // The two coordinates stand or fall together, unlike in sheetPos: x="10" with y="a" gives (0,
    // 0) here, where sheetPos would give (10, 0).
    item.pos = okX && okY ? QPoint(x, y) : QPoint(0, 0);
    // The picture goes by the pgrid of the element around it, not its own. The caller's fallback
    // is used only when that element has none or an empty one; with no fallback either, a missing
    // attribute is filled by Model::newPgrId().
    const QString parentPgrid = e.parentNode().toElement().attribute(QStringLiteral("pgrid"));
    if (!fallbackPgrid.isEmpty() && parentPgrid.isEmpty())
        item.pgrid = fallbackPgrid;
    else
        item.pgrid = e.parentNode().toElement().attribute(QStringLiteral("pgrid"), Model::newPgrId());
    // (-1, -1) marks a picture without a size of its own. Width alone decides: a height without a
    // width is ignored, and a width without a height gives a height of 0.
    item.size = QSize(-1, -1);
    if (!e.attribute(QStringLiteral("width")).isEmpty())
        item.size = QSize(e.attribute(QStringLiteral("width")).toInt(), e.attribute(QStringLiteral("height")).toInt());

    const QString name = e.text();
    const QString external = e.attribute(QStringLiteral("external"));
    const QString browser = e.attribute(QStringLiteral("browser"));
    QVariantMap& props = item.properties;
    if (!getUnitPgrId().isEmpty()) {
        const QPair<QString, QString> asset = resolveUnitAsset(name, suffixes);
        if (asset.first.isEmpty()) {
            qCWarning(lcSheets) << "sheet" << getSheetPgrId() << "picture not found:" << name;
            throw QStringLiteral("image not found");
        }
        props.insert(QStringLiteral("hasSignal"), QStringLiteral("false"));
        // A PDF path gets ".pixmap" appended, so "a/b.pdf" becomes "a/b.pdf.pixmap", while "type"
        // stays "pdf". The stored text is therefore not the name of the file on disk.
        props.insert(QStringLiteral("img"),
                     asset.second == QLatin1String("pdf") ? asset.first + QStringLiteral(".pixmap") : asset.first);
        props.insert(QStringLiteral("type"), asset.second);
        // A picture with an action goes by its own pgrid instead of its parent's or the fallback.
        // The pgrid stands in the item and in its properties, and both must stay equal; when both
        // actions are given, the browser step below sets the two again.
        if (!external.isEmpty()) {
            props.insert(QStringLiteral("hasSignal"), QStringLiteral("true"));
            props.insert(QStringLiteral("external"), external);
            item.pgrid = e.attribute(QStringLiteral("pgrid"), Model::newPgrId());
            props.insert(QStringLiteral("pgrid"), item.pgrid);
        }
        if (!browser.isEmpty()) {
            props.insert(QStringLiteral("hasSignal"), QStringLiteral("true"));
            props.insert(QStringLiteral("browser"), browser);
            item.pgrid = e.attribute(QStringLiteral("pgrid"), Model::newPgrId());
            props.insert(QStringLiteral("pgrid"), item.pgrid);
        }
        props.insert(QStringLiteral("width"), item.size.width());
        props.insert(QStringLiteral("height"), item.size.height());
        return item;
    }
    // Such a picture's file is not looked for: a name that gives no path in the book's
    // folder (none at all, one that leaves it, a book without a record) refuses this
    // picture alone, and the sheet opens without it.
    const QString path = resolveBookFile(name);
    if (path.isEmpty()) {
        qCWarning(lcSheets) << "sheet" << getSheetPgrId() << "picture refused, no file in the book folder:" << name;
        return std::nullopt;
    }
    // In this branch the type comes from the file name itself. No "width", "height" or "pgrid"
    // property is set here, and "hasSignal" appears only together with an action, so users of the
    // item have to take size and pgrid from its fields.
    const QString suffix = QFileInfo(path).suffix();
    props.insert(QStringLiteral("img"), suffix == QLatin1String("pdf") ? path + QStringLiteral(".pixmap") : path);
    props.insert(QStringLiteral("type"), suffix);
    if (!external.isEmpty()) {
        props.insert(QStringLiteral("hasSignal"), QStringLiteral("true"));
        props.insert(QStringLiteral("external"), external);
    }
    if (!browser.isEmpty()) {
        props.insert(QStringLiteral("hasSignal"), QStringLiteral("true"));
        props.insert(QStringLiteral("browser"), browser);
    }
    return item;
}

void SheetConfig::parseImg(const QDomElement& e)
{
    // No fallback pgrid is passed, so the picture takes the pgrid of its parent element. A throw
    // is not caught here and goes on through parse().
    std::optional<SheetItem> read = doParseImg(e);
    if (!read)
        return;
    SheetItem& item = *read;
    // A picture child of the sheet signals a click whenever the reader produced the
    // key at all, whatever its value.
    const bool clickable = item.properties.contains(QStringLiteral("hasSignal"));
    item.properties.insert(QStringLiteral("interactive"), QStringLiteral("false"));
    item.properties.insert(QStringLiteral("hasSignal"), clickable ? QStringLiteral("true") : QStringLiteral("false"));
    items.append(item);
}

// Each item group gives up to three sheet items: a trigger, a label and a picture. The label and
// the picture carry the trigger's pgrid in their "trigger" property, which is how they are tied to
// it, and they take over its scroll position.
void SheetConfig::parseHidden(const QDomElement& e)
{
    const QString hiddenPgrid = e.attribute(QStringLiteral("pgrid"));
    for (const QDomElement& group : dom::elementsNamed(e, QStringLiteral("item"))) {
        const QDomElement trigger = group.firstChildElement(QStringLiteral("trigger"));
        const int scrollToY = trigger.isNull() ? 0 : sheetInt(trigger, QStringLiteral("scrollToY"), "0");
        // Stays empty when the group has no trigger; the label and the picture are still added
        // then, with an empty "trigger" property.
        QString triggerPgrid;
        if (!trigger.isNull()) {
            SheetItem item;
            item.kind = SheetItem::Trigger;
            item.pos = sheetPos(trigger);
            item.size = sheetSize(trigger, "50", "25");
            // This pgrid links the items of one reading only. No answer is attached to a trigger,
            // so it need not be the same at the next opening.
            item.pgrid = Model::newPgrId();
            item.scrollToY = scrollToY;
            triggerPgrid = item.pgrid;
            items.append(item);
        }
        const QDomElement label = group.firstChildElement(QStringLiteral("label"));
        if (!label.isNull()) {
            SheetItem item;
            item.kind = SheetItem::HiddenLabel;
            item.pos = sheetPos(label);
            item.size = sheetSize(label, "50", "25");
            // All labels of one hidden element share that element's pgrid, so it does not tell
            // them apart.
            item.pgrid = hiddenPgrid;
            item.solution = label.text();
            item.scrollToY = scrollToY;
            item.properties.insert(QStringLiteral("trigger"), triggerPgrid);
            items.append(item);
        }
        const QDomElement img = group.firstChildElement(QStringLiteral("img"));
        if (!img.isNull() && !img.text().isEmpty()) {
            // The place is taken before the picture is read, so a refused picture still uses up
            // its number. If the second of three is refused, the third keeps place 2, and its
            // pgrid does not change when the second turns up again.
            const int place = hiddenPictures++;
            if (std::optional<SheetItem> item = doParseImg(img, sheetHiddenPicturePgrid(getSheetPgrId(), place))) {
                item->properties.insert(QStringLiteral("trigger"), triggerPgrid);
                item->properties.insert(QStringLiteral("interactive"), QStringLiteral("true"));
                item->properties.insert(QStringLiteral("scrollToY"), scrollToY);
                // The list takes a copy, so the properties have to be complete before this line.
                items.append(*item);
                attachAnswer(*item, QStringLiteral("hidden"), QStringLiteral("U"), hiddenPgrid);
            }
        }
    }
}

// The font size is looked up from the inside out: the select's own attribute, then the
// selectable's, then 10.
void SheetConfig::parseSelectable(const QDomElement& e)
{
    const QString defaultFontSize = e.attribute(QStringLiteral("fontSize"), QStringLiteral("10"));
    const QString parentPgrid = e.attribute(QStringLiteral("pgrid"));
    int order = 0;
    for (const QDomElement& select : dom::elementsNamed(e, QStringLiteral("select"))) {
        SheetItem item;
        item.kind = SheetItem::Select;
        item.pgrid = select.attribute(QStringLiteral("pgrid"));
        item.pos = sheetPos(select);
        item.size = sheetSize(select, "50", "25");
        // "-1" means that no option is marked. The presence of the attribute counts, not its
        // value: with options A, B and C and a correct attribute on B, the solution is "2".
        QString correct = QStringLiteral("-1");
        QStringList options;
        for (const QDomElement& option : dom::elementsNamed(select, QStringLiteral("option"))) {
            options.append(option.text());
            // Options count from 1; the last one marked correct wins.
            if (option.hasAttribute(QStringLiteral("correct")))
                correct = QString::number(options.size());
        }
        item.solution = correct;
        item.properties.insert(QStringLiteral("options"), options);
        item.properties.insert(QStringLiteral("fontSize"),
                               select.attribute(QStringLiteral("fontSize"), defaultFontSize).toInt());
        // Counts the selects of this one selectable from 0; the next selectable starts at 0 again.
        item.properties.insert(QStringLiteral("order"), order++);
        items.append(item);
        attachAnswer(item, QStringLiteral("selectable"), QString(), parentPgrid);
    }
}

void SheetConfig::parseInputable(const QDomElement& e)
{
    const QString defaultCase = e.attribute(QStringLiteral("caseSensitive"), QStringLiteral("false"));
    for (const QDomElement& input : dom::elementsNamed(e, QStringLiteral("input"))) {
        SheetItem item;
        item.pgrid = input.attribute(QStringLiteral("pgrid"));
        item.size = sheetSize(input, "50", "25");
        // The height alone picks the kind of field: 49 and less, the default of 25 included, gives
        // a LineInput, and 50 or more a TextInput.
        item.kind = item.size.height() > 49 ? SheetItem::TextInput : SheetItem::LineInput;
        item.fontSize = input.attribute(QStringLiteral("fontSize"));
        item.scrollToY = sheetInt(input, QStringLiteral("scrollToY"), "0");
        item.solution = input.attribute(QStringLiteral("solutions"));
        item.pos = sheetPos(input);
        // The input's own setting goes before that of the inputable around it, and only the exact
        // text "true" switches it on; "True" or "1" leave it off.
        item.properties.insert(QStringLiteral("caseSensitive"),
                               input.attribute(QStringLiteral("caseSensitive"), defaultCase) == QLatin1String("true"));
        items.append(item);
        // The pgrid comes from the element directly around the input, while the other readers pass
        // that of the element they were given.
        attachAnswer(item, QStringLiteral("inputable"), QStringLiteral("U"),
                     input.parentNode().toElement().attribute(QStringLiteral("pgrid")));
    }
}

void SheetConfig::parseTickable(const QDomElement& e)
{
    const QString parentPgrid = e.attribute(QStringLiteral("pgrid"));
    for (const QDomElement& box : dom::elementsNamed(e, QStringLiteral("checkbox"))) {
        SheetItem item;
        item.kind = SheetItem::Checkbox;
        item.pgrid = box.attribute(QStringLiteral("pgrid"));
        item.pos = sheetPos(box);
        item.size = sheetSize(box, "50", "10");
        // The stored solution is free of outer blanks and in lower case, so " True " becomes
        // "true"; whatever is compared with it has to be in the same form. A missing attribute
        // gives an empty solution.
        item.solution = box.attribute(QStringLiteral("correct")).trimmed().toLower();
        // A box outside any group carries a null group name.
        item.properties.insert(QStringLiteral("group"), box.hasAttribute(QStringLiteral("group"))
                                                            ? box.attribute(QStringLiteral("group"))
                                                            : QString());
        item.properties.insert(QStringLiteral("label"), box.attribute(QStringLiteral("label")).trimmed());
        items.append(item);
        attachAnswer(item, QStringLiteral("tickable"), QString(), parentPgrid);
    }
}

// Replaces the targets of an earlier draggable. targets and targetElements are filled in the same
// order, so one index fits both lists; a change to one has to be made to the other.
void SheetConfig::doSetupTargets(const QDomElement& e)
{
    targets.clear();
    targetElements = dom::elementsNamed(e, QStringLiteral("target"));
    for (const QDomElement& target : std::as_const(targetElements))
        targets.append(QRect(sheetPos(target), sheetSize(target, "50", "10")));
}

// Version "2" takes the label and img children as they stand, in document order and with their own
// pgrid. Any other version takes them from the item groups, at most one label and one img from
// each.
QList<QDomNode> SheetConfig::doSetupSources(const QDomElement& e)
{
    QList<QDomNode> sources;
    if (e.attribute(QStringLiteral("version"), QStringLiteral("1")) == QLatin1String("2")) {
        for (QDomElement child = e.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
            if (child.tagName() == QLatin1String("label") || child.tagName() == QLatin1String("img"))
                sources.append(child);
        }
        return sources;
    }
    // The sources inside items take their item's pgrid, written into the shared
    // document (the draggables and their checker find it there).
    for (const QDomElement& group : dom::elementsNamed(e, QStringLiteral("item"))) {
        // Within a group the label comes before the img, whatever their order in the document.
        // parseDraggable numbers the sources in this order, so swapping the tags would change the
        // solutions of groups that hold both.
        for (const char* tag : {"label", "img"}) {
            QDomElement source = group.firstChildElement(QLatin1String(tag));
            if (source.isNull())
                continue;
            source.setAttribute(QStringLiteral("pgrid"), group.attribute(QStringLiteral("pgrid")));
            sources.append(source);
        }
    }
    return sources;
}

// Only the first number of the list counts: "3,5" gives 3, while an empty text, ",4" or "x" give
// -1. Keeping empty parts makes the split return at least one entry, which first() needs.
int SheetConfig::draggableSolutionIndex(const QDomElement& e) const
{
    const QString first = e.attribute(QStringLiteral("target")).split(QLatin1Char(','), Qt::KeepEmptyParts).first();
    bool ok = false;
    const int index = first.toInt(&ok, 10);
    return !first.isEmpty() && ok ? index : -1;
}

// The targets are read first, then the sources, and each source's solution is an index as a number
// or "-1".
void SheetConfig::parseDraggable(const QDomElement& e)
{
    doSetupTargets(e);
    const QString parentPgrid = e.attribute(QStringLiteral("pgrid"));
    // Only version "1", also the default, is numbered here. doSetupSources asks for "2" instead,
    // so another version is read from the item groups but keeps the targets written in the
    // document.
    const bool numbersTargets = e.attribute(QStringLiteral("version"), QStringLiteral("1")) == QLatin1String("1");
    const QList<QDomNode> sources = doSetupSources(e);
    int counter = 0;
    for (const QDomNode& node : sources) {
        QDomElement source = node.toElement();
        // The number goes only to sources with a target after them among their siblings, and it
        // replaces a target already written there. With three items of which the second has no
        // target, the first gets "0" and the third "1", which are the places of their targets in
        // the list.
        if (numbersTargets && !source.nextSiblingElement(QStringLiteral("target")).isNull())
            source.setAttribute(QStringLiteral("target"), QString::number(counter++));
        SheetItem item;
        item.pgrid = source.attribute(QStringLiteral("pgrid"));
        item.pos = sheetPos(source);
        // The size is left open: width and height attributes of a source are not read.
        item.size = QSize(-1, -1);
        if (source.tagName() == QLatin1String("label")) {
            item.kind = SheetItem::TextDraggable;
            item.properties.insert(QStringLiteral("text"), source.text());
            item.properties.insert(QStringLiteral("fontWeight"),
                                   source.attribute(QStringLiteral("fontWeight"), QStringLiteral("normal")));
            item.properties.insert(QStringLiteral("fontSize"),
                                   source.attribute(QStringLiteral("fontSize"), QStringLiteral("10")));
            item.properties.insert(QStringLiteral("fontColor"),
                                   source.attribute(QStringLiteral("color"), QStringLiteral("black")));
        } else {
            // The suffix found decides the kind: swf gives a SwfDraggable, and everything else an
            // ImageDraggable, with ".pixmap" added to the path of a PDF.
            const QPair<QString, QString> asset = unitConfig().getAssetAbsolutePathWithSuffix(
                source.text(),
                {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("swf"), QStringLiteral("pdf")});
            if (asset.second == QLatin1String("swf")) {
                item.kind = SheetItem::SwfDraggable;
                item.properties.insert(QStringLiteral("asset"), asset.first);
            } else if (asset.second == QLatin1String("pdf")) {
                item.kind = SheetItem::ImageDraggable;
                item.properties.insert(QStringLiteral("type"), QStringLiteral("pdf"));
                item.properties.insert(QStringLiteral("asset"), asset.first + QStringLiteral(".pixmap"));
            } else {
                item.kind = SheetItem::ImageDraggable;
                item.properties.insert(QStringLiteral("asset"), asset.first);
            }
        }
        // Has to follow the numbering above, since it reads the target attribute that may just
        // have been written.
        item.solution = QString::number(draggableSolutionIndex(source));
        items.append(item);
        attachAnswer(item, QStringLiteral("draggable"), QString(), parentPgrid);
    }
}

} // namespace pgr
