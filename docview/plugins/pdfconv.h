#pragma once

#include "docview/plugins/pdflibview.h"

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSize>

#include <memory>

// Renders single pages of a PDF file off screen at a size the caller chooses and delivers
// each result as an image, or writes it as a PNG file. Requests return at once; the
// results arrive through signals emitted on the render thread (queued to receivers on
// the GUI thread). Callers make one request at a time and wait for its signal.
class PDFConv : public QObject
{
    Q_OBJECT
public:
    explicit PDFConv(QObject* parent = nullptr);
    // `mode` is a presentation mode of the off-screen view (1 to 6).
    PDFConv(int mode, QObject* parent);
    ~PDFConv() override;

    QString getPageId() const;

Q_SIGNALS:
    // The receiver owns the image and deletes it.
    void converted(QString pageId, QImage* image);
    void converted(QString pageId);
    void convertError(QString pageId, QString message);

public Q_SLOTS:
    // Opens the document and delivers its first page at the current size, unless
    // `deliverFirstPage` is false (a caller that asks for its own pages at once saves
    // that render).
    bool openPdfDocument(QString path, bool deliverFirstPage = true);
    void doConvertPage(QString _pageId, int _page, int _w, int _h, bool _transparent = false);
    void doConvertPage(QString _pageId, int _page, int _w, int _h, bool _transparent, int _pageMode);
    void doSavePage(QString _pageId, QString path, int _page, int _w, int _h, bool _transparent = false);
    // Renders the pages of the conversion of `_page` at `_w` x `_h` in `_pageMode`, after
    // the conversion asked last, into the converter's page cache when that conversion
    // shows the spread that follows it at the same size and mode, so that asking for it
    // next finds its pages rendered: a caller that goes through a document spread by
    // spread keeps the engine busy while a result travels. False when it does not follow.
    bool prepareNextConversion(int _page, int _w, int _h, int _pageMode);
    // Pages the engine rendered so far (not taken from the page cache).
    int enginePageRenders() const { return view->enginePageRenders(); }
    int getPageCount();
    // Delivers the finished render; called on the render thread.
    void updatePage();
    QSize getPageSize(int page);

private:
    static void renderFinished(void* data, bool cancelled);
    static void renderError(const char* message, void* data);
    void setUp(int mode);
    void startRender();

    std::unique_ptr<pgr::pdflib::View> view;
    // Written on the GUI thread before a render starts, read by the render thread.
    mutable QMutex requestMutex;
    QString pageId;
    int width = 800;
    int height = 600;
    bool transparent = false;
    QString savePath;
};
