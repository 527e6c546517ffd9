// Both sample books on a first start offline, in the real program: runPagora()
// runs in a child process of this test on a private data root with the two
// samples placed in "Local" as scripts/run places them. The bookshelf shows the
// book of the program's own format and the Kitaboo book, each with its own
// cover; a click on the Kitaboo book's card opens its chapters, its units ready.

#include "foundation/globals.h"
#include "foundation/version.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/library.h"
#include "panels/chaptersviewqml.h"
#include "shell/bookshelfleftbar.h"
#include "shell/mainwindow.h"
#include "shell/qmlbookshelf.h"
#include "shell/startup.h"
#include "tests/shell/programchild.h"
#include "tests/shell/readingroad.h"
#include "tests/support/qmlitems.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/scriptedresponder.h"

#include <QApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QQuickItem>
#include <QQuickWidget>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

// The children start the web engine, as the program does once its bookshelf is drawn.
#include "tests/support/testsupport.h"
#include "tests/support/webenginesanitizer.h"

using pgr::test::ChildRoot;
using pgr::test::ChildRun;
using pgr::test::KitabooSampleFacts;
using pgr::test::qmlItemNamed;
using pgr::test::SampleBookFacts;

namespace {

bool shown(const QQuickItem* item)
{
    return item && item->isVisible() && item->width() > 0 && item->height() > 0;
}

class SamplesRoadSteps : public QObject
{
    Q_OBJECT

public:
    SamplesRoadSteps(MainWindow& window, pgr::test::ScriptedResponder& answers) : m_window(window), m_answers(answers)
    {
    }

private:
    MainWindow& m_window;
    pgr::test::ScriptedResponder& m_answers;

    QmlBookshelf* shelf() const { return qobject_cast<QmlBookshelf*>(m_window.page(PageKind::Bookshelf)); }

    void shot(const QString& name) { pgr::test::keepPicture(m_window.grab().toImage(), name); }

private Q_SLOTS:
    void initTestCase() { m_window.resize(1280, 800); }
    // A QML view that warns fails the step; so does any message box.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }
    void cleanup() { QVERIFY2(m_answers.boxes.isEmpty(), qPrintable(m_answers.operations().join(QLatin1Char(' ')))); }

    void bookshelfShowsBothSamples()
    {
        pgr::test::bothSamplesOnTheShelf(m_window);
        if (QTest::currentTestFailed())
            return;
        // The sign-in reminder beside the user button leaves the header's subject
        // and its menu button clear.
        QWidget* reminder = shelf()->leftBar()->loginReminder();
        QVERIFY(reminder);
        QTRY_VERIFY(reminder->isVisible());
        const QRect hint(reminder->mapToGlobal(QPoint(0, 0)), reminder->size());
        for (const QString& name : {QStringLiteral("topicTitle"), QStringLiteral("topicsButton")}) {
            QQuickItem* item = qmlItemNamed(shelf()->view()->rootObject(), name);
            QVERIFY(pgr::test::roadItemShown(item));
            const auto onScreen = [this, item] {
                const QRect inView = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toRect();
                return QRect(shelf()->view()->mapToGlobal(inView.topLeft()), inView.size());
            };
            QTRY_VERIFY2(!hint.intersects(onScreen()), qPrintable(name));
        }
        shot(QStringLiteral("samplesroad_bookshelf"));
    }

    void kitabooCardOpensItsChapters()
    {
        QQuickItem* card =
            qmlItemNamed(shelf()->view()->rootObject(), QStringLiteral("book_") + KitabooSampleFacts::isbn());
        QVERIFY(card);
        const QPointF cover = card->mapToScene(QPointF(card->width() / 4, card->height() / 2));
        QTest::mouseClick(shelf()->view(), Qt::LeftButton, Qt::NoModifier, cover.toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(m_window.page(PageKind::Chapters) &&
                                     m_window.pageStack()->currentWidget() == m_window.page(PageKind::Chapters),
                                 10000);
        QCOMPARE(m_window.windowTitle(), QStringLiteral("PagoraX %1 | Geografia in pratica").arg(getPackageVersion()));
        auto* chapters = qobject_cast<ChaptersViewQml*>(m_window.page(PageKind::Chapters));
        QVERIFY(chapters);
        QQuickItem* root = chapters->view()->rootObject();
        QTRY_VERIFY_WITH_TIMEOUT(shown(qmlItemNamed(root, QStringLiteral("bookTitle"))), 10000);
        QCOMPARE(qmlItemNamed(root, QStringLiteral("bookTitle"))->property("text").toString(),
                 KitabooSampleFacts::title());
        Book* book = Globals::library->getBook(KitabooSampleFacts::isbn());
        QCOMPARE(book->chapters().size(), 2);
        QCOMPARE(book->chapters().at(0)->displayTitle(), QStringLiteral("I fiumi"));
        QCOMPARE(book->chapters().at(1)->displayTitle(), QStringLiteral("Le pianure"));
        for (Chapter* chapter : book->chapters()) {
            QVERIFY(chapter->ready());
            // A Kitaboo unit's tile, blue when the unit is ready.
            const QString name = QStringLiteral("tile_%1Area").arg(chapter->unitID());
            QTRY_VERIFY_WITH_TIMEOUT(shown(qmlItemNamed(root, name)), 10000);
        }
        shot(QStringLiteral("samplesroad_chapters"));
    }
};

int runChild(char** argv)
{
    return pgr::test::runRoadChild<SamplesRoadSteps>(1, argv);
}

} // namespace

// ---- The parent side --------------------------------------------------------

class TestSamplesRoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bothSamplesOnTheShelf()
    {
        ChildRoot root;
        root.extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        QVERIFY(!pgr::test::placeSampleBookInLocal(root.workingDir()).isEmpty());
        QVERIFY(!pgr::test::placeKitabooSampleInLocal(root.workingDir()).isEmpty());
        const ChildRun run = pgr::test::runProcess(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")},
                                                   root.environment());
        const bool passed = run.exitStatus == QProcess::NormalExit && run.exitCode == 0;
        if (!passed)
            qWarning().noquote() << "exit code" << run.exitCode << "\n" << run.out << run.err;
        QVERIFY2(passed, "the child's steps failed");
        QVERIFY2(!root.log().contains(QStringLiteral("qrc:/qml/")), qPrintable(root.log()));
    }
};

int main(int argc, char** argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argv);
    QCoreApplication app(argc, argv);
    TestSamplesRoad test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_samplesroad.moc"
