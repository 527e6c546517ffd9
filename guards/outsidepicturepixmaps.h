#pragma once

#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

class QObject;

namespace pgr {

// The pictures of outside data that widget views show, as pixmaps: read by the program's
// raster decoder at the size the view draws them, within the process's budget of outside
// pictures (readShownOutsidePicture()), and kept while a view shows them, so that a view
// that shows the same picture again at the same size (a sheet laid out again, the same
// icon on every page, one picture a thousand times) decodes it once. A few the views let
// go stay kept for a while; they are the first to go when the budget is short for any
// view's picture, a QML view's too. A
// picture that cannot be shown is a null pixmap. GUI thread only.

// The pixmap of the file `path` for a view that draws it at `shown` device pixels (the
// picture's own size without one), of `part` of it when that is valid; decoded here.
// Never modify it: it is shared with the views that show it.
QPixmap readOutsidePixmap(const QString& path, QSize shown = QSize(), const QRect& part = QRect());

// The same decoded off the GUI thread, for a view that can wait: `done` gets the pixmap
// on the GUI thread, unless `receiver` is gone by then (at once when it is kept already).
// Views that ask for the same picture meanwhile share one decoding; the decodings run
// one after the other.
void requestOutsidePixmap(const QString& path, QSize shown, QObject* receiver, std::function<void(const QPixmap&)> done,
                          const QRect& part = QRect());

// The pictures being decoded for views that wait for them.
int outsidePixmapsComing();
// The bytes of the pictures kept that no view shows any more.
qint64 outsidePixmapsSpare();
// Lets go of every picture kept that no view shows.
void dropSpareOutsidePixmaps();

} // namespace pgr
