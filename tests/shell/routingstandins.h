#pragma once

// The stand-in pages and floating player of the routing tests, and their analytics
// listener: every call the main window makes on them and every event it sends is
// recorded as one line of text ("<page> <method> <arguments>").

#include "events/ieventlistener.h"
#include "tests/shell/standinpages.h"

#include <QStringList>
#include <QVariantMap>

namespace pgr::test {

// What the stand-ins recorded, in order.
QStringList& routingEvents();
// The lines of `routingEvents()` that start with `prefix`.
QStringList routingEventsStartingWith(const QString& prefix);

// Every builder of the page table and the floating player: stand-ins that record
// into `routingEvents()`.
void registerRoutingStandIns();

class RoutingListener : public analytics::IEventListener
{
    Q_OBJECT

public:
    void bookShelfView(int books, const QString& tab) override;
    void chaptersView(const QString& isbn) override;
    void thumbnailsView(const QString& isbn, const ChapterEventInfo& unit) override;
    void mapView(const QString& isbn, const ChapterEventInfo& unit, QString mapId) override;
    void audioPlay(QVariantMap facts) override;
    void videoPlay(QVariantMap facts) override;
    void glossaryPlay(const QString& isbn, const QString& pgrid) override;
    void pageView(const QString& isbn, const ChapterEventInfo& chapter, const pgr::PageInfo& page) override;
    void boardsView(QString isbn, QString boardPgrid, QString boardType) override;

public:
    // The events delivered so far: the calls still queued for the listener are
    // delivered first (the main window queues its events into the listener's thread).
    QStringList& delivered();

    QStringList events;
};

} // namespace pgr::test
