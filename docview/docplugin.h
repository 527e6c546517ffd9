#pragma once

#include "docview/docviewtypes.h"

#include <QCursor>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QStringList>

class DOCView;
class QGraphicsItem;
class QGraphicsProxyWidget;
class QGraphicsSvgItem;
class QWidget;

// Base of the document view's format plugins, one per content type. The view holds one
// plugin and talks to it only through these operations; the plugin hands the finished
// page back through the view's page sinks. The placing operations work only through
// the plugin's own Doc2Widget, so they are the same for every format.
class DOCPlugin : public QObject
{
    Q_OBJECT
public:
    DOCPlugin(DOCView* view, QObject* parent);
    ~DOCPlugin() override;

    virtual void resetExtraActivities() {}
    virtual void setSWFExtraActivities() {}
    virtual void setupUnitPath(QString folder) { Q_UNUSED(folder) }
    virtual QStringList getExtensions() const = 0;
    virtual void setBackgroundColor(int r, int g, int b) = 0;
    virtual DOCPagePresentationMode getPagePresentationMode() const = 0;
    virtual void setPagePresentationMode(DOCPagePresentationMode mode) = 0;
    virtual DOCPageViewMode getPageViewMode() const = 0;
    virtual void setPageViewMode(DOCPageViewMode mode) = 0;
    virtual bool openDocument(const QString& path) = 0;
    virtual void goToPage(int page, DOCPageViewHint hint) = 0;
    virtual void refreshCurrentPage() = 0;
    virtual int getCurrentPage() const = 0;
    virtual int getLastPage() const = 0;
    virtual int getPageCount() const = 0;
    virtual QSizeF getCurrentPageSize() const = 0;
    virtual QPointF Widget2Doc(QPointF point) const = 0;
    virtual QPointF Doc2Widget(QPointF point) const = 0;
    virtual void resizeEvent(QSize size) = 0;
    virtual bool hasSelection() const { return false; }
    virtual bool hasZoom() const { return true; }
    virtual QString getSelectedText() const { return QString(); }
    virtual void clearSelectedText() {}
    virtual void mouseMoveEvent(QPointF scenePos, QSize viewSize, int button);
    virtual void mousePressEvent(QPointF scenePos, QSize viewSize, int button);
    virtual void mouseReleaseEvent(QPointF scenePos, QSize viewSize, int button);
    virtual void moveAndSize(QWidget* widget, QPoint docPos, QSize docSize) const;
    virtual void draw(QGraphicsSvgItem* item, QPoint docPos, const QString& tag, bool right);
    virtual void draw(QGraphicsItem* item, QPoint docPos, QSize size, const QString& tag, bool right);
    virtual QGraphicsItem* draw(const QPixmap& pixmap, QPoint docPos, const QString& tag, bool right);
    virtual QGraphicsItem* draw(const QString& file, QPoint docPos, const QString& tag, bool right);
    virtual QGraphicsProxyWidget* draw(QWidget* widget, QPoint docPos, QSize size, const QString& tag, bool right);
    virtual QGraphicsItem* draw(const QString& file, QPoint docPos, QSize size, const QString& tag, bool right,
                                bool ftrs);
    virtual void undraw(QGraphicsItem* item);
    virtual void addOverlay(const QPoint& docPos, const QString& path);
    virtual void showOverlay(const QString& id) { Q_UNUSED(id) }
    virtual void hideOverlay(const QString& id) { Q_UNUSED(id) }
    virtual QList<QRectF> getSearchOverlays(int page);
    // Whether getSearchOverlays answers for a page without waiting for the document's
    // engine; when it would, the view is told (DOCView::searchOverlaysMeasured) once the
    // page's hits are measured.
    virtual bool searchOverlaysReady(int page) const
    {
        Q_UNUSED(page)
        return true;
    }
    virtual bool hasSearch() const { return false; }
    // Whether the picture of the last page update is still being rendered: it comes
    // later, and the view is told when it settles (DOCView::pagePictureSettled).
    virtual bool pagePictureComing() const { return false; }
    virtual bool doSearch(QString text);
    virtual QPointF getPageOrig();
    virtual void setExplorableSmallSize(const QSize& size) { Q_UNUSED(size) }
    virtual void on_toolSelected4plugIn(QString toolName, QCursor cursor);
    virtual QString getType() { return QStringLiteral("doc"); }

    // The icon pictures drawn last are kept for the next page updates, within this
    // many bytes all together; what they hold now.
    static constexpr qint64 kKeptIconBytes = 32 * 1024 * 1024;
    static qint64 keptIconBytes();

protected:
    // Puts an item at a document point (the right page of a spread when `right`) with
    // its tag under data key 0 and above the page.
    void place(QGraphicsItem* item, QPoint docPos, const QString& tag, bool right) const;
    // Widget pixels per document unit along x, measured over a document width.
    double scaleOver(QSizeF size) const;
    // `pixels`, made smaller with its proportions kept so that it is no larger than
    // the view shows: an icon is never drawn larger than the screen it is seen on.
    QSize withinView(QSize pixels) const;

    DOCView* view; // not owned
};
