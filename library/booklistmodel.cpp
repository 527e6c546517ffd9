#include "library/booklistmodel.h"

#include "content/volumeparser.h"
#include "foundation/developermode.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "foundation/settingskeys.h"
#include "foundation/texthelpers.h"
#include "library/book.h"
#include "library/library.h"

#include <QDebug>

namespace {
const QString kAllSubjects = QString::fromUtf8(pgr::keys::allTopics);
const QChar kStraight(0x0027);
const QChar kCurly(0x2019);

QString folded(const QString& text)
{
    return normalizeForSearch(text.trimmed().toLower());
}
} // namespace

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
        return m_library->books();
    }
}

void BookListModel::setup()
{
    m_ordered = setupOrder(m_booksOrder);
}

void BookListModel::orderBy(int query)
{
    m_booksOrder = query;
    pgr::PgConfig::getInstance()->setConfig(pgr::keys::bookshelfOrderedBy, QString::number(query));
    qInfo() << "library ordered by: " << query;
    m_ordered = setupOrder(query);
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
    if (m_mainFilter == QLatin1String("adopted"))
        return book->hasTeacherResources() && !book->isPreview();
    return false;
}

void BookListModel::setMainFilter(QString const& value)
{
    m_mainFilter = value;
    qDebug() << "--> mainFilter" << value;
    static const QStringList known{QStringLiteral("all"), QStringLiteral("downloaded"), QStringLiteral("favorites"),
                                   QStringLiteral("adopted")};
    if (known.contains(value)) {
        pgr::PgConfig::getInstance()->setConfig(pgr::keys::bookshelfMainFilter, value);
        applyFilter(m_searchText);
        qDebug() << "MainFilter:" << value << m_searchText << m_rows.size();
    }
    Q_EMIT mainFilterChanged();
}

bool BookListModel::checkTopicFilter(Book* book) const
{
    const QString key = book->topic() + QLatin1Char('!') + book->level();
    return m_subjects.isEmpty() || m_subjects.contains(key) || m_subjects.contains(kAllSubjects);
}

void BookListModel::on_topicFilterChanged(QStringList list)
{
    m_subjects = list;
    applyFilter(m_searchText);
    Q_EMIT topicFilterChanged();
}

QString BookListModel::getTopicFilter() const
{
    QStringList names;
    for (const QString& entry : m_subjects)
        names.append(entry.section(QLatin1Char('!'), 0, 0));
    return names.join(QStringLiteral(", "));
}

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
            qDebug() << "topics" << parts.at(0);
            topics.append(parts.at(0));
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
            qInfo() << "User search for: " << m_searchText;
            applyFilter();
        });
    }
    m_searchTimer->start(m_searchDelay);
}

void BookListModel::applyFilter()
{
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
        if (word.startsWith(QLatin1String("volume:")) && pieces.value(1).size() > 2) {
            try {
                pgr::VolumeParser parser(pgr::Volume().findByIsbn(book->isbn()).value(0));
                return parser.searchTag(pieces.value(1));
            } catch (...) {
                qDebug() << book->isbn() << " not found";
                return true;
            }
        }
        if (word.startsWith(QLatin1String("version:")) && !pieces.value(1).isEmpty()) {
            bool ok = false;
            const float wanted = pieces.value(1).toFloat(&ok);
            if (!ok)
                return true;
            qDebug() << "Version check for :" << book->isbn() << book->version() << wanted;
            return float(book->version()) == wanted;
        }
    }
    return title.contains(word) || author.contains(word) || (word.size() >= 3 && code.contains(word)) ||
           related.contains(word);
}

void BookListModel::applyFilter(QString text)
{
    beginResetModel();
    Q_EMIT startSearch();
    const QList<Book*> ordered = m_ordered;
    QString s = text.trimmed().toLower();
    const bool straight = s.contains(kStraight);
    const bool curly = s.contains(kCurly);
    m_rows.clear();
    QStringList before;
    for (Book* b : std::as_const(m_header))
        before.append(b->isbn());
    m_header.clear();
    s = normalizeForSearch(s);
    const QString incorrectPublisher =
        pgr::PgConfig::getInstance()->findOne(pgr::keys::publisherAccountIncorrect, QString());
    const bool developer = pgr::DeveloperMode::getInstance()->isModeEnabled();
    if (straight)
        s.replace(kStraight, kCurly);
    const QStringList words = s.split(QLatin1Char(' '));

    for (Book* book : ordered) {
        if (m_subjects.contains(kAllSubjects) && m_mainFilter == QLatin1String("all") && s.isEmpty() &&
            !Globals::dvdMode && book->lastViewed()) {
            if (!m_header.contains(book))
                m_header.prepend(book);
            continue;
        }
        QString title = folded(book->title());
        QString author = folded(book->author());
        if (curly) {
            title.replace(kStraight, kCurly);
            author.replace(kStraight, kCurly);
        }
        QString code = book->plusBookIsbn().trimmed().toLower();
        if (code.isEmpty())
            code = book->isbn().trimmed().toLower();
        const QString related = book->getRelatedIsbns();
        const bool matches = std::all_of(words.cbegin(), words.cend(), [&](const QString& word) {
            return matchesWord(book, word, title, author, code, related, developer);
        });
        if (!incorrectPublisher.isEmpty() && incorrectPublisher == QString::number(book->publisherID()))
            continue;
        if ((matches || s.isEmpty()) && checkMainFilter(book) && checkTopicFilter(book))
            m_rows.append(book);
    }

    QStringList after;
    for (Book* b : std::as_const(m_header))
        after.append(b->isbn());
    before.sort();
    after.sort();
    if (before != after) {
        Q_EMIT lastBookChanged();
        Q_EMIT newbooksChanged();
    }
    endResetModel();
    Q_EMIT endSearch();
    Q_EMIT mainFilterChanged();
}

void BookListModel::refreshChangedDataInModel()
{
    setup();
    applyFilter();
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
}

void BookListModel::reset()
{
    m_searchText.clear();
    Q_EMIT searchFilterChanged();
    while (!m_rows.isEmpty()) {
        beginRemoveRows(QModelIndex(), 0, 0);
        m_rows.removeFirst();
        endRemoveRows();
    }
    setup();
}

Book* BookListModel::lastBook() const
{
    for (Book* b : m_ordered) {
        if (b->lastViewed())
            return b;
    }
    return nullptr;
}

QList<QObject*> BookListModel::newbooks() const
{
    QList<QObject*> list;
    for (Book* b : m_header)
        list.append(b);
    return list;
}
