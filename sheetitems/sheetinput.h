#pragma once

#include "guards/guardedtextedit.h"
#include "sheets/sheetitem.h"

namespace pgr {
class GuardedTextDocument;
class SheetConfig;
} // namespace pgr

// The multi-line answer field of a sheet (input items of kind 1). Every change of
// its text is kept in the sheet's answer store; the stored check state stays as it
// is while the user edits. What is pasted or dropped is read by the guard.
class SheetInput : public pgr::GuardedTextEdit
{
    Q_OBJECT

public:
    SheetInput(const pgr::SheetItem& item, pgr::SheetConfig* config, QWidget* parent = nullptr);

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

protected:
    bool event(QEvent* event) override;
    // The wheel scrolls the sheet, as over the other fields: the field shows its whole
    // text (no scroll bars) and leaves the wheel to the sheet under it.
    void wheelEvent(QWheelEvent* event) override;

private slots:
    void on_doneTextChanged();

private:
    void applyStyle(const QString& flag);

    pgr::SheetConfig* sheetConf;
    pgr::GuardedTextDocument* guarded = nullptr;
    pgr::SheetItem sheetItem;
    QString answerFlag;
    bool changedByUser = true;
};
