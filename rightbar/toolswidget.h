#pragma once

#include "catalog/toolconfig.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <memory>

class QFont;
class QListWidget;
class QListWidgetItem;
class Ui_ToolsWidget;

// The tool palette of the right bar: the book's annotation tools in one list and,
// under a line, the two actions "delete" and "print" in another. A click makes the
// entry's tool the current tool of Globals; the bar and the annotation layer follow
// Globals::currentToolChanged, so the palette has no signal of its own.
//
// Row numbers run across both lists: an entry's QListWidgetItem::type() is its
// tool's position in listedTools().
class ToolsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ToolsWidget(QWidget* parent = nullptr);
    ~ToolsWidget() override;

    void setToolConfigs(const QList<pgr::ToolConfig>& tools);
    void clearItemSelection();
    // Fits the lists into `height` (the upper list scrolls when both do not fit)
    // and `width`, and resizes the palette. The entries' labels are shown whole: in
    // the lists' font at its designed size, or smaller where a label would be cut.
    void resize(int width, int height);

    QList<pgr::ToolConfig> listedTools() const { return m_listedTools; }
    // "  " and the tool's label in upper case ("  MATITA" for "pen").
    static QString entryText(const QString& toolName);

private Q_SLOTS:
    void on_toolsList_itemClicked(QListWidgetItem* item);
    void on_restList_itemClicked(QListWidgetItem* item);

private:
    const pgr::ToolConfig* toolOf(const QListWidgetItem* item) const;
    static int contentHeight(const QListWidget* list);
    // Where the style paints an entry's text, in pixels of width.
    qreal textRoom(const QListWidget* list, const QListWidgetItem* item, const QFont& font) const;
    bool entriesFit(const QListWidget* list, const QFont& font) const;
    void fitEntryFont();

    std::unique_ptr<Ui_ToolsWidget> m_ui;
    QList<pgr::ToolConfig> m_listedTools;
    QColor m_normalBackground;
    QColor m_selectedBackground;
};
