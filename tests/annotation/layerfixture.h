#pragma once

#include "events/ieventlistener.h"
#include "annotation/annotationanalytics.h"
#include "annotation/penitem.h"
#include "annotation/toolsview.h"
#include "catalog/volume.h"
#include "content/contentreference.h"
#include "content/docstructure.h"
#include "docview/docplugin.h"
#include "foundation/globals.h"
#include "library/chaptergroup.h"
#include "library/library.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/testsupport.h"

#include <QCursor>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QStringList>

#include <memory>

namespace pgr::test {

// Pages 600 x 800 document units, drawn at half size: a spread is 600 x 400 scene
// pixels, its fold at scene x 300. The half scale keeps document and scene units apart.
class SpreadPlugin : public DOCPlugin
{
    Q_OBJECT
public:
    static constexpr double kScale = 0.5;
    static constexpr double kPageWidth = 600;
    static constexpr double kPageHeight = 800;

    SpreadPlugin(DOCView* view, QObject* parent) : DOCPlugin(view, parent) {}

    QStringList getExtensions() const override { return {}; }
    void setBackgroundColor(int, int, int) override {}
    DOCPagePresentationMode getPagePresentationMode() const override { return mode; }
    void setPagePresentationMode(DOCPagePresentationMode m) override { mode = m; }
    DOCPageViewMode getPageViewMode() const override { return DOCFitPage; }
    void setPageViewMode(DOCPageViewMode) override {}
    bool openDocument(const QString&) override { return true; }
    void goToPage(int page, DOCPageViewHint) override { shown = page; }
    void refreshCurrentPage() override
    {
        view->beforeUpdatePage();
        const int pages = view->isSinglePageMode() ? 1 : 2;
        view->setPage(QSize(int(pages * kPageWidth * kScale), int(kPageHeight * kScale)));
        ++refreshes;
        view->afterUpdatePage();
    }
    int getCurrentPage() const override { return shown; }
    int getLastPage() const override { return 4; }
    int getPageCount() const override { return 4; }
    QSizeF getCurrentPageSize() const override { return QSizeF(kPageWidth, kPageHeight); }
    QPointF Widget2Doc(QPointF p) const override { return p / kScale; }
    QPointF Doc2Widget(QPointF p) const override { return p * kScale; }
    void resizeEvent(QSize) override {}
    void on_toolSelected4plugIn(QString toolName, QCursor cursor) override
    {
        toolNames.append(toolName);
        cursors.append(cursor);
    }

    DOCPagePresentationMode mode = DOCFacing;
    int shown = 1;
    int refreshes = 0;
    QStringList toolNames;
    QList<QCursor> cursors;
};

// Four pages L1 R1 L2 R2 of the unit "unit-1": spreads (L1, R1) and (L2, R2).
inline DocStructure spreadStructure()
{
    QList<PageInfo> pages;
    const QStringList ids{QStringLiteral("L1"), QStringLiteral("R1"), QStringLiteral("L2"), QStringLiteral("R2")};
    for (int i = 0; i < ids.size(); ++i)
        pages.append(PageInfo(i, i + 1, -1, ids.at(i), QString::number(i + 1), false, i % 2 == 0 ? Left : Right));
    return DocStructure({}, pages, QStringLiteral("unit-1"));
}

// A layer whose documents open with the spread plugin; blank pages (no path) keep the
// document view's own plugin.
class LayerView : public ToolsView
{
    Q_OBJECT
public:
    explicit LayerView(QWidget* parent = nullptr) : ToolsView(parent)
    {
        setFrameShape(QFrame::NoFrame);
        // Scene and view share their origin, so view and scene positions agree.
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        resize(800, 500);
    }
    bool selectPlugin(const QString&, const QString& type, bool) override
    {
        openedTypes.append(type);
        deletePlugin();
        spread = new SpreadPlugin(this, this);
        plugin = spread;
        return true;
    }
    QGraphicsScene* graphicsScene() const { return docScene; }
    // Opens the four pages of spreadStructure() and shows the first page or spread.
    void openSpread(DOCPagePresentationMode mode = DOCFacing)
    {
        setPagePresentationMode(mode);
        openDocument(QStringLiteral("unit.pdf"), spreadStructure(), QStringLiteral("pdf"));
        goToFirst();
    }
    using ToolsView::dragEnterEvent;
    using ToolsView::dragMoveEvent;
    using ToolsView::dropEvent;
    using ToolsView::mouseDoubleClickEvent;
    using ToolsView::mouseMoveEvent;
    using ToolsView::mousePressEvent;
    using ToolsView::mouseReleaseEvent;

    SpreadPlugin* spread = nullptr;
    QStringList openedTypes;

    // Mouse events as the view receives them, at view (= scene) positions.
    void press(QPointF pos)
    {
        QMouseEvent event(QEvent::MouseButtonPress, pos, mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        mousePressEvent(&event);
    }
    void move(QPointF pos)
    {
        QMouseEvent event(QEvent::MouseMove, pos, mapToGlobal(pos), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        mouseMoveEvent(&event);
    }
    void release(QPointF pos)
    {
        QMouseEvent event(QEvent::MouseButtonRelease, pos, mapToGlobal(pos), Qt::LeftButton, Qt::NoButton,
                          Qt::NoModifier);
        mouseReleaseEvent(&event);
    }
    void stroke(const QList<QPointF>& points)
    {
        press(points.first());
        for (qsizetype i = 1; i < points.size(); ++i)
            move(points.at(i));
        release(points.last());
    }
};

// What the layer reported to analytics.
class RecordingAnalytics
{
public:
    struct Erasing
    {
        QList<QVariant> erased;
        QString source;
    };

    RecordingAnalytics()
    {
        annotation::AnalyticsHooks hooks;
        hooks.annotationCreated = [this](const Annotation& record, const ChapterEventInfo&) { created.append(record); };
        hooks.eraseAnnotations = [this](const QList<QVariant>& list, const ChapterEventInfo&, const QString& source) {
            erasings.append({list, source});
        };
        annotation::setAnalyticsHooks(hooks);
        Globals::listener = &listener;
    }
    ~RecordingAnalytics()
    {
        Globals::listener = nullptr;
        annotation::setAnalyticsHooks({});
    }
    RecordingAnalytics(const RecordingAnalytics&) = delete;
    RecordingAnalytics& operator=(const RecordingAnalytics&) = delete;

    class Listener : public analytics::IEventListener
    {
    };
    Listener listener;
    QList<Annotation> created;
    QList<Erasing> erasings;
};

// The annotation item of that class and pgrid on the layer, or null.
template <class Item> Item* layerItem(ToolsView& view, const QString& pgrid)
{
    const QList<QGraphicsItem*> items = view.getItems();
    for (QGraphicsItem* item : items) {
        if (item->data(0).toString() == pgrid)
            return dynamic_cast<Item*>(item);
    }
    return nullptr;
}

// The stroke items on the layer, by pgrid.
inline PenItem* strokeItem(ToolsView& view, const QString& pgrid)
{
    return layerItem<PenItem>(view, pgrid);
}

// A user database with one book whose volume offers the pen and the highlighter, the
// library that holds it and the reader's position on it.
class LayerFixture
{
public:
    static inline const QString kIsbn = QStringLiteral("9788800000001");

    LayerFixture()
    {
        volume.setIsbn(kIsbn);
        volume.setTitle(QStringLiteral("Libro"));
        volume.setIsHidden(false);
        volume.setBookFormat(QStringLiteral("pagora"));
        volume.save();
        volume.addToolConfig(QStringLiteral("pen"), {QStringLiteral("cc0000"), QStringLiteral("0000ff")});
        volume.addToolConfig(QStringLiteral("hiliter"), {QStringLiteral("ffff00"), QStringLiteral("FFFFFF")});
        library = std::make_unique<Library>();
        library->generateBooks();
        Globals::library = library.get();
        ContentReference::getInstance().setSelectedBook(kIsbn);
        ContentReference::getInstance().setUnitCloudName(QString());
        Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
    }
    ~LayerFixture()
    {
        Globals::library = nullptr;
        Globals::listener = nullptr;
        ContentReference::getInstance().setSelectedBook(QString());
    }
    LayerFixture(const LayerFixture&) = delete;
    LayerFixture& operator=(const LayerFixture&) = delete;

    // The volume offers the shapes, the lines and the images too.
    void offerShapes()
    {
        const QList<QString> colours{QStringLiteral("ff00ff"), QStringLiteral("ffff00"), QStringLiteral("ffffff")};
        for (const char* name : {"box", "circle", "line", "arrow", "image"})
            volume.addToolConfig(QLatin1String(name), colours);
    }

    // The volume's stored configuration of a tool, with `colour` selected.
    ToolConfig tool(const QString& name, const QString& colour = QString()) const
    {
        const QList<ToolConfig> found = ToolConfig().findByVolumeIdName(volume.getId(), name);
        ToolConfig config = found.isEmpty() ? ToolConfig() : found.first();
        if (!colour.isEmpty())
            config.selectConfigItem(QStringLiteral("color"), colour);
        return config;
    }

    // A stored stroke of this book.
    static Annotation storeStroke(const QString& pgrid, const QString& ref, const QList<QPointF>& points,
                                  const QString& overflow = QString(), const QString& type = QStringLiteral("pen"))
    {
        Annotation record;
        record.setPgrId(pgrid);
        record.setAnnotationType(type);
        record.setVolumeIsbn(kIsbn);
        record.setUnitPgrId(QStringLiteral("unit-1"));
        record.setRef(ref);
        record.setOverflowRef(overflow);
        record.setPoints(points);
        record.setColor(QStringLiteral("cc0000"));
        record.setLineType(QStringLiteral("smooth"));
        record.save();
        return record;
    }

    TempUser user;
    Volume volume;
    std::unique_ptr<Library> library;
    // Answers the layer's message boxes.
    ScriptedResponder answers;
};

} // namespace pgr::test
