#include "tests/support/standinanalytics.h"

#include <QJsonArray>

namespace pgr::test {

QJsonObject standinanalytics::accepted()
{
    return QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}};
}

QJsonObject standinanalytics::config(const QStringList& categories)
{
    // "analytics" is the text "true", not a JSON boolean, while the thresholds are numbers.
    return QJsonObject{{QStringLiteral("analytics"), QStringLiteral("true")},
                       {QStringLiteral("cache_max_life"), 172800},
                       {QStringLiteral("cache_max_events"), 1000},
                       {QStringLiteral("cache_min_events"), 100},
                       {QStringLiteral("cacheFreeUpRows"), 100},
                       {QStringLiteral("post_max_events"), 100},
                       {QStringLiteral("categories"), QJsonArray::fromStringList(categories)}};
}

QJsonObject standinanalytics::configOutOfRange()
{
    // insert() replaces the value of an existing key, so "analytics" and "categories" stay as
    // config() gave them. 4294967296 is 2 to the power 32 and 3000000000 lies above 2147483647, so
    // neither fits a 32-bit int.
    QJsonObject reply = config();
    reply.insert(QStringLiteral("cache_max_life"), 4294967296.0);
    reply.insert(QStringLiteral("cache_max_events"), 0);
    reply.insert(QStringLiteral("cache_min_events"), -5);
    reply.insert(QStringLiteral("cacheFreeUpRows"), 3000000000.0);
    reply.insert(QStringLiteral("post_max_events"), -1);
    return reply;
}

QStringList standinanalytics::allCategories()
{
    return {QStringLiteral("Base"),          QStringLiteral("Analytics"), QStringLiteral("Cloud"),
            QStringLiteral("Navigation"),    QStringLiteral("UserInterface"), QStringLiteral("Resources"),
            QStringLiteral("Tools")};
}

QString standinanalytics::reportPattern(const QString& base)
{
    return base + QStringLiteral("**report/**");
}

void installAnalyticsRoutes(StandInServer& server, const QString& base)
{
    server.answer("GET", base + QStringLiteral("api/config"), CannedAnswer::json(standinanalytics::config()));
    server.answer("POST", base + QStringLiteral("api/collect"), CannedAnswer::json(standinanalytics::accepted()));
}

void installReportRoutes(StandInServer& server, const QString& base)
{
    server.answer("PUT", standinanalytics::reportPattern(base), CannedAnswer::json(QJsonObject()));
}

} // namespace pgr::test
