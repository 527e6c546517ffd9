/*
 * Reads a picture into memory once and paints a scaled copy of it on a canvas at each layout.
 * refreshCurrentPage() does the painting and keeps the width it laid out for; factor() derives the
 * scale from that width, and both point conversions go through it, so they keep the scale of the
 * last layout.
 */
#include "docview/plugins/imageplugin.h"

#include "docview/docview.h"
#include "docview/docviewlog.h"
#include "guards/outsidepicture.h"

#include <QDebug>
#include <QPainter>
#include <cmath>

ImagePlugin::ImagePlugin(DOCView* view, QObject* parent) : DOCPlugin(view, parent) {}

void ImagePlugin::setBackgroundColor(int r, int g, int b)
{
    background = QColor(r, g, b, 255);
}

bool ImagePlugin::openDocument(const QString& path)
{
    qCDebug(lcDocview) << "ImagePlugin opening: " << path;
    // A book's picture: read only as a PNG, JPEG, GIF or BMP.
    image = std::make_unique<QImage>(pgr::readOutsidePicture(path));
    if (image->isNull())
        qCWarning(lcDocview) << "ImagePlugin cannot read" << path; // shown as an empty page all the same
    return true;
}

void ImagePlugin::goToPage(int, DOCPageViewHint)
{
    refreshCurrentPage();
}

QSizeF ImagePlugin::getCurrentPageSize() const
{
    if (!image || image->isNull())
        return QSizeF(0, 0);
    return QSizeF(image->size());
}

double ImagePlugin::factor() const
{
    if (!image || image->width() <= 0)
        return 1.0;
    const int width = laidOutWidth >= 0 ? laidOutWidth : view->zoomedSize().width();
    return double(width) / image->width();
}

QPointF ImagePlugin::Widget2Doc(QPointF point) const
{
    return point / factor();
}

QPointF ImagePlugin::Doc2Widget(QPointF point) const
{
    return point * factor();
}

void ImagePlugin::resizeEvent(QSize)
{
    refreshCurrentPage();
}

void ImagePlugin::refreshCurrentPage()
{
    const QSize zoomed = view->zoomedSize();
    const int W = zoomed.width();
    const int H = zoomed.height();
    laidOutWidth = W;
    int fitted = H;
    if (image && !image->isNull() && image->width() > 0)
        fitted = int(std::lround(double(image->height()) / image->width() * W));
    // A height within 10 pixels of the view's gives way to the zoomed height: an 800 x 600 picture
    // at width 1000 gives 750, which is kept in a view 600 high but replaced in one 745 high.
    const int h = std::abs(fitted - view->height()) > 10 ? fitted : H;

    view->beforeUpdatePage();
    // A pixmap with a zero side would be null and could not be painted on.
    QPixmap canvas(qMax(W, 1), qMax(h, 1));
    {
        QPainter painter(&canvas);
        painter.setBrush(QBrush(background, Qt::SolidPattern));
        // The default pen's outline adds one pixel at the right and bottom, so this covers the
        // canvas exactly.
        painter.drawRect(0, 0, W - 1, h - 1);
        if (image && !image->isNull())
            painter.drawImage(QPointF(0, 0), image->scaled(QSize(W, h), Qt::KeepAspectRatio, Qt::FastTransformation));
    }
    view->setPage(QSize(W, qMax(h, H)));
    view->setPage(canvas);
    view->afterUpdatePage();
}
