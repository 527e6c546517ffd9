#pragma once

#include "content/pageinfo.h"

#include <QString>
#include <QWidget>

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The popup over text selected on a page: a dark strip with a copy button and a
// send-to-map button under a small upward pointer. Its owner places it beside the
// selection and hides it when the selection goes.
class SearchTextwidget : public QWidget
{
    Q_OBJECT
public:
    // The parent is required: the pointer picture follows its device pixel ratio.
    explicit SearchTextwidget(QWidget* parent);

    QString getText() const { return text; }
    pgr::PageInfo getPage() const { return page; }

Q_SIGNALS:
    // Make a concept-map node of `text`, selected on `page`.
    void addNodeRequest(pgr::PageInfo page, QString text);

public Q_SLOTS:
    void showWithText(QString text);
    void setPage(pgr::PageInfo page);
    void on_pushButtonCopy_clicked();
    void on_pushButtonMap_clicked();

private:
    QString text;
    pgr::PageInfo page;
    QFrame* frame = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* pushButtonCopy = nullptr;
    QPushButton* pushButtonMap = nullptr;
    QLabel* label = nullptr;
};
