#pragma once

// Canned answers of the analytics service and of the report service for the
// stand-in server, as the services answer them: the configuration GET
// "api/config" (analytics on, the usual thresholds, the categories "Base" and
// "Analytics"), the batch upload POST "api/collect" (accepted: 200 with a small
// JSON object) and the PUT of a report
// document to "report/<id>" below the API's base (the API client's base ends in a
// "/", so the program's address holds "//report/"): 200 with an empty object.
//
//     StandInServer analytics;
//     installAnalyticsRoutes(analytics);                  // "/api/config", "/api/collect"
//     analytics.answer("POST", "/api/collect", CannedAnswer::empty(500)); // a test's own
//     StandInServer api;
//     installReportRoutes(api);                           // "/api/v5/**report/**"

#include "tests/support/standinserver.h"

namespace pgr::test {

namespace standinanalytics {
// The answer of an accepted batch.
QJsonObject accepted();
// The service's configuration reply: analytics on, the given categories.
QJsonObject config(const QStringList& categories = {QStringLiteral("Base"), QStringLiteral("Analytics")});
// A configuration reply whose thresholds are whole numbers out of any sensible
// range (zero, negative, past an int), with analytics on and the usual categories.
QJsonObject configOutOfRange();
// Every category of event the program records.
QStringList allCategories();
// The path pattern of the report documents below `base`.
QString reportPattern(const QString& base = QStringLiteral("/api/v5/"));
} // namespace standinanalytics

// Installs the analytics service's answers on `server`, below `base`.
void installAnalyticsRoutes(StandInServer& server, const QString& base = QStringLiteral("/"));
// Installs the report service's answer (PUT of a report document) below `base`.
void installReportRoutes(StandInServer& server, const QString& base = QStringLiteral("/api/v5/"));

} // namespace pgr::test
