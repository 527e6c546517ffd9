#pragma once

#include <QWidget>

class QLabel;

// The about box: the product's name and version, the rights line and the software
// the program integrates, with links to their sites.
class InfoWidget : public QWidget
{
    Q_OBJECT

public:
    explicit InfoWidget(QWidget* parent = nullptr);

    QLabel* label() const { return m_label; }
    // The label's text (HTML), built once.
    static QString infoText();

public Q_SLOTS:
    void on_close();

private:
    QLabel* m_label = nullptr;
};
