#pragma once

#include <QWidget>

class QDataStream;

// A transparent drop target laid over the map's web view while a clip is dragged
// (the web view would take the drop itself). It accepts image clips only, hands the
// dropped data on and goes away after the drop, or at a click when a drag ended
// elsewhere.
class DragAndDropOverLay : public QWidget
{
    Q_OBJECT

public:
    explicit DragAndDropOverLay(QWidget* parent = nullptr);

Q_SIGNALS:
    // A read-only stream over the dropped image clip's data.
    void stopClipDrag(QDataStream& stream);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};
