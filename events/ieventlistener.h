#pragma once

#include "content/pageinfo.h"
#include "library/chaptergroup.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace analytics {

// The sink of every usage event: one virtual slot per kind of event, in a fixed
// order. The analytics listener (EventListener) implements them; the bodies here
// do nothing, so that a test's listener overrides only what it records. The
// configured listener lives on the analytics thread and Globals keeps its address:
// callers on other threads reach it by queued calls only (a signal connected to a
// slot, or a queued invocation), with copies of their values.
class IEventListener : public QObject
{
    Q_OBJECT

public:
    explicit IEventListener(QObject* parent = nullptr);
    ~IEventListener() override = 0;

public Q_SLOTS:
    // The application: started (after the first configuration), installed, closed,
    // updated (previous, running version); a user signed in (the origin may be left
    // out), signed out.
    virtual void startApp();
    virtual void newInstall();
    virtual void stopApp();
    virtual void appUpdate(const QString& previousVersion, const QString& version);
    virtual void login(const QString& userName, const QString& origin = QString());
    virtual void logout();

    // The queue: rows trimmed while offline, a send started.
    virtual void eventsCleaned(int cleaned);
    virtual void eventsStartSend(int size);

    // Cloud states (title, state pgrid) and a user file sent up with them.
    virtual void cloudCreated(const QString& title, const QString& pgrid);
    virtual void cloudDeleted(const QString& title, const QString& pgrid);
    virtual void cloudUpdated(const QString& title, const QString& pgrid);
    virtual void cloudDownloaded(const QString& title, const QString& pgrid);
    virtual void cloudPutCrop(const QString& cropFile);

    // Navigation.
    virtual void ediClicked(QString isbn, QString chapterUuid, QString chapterTitle, QString type, QString label,
                            QVariantMap extra);
    virtual void tocClicked(const QString& isbn, const ChapterEventInfo& unit, const QString& what);
    virtual void tocClicked(const QString& isbn, const ChapterEventInfo& unit, const QString& pgrid,
                            const QString& resource);
    virtual void favoriteEvent(const QString& isbn, bool status);
    virtual void videoPlay(QVariantMap payload);
    virtual void audioPlay(QVariantMap facts);
    virtual void glossaryPlay(const QString& isbn, const QString& title);
    virtual void printEvent(const QString& isbn, const ChapterEventInfo& chapter, const QString& type,
                            const QString& pgrid);

    // Screens and views.
    virtual void bookShelfView(int books, const QString& tab);
    virtual void chaptersView(const QString& isbn);
    virtual void thumbnailsView(const QString& isbn, const ChapterEventInfo& unit);
    virtual void pageView(const QString& isbn, const ChapterEventInfo& chapter, const pgr::PageInfo& page);
    virtual void tocView(const QString& isbn);
    virtual void ediView(QString isbn, QString unitPgrid, QString unitTitle);
    virtual void boardsView(QString isbn, QString boardPgrid, QString boardType);
    virtual void boardCreation(QString isbn, QString boardPgrid);
    virtual void tocResourceView(const QString& isbn, const ChapterEventInfo& unit, const QString& resourceType);
    virtual void mapView(const QString& isbn, const ChapterEventInfo& chapter, QString map);
    virtual void mapCreation(const QString& isbn, const ChapterEventInfo& chapter, QString map);
    virtual void calloutView(const QString& isbn, const ChapterEventInfo& chapter, const pgr::PageInfo& page,
                             QString link);
    virtual void sheetView(const QString& isbn, const ChapterEventInfo& chapter, const pgr::PageInfo& page,
                           const QString& sheet);
    virtual void PDFView(const QString& isbn, const ChapterEventInfo& chapter, const pgr::PageInfo& page,
                         QString link);
    virtual void glossaryView(const QString& isbn);
    virtual void mediaNavigatorView(const QString& isbn);
    virtual void automaticIndexView(const QString& isbn, const QString& name);
    virtual void infoPopupView(const QString& isbn, QString popup);

    // Resources.
    virtual void chapterPackageDownload(const QString& isbn, const QString& unitTitle, const QString& chapterCaption,
                                        const QString& resourceName);
    virtual void resourceDeleted(const QString& isbn, const ChapterEventInfo& unit, const QString& resourceName);

    // Bookmarks, searches and links.
    virtual void bookMarkEvent(const QString& isbn, const ChapterEventInfo& chapter, const QString& page,
                               const QString& pageLabel, bool status);
    virtual void bookmarkSelected(const QString& isbn, const ChapterEventInfo& chapter, const QString& pagePgrid,
                                  const QString& pageLabel);
    virtual void searchPage(const QString& isbn, const QString& text);
    virtual void searchIsbn(const QString& search);
    virtual void pinSelected(const QString& isbn);
    virtual void pageLinkClicked(const QString& isbn, const ChapterEventInfo& chapter, const pgr::PageInfo& page,
                                 const QString& link, const QString& type, const QString& bookFormat,
                                 const QString& bookVersion);

    // Annotation tools (the dashboard flag last where there is one).
    virtual void inkAnnotation(const QString& isbn, const ChapterEventInfo& chapter, const QString& color,
                               double opacity, int lineWidth, bool dashed, bool onDashboard);
    virtual void shapeAnnotation(const QString& isbn, const ChapterEventInfo& chapter, const QString& shapeType,
                                 const QString& color, double opacity, float rotation, bool onDashboard);
    virtual void arrowAnnotation(const QString& isbn, const ChapterEventInfo& chapter, const QString& color,
                                 double opacity, const QString& arrowType, bool dashed, bool onDashboard);
    virtual void eraseAnnotations(const QString& isbn, const ChapterEventInfo& chapter, int count);
    virtual void clipAnnotation(const QString& isbn, const ChapterEventInfo& chapter);
    virtual void imageAnnotation(const QString& isbn, const ChapterEventInfo& chapter, bool onDashboard);
    virtual void mediaClipAnnotation(const QString& isbn, const ChapterEventInfo& chapter, const QString& mediaType);
    virtual void mediaAnnotation(const QString& isbn, const ChapterEventInfo& chapter, const QString& mediaType,
                                 bool onDashboard);
    virtual void textAreaAnnotation(const QString& isbn, const ChapterEventInfo& chapter, const QString& page,
                                    const QString& pageLabel, bool onDashboard);
    virtual void noteAnnotation(const QString& isbn, const ChapterEventInfo& chapter, const QString& page,
                                const QString& pageLabel, bool onDashboard);
    virtual void linkAnnotation(const QString& isbn, const ChapterEventInfo& chapter, bool onDashboard);
};

} // namespace analytics
