#pragma once

#include <QRectF>
#include <QString>
#include <QStringList>
#include <QUrl>

class QWebEnginePage;

// How every view loads one of the publisher's web apps (foundation/webapps.h): the
// app itself when it is installed, else the program's own message in the same page,
// never the engine's error page for a missing file.
//
// A web app never runs from a local file: it comes from the program's loopback server,
// in a page whose local content reads no file and no remote address, confined to the
// web apps and what the window that shows it hands it (confine()). What a book hands an
// app (a medium's title, subtitles, a map) is then no way to the user's files, to
// another book or to another listener of this computer.
namespace pgr::webapps {

// Loads `url` (the address of the web app's start file `entry`, "kitaboo/index.html")
// into `page` when the app is installed and answers true; otherwise shows the
// message in `page` and answers false, so that the view calls nothing of the app.
// `place` is the part of the page where the app would show its content (shares of
// its width and height; see missingPage()). The app loads as open() says.
bool load(QWebEnginePage* page, const QString& entry, const QUrl& url, const QRectF& place = QRectF(0, 0, 1, 1));

// Loads the web app at `url` into `page`, which the caller knows installed. The
// address is the server's (a local file's address is turned into the server's for
// the same file); the page's local content reads no local file and no remote address.
// A page that publishes native objects (its web channel is set before this call) is
// fenced in the app's folder (web/appfolder.h) before the app loads: no caller can
// show the app unfenced. The page reaches the program's loopback server
// (web/serverreach.h) as the window confined it before this call (confine(),
// reachServer()), else the web apps alone.
void open(QWebEnginePage* page, const QUrl& url);

// Confines `page` to the web apps, the folder of the book that holds `book` (a file or
// folder of it; none when empty, see pgr::web::bookReach()) and `lent`: files and
// folders of the user's that this page alone shows (foundation/lentpaths.h), which the
// server sends while the page holds them. Those that do not exist yet are reached once
// they do and the page is confined again. Called again, the reach and the loan move.
void confine(QWebEnginePage* page, const QString& book, const QStringList& lent = {});

// The server's address of the local file `path` as a page of the program names it.
QString servedAddress(const QString& path);

// Shows the message that the web app of `entry` is not installed in `page`, at
// `place`, and logs it.
void showMissing(QWebEnginePage* page, const QString& entry, const QRectF& place = QRectF(0, 0, 1, 1));

// The start file of the web app whose message `page` shows; empty while it shows none.
QString missingEntry(const QWebEnginePage* page);

} // namespace pgr::webapps
