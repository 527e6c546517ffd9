#pragma once

#include "library/chaptergroup.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace analytics {

// The sink of every usage event: one virtual slot per kind of event. The
// configured listener lives on the analytics thread; Globals keeps its address.
// The slots queue nothing here: the analytics listener overrides them.
class IEventListener : public QObject
{
    Q_OBJECT

public:
    explicit IEventListener(QObject* parent = nullptr);
    ~IEventListener() override = 0;

public Q_SLOTS:
    // Start and end of the application, and a start with another version than
    // the previous one (previous, running).
    virtual void startApp() {}
    virtual void stopApp() {}
    virtual void appUpdate(const QString& previousVersion, const QString& version)
    {
        Q_UNUSED(previousVersion);
        Q_UNUSED(version);
    }
    // The bookshelf: visible books and tab, a book's last-page marker used, a
    // favourite mark set or cleared, a search text applied.
    virtual void bookShelfView(int books, const QString& tab)
    {
        Q_UNUSED(books);
        Q_UNUSED(tab);
    }
    virtual void pinSelected(const QString& isbn) { Q_UNUSED(isbn); }
    virtual void favoriteEvent(const QString& isbn, bool status)
    {
        Q_UNUSED(isbn);
        Q_UNUSED(status);
    }
    virtual void searchIsbn(const QString& search) { Q_UNUSED(search); }
    // A user signed in (the session manager passes an empty second text).
    virtual void login(const QString& userName, const QString& extra)
    {
        Q_UNUSED(userName);
        Q_UNUSED(extra);
    }
    // A chapter's package (one unit archive) is being downloaded.
    virtual void chapterPackageDownload(const QString& isbn, const QString& unitTitle, const QString& chapterCaption,
                                        const QString& resourceName)
    {
        Q_UNUSED(isbn);
        Q_UNUSED(unitTitle);
        Q_UNUSED(chapterCaption);
        Q_UNUSED(resourceName);
    }
    // The reading screen and its contents: a text search in a book (ISBN, text), a
    // bookmark set or removed, a concept map opened, a video played (the player's
    // payload), the teacher's edition index shown and one of its resources opened.
    virtual void searchPage(const QString& isbn, const QString& text)
    {
        Q_UNUSED(isbn);
        Q_UNUSED(text);
    }
    virtual void bookMarkEvent(const QString& isbn, const ChapterEventInfo& chapter, const QString& page,
                               const QString& pageLabel, bool status)
    {
        Q_UNUSED(isbn);
        Q_UNUSED(chapter);
        Q_UNUSED(page);
        Q_UNUSED(pageLabel);
        Q_UNUSED(status);
    }
    virtual void mapView(const QString& isbn, const ChapterEventInfo& chapter, QString map)
    {
        Q_UNUSED(isbn);
        Q_UNUSED(chapter);
        Q_UNUSED(map);
    }
    virtual void videoPlay(QVariantMap payload) { Q_UNUSED(payload); }
    virtual void ediView(QString isbn, QString unitPgrid, QString unitTitle)
    {
        Q_UNUSED(isbn);
        Q_UNUSED(unitPgrid);
        Q_UNUSED(unitTitle);
    }
    virtual void ediClicked(QString isbn, QString chapterUuid, QString chapterTitle, QString type, QString label,
                            QVariantMap extra)
    {
        Q_UNUSED(isbn);
        Q_UNUSED(chapterUuid);
        Q_UNUSED(chapterTitle);
        Q_UNUSED(type);
        Q_UNUSED(label);
        Q_UNUSED(extra);
    }
    // Pages of a book: its chapters page (ISBN), a unit's page thumbnails.
    virtual void chaptersView(const QString& isbn) { Q_UNUSED(isbn); }
    virtual void thumbnailsView(const QString& isbn, const ChapterEventInfo& unit)
    {
        Q_UNUSED(isbn);
        Q_UNUSED(unit);
    }
    // Audio played (the facts of the request), a glossary entry's audio (ISBN, pgrid).
    virtual void audioPlay(QVariantMap facts) { Q_UNUSED(facts); }
    virtual void glossaryPlay(const QString& isbn, const QString& pgrid)
    {
        Q_UNUSED(isbn);
        Q_UNUSED(pgrid);
    }
    // The table of contents shown, an entry of it opened (what: "page: " and the
    // page's label, the kind of a unit, or a content's link type), a unit's
    // resources listed from it, and a downloaded resource deleted on the chapters
    // screen.
    virtual void tocShown(const QString& isbn) { Q_UNUSED(isbn); }
    virtual void tocClicked(const QString& isbn, const ChapterEventInfo& unit, const QString& what)
    {
        Q_UNUSED(isbn);
        Q_UNUSED(unit);
        Q_UNUSED(what);
    }
    virtual void tocResourceView(const QString& isbn, const ChapterEventInfo& unit, const QString& resourceType)
    {
        Q_UNUSED(isbn);
        Q_UNUSED(unit);
        Q_UNUSED(resourceType);
    }
    virtual void resourceDeleted(const QString& isbn, const ChapterEventInfo& unit, const QString& resourceName)
    {
        Q_UNUSED(isbn);
        Q_UNUSED(unit);
        Q_UNUSED(resourceName);
    }
    // Cloud states (the state's title and id): made, saved again, loaded,
    // deleted; and a user file sent up with it (the file's name).
    virtual void cloudCreated(const QString& title, const QString& pgrid)
    {
        Q_UNUSED(title);
        Q_UNUSED(pgrid);
    }
    virtual void cloudUpdated(const QString& title, const QString& pgrid)
    {
        Q_UNUSED(title);
        Q_UNUSED(pgrid);
    }
    virtual void cloudDownloaded(const QString& title, const QString& pgrid)
    {
        Q_UNUSED(title);
        Q_UNUSED(pgrid);
    }
    virtual void cloudDeleted(const QString& title, const QString& pgrid)
    {
        Q_UNUSED(title);
        Q_UNUSED(pgrid);
    }
    virtual void cloudPutCrop(const QString& cropFile) { Q_UNUSED(cropFile); }
    // The user menu: a sign-out, and a bookmark opened from its list.
    virtual void logout() {}
    virtual void bookmarkSelected(const QString& isbn, const ChapterEventInfo& chapter, const QString& pagePgrid,
                                  const QString& pageLabel)
    {
        Q_UNUSED(isbn);
        Q_UNUSED(chapter);
        Q_UNUSED(pagePgrid);
        Q_UNUSED(pageLabel);
    }
};

} // namespace analytics
