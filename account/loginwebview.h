#pragma once

#include <QUrl>
#include <QWidget>

class QWebEngineProfile;
class QWebEngineView;

// The embedded web view of the sign-in windows: it shows the pages of Google,
// the portal and the school platform and reports every address the page
// navigates to (webPageChange, before it loads), from which the windows read
// their redirect. Its pages ask for Italian ("Accept-Language: it") and keep no
// cookies beyond the window's life.
class LoginWebView : public QWidget
{
    Q_OBJECT

public:
    explicit LoginWebView(QWidget* parent = nullptr);
    ~LoginWebView() override;

    void openDocument(const QUrl& url);
    void openDocument(const QString& url);
    QUrl url() const;
    QWebEngineView* viewer() const { return m_view; }

Q_SIGNALS:
    // The target address of a navigation of the main frame the page accepts.
    void webPageChange(QUrl url);

private:
    QWebEngineView* m_view;
    QWebEngineProfile* m_profile;
};
