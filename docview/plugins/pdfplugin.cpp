#include "docview/plugins/pdfplugin.h"

#include "content/searchresults.h"
#include "docview/analyticshooks.h"
#include "docview/docview.h"
#include "docview/docviewlog.h"
#include "docview/plugins/pdfconv.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPixmap>

#include <algorithm>

using namespace pgr;

namespace {
constexpr int kPermitWaitMs = 5000;

// Asks the plugin to prepare the neighbours of the render `serial` once the events
// before it (the paint of its picture) are handled.
struct PrepareNeighboursEvent : QEvent
{
    static QEvent::Type kind()
    {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    explicit PrepareNeighboursEvent(quint64 serial) : QEvent(kind()), serial(serial) {}
    quint64 serial;
};
} // namespace

PDFPlugin::PDFPlugin(DOCView* view, QObject* parent) : DOCPlugin(view, parent)
{
    libView = std::make_unique<pdflib::View>();
    libView->setPagePresentationMode(pdflib::Facing);
    libView->setPageViewMode(pdflib::FitPage);
    libView->setPageSpacing(0, 0, 0, 0);
    libView->setPageBorderVisibility(false);
    const double ratio = view->devicePixelRatioF();
    libView->onSize(int(view->visibleSize().width() * ratio), int(view->visibleSize().height() * ratio));
    libView->setAntiAliasing(true);
    libView->setImageSmoothing(true);
    libView->setRasterizerType(0);
    libView->setTextSelectionMode(0);
}

PDFPlugin::~PDFPlugin()
{
    // Closing waits for a running render, whose callbacks still use this object.
    libView->closeDoc();
    libView.reset();
    document.reset();
    for (QGraphicsPixmapItem* item : std::as_const(overlayItems)) {
        if (item->scene())
            item->scene()->removeItem(item);
        delete item;
    }
    for (PDFConv* converter : std::as_const(overlayConverters))
        converter->deleteLater();
}

double PDFPlugin::scale() const
{
    return view->renderScale();
}

QSizeF PDFPlugin::cropBox() const
{
    if (!document)
        throw pdflib::Error(pdflib::StatusNoDocument, QStringLiteral("no PDF document open"));
    return document->pageSize(libView->getCurrentPage());
}

bool PDFPlugin::coverHintShift() const
{
    return libView->getPagePresentationMode() == pdflib::FacingCover && viewHint == DOCRightPageOnly;
}

void PDFPlugin::setBackgroundColor(int r, int g, int b)
{
    libView->setBackgroundColor(r % 256, g % 256, b % 256, 255);
}

DOCPagePresentationMode PDFPlugin::getPagePresentationMode() const
{
    const int mode = libView->getPagePresentationMode();
    if (mode >= 2 && mode <= 6)
        return DOCPagePresentationMode(mode - 1);
    return DOCSinglePage;
}

void PDFPlugin::setPagePresentationMode(DOCPagePresentationMode mode)
{
    if (int(mode) >= 0 && int(mode) <= 5)
        libView->setPagePresentationMode(int(mode) + 1);
}

void PDFPlugin::setPageViewMode(DOCPageViewMode mode)
{
    pageViewMode = int(mode);
    switch (int(mode)) {
    case DOCFitPage:
        libView->setPageViewMode(pdflib::FitPage);
        break;
    case DOCFitWidth:
    case DOCFitWidthTop:
        libView->setPageViewMode(pdflib::FitWidth);
        break;
    case DOCFitHeight:
        libView->setPageViewMode(pdflib::FitHeight);
        break;
    case DOCFreeZoom:
        libView->setPageViewMode(pdflib::Zoom);
        break;
    default:
        break; // stored, the layer keeps its mode
    }
}

bool PDFPlugin::openDocument(const QString& _path)
{
    qCInfo(lcDocview) << "PDFPlugin opening: " << _path;
    libView->closeDoc();
    document.reset();
    searchQuadsText.clear();
    searchQuadsByPage.clear();
    selectionRendered = false;
    // The first page is asked for as soon as the document is open.
    libView->expectRender();
    try {
        document = pdflib::Document::open(_path);
        libView->setDoc(document);
        libView->goToFirstPage();
        lastPage = libView->getPageCount();
        libView->setRenderBeginProc(&PDFPlugin::renderBegin, this);
        libView->setRenderFinishProc(&PDFPlugin::renderFinished, this);
        libView->setErrorReportProc(&PDFPlugin::renderError, this);
        libView->setHitsMeasuredProc(&PDFPlugin::hitsMeasured, this);
        libView->setPictureSoonProc(&PDFPlugin::pictureSoon, this);
    } catch (const pdflib::Error& error) {
        qCWarning(lcDocview) << "PDFPlugin cannot open" << _path << error.what();
        libView->closeDoc();
        document.reset();
        return false;
    }
    return true;
}

void PDFPlugin::goToPage(int page, DOCPageViewHint hint)
{
    pgr::docview::resetPreviousTool();
    if (page == 0)
        page = 1;
    if (page < 0 || page > lastPage)
        return;
    // The view refreshes the page next: the render thread wakes meanwhile.
    libView->expectRender();
    viewHint = hint;
    libView->setCurrentPage(page);
}

int PDFPlugin::getCurrentPage() const
{
    return libView->getCurrentPage();
}

int PDFPlugin::getPageCount() const
{
    return libView->getPageCount();
}

QSizeF PDFPlugin::getCurrentPageSize() const
{
    return document ? cropBox() : QSizeF(0, 0);
}

bool PDFPlugin::acquirePermit()
{
    if (renderPermit.tryAcquire())
        return true;
    // A newer request wins: the running render ends early, cancelled, and returns the permit.
    libView->cancelRendering();
    if (renderPermit.tryAcquire(1, kPermitWaitMs))
        return true;
    qCWarning(lcDocview) << "QSemaphore: PDFPlugin resource not acquired!";
    return false;
}

void PDFPlugin::startRender()
{
    ++renderSerial;
    pictureComing = true;
    followLastSearch();
    selectionRendered = !libView->getSelection(-1).isEmpty();
    try {
        libView->update(false);
    } catch (...) {
        renderPermit.release();
        throw;
    }
}

void PDFPlugin::followLastSearch()
{
    // The renders, and the preparations of the pages around them, measure the hits of the
    // last search on their pages, for getSearchOverlays to find them ready.
    const SearchResults& results = SearchResults::getInstance();
    libView->setSearchOnShow(results.getLastSearch(), results.getSearchResult());
}

void PDFPlugin::refreshCurrentPage()
{
    if (!document)
        return;
    const QSize zs = view->zoomedSize();
    const double s = scale();
    const QSizeF box = cropBox();
    const double W = box.width();
    const double H = box.height();
    double width = 0;
    double height = 0;
    switch (pageViewMode) {
    case DOCFitWidth:
        width = s * zs.width();
        height = zs.width() * (H / W) * s;
        break;
    case DOCFitWidthTop:
        libView->setVerticalAlignment(-1);
        width = s * zs.width();
        height = std::max(s * zs.height(), zs.width() * (H / W) * s);
        break;
    case DOCFitHeight: {
        // As wide as what shows at that height: one page, or both pages of a spread.
        const QSizeF content = libView->currentLayout().content;
        const double aspect = content.isEmpty() ? W / H : content.width() / content.height();
        height = s * zs.height();
        width = zs.height() * aspect * s;
        break;
    }
    default:
        width = s * zs.width();
        height = s * zs.height();
        break;
    }
    // Bounded before it becomes a whole number: a page far longer than wide would
    // overflow it, and a side of less than a pixel would leave the page no place in the
    // view. A view of no size keeps a buffer of none.
    const auto side = [](double pixels) {
        return pixels > 0 ? int(std::clamp(pixels, 1.0, double(pdflib::View::kMaxBufferSide))) : 0;
    };
    libView->onSize(side(width), side(height));

    if (!acquirePermit())
        return;
    // The render starts first: the hook's work (the annotations of the pages read from
    // the database) runs while the engine renders. Nothing the hook does reaches the
    // render, whose picture comes back through the event loop after this returns.
    startRender();
    view->beforeUpdatePage();
    view->setPage(QSize(libView->getBufferWidth(), libView->getBufferHeight()));
    view->afterUpdatePage();
    // A picture that came while the hook's work ran shows now, before the view is first
    // painted with the page's new items, and not after that paint.
    showReady();
}

void PDFPlugin::resizeEvent(QSize size)
{
    libView->onSize(size.width(), size.height());
    refreshCurrentPage();
}

QPointF PDFPlugin::Widget2Doc(QPointF point) const
{
    const double s = scale();
    const QSizeF box = cropBox();
    QPointF pagePt = libView->convScreenPtToPagePt(point * s, -1);
    if (coverHintShift())
        pagePt.rx() += box.width();
    return QPointF(pagePt.x(), box.height() - pagePt.y());
}

QPointF PDFPlugin::Doc2Widget(QPointF point) const
{
    const double s = scale();
    const QSizeF box = cropBox();
    double x = point.x();
    const double y = box.height() - point.y();
    if (coverHintShift())
        x -= box.width();
    return libView->convPagePtToScreenPt(QPointF(x, y), -1) / s;
}

QPointF PDFPlugin::getPageOrig()
{
    return Doc2Widget(QPointF(0, cropBox().height()));
}

void PDFPlugin::renderBegin(void*) {}

void PDFPlugin::renderFinished(void* data, bool cancelled)
{
    auto* self = static_cast<PDFPlugin*>(data);
    if (cancelled) {
        self->renderPermit.release();
        return;
    }
    if (!self->libView->updateBuffer()) {
        self->renderPermit.release();
        return;
    }
    // Each render of the layer makes a new buffer and never writes to an old one, so the
    // image handed across shares its pixels safely (the sharing is thread-safe).
    {
        QMutexLocker lock(&self->readyMutex);
        self->readyImage = self->libView->getBuffer();
        self->readySerial = self->renderSerial.load();
    }
    // The permit goes back before the image is on its way: whoever sees the page may
    // render again at once (a text drag that follows it is not skipped). Closing the
    // document waits for this callback, so the plugin is still there below.
    self->renderPermit.release();
    QMetaObject::invokeMethod(self, &PDFPlugin::showReady, Qt::QueuedConnection);
}

void PDFPlugin::showReady()
{
    QImage image;
    quint64 serial = 0;
    {
        QMutexLocker lock(&readyMutex);
        if (readyImage.isNull())
            return; // shown already
        image = std::exchange(readyImage, QImage());
        serial = readySerial;
    }
    showRendered(std::move(image), serial);
}

void PDFPlugin::renderError(const char* message, void* data)
{
    auto* self = static_cast<PDFPlugin*>(data);
    qCWarning(lcDocview) << "PDFTron rendering error: " << message;
    self->renderPermit.release();
    // No picture comes: whoever waits for it is told. Closing the document waits for
    // this callback; the call is dropped if the plugin goes before the event loop gets to it.
    QMetaObject::invokeMethod(
        self,
        [self]() {
            self->pictureComing = false;
            if (self->view->getPlugin() == self)
                self->view->pagePictureSettled();
        },
        Qt::QueuedConnection);
}

void PDFPlugin::pictureSoon(void* data)
{
    // This thread wakes while the picture's last rows are laid, helps with them and
    // shows the picture as soon as it is handed over. The call is dropped if the plugin
    // is deleted before the event loop gets to it.
    auto* self = static_cast<PDFPlugin*>(data);
    QMetaObject::invokeMethod(
        self,
        [self]() {
            if (self->libView->takePictureSoon())
                self->showReady();
        },
        Qt::QueuedConnection);
}

void PDFPlugin::hitsMeasured(void* data)
{
    // Closing the document waits for the render thread, so the plugin is still there; the
    // call is dropped if it is deleted before the event loop gets to it.
    auto* self = static_cast<PDFPlugin*>(data);
    QMetaObject::invokeMethod(
        self,
        [self]() {
            if (self->view->getPlugin() == self)
                self->view->searchOverlaysMeasured();
        },
        Qt::QueuedConnection);
}

void PDFPlugin::showRendered(QImage image, quint64 serial)
{
    if (serial != renderSerial.load())
        return; // a newer render is on its way
    if (view->getPlugin() != this)
        return; // replaced by another document while the image was on its way
    pictureComing = false;
    view->setPage(QPixmap::fromImage(std::move(image)));
    // The page cycle of this picture is over: the engine is free for the pages around
    // it, once the picture is painted (the paint is asked for with low priority, and
    // this request comes after it).
    QCoreApplication::postEvent(this, new PrepareNeighboursEvent(serial), Qt::LowEventPriority);
    refreshOverlay();
    view->pagePictureSettled();
}

void PDFPlugin::customEvent(QEvent* event)
{
    if (event->type() != PrepareNeighboursEvent::kind())
        return DOCPlugin::customEvent(event);
    // A page turned to meanwhile prepares its own neighbours once it shows.
    if (static_cast<PrepareNeighboursEvent*>(event)->serial == renderSerial.load())
        libView->prepareNeighbours();
}
