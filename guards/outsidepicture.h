#pragma once

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

namespace pgr {

// The one decoder of pictures that outside data names or carries: a book's files, a
// text's "data:" addresses, an export file's or a map archive's pictures, a cloud
// state's downloads, the user's clips (which travel in those). Such a picture is read
// only as PNG, JPEG, GIF or BMP, the format chosen by its first bytes and never by its
// name or by Qt's guess: an SVG document reads every file its pictures name (a device
// among them), and no raster format names another file. Files are read only when they
// are plain files: a device or a FIFO is refused before it is opened.

// The largest side of a picture and the largest file read, unless a caller asks for less.
inline constexpr int kMaxOutsidePictureSide = 8192;
inline constexpr qint64 kMaxOutsidePictureBytes = 64 * 1024 * 1024;

// The raster format the bytes begin with ("png", "jpeg", "gif", "bmp"); empty for
// anything else.
QByteArray outsidePictureFormat(const QByteArray& head);

// The size the picture declares in its header, read without decoding it; invalid when
// the bytes are no picture of those formats or the header cannot be read.
QSize outsidePictureSize(const QByteArray& bytes);

// The picture, when the bytes are one of those formats of at most `maxSide` pixels a
// side (the declared size is looked at before anything is decoded); a null image
// otherwise. A valid `scaled` decodes it at that size (JPEG decodes smaller directly).
QImage decodeOutsidePicture(const QByteArray& bytes, int maxSide = kMaxOutsidePictureSide,
                            const QSize& scaled = QSize());

// The bytes of `path` when it is a plain file (after links) of at most `maxBytes`:
// a device, a FIFO or a folder is never opened, and the file opened must be the one
// looked at. False, with `bytes` empty, otherwise.
bool readPlainFile(const QString& path, qint64 maxBytes, QByteArray* bytes);

// `path` opened for reading in `file` when it is a plain file (as readPlainFile, of any
// size); false otherwise.
bool openPlainFile(const QString& path, QFile* file);

// The picture of the file `path`, read with readPlainFile and decodeOutsidePicture
// (turned as its orientation says with `autoTransform`; decoded at the size `scaled`
// when it is valid). A path of the program's own resources (":/...", "qrc:/...") is
// read as it is: those pictures are the program's.
QImage readOutsidePicture(const QString& path, int maxSide = kMaxOutsidePictureSide,
                          qint64 maxBytes = kMaxOutsidePictureBytes, bool autoTransform = false,
                          const QSize& scaled = QSize());
// What names the picture file `path` as it is now (its device, inode, size and times, and
// the path): a file written again, or another put in its place, is named otherwise.
// Empty when it is no plain file; a resource of the program's is named by its path.
QString outsidePictureIdentity(const QString& path);
// The size a picture of `declared` pixels is decoded at for a view that draws it at
// `shown` device pixels: covering it in proportion, never larger than the picture; the
// picture's own without a valid `shown`.
QSize outsideShownSize(QSize declared, QSize shown);
// The picture of `path` read as readOutsidePicture() reads it, decoded at the size a view
// draws it (outsideShownSize(); a valid `part` keeps that part of it, in the pixels of
// that size), its pixels held within the process's budget of outside pictures
// (outsidepicturebudget.h): past the budget it is decoded smaller, to what is left, and
// not at all once less than a small picture is left. Any thread.
QImage readShownOutsidePicture(const QString& path, QSize shown = QSize(), const QRect& part = QRect());
// The size the picture file `path` declares (its header only); invalid as above (a
// resource of the program's is measured as it is).
QSize readOutsidePictureSize(const QString& path, qint64 maxBytes = kMaxOutsidePictureBytes);

// An SVG drawing of outside data (a book's icon) as bytes the SVG reader may draw:
// the same drawing with nothing in it that names a file. A picture in it stays only
// when it is written into the drawing as a PNG, JPEG, GIF or BMP (it is written again
// as a PNG); every other picture, every element that refers to something outside the
// drawing, the document type with its entities and the processing instructions go.
// Empty for bytes that are no well-formed drawing.
QByteArray drawingWithoutFiles(const QByteArray& svg);
// The drawing of the file `path` through drawingWithoutFiles(), read as readPlainFile
// reads; a drawing of the program's own resources (":/...") is read as it is.
QByteArray readOutsideDrawing(const QString& path, qint64 maxBytes = 8 * 1024 * 1024);

} // namespace pgr
