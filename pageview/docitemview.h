#pragma once

#include "content/pageinfo.h"
#include "docview/docview.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

class QGraphicsItem;

// The small document of a callout (a PDF page or a picture) with the callout's items
// laid over it as tinted boxes that can be clicked. A plain document view: nothing is
// drawn on it and no annotations, legends or toggles show. A left press on a box asks
// for that item with the page under the press.
class DocItemView : public DOCView
{
    Q_OBJECT
public:
    explicit DocItemView(QWidget* parent = nullptr);
    ~DocItemView() override;

    void beforeUpdatePage() override;
    void afterUpdatePage() override;

    // The box of an item: "width" × "height" of "#boxColor" with "boxAlpha" as alpha
    // (never below 5, so that a box always shows).
    static QColor boxColour(const QMap<QString, QVariant>& item);
    // "width" × "height", each at least 1.
    static QSize boxSize(const QMap<QString, QVariant>& item);
    static QPoint getPos(const QMap<QString, QVariant>& item);

    // What is drawn for the pages on show, for the tests.
    QList<QGraphicsItem*> drawnItems() const { return pageItemGraphics; }
    QMap<QString, QMap<QString, QVariant>> drawnItemData() const { return itemData; }

Q_SIGNALS:
    void openPageItemRequested(pgr::PageInfo page, QMap<QString, QVariant> item);

public Q_SLOTS:
    // Opens the document of that type; entry i of `items` holds the items of source
    // page i + 1.
    void openDocument(const QString& path, const QString& type, QList<QList<QMap<QString, QVariant>>> items,
                      bool isCallout = false);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void drawDocItems(const QList<QMap<QString, QVariant>>& items, bool rightPage);
    // The item under a view point: its pgrid when it is one of the boxes on show.
    QString boxAt(const QPoint& point) const;

    QList<QList<QMap<QString, QVariant>>> pageItems;
    QList<QGraphicsItem*> pageItemGraphics;
    QMap<QString, QMap<QString, QVariant>> itemData;
};
