#pragma once

#include "loopback/loopbackconnection.h"
#include "loopback/refusallog.h"

#include <QAbstractSocket>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTcpServer>
#include <QTimer>

#include <functional>
#include <memory>

class LoopbackAcceptor;

// A listener on a loopback address of this computer that speaks HTTP/1.1 through
// bounded connections (LoopbackConnection): the program's file server and the Google
// sign-in's redirect listener. Any process of the computer, of any account, may
// connect to its port, so the listener asks the kernel whose each connection is
// before it keeps a byte of it, on a thread of its own (LoopbackAcceptor): another
// account's connection is reset at once, and takes neither a place, nor memory, nor
// time of the program's event loop. The program's own connections are bounded each (a
// request head of a few KiB, no body, one answer held for a client that does not
// read, a time for each head and each answer) and together (a few dozen at once, and
// no more than a quarter of the descriptors the process may open); none is closed to
// make room for another: a newcomer waits in the system's queue until a place is free.
// The listener writes a few log lines a period of what it refuses (RefusalLog). What a
// request gets is its owner's answerer's to decide.
//
//     LoopbackListener listener(lcServer, [](const RequestHead& head, bool* closeAfter) { ... });
//     listener.listen([](QTcpServer& tcp) { return tcp.listen(QHostAddress::LocalHost, 0); });
class LoopbackListener : public QObject
{
    Q_OBJECT

public:
    // Binds the listener (to a loopback address); false when it cannot.
    using StartListening = std::function<bool(QTcpServer& listener)>;

    // Logs in `category`.
    LoopbackListener(QMessageLogger::CategoryFunction category, LoopbackConnection::Answerer answerer,
                     QObject* parent = nullptr);
    ~LoopbackListener() override;

    // Starts listening through `start`; true on success and when it listens already.
    // After a failure errorString() says why, and server() is null.
    bool listen(const StartListening& start);
    bool isListening() const;
    QString errorString() const { return m_error; }
    // The TCP listener; null before listen() and after a failed one.
    QTcpServer* server() const { return m_server; }

    // Takes no connection until resumed: they wait in the system's queue (the
    // listener keeps listening).
    void pauseAccepting();
    void resumeAccepting();

    // The bounds of the connections made from now on (tests shorten the times).
    void setLimits(const LoopbackLimits& limits);
    const LoopbackLimits& limits() const { return m_limits; }
    // The connections open at this moment.
    int connectionCount() const { return int(m_connections.size()); }
    // The connections refused as they came (not the program's own account's), since
    // the listener began.
    qint64 refusedConnections() const;
    // The log of what the listener and its owner refuse.
    RefusalLog& refusals() { return m_refusals; }

private:
    // Gives the connections the acceptor handed (the program's own) their places.
    void takeHanded();
    void take(int descriptor);
    // Logs the refusals the acceptor counted: at once, then at most once each
    // interval while they go on (a flood of refusals costs the event loop a few
    // turns a second).
    void refusalsCounted();
    void logRefusals();
    int places() const;

    LoopbackConnection::Answerer m_answerer;
    QPointer<QTcpServer> m_server;
    std::unique_ptr<LoopbackAcceptor> m_acceptor;
    bool m_paused = false;
    QTimer m_refusalsLater;
    QString m_error;
    LoopbackLimits m_limits;
    RefusalLog m_refusals;
    QSet<LoopbackConnection*> m_connections;
};
