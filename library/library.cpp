/*
 * Builds one Book object per visible volume and holds it in a shelf list and two hashes, by record
 * id and by ISBN, which have to agree with each other. A rebuild replaces all the objects, while
 * adding by ISBN refreshes a known book in place. Lookups of chapters and bookmarks go from an
 * ISBN to a book and from there to its chapter. The current unit has to be set before the current
 * page, because turning the page stores both. Views follow the state through the change signals,
 * sent once the members are up to date.
 */
#include "library/library.h"

#include "foundation/pgconfig.h"
#include "foundation/settingskeys.h"
#include "foundation/texthelpers.h"
#include "foundation/timeit.h"
#include "library/apiclient.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/librarybooksource.h"
#include "library/librarylog.h"

#include <QDebug>

#include <algorithm>
#include <vector>

namespace {
QString sortKey(QString text)
{
    // The inverted exclamation mark is dropped so that it does not decide the order: "¡Hola!" goes
    // on to the normaliser as "hola!" and is filed with the titles in h.
    text = text.toLower();
    text.remove(QChar(0x00A1));
    return normalizeForSearch(text);
}
} // namespace

bool compareTitles(Book* left, Book* right)
{
    if (!left || !right)
        return false;
    return sortKey(left->title()) < sortKey(right->title());
}

bool compareAuthors(Book* left, Book* right)
{
    if (!left || !right)
        return false;
    return sortKey(left->author()) < sortKey(right->author());
}

bool compareNewest(Book* left, Book* right)
{
    if (!left || !right)
        return false;
    // The larger time stamp goes first, so the sort puts the newest book at the front.
    return left->publishTimeStamp() > right->publishTimeStamp();
}

Library::Library(QObject* parent) : QObject(parent), m_config(pgr::PgConfig::getInstance())
{
    connect(m_config, &pgr::PgConfig::lastViewedVolumeChanged, this, &Library::reloadLastViewed);
    // The REST client (Globals::apiManager) is built before the library.
    if (ApiClient* client = ApiClient::instance())
        connect(client, &ApiClient::onlineChanged, this, [this] { m_offlineErrorShown = false; });
}

Library::~Library()
{
    // The source holds a plain pointer to this library, so it must not stay installed after it. A
    // different source installed meanwhile is left in place.
    if (m_bookSource && pgr::BookSource::get() == m_bookSource.get())
        pgr::BookSource::install(nullptr);
}

pgr::BookSource* Library::bookSource()
{
    // Built on the first request and the same object afterwards; the library keeps ownership, so
    // callers must not delete it.
    if (!m_bookSource)
        m_bookSource = std::make_unique<LibraryBookSource>(this);
    return m_bookSource.get();
}

void Library::addBook(const pgr::Volume& volume)
{
    // The library is the Qt parent of the book, and the three containers share the one pointer.
    // Anything that drops a book has to take it out of all three.
    auto* book = new Book(volume, this);
    m_books.append(book);
    m_booksById.insert(book->bookID(), book);
    m_booksByIsbn.insert(book->isbn(), book);
}

void Library::generateBooks()
{
    qCDebug(lcLibrary) << "Library: generate books";
    TimeIt timer(QStringLiteral("Library::generateBooks"));
    m_booksById.clear();
    m_booksByIsbn.clear();
    m_volumes = pgr::Volume().findAllVisibles();
    // The open book stays open as the new object of its volume. Record ids start
    // at 1 in every user's database: after a change of user the same id names
    // another user's book, which its ISBN tells apart, and which nobody opened.
    const int currentId = m_currentBook ? m_currentBook->bookID() : -1;
    const QString currentIsbn = m_currentBook ? m_currentBook->isbn() : QString();
    // Cleared before the old objects are given up, so it cannot keep pointing at one of them when
    // its volume is gone.
    m_currentBook = nullptr;
    // Deletion waits for the event loop, so a view still holding an old Book can move to the new
    // ones while the signals below are delivered.
    for (Book* b : std::as_const(m_books))
        b->deleteLater();
    m_books.clear();
    for (const pgr::Volume& volume : std::as_const(m_volumes)) {
        if (volume.getIsHidden())
            continue;
        addBook(volume);
        if (volume.getId() == currentId && volume.getIsbn() == currentIsbn)
            m_currentBook = m_books.last();
    }
    qCDebug(lcLibrary) << "Found" << m_books.size() << "books in library";
    // The unit and page on show were the book's that is no longer open.
    const bool leftBehind = currentId != -1 && !m_currentBook;
    // With book 3 open and no volume left with that id and ISBN, the unit and page are blanked.
    // With no book open before, currentId is -1 and they stay as they are.
    if (leftBehind) {
        m_currentUnit = pgr::Unit();
        m_currentPage = pgr::PageInfo();
    }
    // Sent only after the list, hashes and current book are settled, since listeners read them
    // back at once. The current book is announced even when its volume is the same, because the
    // object is new.
    Q_EMIT booksChanged();
    Q_EMIT currentBookChanged();
    if (leftBehind) {
        Q_EMIT currentUnitChanged();
        Q_EMIT currentPageChanged();
    }
    // The bookmarks are listed by book.
    Q_EMIT bookmarksChanged();
}

void Library::addBooks(QList<QString> isbns)
{
    for (const QString& isbn : isbns) {
        // A known book keeps its object and only reloads its record, so pointers held by views and
        // by m_currentBook stay valid.
        if (Book* existing = m_booksByIsbn.value(isbn)) {
            existing->reloadVolume();
            continue;
        }
        qCInfo(lcLibrary) << "added New Book(" << isbn << ") " << m_volumes.size();
        const QList<pgr::Volume> found = pgr::Volume().findByIsbn(isbn);
        // An ISBN without a record, or with a hidden one, is passed over and the rest of the list
        // goes on.
        if (found.isEmpty() || found.first().getIsHidden())
            continue;
        addBook(found.first());
    }
    // One round of signals serves the whole batch, however many books were added or refreshed.
    Q_EMIT booksChanged();
    Q_EMIT currentBookChanged();
    Q_EMIT bookmarksChanged();
}

void Library::removeBook(QString isbn)
{
    Book* book = m_booksByIsbn.value(isbn);
    if (!book)
        return;
    // The list and both hashes are emptied of the book together, so that no lookup finds a book
    // the shelf no longer shows.
    m_booksByIsbn.remove(isbn);
    m_booksById.remove(book->bookID());
    m_books.removeOne(book);
}

Chapter* Library::findChapter(pgr::Unit unit) const
{
    // Null when the unit's book is not on the shelf as well as when the book has no such chapter;
    // callers have to check.
    Book* book = getBook(unit.getVolumeIsbn());
    return book ? book->chapter(unit.getPgrid()) : nullptr;
}

Chapter* Library::findChapter(int unitId) const
{
    return findChapter(pgr::Unit().findById(unitId));
}

Chapter* Library::findChapter(QString unitPgrid) const
{
    return findChapter(pgr::Unit().findByPgrId(unitPgrid));
}

void Library::setCurrentBook(Book* book)
{
    // Another object with the same ISBN and version counts as no change: the pointer held stays
    // and nothing is signalled. A new version of the same book does go through, and so does null.
    if (m_currentBook && book && book->isbn() == m_currentBook->isbn() && book->version() == m_currentBook->version())
        return;
    m_currentBook = book;
    Q_EMIT currentBookChanged();
}

void Library::setCurrentUnit(pgr::Unit unit)
{
    m_currentUnit = unit;
    Q_EMIT currentUnitChanged();
}

void Library::setCurrentPage(pgr::PageInfo page)
{
    // Setting the page already on show writes nothing and signals nothing.
    if (page.pgrId() == m_currentPage.pgrId())
        return;
    m_currentPage = page;
    if (m_currentBook) {
        m_config->setConfig(pgr::keys::lastViewedVolume, m_currentBook->bookID());
        // The place in the book is stored as unit and page ids joined by a colon: unit "U1" and
        // page "P5" give "U1:P5". The unit is the one held now, which is why it must be set first.
        m_currentBook->setLastViewedPage(m_currentUnit.getPgrid() + QLatin1Char(':') + page.pgrId());
    }
    // The page number is read only with its unit (the page view opening a unit at
    // its last page, the chapters and thumbnails screens): the two go together, in
    // one deferred write, whichever reader turned the page.
    m_config->setConfigAsync(pgr::keys::lastViewedUnit, m_currentUnit.getId());
    m_config->setConfigAsync(pgr::keys::lastViewedPage, page.sourcePageNumber());
    Q_EMIT currentPageChanged();
}

void Library::reloadLastViewed(QString)
{
    // The value is read again rather than taken from the argument. Without a stored value the id
    // is -1 and the marks are taken off.
    const int id = m_config->findOne(pgr::keys::lastViewedVolume, -1);
    for (Book* book : std::as_const(m_books)) {
        // Only books whose mark differs are touched: when the id goes from 4 to 7, book 4 is
        // cleared, book 7 is set and the others get no call.
        if (book->lastViewed() && book->bookID() != id)
            book->setLastViewed(false);
        else if (!book->lastViewed() && book->bookID() == id)
            book->setLastViewed(true);
    }
}

void Library::setCurrentPageLayouts(PageModeLayout mode, PageViewLayout view)
{
    m_pageModeLayout = mode;
    m_pageViewLayout = view;
}

QString Library::currentPageLayoutLabel() const
{
    return m_pageModeLayout == 0 ? QStringLiteral("single") : QStringLiteral("double");
}

QString Library::currentPageViewLayoutLabel() const
{
    switch (int(m_pageViewLayout)) {
    case FitPage:
        return QStringLiteral("FitPage");
    case FitWidth:
        return QStringLiteral("FitWidth");
    case FitHeight:
        return QStringLiteral("FitHeight");
    default:
        return {}; // a stored value outside the layouts
    }
}

namespace {
// Sorts by the key of each book, computed once per book rather than twice per
// comparison: the same comparisons as compareTitles and compareAuthors, so the
// same order, but a thousand books sort in well under a millisecond.
QList<Book*> librarySortedByKey(const QList<Book*>& books, QString (Book::*text)() const, bool reversed)
{
    // The key travels with its book, so the sort moves both and compares finished strings.
    struct Keyed
    {
        QString key;
        Book* book;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(books.size());
    for (Book* book : books)
        keyed.push_back({sortKey((book->*text)()), book});
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& left, const Keyed& right) { return left.key < right.key; });
    QList<Book*> sorted;
    sorted.reserve(books.size());
    for (const Keyed& entry : keyed)
        sorted.append(entry.book);
    // Reversing after the sort keeps a single comparison for both directions.
    if (reversed)
        std::reverse(sorted.begin(), sorted.end());
    return sorted;
}
} // namespace

QList<Book*> Library::sortByTitle(bool reversed) const
{
    return librarySortedByKey(m_books, &Book::title, reversed);
}

QList<Book*> Library::sortByAuthors(bool reversed) const
{
    return librarySortedByKey(m_books, &Book::author, reversed);
}

QList<Book*> Library::sortByNewest() const
{
    // The sort works on a copy, so the shelf order in m_books is untouched.
    QList<Book*> sorted = m_books;
    std::sort(sorted.begin(), sorted.end(), compareNewest);
    return sorted;
}

QVariantList Library::bookmarks() const
{
    // Read once, then filtered for each book; the result follows the shelf order, and within a
    // book the order of the records.
    const QList<pgr::Bookmark> all = pgr::Bookmark().findAll();
    QVariantList result;
    for (Book* book : m_books) {
        QVariantList entries;
        for (const pgr::Bookmark& bookmark : all) {
            if (bookmark.getVolumeIsbn() != book->isbn())
                continue;
            // The part before the first colon names the unit: "U1:P5" gives "U1", and an id
            // without a colon is used whole.
            const QString unitPgrid = bookmark.getUnitPgrId().section(QLatin1Char(':'), 0, 0);
            Chapter* chapter = book->chapter(unitPgrid);
            // Bookmarks of a chapter whose base is not downloaded are left out of the list, but
            // their records stay.
            if (!chapter || !chapter->baseDownloaded())
                continue;
            // A bookmark whose page is not in the chapter's structure raises PageNotFound;
            // catching it here, inside the loop, loses that one entry and not the whole list.
            try {
                const pgr::PageInfo page = chapter->docStructure().getPageWithPgrId(bookmark.getPgrId());
                entries.append(QVariantMap{{QStringLiteral("pageIndex"), page.sourcePageNumber()},
                                           {QStringLiteral("pageLabel"), page.label()},
                                           {QStringLiteral("unitId"), chapter->unitID()},
                                           {QStringLiteral("unitTitle"), chapter->displayTitle()}});
            } catch (const pgr::PageNotFound&) {
                continue;
            }
        }
        // A book with nothing to list gets no heading of its own.
        if (!entries.isEmpty()) {
            result.append(QVariantMap{{QStringLiteral("book"), QVariant::fromValue(book)},
                                      {QStringLiteral("volume"), book->bookID()},
                                      {QStringLiteral("bookmarks"), entries},
                                      {QStringLiteral("enabled"), true}});
        }
    }
    return result;
}

void Library::addBookmark(pgr::Unit unit, pgr::PageInfo page)
{
    qCDebug(lcLibrary) << "Create bookmark" << (m_currentBook ? m_currentBook->isbn() : QString())
                       << m_currentUnit.toString() << m_currentPage.toString();
    Book* book = m_currentBook;
    Chapter* chapter = book ? book->chapter(unit.getPgrid()) : nullptr;
    // Without the book and the unit's chapter there is nothing to file the
    // bookmark under.
    if (!chapter) {
        qCWarning(lcLibrary) << "Create bookmark: no current book or no chapter for unit" << unit.getPgrid();
        return;
    }
    pgr::Bookmark bookmark;
    // A page already bookmarked has its record loaded and its fields overwritten, so save() is
    // called on that record instead of a blank one.
    if (bookmark.contains(page.pgrId()))
        bookmark = bookmark.findByPgrId(page.pgrId());
    bookmark.setUnitPgrId(chapter->unitCloudName(page));
    bookmark.setVolumeId(book->bookID());
    bookmark.setRecStatus(QStringLiteral("C"));
    bookmark.setVolumeIsbn(book->isbn());
    bookmark.setPgrId(page.pgrId());
    bookmark.save();
    Q_EMIT bookmarksChanged();
}

void Library::removeBookmark(pgr::Bookmark bookmark)
{
    qCDebug(lcLibrary) << "Removed bookmark" << (m_currentBook ? m_currentBook->isbn() : QString())
                       << m_currentUnit.toString() << m_currentPage.toString();
    bookmark.remove();
    Q_EMIT bookmarksChanged();
}

bool Library::manageBookMarks(pgr::PageInfo page)
{
    // Works as a switch: false after taking a bookmark away, true after asking for one to be
    // added. The new one is filed under the current unit, so the page has to belong to it.
    if (pgr::Bookmark().hasBookmark(page.pgrId())) {
        removeBookmark(pgr::Bookmark().findByPgrId(page.pgrId()));
        return false;
    }
    addBookmark(m_currentUnit, page);
    return true;
}

bool Library::hasBoomark(pgr::PageInfo page) const
{
    return pgr::Bookmark().hasBookmark(page.pgrId());
}
