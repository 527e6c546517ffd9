#pragma once

#include "annotation/toolsview.h"
#include "catalog/volume.h"
#include "content/contentreference.h"
#include "content/docstructure.h"
#include "docview/docplugin.h"
#include "foundation/globals.h"
#include "library/library.h"
#include "tests/support/testsupport.h"

#include <QCursor>
#include <QGraphicsScene>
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

// A layer whose documents open with the spread plugin; blank pages (no path) keep the
// document view's own plugin.
class LayerView : public ToolsView
{
    Q_OBJECT
public:
    explicit LayerView(QWidget* parent = nullptr) : ToolsView(parent)
    {
        setFrameShape(QFrame::NoFrame);
        resize(800, 500);
    }
    bool selectPlugin(const QString&, const QString&, bool) override
    {
        deletePlugin();
        spread = new SpreadPlugin(this, this);
        plugin = spread;
        return true;
    }
    QGraphicsScene* graphicsScene() const { return docScene; }
    using ToolsView::mouseDoubleClickEvent;
    using ToolsView::mouseMoveEvent;
    using ToolsView::mousePressEvent;
    using ToolsView::mouseReleaseEvent;

    SpreadPlugin* spread = nullptr;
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

    TempUser user;
    Volume volume;
    std::unique_ptr<Library> library;
};

} // namespace pgr::test
