// The signed-in user's book list: the books changed since "booksLastSync".
#include "account/apiv5manager.h"

#include "foundation/pgconfig.h"
#include "foundation/settingskeys.h"

#include <QDebug>

void ApiV5Manager::downloadBooks()
{
    qInfo() << "Start downloading books...";
    startTiming(Family::Books, QStringLiteral("api/v5/books/ timer"));
    m_booksTimestamp = pgr::PgConfig::getInstance()->findOne(pgr::keys::booksLastSync, 0);
    QNetworkReply* reply = send("GET", generateRequest(QStringLiteral("books"), true, m_booksTimestamp));
    connect(reply, &QNetworkReply::errorOccurred, this, &ApiV5Manager::booksError);
}

void ApiV5Manager::parseBooks(const QVariantMap& map)
{
    m_bookList.clear();
    const QVariantList books = map.value(QStringLiteral("books")).toList();
    for (const QVariant& element : books) {
        BookInfo info = BookInfo::fromMap(element.toMap());
        info.api = this;
        m_bookList.append(info);
    }
    m_booksTimestamp = map.value(QStringLiteral("timestamp")).toInt();
    pgr::PgConfig::getInstance()->setConfig(pgr::keys::booksLastSync, m_booksTimestamp);
    Q_EMIT booksChanged();
}
