#pragma once

#include "tests/support/testsupport.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>

namespace pgr::test {

// Installs tests/data/webapps/<app>/index.html, the stand-in of one of the
// publisher's web apps, where the program looks for its web apps (the
// application's data folder of the test's data root).
inline bool installWebAppPage(const QString& app)
{
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/webapps/") + app;
    if (!QDir().mkpath(folder))
        return false;
    const QString target = folder + QStringLiteral("/index.html");
    QFile::remove(target);
    return QFile::copy(dataPath(QStringLiteral("webapps/") + app + QStringLiteral("/index.html")), target);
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

} // namespace pgr::test
