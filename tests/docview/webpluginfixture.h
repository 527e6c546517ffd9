#pragma once

#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "kitaboo/pagorahttpserver.h"
#include "tests/media/webpagecalls.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QWebEngineView>

namespace pgr::test {

// Installs the stand-in of a web app (a folder of tests/data/webapps) where the program
// looks for its web apps.
inline bool installWebApp(const QString& app)
{
    const QString source = dataPath(QStringLiteral("webapps/") + app);
    const QString target =
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/webapps/") + app;
    QDirIterator files(source, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        const QString copy = target + file.mid(source.size());
        if (!QDir().mkpath(QFileInfo(copy).absolutePath()))
            return false;
        QFile::remove(copy);
        if (!QFile::copy(file, copy))
            return false;
    }
    return QFileInfo::exists(target);
}

// The program's loopback server, published as the local server's address.
inline bool startLocalServer(PagoraHttpServer& server)
{
    if (!server.listen())
        return false;
    Globals::getInstance()->setInternalServerAddress(QStringLiteral("http://localhost"), server.port());
    return true;
}

// The calls a stand-in page recorded, each as its name and arguments joined by "|".
inline QStringList recordedCalls(QWebEngineView* view)
{
    return runScript(view->page(), QStringLiteral("window.calls ? window.calls.map(function (c) { return "
                                                  "c.join('|'); }) : []"))
        .toStringList();
}

} // namespace pgr::test
