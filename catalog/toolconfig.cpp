/*
 * Expands a tool's stored name and colours into option groups, draws the icons for them and keeps
 * the choice made in each group. The groups live in maps sharing the group name as key: items,
 * icon codes and the selected index, with item i and icon code i belonging together. setupConfig()
 * must run after the name or colours change, since the setters do not rebuild the groups; select()
 * does this for each row it loads. Colours are held without "#", and drawnColour adds it or
 * supplies a default, for swatches and for drawing alike.
 */
#include "catalog/toolconfig.h"

#include "catalog/cataloglog.h"
#include "foundation/globals.h"

#include <QColor>
#include <QDebug>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSqlQuery>

namespace pgr {

using recordsql::Binds;

namespace {
const QString kToolConfigTable = QStringLiteral("ZTOOLCONFIG");
const QString kBlockIcon = QStringLiteral(":/icons/Tools_block.png");

// The highlighted picture is a separate resource: "Line" gives ":/icons/Line.png" or
// ":/icons/Line_over.png".
QString iconPath(const QString& name, bool highlighted)
{
    return QStringLiteral(":/icons/") + name + (highlighted ? QStringLiteral("_over.png") : QStringLiteral(".png"));
}

// One choice of an option group: `value` is what getSelectedConfigItem returns, `icon` the base
// name that iconPath completes.
struct Item
{
    const char* value;
    const char* icon;
};

// Order matters in these tables: it is the order of the group's items, and the first entry is the
// one selected after setupConfig(), here "smooth".
const Item kStrokes[] = {{"smooth", "Pen_stroke_smooth"},
                         {"horizontal", "Pen_stroke_horizontal"},
                         {"horizontal_dashed", "Pen_stroke_horizontal_dashed"},
                         {"vertical", "Pen_stroke_vertical"},
                         {"vertical_dashed", "Pen_stroke_vertical_dashed"}};
const Item kHiliterStrokes[] = {
    {"smooth", "Pen_stroke_smooth"}, {"horizontal", "Pen_stroke_horizontal"}, {"vertical", "Pen_stroke_vertical"}};
const Item kFills[] = {{"0", "Fill_0"}, {"50", "Fill_50"}, {"100", "Fill_100"}};
const Item kBorders[] = {{"no", "Border_0"}, {"thin", "Border_thin"}, {"thick", "Border_thick"}};
const Item kArrows[] = {
    {"left", "Arrow_left"}, {"right", "Arrow_right"}, {"both", "Arrow_both"}, {"none", "Arrow_none"}};

// Tools without option groups and their icons.
const QMap<QString, QString>& plainToolIcons()
{
    static const QMap<QString, QString> icons = {
        {QStringLiteral("gum"), QStringLiteral("Eraser")},
        {QStringLiteral("clipping"), QStringLiteral("Cut")},
        {QStringLiteral("mediaclipping"), QStringLiteral("Picture")},
        {QStringLiteral("textarea"), QStringLiteral("Textarea")},
        {QStringLiteral("note"), QStringLiteral("Note")},
        {QStringLiteral("linker"), QStringLiteral("Link")},
        {QStringLiteral("delete"), QStringLiteral("Remove_notes")},
        {QStringLiteral("print"), QStringLiteral("Print")},
        {QStringLiteral("image"), QStringLiteral("Arrow_cursor")},
        {QStringLiteral("media"), QStringLiteral("Arrow_cursor")},
        {QStringLiteral("audio"), QStringLiteral("Arrow_cursor")},
    };
    return icons;
}
} // namespace

ToolConfig::ToolConfig() : Model(-1, kToolConfigTable) {}

ToolConfig::ToolConfig(int id) : Model(id, kToolConfigTable) {}

// Appends one choice to a group. The first choice creates the group in all four containers and
// selects index 0; later ones only lengthen the two lists, which must grow together so that an
// index means the same in both.
void ToolConfig::setupConfig(const QString& group, const QString& item, const QString& icon)
{
    if (!m_items.contains(group)) {
        m_groups.append(group);
        m_items.insert(group, {});
        m_itemIcons.insert(group, {});
        m_selection.insert(group, 0);
    }
    m_items[group].append(item);
    m_itemIcons[group].append(icon);
}

// Adds a whole colour group at once, one item for each of the tool's colours. It appends the group
// name without looking for an existing one, so it counts on the clearing done by setupConfig().
void ToolConfig::setupColors(const QString& group)
{
    m_groups.append(group);
    m_items.insert(group, m_colors);
    // The prefix tells the swatch shape: "FF0000" becomes "#OFF0000" (circle) in the group "color"
    // and "#-FF0000" (bar) in another colour group.
    const QString prefix = group == QLatin1String("color") ? QStringLiteral("#O") : QStringLiteral("#-");
    QList<QString> icons;
    for (const QString& colour : m_colors)
        icons.append(prefix + colour);
    m_itemIcons.insert(group, icons);
    // Index 0 is set even when there are no colours; the readers check it against the list's size.
    m_selection.insert(group, 0);
}

void ToolConfig::setupConfig()
{
    // Clearing first makes repeated calls give the same groups instead of doubled ones. It also
    // drops the user's selections, so they must be made after this call.
    m_groups.clear();
    m_items.clear();
    m_itemIcons.clear();
    m_selection.clear();
    if (m_name == QLatin1String("ellipse"))
        m_name = QStringLiteral("circle");

    // Takes tables of different lengths, as the array type is deduced for each call.
    const auto addItems = [this](const char* group, const auto& items) {
        for (const Item& item : items)
            setupConfig(QLatin1String(group), QLatin1String(item.value), QLatin1String(item.icon));
    };
    if (m_name == QLatin1String("pen")) {
        m_iconName = QStringLiteral("Pencil");
        setupColors(QStringLiteral("color"));
        addItems("tract", kStrokes);
    } else if (m_name == QLatin1String("hiliter")) {
        m_iconName = QStringLiteral("Hiliter");
        setupColors(QStringLiteral("color"));
        addItems("tract", kHiliterStrokes);
    } else if (m_name == QLatin1String("box") || m_name == QLatin1String("circle")) {
        m_iconName = m_name == QLatin1String("box") ? QStringLiteral("Rectangle") : QStringLiteral("Circle");
        setupColors(QStringLiteral("color"));
        addItems("fill", kFills);
        addItems("border", kBorders);
        // Both colour groups of a shape offer the same m_colors but keep separate selections, so
        // the fill and the border can differ.
        setupColors(QStringLiteral("border_color"));
    } else if (m_name == QLatin1String("line")) {
        m_iconName = QStringLiteral("Line");
        setupColors(QStringLiteral("color"));
    } else if (m_name == QLatin1String("arrow")) {
        m_iconName = QStringLiteral("Arrow");
        setupColors(QStringLiteral("color"));
        // These tools get an icon and no groups, so getConfigGroups() is empty for them.
        addItems("type", kArrows);
    } else if (plainToolIcons().contains(m_name)) {
        m_iconName = plainToolIcons().value(m_name);
    }
}

QIcon ToolConfig::getIcon() const
{
    // A tool without an icon name shows the block picture, in the highlighted form as well.
    return QIcon(m_iconName.isEmpty() ? kBlockIcon : iconPath(m_iconName, false));
}

QIcon ToolConfig::getIconHi() const
{
    return QIcon(m_iconName.isEmpty() ? kBlockIcon : iconPath(m_iconName, true));
}

QString ToolConfig::getSelectedConfigItem(const QString& group) const
{
    // An unknown group and a group without items both give an empty text, which drawnColour takes
    // as a call for the tool's own colour.
    if (!m_selection.contains(group))
        return {};
    const QList<QString> items = m_items.value(group);
    const int index = m_selection.value(group);
    return index >= 0 && index < items.size() ? items.at(index) : QString();
}

void ToolConfig::selectConfigItem(QString group, int index)
{
    // An index out of range leaves the selection as it was. An unknown group has size 0, so no
    // index passes and operator[] cannot create a stray entry.
    if (index >= 0 && index < m_items.value(group).size())
        m_selection[group] = index;
}

void ToolConfig::selectConfigItem(QString group, QString value)
{
    const QList<QString> items = m_items.value(group);
    // A value that is not found changes nothing; if the value occurs twice, the last one is
    // selected, since the loop runs on.
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i) == value)
            selectConfigItem(group, i);
    }
}

QIcon ToolConfig::iconFromCode(const QString& code, bool highlighted) const
{
    if (code.startsWith(QLatin1Char('#')))
        return setupColorIcon(code, highlighted);
    return QIcon(iconPath(code, highlighted));
}

QList<QIcon> ToolConfig::getConfigIcons(const QString& group) const
{
    QList<QIcon> icons;
    const QList<QString> codes = m_itemIcons.value(group);
    // -1 matches no index, so nothing is highlighted for an unknown group.
    const int selected = m_selection.value(group, -1);
    for (int i = 0; i < codes.size(); ++i) {
        const QString& code = codes.at(i);
        // Swatches in the list are never highlighted; picture icons are when selected.
        icons.append(code.startsWith(QLatin1Char('#')) ? setupColorIcon(code, false)
                                                       : iconFromCode(code, i == selected));
    }
    return icons;
}

// Shows the chosen item in its highlighted form, colour swatches included, unlike the list from
// getConfigIcons. Without a usable selection it falls back to the tool's plain icon.
QIcon ToolConfig::getSelectedConfigIcon(const QString& group) const
{
    const QList<QString> codes = m_itemIcons.value(group);
    const int selected = m_selection.value(group, -1);
    if (m_selection.contains(group) && selected >= 0 && selected < codes.size())
        return iconFromCode(codes.at(selected), true);
    return QIcon(iconPath(m_iconName, false));
}

QIcon ToolConfig::setupColorIcon(const QString& code, bool highlighted) const
{
    // The picture is 26 pixels square, or 52 on a high-density screen.
    const int scale = Globals::hdpiScreen() ? 2 : 1;
    QImage image(26 * scale, 26 * scale, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(highlighted ? QStringLiteral("#FFFFFF") : QStringLiteral("#9B9B9B")));
    pen.setCosmetic(true);
    pen.setWidth(2);
    painter.setPen(pen);
    const bool bar = code.startsWith(QLatin1String("#-"));
    // mid(2) cuts the two-character prefix: "#-FF0000" leaves "FF0000". A bare "#O" leaves an
    // empty text, and the swatch then shows the tool's default colour.
    painter.setBrush(QBrush(drawnColour(bar ? QStringLiteral("border_color") : QStringLiteral("color"), code.mid(2)),
                            Qt::SolidPattern));
    if (bar)
        painter.drawRect(QRect(1, 9, 24 * scale, 6 * scale));
    else
        painter.drawEllipse(QRect(1, 1, 24 * scale, 24 * scale));
    // The painter must let go of the image before it is converted.
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

QColor ToolConfig::drawnColour(const QString& group) const
{
    return drawnColour(group, getSelectedConfigItem(group));
}

// A given colour wins, so "FF0000" becomes "#FF0000". Without one, a hiliter draws yellow in
// either group, a box or circle is white inside with a black border, and other tools draw black.
QColor ToolConfig::drawnColour(const QString& group, const QString& item) const
{
    if (!item.isEmpty())
        return QColor(QLatin1Char('#') + item);
    if (m_name == QLatin1String("hiliter"))
        return QColor(Qt::yellow);
    const bool shape = m_name == QLatin1String("box") || m_name == QLatin1String("circle");
    return shape && group == QLatin1String("color") ? QColor(Qt::white) : QColor(Qt::black);
}

// Stores the name and the colours as comma-separated text; a colour must hold no comma, or it
// would read back as two. Selections are not stored. An ellipse expanded by setupConfig() is
// written as "circle" from then on.
bool ToolConfig::save()
{
    Binds binds = {{QStringLiteral(":VOLUMEID"), m_volumeId},
                   {QStringLiteral(":NAME"), m_name},
                   {QStringLiteral(":COLORS"), QStringList(m_colors).join(QLatin1Char(','))}};
    QSqlQuery query = newQuery();
    if (getId() == -1) {
        return insertRow(QStringLiteral("INSERT INTO %1 (ZVOLUMEID, ZNAME, ZCOLORS) VALUES (:VOLUMEID, :NAME, "
                                        ":COLORS)")
                             .arg(getTableName()),
                         binds);
    }
    binds.insert(QStringLiteral(":PK"), getId());
    return execBound(query,
                     QStringLiteral("UPDATE %1 SET ZVOLUMEID=:VOLUMEID, ZNAME=:NAME, ZCOLORS=:COLORS WHERE Z_PK=:PK")
                         .arg(getTableName()),
                     binds);
}

QList<ToolConfig> ToolConfig::select(const QString& condition, const Binds& binds) const
{
    QList<ToolConfig> result;
    QSqlQuery query = newQuery();
    const QString sql = QStringLiteral("SELECT Z_PK, ZVOLUMEID, ZNAME, ZCOLORS FROM %1%2 ORDER BY Z_PK")
                            .arg(getTableName(), recordsql::where(condition));
    // A failed query looks like an empty result to the caller and leaves only a debug line.
    if (!execBound(query, sql, binds)) {
        qCDebug(lcCatalog).noquote() << "error querying for tool configs (" << recordsql::lastDbError() << ")";
        return result;
    }
    while (query.next()) {
        ToolConfig t(query.value(0).toInt());
        t.m_volumeId = query.value(1).toInt();
        t.m_name = query.value(2).toString();
        // A blank column splits into one empty colour, not into none, so the tool keeps one swatch
        // in its default colour.
        t.m_colors = recordsql::splitKeepEmpty(query.value(3).toString(), QLatin1Char(','));
        // Needs the name and colours set above, as the groups are built from them.
        t.setupConfig();
        result.append(t);
    }
    return result;
}

QList<ToolConfig> ToolConfig::findByVolumeId(int volumeId) const
{
    return select(QStringLiteral("ZVOLUMEID=:VOLUMEID"), {{QStringLiteral(":VOLUMEID"), volumeId}});
}

QList<ToolConfig> ToolConfig::findByVolumeIdName(int volumeId, const QString& name) const
{
    // The ellipse's row is stored as "ellipse" and reads back as "circle" (see setupConfig):
    // a look-up under the read-back name finds it too.
    if (name == QLatin1String("circle")) {
        // Both names are asked for because a row may hold either one, depending on whether it was
        // saved again after being expanded.
        return select(QStringLiteral("ZVOLUMEID=:VOLUMEID AND ZNAME IN (:NAME, :ALIAS)"),
                      {{QStringLiteral(":VOLUMEID"), volumeId},
                       {QStringLiteral(":NAME"), name},
                       {QStringLiteral(":ALIAS"), QStringLiteral("ellipse")}});
    }
    return select(QStringLiteral("ZVOLUMEID=:VOLUMEID AND ZNAME=:NAME"),
                  {{QStringLiteral(":VOLUMEID"), volumeId}, {QStringLiteral(":NAME"), name}});
}

} // namespace pgr
