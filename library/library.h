#pragma once

#include "catalog/unit.h"
#include "catalog/volume.h"
#include "content/pageinfo.h"
#include "userdata/bookmark.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <memory>

class Book;
class LibraryBookSource;
class Chapter;
class Resource;
namespace pgr {
class BookSource;
class PgConfig;
}

// Page mode of the reading screen: 0 single page, anything else double page. The
// values come from the page views and from cached Kitaboo pages, so any int is a
// valid value of the type (it has a fixed underlying type) and readers check it.
enum PageModeLayout : int { SinglePage = 0, DoublePage = 1 };
// Zoom layout of the reading screen; a value outside the three has no label.
enum PageViewLayout : int { FitPage = 0, FitWidth = 1, FitHeight = 2 };

// The one observable holder of the current user's books: the Book objects of the
// visible volumes in shelf order, the current book, unit and page, the bookmarks
// grouped by book, the shelf orders and the download requests of the chapters
// screen. Globals::setup() builds it right after the REST client.
class Library : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<Book*> books READ books NOTIFY booksChanged)
    Q_PROPERTY(QVariantList bookmarks READ bookmarks NOTIFY bookmarksChanged)
    Q_PROPERTY(pgr::Unit currentUnit READ currentUnit WRITE setCurrentUnit NOTIFY currentUnitChanged)
    Q_PROPERTY(pgr::PageInfo currentPage READ currentPage WRITE setCurrentPage NOTIFY currentPageChanged)
    Q_PROPERTY(Book* currentBook READ currentBook WRITE setCurrentBook NOTIFY currentBookChanged)
    Q_PROPERTY(int length READ length NOTIFY booksChanged)

public:
    enum ActualViewType { Bookshelf = 0, Chapters = 1, BookPages = 2, ResourceContent = 3 };
    Q_ENUM(ActualViewType)

    explicit Library(QObject* parent = nullptr);
    ~Library() override;

    void addBooks(QList<QString> isbns);
    void removeBook(QString isbn);
    QList<Book*> books() const { return m_books; }
    QHash<int, Book*> booksByID() const { return m_booksById; }
    int length() const { return int(m_books.size()); }
    Book* getBook(QString isbn) const { return m_booksByIsbn.value(isbn); }
    Book* getBook(int volumeId) const { return m_booksById.value(volumeId); }
    Chapter* findChapter(pgr::Unit unit) const;
    // Throw "Not found" when the unit record is missing.
    Chapter* findChapter(int unitId) const;
    Chapter* findChapter(QString unitPgrid) const;

    Book* currentBook() const { return m_currentBook; }
    void setCurrentBook(Book* book);
    pgr::Unit currentUnit() const { return m_currentUnit; }
    void setCurrentUnit(pgr::Unit unit);
    pgr::PageInfo currentPage() const { return m_currentPage; }
    void setCurrentPage(pgr::PageInfo page);

    void setCurrentViewType(ActualViewType type) { m_currentViewType = type; }
    ActualViewType getCurrentViewType() const { return m_currentViewType; }
    void setCurrentPageLayouts(PageModeLayout mode, PageViewLayout view);
    PageModeLayout currentPageLayout() const { return m_pageModeLayout; }
    QString currentPageLayoutLabel() const;
    QString currentPageViewLayoutLabel() const;

    QList<Book*> sortByAuthors(bool reversed) const;
    QList<Book*> sortByNewest() const;

    QVariantList bookmarks() const;
    bool manageBookMarks(pgr::PageInfo page);
    bool hasBoomark(pgr::PageInfo page) const;

    // The description readers' source of books answered by this library's objects (its
    // chapters keep their units' configurations parsed); start-up installs it. It is
    // uninstalled when the library goes.
    pgr::BookSource* bookSource();

    // Download requests.
    bool anyBookDownloading() const;
    void handleDownloadFinished(QString error);
    bool offlineErrorShown() const { return m_offlineErrorShown; }

public Q_SLOTS:
    void addBookmark(pgr::Unit unit, pgr::PageInfo page);
    void removeBookmark(pgr::Bookmark bookmark);
    void generateBooks();
    void downloadResource(Resource* resource);
    void downloadChapter(Chapter* chapter);
    // The updated archives of the chapter; a failure is reported as a download's.
    void downloadChapterUpdates(Chapter* chapter);
    void downloadBookPages(Book* book);
    QList<Book*> sortByTitle(bool reversed = false) const;

Q_SIGNALS:
    void booksChanged();
    void bookmarksChanged();
    void currentBookChanged();
    void currentUnitChanged();
    void currentPageChanged();
    void errorOccurredWhileDownloading(QString message);
    void diskSpaceError(qint64 freeeSpace);
    void booksIsWaitingSync();

private Q_SLOTS:
    void reloadLastViewed(QString);

private:
    void addBook(const pgr::Volume& volume);
    // Runs the request when the disk holding `folder` has room for `needed`
    // bytes, else reports the missing bytes with `warning`.
    bool hasRoom(qint64 needed, const QDir& folder, const char* warning);
    // Starts the download `start` of `source` and awaits its end, once.
    template <class Source, class Start>
    void startAndAwait(Source* source, Start start);
    void forgetAwaited(QObject* source);

    pgr::PgConfig* m_config = nullptr;
    QList<Book*> m_books;
    QHash<int, Book*> m_booksById;
    QHash<QString, Book*> m_booksByIsbn;
    QList<pgr::Volume> m_volumes;
    Book* m_currentBook = nullptr;
    pgr::Unit m_currentUnit;
    pgr::PageInfo m_currentPage;
    PageModeLayout m_pageModeLayout = SinglePage;
    PageViewLayout m_pageViewLayout = FitPage;
    ActualViewType m_currentViewType = Bookshelf;
    bool m_offlineErrorShown = false;
    // The end each downloading source is awaited for: one per source.
    QHash<QObject*, QList<QMetaObject::Connection>> m_awaited;
    std::unique_ptr<LibraryBookSource> m_bookSource;
};

// Strict orderings of the shelf: true when the first book goes first.
bool compareTitles(Book* left, Book* right);
bool compareAuthors(Book* left, Book* right);
bool compareNewest(Book* left, Book* right);
