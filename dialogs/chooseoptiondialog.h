#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>

namespace Ui {
class ChooseOptionDialog;
}

// One option of the choice dialog: its value (what the caller acts on, such as a
// concept map's id) and its label (what the user reads). The caller owns it.
class DialogOption
{
public:
    DialogOption(QString value, QString label) : m_value(std::move(value)), m_label(std::move(label)) {}

    QString value() const { return m_value; }
    QString label() const { return m_label; }

private:
    QString m_value;
    QString m_label;
};

// Lets the user pick one of several options, shown as radio buttons in a list (the
// first one checked). "Conferma" emits the checked option once and closes;
// "Annulla" only closes.
class ChooseOptionDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ChooseOptionDialog(QWidget* parent = nullptr);
    ~ChooseOptionDialog() override;

    void setTitle(const QString& title);
    void setMessage(const QString& message);
    void setConfirmButtonText(const QString& text);
    // Replaces the rows by one per option, in list order; the dialog keeps the
    // pointers, which must outlive it.
    void setOptions(const QList<DialogOption*>& options);

Q_SIGNALS:
    void dialogOptionSelected(DialogOption* option);

public Q_SLOTS:
    void on_confirmButton_clicked();
    void on_cancelButton_clicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The option whose radio button is checked, or -1.
    int checkedOption() const;

    std::unique_ptr<Ui::ChooseOptionDialog> ui;
    QList<DialogOption*> m_options;
};
