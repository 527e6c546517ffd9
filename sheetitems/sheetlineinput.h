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

    // The size of the text and its margins: the border is inside the text margins, and
    // the style adds no frame of its own.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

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
    void paintEvent(QPaintEvent* event) override;

private slots:
    void on_doneTextChanged();

private:
    // What the style adds around the contents of a line field.
    QSize styleFrame() const;
    void applyStyle(const QString& flag);
    // Sets the text as the field's own change, not the user's.
    void setOwnText(const QString& text);

    pgr::SheetConfig* sheetConf;
    pgr::SheetItem sheetItem;
    QString answerFlag;
    bool changedByUser = true;
};
