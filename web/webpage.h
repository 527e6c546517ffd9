#pragma once

#include <QString>
#include <QUrl>
#include <QWebEnginePage>

class QAuthenticator;
class QWebEngineProfile;

// The page of every view of the in-app browser: it filters navigations (the play
// address is refused, the quiz service goes to the system browser), opens pop-up
// windows as further views of the same browser, answers HTTP authentication of the
// one configured https host and watches the console for critical errors.
class WebPage : public QWebEnginePage
{
    Q_OBJECT

public:
    // The one https host whose authentication challenges are answered, and with
    // what. The build's values by default (all empty: none is answered).
    struct Authentication
    {
        QString host;
        QString user;
        QString password;
    };
    static Authentication authentication();
    static void setAuthentication(const Authentication& authentication);

    WebPage(QWebEngineProfile* profile, QObject* parent);

    // Whether a console error names one of the critical fragments of the setting
    // "console_error_message_critical" ("|"-separated; empty fragments match nothing).
    static bool isCriticalConsoleError(const QString& message);

Q_SIGNALS:
    // A navigation was accepted.
    void webPageChange(QUrl url);
    // The content stack should close.
    void webPage_closeSplit();
    // The page should be opened outside the program.
    void webPage_openExternally();

public Q_SLOTS:
    void handleAuthenticationRequired(const QUrl& url, QAuthenticator* authenticator);

protected:
    QWebEnginePage* createWindow(QWebEnginePage::WebWindowType type) override;
    void javaScriptConsoleMessage(QWebEnginePage::JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceID) override;
    bool acceptNavigationRequest(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame) override;
};
