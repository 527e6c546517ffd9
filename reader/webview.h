#pragma once

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWebEngineView>

class QWebChannel;

// A web view that hosts one local web app and offers native objects to its page
// through a web channel: the first as "nativeApp", the second, when given, as
// "nativeModel". The page loads Qt's qwebchannel.js itself.
class WebView : public QWebEngineView
{
    Q_OBJECT

public:
    // With the setting "inspector" other than "none", the web engine's remote
    // inspector is switched on first (listening on 127.0.0.1 only).
    explicit WebView(QWidget* parent = nullptr);
    ~WebView() override;

    void initializeWebApp(const QUrl& url, QObject* nativeApp, QObject* nativeModel);
    // Runs "document.app." + call + ";" in the page; nothing comes back.
    void callJs(const QString& call);
    QWebChannel* channel() const;

private:
    QPointer<QWebChannel> m_channel;
    QList<QPointer<QObject>> m_registered;
};
