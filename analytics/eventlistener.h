/*
 * Declares the receiver that turns application events into queued analytics records, together with
 * the settings that decide their fate. An event slot leads to buildEventStub() and from there to
 * newEvent(), which checks the switch and the categories before storing. configure() has to come
 * first, because the defaults accept no category. The settings, the clock and the queue calls are
 * not guarded by a mutex, so other threads should reach this object through queued connections or
 * invocations.
 */
#pragma once

#include "events/ieventlistener.h"

#include <QJsonObject>
#include <QStringList>

#include <functional>

namespace analytics {

// The analytics listener: each slot builds its event's payload (eventcatalogue.cpp)
// and the common stub, then the event is queued when the configuration accepts it,
// and the queue is uploaded (online) or trimmed (offline). It lives on the
// analytics thread, a child of the analytics manager.
class EventListener : public IEventListener
{
    Q_OBJECT

public:
    // Made once per run, before main() runs.
    static const QString sessionId;

    // Public, so a separate listener can exist beside the shared one. It would have its own
    // settings and clock but report the same sessionId.
    explicit EventListener(QObject* parent = nullptr);
    // The process-wide listener, created on the first call with `parent`.
    static EventListener* getInstance(QObject* parent = nullptr);

    // Replaces the settings as a whole and takes effect with the next event; rows already queued
    // are not looked at again. cacheMaxLife is in seconds, while the clock runs in milliseconds.
    void configure(bool enabled, const QStringList& categories, int cacheMinEvents, int cacheMaxLife,
                   int cacheMaxEvents, int cacheFreeUpRows);
    // False does not mean that nothing is recorded: newEvent() still lets NewInstall and Update
    // through if their category is listed.
    bool enabled() const { return m_enabled; }
    QStringList categories() const { return m_categories; }

    // Adds the fields common to the events, including a fresh uuid per call and the online state
    // and user roles read at that moment. An empty payload leaves the "payload" key out
    // altogether. It passes the result straight to newEvent(), so an event that is not accepted is
    // built and then dropped.
    void buildEventStub(const QString& category, const QString& event, const QJsonObject& payload);
    // The clock of the events and of the upload rule, in milliseconds since the epoch
    // (the system's unless a test sets one; an empty function puts it back).
    void setClock(std::function<qint64()> clock);

public Q_SLOTS:
    // Expects `json` to be complete already: it is stored as given, without the stub's timestamp,
    // session or uuid. Callers that have only a payload go through buildEventStub().
    void newEvent(const QString& category, const QString& event, const QString& json);

    // The `override` on these slots ties them to IEventListener: if a signature changes on one
    // side only, the build stops instead of leaving an unconnected method behind.
    void startApp() override;
    void newInstall() override;
    void stopApp() override;
    void appUpdate(const QString& previousVersion, const QString& version) override;
    // Default arguments follow the static type of the call, so a call through an IEventListener
    // pointer uses that class's default for `origin`, not this one.
    void login(const QString& userName, const QString& origin = QString()) override;
    void logout() override;

    // newEvent() calls this through the event loop after an offline trim that removed rows. A trim
    // that removes nothing makes no such call, which is what ends the chain.
    void eventsCleaned(int cleaned) override;
    void eventsStartSend(int size) override;

    void cloudCreated(const QString& title, const QString& pgrid) override;
    void cloudDeleted(const QString& title, const QString& pgrid) override;
    void cloudUpdated(const QString& title, const QString& pgrid) override;
    void cloudDownloaded(const QString& title, const QString& pgrid) override;
    void cloudPutCrop(const QString& cropFile) override;

    void ediClicked(QString isbn, QString chapterUuid, QString chapterTitle, QString type, QString label,
                    QVariantMap extra) override;
    void tocClicked(const QString& isbn, const ChapterEventInfo& unit, const QString& what) override;
    // Overloads the slot above, so a connection by member pointer has to choose one with
    // qOverload.
    void tocClicked(const QString& isbn, const ChapterEventInfo& unit, const QString& pgrid,
                    const QString& resource) override;
    void favoriteEvent(const QString& isbn, bool status) override;
    void videoPlay(QVariantMap payload) override;
    void audioPlay(QVariantMap facts) override;
    void glossaryPlay(const QString& isbn, const QString& title) override;
    void printEvent(const QString& isbn, const ChapterEventInfo& chapter, const QString& type,
                    const QString& pgrid) override;

    void bookShelfView(int books, const QString& tab) override;
    void chaptersView(const QString& isbn) override;
    void thumbnailsView(const QString& isbn, const ChapterEventInfo& unit) override;
    // For a queued connection Qt copies the arguments, so ChapterEventInfo and pgr::PageInfo must
    // remain copyable types that its meta-type system can handle.
    void pageView(const QString& isbn, const ChapterEventInfo& chapter, const pgr::PageInfo& page) override;
    void tocView(const QString& isbn) override;
    void ediView(QString isbn, QString unitPgrid, QString unitTitle) override;
    void boardsView(QString isbn, QString boardPgrid, QString boardType) override;
    void boardCreation(QString isbn, QString boardPgrid) override;
    void tocResourceView(const QString& isbn, const ChapterEventInfo& unit, const QString& resourceType) override;
    void mapView(const QString& isbn, const ChapterEventInfo& chapter, QString map) override;
    void mapCreation(const QString& isbn, const ChapterEventInfo& chapter, QString map) override;
    void calloutView(const QString& isbn, const ChapterEventInfo& chapter, const pgr::PageInfo& page,
                     QString link) override;
    void sheetView(const QString& isbn, const ChapterEventInfo& chapter, const pgr::PageInfo& page,
                   const QString& sheet) override;
    void PDFView(const QString& isbn, const ChapterEventInfo& chapter, const pgr::PageInfo& page,
                 QString link) override;
    void glossaryView(const QString& isbn) override;
    void mediaNavigatorView(const QString& isbn) override;
    void automaticIndexView(const QString& isbn, const QString& name) override;
    void infoPopupView(const QString& isbn, QString popup) override;

    void chapterPackageDownload(const QString& isbn, const QString& unitTitle, const QString& chapterCaption,
                                const QString& resourceName) override;
    void resourceDeleted(const QString& isbn, const ChapterEventInfo& unit, const QString& resourceName) override;

    void bookMarkEvent(const QString& isbn, const ChapterEventInfo& chapter, const QString& page,
                       const QString& pageLabel, bool status) override;
    void bookmarkSelected(const QString& isbn, const ChapterEventInfo& chapter, const QString& pagePgrid,
                          const QString& pageLabel) override;
    void searchPage(const QString& isbn, const QString& text) override;
    void searchIsbn(const QString& search) override;
    void pinSelected(const QString& isbn) override;
    // The last four arguments are all strings, so the compiler cannot notice two of them being
    // swapped.
    void pageLinkClicked(const QString& isbn, const ChapterEventInfo& chapter, const pgr::PageInfo& page,
                         const QString& link, const QString& type, const QString& bookFormat,
                         const QString& bookVersion) override;

    // Numbers convert silently here: swapping an opacity of 0.5 with a width of 3 still compiles
    // and arrives as opacity 3 and width 0.
    void inkAnnotation(const QString& isbn, const ChapterEventInfo& chapter, const QString& color, double opacity,
                       int lineWidth, bool dashed, bool onDashboard) override;
    void shapeAnnotation(const QString& isbn, const ChapterEventInfo& chapter, const QString& shapeType,
                         const QString& color, double opacity, float rotation, bool onDashboard) override;
    void arrowAnnotation(const QString& isbn, const ChapterEventInfo& chapter, const QString& color, double opacity,
                         const QString& arrowType, bool dashed, bool onDashboard) override;
    void eraseAnnotations(const QString& isbn, const ChapterEventInfo& chapter, int count) override;
    void clipAnnotation(const QString& isbn, const ChapterEventInfo& chapter) override;
    void imageAnnotation(const QString& isbn, const ChapterEventInfo& chapter, bool onDashboard) override;
    void mediaClipAnnotation(const QString& isbn, const ChapterEventInfo& chapter, const QString& mediaType) override;
    void mediaAnnotation(const QString& isbn, const ChapterEventInfo& chapter, const QString& mediaType,
                         bool onDashboard) override;
    void textAreaAnnotation(const QString& isbn, const ChapterEventInfo& chapter, const QString& page,
                            const QString& pageLabel, bool onDashboard) override;
    void noteAnnotation(const QString& isbn, const ChapterEventInfo& chapter, const QString& page,
                        const QString& pageLabel, bool onDashboard) override;
    void linkAnnotation(const QString& isbn, const ChapterEventInfo& chapter, bool onDashboard) override;

private:
    // Milliseconds since the epoch. Divide by 1000 before comparing with a row's creation time,
    // which is in seconds.
    qint64 now() const;

    bool m_enabled = false;
    // Exact, case-sensitive category names. An empty list rejects every event.
    QStringList m_categories;
    // Online, this many unlocked rows start an upload; 0 means that each stored event does.
    int m_cacheMinEvents = 0;
    // Greatest age in seconds the oldest row may reach while the queue is still short. An age
    // equal to it still waits.
    int m_cacheMaxLife = 0;
    // Handed to QueueWorker::cleanQueue() after an event is stored offline.
    int m_cacheMaxEvents = 0;
    int m_cacheFreeUpRows = 0;
    // Read from the system clock at construction, before setClock() can have any effect.
    qint64 m_startTime = 0;
    std::function<qint64()> m_clock;
};

// "r,g,b,alpha" of a hex colour (without "#"), the alpha with 6 significant digits.
QString hextoRgb(const QString& hex, double alpha);

} // namespace analytics
