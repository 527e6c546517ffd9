/*
 * Starts a loopback server for a test and makes its address known through the Globals singleton,
 * reporting false when the server cannot listen.
 */
#pragma once

#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "kitaboo/pagorahttpserver.h"
#include "tests/support/webpagecalls.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QWebEngineView>

namespace pgr::test {

// The program's loopback server, published as the local server's address.
inline bool startLocalServer(PagoraHttpServer& server)
{
    if (!server.listen())
        return false;
    // The port is passed as an argument of its own, so it is taken off the address first.
    Globals::getInstance()->setInternalServerAddress(server.url().adjusted(QUrl::RemovePort).toString(), server.port());
    return true;
}

} // namespace pgr::test
