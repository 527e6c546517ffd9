/*
 * Presents the library's books as a flat list, sorted, filtered and searched. setup() fetches the
 * sorted books into m_ordered; applyFilter() then splits them into the header, which takes the
 * last viewed book, and the visible rows, which showRows() brings up to date step by step. A
 * change of order or of the library needs both stages, while a change of filter or search text
 * needs just the second. The rows are plain pointers to books held by the library, so its
 * booksChanged signal must lead to a refresh.
 */
#include "library/booklistmodel.h"

#include "content/volumeparser.h"
#include "foundation/developermode.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "foundation/settingskeys.h"
#include "foundation/texthelpers.h"
#include "library/book.h"
#include "library/library.h"
#include "library/librarylog.h"

#include <QDebug>
#include <QSet>

#include <algorithm>

namespace {
const QString kAllSubjects = QString::fromUtf8(pgr::keys::allTopics);
const QChar kStraight(0x0027);
const QChar kCurly(0x2019);

// The same folding serves titles and authors, so that letter case and outer blanks do not affect a
// match. The typed text goes through equivalent steps in applyFilter().
QString folded(const QString& text)
{
    return normalizeForSearch(text.trimmed().toLower());
}
} // namespace

// The stored filter, subjects and order are read before setup() and applyFilter(), which depend on
// them. The library may still be null: the model is then empty and not connected. An order setting
// that is not a number reads as 0, which sorts by title.
BookListModel::BookListModel(QObject* parent, Library* library)
    : QAbstractListModel(parent), m_library(library ? library : Globals::library)
{
    pgr::PgConfig* config = pgr::PgConfig::getInstance();
    m_mainFilter = config->findOne(pgr::keys::bookshelfMainFilter, pgr::keys::bookshelfMainFilterDefault);
    m_subjects = config->findOne(pgr::keys::bookshelfTopics, kAllSubjects).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    m_booksOrder = config->findOne(pgr::keys::bookshelfOrderedBy, pgr::keys::bookshelfOrderedByDefault).toInt();
    setup();
    applyFilter(m_searchText);
    if (m_library)
        connect(m_library, &Library::booksChanged, this, &BookListModel::refreshChangedDataInModel);
}

int BookListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is one of the rows, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant BookListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    Book* book = m_rows.at(index.row());
    if (role == BookRole)
        return QVariant::fromValue(book);
    if (role == Qt::DisplayRole)
        return book->title();
    return {};
}

// For callers that hold a bare row number. A row out of range gives null instead of failing.
Book* BookListModel::bookAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : nullptr;
}

QHash<int, QByteArray> BookListModel::roleNames() const
{
    // The view reads the role by its name; the display role keeps the text that
    // generic item views expect.
    return {{BookRole, "book"}};
}

QList<Book*> BookListModel::setupOrder(int code) const
{
    if (!m_library)
        return {};
    switch (code) {
    case 0:
        return m_library->sortByTitle(false);
    case 1:
        return m_library->sortByTitle(true);
    case 2:
        return m_library->sortByAuthors(false);
    case 3:
        return m_library->sortByAuthors(true);
    case 4:
        return m_library->sortByNewest();
    default:
        // An unknown code falls back to the library's own order.
        return m_library->books();
    }
}

void BookListModel::setup()
{
    // Replaces the sorted list but not the visible rows, so callers follow it with applyFilter()
    // when the view should show the result.
    m_ordered = setupOrder(m_booksOrder);
    // After a rebuild of the library the old books' search texts are of no use.
    m_searchTexts.clear();
}

void BookListModel::orderBy(int query)
{
    m_booksOrder = query;
    pgr::PgConfig::getInstance()->setConfig(pgr::keys::bookshelfOrderedBy, QString::number(query));
    qCInfo(lcLibrary) << "library ordered by: " << query;
    m_ordered = setupOrder(query);
    // Runs again with the current search text. The same books stay visible, so showRows() can move
    // rows instead of rebuilding them.
    applyFilter(m_searchText);
    Q_EMIT booksOrderChanged();
}

bool BookListModel::checkMainFilter(Book* book) const
{
    if (m_mainFilter == QLatin1String("all"))
        return true;
    if (m_mainFilter == QLatin1String("favorites"))
        return book->favorite();
    if (m_mainFilter == QLatin1String("downloaded"))
        return book->ready();
    // Previews are left out even when they have teacher resources.
    if (m_mainFilter == QLatin1String("adopted"))
        return book->hasTeacherResources() && !book->isPreview();
    return false;
}

void BookListModel::setMainFilter(QString const& value)
{
    m_mainFilter = value;
    qCDebug(lcLibrary) << "--> mainFilter" << value;
    static const QStringList known{QStringLiteral("all"), QStringLiteral("downloaded"), QStringLiteral("favorites"),
                                   QStringLiteral("adopted")};
    // Just the four names that checkMainFilter() tests are saved and applied.
    if (known.contains(value)) {
        pgr::PgConfig::getInstance()->setConfig(pgr::keys::bookshelfMainFilter, value);
        applyFilter(m_searchText);
        qCDebug(lcLibrary) << "MainFilter:" << value << m_searchText << m_rows.size();
    }
    Q_EMIT mainFilterChanged();
}

bool BookListModel::checkTopicFilter(Book* book) const
{
    // Subjects are stored as "topic!level", so a book with topic "Storia" and level "2" is looked
    // up as "Storia!2". An empty selection lets the book through, as does the entry for all
    // subjects.
    const QString key = book->topic() + QLatin1Char('!') + book->level();
    return m_subjects.isEmpty() || m_subjects.contains(key) || m_subjects.contains(kAllSubjects);
}

void BookListModel::on_topicFilterChanged(QStringList list)
{
    m_subjects = list;
    // Filters again with the text already typed; the selection is not written to the settings
    // here.
    applyFilter(m_searchText);
    Q_EMIT topicFilterChanged();
}

QString BookListModel::getTopicFilter() const
{
    QStringList names;
    // Takes the part before the mark: "Storia!2" and "Arte!1" give "Storia, Arte".
    for (const QString& entry : m_subjects)
        names.append(entry.section(QLatin1Char('!'), 0, 0));
    return names.join(QStringLiteral(", "));
}

// Groups the topics by level for display: "Storia!2", "Arte!2" and "Storia!1" give "2" with two
// topics and "1" with one. The inner loop gathers a whole level at its first entry, so later
// entries of that level are skipped. Entries without a level are left out.
QMap<QString, QVariant> BookListModel::getTopicsFilterList() const
{
    QMap<QString, QVariant> map;
    for (const QString& entry : m_subjects) {
        const QStringList pieces = entry.split(QLatin1Char('!'));
        if (pieces.size() < 2 || map.contains(pieces.at(1)))
            continue;
        const QString level = pieces.at(1);
        QString key = level;
        QList<QVariant> topics;
        for (const QString& other : m_subjects) {
            const QStringList parts = other.split(QLatin1Char('!'));
            if (parts.size() < 2 || parts.at(1) != level)
                continue;
            qCDebug(lcLibrary) << "topics" << parts.at(0);
            topics.append(parts.at(0));
            // A topic for all subjects replaces the level as the key and ends the gathering for
            // that level.
            if (parts.at(0).contains(QLatin1String("Tutte le materie"))) {
                key = QStringLiteral("Tutte le materie");
                break;
            }
        }
        map.insert(key, topics);
    }
    return map;
}

void BookListModel::setStringFilter(QString const& text)
{
    if (text == m_searchText)
        return;
    // A search starts at the third character.
    if (text.size() <= 2 && m_searchText.isEmpty())
        return;
    m_searchText = text;
    if (!m_searchTimer) {
        m_searchTimer = new QTimer(this);
        m_searchTimer->setSingleShot(true);
        connect(m_searchTimer, &QTimer::timeout, this, [this] {
            Q_EMIT searchFilterChanged(m_searchText);
            qCInfo(lcLibrary) << "User search for: " << m_searchText;
            applyFilter();
        });
    }
    // Starting a running timer begins its wait again, so a burst of keystrokes leads to one search
    // after the last of them. The timeout reads m_searchText, which holds the newest text by then.
    m_searchTimer->start(m_searchDelay);
}

void BookListModel::applyFilter()
{
    // A book that is still the last viewed leaves the header before the overload below takes its
    // "before" list. When it enters the header again the two lists differ, and the header's
    // signals go out even for the same book.
    m_header.erase(std::remove_if(m_header.begin(), m_header.end(), [](Book* b) { return b->lastViewed(); }),
                   m_header.end());
    Q_EMIT searchFilterChanged();
    applyFilter(m_searchText);
}

bool BookListModel::matchesWord(Book* book, const QString& word, const QString& title, const QString& author,
                                const QString& code, const QString& related, bool developer) const
{
    if (developer) {
        const QStringList pieces = word.split(QLatin1Char(':'));
        // In developer mode "volume:" followed by at least three characters searches the tags of
        // the book's description. A shorter one falls through to the ordinary text match.
        if (word.startsWith(QLatin1String("volume:")) && pieces.value(1).size() > 2) {
            try {
                pgr::VolumeParser parser(pgr::Volume().findByIsbn(book->isbn()).value(0));
                return parser.searchTag(pieces.value(1));
            } catch (...) {
                qCDebug(lcLibrary) << book->isbn() << " not found";
                // A book whose description cannot be read stays in the results.
                return true;
            }
        }
        if (word.startsWith(QLatin1String("version:")) && !pieces.value(1).isEmpty()) {
            bool ok = false;
            const float wanted = pieces.value(1).toFloat(&ok);
            // While the number is incomplete or not a number, the word excludes no book.
            if (!ok)
                return true;
            qCDebug(lcLibrary) << "Version check for :" << book->isbn() << book->version() << wanted;
            // Both sides are compared as float. The typed 4.1 is a float, and its value differs
            // from the double 4.1, so comparing with the raw version would miss it.
            return float(book->version()) == wanted;
        }
    }
    // A code is searched from three characters on, since one or two digits would match nearly any
    // ISBN.
    return title.contains(word) || author.contains(word) || (word.size() >= 3 && code.contains(word)) ||
           related.contains(word);
}

const BookListModel::SearchTexts& BookListModel::searchTexts(Book* book)
{
    const QString title = book->title();
    const QString author = book->author();
    // Folding is repeated for a book when its title or author has changed since the entry was
    // made. The returned reference points into the cache, so use it before a call for another book
    // adds an entry.
    auto it = m_searchTexts.find(book);
    if (it == m_searchTexts.end() || it->title != title || it->author != author)
        it = m_searchTexts.insert(book, {title, author, folded(title), folded(author)});
    return *it;
}

void BookListModel::applyFilter(QString text)
{
    Q_EMIT startSearch();
    QString s = text.trimmed().toLower();
    const bool straight = s.contains(kStraight);
    const bool curly = s.contains(kCurly);
    QStringList before;
    for (Book* b : std::as_const(m_header))
        before.append(b->isbn());
    m_header.clear();
    s = normalizeForSearch(s);
    // The hidden publisher's books are those whose number, written out, is the
    // setting's text: only a plain decimal number can hide any.
    const QString incorrectPublisher =
        pgr::PgConfig::getInstance()->findOne(pgr::keys::publisherAccountIncorrect, QString());
    bool hidesPublisher = false;
    const int hiddenPublisher = incorrectPublisher.toInt(&hidesPublisher);
    // Writing the number out again rejects other spellings: "7" hides publisher 7, while "07" and
    // an empty setting hide none.
    hidesPublisher = hidesPublisher && QString::number(hiddenPublisher) == incorrectPublisher;
    const bool developer = pgr::DeveloperMode::getInstance()->isModeEnabled();
    if (straight)
        s.replace(kStraight, kCurly);
    // A doubled blank yields an empty word. Each title contains the empty text, so such a word
    // excludes nothing.
    const QStringList words = s.split(QLatin1Char(' '));
    // The last viewed book gets its separate place in the unfiltered view alone. With a search or
    // filter active it has to compete as an ordinary row.
    const bool headerRow =
        m_subjects.contains(kAllSubjects) && m_mainFilter == QLatin1String("all") && s.isEmpty() && !Globals::dvdMode;
    const bool allSubjects = m_subjects.isEmpty() || m_subjects.contains(kAllSubjects);

    QList<Book*> rows;
    rows.reserve(m_ordered.size());
    for (Book* book : std::as_const(m_ordered)) {
        if (headerRow && book->lastViewed()) {
            if (!m_header.contains(book))
                m_header.prepend(book);
            // Skipping the rest keeps the book from appearing both in the header and in the rows.
            continue;
        }
        if (hidesPublisher && book->publisherID() == hiddenPublisher)
            continue;
        if (!checkMainFilter(book) || (!allSubjects && !checkTopicFilter(book)))
            continue;
        // Folded texts are needed for a search alone, so a plain filter change does not build
        // them.
        if (!s.isEmpty()) {
            const SearchTexts& texts = searchTexts(book);
            QString title = texts.foldedTitle;
            QString author = texts.foldedAuthor;
            if (curly) {
                title.replace(kStraight, kCurly);
                author.replace(kStraight, kCurly);
            }
            // The plus-book ISBN takes precedence; the book's own ISBN is searched when there is
            // none.
            QString code = book->plusBookIsbn().trimmed().toLower();
            if (code.isEmpty())
                code = book->isbn().trimmed().toLower();
            const QString related = book->getRelatedIsbns();
            // The words may match in different fields, but each must match somewhere: one can hit
            // the title and another the author.
            const bool matches = std::all_of(words.cbegin(), words.cend(), [&](const QString& word) {
                return matchesWord(book, word, title, author, code, related, developer);
            });
            if (!matches)
                continue;
        }
        rows.append(book);
    }
    showRows(rows);

    QStringList after;
    for (Book* b : std::as_const(m_header))
        after.append(b->isbn());
    // Sorted so that a mere change of order in the header does not count as a change of its books.
    before.sort();
    after.sort();
    if (before != after) {
        Q_EMIT lastBookChanged();
        Q_EMIT newbooksChanged();
    }
    ++m_revision;
    Q_EMIT revisionChanged();
    Q_EMIT endSearch();
    Q_EMIT mainFilterChanged();
}

// Brings the rows to `next` by removing the books that leave, reordering those
// that stay and inserting those that come, so that a view keeps the items of the
// books it already shows instead of building every one again after a reset.
void BookListModel::showRows(const QList<Book*>& next)
{
    const QSet<Book*> wanted(next.cbegin(), next.cend());
    if (wanted.size() != next.size()) {
        // The library lists each book once; should a book come twice, the steps
        // below cannot tell its rows apart.
        beginResetModel();
        m_rows = next;
        endResetModel();
        return;
    }

    // Removals, from the last row up, a run of neighbours at a time.
    for (qsizetype last = m_rows.size() - 1; last >= 0;) {
        if (wanted.contains(m_rows.at(last))) {
            --last;
            continue;
        }
        // With rows A B C D E and A and E wanted, the run found is 1 to 3 and goes in one step.
        // Working upwards leaves the numbers of the rows still to be checked valid.
        qsizetype first = last;
        while (first > 0 && !wanted.contains(m_rows.at(first - 1)))
            --first;
        beginRemoveRows(QModelIndex(), int(first), int(last));
        m_rows.remove(first, last - first + 1);
        endRemoveRows();
        last = first - 1;
    }

    // The books that stay, in their new order (a new sort order or a changed title).
    const QSet<Book*> kept(m_rows.cbegin(), m_rows.cend());
    QList<Book*> reordered;
    reordered.reserve(m_rows.size());
    for (Book* book : next) {
        if (kept.contains(book))
            reordered.append(book);
    }
    // std::equal, not QList's ==: that hands memcmp the null data of an empty list.
    if (!std::equal(reordered.cbegin(), reordered.cend(), m_rows.cbegin(), m_rows.cend())) {
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        QHash<Book*, int> rowOf;
        rowOf.reserve(reordered.size());
        for (int row = 0; row < reordered.size(); ++row)
            rowOf.insert(reordered.at(row), row);
        // Selections and other persistent indexes must follow their books. Their old rows are
        // looked up in m_rows, so the new list is assigned after `to` is complete.
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex& index : from)
            to.append(this->index(rowOf.value(m_rows.at(index.row()))));
        m_rows = reordered;
        changePersistentIndexList(from, to);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    // Insertions: the rows now hold the books of `next` that stay, in its order,
    // so each run of books that come goes in where `next` has it.
    for (qsizetype row = 0; row < next.size();) {
        if (row < m_rows.size() && m_rows.at(row) == next.at(row)) {
            ++row;
            continue;
        }
        // The book at `row` is a newcomer: the rows before it already agree with `next`, so a
        // staying book would have matched here. With rows A D and next A B C D, the run is 1 to 2.
        qsizetype last = row;
        while (last + 1 < next.size() && !kept.contains(next.at(last + 1)))
            ++last;
        beginInsertRows(QModelIndex(), int(row), int(last));
        // Makes room for the whole run with one shift. The null entries are overwritten before
        // endInsertRows(), so a view does not read them.
        m_rows.insert(row, last - row + 1, nullptr);
        std::copy(next.cbegin() + row, next.cbegin() + last + 1, m_rows.begin() + row);
        endInsertRows();
        row = last + 1;
    }
}

void BookListModel::refreshChangedDataInModel()
{
    setup();
    applyFilter();
    // A book that keeps its row may have new values, which the row changes do not tell a view;
    // this makes it read the visible rows again.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
    ++m_revision;
    Q_EMIT revisionChanged();
}

void BookListModel::reset()
{
    m_searchText.clear();
    Q_EMIT searchFilterChanged();
    // Takes the rows out singly, with the model's notices around each removal. The sorted list is
    // renewed afterwards, and the rows stay empty until a filter is next applied.
    while (!m_rows.isEmpty()) {
        beginRemoveRows(QModelIndex(), 0, 0);
        m_rows.removeFirst();
        endRemoveRows();
    }
    setup();
}

Book* BookListModel::lastBook() const
{
    // Searches the whole sorted list, so the book is found even when a filter hides it. Null when
    // no book is marked.
    for (Book* b : m_ordered) {
        if (b->lastViewed())
            return b;
    }
    return nullptr;
}

// Returns the header's books as filled by the latest applyFilter(); empty while a search or filter
// is active.
QList<QObject*> BookListModel::newbooks() const
{
    QList<QObject*> list;
    for (Book* b : m_header)
        list.append(b);
    return list;
}
