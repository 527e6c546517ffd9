#pragma once

#include "contentwindows/contentwidget.h"
#include "web/webview.h"
#include "dialogs/savedialog.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QUrl>

#include <functional>

class QHideEvent;
class QStackedLayout;
class QWebEngineDownloadRequest;
class QWebEngineProfile;
class WaitLoadScreenProgress;

// The in-app browser: a content window that shows web pages and local HTML files in
// one or more views (pop-up windows become further views) over a private web
// profile, with the wait overlay until a page has loaded. Links to the publisher's
// portals leave it signed in (through the content stack), downloads are offered
// through a save dialog, and the page switches the first view to full screen and
// back by its title.
class WebEngineWidget : public ContentWidget, public WebViewHost
{
    Q_OBJECT

public:
    // The save dialog of downloads: caption, proposed path and filter in, the chosen
    // path out (empty: cancelled). Tests replace it; an empty one brings the system's.
    using SaveDialog = pgr::SaveDialog;
    static void setSaveDialog(SaveDialog dialog);

    WebEngineWidget(QWidget* parent, bool noPersistentCookies);
    ~WebEngineWidget() override;

    WebView* createView(bool noPersistentCookies) override;
    QWebEngineProfile* setNoCacheProfile();
    QWebEngineProfile* getNoCacheProfile() const { return m_profile; }
    void setType(const QString& type);
    QString type() const { return m_type; }
    void openDocument(const QUrl& url);
    void openDocument(const QString& url);
    // Shows the book's HTML file `path` (with `query`, when not null) through the
    // program's loopback server, the browser's pages confined to its book.
    void openBookDocument(const QString& path, const QString& query = QString());
    void stopDownload();
    // Runs a script in the first view's page without waiting for a result.
    void runJs(const QString& script);
    WebView* viewer() const { return m_view; }
    QString url() const;
    bool isFullScreen() const { return m_fullScreen; }
    // The wait overlay while the page loads (null once a load finished).
    WaitLoadScreenProgress* waitOverlay() const;

public Q_SLOTS:
    void doFullScreen();
    void doNormalScreen();
    void changePage(QUrl url);
    void on_downloadRequested(QWebEngineDownloadRequest* item);

Q_SIGNALS:
    void videoClicked();
    void webPageReady();
    void webPageChange(QUrl url);
    void externalDocumentDownloadEnded();
    void downloadRequestFinished(bool isFileSaved);
    void closeSplit();
    void openExternally();
    void getAutologgingLinkTokenAndOpenExternally(QString address, bool openOutside, QString type, bool flag);

protected:
    void hideEvent(QHideEvent* event) override;

private Q_SLOTS:
    void on_webPageLoaded(bool ok);
    void onTitleChanged(const QString& title);

private:
    QWidget* m_parent = nullptr;
    WebView* m_view = nullptr;
    QStackedLayout* m_layout = nullptr;
    QRect m_savedGeometry;
    bool m_fullScreen = false;
    QWebEngineProfile* m_profile = nullptr;
    QString m_type = QStringLiteral("link");
    QPointer<WaitLoadScreenProgress> m_wait;
    QList<QPointer<WebView>> m_views;
    // Save dialogs of downloads open right now.
    int m_saveDialogs = 0;
    // The shared download list's report of an ended download, relayed while this browser
    // lives: its downloads end as it goes, and their report must not reach it half gone.
    QMetaObject::Connection m_downloadEndedRelay;
};
