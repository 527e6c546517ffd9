#pragma once

// Writers of the sample book's binary files. Each makes the folders it needs,
// writes the same bytes for the same input on every run, and answers false (after
// one line on standard error) when the file cannot be written.

#include <QByteArray>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class QPainter;

namespace samplebook {

using PageDrawer = std::function<void(QPainter&, int page)>;
using AreaDrawer = std::function<void(QPainter&, const QRectF& area)>;

bool writeBytes(const QString& path, const QByteArray& bytes);

// An A4 PDF of `pages` pages through QPdfWriter, in points (72 dots per inch).
bool writePdf(const QString& path, const QString& title, int pages, const PageDrawer& draw);

// A picture of the given pixel size; the drawer gets the whole picture as its area
// and works in pixels taken as points. "jpg" or "png" by the file's suffix.
bool writePicture(const QString& path, const QSize& size, const AreaDrawer& draw);

// An SVG of `size` points, for icons that must stay sharp at any zoom.
bool writeSvg(const QString& path, const QSize& size, const QString& title, const AreaDrawer& draw);

// A valid MPEG-1 Layer III file of about `seconds` seconds of silence with the
// title in an ID3 tag: the book's recordings are not part of the sample.
QByteArray silentMp3(const QString& title, int seconds);

// The files below `folder`, as paths relative to it, sorted.
QStringList filesBelow(const QString& folder);

} // namespace samplebook
