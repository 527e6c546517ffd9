#pragma once

// A sheet view over the exercise-sheet fixture for a temporary user, and a stand-in
// page whose sizes a test chooses.
#include "content/contentreference.h"
#include "docview/docplugin.h"
#include "foundation/globals.h"
#include "sheets/sheetcontroller.h"
#include "sheets/sheetkinds.h"
#include "sheets/sheetview.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/sheetfixture.h"
#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsItem>
#include <QTest>

#include <memory>

namespace pgr::test {

// One page of `pageSize` document units shown at `scale` scene pixels per unit.
class StandInPagePlugin : public DOCPlugin
{
    Q_OBJECT
public:
    StandInPagePlugin(DOCView* view, QSizeF size, double factor) : DOCPlugin(view, view), pageSize(size), scale(factor)
    {
    }

    QStringList getExtensions() const override { return {}; }
    void setBackgroundColor(int, int, int) override {}
    DOCPagePresentationMode getPagePresentationMode() const override { return DOCSinglePage; }
    void setPagePresentationMode(DOCPagePresentationMode) override {}
    DOCPageViewMode getPageViewMode() const override { return DOCFitWidthTop; }
    void setPageViewMode(DOCPageViewMode) override {}
    bool openDocument(const QString&) override { return true; }
    void goToPage(int, DOCPageViewHint) override { refreshCurrentPage(); }
    void refreshCurrentPage() override
    {
        pictureComing = delayed;
        view->beforeUpdatePage();
        view->setPage(pageSizeOnView());
        view->afterUpdatePage();
    }
    bool pagePictureComing() const override { return pictureComing; }
    QSize pageSizeOnView() const { return QSize(int(pageSize.width() * scale), int(pageSize.height() * scale)); }
    // The picture of a delayed page comes (a grey page), or its render fails.
    void deliverPicture()
    {
        QPixmap picture(pageSizeOnView());
        picture.fill(QColor(200, 200, 200));
        pictureComing = false;
        view->setPage(picture);
        view->pagePictureSettled();
    }
    void failPicture()
    {
        pictureComing = false;
        view->pagePictureSettled();
    }
    int getCurrentPage() const override { return 1; }
    int getLastPage() const override { return 1; }
    int getPageCount() const override { return 1; }
    QSizeF getCurrentPageSize() const override { return pageSize; }
    QPointF Widget2Doc(QPointF p) const override { return p / scale; }
    QPointF Doc2Widget(QPointF p) const override { return p * scale; }
    void resizeEvent(QSize) override {}

    QSizeF pageSize;
    double scale;
    // The page's picture comes later, when the test hands it over.
    bool delayed = false;
    bool pictureComing = false;
};

// A sheet view whose documents open with the stand-in page when `standIn` is set.
class BenchSheetView : public SheetView
{
    Q_OBJECT
public:
    bool selectPlugin(const QString& path, const QString& type, bool extra) override
    {
        if (!standIn)
            return SheetView::selectPlugin(path, type, extra);
        deletePlugin();
        auto* standInPlugin = new StandInPagePlugin(this, pageSize, scale);
        standInPlugin->delayed = delayedPicture;
        plugin = standInPlugin;
        return true;
    }
    StandInPagePlugin* standInPlugin() const { return qobject_cast<StandInPagePlugin*>(plugin); }
    // The picture on show, null before the first.
    QPixmap pagePicture() const { return pageImage->pixmap(); }
    void drawForeground(QPainter* painter, const QRectF& rect) override
    {
        SheetView::drawForeground(painter, rect);
        ++scenePaints;
        scenePaintsWithPicture += pictureIsCurrent() && !pageImage->pixmap().isNull();
    }
    // A drop handed to the view as the viewport hands it.
    void drop(QDropEvent* event) { dropEvent(event); }

    bool standIn = false;
    bool delayedPicture = false;
    // Paints of the scene, and those with the page's picture of the page on show.
    int scenePaints = 0;
    int scenePaintsWithPicture = 0;
    QSizeF pageSize{500, 700};
    double scale = 2.0;
};

// The fixture installed for a temporary user, a view 800 x 1100 and the message
// boxes answered by a script. The view goes before the user's database.
struct SheetBench
{
    SheetBench() { SheetItemKinds::clear(); }
    ~SheetBench()
    {
        view.reset();
        Globals::library = nullptr;
        SheetItemKinds::clear();
    }

    bool install()
    {
        if (!user.opened() || !fixture.install())
            return false;
        ContentReference::getInstance().setUnitCloudName(QString());
        view = std::make_unique<BenchSheetView>();
        view->setFrameShape(QFrame::NoFrame);
        view->resize(800, 1100);
        return true;
    }
    bool open(const QString& pgrid)
    {
        const bool opened = view->openSheet(fixture.unit, pgrid, PageInfo());
        // The hidden labels of the drawings made while opening go through the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return opened;
    }

    // For the tests of the items on a sheet: the open sheet's description, its items
    // and answers by pgrid, and what the last drawing put on the view.
    SheetConfig& config() const { return *view->getController()->config(); }
    SheetItem itemOf(const QString& pgrid) const
    {
        for (const SheetItem& item : config().getItems()) {
            if (item.pgrid == pgrid)
                return item;
        }
        return {};
    }
    QString answer(const QString& pgrid) const { return config().getAnswerText(itemOf(pgrid)); }
    void store(const QString& pgrid, const QString& text) { config().setAnswerText(itemOf(pgrid), text, QString()); }
    // The first item of that type the last drawing keyed `pgrid`.
    template <class Item = QGraphicsItem> Item* drawn(const QString& pgrid) const
    {
        for (QGraphicsItem* item : view->getSheetItems()) {
            if (item->data(0).toString() != pgrid)
                continue;
            if (auto* found = dynamic_cast<Item*>(item))
                return found;
        }
        return nullptr;
    }
    // Carries an item with the pointer, held near its corner, so that its corner lands
    // at a document point, and lets it go.
    void carry(QGraphicsItem* item, QPointF to) const
    {
        const QPointF grip(6, 6);
        QWidget* port = view->viewport();
        const QPointF start = item->pos();
        const QPointF end = view->Doc2Widget(to);
        QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, view->mapFromScene(start + grip));
        QTest::mouseMove(port, view->mapFromScene((start + end) / 2 + grip));
        QTest::mouseMove(port, view->mapFromScene(end + grip));
        QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, view->mapFromScene(end + grip));
    }

    TempUser user;
    SheetFixture fixture;
    ScriptedResponder answers;
    std::unique_ptr<BenchSheetView> view;
};

} // namespace pgr::test
