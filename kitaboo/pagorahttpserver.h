#pragma once

#include "loopback/answerqueue.h"
#include "loopback/loopbacklistener.h"

#include <QAbstractSocket>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <memory>

class ServedFiles;
struct RequestHead;

// The loopback HTTP server through which the embedded web views (Kitaboo pages,
// the local web apps, the video page) load the book files of this computer. It
// listens on 127.0.0.1 only, on a port the system chooses, and the program names it
// by that address (url()), never by "localhost". A request URL's path is the
// absolute path of the file to send; a request is answered only with the run's key
// (Globals::internalServerKey()) in the header Globals::internalServerKeyHeader(),
// which the web engine's gate adds to the requests of the program's own pages and no
// page can read. A request without it is refused and logged, and only what the page
// apps read goes out (ServedFiles).
// Files are sent in pieces and honour a single byte range, so a video can seek.
//
// Any process of the computer, of any account, may connect to the port: the server
// listens through a LoopbackListener, which resets another account's connections as
// they come (off the event loop's thread), bounds each of the user's own before it
// keeps a byte (a request head of a few KiB, no body, one answer held for a client
// that does not read, a time for each head and each answer, a few dozen connections at
// once) and what its refusals write into the log, so that neither the program's
// places, memory, descriptors and time nor the user's log are another account's to
// take.
class PagoraHttpServer : public QObject
{
    Q_OBJECT

public:
    // How a listener starts listening; tests put in one that fails.
    using StartListening = std::function<bool(QTcpServer& listener)>;
    // The local URLs of the media copies that may be served.
    using MediaCopies = std::function<QList<QUrl>()>;

    explicit PagoraHttpServer(QObject* parent = nullptr);
    ~PagoraHttpServer() override;

    // Starts listening on the IPv4 loopback address, port 0; true on success (and
    // when it already listens).
    bool listen();
    // The listening port; 0 before listen(), after a failed one.
    quint16 port() const;
    // "http://127.0.0.1:<port>": the address the listener is bound to (127.0.0.1
    // before it listens), never a name that may resolve to another address.
    QUrl url() const;

    // Replaces how every server starts its listener (an empty one restores the
    // default: 127.0.0.1, a port the system picks).
    static void setStartListening(StartListening start);
    // Replaces where this server finds the media copies (by default the copies of
    // the process's media-file storage).
    void setMediaCopies(MediaCopies copies);

    // The bounds of the connections made from now on (tests shorten the times).
    void setLimits(const LoopbackLimits& limits);
    const LoopbackLimits& limits() const { return m_loopback.limits(); }
    // The listener; null before listen() and after a failed one.
    QTcpServer* listener() const { return m_loopback.server(); }
    // The connections open at this moment.
    int connectionCount() const { return m_loopback.connectionCount(); }
    // The connections refused as they came (another account's), since it began.
    qint64 refusedConnections() const { return m_loopback.refusedConnections(); }

public Q_SLOTS:
    // An error while accepting a connection: logged; the listener stays open, and
    // takes connections again shortly after the system ran out of descriptors.
    void onSocketError(QAbstractSocket::SocketError error);

private:
    bool fromThisComputer(const RequestHead& request) const;
    AnswerQueue::Answer answer(const RequestHead& request, bool* closeAfter);
    // What may be sent: the served folders as they were at the last look (looked up
    // again when `fresh`), with the media copies of this moment.
    const ServedFiles& servedFiles(bool fresh);

    MediaCopies m_mediaCopies;
    std::unique_ptr<ServedFiles> m_served;
    QList<QUrl> m_servedCopies;
    // Last: its connections, which ask answer(), go first.
    LoopbackListener m_loopback;
};
