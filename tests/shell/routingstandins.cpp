#include "tests/shell/routingstandins.h"

#include <QCoreApplication>

namespace pgr::test {

QStringList& routingEvents()
{
    // Created on first use and handed out by reference; nothing here empties it, so lines stay
    // until a caller clears them.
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

QStringList& RoutingListener::delivered()
{
    // Runs only this object's queued slot calls, without a turn of the event loop.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    return events;
}

void registerRoutingStandIns()
{
    installStandInPages([](const QObject* page, const QString& call) {
        routingEvents() << page->objectName() + QLatin1Char(' ') + call;
    });
    installStandInAudioPlayer();
}

void RoutingListener::bookShelfView(int books, const QString& tab)
{
    // The number goes in first, so a "%1" inside the tab's name stays as it is.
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
    // Without a "pgrid" key the line is just "audioPlay " with its trailing space.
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

void RoutingListener::pageView(const QString& isbn, const ChapterEventInfo&, const pgr::PageInfo& page)
{
    events << QStringLiteral("pageView %1 %2").arg(isbn, page.pgrId());
}

void RoutingListener::boardsView(QString isbn, QString boardPgrid, QString boardType)
{
    events << QStringLiteral("boardsView %1 %2 %3").arg(isbn, boardPgrid, boardType);
}

} // namespace pgr::test
