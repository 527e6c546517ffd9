#pragma once

#include "docview/docplugin.h"
#include "docview/docview.h"

#include "content/docstructure.h"

#include <QGraphicsPixmapItem>
#include <QList>
#include <QPair>
#include <QPixmap>
#include <QStringList>

namespace pgr::test {

// A page of a unit whose source page number is also its label.
inline PageInfo unitPage(int index, int source, PageSide side)
{
    return PageInfo(index, source, -1, QStringLiteral("p%1").arg(source), QString::number(source), false, side);
}

// A unit whose first page stands alone on the right, as in facing-with-cover books.
inline DocStructure coverStructure(int count)
{
    QList<PageInfo> pages;
    for (int i = 0; i < count; ++i)
        pages.append(unitPage(i, i + 1, i % 2 == 0 ? Right : Left));
    return DocStructure({}, pages, QStringLiteral("unit"));
}

} // namespace pgr::test

// A document view that counts the page images it receives and opens the protected
// state to the tests.
class ProbeView : public DOCView
{
    Q_OBJECT
public:
    explicit ProbeView(QWidget* parent = nullptr) : DOCView(parent) { setFrameShape(QFrame::NoFrame); }

    using DOCView::setPage;
    void setPage(QPixmap pixmap) override
    {
        DOCView::setPage(pixmap);
        ++pixmaps;
        last = pageImage->pixmap();
        Q_EMIT pageImageSet();
    }
    void searchOverlaysMeasured() override
    {
        ++hitNotices;
        Q_EMIT hitsMeasured();
    }
    void setPair(const QPair<pgr::PageInfo, pgr::PageInfo>& pair) { currentPair = pair; }
    QGraphicsPixmapItem* pageItem() const { return pageImage; }

    int pixmaps = 0;
    int hitNotices = 0;
    QPixmap last;

Q_SIGNALS:
    void pageImageSet();
    void hitsMeasured();
};

// A plugin that records what the view asks of it.
class RecordingPlugin : public DOCPlugin
{
    Q_OBJECT
public:
    RecordingPlugin(DOCView* view, QObject* parent) : DOCPlugin(view, parent) {}

    struct Call
    {
        int mode;
        int page;
        int hint;
        bool operator==(const Call& o) const { return mode == o.mode && page == o.page && hint == o.hint; }
    };

    QStringList getExtensions() const override { return {}; }
    void setBackgroundColor(int, int, int) override {}
    DOCPagePresentationMode getPagePresentationMode() const override { return mode; }
    void setPagePresentationMode(DOCPagePresentationMode m) override { mode = m; }
    DOCPageViewMode getPageViewMode() const override { return DOCFitPage; }
    void setPageViewMode(DOCPageViewMode) override {}
    bool openDocument(const QString&) override { return true; }
    void goToPage(int page, DOCPageViewHint hint) override { calls.append({int(mode), page, int(hint)}); }
    void refreshCurrentPage() override { ++refreshes; }
    int getCurrentPage() const override { return 1; }
    int getLastPage() const override { return pageCount; }
    int getPageCount() const override { return pageCount; }
    QSizeF getCurrentPageSize() const override { return QSizeF(100, 100); }
    QPointF Widget2Doc(QPointF p) const override { return p * 2; }
    QPointF Doc2Widget(QPointF p) const override { return p / 2; }
    void resizeEvent(QSize) override {}
    bool hasSelection() const override { return true; }
    QString getSelectedText() const override { return QStringLiteral("testo"); }
    void clearSelectedText() override { ++clears; }
    void mousePressEvent(QPointF, QSize, int button) override { presses.append(button); }
    void mouseReleaseEvent(QPointF, QSize, int button) override { releases.append(button); }
    void addOverlay(const QPoint& docPos, const QString& path) override { overlays.append({docPos, path}); }
    void showOverlay(const QString& id) override { shownOverlays.append(id); }
    void hideOverlay(const QString& id) override { hiddenOverlays.append(id); }

    DOCPagePresentationMode mode = DOCFacing;
    QList<Call> calls;
    QList<int> presses;
    QList<int> releases;
    // The overlays asked for (document point and key), then each show and hide by key.
    QList<QPair<QPoint, QString>> overlays;
    QStringList shownOverlays;
    QStringList hiddenOverlays;
    int refreshes = 0;
    int clears = 0;
    int pageCount = 5;
};

// A view whose every opening uses a recording plugin.
class RecordingView : public ProbeView
{
    Q_OBJECT
public:
    using ProbeView::ProbeView;
    bool selectPlugin(const QString&, const QString&, bool) override
    {
        deletePlugin();
        recorder = makePlugin();
        plugin = recorder;
        return true;
    }
    // The plugin of each opening; a test may record with a plugin of its own.
    virtual RecordingPlugin* makePlugin() { return new RecordingPlugin(this, this); }
    RecordingPlugin* recorder = nullptr;
};
