#pragma once

#include "sheets/sheetitem.h"

#include <QLineEdit>

namespace pgr {
class SheetConfig;
}

// The single-line answer field of a sheet (input items of kind 0). Every change of
// its text is kept in the sheet's answer store; an edit by the user turns a
// corrected or solved answer back into an uncorrected one.
class SheetLineInput : public QLineEdit
{
    Q_OBJECT

public:
    SheetLineInput(const pgr::SheetItem& item, pgr::SheetConfig* config, QWidget* parent = nullptr);

    const pgr::SheetItem& getItem() const { return sheetItem; }

public slots:
    // Restores the stored answer and its colour; it does not change the visibility.
    void show();
    void doSaveAnswer();
    void doCorrectItem();
    void doResolveItem();
    void doResetItem();

signals:
    void doneTextChanged();

private slots:
    void on_doneTextChanged();

private:
    void applyStyle(const QString& flag);
    // Sets the text as the field's own change, not the user's.
    void setOwnText(const QString& text);

    pgr::SheetConfig* sheetConf;
    pgr::SheetItem sheetItem;
    QString answerFlag;
    QString fieldBackground = QStringLiteral("white");
    bool changedByUser = true;
};
