#pragma once

// A site of somebody else for the stand-in server: where a link or a script of a
// page of a local web app may lead it.
//
//     installForeignSite(site);
//     ... the page's top frame goes to site.url(standinforeign::probePath) ...
//     site.count(standinforeign::reportPath)                     // the probe loaded
//     site.last(standinforeign::reportPath).queryItem("objects") // what it reached
//
// - probePath: a page that, once loaded, asks the web channel its view offers it (if
//   any) for the native objects published there and reports their names to
//   reportPath, as the query item "objects" (sorted, comma-separated; empty when it
//   reached none).
//
// ForeignSite::isRefusedBy (tests/support/foreignvisit.h) leads a page there and waits.

#include "tests/support/standinserver.h"

#include <QString>

namespace pgr::test {

namespace standinforeign {
inline const QString probePath = QStringLiteral("/altro-sito/index.html");
inline const QString reportPath = QStringLiteral("/altro-sito/report");
} // namespace standinforeign

void installForeignSite(StandInServer& server);

} // namespace pgr::test
