#pragma once

#include <QUrl>
#include <QWidget>

class QPushButton;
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

// The frame the sign-in web windows share: the window becomes a frameless
// top-level window of 920 x 700 holding a header strip of `headerHeight` (for
// the window's own controls) with a close button at `closeGeometry` showing
// `closeImage`, and below it the web view (900 x 650) in its container.
struct LoginWindowFrame
{
    QWidget* header = nullptr;
    QPushButton* closeButton = nullptr;
    QWidget* container = nullptr;
    LoginWebView* webView = nullptr;
};
LoginWindowFrame buildLoginWindowFrame(QWidget* window, int headerHeight, const QRect& closeGeometry,
                                       const QString& closeImage);
