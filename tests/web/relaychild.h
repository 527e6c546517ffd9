#pragma once

// The children of the relay's tests: the test binary runs itself again with the engine's
// variable of a row (the engine reads it once a process), in the test's private network,
// while the parent holds the stand-ins; the child loads in-app browser views and says
// what did not come as expected.

#include "tests/support/privatenetwork.h"
#include "tests/support/webpagecalls.h"
#include "web/connectiongate.h"
#include "web/webpage.h"
#include "web/webview.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>
#include <QWebEngineCertificateError>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>

#include <cstdio>

namespace pgr::test {

inline constexpr int kRelayWait = 30000;

// Runs this test binary again as a child with `arguments` and `environment` added, while
// the event loop serves the stand-ins; true when it passed (what it said goes to the log).
inline bool runChild(const QStringList& arguments, const QMap<QString, QString>& environment)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                                 "ALL_PROXY", "NO_PROXY", "QTWEBENGINE_CHROMIUM_FLAGS"})
        env.remove(QString::fromLatin1(variable));
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        env.insert(it.key(), it.value());
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} + arguments);
    const bool ended = QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 200000);
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    const QByteArray said = child.readAll();
    const bool passed = ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    if (!passed)
        qWarning().noquote() << "the child failed:" << child.exitCode() << "\n" << said;
    return passed;
}

// The child's failed checks.
inline int& childFailures()
{
    static int failures = 0;
    return failures;
}

inline void check(bool ok, const QString& what)
{
    if (!ok) {
        ++childFailures();
        std::fprintf(stderr, "FAILED: %s\n", qPrintable(what));
        std::fflush(stderr);
    }
}

inline QString pageText(QWebEnginePage* page)
{
    return pgr::test::runScript(page, QStringLiteral("document.body ? document.body.innerText : ''")).toString();
}

// Loads `url` in a fresh in-app browser view; its title once it is `title` (or the time ran out).
inline QString browse(QWebEngineProfile& profile, const QUrl& url, const QString& title, QString* text = nullptr)
{
    WebView view;
    view.resize(600, 400);
    auto* page = new WebPage(&profile, &view);
    QObject::connect(page, &QWebEnginePage::certificateError, page,
                     [](QWebEngineCertificateError error) { error.acceptCertificate(); });
    view.setPage(page);
    QObject::connect(page, &QWebEnginePage::loadingChanged, page, [](const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
            std::fprintf(stderr, "the engine's failure at %s: %d\n", qPrintable(info.url().toString()),
                         info.errorCode());
    });
    view.load(url);
    (void)QTest::qWaitFor([&] { return view.title() == title; }, kRelayWait);
    if (text)
        *text = pageText(page);
    return view.title();
}

inline void browseTo(QWebEngineProfile& profile, const QString& url, const QString& title,
                     const QString& host = QString())
{
    std::fprintf(stderr, "loading %s\n", qPrintable(url));
    QString text;
    const QString shown = browse(profile, QUrl(url), title, &text);
    check(shown == title, url + QStringLiteral(": ") + shown + QStringLiteral(" / ") + text);
    if (!host.isEmpty())
        check(text.contains(host), url + QStringLiteral(" names no ") + host + QStringLiteral(": ") + text);
}

// The main() of a relay test whose rows run as children. A child (`--child <mode>`) runs
// the steps `modes` names for its mode, with the relay started as the program starts
// it, and ends with the number of its failed checks; the parent enters the test's
// private network before any thread (its children share it) and runs the test `Test`.
template <typename Test> int relayTestMain(int argc, char** argv, const QMap<QByteArray, void (*)()>& modes)
{
    const bool child = argc >= 2 && qstrcmp(argv[1], "--child") == 0;
    if (!child)
        PrivateNetwork::enter();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (!child) {
        Test test;
        return QTest::qExec(&test, argc, argv);
    }
    QStandardPaths::setTestModeEnabled(true);
    if (pgr::web::ConnectionGate::port() == 0) {
        std::fprintf(stderr, "FAILED: no relay\n");
        return 2;
    }
    const auto steps = modes.constFind(argc > 2 ? QByteArray(argv[2]) : QByteArray());
    if (steps == modes.cend())
        return 3;
    (*steps)();
    return childFailures() == 0 ? 0 : 1;
}

} // namespace pgr::test
