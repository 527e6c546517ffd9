#pragma once

#include <QRectF>
#include <QString>
#include <QStringList>

// The publisher's web apps ("kitaboo/index.html", "maps/index_o.html", ...) come with
// the publisher's own installation, not with this program. Every view that hosts one
// asks here whether it is there before loading it, and shows the same short message
// in its own space when it is not: which web app is missing, where it comes from and
// where the program looked for it.
namespace pgr::webapps {

// Whether the web app's start file (a path inside the web-apps folder, such as
// "kitaboo/index.html") is a file where ResourceManager::getWebappsDir finds it.
bool isInstalled(const QString& entry);

// The name the user knows the web app by ("Editor delle mappe concettuali"), from
// the first folder of its start file; the start file itself for an unknown one.
QString displayName(const QString& entry);

// The message as a small page of its own, for a web view to show in place of the web
// app: the web app and its start file, that it comes with the publisher's
// installation, and the "webapps" folders looked in, in their order (the one in use
// marked). It fits narrow views, and the folders' names are escaped. `place` is the
// part of the view where the app would show its content, as shares of the view's width
// and height: the message lies there, and the rest of the view stays blank.
QString missingPage(const QString& entry, const QRectF& place = QRectF(0, 0, 1, 1));

} // namespace pgr::webapps
