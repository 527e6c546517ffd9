#pragma once

#include <QObject>
#include <QUrl>

class QWebEnginePage;

// The fence around a page that publishes native objects (a web channel) to a local
// web app: the page's top frame never leaves the app's own folder, so no other page
// (a remote site a link or a script of the app leads to) is ever shown with the
// bridge and reaches the objects behind it.
namespace pgr::web {

// Whether `url` lies in the folder of the web app whose page is `home`: the same
// scheme, host and port, and a path below home's folder once "." and ".." are
// resolved. "about:blank" lies in every folder (it shows nothing of another site).
bool isInAppFolder(const QUrl& url, const QUrl& home);

// The fence of one page, a child of the page. Every top-level navigation of the page
// whose address leaves the folder of home() is refused (the page stays where it was);
// frames inside the page are not concerned. The page must not override
// acceptNavigationRequest without calling the base class's.
class AppFolderFence : public QObject
{
    Q_OBJECT

public:
    explicit AppFolderFence(QWebEnginePage* page);

    QUrl home() const { return m_home; }
    void setHome(const QUrl& home) { m_home = home; }

Q_SIGNALS:
    // A navigation of the top frame to `url` was refused.
    void navigationRefused(QUrl url);

private:
    QUrl m_home;
};

// Fences `page` in the folder of the web app at `home` (its fence is made on first
// use). Called again, the fence moves to the new home: a window that loads another
// app in the same page says so before it loads it.
AppFolderFence* keepInAppFolder(QWebEnginePage* page, const QUrl& home);

} // namespace pgr::web
