// The per-book tool settings and glossary of the full volume sync.

#include "sync/synclog.h"
#include "sync/volumesync.h"

#include "catalog/toolconfig.h"
#include "catalog/volumeresource.h"
#include "foundation/dbwork.h"

#include <QDebug>

namespace pgr {

namespace {
// Colours as the description writes them: lower case, no spaces, empty parts kept.
QList<QString> toolSettingsColours(const QDomElement& colours)
{
    // Empty parts keep each colour at its position: "#FF0000,, #00FF00" gives "#ff0000", "" and
    // "#00ff00". A null element has empty text, which splits into one empty entry, not into an
    // empty list.
    return colours.text().toLower().remove(QLatin1Char(' ')).split(QLatin1Char(','), Qt::KeepEmptyParts);
}
} // namespace

// Works in a fixed order: drop the book's old rows, add a row for each tool of the menu, then
// write colours into the rows found by name. The colour pass adds no rows, so it has to come after
// the menu pass.
void VolumeSync::syncToolSettings(const QDomElement& root)
{
    // Lives until the method returns, the early return of the colour loop included, so it spans
    // the event processing there.
    const DeleteHold::Scope held(m_deleteHold, this);
    const int volumeId = m_volume.getId();
    for (ToolConfig row : ToolConfig().findByVolumeId(volumeId))
        row.remove();

    // A missing element yields null elements down the chain and an empty menu list, so a
    // description without settings leaves the loop below with nothing to add.
    const QDomElement settings = root.firstChildElement(QStringLiteral("settings"));
    const QDomElement menuWindows = settings.firstChildElement(QStringLiteral("toolbar"))
                                        .firstChildElement(QStringLiteral("menuWindows"));
    const QDomNodeList menus = menuWindows.elementsByTagName(QStringLiteral("menu"));
    reportProgress();

    // Declared outside the loop: once one "toolslist" menu names the ellipse, later ones do not
    // add it for their box either.
    bool noEllipse = true;
    for (int i = 0; i < menus.size(); ++i) {
        const QDomElement menu = menus.item(i).toElement();
        if (menu.attribute(QStringLiteral("id")).toLower() != QLatin1String("toolslist"))
            continue;
        const QDomNodeList tools = menu.elementsByTagName(QStringLiteral("tool"));
        // Gathered before any row is added, so that "box" followed by "ellipse" is known to hold
        // an ellipse by the time the box is handled.
        QStringList names;
        for (int t = 0; t < tools.size(); ++t)
            names.append(tools.item(t).toElement().text().trimmed().toLower());
        if (names.contains(QStringLiteral("ellipse")))
            noEllipse = false;
        for (const QString& name : std::as_const(names)) {
            m_volume.addToolConfig(name, {});
            // Books made before the ellipse existed draw it with the box's colours.
            if (noEllipse && name == QLatin1String("box"))
                m_volume.addToolConfig(QStringLiteral("ellipse"), {});
        }
        // Added for each "toolslist" menu, whatever it lists: "pen" and "box" end as pen, box,
        // ellipse, image, media and audio.
        for (const QString& extra : {QStringLiteral("image"), QStringLiteral("media"), QStringLiteral("audio")})
            m_volume.addToolConfig(extra, {});
    }
    reportProgress();

    // Events run in the loop: once this database closes, nothing more is written.
    const DbGeneration generation;
    const QDomElement toolSettings = settings.firstChildElement(QStringLiteral("toolSettings"));
    if (!toolSettings.isNull()) {
        bool ellipseSeen = false;
        QDomElement boxColours;
        for (QDomElement tool = toolSettings.firstChildElement(); !tool.isNull(); tool = tool.nextSiblingElement()) {
            if (!generation.processEvents())
                return;
            qCDebug(lcSync) << "_____tool" << tool.tagName();
            if (tool.tagName() == QLatin1String("ellipse"))
                ellipseSeen = true;
            const QDomElement colours = tool.elementsByTagName(QStringLiteral("colors")).item(0).toElement();
            // Kept for after the loop, because whether the ellipse has settings of its own is
            // known only once the last tool is read.
            if (tool.tagName() == QLatin1String("box"))
                boxColours = colours;
            if (colours.isNull())
                continue;
            const QList<ToolConfig> rows = ToolConfig().findByVolumeIdName(volumeId, tool.tagName().trimmed().toLower());
            // A tool the menu did not bring has no row, and its colours are dropped.
            if (rows.isEmpty())
                continue;
            ToolConfig row = rows.first();
            row.setColors(toolSettingsColours(colours));
            row.save();
        }
        // A book whose settings lack the ellipse gives it the box's colours, also where the menu
        // named the ellipse itself.
        if (!ellipseSeen) {
            const QList<ToolConfig> rows = ToolConfig().findByVolumeIdName(volumeId, QStringLiteral("ellipse"));
            if (!rows.isEmpty()) {
                ToolConfig row = rows.first();
                row.setColors(toolSettingsColours(boxColours));
                row.save();
            }
        }
    }
    reportProgress();
}

// Reads the first "dictionaries" element and adds one glossary resource for each "hasDictionary"
// in it. An entry without an inner "dictionary" is still added, with an empty source.
void VolumeSync::syncGlossary(const QDomElement& root)
{
    const DeleteHold::Scope held(m_deleteHold, this);
    const QDomElement dictionaries = root.elementsByTagName(QStringLiteral("dictionaries")).item(0).toElement();
    if (dictionaries.isNull())
        return;
    const QDomNodeList entries = dictionaries.elementsByTagName(QStringLiteral("hasDictionary"));
    const DbGeneration generation;
    for (int i = 0; i < entries.size(); ++i) {
        // Asked before each entry, the first included, so no entry is written after the database
        // closes.
        if (!generation.processEvents())
            return;
        const QDomElement entry = entries.item(i).toElement();
        const QDomElement dictionary = entry.elementsByTagName(QStringLiteral("dictionary")).item(0).toElement();
        m_volume.addVolumeResource(QStringLiteral("glossary"), entry.attribute(QStringLiteral("id")),
                                   entry.attribute(QStringLiteral("name")),
                                   dictionary.attribute(QStringLiteral("src")));
    }
}

} // namespace pgr
