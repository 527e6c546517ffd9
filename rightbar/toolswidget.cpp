#include "rightbar/toolswidget.h"

#include "foundation/globals.h"
#include "foundation/statictables.h"
#include "ui_toolswidget.h"

#include <QBrush>
#include <QFont>
#include <QFontMetricsF>
#include <QListWidget>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>

namespace {

constexpr int kToolsPaletteSpacing = 5;
// Room the palette keeps besides the two lists: the line and the layout's gaps.
constexpr int kToolsPaletteChrome = 23;
// The entries' size as designed, and the least they shrink to where a label would
// not fit otherwise (a wider family standing in for the palette's own, a scroll bar).
constexpr qreal kToolsPalettePointSize = 14;
constexpr qreal kToolsPaletteLeastPointSize = 8;
constexpr qreal kToolsPalettePointStep = 0.5;
constexpr int kToolsPaletteEntryHeight = 40;

} // namespace

ToolsWidget::ToolsWidget(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui_ToolsWidget>()), m_normalBackground(88, 87, 87),
      m_selectedBackground(116, 116, 116)
{
    m_ui->setupUi(this);
    QFont font(QStringLiteral("IBM Plex Sans Condensed"));
    font.setPointSizeF(kToolsPalettePointSize);
    font.setWeight(QFont::Bold);
    font.setStyle(QFont::StyleNormal);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    for (QListWidget* list : {m_ui->toolsList, m_ui->restList}) {
        list->setFont(font);
        list->setSpacing(kToolsPaletteSpacing);
    }
}

ToolsWidget::~ToolsWidget() = default;

QString ToolsWidget::entryText(const QString& toolName)
{
    return QStringLiteral("  ") + TOOL_LABELS.value(toolName).toUpper();
}

void ToolsWidget::setToolConfigs(const QList<pgr::ToolConfig>& tools)
{
    m_ui->toolsList->clear();
    m_ui->restList->clear();
    m_listedTools.clear();

    int toolsHeight = m_ui->toolsList->spacing();
    int restHeight = m_ui->restList->spacing();
    m_ui->toolsList->setIconSize(QSize(26, 26));
    m_ui->restList->setIconSize(QSize(26, 26));

    for (const pgr::ToolConfig& tool : tools) {
        const QString name = tool.getName();
        if (name == QLatin1String("image") || name == QLatin1String("media") || name == QLatin1String("audio"))
            continue;
        const bool rest = name == QLatin1String("delete") || name == QLatin1String("print");
        QListWidget* list = rest ? m_ui->restList : m_ui->toolsList;
        auto* item = new QListWidgetItem(tool.getIcon(), entryText(name), list, int(m_listedTools.size()));
        item->setSizeHint(QSize(180, kToolsPaletteEntryHeight));
        (rest ? restHeight : toolsHeight) += item->sizeHint().height() + 2 * list->spacing();
        m_listedTools.append(tool);
    }
    m_ui->toolsList->setFixedHeight(toolsHeight);
    m_ui->restList->setFixedHeight(restHeight);
    fitEntryFont();
}

const pgr::ToolConfig* ToolsWidget::toolOf(const QListWidgetItem* item) const
{
    if (!item || item->type() < 0 || item->type() >= m_listedTools.size())
        return nullptr;
    return &m_listedTools.at(item->type());
}

void ToolsWidget::clearItemSelection()
{
    for (int row = 0; row < m_ui->toolsList->count(); ++row) {
        QListWidgetItem* item = m_ui->toolsList->item(row);
        if (const pgr::ToolConfig* tool = toolOf(item))
            item->setIcon(tool->getIcon());
        item->setBackground(QBrush(m_normalBackground, Qt::SolidPattern));
    }
}

int ToolsWidget::contentHeight(const QListWidget* list)
{
    int height = list->spacing();
    for (int row = 0; row < list->count(); ++row)
        height += list->item(row)->sizeHint().height() + 2 * list->spacing();
    return height;
}

void ToolsWidget::resize(int width, int height)
{
    const int tools = contentHeight(m_ui->toolsList);
    const int rest = contentHeight(m_ui->restList);
    if (height < tools + rest + kToolsPaletteChrome) {
        m_ui->toolsList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_ui->toolsList->setFixedHeight(height - rest - kToolsPaletteChrome);
    } else {
        m_ui->toolsList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_ui->toolsList->setFixedHeight(tools);
    }
    m_ui->toolsList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_ui->restList->setFixedHeight(rest);
    // The lists take the palette's width, less its margins: the form's least width
    // of their frame would push them past the palette's edge.
    const QMargins margins = m_ui->backFrame->layout()->contentsMargins();
    m_ui->frame->setMinimumWidth(qMax(0, width - margins.left() - margins.right()));
    m_ui->frame->setMaximumWidth(m_ui->frame->minimumWidth());
    QWidget::resize(width, height);
    fitEntryFont();
}

qreal ToolsWidget::textRoom(const QListWidget* list, const QListWidgetItem* item, const QFont& font) const
{
    // The width the list's viewport will have: the frame's, less the list's own frame
    // and a vertical scroll bar that is on. Asked of the numbers, not of the widgets'
    // geometry, which a hidden palette has not laid out yet.
    int viewport = m_ui->frame->minimumWidth() - 2 * list->frameWidth();
    if (list->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
        viewport -= list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list->verticalScrollBar());
    // The view paints an entry across the viewport less the spacing on both sides;
    // the style places the icon and gives the text the rest, inside the margins its
    // painter keeps.
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.rect = QRect(0, 0, viewport - 2 * list->spacing(), kToolsPaletteEntryHeight);
    option.font = font;
    option.fontMetrics = QFontMetrics(font);
    option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    option.decorationSize = list->iconSize();
    option.decorationPosition = QStyleOptionViewItem::Left;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.text = item->text();
    option.icon = item->icon();
    const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    return list->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, list).width() - 2 * margin;
}

bool ToolsWidget::entriesFit(const QListWidget* list, const QFont& font) const
{
    const QFontMetricsF metrics(font);
    for (int row = 0; row < list->count(); ++row) {
        const QListWidgetItem* item = list->item(row);
        if (metrics.horizontalAdvance(item->text()) > textRoom(list, item, font))
            return false;
    }
    return true;
}

// Both lists keep the family and weight they have and show their entries at the
// designed size, or at the largest smaller size at which every label is whole.
void ToolsWidget::fitEntryFont()
{
    QFont font = m_ui->toolsList->font();
    font.setPointSizeF(kToolsPalettePointSize);
    while (font.pointSizeF() > kToolsPaletteLeastPointSize &&
           !(entriesFit(m_ui->toolsList, font) && entriesFit(m_ui->restList, font)))
        font.setPointSizeF(font.pointSizeF() - kToolsPalettePointStep);
    m_ui->toolsList->setFont(font);
    m_ui->restList->setFont(font);
}

void ToolsWidget::on_toolsList_itemClicked(QListWidgetItem* item)
{
    const pgr::ToolConfig* tool = toolOf(item);
    if (!tool)
        return;
    clearItemSelection();
    item->setIcon(tool->getIconHi());
    item->setBackground(QBrush(m_selectedBackground, Qt::SolidPattern));
    // A copy: the palette's tool keeps the options the book supplied.
    Globals::getInstance()->setCurrentTool(pgr::ToolConfig(*tool));
}

void ToolsWidget::on_restList_itemClicked(QListWidgetItem* item)
{
    if (const pgr::ToolConfig* tool = toolOf(item))
        Globals::getInstance()->setCurrentTool(pgr::ToolConfig(*tool));
}
