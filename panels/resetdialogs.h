#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// The phrase a user types before local or cloud data is destroyed.
namespace pgr::reset {
inline const QString phrase = QStringLiteral("iixtngjh tfbh");
inline const QString mismatch = QStringLiteral("Il testo inserito non corrisponde");
// The typed text, trimmed at both ends, is the phrase exactly (case and the one
// space included).
bool phraseMatches(const QString& typed);
// True when `path` names a user's folder that a sign-out may delete: a folder
// directly inside the working folder `workingDir`, and not `openUserHome`, the
// folder of the database now open.
bool isRemovableUserFolder(const QString& path, const QString& workingDir, const QString& openUserHome);
} // namespace pgr::reset

// The last step of a sign-out that deletes the user's local data: a dark veil
// over the main window with a white box in which the user types the phrase. The
// answer always signs the user out; only the typed phrase names the folder to
// delete. Hiding the dialog deletes it.
class ResetUserDataWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ResetUserDataWidget(QWidget* parent = nullptr);

    QLineEdit* captchaEdit() const { return m_captchaEdit; }
    QPushButton* confirmButton() const { return m_confirmButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QPushButton* closeButton() const { return m_closeButton; }
    QLabel* errorLabel() const { return m_errorLabel; }

public Q_SLOTS:
    void showErrorLogout();
    void on_confirmButton_clicked();
    void on_captchaEdit_returnPressed();
    void on_cancelButton_clicked();
    void on_closeButton_clicked();

Q_SIGNALS:
    // The absolute path of the user's folder to delete, or "" for a sign-out that
    // deletes nothing.
    void opeationConfirmed(QString path);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QLineEdit* m_captchaEdit = nullptr;
    QPushButton* m_confirmButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QLabel* m_errorLabel = nullptr;
};

// Deletes all of the user's contents through the cloud-states service once the
// user has typed the phrase. A reset that fails leaves the dialog open with the
// reason.
class ResetCloudWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ResetCloudWidget(QWidget* parent = nullptr);

    QLineEdit* captchaEdit() const { return m_captchaEdit; }
    QPushButton* resetButton() const { return m_resetButton; }
    QPushButton* closeButton() const { return m_closeButton; }
    QLabel* errorLabel() const { return m_errorLabel; }

    static inline const QString failureText =
        QStringLiteral("Non è stato possibile cancellare i contenuti: nessun dato è stato modificato.");

public Q_SLOTS:
    void on_resetButton_clicked();
    void on_captchaEdit_returnPressed();
    void on_closeButton_clicked();

Q_SIGNALS:
    void resetCloudClosed();
    void refreshAfterCloudOperation();

private:
    void setButtonsEnabled(bool enabled);
    // Once the open windows have saved and closed.
    void wipeAll();

    QLineEdit* m_captchaEdit = nullptr;
    QPushButton* m_resetButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QLabel* m_errorLabel = nullptr;
};
