#pragma once

#include <QList>
#include <QPageSize>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace pgr::test {

// One page of a generated PDF: its size and the lines of text written on it.
struct FixturePage
{
    QPageSize size = QPageSize(QPageSize::A4);
    QStringList lines;
    bool picture = false;              // a coloured picture in the lower half of the page
    QPointF origin = QPointF(72, 100); // where the first line's baseline starts
};

// Writes a PDF with real text (QPdfWriter at 72 dpi, so painter units are points).
// Line i is written at the page's origin (x 72 pt, baseline at y 100 pt from the top
// unless the page says otherwise) moved down by 40 i pt, in a 20 pt font. Returns false
// when the file cannot be written.
bool writeFixturePdf(const QString& path, const QList<FixturePage>& pages);

// Where line `line` of a fixture page lies (points, origin top left): a box around the
// text row, wide enough for `characters` characters.
QRectF fixtureLineBox(int line, int characters);

// Writes a PDF by hand with a /Rotate entry (a 595 x 842 media box with a line
// of Helvetica text), so the page shows as 842 x 595 points when rotated by 90 or 270.
bool writeRotatedPdf(const QString& path, int rotate, const QString& text, int pages = 1);

// Writes a one-page PDF by hand whose media box has the given size in points.
bool writeSizedPdf(const QString& path, const QSizeF& points);

// Writes a PDF whose page tree holds no page.
bool writeEmptyPdf(const QString& path);

// A multi-page A4 document with text and pictures on every page, as a book unit has.
QList<FixturePage> bookPages(int count);

} // namespace pgr::test
