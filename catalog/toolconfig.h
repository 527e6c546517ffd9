#pragma once

#include "catalog/recordsql.h"
#include "foundation/model.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace pgr {

// The configuration of one annotation tool for one volume (table ZTOOLCONFIG).
// Stored it is only the tool's name and colours; setupConfig() expands the name
// into the tool's icon, option groups, their items and icons, and the selection
// of each group, which lives in memory only.
class ToolConfig : public Model
{
public:
    ToolConfig();
    explicit ToolConfig(int id);

    int getVolumeId() const { return m_volumeId; }
    void setVolumeId(int v) { m_volumeId = v; }
    QString getName() const { return m_name; }
    void setName(const QString& v) { m_name = v; }
    QList<QString> getColors() const { return m_colors; }
    void setColors(const QList<QString>& colors) { m_colors = colors; }

    // Rebuilds the in-memory vocabulary from the name and the colours; every
    // group starts on its first item.
    void setupConfig();

    QIcon getIcon() const;
    QIcon getIconHi() const;
    QList<QString> getConfigGroups() const { return m_groups; }
    QString getSelectedConfigItem(const QString& group) const;
    void selectConfigItem(QString group, int index);
    void selectConfigItem(QString group, QString value);
    QList<QIcon> getConfigIcons(const QString& group) const;
    QIcon getSelectedConfigIcon(const QString& group) const;
    // The icon base name ("Pencil" ...); empty for a tool without one.
    QString getIconName() const { return m_iconName; }
    // The item values and icon codes of a group, in order.
    QList<QString> getConfigItems(const QString& group) const { return m_items.value(group); }
    QList<QString> getConfigIconCodes(const QString& group) const { return m_itemIcons.value(group); }

    bool save();

    QList<ToolConfig> findByVolumeId(int volumeId) const;
    QList<ToolConfig> findByVolumeIdName(int volumeId, const QString& name) const;

    // Internal steps of setupConfig(), public for the tool palette's previews.
    void setupConfig(const QString& group, const QString& item, const QString& icon);
    void setupColors(const QString& group);
    // A swatch for an icon code ("#O" circle or "#-" bar, then the colour).
    QIcon setupColorIcon(const QString& code, bool highlighted) const;
    // What the tool draws with for a colour group ("color", "border_color"): the colour
    // selected in it; without one (a book that gives the tool no colours) the tool's own,
    // which its swatches show too.
    QColor drawnColour(const QString& group) const;

private:
    QList<ToolConfig> select(const QString& condition, const recordsql::Binds& binds) const;
    QIcon iconFromCode(const QString& code, bool highlighted) const;
    // What the tool draws with for `item` of `group` (a colour, or empty).
    QColor drawnColour(const QString& group, const QString& item) const;

    int m_volumeId = -1;
    QString m_name;
    QList<QString> m_colors;

    QString m_iconName;
    QList<QString> m_groups;
    QMap<QString, QList<QString>> m_items;
    QMap<QString, QList<QString>> m_itemIcons;
    QMap<QString, int> m_selection;
};

} // namespace pgr

Q_DECLARE_METATYPE(pgr::ToolConfig)
