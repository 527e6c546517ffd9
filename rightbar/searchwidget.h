#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class Ui_SearchWidget;

// The small search field that the right bar's search button opens beside the bar.
// A confirmed text (button or Return) is asked for with searchActionRequested; the
// popup does not search itself and stays open with its text until the next show().
class SearchWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SearchWidget(QWidget* parent);
    ~SearchWidget() override;

public Q_SLOTS:
    // Opens the popup with an empty, focused field (hides QWidget::show()).
    void show();
    void on_show();

Q_SIGNALS:
    // The text without leading and trailing white space; never empty.
    void searchActionRequested(QString text);

private Q_SLOTS:
    void on_searchButton_clicked();
    void on_searchEdit_returnPressed();

private:
    std::unique_ptr<Ui_SearchWidget> m_ui;
};
