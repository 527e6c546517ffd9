#pragma once

#include <QString>
#include <QStringList>

class QWebEngineView;

// What the web views' plugins share: their web view, the script calls they make of
// their web apps and the addresses of the program's local server.
namespace pgr::webplugins {

// A web view without a parent widget, expanding both ways, with plugins and scripts
// on, tracking the mouse. Its pages come from the loopback server: no page is local
// content that reads local files or other sites.
QWebEngineView* makeWebView();

// A call of a page function with string arguments, each written as a JSON string
// literal, so that no text can end the literal or add a statement.
QString scriptCall(const QString& function, const QStringList& arguments = {});
// Runs a script in the page without waiting for a result.
void runScript(QWebEngineView* view, const QString& script);

// The local server's address of a file, as text.
QString localAddress(const QString& path);
// The absolute path of a file of the web-apps folder ("flash/index.html").
QString webappPath(const QString& name);
// Whether a local file lies in the web-apps folder.
bool inWebapps(const QString& path);

// With the setting "inspector" present and other than "none", switches the web
// engine's remote inspector on, on the loopback address only, before a web view is
// built; else leaves the environment alone.
void enableInspectorFromSettings();

} // namespace pgr::webplugins
