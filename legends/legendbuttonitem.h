#pragma once

#include <QFont>
#include <QPoint>
#include <QString>
#include <QWidget>

class QFrame;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// One line of the passages index panel: a small link icon and a wrapped title. The
// panel tells entries, legend buttons, section titles and spacers apart through the
// dynamic properties it sets ("legendId", "legend", "groupLinkId", "spacer", ...).
class LegendButtonItem : public QWidget
{
    Q_OBJECT
public:
    explicit LegendButtonItem(QWidget* parent = nullptr);

    void setTextItem(const QString& text);
    void setFontItem(const QFont& font);
    QString textItem() const;
    void hideIcon();

Q_SIGNALS:
    // The press position in global screen coordinates.
    void clicked(QPoint globalPosition);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QVBoxLayout* verticalLayout = nullptr;
    QFrame* horizontalFrame = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* label = nullptr;
    QLabel* title = nullptr;
};
