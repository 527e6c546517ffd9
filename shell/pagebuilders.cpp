#include "shell/pagebuilders.h"

#include "kitaboo/kitabooconverter.h"
#include "docview/plugins/webplugins.h"
#include "kitaboo/kitabooassetrepository.h"
#include "kitaboo/kitaboopagewidget.h"
#include "legends/automaticindexview.h"
#include "legends/legendindexopener.h"
#include "maps/boardsviewwidget.h"
#include "maps/boardswidget.h"
#include "maps/mapsstandalonewidget.h"
#include "maps/mapswebview.h"
#include "players/audioplayerviewer.h"
#include "players/mediaoverlays.h"
#include "players/pgrvideoview.h"
#include "players/videoplayerwidget.h"
#include "pageview/pageview.h"
#include "panels/chaptersviewqml.h"
#include "panels/leftbarwidget.h"
#include "panels/thumbnailsviewqml.h"
#include "reader/contentstackview.h"
#include "reader/edi.h"
#include "reader/extraview.h"
#include "reader/masterwidget.h"
#include "rightbar/glossaryviewwidget.h"
#include "sheetitems/sheetitemrows.h"
#include "sheetitems/sheetswfdraggable.h"
#include "sheets/sheetview.h"
#include "sheets/sheetviewwidget.h"
#include "shell/bookshelfleftbar.h"
#include "dialogs/floatingplayer.h"
#include "shell/qmlbookshelf.h"

#include <QHBoxLayout>

#include <array>

namespace {
using AnyPageBuilder = std::function<PagoraPage*(QWidget* parent, int id)>;

std::array<AnyPageBuilder, pageKindCount>& pageBuilderTable()
{
    static std::array<AnyPageBuilder, pageKindCount> table;
    return table;
}
} // namespace

void PageBuilders::setAny(PageKind kind, AnyBuilder builder)
{
    pageBuilderTable()[size_t(kind)] = std::move(builder);
}

void PageBuilders::unset(PageKind kind)
{
    pageBuilderTable()[size_t(kind)] = nullptr;
}

bool PageBuilders::has(PageKind kind)
{
    return bool(pageBuilderTable()[size_t(kind)]);
}

PagoraPage* PageBuilders::build(PageKind kind, QWidget* parent, int id)
{
    const AnyBuilder& builder = pageBuilderTable()[size_t(kind)];
    return builder ? builder(parent, id) : nullptr;
}

void PageBuilders::clear()
{
    for (AnyBuilder& builder : pageBuilderTable())
        builder = nullptr;
}

namespace {

// The bookshelf's bar: the left bar of the panels, filling the place the
// bookshelf gives its bar.
class PageBuildersShelfBar : public BookshelfLeftBar
{
public:
    explicit PageBuildersShelfBar(QWidget* parent) : BookshelfLeftBar(parent)
    {
        LeftBarWidget::markAsHolder(this);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_bar = new LeftBarWidget(this);
        layout->addWidget(m_bar);
    }
    void showLoginReminder() override { m_bar->showLoginReminder(); }
    void closeAll() override { m_bar->closeAll(); }
    QWidget* loginReminder() const override { return m_bar->reminder(); }

private:
    LeftBarWidget* m_bar = nullptr;
};

} // namespace

void PageBuilders::installDefaults()
{
    // The pages register here as their subsystems bring them.
    set<PageKind::Bookshelf>([](QWidget* parent, int) { return new QmlBookshelf(parent); });
    set<PageKind::Reading>([](QWidget* parent, int) { return new MasterWidget(parent); });
    // The reading screen and the stand-alone content page carry the panels' left bar.
    MasterWidget::setLeftBarBuilder([](QWidget* parent) { return new LeftBarWidget(parent); });
    set<PageKind::ContentStack>([](QWidget* parent, int) { return new ContentStackView(parent); });
    set<PageKind::Chapters>([](QWidget* parent, int volumeId) { return new ChaptersViewQml(volumeId, parent); });
    set<PageKind::Kitaboo>([](QWidget* parent, int) { return new KitabooPageWidget(parent); });
    set<PageKind::Thumbnails>([](QWidget* parent, int) { return new ThumbnailsViewQml(parent); });
    pgr::installKitabooThumbs();
    BookshelfLeftBar::setFactory([](QWidget* parent) { return new PageBuildersShelfBar(parent); });
    // The players: a video page of its own, videos in the content stack, page audio
    // in the floating bar.
    set<PageKind::Video>([](QWidget* parent, int) { return new PGRVideoView(parent); });
    VideoPlayerInterface::setFactory([](QWidget* parent) { return new VideoPlayerWidget(parent); });
    FloatingPlayerBuilder::set([](QWidget* parent) { return new AudioPlayerViewer(parent); });
    // The players of the media clips laid on a page.
    OverlayPlayers::install(MediaOverlayPlayers::instance());
    // Content windows of the content stack.
    AutomaticIndexView::install();
    // Exercise sheets: the window, the answer items of the sheet items' folder, and the
    // pages of Kitaboo-format books by their asset ids.
    SheetViewInterface::setFactory([](QWidget* parent) { return new SheetViewWidget(parent); });
    pgr::installSheetItemRows();
    pgr::installSheetSwfDraggableRow();
    SheetView::setKitabooAssetLookup(
        [](const QString& isbn, const QString& id) { return KitabooAssetRepository::assetPath(isbn, id); });
    // The teacher's edition names the assets of Kitaboo-format units by their ids.
    Edi::setAssetIdLookup(
        [](int unitId, const QString& path) { return KitabooAssetRepository::assetUuid(unitId, path); });
    // Application and explorer units open on the extra-activity page.
    set<PageKind::Extra>([](QWidget* parent, int) { return new ExtraView(parent); });
    // Concept maps: the maps page, the map window of the content stack and the import
    // of map archives.
    set<PageKind::Maps>([](QWidget* parent, int) { return new MapsStandaloneWidget(parent); });
    MapsWebView::install();
    // Boards: the boards page and the board window beside the book.
    set<PageKind::Boards>([](QWidget* parent, int) { return new BoardsWidget(parent); });
    BoardViewInterface::setFactory([](QWidget* parent) { return new BoardsViewWidget(parent); });
    // The glossary window over the reading screen.
    GlossaryWindowInterface::setFactory([](QWidget* parent) { return new GlossaryViewWidget(parent); });
    // SWF pages, web pages and the extra activities of sheets, shown through web views.
    pgr::installWebPlugins();
    // A legend icon clicked on a page opens its floating legend window.
    PageView::installLegendWindowOpener([](int legendId) { LegendIndexOpener::getInstance().create(legendId); });
}

QString PageBuilders::name(PageKind kind)
{
    switch (kind) {
    case PageKind::Bookshelf:
        return QStringLiteral("bookshelf");
    case PageKind::Chapters:
        return QStringLiteral("chapters page");
    case PageKind::Reading:
        return QStringLiteral("reading screen");
    case PageKind::Thumbnails:
        return QStringLiteral("page thumbnails");
    case PageKind::Maps:
        return QStringLiteral("maps page");
    case PageKind::ContentStack:
        return QStringLiteral("content stack");
    case PageKind::Video:
        return QStringLiteral("video page");
    case PageKind::Extra:
        return QStringLiteral("extra activities");
    case PageKind::Boards:
        return QStringLiteral("boards page");
    case PageKind::Kitaboo:
        return QStringLiteral("Kitaboo page");
    }
    return {};
}
