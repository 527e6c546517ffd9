#pragma once

#include <QWidget>

class QCheckBox;
class QPushButton;

// The notice laid over the whole main window before HTML content opens inside the
// program: such content may not work on some computers, and the button "Apri nel
// browser" (shown in a screenshot) opens it in the system browser. "Non mostrare
// più" records whether the notice comes back ("browser_alert": "0" no, "1" yes).
class BrowserAlert : public QWidget
{
    Q_OBJECT

public:
    explicit BrowserAlert(QWidget* parent);

    QPushButton* closeButton() const { return m_closeButton; }
    QCheckBox* showingBox() const { return m_showing; }

Q_SIGNALS:
    void browerAlertClosed();

public Q_SLOTS:
    void on_closeButton_clicked();
    void on_showing_toggled(bool checked);

private:
    QPushButton* m_closeButton = nullptr;
    QCheckBox* m_showing = nullptr;
};
