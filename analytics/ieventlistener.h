#pragma once

#include <QObject>
#include <QString>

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
    virtual void chapterPackageDownload(const QString& isbn, const QString& unitTitle,
                                        const QString& chapterCaption, const QString& resourceName)
    {
        Q_UNUSED(isbn);
        Q_UNUSED(unitTitle);
        Q_UNUSED(chapterCaption);
        Q_UNUSED(resourceName);
    }
};

} // namespace analytics
