#pragma once

#include "tests/support/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace pgr::test {

// The folder where the program looks for its web apps in tests: the application's
// data folder of the test's data root.
inline QString webAppsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/webapps");
}

// Installs tests/data/webapps/<app>/index.html, the stand-in of one of the
// publisher's web apps, where the program looks for its web apps (the
// application's data folder of the test's data root).
inline bool installWebAppPage(const QString& app)
{
    const QString folder = webAppsFolder() + QLatin1Char('/') + app;
    if (!QDir().mkpath(folder))
        return false;
    const QString target = folder + QStringLiteral("/index.html");
    QFile::remove(target);
    return QFile::copy(dataPath(QStringLiteral("webapps/") + app + QStringLiteral("/index.html")), target);
}

// Installs the stand-in of a web app (a folder of tests/data/webapps) where the program
// looks for its web apps.
inline bool installWebApp(const QString& app)
{
    const QString source = dataPath(QStringLiteral("webapps/") + app);
    const QString target = webAppsFolder() + QLatin1Char('/') + app;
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

// The video player's stand-in page.
inline bool installVideoPlayerPage()
{
    return installWebAppPage(QStringLiteral("video-player"));
}

// Runs a script in the page and returns its result, once the page answered.
inline QVariant runScript(QWebEnginePage* page, const QString& script)
{
    QVariant result;
    bool answered = false;
    QEventLoop loop;
    page->runJavaScript(script, [&](const QVariant& value) {
        result = value;
        answered = true;
        loop.quit();
    });
    if (!answered) {
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return result;
}

// Takes the stand-in of a web app away again (a folder of the web-apps folder).
inline bool removeWebApp(const QString& app)
{
    return QDir(webAppsFolder() + QLatin1Char('/') + app).removeRecursively();
}

// The text of the program's message that a web app is not installed, as the page
// shows it; empty while the page shows none.
inline QString missingWebappMessage(QWebEnginePage* page)
{
    return runScript(page, QStringLiteral("(function () { var m = document.getElementById('missing-webapp');"
                                          " return m ? m.innerText : ''; })()"))
        .toString();
}

// The message names the web app by its start file, says where the apps come from and
// names the application's data folder among those looked in.
inline bool namesMissingWebapp(const QString& message, const QString& entry)
{
    return message.contains(entry) && message.contains(QStringLiteral("installazione dell'editore")) &&
           message.contains(webAppsFolder());
}

// The message lies inside the page's width and starts below its top: nothing of it is
// cut off (a view lower than the text scrolls).
inline bool missingWebappMessageFits(QWebEnginePage* page)
{
    return runScript(page, QStringLiteral("(function () { var m = document.getElementById('missing-webapp');"
                                          " if (!m) return false; var r = m.getBoundingClientRect();"
                                          " return r.width > 0 && r.left >= 0 && r.top >= 0 &&"
                                          " r.right <= window.innerWidth &&"
                                          " document.documentElement.scrollWidth <= window.innerWidth; })()"))
        .toBool();
}

// The calls a stand-in page recorded, each as its name and arguments joined by "|".
inline QStringList recordedCalls(QWebEngineView* view)
{
    return runScript(view->page(), QStringLiteral("window.calls ? window.calls.map(function (c) { return "
                                                  "c.join('|'); }) : []"))
        .toStringList();
}

} // namespace pgr::test
