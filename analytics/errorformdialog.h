#pragma once

#include <QDialog>
#include <QString>

class QAbstractButton;
class QDialogButtonBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// The crash report's question: after the program failed badly it asks the user
// what happened (and, when nobody is signed in, for an e-mail address) and, on
// "Si", hands both to the report that sends them. Modal, without a close button.
class ErrorFormDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ErrorFormDialog(QWidget* parent = nullptr);

    void showEMailEdit();

    QPlainTextEdit* description() const { return m_description; }
    QLineEdit* emailEdit() const { return m_emailEdit; }
    QFrame* emailFrame() const { return m_emailFrame; }
    QLabel* result() const { return m_result; }
    QDialogButtonBox* buttonBox() const { return m_buttonBox; }
    QString heading() const;

Q_SIGNALS:
    void confirmReport(QString description, QString email);

protected:
    void showEvent(QShowEvent* event) override;

private Q_SLOTS:
    void on_buttonBox_clicked(QAbstractButton* button);

private:
    QLabel* m_label = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QFrame* m_emailFrame = nullptr;
    QLineEdit* m_emailEdit = nullptr;
    QLabel* m_result = nullptr;
    QDialogButtonBox* m_buttonBox = nullptr;
};
