// What the local data holds that the current state does not: answered from the
// database alone, without a request.
#include "catalog/volume.h"
#include "cloud/cloudsync.h"
#include "userdata/annotation.h"
#include "userdata/blackboard.h"
#include "userdata/bookmark.h"
#include "userdata/legend.h"
#include "userdata/map.h"
#include "userdata/sheetanswer.h"
#include "userdata/toggle.h"

namespace pgr {

namespace {

// Raises `result` to the latest time found in `changed` and never lowers it, so an empty list
// leaves it alone. `time` picks the timestamp, since the record classes name that getter
// differently.
template <class Record, class Time> void trackingLatest(QDateTime& result, const QList<Record>& changed, Time time)
{
    for (const Record& record : changed) {
        const QDateTime when = time(record);
        if (when > result)
            result = when;
    }
}

} // namespace

QDateTime CloudSync::getLastActionOnState(const QString& pgrid)
{
    const StateMeta state = StateMeta().findByPgrId(pgrid);
    // The floor of the answer. Synced at 10:00, with a bookmark changed at 10:05 and an annotation
    // at 10:20, the calls below end at 10:20; with no changed records 10:00 stays.
    QDateTime result = state.getSyncedAt();
    trackingLatest(result, Annotation().findChangedAfterSync(state),
                   [](const Annotation& r) { return r.getLastUpdate(); });
    trackingLatest(result, Bookmark().findChangedAfterSync(state), [](const Bookmark& r) { return r.getLastUpdate(); });
    trackingLatest(result, SheetAnswer().findSheetChangedAfterSync(state),
                   [](const SheetAnswer& r) { return r.getLastUpdate(); });
    trackingLatest(result, Blackboard().findChangedAfterSync(state),
                   [](const Blackboard& r) { return r.getLastUpdate(); });
    trackingLatest(result, Map().findChangedAfterSync(state), [](const Map& r) { return r.getUpdateTime(); });
    trackingLatest(result, Toggle().findChangedAfterSync(state), [](const Toggle& r) { return r.getUpdateTime(); });
    trackingLatest(result, Legend().findChangedAfterSync(state), [](const Legend& r) { return r.getLastUpdate(); });
    // For volumes the time of the favourite mark is compared, not a general update time.
    trackingLatest(result, Volume().findFavoriteChangedAfterSync(state),
                   [](const Volume& r) { return r.getLastUpdatedFavorite(); });
    return result;
}

bool CloudSync::userHasARecentlyUpdatedState() const
{
    const QList<StateMeta> states = StateMeta().findAll();
    if (states.isEmpty())
        return false;
    // Computed once in UTC, so all states are measured against the same moment. The comparison
    // below is strict: a state updated at 12:00:00 still counts at 12:29:59 but no longer at
    // 12:30:00.
    const QDateTime limit = QDateTime::currentDateTimeUtc().addSecs(-1800);
    for (const StateMeta& state : states) {
        if (state.getUpdatedAt() > limit)
            return true;
    }
    return false;
}

} // namespace pgr
