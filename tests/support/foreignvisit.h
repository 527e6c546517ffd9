#pragma once

#include "tests/support/standinforeign.h"
#include "web/appfolder.h"
#include "web/jsinjector.h"

#include <QDebug>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QTest>
#include <QWebEnginePage>

namespace pgr::test {

// The foreign site (standinforeign.h) on a stand-in server of its own.
class ForeignSite
{
public:
    ForeignSite() { installForeignSite(server); }

    // Leads the page's top frame to the site's probe as a script of the page may
    // (top.location) and waits until the page's fence refused to go, or the probe
    // reported. True when the fence refused: the page stayed where it was, and nothing
    // of the site was fetched. Otherwise a warning says what the probe reached.
    bool isRefusedBy(QWebEnginePage* page)
    {
        bool refused = false;
        QObject listener;
        if (auto* fence = page->findChild<pgr::web::AppFolderFence*>(QString(), Qt::FindDirectChildrenOnly))
            QObject::connect(fence, &pgr::web::AppFolderFence::navigationRefused, &listener,
                             [&refused] { refused = true; });
        const QUrl before = page->url();
        const int reports = server.count(standinforeign::reportPath);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("navigation refused")));
        page->runJavaScript(QStringLiteral("top.location.href = ") +
                            JSInjector::literal(server.url(standinforeign::probePath).toString()) + QLatin1Char(';'));
        // The verdict is read below either way; the wait only ends early.
        (void)QTest::qWaitFor([&] { return refused || server.count(standinforeign::reportPath) > reports; }, 20000);
        if (server.count(standinforeign::reportPath) > reports) {
            qWarning() << "the foreign page reached the objects"
                       << server.last(standinforeign::reportPath).queryItem(QStringLiteral("objects"));
        }
        return refused && page->url() == before && server.count(standinforeign::probePath) == 0;
    }

    StandInServer server;
};

} // namespace pgr::test
