/*
 * Turns the main window's calls on its pages into text lines for one process-wide recorder.
 * installStandInPages() stores the recorder and fills the page table; pages built from that table
 * then report through recordStandIn(). Some calls also keep their volume or unit id, which getters
 * and standInState() read back. The recorder, openUnit's answer and the shown page pair are
 * function-local statics, so a value set by one test stays until it is set again.
 */
#include "tests/shell/standinpages.h"

namespace pgr::test {

namespace {
// Returned by reference so that installStandInPages() can assign to it; it is an empty function
// until then.
StandInRecorder& standInRecorder()
{
    static StandInRecorder recorder;
    return recorder;
}

// QVariantMap iterates in key order, so the text does not depend on the order of insertion: b=2
// put in before a=1 still gives "{a=1,b=2}", and an empty map gives "{}".
QString mapText(const QVariantMap& map)
{
    QStringList pairs;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        pairs << it.key() + QLatin1Char('=') + it.value().toString();
    return QLatin1Char('{') + pairs.join(QLatin1Char(',')) + QLatin1Char('}');
}

template <PageKind kind, class StandInPage> void installStandIn()
{
    const QString name = PageBuilders::name(kind);
    // The builder runs later, when a page is wanted, so it holds its own copy of the name.
    PageBuilders::set<kind>([name](QWidget* parent, int id) {
        auto* page = new StandInPage(name, parent);
        // The id goes into volumeId whatever the kind; unitId stays -1 until a call sets it.
        page->volumeId = id;
        return page;
    });
}
} // namespace

void recordStandIn(const QObject* page, const QString& call)
{
    // Calling an empty std::function throws, so without a recorder the call is dropped.
    if (standInRecorder())
        standInRecorder()(page, call);
}

StandInState* standInState(QObject* page)
{
    // QObject and StandInState are unrelated bases, so only a run-time cast can cross from one to
    // the other; it gives null for other objects.
    return dynamic_cast<StandInState*>(page);
}

bool& standInOpenUnitSucceeds()
{
    static bool succeeds = true;
    return succeeds;
}

QPair<pgr::PageInfo, pgr::PageInfo>& standInShownPages()
{
    static QPair<pgr::PageInfo, pgr::PageInfo> pages;
    return pages;
}

void StandInBookshelf::doRefresh()
{
    recordStandIn(this, QStringLiteral("doRefresh"));
}

void StandInBookshelf::clearContent()
{
    recordStandIn(this, QStringLiteral("clearContent"));
}

void StandInChapters::showChapters(int volume)
{
    // Stored before the report, so a recorder that asks getVolumeId() already gets the new volume.
    volumeId = volume;
    recordStandIn(this, QStringLiteral("showChapters %1").arg(volume));
}

void StandInChapters::setupBookFeatures(int volume)
{
    recordStandIn(this, QStringLiteral("setupBookFeatures %1").arg(volume));
}

bool StandInReading::openUnit(int unit, int page)
{
    // Recorded before answering, so a refused opening leaves its line too.
    recordStandIn(this, QStringLiteral("openUnit %1 %2").arg(unit).arg(page));
    return standInOpenUnitSucceeds();
}

void StandInReading::on_pageView_openPageItemRequested(bool refreshing)
{
    recordStandIn(this, QStringLiteral("on_pageView_openPageItemRequested %1").arg(refreshing));
}

void StandInThumbnails::showChapter(int unit)
{
    unitId = unit;
    recordStandIn(this, QStringLiteral("showChapter %1").arg(unit));
}

void StandInMaps::openVolumeMap(int volume, QString mapId)
{
    recordStandIn(this, QStringLiteral("openVolumeMap %1 %2").arg(volume).arg(mapId));
}

void StandInMaps::openUnitMap(int unit, QString mapId)
{
    recordStandIn(this, QStringLiteral("openUnitMap %1 %2").arg(unit).arg(mapId));
}

void StandInMaps::openFlipbarMap(QString isbn, QString mapId, bool fromShelf)
{
    // The two texts are filled in together and the flag then takes the remaining marker: isbn 978,
    // map m1 and true give "openFlipbarMap 978 m1 1".
    recordStandIn(this, QStringLiteral("openFlipbarMap %1 %2 %3").arg(isbn, mapId).arg(fromShelf));
}

void StandInMaps::contentSave()
{
    recordStandIn(this, QStringLiteral("contentSave"));
}

void StandInContentStack::setup(const pgr::Unit& unit)
{
    recordStandIn(this, QStringLiteral("setup unit %1").arg(unit.getId()));
}

void StandInContentStack::openContent(const pgr::Unit& unit, pgr::PageInfo page, QVariantMap map)
{
    recordStandIn(this, QStringLiteral("openContent %1 %2 %3").arg(unit.getId()).arg(page.pgrId(), mapText(map)));
}

void StandInContentStack::hideRightBar()
{
    recordStandIn(this, QStringLiteral("hideRightBar"));
}

void StandInContentStack::stopDownload()
{
    recordStandIn(this, QStringLiteral("stopDownload"));
}

void StandInVideo::on_resourceSelected(int unit, const QString& pgrid, QVariantMap map)
{
    recordStandIn(this, QStringLiteral("on_resourceSelected %1 %2 %3").arg(unit).arg(pgrid, mapText(map)));
}

void StandInExtra::showExtraUnit(int unit)
{
    unitId = unit;
    recordStandIn(this, QStringLiteral("showExtraUnit %1").arg(unit));
}

void StandInBoards::openUnitBoard(int unit)
{
    recordStandIn(this, QStringLiteral("openUnitBoard %1").arg(unit));
}

void StandInBoards::returnToBook()
{
    recordStandIn(this, QStringLiteral("returnToBook"));
}

void StandInKitaboo::setup(int unit, int page)
{
    // Only the unit is kept; the page appears in the recorded line alone.
    unitId = unit;
    recordStandIn(this, QStringLiteral("setup %1 %2").arg(unit).arg(page));
}

void StandInKitaboo::setMaxCachedPages(int pages)
{
    recordStandIn(this, QStringLiteral("setMaxCachedPages %1").arg(pages));
}

void StandInKitaboo::pauseAllVideos()
{
    recordStandIn(this, QStringLiteral("pauseAllVideos"));
}

void StandInKitaboo::openMap(QString path, QString side, Chapter* chapter, QVariantMap map, bool flag)
{
    // The chapter is reduced to present or null, because a pointer's value would differ from run
    // to run.
    recordStandIn(this, QStringLiteral("openMap %1 %2 %3 %4 %5")
                            .arg(path, side, chapter ? QStringLiteral("chapter") : QStringLiteral("null"), mapText(map))
                            .arg(flag));
}

void StandInKitaboo::openMapAndAddNodes(QString mapId, QList<QString> nodes)
{
    // Records how many nodes came, not which: two nodes for map m1 give "openMapAndAddNodes m1 2".
    recordStandIn(this, QStringLiteral("openMapAndAddNodes %1 %2").arg(mapId).arg(nodes.size()));
}

void StandInKitaboo::openTokenedHttpLinkDownload(QString asset, QString origin)
{
    recordStandIn(this, QStringLiteral("openTokenedHttpLinkDownload %1 %2").arg(asset, origin));
}

StandInAudioPlayer::StandInAudioPlayer(QWidget* parent) : FloatingPlayer(parent)
{
    setObjectName(QStringLiteral("audio player"));
    resize(300, 40);
}

StandInAudioPlayer::~StandInAudioPlayer()
{
    // Names the path of the last setup(), which tells several players apart; nothing follows
    // "deleted " if setup() was not called.
    recordStandIn(this, QStringLiteral("deleted ") + m_path);
}

void StandInAudioPlayer::setup(const QString& path)
{
    m_path = path;
    recordStandIn(this, QStringLiteral("setup ") + path);
}

void installStandInPages(StandInRecorder recorder)
{
    standInRecorder() = std::move(recorder);
    PageBuilders::clear();
    installStandIn<PageKind::Bookshelf, StandInBookshelf>();
    installStandIn<PageKind::Chapters, StandInChapters>();
    installStandIn<PageKind::Reading, StandInReading>();
    installStandIn<PageKind::Thumbnails, StandInThumbnails>();
    installStandIn<PageKind::Maps, StandInMaps>();
    installStandIn<PageKind::ContentStack, StandInContentStack>();
    installStandIn<PageKind::Video, StandInVideo>();
    installStandIn<PageKind::Extra, StandInExtra>();
    installStandIn<PageKind::Boards, StandInBoards>();
    installStandIn<PageKind::Kitaboo, StandInKitaboo>();
}

void installStandInAudioPlayer()
{
    // Takes no recorder of its own: the player's lines are dropped until installStandInPages() has
    // stored one.
    FloatingPlayerBuilder::set([](QWidget* parent) { return new StandInAudioPlayer(parent); });
}

} // namespace pgr::test
