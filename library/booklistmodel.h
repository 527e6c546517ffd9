#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

class Book;
class Library;

// The bookshelf: the library's books in the chosen order, filtered by tab (main
// filter), subjects and search text, with the last viewed book in a header row
// above the grid when the shelf is unfiltered.
class BookListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(bool booksOrderEnabled READ getBooksOrderEnabled NOTIFY booksOrderEnabledChanged)
    Q_PROPERTY(QString mainFilter READ getMainFilter WRITE setMainFilter NOTIFY mainFilterChanged)
    Q_PROPERTY(QString topicFilter READ getTopicFilter NOTIFY topicFilterChanged)
    Q_PROPERTY(QString searchFilter READ getStringFilter WRITE setStringFilter NOTIFY searchFilterChanged)
    Q_PROPERTY(Book* lastBook READ lastBook NOTIFY lastBookChanged)
    Q_PROPERTY(int booksOrder READ booksOrder NOTIFY booksOrderChanged)
    Q_PROPERTY(QList<QObject*> newbooks READ newbooks NOTIFY newbooksChanged)
    // Counts every change of the rows and of their books: a card that a view keeps for
    // another row reads its book again by it (bookAt), since the books of a rebuilt
    // library are new objects, one of which may take the very address a card held.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    enum Roles { BookRole = Qt::UserRole + 1 };

    // `library` defaults to Globals::library.
    explicit BookListModel(QObject* parent = nullptr, Library* library = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QList<Book*> setupOrder(int code) const;
    bool checkMainFilter(Book* book) const;
    bool checkTopicFilter(Book* book) const;
    QString getTopicFilter() const;
    QString getMainFilter() const { return m_mainFilter; }
    QString getStringFilter() const { return m_searchText; }
    void setMainFilter(QString const& value);
    void setStringFilter(QString const& text);
    QMap<QString, QVariant> getTopicsFilterList() const;
    Book* lastBook() const;
    QList<QObject*> newbooks() const;
    int booksOrder() const { return m_booksOrder; }
    // The search delay, 500 ms; tests shorten it.
    void setSearchDelay(int ms) { m_searchDelay = ms; }

    Q_INVOKABLE void orderBy(int query);
    // The book of `row`; null outside the rows.
    Q_INVOKABLE Book* bookAt(int row) const;
    int revision() const { return m_revision; }

public Q_SLOTS:
    bool getBooksOrderEnabled() const { return m_booksOrderEnabled; }
    void applyFilter(QString text);
    void reset();
    void setup();
    void on_topicFilterChanged(QStringList list);
    void refreshChangedDataInModel();
    void applyFilter();

Q_SIGNALS:
    void booksOrderChanged();
    void booksOrderEnabledChanged();
    void mainFilterChanged();
    void topicFilterChanged();
    void searchFilterChanged();
    void lastBookChanged();
    void newbooksChanged();
    void revisionChanged();
    void startSearch();
    void endSearch();
    void searchFilterChanged(QString text);

private:
    // A book's title and author as the search compares them, kept with the texts
    // they were made from so that a changed title is folded again.
    struct SearchTexts
    {
        QString title, author;
        QString foldedTitle, foldedAuthor;
    };
    const SearchTexts& searchTexts(Book* book);
    void showRows(const QList<Book*>& next);

    bool matchesWord(Book* book, const QString& word, const QString& title, const QString& author,
                     const QString& code, const QString& related, bool developer) const;

    Library* m_library = nullptr;
    int m_revision = 0;
    QList<Book*> m_rows;
    QList<Book*> m_ordered;
    QList<Book*> m_header;
    QHash<const Book*, SearchTexts> m_searchTexts;
    QString m_mainFilter{QStringLiteral("all")};
    QString m_searchText;
    QStringList m_subjects;
    bool m_booksOrderEnabled = true;
    QTimer* m_searchTimer = nullptr;
    int m_searchDelay = 500;
    int m_booksOrder = 4;
};
