/*
 * Turns a list of picture files into a PDF, one page for each picture it decodes. printPdf() sends
 * QPdfWriter's output through a QSaveFile, starts the painter at the first decoded picture, places
 * every picture with fitScale() and commits once the painter has ended.
 */
#include "guards/pdfexport.h"

#include "foundation/foundationlog.h"
#include "guards/outsidepicture.h"

#include <QDebug>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>

namespace {
// In points, so they serve as painter coordinates only while the writer stays at 72 units per inch
// with zero margins.
constexpr double PageWidth = 595.0;
constexpr double PageHeight = 842.0;
} // namespace

double fitScale(const QSizeF& image, const QSizeF& box)
{
    // An empty picture gives 0 instead of a division by zero; `box` is not checked.
    if (image.width() <= 0 || image.height() <= 0)
        return 0.0;
    return std::min(box.width() / image.width(), box.height() / image.height());
}

bool printPdf(const QStringList& images, const QString& output)
{
    // Written beside `output` and renamed over it at the end, so a failure never
    // leaves a half-written document or destroys an earlier one.
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly)) {
        qCDebug(lcFoundation) << "error"
                              << "cannot write" << output << file.errorString();
        return false;
    }
    QPdfWriter writer(&file);
    writer.setResolution(72); // one device unit per point
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setCreator(QStringLiteral("PagoraX"));

    QPainter painter;
    int pages = 0;
    for (const QString& path : images) {
        if (!QFile::exists(path)) {
            qCDebug(lcFoundation) << "file " << path << "does not exists.";
            continue;
        }
        const QImage image =
            pgr::readOutsidePicture(path, pgr::kMaxOutsidePictureSide, pgr::kMaxOutsidePictureBytes, true);
        if (image.isNull()) {
            qCDebug(lcFoundation) << "error: no PNG, JPEG, GIF or BMP" << path;
            if (painter.isActive())
                painter.end();
            file.cancelWriting();
            return false;
        }

        // begin() opens the first page itself, so newPage() is called only from the second decoded
        // picture on. Counting after the skip of missing paths keeps them from leaving blank
        // pages.
        if (pages == 0) {
            if (!painter.begin(&writer)) {
                qCDebug(lcFoundation) << "error"
                                      << "cannot paint into" << output;
                file.cancelWriting();
                return false;
            }
        } else {
            writer.newPage();
        }
        ++pages;

        const double s = fitScale(image.size(), QSizeF(PageWidth, PageHeight));
        qCDebug(lcFoundation) << image.width() << image.height() << s;
        const double width = image.width() * s;
        const double height = image.height() * s;
        // A 1000 x 500 picture gets the smaller of 0.595 and 1.684, so it is drawn 595 x 297.5
        // with 272.25 points free above and below.
        painter.drawImage(QRectF((PageWidth - width) / 2, (PageHeight - height) / 2, width, height), image);
    }

    if (pages == 0) {
        qCDebug(lcFoundation) << "error"
                              << "no image could be read for" << output;
        file.cancelWriting();
        return false;
    }
    // Ending the painter writes the rest of the PDF into `file`, so it has to come before
    // commit().
    painter.end();
    if (!file.commit()) {
        qCDebug(lcFoundation) << "error"
                              << "cannot write" << output << file.errorString();
        return false;
    }
    return true;
}
