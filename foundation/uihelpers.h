#pragma once

#include <QFont>
#include <QPixmap>
#include <QString>

// Pictures and fonts of the interface.

// The picture at `path`, or its "@2x" variant (tag before the last extension) on a
// high-density screen when that file exists. A path without an extension gets no
// variant and is loaded as it is.
QPixmap get2xPixmap(const QString& path);

// "IBM Plex Sans" regular / bold and "IBM Plex Sans Condensed" bold at `pointSize`.
QFont getPgrRegularFont(int pointSize);
QFont getPgrBoldFont(int pointSize);
QFont getPgrCondensedBoldFont(int pointSize);
