// The signed-in user's book list: the books changed since "booksLastSync".
#include "account/accountlog.h"
#include "account/apiv5manager.h"

#include "foundation/pgconfig.h"
#include "foundation/settingskeys.h"

#include <QDebug>
#include <QSet>

void ApiV5Manager::downloadBooks()
{
    qCInfo(lcAccount) << "Start downloading books...";
    startTiming(Family::Books, QStringLiteral("api/v5/books/ timer"));
    m_booksTimestamp = pgr::PgConfig::getInstance()->findOne(pgr::keys::booksLastSync, 0);
    // A failure comes back through networkRequestFinished as booksError.
    send("GET", generateRequest(QStringLiteral("books"), true, m_booksTimestamp));
}

void ApiV5Manager::parseBooks(const QVariantMap& map)
{
    m_bookList.clear();
    const QVariantList books = map.value(QStringLiteral("books")).toList();
    // A book listed more than once is taken once, as first listed: each entry
    // would import it again.
    QSet<QString> listed;
    QSet<QString> repeated;
    for (const QVariant& element : books) {
        BookInfo info = BookInfo::fromMap(element.toMap());
        if (listed.contains(info.isbn)) {
            if (!repeated.contains(info.isbn))
                qCWarning(lcAccount) << "books: book" << info.isbn << "listed more than once, taken once";
            repeated.insert(info.isbn);
            continue;
        }
        listed.insert(info.isbn);
        info.api = this;
        m_bookList.append(info);
    }
    m_booksTimestamp = map.value(QStringLiteral("timestamp")).toInt();
    pgr::PgConfig::getInstance()->setConfig(pgr::keys::booksLastSync, m_booksTimestamp);
    Q_EMIT booksChanged();
}
