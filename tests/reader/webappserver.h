#pragma once

#include "foundation/globals.h"
#include "tests/support/standinserver.h"

#include <QFile>

namespace pgr::test {

// A stand-in server that serves local files by their path to requests with the run's
// key, published as the program's local server (the address of
// Globals::resolveInternalUrl).
inline void serveLocalFiles(StandInServer& server)
{
    server.route("GET", QStringLiteral("/**"), [](const RecordedRequest& request) {
        if (request.header(Globals::internalServerKeyHeader()) != Globals::internalServerKey().toLatin1())
            return CannedAnswer::empty(404);
        QFile file(request.path);
        if (!file.open(QIODevice::ReadOnly))
            return CannedAnswer::empty(404);
        const QByteArray type =
            request.path.endsWith(QLatin1String(".html")) ? "text/html" : "application/octet-stream";
        return CannedAnswer::raw(file.readAll(), type);
    });
    Globals::getInstance()->setInternalServerAddress(QStringLiteral("http://127.0.0.1"), server.port());
}

} // namespace pgr::test
