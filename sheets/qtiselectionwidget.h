#pragma once

#include <QColor>
#include <QMap>
#include <QString>
#include <QWidget>

class Ui_QtiSelectionWidget;

// The popup of the QTI text view beside a selected passage: a dark bar with one
// button per colour, the label written in its colour, and a remove button, with a
// triangle that points at the selection from above or from below.
class QtiSelectionWidget : public QWidget
{
    Q_OBJECT

public:
    explicit QtiSelectionWidget(QWidget* parent = nullptr);
    ~QtiSelectionWidget() override;

    // Adds a colour button, leftmost; a label already used takes the new colour.
    void addButton(const QColor& color, QString text);
    // True: the popup stands above the selection and its lower triangle points down.
    void setAbove(bool above);
    // Moves the triangles `offset` pixels left of the centre (right when negative).
    void setLabelPos(int offset);

signals:
    void colorSelected(QColor color);
    void removeSelection();

private slots:
    void sendColorSelected();
    // Connected by name by the form.
    void on_removeButton_clicked();

private:
    friend class TestQtiSelectionWidget;
    Ui_QtiSelectionWidget* ui;
    QMap<QString, QColor> colors;
};
