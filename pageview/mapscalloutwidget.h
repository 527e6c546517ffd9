#pragma once

#include "content/pageinfo.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QPoint>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <memory>

class QFrame;
class QGraphicsView;
class QGraphicsWidget;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QVBoxLayout;
class ToolsLayerInterface;

// The widgets of the maps callout, named as the callout and the tests find them.
struct MapsCalloutWidgetForm
{
    void setupUi(QWidget* form);

    QHBoxLayout* horizontalLayout_2 = nullptr;
    QFrame* frame_l = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* triangle_l = nullptr;
    QFrame* frameCenter = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QFrame* topFrame = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* openTemplateMapButton = nullptr;
    QListWidget* mapsList = nullptr;
    QFrame* frame_r = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QLabel* triangle_r = nullptr;
};

// The callout of a map item whose template the user has already made maps from: a
// dark panel beside the item listing, by title, the user's maps of that template in
// the selected book, under the line that opens the book's own map. It places itself
// in document units through the layer's conversions, so any annotation layer can
// carry it. A choice hides it; its owner opens the map.
class MapsCalloutWidget : public QWidget
{
    Q_OBJECT
public:
    enum CalloutMode { LeftOfItem = 0, RightOfItem = 1 };
    Q_ENUM(CalloutMode)

    MapsCalloutWidget(const QMap<QString, QVariant>& item, ToolsLayerInterface* layer);
    ~MapsCalloutWidget() override;

    void setup(bool singlePage, const QPair<pgr::PageInfo, pgr::PageInfo>& pages, QSizeF pageSize, QSize viewSize);
    // Lays the callout into the view's scene; the proxy item that holds it.
    QGraphicsWidget* draw(QGraphicsView* view);
    QSize getCalloutSize() const;
    CalloutMode getCalloutMode() const;
    QPoint getCalloutPos(CalloutMode mode) const;
    QSizeF Widget2Doc(QSizeF size) const;
    QGraphicsWidget* draw(QGraphicsView* view, QWidget* widget, QPoint docPos, QSize docSize, const QString& id,
                          bool rightPage);

    QList<QString> listedMaps() const { return mapIds; }
    const MapsCalloutWidgetForm& form() const { return *ui; }

Q_SIGNALS:
    void mapRequested(pgr::PageInfo page, QString mapPgrid);
    void mapTemplateRequested(pgr::PageInfo page, QString templateName, QString templatePath);

public Q_SLOTS:
    void on_mapsList_itemClicked(QListWidgetItem* item);
    void on_openTemplateMapButton_mousePressEvent();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    int intOf(const QString& key, int fallback) const;
    bool onRightPage() const;
    // The page that carries the item.
    pgr::PageInfo itemPage() const;

    std::unique_ptr<MapsCalloutWidgetForm> ui;
    QMap<QString, QVariant> itemMap;
    ToolsLayerInterface* layer = nullptr;
    CalloutMode calloutMode = RightOfItem;
    QString templateName;
    QString templatePath;
    QList<QString> mapIds;
    bool singlePage = false;
    QPair<pgr::PageInfo, pgr::PageInfo> pages;
    QSizeF pageSize{-1, -1};
    QSize viewSize{-1, -1};
};
