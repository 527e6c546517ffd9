// A unit whose pages are an SWF movie, in the real program: runPagora() runs in a child
// process on a private data root with a copy of the sample book in "Local" whose second
// unit is a small SWF movie, and the stand-in of the SWF pages' web app in the web-apps
// folder. The unit opens from the chapters page in the reading screen, where the web
// app is asked for the movie's frames and then for the unit's first spread.

#include "catalog/unit.h"
#include "catalog/volume.h"
#include "docview/plugins/webengineplugin.h"
#include "shell/startup.h"
#include "tests/docview/swffixtures.h"
#include "tests/docview/webpluginfixture.h"
#include "tests/shell/programchild.h"
#include "tests/shell/readingroad.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/scriptedresponder.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTimer>

using pgr::test::ChildRoot;
using pgr::test::ChildRun;
using pgr::test::SampleBookFacts;

namespace {

// One executable plays both parts here: the parent prepares a data root and judges the run, and
// the same program started again with "--child" drives the real window. Control goes from main()
// to the parent's set-up, which rewrites the book before any child exists, and then to a child
// process whose steps act on the live MainWindow. The only result that comes back is the exit code
// with the captured output. The movie's size and page count are chosen in makeSecondUnitSwf() and
// expected again in the child's step, so the two must change together.
constexpr int kSwfWait = 30000;

class SwfRoadSteps : public QObject
{
    Q_OBJECT

public:
    SwfRoadSteps(MainWindow& window, pgr::test::ScriptedResponder& answers) : m_window(window), m_answers(answers) {}

private:
    MainWindow& m_window;
    pgr::test::ScriptedResponder& m_answers;
    pgr::Unit m_unit;

private Q_SLOTS:
    void initTestCase()
    {
        const QList<pgr::Volume> volumes = pgr::Volume().findByIsbn(SampleBookFacts::isbn());
        QCOMPARE(volumes.size(), 1);
        // Without a match m_unit stays as constructed, and the id check below stops the run before
        // a step tries to open it.
        for (const pgr::Unit& unit : volumes.first().getUnits()) {
            if (unit.getPgrid() == SampleBookFacts::units().at(1))
                m_unit = unit;
        }
        QVERIFY(m_unit.getId() > 0);
        m_window.resize(1280, 800);
    }
    // Qt drops the registered patterns after each test function, so this has to be set again
    // before each one.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }
    // Runs after each step, so a message box recorded at any moment of it fails the step, with the
    // recorded operations as the failure text.
    void cleanup() { QVERIFY2(m_answers.boxes.isEmpty(), qPrintable(m_answers.operations().join(QLatin1Char(' ')))); }

    void swfUnitOpensThroughItsWebApp()
    {
        pgr::test::openUnitFromShelf(m_window, SampleBookFacts::isbn(), m_unit.getId(), false);
        // A failed check inside a helper returns only from that helper, so the caller has to stop
        // by itself.
        if (QTest::currentTestFailed())
            return;
        PageView* view = pgr::test::readingScreen(m_window)->pageView()->pageView();
        auto* plugin = qobject_cast<WebEnginePlugin*>(view->getPlugin());
        QVERIFY(plugin);
        // The four pages come from the movie that makeSecondUnitSwf() writes.
        QCOMPARE(plugin->getPageCount(), 4);
        // The calls arrive while the event loop runs. "gotoPages|" is the last of the four
        // compared below, so waiting for it means the earlier ones are already in the list.
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::recordedCalls(plugin->webView()).join(' ').contains("gotoPages|"),
                                 kSwfWait);
        const QStringList calls = pgr::test::recordedCalls(plugin->webView());
        // value() gives an empty string past the end of the list, so a missing call fails the
        // comparison instead of stopping the process. The numbers are the movie's 640 by 480.
        QCOMPARE(calls.value(0), QStringLiteral("setDocumentSize|640|480"));
        QVERIFY2(calls.value(1).startsWith(QStringLiteral("loadWebPages|")), qPrintable(calls.join(' ')));
        QVERIFY(calls.value(1).contains(QStringLiteral("u02.swf")));
        QCOMPARE(calls.value(2), QStringLiteral("contentLoaded"));
        QVERIFY2(calls.value(3).startsWith(QStringLiteral("gotoPages|")), qPrintable(calls.join(' ')));
        QVERIFY(plugin->webView()->isVisible());
        // The focus proxy can still be null at this point, hence the test before its size is read;
        // the wait ends once it fills the view.
        QTRY_VERIFY_WITH_TIMEOUT(plugin->webView()->focusProxy() &&
                                     plugin->webView()->focusProxy()->size() == plugin->webView()->size(),
                                 kSwfWait);
        if (!pgr::test::picturesFolder().isEmpty()) {
            QTest::qWait(300); // the picture only: the page's last frame reaches the view
            pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("swfroad_reading"));
        }
    }
};

int runChild(char** argv)
{
    return pgr::test::runRoadChild<SwfRoadSteps>(1, argv);
}

// Makes the second unit of the book copy an SWF movie of its four pages.
bool makeSecondUnitSwf(const QString& book)
{
    const QString unit = book + QLatin1Char('/') + SampleBookFacts::units().at(1);
    QFile config(unit + QStringLiteral("/config.xml"));
    if (!config.open(QIODevice::ReadOnly))
        return false;
    QByteArray xml = config.readAll();
    config.close();
    // The entry is matched byte for byte. One that is written differently ends here, before
    // anything in the book has changed.
    if (!xml.contains("<entry key=\"u02.pdf\">doc/u02.pdf</entry>"))
        return false;
    xml.replace("<entry key=\"u02.pdf\">doc/u02.pdf</entry>", "<entry key=\"u02.swf\">doc/u02.swf</entry>");
    QFile movie(unit + QStringLiteral("/doc/u02.swf"));
    const QByteArray bytes = pgr::test::swfMovie(640, 480, 4, true);
    // The chain stops at the first failure and undoes nothing: the configuration is rewritten,
    // then the PDF is removed, then the movie is created. Comparing sizes catches a short write,
    // and both files close when the function returns.
    return config.open(QIODevice::WriteOnly | QIODevice::Truncate) && config.write(xml) == xml.size() &&
           QFile::remove(unit + QStringLiteral("/doc/u02.pdf")) && movie.open(QIODevice::WriteOnly) &&
           movie.write(bytes) == bytes.size();
}

} // namespace

class TestSwfRoad : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChildRoot> m_root;

private Q_SLOTS:
    void initTestCase()
    {
        m_root = std::make_unique<ChildRoot>();
        m_root->extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        const QString book = pgr::test::placeSampleBookInLocal(m_root->workingDir());
        QVERIFY(!book.isEmpty());
        QVERIFY(makeSecondUnitSwf(book));
        const QString app = m_root->workingDir() + QStringLiteral("/webapps/flash");
        // QFile::copy() creates no folders, so the target folder must exist first.
        QVERIFY(QDir().mkpath(app));
        QVERIFY(QFile::copy(pgr::test::dataPath(QStringLiteral("webapps/flash/index.html")),
                            app + QStringLiteral("/index.html")));
    }

    void swfUnitOfTheSampleBook()
    {
        const ChildRun run = pgr::test::runProcess(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")},
                                                   m_root->environment());
        // Both parts are needed, because the exit code means nothing after a crash.
        const bool passed = run.exitStatus == QProcess::NormalExit && run.exitCode == 0;
        if (!passed)
            qWarning().noquote() << "exit code" << run.exitCode << "\n" << run.out << run.err;
        QVERIFY2(passed, "the run failed");
    }
};

int main(int argc, char** argv)
{
    // The branch comes before the application object below, since a process can hold only one and
    // the child's program brings its own.
    if (argc >= 2 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argv);
    QCoreApplication app(argc, argv);
    TestSwfRoad test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_swfroad.moc"
