#pragma once

#include <QObject>
#include <QUrl>

class QHttpServer;

// The loopback HTTP server through which the embedded web views load local book
// files. It listens on 127.0.0.1 only, on a port the system chooses; it serves
// nothing yet, so every request is answered "404 Not Found".
class PagoraHttpServer : public QObject
{
    Q_OBJECT

public:
    explicit PagoraHttpServer(QObject* parent = nullptr);
    ~PagoraHttpServer() override;

    // Starts listening on the IPv4 loopback address; false when it cannot.
    bool listen();
    // The port it listens on; 0 before listen() succeeded.
    unsigned short port() const { return m_port; }
    // "http://localhost:<port>".
    QUrl url() const;

private:
    QHttpServer* m_server = nullptr;
    unsigned short m_port = 0;
};
