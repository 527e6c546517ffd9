#pragma once

#include <QImage>
#include <QRect>

class QIODevice;

namespace pgr {

// A part of a PNG picture at its own size, read row by row: the rows above the part are
// read and let go one at a time, those below it never read, so that the part of a
// picture of 5700 x 5700 pixels that a view shows takes the memory of that part alone,
// and the time of the rows down to it. Qt's reader decodes the whole picture before it
// keeps a part of it. `handled` says whether this reader could read the picture: an
// interlaced PNG (whose rows come in seven passes over the whole picture) is left to
// Qt's, and the device is read from where it is only when it is handled. A null image
// for a picture cut short or broken. The pixels are ARGB32 with an alpha channel,
// RGB32 without one.
QImage readPngPart(QIODevice* device, const QRect& part, int maxSide, bool* handled);

} // namespace pgr
