#pragma once

#include <QPoint>
#include <QWidget>

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The widgets of the floating legend window, top to bottom: the header (drag handle,
// title, close button), the instructions and the container of the colour rows.
struct Ui_LegendWidget
{
    QVBoxLayout* verticalLayout_2 = nullptr;
    QFrame* frame = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* dragButton = nullptr;
    QLabel* title = nullptr;
    QPushButton* closeButton = nullptr;
    QLabel* description = nullptr;
    QWidget* container = nullptr;
    QVBoxLayout* verticalLayout = nullptr;

    void setupUi(QWidget* window);
};

// The floating legend window of one legend entry: one row per legend colour, in which
// the user writes what that colour means to them. Opened and closed by
// LegendIndexOpener; opened from a page icon it can be dragged by its header.
class LegendWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LegendWidget(QWidget* parent = nullptr);
    ~LegendWidget() override;

    // One row per colour of the legend store, for that entry.
    void setup(int legendId);
    void disableDrag();
    bool isDraggable() const { return draggable; }

    Ui_LegendWidget* form() const { return ui; }

public Q_SLOTS:
    void onDataSaved(int legendId);
    void on_closeButton_clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    Ui_LegendWidget* ui = nullptr;
    bool dragging = false;
    bool draggable = true;
    QPoint pressPoint;
};
