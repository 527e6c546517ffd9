#pragma once

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;

// The developer's small configuration panel: the REST address in use, the
// editorial-mode box and the offline box, which puts the shared network manager
// offline (or back) at once. "Salva" closes it; the address and the editorial
// mode are shown only.
class ConfigForm : public QWidget
{
    Q_OBJECT

public:
    explicit ConfigForm(QWidget* parent = nullptr);

    QLineEdit* serverLineEdit() const { return m_serverLineEdit; }
    QCheckBox* offlineCheckBox() const { return m_offlineCheckBox; }
    QCheckBox* novactorModeCheckBox() const { return m_novactorModeCheckBox; }
    QPushButton* saveButton() const { return m_saveButton; }

Q_SIGNALS:
    void configClosed();

public Q_SLOTS:
    void on_saveButton_clicked();
    void on_offlineCheckBox_toggled(bool checked);

private:
    QLineEdit* m_serverLineEdit = nullptr;
    QCheckBox* m_novactorModeCheckBox = nullptr;
    QCheckBox* m_offlineCheckBox = nullptr;
    QPushButton* m_saveButton = nullptr;
};
