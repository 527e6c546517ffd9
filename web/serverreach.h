#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

class QWebEnginePage;

namespace pgr::web {

// What one page of the program may ask of the loopback server, and the one way the
// run's key reaches the server: in the request header Globals::internalServerKeyHeader(),
// which this interceptor adds to the page's own requests for files it may read, and
// which no script of the page can read or pass on (the key stands in no address).
// A request to the server gets the key only when the page itself asks (its initiator
// is the server's origin, or the program loads the page's top frame): a remote site
// the page leads to, or a worker without a page, gets nothing from the server. The
// server never answers with a redirect: the engine carries a request's headers on to
// where a redirect leads, and it does not reliably stop a redirected request an
// interceptor refuses.
//
// A page that shows a book's web content (a book's HTML document, a SCORM activity,
// the teacher's edition index, a Kitaboo page) is confined: it reaches the files of
// its own book's folder and of the web apps, and nothing else of the user's, and it
// reads no local file and no other address of this computer, whatever its scripts,
// frames, forms, pictures or sockets ask. A page of one of the program's web apps that
// shows no book's code reaches what the server serves (its allow-list).
class ServerReach : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT

public:
    // Made as a child of `page` and installed as the page's interceptor.
    explicit ServerReach(QWebEnginePage* page);

    // Confines the page to `folders` (links resolved; those that do not exist are left
    // out, so that none leaves the page nothing of the server). A regular file among
    // them (not a link) is reached by its own path alone.
    void setFolders(const QStringList& folders);
    // Lets the page reach what the server serves.
    void setWholeServer();
    bool confined() const { return m_confined; }
    // The folders of a confined page, canonical, each ending in "/".
    const QStringList& folders() const { return m_folders; }

    enum class Decision { Refuse, Pass, PassWithKey };
    // What becomes of a request for `url` made by the page, from `initiator` with the
    // top page `firstParty`, against the server at `server`; why, when it is refused.
    Decision decide(const QUrl& url, const QUrl& initiator, const QUrl& firstParty, const QUrl& server,
                    QString* why = nullptr) const;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    bool inFolders(const QString& path) const;

    QStringList m_folders;
    QStringList m_files;
    bool m_confined = false;
};

// Confines `page` to `folders` (see ServerReach), before it loads anything; called
// again, the reach moves. The page's reach is answered.
ServerReach* reachServer(QWebEnginePage* page, const QStringList& folders);
// Lets `page` reach what the server serves, unless it was confined already.
ServerReach* reachWholeServer(QWebEnginePage* page);
// The reach of `page`; null when it has none.
ServerReach* serverReachOf(const QWebEnginePage* page);

// What a page of a book's content reaches: the folder of the book that holds `file` (a
// file or folder of the book: the current user's folder's child it lies in; outside
// that folder, the file's own folder) and the web apps' folder.
QStringList bookReach(const QString& file);

} // namespace pgr::web
