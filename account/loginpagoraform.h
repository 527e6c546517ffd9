#pragma once

#include <QWidget>

#include <memory>

class ApiV5Manager;
namespace Ui {
class LoginPagoraForm;
}

// The sign-in window of the publisher's portal account: e-mail and password,
// password recovery, and the Google and school-platform sign-ins when the
// server's configuration offers them. It asks its owner (the left bar) to close
// it once the session changes, and to open the Google or school-platform window.
class LoginPagoraForm : public QWidget
{
    Q_OBJECT

public:
    // `api`: the program's client when null.
    explicit LoginPagoraForm(QWidget* parent = nullptr, ApiV5Manager* api = nullptr);
    ~LoginPagoraForm() override;

    // Shows or hides the alternative sign-ins after the server's configuration.
    void configChanged();
    // Locks (false) or unlocks the form while a sign-in runs.
    void formManager(bool enabled);
    void on_loginSuccess();
    void on_loginError(QString message);

    Ui::LoginPagoraForm* form() const { return m_ui.get(); }

Q_SIGNALS:
    void closeWindowRequested();
    void googleWindowRequested();
    void vrsdWindowRequested();

private Q_SLOTS:
    void on_enterButton_clicked();
    void on_loginVsDButton_clicked();
    void on_loginGoogle_clicked();
    void on_emailField_returnPressed();
    void on_passwordField_returnPressed();
    void on_closeButton_clicked();
    void on_supportButton_clicked();

private:
    std::unique_ptr<Ui::LoginPagoraForm> m_ui;
    ApiV5Manager* m_api;
    bool m_waitCursor = false;
};
