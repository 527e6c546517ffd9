#pragma once

#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>

class LegendButtonItem;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBox;
class QVBoxLayout;

// The widgets of the passages index panel, top to bottom: title bar, separator,
// search row, separator and the tool box of legend groups.
struct Ui_LegendIndexMenu
{
    QVBoxLayout* verticalLayout_2 = nullptr;
    QFrame* horizontalFrame = nullptr;
    QHBoxLayout* topLayout = nullptr;
    QLabel* panelTitle = nullptr;
    QPushButton* closeButton = nullptr;
    QFrame* verticalFrame = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QFrame* horizontalFrame1 = nullptr;
    QHBoxLayout* linelabel = nullptr;
    QWidget* widget = nullptr;
    QFrame* horizontalFrame2 = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLineEdit* searchLabel = nullptr;
    QPushButton* searchButton = nullptr;
    QFrame* frame = nullptr;
    QToolBox* toolBox = nullptr;
    QWidget* toolBoxPage1 = nullptr;

    void setupUi(QWidget* panel);
};

// The passages index panel ("Indice dei brani") of the right bar: the legend entries
// of the volume, one tool-box page per legend group, each entry followed by a legend
// button that opens the entry's floating legend window when its page is on show. A
// click on an entry opens its unit at its page. The search field narrows the list.
class LegendIndexMenu : public QWidget
{
    Q_OBJECT
public:
    explicit LegendIndexMenu(QWidget* parent = nullptr);
    ~LegendIndexMenu() override;

    // Fills the panel from the legend store, replacing what an earlier call built.
    void create();
    // Shows every button of that section; hides none.
    void setButtonVisibleList(int section);

    QList<LegendButtonItem*> buttons() const { return buttonList; }
    Ui_LegendIndexMenu* form() const { return ui; }

public Q_SLOTS:
    void onClick(QPoint position);
    void filterItems(QString text);
    void on_closeButton_clicked();
    void on_searchButton_clicked();

Q_SIGNALS:
    void openPageRequested(int unitId, int page, int legendId, bool flag);
    void showLegend(int legendId, QPoint position);
    void doclose();

private:
    QList<LegendButtonItem*> buttonList;
    Ui_LegendIndexMenu* ui = nullptr;
};
