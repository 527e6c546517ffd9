#pragma once

#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QWebEngineView>

class QContextMenuEvent;
class QWebChannel;
class WebView;

// What a page asks of the widget that holds its view when the page wants a new
// window: one more view beside the first (the in-app browser implements it).
class WebViewHost
{
public:
    virtual ~WebViewHost() = default;
    virtual WebView* createView(bool noPersistentCookies) = 0;
};

// A web view that can host one local web app and offer it native objects through a
// web channel: the application object as "nativeApp" and, when given, the model
// object as "nativeModel". The page loads Qt's qwebchannel.js itself.
class WebView : public QWebEngineView
{
    Q_OBJECT

public:
    // With the setting "inspector" present and other than "none", the web engine's
    // remote inspector is switched on first (on 127.0.0.1:16310 only).
    explicit WebView(QWidget* parent = nullptr);
    // Releases the channel, the model object and the application object it was given
    // (objects owned by a parent stay with their parent).
    ~WebView() override;

    // Publishes the objects and loads the web app at `url` from the program's server
    // (pgr::webapps::open(): a local file's address names the same file there).
    void initializeWebApp(const QUrl& url, QObject* app, QObject* model);
    // Runs "document.app." + call + ";" in the page; nothing comes back. The call is a
    // fixed text of the caller: data goes in only as JSInjector::literal.
    void callJs(const QString& call);
    QWebChannel* channel() const;
    QObject* app() const { return m_app; }
    QObject* model() const { return m_model; }

public Q_SLOTS:
    // The application object's dynamic property "runmode".
    QVariant onjs_runMode();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QPointer<QObject> m_app;
    QPointer<QObject> m_model;
    QPointer<QWebChannel> m_channel;
};
