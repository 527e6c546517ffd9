#include "kitaboo/pagorahttpserver.h"

#include <QHostAddress>
#include <QHttpServer>

PagoraHttpServer::PagoraHttpServer(QObject* parent) : QObject(parent), m_server(new QHttpServer(this)) {}

PagoraHttpServer::~PagoraHttpServer() = default;

bool PagoraHttpServer::listen()
{
    if (m_port != 0)
        return true;
    m_port = m_server->listen(QHostAddress::LocalHost, 0);
    return m_port != 0;
}

QUrl PagoraHttpServer::url() const
{
    return QUrl(QStringLiteral("http://localhost:%1").arg(m_port));
}
