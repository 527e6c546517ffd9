/*
 * Holds what the web plugins have in common: building a configured web view, writing and running
 * script calls, and finding files and addresses of the web apps. The functions keep no state
 * between calls. enableInspectorFromSettings() has to run before the first makeWebView().
 */
#include "docview/plugins/websupport.h"

#include "docview/docviewlog.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "foundation/resourcemanager.h"
#include "foundation/settingskeys.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace pgr::webplugins {

QWebEngineView* makeWebView()
{
    auto* view = new QWebEngineView;
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QWebEngineSettings* settings = view->page()->settings();
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    // Moves are then delivered with no button held too.
    view->setAttribute(Qt::WA_MouseTracking);
    return view;
}

QString scriptCall(const QString& function, const QStringList& arguments)
{
    QStringList literals;
    for (const QString& argument : arguments) {
        // A JSON document needs an array or object at the top, so the string is wrapped in an
        // array and the two brackets are cut off: the argument a"b gives ["a\"b"], then "a\"b".
        const QByteArray array = QJsonDocument(QJsonArray{argument}).toJson(QJsonDocument::Compact);
        literals.append(QString::fromUtf8(array.mid(1, array.size() - 2)));
    }
    return function + QLatin1Char('(') + literals.join(QLatin1Char(',')) + QLatin1Char(')');
}

void runScript(QWebEngineView* view, const QString& script)
{
    if (!view)
        return;
    qCDebug(lcDocview) << "Calling JS:" << script;
    view->page()->runJavaScript(script + QLatin1Char(';'));
}

QString localAddress(const QString& path)
{
    return Globals::resolveInternalUrl(path).toString();
}

QString webappPath(const QString& name)
{
    return ResourceManager().getWebappsDir(name).absolutePath();
}

bool inWebapps(const QString& path)
{
    // Canonical paths resolve links and "..", and are empty for a file that does not exist, so a
    // missing file is never inside.
    const QString apps = QFileInfo(webappPath(QStringLiteral("."))).canonicalFilePath();
    const QString file = QFileInfo(path).canonicalFilePath();
    // The added slash keeps out a sibling: with the folder /x/apps, /x/apps2/a.html does not
    // match.
    return !apps.isEmpty() && !file.isEmpty() && file.startsWith(apps + QLatin1Char('/'));
}

void enableInspectorFromSettings()
{
    const QString inspector =
        PgConfig::getInstance()->findOne(QString::fromLatin1(keys::inspector), QStringLiteral("none"));
    // An empty value counts as "none".
    if (inspector.isEmpty() || inspector == QLatin1String("none"))
        return;
    qputenv("QTWEBENGINE_REMOTE_DEBUGGING", "127.0.0.1:23445");
    qCInfo(lcDocview) << "web inspector on 127.0.0.1:23445 for" << inspector;
}

} // namespace pgr::webplugins
