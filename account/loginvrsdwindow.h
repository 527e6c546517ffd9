#pragma once

#include "account/loginwebview.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

class ApiV5Manager;
class QLabel;
class QPushButton;

// School-platform sign-in in an embedded web view: the platform's pages end on
// the publisher's redirect address, which carries an API session token in its
// query item "token". The window takes it (only from an address matching the
// redirect exactly), marks the sign-in as a school-platform one and hands the
// token to the REST client. The left bar owns the window and deletes it on
// closeVRSDWindowRequested().
class LoginVrsdWindow : public QWidget
{
    Q_OBJECT

public:
    // `api`: the program's client when null.
    explicit LoginVrsdWindow(QWidget* parent = nullptr, ApiV5Manager* api = nullptr);
    ~LoginVrsdWindow() override;

    LoginWebView* webView() const { return m_webView; }
    QLabel* addressLabel() const { return m_addressLabel; }

Q_SIGNALS:
    void closeVRSDWindowRequested();

public Q_SLOTS:
    void on_VorsaWindowClose();
    void on_webPageChange(QUrl url);

protected:
    void showEvent(QShowEvent* event) override;

private:
    ApiV5Manager* m_api;
    QWidget* m_container = nullptr;
    QPointer<LoginWebView> m_webView;
    QLabel* m_addressLabel = nullptr;
    QPushButton* m_closeButton = nullptr;
};
