#include "tests/shell/routingstandins.h"

#include "shell/floatingplayer.h"
#include "shell/pagebuilders.h"

namespace pgr::test {

namespace {
void record(const QObject* page, const QString& line)
{
    routingEvents() << page->objectName() + QLatin1Char(' ') + line;
}

QString mapText(const QVariantMap& map)
{
    QStringList pairs;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        pairs << it.key() + QLatin1Char('=') + it.value().toString();
    return QLatin1Char('{') + pairs.join(QLatin1Char(',')) + QLatin1Char('}');
}
} // namespace

QStringList& routingEvents()
{
    static QStringList events;
    return events;
}

QStringList routingEventsStartingWith(const QString& prefix)
{
    QStringList lines;
    for (const QString& line : std::as_const(routingEvents())) {
        if (line.startsWith(prefix))
            lines << line;
    }
    return lines;
}

StandInRoutePage::StandInRoutePage(const QString& name, QWidget* parent) : QWidget(parent)
{
    setObjectName(name);
}

StandInRoutePage::~StandInRoutePage()
{
    record(this, QStringLiteral("deleted"));
}

bool& StandInRoutePage::openUnitSucceeds()
{
    static bool succeeds = true;
    return succeeds;
}

QPair<pgr::PageInfo, pgr::PageInfo>& StandInRoutePage::shownPages()
{
    static QPair<pgr::PageInfo, pgr::PageInfo> pages;
    return pages;
}

void StandInRoutePage::tearDown()
{
    record(this, QStringLiteral("tearDown"));
}

void StandInRoutePage::cleanSearch()
{
    record(this, QStringLiteral("cleanSearch"));
}

void StandInRoutePage::showChapters(int volume)
{
    volumeId = volume;
    record(this, QStringLiteral("showChapters %1").arg(volume));
}

void StandInRoutePage::setupBookFeatures(int volume)
{
    record(this, QStringLiteral("setupBookFeatures %1").arg(volume));
}

bool StandInRoutePage::openUnit(int unit, int page)
{
    record(this, QStringLiteral("openUnit %1 %2").arg(unit).arg(page));
    return openUnitSucceeds();
}

void StandInRoutePage::showChapter(int unit)
{
    unitId = unit;
    record(this, QStringLiteral("showChapter %1").arg(unit));
}

void StandInRoutePage::showExtraUnit(int unit)
{
    unitId = unit;
    record(this, QStringLiteral("showExtraUnit %1").arg(unit));
}

void StandInRoutePage::openVolumeMap(int volume, const QString& mapId)
{
    record(this, QStringLiteral("openVolumeMap %1 %2").arg(volume).arg(mapId));
}

void StandInRoutePage::openUnitMap(int unit, const QString& mapId)
{
    record(this, QStringLiteral("openUnitMap %1 %2").arg(unit).arg(mapId));
}

void StandInRoutePage::openFlipbarMap(QString isbn, const QString& mapId, bool fromShelf)
{
    record(this, QStringLiteral("openFlipbarMap %1 %2 %3").arg(isbn, mapId).arg(fromShelf));
}

void StandInRoutePage::contentSave()
{
    record(this, QStringLiteral("contentSave"));
}

void StandInRoutePage::openUnitBoard(int unit)
{
    record(this, QStringLiteral("openUnitBoard %1").arg(unit));
}

void StandInRoutePage::returnToBook()
{
    record(this, QStringLiteral("returnToBook"));
}

void StandInRoutePage::on_resourceSelected(int unit, const QString& pgrid, QMap<QString, QVariant> map)
{
    record(this, QStringLiteral("on_resourceSelected %1 %2 %3").arg(unit).arg(pgrid, mapText(map)));
}

void StandInRoutePage::setup(pgr::Unit unit)
{
    record(this, QStringLiteral("setup unit %1").arg(unit.getId()));
}

void StandInRoutePage::openContent(pgr::Unit unit, pgr::PageInfo page, QMap<QString, QVariant> map)
{
    record(this, QStringLiteral("openContent %1 %2 %3").arg(unit.getId()).arg(page.pgrId(), mapText(map)));
}

void StandInRoutePage::hideRightBar()
{
    record(this, QStringLiteral("hideRightBar"));
}

void StandInRoutePage::stopDownload()
{
    record(this, QStringLiteral("stopDownload"));
}

void StandInRoutePage::setup(int unit, int page)
{
    unitId = unit;
    record(this, QStringLiteral("setup %1 %2").arg(unit).arg(page));
}

void StandInRoutePage::setMaxCachedPages(int pages)
{
    record(this, QStringLiteral("setMaxCachedPages %1").arg(pages));
}

void StandInRoutePage::pauseAllVideos()
{
    record(this, QStringLiteral("pauseAllVideos"));
}

void StandInRoutePage::openMap(QString path, QString side, Chapter* chapter, QMap<QString, QVariant> map, bool flag)
{
    record(this, QStringLiteral("openMap %1 %2 %3 %4 %5")
                     .arg(path, side, chapter ? QStringLiteral("chapter") : QStringLiteral("null"), mapText(map))
                     .arg(flag));
}

void StandInRoutePage::openMapAndAddNodes(QString mapId, const QList<QString>& nodes)
{
    record(this, QStringLiteral("openMapAndAddNodes %1 %2").arg(mapId).arg(nodes.size()));
}

void StandInRoutePage::openTokenedHttpLinkDownload(QString asset, QString origin)
{
    record(this, QStringLiteral("openTokenedHttpLinkDownload %1 %2").arg(asset, origin));
}

StandInAudioPlayer::StandInAudioPlayer(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("audio player"));
    resize(300, 40);
}

StandInAudioPlayer::~StandInAudioPlayer()
{
    record(this, QStringLiteral("deleted ") + m_path);
}

void StandInAudioPlayer::setup(const QString& path)
{
    m_path = path;
    record(this, QStringLiteral("setup ") + path);
}

void registerRoutingStandIns()
{
    PageBuilders::clear();
    for (int kind = 0; kind < pageKindCount; ++kind) {
        const QString name = PageBuilders::name(PageKind(kind));
        PageBuilders::set(PageKind(kind), [name](QWidget* parent, int id) {
            auto* page = new StandInRoutePage(name, parent);
            page->volumeId = id;
            return page;
        });
    }
    FloatingPlayerBuilder::set([](QWidget* parent) { return new StandInAudioPlayer(parent); });
}

void RoutingListener::bookShelfView(int books, const QString& tab)
{
    events << QStringLiteral("bookShelfView %1 %2").arg(books).arg(tab);
}

void RoutingListener::chaptersView(const QString& isbn)
{
    events << QStringLiteral("chaptersView ") + isbn;
}

void RoutingListener::thumbnailsView(const QString& isbn, const ChapterEventInfo& unit)
{
    events << QStringLiteral("thumbnailsView %1 %2").arg(isbn, unit.getChapterPgrId());
}

void RoutingListener::mapView(const QString& isbn, const ChapterEventInfo& unit, QString mapId)
{
    events << QStringLiteral("mapView %1 %2 %3").arg(isbn, unit.getChapterPgrId(), mapId);
}

void RoutingListener::audioPlay(QVariantMap facts)
{
    events << QStringLiteral("audioPlay ") + facts.value(QStringLiteral("pgrid")).toString();
}

void RoutingListener::videoPlay(QVariantMap facts)
{
    events << QStringLiteral("videoPlay ") + facts.value(QStringLiteral("pgrid")).toString();
}

void RoutingListener::glossaryPlay(const QString& isbn, const QString& pgrid)
{
    events << QStringLiteral("glossaryPlay %1 %2").arg(isbn, pgrid);
}

void RoutingListener::pageView(QString isbn, QString page)
{
    events << QStringLiteral("pageView %1 %2").arg(isbn, page);
}

} // namespace pgr::test
