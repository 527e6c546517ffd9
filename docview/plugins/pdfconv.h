#pragma once

#include "docview/plugins/pdflibview.h"

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSize>

#include <functional>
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

    // Renders the pages of a later conversion of `_page` in `_pageMode` into the converter's
    // page cache, on the render thread while no conversion waits, so that asking for it
    // then finds its pages rendered: a caller that goes through a document spread by
    // spread announces the next few spreads, and the engine goes from page to page without
    // waiting for its requests. `size` gives the size the conversion will be asked at from
    // the page's size in points (as getPageSize() gives it); it is called on the render
    // thread, which reads the size without keeping a render waiting, and getPageSize()
    // has it at once afterwards. Only in the mode of the conversion asked last and for
    // another spread than the one it shows (false otherwise). The page cache keeps a dozen
    // pages of a size, or a few megabytes of small ones: a caller announces a few spreads
    // ahead, no more.
    bool prepareConversion(int _page, int _pageMode, std::function<QSize(const QSize& pagePoints)> size);

Q_SIGNALS:
    // The page drawn (its pixels shared with whoever keeps it; a signal that reaches no
    // one, its receiver gone, lets go of it).
    void converted(QString pageId, QImage image);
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
