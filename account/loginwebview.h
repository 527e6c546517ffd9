#pragma once

#include <QList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QWebEngineProfile;
class QWebEngineView;

// The embedded web view of the sign-in windows: it shows the pages of Google,
// the portal and the school platform and reports every address the page
// navigates to (webPageChange, before it loads), from which the windows read
// their redirect. Its pages ask for Italian ("Accept-Language: it") and keep no
// cookies beyond the window's life.
//
// Its profile's requests pass the web engine's gate of the program's loopback server,
// which the web folder installs through setProfileGuard() at start-up; a view without
// it loads nothing. A window may narrow what its pages reach of this computer to a few
// origins (reachThisComputerOnlyAt) before it opens its first page.
class LoginWebView : public QWidget
{
    Q_OBJECT

public:
    // Whether the gate lets a request for an address leave.
    using GateVerdict = std::function<bool(const QUrl& url)>;
    // Puts a profile's requests through the gate: with `localOrigins`, the only ones of
    // this computer its pages may reach; without, the gate every view has. Returns the
    // gate's verdict, which the view asks of every navigation as well.
    using ProfileGuard =
        std::function<GateVerdict(QWebEngineProfile* profile, const std::optional<QList<QUrl>>& localOrigins)>;
    static void setProfileGuard(ProfileGuard guard);

    explicit LoginWebView(QWidget* parent = nullptr);
    ~LoginWebView() override;

    // The origins of this computer (scheme, address and port) the pages may reach, and
    // no other; asked before the first page opens.
    void reachThisComputerOnlyAt(const QList<QUrl>& origins);

    // Opens `url` once the profile is guarded; false (nothing opens) without a gate.
    bool openDocument(const QUrl& url);
    bool openDocument(const QString& url);
    QUrl url() const;
    // Whether the view's gate lets its pages go to `url` (false before the first page).
    bool gateAllows(const QUrl& url) const;
    QWebEngineView* viewer() const { return m_view; }

Q_SIGNALS:
    // The target address of a navigation of the main frame the page accepts.
    void webPageChange(QUrl url);

private:
    QWebEngineView* m_view;
    QWebEngineProfile* m_profile;
    std::optional<QList<QUrl>> m_localOrigins;
    GateVerdict m_gate;
    bool m_guarded = false;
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
