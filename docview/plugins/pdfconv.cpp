/*
 * Drives an off-screen PDF view to turn one page at a time into an image or a PNG file. A request
 * stores its parameters under the mutex, sets the view's size and page and starts a render; the
 * view then calls back on the render thread, where updatePage() copies the parameters and emits
 * the result. Failures in opening are returned, while those of a conversion arrive through
 * convertError(). A document has to be open before a page is asked for.
 */
#include "docview/plugins/pdfconv.h"

#include "docview/docviewlog.h"

#include <QDebug>

using namespace pgr;

namespace {

// A page's size in whole points, cut down.
QSize wholePoints(const QSizeF& points)
{
    // For example, 595.28 x 841.89 points become 595 x 841.
    return QSize(int(points.width()), int(points.height()));
}

} // namespace

PDFConv::PDFConv(QObject* parent) : QObject(parent)
{
    setUp(pdflib::SinglePage);
}

PDFConv::PDFConv(int mode, QObject* parent) : QObject(parent)
{
    setUp(mode);
}

PDFConv::~PDFConv()
{
    // Waits for a running render: no callback reaches this object once it is gone.
    view->closeDoc();
    view.reset();
}

void PDFConv::setUp(int mode)
{
    view = std::make_unique<pdflib::View>();
    view->setPagePresentationMode(mode);
    view->setPageViewMode(pdflib::FitWidth);
    view->setVerticalAlignment(-1);
    view->setPageSpacing(0, 0, 0, 0);
    view->setPageBorderVisibility(false);
    // The same size as the initial width and height of a request, so a first page delivered before
    // any conversion is compared with the size it was rendered at.
    view->onSize(800, 600);
    view->setAntiAliasing(true);
    view->setImageSmoothing(true);
    view->setRasterizerType(0);
    view->setBackgroundColor(255, 255, 255, 255);
    // Pages that were prepared for a turn are of no use to single conversions.
    view->setPrefetch(false);
}

QString PDFConv::getPageId() const
{
    QMutexLocker lock(&requestMutex);
    return pageId;
}

bool PDFConv::openPdfDocument(QString path, bool deliverFirstPage)
{
    {
        QMutexLocker lock(&requestMutex);
        // Otherwise the first page would be written to the file of an earlier doSavePage() instead
        // of being delivered as an image.
        savePath.clear();
    }
    try {
        // Closed before the new file is tried: when opening fails, the converter is left without a
        // document, not with the former one.
        view->closeDoc();
        view->setDoc(pdflib::Document::open(path));
        view->goToFirstPage();
        view->setRenderBeginProc([](void*) {}, this);
        // The callbacks are static and get this object back through the data pointer. They are set
        // before update(), which may start a render that needs them.
        view->setRenderFinishProc(&PDFConv::renderFinished, this);
        view->setErrorReportProc(&PDFConv::renderError, this);
        if (deliverFirstPage)
            view->update();
    } catch (const pdflib::Error& error) {
        qCWarning(lcDocview) << "PDFConv cannot open" << path << error.what();
        return false;
    }
    return true;
}

void PDFConv::startRender()
{
    try {
        view->update();
    } catch (const pdflib::Error& error) {
        // Reported like a render error: a request never throws through the event loop.
        const QString id = getPageId();
        qCWarning(lcDocview) << "PDFConv cannot convert" << id << error.what();
        Q_EMIT convertError(id, error.message());
    }
}

void PDFConv::doConvertPage(QString _pageId, int _page, int _w, int _h, bool _transparent)
{
    {
        QMutexLocker lock(&requestMutex);
        pageId = _pageId;
        width = _w;
        height = _h;
        transparent = _transparent;
    }
    view->onSize(_w, _h);
    if (!view->setCurrentPage(_page)) {
        // Rendering now would deliver the page on show under the name of the one asked.
        const QString message =
            view->getPageCount() > 0
                ? QStringLiteral("no page %1 of %2 in the document").arg(_page).arg(view->getPageCount())
                : QStringLiteral("no document open");
        qCWarning(lcDocview) << "PDFConv cannot convert" << _pageId << message;
        Q_EMIT convertError(_pageId, message);
        return;
    }
    startRender();
}

void PDFConv::doConvertPage(QString _pageId, int _page, int _w, int _h, bool _transparent, int _pageMode)
{
    // The mode stays set for later conversions that name none, and prepareConversion() compares
    // against it.
    view->setPagePresentationMode(_pageMode);
    doConvertPage(_pageId, _page, _w, _h, _transparent);
}

void PDFConv::doSavePage(QString _pageId, QString path, int _page, int _w, int _h, bool _transparent)
{
    {
        QMutexLocker lock(&requestMutex);
        // Stored before the render starts, because updatePage() chooses between file and image by
        // whether this path is empty.
        savePath = path;
    }
    doConvertPage(_pageId, _page, _w, _h, _transparent);
}

bool PDFConv::prepareConversion(int _page, int _pageMode, std::function<QSize(const QSize& pagePoints)> size)
{
    const int count = view->getPageCount();
    const int mode = view->getPagePresentationMode();
    if (_pageMode != mode || _page < 1 || _page > count || !size)
        return false;
    // Compares the pages shown, not the page numbers, so the other page of a spread already on
    // show is refused too.
    if (pdflib::pagesOnShow(_page, count, mode) == pdflib::pagesOnShow(view->getCurrentPage(), count, mode))
        return false;
    // The lambda owns the callback, since it runs after this method has returned. It gets the size
    // cut down as in getPageSize(), so both ways lead to the same conversion size.
    view->prepare(_page, [size = std::move(size)](const QSizeF& points) { return size(wholePoints(points)); });
    return true;
}

int PDFConv::getPageCount()
{
    return view->getPageCount();
}

QSize PDFConv::getPageSize(int page)
{
    const auto doc = view->getDoc();
    // Checked first because pageSize() throws for a page that does not exist; the caller gets 0 x
    // 0 instead.
    if (!doc || !doc->hasPage(page))
        return QSize(0, 0);
    return wholePoints(doc->pageSize(page));
}

void PDFConv::renderFinished(void* data, bool cancelled)
{
    auto* self = static_cast<PDFConv*>(data);
    qCDebug(lcDocview) << "PDFTRON FINISHED:" << (cancelled ? "true" : "false") << self->getPageId();
    // A cancelled render delivers nothing and emits no signal.
    if (!cancelled)
        self->updatePage();
}

void PDFConv::renderError(const char* message, void* data)
{
    auto* self = static_cast<PDFConv*>(data);
    const QString text = QString::fromUtf8(message);
    const QString id = self->getPageId();
    qCInfo(lcDocview) << "PDFTRON RENDERING ERROR:" << text << id;
    Q_EMIT self->convertError(id, text);
}

void PDFConv::updatePage()
{
    QString id;
    QSize requested;
    bool clearWhite = false;
    QString path;
    {
        // Held just for the copy: the mutex is not recursive, so a directly connected slot that
        // calls getPageId() would deadlock if the signals were emitted under it.
        QMutexLocker lock(&requestMutex);
        id = pageId;
        requested = QSize(width, height);
        clearWhite = transparent;
        path = savePath;
    }
    if (!view->updateBuffer())
        return;
    auto image = std::make_unique<QImage>(view->getBuffer().convertToFormat(QImage::Format_ARGB32));
    if (clearWhite) {
        // Exactly opaque white becomes transparent; near-white edges keep their colour.
        for (int y = 0; y < image->height(); ++y) {
            // scanLine() detaches the image, so the view's own buffer keeps its white even where
            // the conversion shared the pixels.
            auto* line = reinterpret_cast<QRgb*>(image->scanLine(y));
            for (int x = 0; x < image->width(); ++x) {
                // 0xffffffff becomes 0x00ffffff, while 0xfffefefe stays as it is.
                if (line[x] == 0xffffffffu)
                    line[x] = 0x00ffffffu;
            }
        }
        qCDebug(lcDocview) << "creata una trasparente" << id;
    }
    // A different size is just logged; the image is still delivered or saved as rendered.
    if (image->size() != requested)
        qCDebug(lcDocview) << "PDF CONVERSION ERROR FOR " << id << " " << requested << " REDUCED TO " << image->size();
    if (!path.isEmpty()) {
        const bool saved = image->save(path, "PNG");
        // Frees the pixels before the signal, whose receivers may run at once.
        image.reset();
        if (!saved) {
            qCWarning(lcDocview) << "PDFConv cannot write" << path;
            Q_EMIT convertError(id, QStringLiteral("cannot write PNG file %1").arg(path));
            return;
        }
        Q_EMIT converted(id);
        return;
    }
    Q_EMIT converted(id, std::move(*image));
}
