#pragma once

#include "sheets/sheetitem.h"

#include <QColor>
#include <QComboBox>

namespace pgr {
class SheetConfig;
}

// The drop-down choice field of a sheet (items of kind 7). It draws all of itself
// and never opens the combo box's own list: a click asks the sheet view for its
// choice list (boxClicked), and the view reports the chosen row back
// (on_itemSelected). Entry 0 is the empty entry, option k of the sheet is entry k.
class SheetSelect : public QComboBox
{
    Q_OBJECT

public:
    SheetSelect(const pgr::SheetItem& item, pgr::SheetConfig* config, QWidget* parent = nullptr);

    const pgr::SheetItem& getItem() const { return sheetItem; }
    QColor getChoiceColor() const { return choiceColor; }

    void showPopup() override;

public slots:
    // Fills the entries and restores the stored choice; it does not change the
    // visibility.
    void show();
    void doResetItem();
    void doCorrectItem();
    void doResolveItem();
    void doSaveAnswer(int index);
    void on_itemSelected(const QString& pgrid, int index);
    void on_comboListHidden(const QString& pgrid);

signals:
    void boxClicked(const QString& pgrid, const QStringList& options, int currentIndex, int fontSize);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int itemFontSize() const;

    pgr::SheetConfig* sheetConf;
    pgr::SheetItem sheetItem;
    // The word the next saved choice stores; while empty a change is not saved.
    QString pendingFlag;
    int choiceFontSize = 10;
    // While the constructor sets the font (see changeEvent).
    bool settingUp = true;
    QColor choiceColor = QColor(QStringLiteral("black"));
};
