#include "docview/plugins/emptyplugin.h"

#include "content/contentreference.h"
#include "docview/analyticshooks.h"
#include "docview/docview.h"
#include "docview/docviewlog.h"

#include <QDebug>
#include <QPainter>
#include <QScrollBar>

EmptyPlugin::EmptyPlugin(DOCView* view, QObject* parent) : DOCPlugin(view, parent) {}

void EmptyPlugin::setBackgroundColor(int r, int g, int b)
{
    pageColor = QColor(r, g, b, 255);
}

bool EmptyPlugin::openDocument(const QString& path)
{
    pgr::docview::resetPreviousTool();
    bool ok = false;
    const int count = path.toInt(&ok, 10);
    lastPage = ok ? count : 1;
    return true;
}

void EmptyPlugin::goToPage(int, DOCPageViewHint)
{
    refreshCurrentPage();
}

void EmptyPlugin::resizeEvent(QSize)
{
    refreshCurrentPage();
}

QSize EmptyPlugin::laidOutSize() const
{
    return pageLaidOutFor.isValid() ? pageLaidOutFor : view->zoomedSize();
}

double EmptyPlugin::scale() const
{
    return laidOutSize().width() / 800.0;
}

double EmptyPlugin::offset() const
{
    if (viewMode == DOCFitWidthTop)
        return 0;
    return qMax(0.0, (laidOutSize().height() - 600 * scale()) * 0.5);
}

QPointF EmptyPlugin::Doc2Widget(QPointF point) const
{
    const double c = scale();
    return QPointF(point.x() * c, offset() + point.y() * c);
}

QPointF EmptyPlugin::Widget2Doc(QPointF point) const
{
    const double c = scale();
    if (c == 0)
        return QPointF(0, 0);
    return QPointF(point.x() / c, (point.y() - offset()) / c);
}

void EmptyPlugin::refreshCurrentPage()
{
    const QSize zoomed = view->zoomedSize();
    pageLaidOutFor = zoomed;
    const int W = zoomed.width();
    const int H = zoomed.height();
    const float ratio = W > 0 ? float(H) / float(W) : 0.0f;

    // The page at the view's width, 4:3. Where a page of the full width does not fit
    // (fit page on a narrow view, fit height, free zoom) the page is kept at the full
    // width as well, so that what is painted always agrees with Doc2Widget and Widget2Doc.
    const int pw = W;
    const int ph = int(W * 0.75);
    qCDebug(lcDocview) << "doc_size: " << QSize(W, H) << " doc_ratio: " << ratio;
    qCDebug(lcDocview) << "PageviewMode: " << viewMode << " docSize: " << QSize(pw, ph)
                       << " imgSize: " << QSize(pw, ph);

    view->beforeUpdatePage();
    const int top = viewMode == DOCFitWidthTop ? 0 : qMax(0, (H - ph) / 2);
    // A page taller than the view gets a canvas as tall as the page, so that scrolling
    // down shows the rest of it instead of a cut page.
    const int canvasHeight = qMax(H, top + ph);
    QPixmap canvas(qMax(W, 1), qMax(canvasHeight, 1));
    {
        QPainter painter(&canvas);
        painter.setPen(Qt::white);
        painter.setBrush(pageColor);
        painter.drawRect(0, 0, W - 1, canvasHeight - 1);
        painter.setBrush(Qt::white);
        painter.drawRect(0, top, pw - 1, ph - 1);
    }

    auto& reference = pgr::ContentReference::getInstance();
    if (viewMode == DOCFitWidth) {
        if (!reference.getDashBoardFullScreenMode() && top == 0)
            reference.setDashBoardFullScreenMode(true);
        else if (reference.getDashBoardFullScreenMode() && top > 0)
            reference.setDashBoardFullScreenMode(false);
    }
    if (reference.getDashBoardFullScreenMode()) {
        view->setPage(QSize(pw, ph));
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    } else {
        view->setPage(QSize(W, H));
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    view->setPage(canvas);
    view->beforeUpdatePage();
    view->afterUpdatePage();
}
