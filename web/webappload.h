#pragma once

#include <QRectF>
#include <QString>
#include <QUrl>

class QWebEnginePage;

// How every view loads one of the publisher's web apps (foundation/webapps.h): the
// app itself when it is installed, else the program's own message in the same page,
// never the engine's error page for a missing file.
namespace pgr::webapps {

// Loads `url` (the address of the web app's start file `entry`, "kitaboo/index.html")
// into `page` when the app is installed and answers true; otherwise shows the
// message in `page` and answers false, so that the view calls nothing of the app.
// A page that publishes native objects (its web channel is set before this call) is
// fenced in the app's folder (web/appfolder.h) before the app loads: no caller can
// show the app unfenced. The page reaches the program's loopback server
// (web/serverreach.h): confined to the book the caller gave it (reachServer() before
// this call), else to what the server serves.
// `place` is the part of the page where the app would show its content (shares of
// its width and height; see missingPage()).
bool load(QWebEnginePage* page, const QString& entry, const QUrl& url, const QRectF& place = QRectF(0, 0, 1, 1));

// Shows the message that the web app of `entry` is not installed in `page`, at
// `place`, and logs it.
void showMissing(QWebEnginePage* page, const QString& entry, const QRectF& place = QRectF(0, 0, 1, 1));

// The start file of the web app whose message `page` shows; empty while it shows none.
QString missingEntry(const QWebEnginePage* page);

} // namespace pgr::webapps
