#include "tests/support/standinanalytics.h"

namespace pgr::test {

QJsonObject standinanalytics::accepted()
{
    return QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}};
}

QString standinanalytics::reportPattern(const QString& base)
{
    return base + QStringLiteral("**report/**");
}

void installAnalyticsRoutes(StandInServer& server, const QString& base)
{
    server.answer("POST", base + QStringLiteral("api/collect"), CannedAnswer::json(standinanalytics::accepted()));
}

void installReportRoutes(StandInServer& server, const QString& base)
{
    server.answer("PUT", standinanalytics::reportPattern(base), CannedAnswer::json(QJsonObject()));
}

} // namespace pgr::test
