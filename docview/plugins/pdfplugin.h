#pragma once

#include "docview/docplugin.h"
#include "docview/plugins/pdflibview.h"

#include <QHash>
#include <QImage>
#include <QMap>
#include <QMutex>
#include <QSemaphore>

#include <atomic>
#include <functional>
#include <memory>

class PDFConv;
class QGraphicsPixmapItem;

// The document view's plugin for PDF documents. It owns one off-screen view of the PDF
// layer and the open document, renders the current page or spread on the layer's render
// thread into a buffer the size of the zoomed view (twice that on high-density screens),
// and converts between the view's widget coordinates and PDF points of the current page
// (origin at the top left of its crop box, y down). Text selection, search and overlays
// are in pdfpluginselection.cpp.
class PDFPlugin : public DOCPlugin
{
    Q_OBJECT
public:
    PDFPlugin(DOCView* view, QObject* parent);
    ~PDFPlugin() override;

    QStringList getExtensions() const override { return {QStringLiteral("pdf")}; }
    void setBackgroundColor(int r, int g, int b) override;
    DOCPagePresentationMode getPagePresentationMode() const override;
    void setPagePresentationMode(DOCPagePresentationMode mode) override;
    DOCPageViewMode getPageViewMode() const override { return DOCPageViewMode(pageViewMode); }
    void setPageViewMode(DOCPageViewMode mode) override;
    bool openDocument(const QString& path) override;
    void goToPage(int page, DOCPageViewHint hint) override;
    void refreshCurrentPage() override;
    int getCurrentPage() const override;
    int getLastPage() const override { return lastPage; }
    int getPageCount() const override;
    QSizeF getCurrentPageSize() const override;
    QPointF Widget2Doc(QPointF point) const override;
    QPointF Doc2Widget(QPointF point) const override;
    void resizeEvent(QSize size) override;
    bool hasSelection() const override { return true; }
    QString getSelectedText() const override { return selectedText; }
    void clearSelectedText() override;
    void mouseMoveEvent(QPointF scenePos, QSize viewSize, int button) override;
    void mousePressEvent(QPointF scenePos, QSize viewSize, int button) override;
    void mouseReleaseEvent(QPointF scenePos, QSize viewSize, int button) override;
    void addOverlay(const QPoint& docPos, const QString& path) override;
    void showOverlay(const QString& id) override;
    void hideOverlay(const QString& id) override;
    QList<QRectF> getSearchOverlays(int page) override;
    bool searchOverlaysReady(int page) const override;
    bool pagePictureComing() const override { return pictureComing; }
    bool hasSearch() const override { return true; }
    bool doSearch(QString text) override;
    QPointF getPageOrig() override;
    QString getType() override { return QStringLiteral("pdf"); }

    QString getAbsolutePath() const { return path; }
    // The open document (shared: a reader of its page texts may keep it past this plugin).
    std::shared_ptr<pgr::pdflib::Document> pdfDocument() const { return document; }
    // Pages the engine rendered so far (pages prepared ahead are taken from the cache);
    // for tests and the benchmark.
    int enginePageRenders() const { return libView->enginePageRenders(); }
    // Asks every overlay's converter for its page at the zoomed view size.
    void refreshOverlay();

public Q_SLOTS:
    // Takes ownership of the image.
    void doUpdateOverlay(QString path, QImage image);

protected:
    void customEvent(QEvent* event) override;

private:
    static void renderBegin(void* data);
    static void renderFinished(void* data, bool cancelled);
    static void renderError(const char* message, void* data);
    static void hitsMeasured(void* data);
    static void pictureSoon(void* data);
    // Hands a finished render to the view; runs on the GUI thread.
    void showRendered(QImage image, quint64 serial);
    // Shows the last finished render if it is not on show yet (GUI thread).
    void showReady();
    // Takes the render permit: a running render is cancelled first so that the newer
    // request wins; false (with the warning) when the permit does not come in 5000 ms.
    bool acquirePermit();
    // Starts a render with the permit held; returns the permit when the start fails.
    void startRender();
    // The layer measures the hits of the last search (SearchResults) as it renders.
    void followLastSearch();
    double scale() const;
    QSizeF cropBox() const;
    bool coverHintShift() const;
    void setOverlayVisible(const QString& id, bool visible);
    // Searches the pages from `first` to `last` (-1 to -1: the whole document) for the
    // text and calls back for every hit; with `boxes` each hit carries its quads.
    void forEachHit(const QString& text, int first, int last, bool boxes,
                    const std::function<void(const QString&, const pgr::pdflib::Highlight&)>& onHit);
    // The quads of the hits of `text` on a page, found on the first call for that page
    // and kept until another text is searched or another document opened.
    const QList<pgr::pdflib::Quad>& searchQuads(const QString& text, int page);

    int pageViewMode = 0;
    DOCPageViewHint viewHint = DOCWholeSpread;
    std::shared_ptr<pgr::pdflib::Document> document;
    std::unique_ptr<pgr::pdflib::View> libView;
    QString path;
    QSemaphore renderPermit{1};
    int lastPage = 1;
    // Renders whose result is still wanted; an older result arriving late is dropped.
    std::atomic<quint64> renderSerial{0};
    // A render was started and its picture is not on show yet (GUI thread only).
    bool pictureComing = false;
    // The last finished render until it is shown, by the event its finish posts or at
    // once, when it finished while the page's items were being built.
    QMutex readyMutex;
    QImage readyImage;
    quint64 readySerial = 0;
    // The last render started shows a text selection.
    bool selectionRendered = false;

    bool selecting = false;
    QString selectedText;
    QPointF pressPoint;

    // Boxes of the last search's hits, per page, for the text they were found for.
    QString searchQuadsText;
    QHash<int, QList<pgr::pdflib::Quad>> searchQuadsByPage;

    QMap<QString, PDFConv*> overlayConverters;
    QMap<QString, QPoint> overlayPositions;
    QMap<QString, bool> overlayVisible;
    QMap<QString, QGraphicsPixmapItem*> overlayItems;
};
