// The online road in the real program: runPagora() runs in a child process of
// this test on a private data root, its REST client pointed at the stand-in of
// the publisher's API (started inside the child), and the steps below drive its
// windows as a person would. Each run of the child is one road; the parent only
// checks how the child ended (a crash fails the road whatever the steps said).

#include "account/apiv5manager.h"
#include "account/loginpagoraform.h"
#include "analytics/analyticsdb.h"
#include "analytics/queueworker.h"
#include "catalog/unitresource.h"
#include "catalog/volume.h"
#include "cloud/cloudsync.h"
#include "foundation/dbconfig.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "foundation/userstrings.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/library.h"
#include "pageview/pageview.h"
#include "pageview/pageviewwidget.h"
#include "panels/chaptersviewqml.h"
#include "panels/flipbarqml.h"
#include "panels/qmltoc.h"
#include "reader/masterwidget.h"
#include "reader/waitloadscreenprogress.h"
#include "shell/bookshelfleftbar.h"
#include "shell/mainwindow.h"
#include "shell/qmlbookshelf.h"
#include "shell/startup.h"
#include "shell/waitoverlay.h"
#include "sync/dbsync.h"
#include "tests/shell/programchild.h"
#include "tests/shell/readingroad.h"
#include "tests/support/qmlitems.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/standinapi.h"
#include "tests/support/standinbooks.h"
#include "tests/support/standincloud.h"
#include "tests/support/standinsamplebook.h"
#include "tests/support/standinserver.h"
#include "userdata/bookmark.h"
#include "userdata/statemeta.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QJsonArray>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <optional>

// The children start the web engine, as the program does once its bookshelf is drawn.
#include "tests/support/testsupport.h"
#include "tests/support/webenginesanitizer.h"

using pgr::test::CannedAnswer;
using pgr::test::ChildRoot;
using pgr::test::ChildRun;
using pgr::test::KitabooSampleFacts;
using pgr::test::qmlItemNamed;
using pgr::test::roadItemShown;
using pgr::test::SampleBookFacts;
using pgr::test::ServedSampleBook;
using pgr::test::StandInBooks;
using pgr::test::StandInServer;
namespace standinapi = pgr::test::standinapi;

namespace {

// The time-out the child's REST client takes for the steps whose server says
// nothing: a request that receives nothing for this long fails. The other steps
// keep the program's own (a minute): the stand-in answers from the child's own
// event loop, which a loaded machine may keep busy for longer than this.
constexpr int onlineRoadTransferTimeout = 1500;

// The short time-out for the requests sent while it lives.
class ShortTransferTimeout
{
public:
    ShortTransferTimeout() : m_before(Globals::apiManager->settings().transferTimeout)
    {
        Globals::apiManager->setTransferTimeout(onlineRoadTransferTimeout);
    }
    ~ShortTransferTimeout() { Globals::apiManager->setTransferTimeout(m_before); }
    ShortTransferTimeout(const ShortTransferTimeout&) = delete;
    ShortTransferTimeout& operator=(const ShortTransferTimeout&) = delete;

private:
    const int m_before;
};
// How long a step of the road may take on a loaded machine (a wait ends as soon as
// its condition holds).
constexpr int onlineRoadWait = 30000;

// ---- The child side -----------------------------------------------------------

// The steps leave pictures of what the user sees (see pgr::test::keepPicture).
void onlineRoadShot(QWidget* widget, const QString& name)
{
    if (widget)
        pgr::test::keepPicture(widget->grab().toImage(), name);
}

// The box a request stands for, as the screen draws it.
void onlineRoadShotBox(const MessageBoxRequest& request, const QString& name)
{
    if (pgr::test::picturesFolder().isEmpty())
        return;
    QMessageBox box;
    box.setTextFormat(request.format);
    box.setText(request.text);
    const QPixmap icon = request.loadIcon();
    if (!icon.isNull())
        box.setIconPixmap(icon);
    box.setStandardButtons(request.buttons == QMessageBox::NoButton ? QMessageBox::Ok : request.buttons);
    box.show();
    onlineRoadShot(&box, name);
}

// The chapters screen of `window`, once built.
ChaptersViewQml* onlineChaptersPage(MainWindow& window)
{
    return qobject_cast<ChaptersViewQml*>(window.page(PageKind::Chapters));
}
QQuickItem* onlineChaptersItem(MainWindow& window, const QString& name)
{
    ChaptersViewQml* page = onlineChaptersPage(window);
    return page ? qmlItemNamed(page->view()->rootObject(), name) : nullptr;
}
bool onlineItemShown(const QQuickItem* item)
{
    if (!item || item->width() <= 0 || item->height() <= 0)
        return false;
    // Visible in the view: the item and every item above it.
    return item->isVisible();
}
// Clicks the middle of a shown item of the chapters screen.
bool onlineClickChapters(MainWindow& window, const QString& name)
{
    QQuickItem* item = onlineChaptersItem(window, name);
    if (!onlineItemShown(item))
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(onlineChaptersPage(window)->view(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}
// The library's book of the ISBN, once the user's database holds it.
Book* onlineBook(const QString& isbn)
{
    const QList<pgr::Volume> volumes = pgr::Volume().findByIsbn(isbn);
    return volumes.isEmpty() || !Globals::library ? nullptr : Globals::library->getBook(volumes.first().getId());
}
// The book the server lists, from the shelf: once the library sync of the sign-in
// (or of the start) has taken the list in, its card; its chapters screen on show.
void openListedBook(MainWindow& window, const QString& isbn)
{
    auto* shelf = qobject_cast<QmlBookshelf*>(window.page(PageKind::Bookshelf));
    QVERIFY(shelf);
    const QString card = QStringLiteral("book_") + isbn;
    QTRY_VERIFY_WITH_TIMEOUT(onlineBook(isbn) && !onlineBook(isbn)->awaitingForSync(), onlineRoadWait);
    QTRY_VERIFY_WITH_TIMEOUT(!window.waitOverlay(), onlineRoadWait);
    // The sync refills the shelf, which makes its cards anew: the card is
    // looked for once it is shown again, with no event between.
    QTRY_VERIFY_WITH_TIMEOUT(onlineItemShown(qmlItemNamed(shelf->view()->rootObject(), card)), onlineRoadWait);
    QQuickItem* item = qmlItemNamed(shelf->view()->rootObject(), card);
    const QPointF cover = item->mapToScene(QPointF(item->width() / 4, item->height() / 2));
    QTest::mouseClick(shelf->view(), Qt::LeftButton, Qt::NoModifier, cover.toPoint());
    QTRY_VERIFY_WITH_TIMEOUT(onlineChaptersPage(window) &&
                                 window.pageStack()->currentWidget() == onlineChaptersPage(window),
                             onlineRoadWait);
    QTRY_VERIFY_WITH_TIMEOUT(onlineItemShown(onlineChaptersItem(window, QStringLiteral("bookTitle"))), onlineRoadWait);
}

class SignInSteps : public QObject
{
    Q_OBJECT

public:
    SignInSteps(MainWindow& window, StandInServer& api, pgr::test::ScriptedResponder& answers)
        : m_window(window), m_api(api), m_answers(answers)
    {
    }

private:
    MainWindow& m_window;
    StandInServer& m_api;
    pgr::test::ScriptedResponder& m_answers;

    static LoginPagoraForm* form() { return pgr::test::signInForm(); }
    static QPushButton* enter() { return pgr::test::signInButton(); }
    static QLineEdit* field(const char* name) { return pgr::test::signInField(name); }

    // The form as the user finds it again after a failure: every field and
    // "ACCEDI" usable.
    static bool formUsable()
    {
        return form() && form()->isVisible() && enter()->isEnabled() && field("emailField")->isEnabled() &&
               field("passwordField")->isEnabled();
    }

    static void typeAndEnter() { pgr::test::signInThroughForm(); }

private Q_SLOTS:
    void initTestCase()
    {
        // Signed out, the bookshelf opens the sign-in form.
        QTRY_VERIFY_WITH_TIMEOUT(form() && form()->isVisible(), onlineRoadWait);
        QVERIFY(Globals::apiManager->online());
    }

    // A refused sign-in shows its box; once it is answered the program runs on
    // and the form can be used again.
    void refusalShowsItsBox_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("wrong password") << 0 << QStringLiteral("Nome utente o password non corretti.");
        QTest::newRow("server error") << 1 << ApiV5Manager::CONNECTION_ERROR_MESSAGE;
        QTest::newRow("connection dropped") << 2 << ApiV5Manager::CONNECTION_ERROR_MESSAGE;
        QTest::newRow("no answer") << 3 << ApiV5Manager::CONNECTION_ERROR_MESSAGE;
        QTest::newRow("not JSON") << 4 << ApiV5Manager::CONNECTION_ERROR_MESSAGE;
    }
    void refusalShowsItsBox()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        const QList<CannedAnswer> answers = {
            CannedAnswer::json(
                QJsonObject{{QStringLiteral("error"), QStringLiteral("invalid_credentials")},
                            {QStringLiteral("message"), QStringLiteral("Nome utente o password non corretti.")}},
                401),
            CannedAnswer::raw("<html>Internal Server Error</html>", "text/html", 500),
            CannedAnswer::closeConnection().after(100),
            CannedAnswer::silence(),
            CannedAnswer::raw("<html>Accesso</html>", "text/html"),
        };
        m_api.answer("POST", QStringLiteral("/api/v5/sessions"), answers.at(kind));
        std::optional<ShortTransferTimeout> shortTimeout;
        if (kind == 3)
            shortTimeout.emplace();
        m_answers.boxes.clear();
        QVERIFY(formUsable());
        QElapsedTimer clock;
        clock.start();
        typeAndEnter();
        QVERIFY(!enter()->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(m_answers.boxes.size(), 1, onlineRoadTransferTimeout + 8000);
        QCOMPARE(m_answers.boxes.first().text, text);
        // A request that got nothing fails after the time-out, not before.
        if (kind == 3)
            QVERIFY2(clock.elapsed() >= onlineRoadTransferTimeout - 100, qPrintable(QString::number(clock.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(formUsable(), 20000);
        QCOMPARE(Globals::apiManager->lastUser(), QStringLiteral("anonymous"));
        QCOMPARE(m_answers.boxes.size(), 1);
        onlineRoadShot(form(), QStringLiteral("onlineroad_signin_%1").arg(kind));
        onlineRoadShotBox(m_answers.boxes.first(), QStringLiteral("onlineroad_signin_%1_box").arg(kind));
        m_api.removeRoute("POST", QStringLiteral("/api/v5/sessions"));
    }

    // After every failure the same form signs the user in. The user's book list
    // then fails: the sync that followed the sign-in ends at once with its
    // message, its overlay gone, instead of waiting for the watchdog.
    void retrySignsIn()
    {
        m_answers.boxes.clear();
        m_api.answer("GET", QStringLiteral("/api/v5/books"), CannedAnswer::empty(500));
        QElapsedTimer clock;
        clock.start();
        typeAndEnter();
        QTRY_VERIFY_WITH_TIMEOUT(Globals::apiManager->lastUser() == standinapi::userName, onlineRoadWait);
        QTRY_VERIFY_WITH_TIMEOUT(!form() || !form()->isVisible(), onlineRoadWait);
        QTRY_COMPARE_WITH_TIMEOUT(m_answers.operations(), QStringList{QStringLiteral("showCustomError")},
                                  onlineRoadWait);
        QCOMPARE(m_answers.boxes.first().text, UserStrings::SYNC_ERROR_MESSAGE);
        QTRY_VERIFY_WITH_TIMEOUT(!m_window.waitOverlay(), onlineRoadWait);
        QVERIFY(!m_window.watchdogRunning());
        // Its own end, not the watchdog's: that would have come after its interval.
        QVERIFY2(clock.elapsed() < WaitOverlay::defaultWatchdogInterval, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(m_window.isVisible());
        m_api.removeRoute("GET", QStringLiteral("/api/v5/books"));
    }
};

// The analytics queue follows the user: a sign-in moves it to the user's own file,
// and signing out from the user menu moves it back to the anonymous one.
class AnalyticsQueueSteps : public QObject
{
    Q_OBJECT

public:
    explicit AnalyticsQueueSteps(pgr::test::ScriptedResponder& answers) : m_answers(answers) {}

private:
    pgr::test::ScriptedResponder& m_answers;

    static QString queueOf(const QString& user)
    {
        return pgr::ResourceManager().getPagoraUserHome(user).absoluteFilePath(QStringLiteral("andb.sqlite"));
    }

    // The file the analytics queue writes to, read on the queue's own thread.
    static QString analyticsQueue()
    {
        QString path;
        QMetaObject::invokeMethod(
            analytics::QueueWorker::getInstance(),
            [&path] { path = analytics::AnalyticsDb::getInstance()->getDbPath(); }, Qt::BlockingQueuedConnection);
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Signed out, the bookshelf opens the sign-in form; the queue is the anonymous one.
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::signInForm() && pgr::test::signInForm()->isVisible(), onlineRoadWait);
        QCOMPARE(analyticsQueue(), queueOf(QStringLiteral("anonymous")));
    }

    void signInAndOutMoveTheQueue()
    {
        pgr::test::signInThroughForm();
        QTRY_COMPARE_WITH_TIMEOUT(Globals::apiManager->lastUser(), standinapi::userName, onlineRoadWait);
        QTRY_COMPARE_WITH_TIMEOUT(analyticsQueue(), queueOf(standinapi::userName), onlineRoadWait);

        pgr::DbSync* sync = pgr::DbSync::getInstance();
        QTRY_VERIFY_WITH_TIMEOUT(!sync->isWorking() && !sync->registryWorking(), onlineRoadWait);
        m_answers.boxes.clear();
        m_answers.answerNext(QMessageBox::Yes); // sign out
        m_answers.answerNext(QMessageBox::No);  // keeping the user's contents
        FlipbarQml::getInstance()->doPagoraLogout();
        QCOMPARE(m_answers.boxes.size(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(Globals::apiManager->lastUser(), QStringLiteral("anonymous"), onlineRoadWait);
        QTRY_COMPARE_WITH_TIMEOUT(analyticsQueue(), queueOf(QStringLiteral("anonymous")), onlineRoadWait);
    }
};

// The user's road through a book the server offers: its description, one
// unit's pages (a download cut short, one that receives nothing, then a whole
// one that opens at its first page), the rest of the book in one run; and, after
// a restart, the update of the unit's pages (cut short, then whole).
// What a hostile answer may not touch: the rows of the tables, the book's files
// with their sizes, and the names of every file of the data root (the caches
// aside).
struct Untouched
{
    QMap<QString, qint64> rows;
    QMap<QString, qint64> bookFiles;
    QStringList rootFiles;
    bool operator==(const Untouched&) const = default;

    static QMap<QString, qint64> listFiles(const QString& folder, bool sizes)
    {
        QMap<QString, qint64> files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files.insert(QDir(folder).relativeFilePath(path), sizes ? it.fileInfo().size() : 0);
        }
        return files;
    }
    // Now: every table's rows (or those of `tables`), the book folder's files and
    // the data root's names; with `withBook` false the book folder is left out of
    // both (a download may write there).
    static Untouched now(const QStringList& tables = {}, bool withBook = true)
    {
        Untouched now;
        QSqlDatabase db = pgr::DbConfig::getInstance()->getDb();
        for (const QString& table : db.tables()) {
            if (!tables.isEmpty() && !tables.contains(table))
                continue;
            QSqlQuery count(db);
            now.rows.insert(table, count.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table) && count.next()
                                       ? count.value(0).toLongLong()
                                       : -1);
        }
        const QString book = pgr::ResourceManager().getBookFolderFromIsbn(SampleBookFacts::isbn());
        if (withBook)
            now.bookFiles = listFiles(book, true);
        // The unit's audio comes in an archive of its own, which the server
        // keeps serving whole: the first attempt brings it down.
        const QString audio = SampleBookFacts::units().first() + QStringLiteral("/audio/");
        now.bookFiles.removeIf([&audio](const auto& file) { return file.key().startsWith(audio); });
        // The child's whole root: HOME is one of its folders.
        const QString root = QDir(QDir::homePath() + QStringLiteral("/..")).canonicalPath();
        const QString bookInRoot =
            QDir(QDir::cleanPath(QDir::homePath() + QStringLiteral("/.."))).relativeFilePath(book) + QLatin1Char('/');
        const QStringList all = listFiles(root, false).keys();
        for (const QString& name : all) {
            if (!name.startsWith(QLatin1String("cache/")) && !name.startsWith(QLatin1String("runtime/")) &&
                !name.endsWith(QLatin1String("-journal")) && !name.contains(QLatin1Char('/') + audio) &&
                (withBook || !name.startsWith(bookInRoot)))
                now.rootFiles << name;
        }
        return now;
    }
};

class DownloadSteps : public QObject
{
    Q_OBJECT

public:
    DownloadSteps(MainWindow& window, StandInServer& api, StandInBooks& books, ServedSampleBook& served,
                  pgr::test::ScriptedResponder& answers, bool restarted)
        : m_window(window), m_api(api), m_books(books), m_served(served), m_answers(answers), m_restarted(restarted)
    {
    }

private:
    MainWindow& m_window;
    StandInServer& m_api;
    StandInBooks& m_books;
    ServedSampleBook& m_served;
    pgr::test::ScriptedResponder& m_answers;
    const bool m_restarted;
    const QString m_base = ServedSampleBook::archiveName(0, QStringLiteral("base"));
    MessageBoxRequest m_lastBox;

    ChaptersViewQml* chaptersPage() const { return onlineChaptersPage(m_window); }
    MasterWidget* reading() const { return qobject_cast<MasterWidget*>(m_window.page(PageKind::Reading)); }
    QQuickItem* chaptersItem(const QString& name) const { return onlineChaptersItem(m_window, name); }
    static bool shown(const QQuickItem* item) { return onlineItemShown(item); }
    bool clickChapters(const QString& name) const { return onlineClickChapters(m_window, name); }

    static Book* book() { return onlineBook(SampleBookFacts::isbn()); }
    Chapter* unit(int index) const
    {
        Book* b = book();
        return b ? b->chapter(SampleBookFacts::units().at(index)) : nullptr;
    }
    pgr::UnitResource baseRecord(int index) const
    {
        const QList<pgr::UnitResource> records =
            pgr::UnitResource().findByUnitIdName(unit(index)->unitID(), QStringLiteral("base"));
        return records.isEmpty() ? pgr::UnitResource() : records.first();
    }
    QString bookFile(const QString& relative) const
    {
        return pgr::ResourceManager().getBookFolderFromIsbn(SampleBookFacts::isbn()) + QLatin1Char('/') + relative;
    }

    // The unit's offer as before any attempt: its card's "SCARICA", and the
    // book's.
    bool unitOffered(int index) const
    {
        const QString id = QString::number(unit(index)->unitID());
        QQuickItem* overlay = chaptersItem(QStringLiteral("downloadOverlay_") + id);
        return shown(overlay) && shown(qmlItemNamed(overlay, QStringLiteral("downloadUnitText"))) &&
               shown(chaptersItem(QStringLiteral("downloadAllButton")));
    }
    // The offer of the unit's update.
    bool updateOffered(int index) const
    {
        return shown(chaptersItem(QStringLiteral("updateButton_%1").arg(unit(index)->unitID())));
    }

    // One failed attempt: the box with the download message, once; the unit
    // neither downloading nor ready beyond what it was.
    void expectFailure(int index)
    {
        QTRY_COMPARE_WITH_TIMEOUT(m_answers.boxes.size(), 1, onlineRoadTransferTimeout + 10000);
        QCOMPARE(m_answers.boxes.first().text, UserStrings::DOWNLOAD_ERROR_MESSAGE);
        QTRY_VERIFY_WITH_TIMEOUT(!unit(index)->downloading(), onlineRoadWait);
        QVERIFY(!book()->downloading());
        QVERIFY(!book()->downloadingAllPages());
        // What did not arrive whole left nothing behind beside the book.
        QVERIFY(!QFileInfo::exists(bookFile(m_base)));
        QCOMPARE(m_answers.boxes.size(), 1);
        m_lastBox = m_answers.boxes.first();
        m_answers.boxes.clear();
    }

    // The whole page on show in the reading screen, with ink on it.
    void expectFirstPage(int index)
    {
        QTRY_VERIFY_WITH_TIMEOUT(reading() && m_window.pageStack()->currentWidget() == reading(), onlineRoadWait);
        Chapter* chapter = Globals::library->findChapter(unit(index)->unitID());
        QVERIFY(chapter);
        const QString first = chapter->docStructure().first().pgrId();
        PageView* view = reading()->pageView()->pageView();
        QTRY_VERIFY_WITH_TIMEOUT(
            view->getPagePair().first.pgrId() == first || view->getPagePair().second.pgrId() == first, onlineRoadWait);
        const auto inked = [view] {
            for (QGraphicsItem* item : view->scene()->items()) {
                auto* picture = dynamic_cast<QGraphicsPixmapItem*>(item);
                if (!picture || picture->zValue() != 0 || picture->pixmap().isNull())
                    continue;
                const QImage grey = picture->pixmap().toImage().convertToFormat(QImage::Format_Grayscale8);
                qint64 ink = 0;
                for (int row = 0; row < grey.height(); ++row) {
                    const uchar* line = grey.constScanLine(row);
                    for (int column = 0; column < grey.width(); ++column)
                        ink += line[column] < 200 ? 1 : 0;
                }
                return double(ink) / (qint64(grey.width()) * grey.height()) > 0.01;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(inked(), onlineRoadWait);
    }

    void shot(const QString& name) { onlineRoadShot(&m_window, name); }

private Q_SLOTS:
    void initTestCase()
    {
        m_window.resize(1280, 800);
        if (!m_restarted) {
            // Signed out, the bookshelf opens the sign-in form.
            QTRY_VERIFY_WITH_TIMEOUT(pgr::test::signInForm() && pgr::test::signInForm()->isVisible(), onlineRoadWait);
            pgr::test::signInThroughForm();
        }
        QTRY_VERIFY_WITH_TIMEOUT(Globals::apiManager->lastUser() == standinapi::userName, onlineRoadWait);
    }

    // A QML view that warns fails the step.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }

    // The shelf shows the book the server lists; a click on it brings its
    // description down and opens its chapters, every unit offered.
    void bookFromTheServer()
    {
        openListedBook(m_window, SampleBookFacts::isbn());
        QCOMPARE(m_answers.operations(), QStringList());
        if (m_restarted) {
            QTRY_VERIFY_WITH_TIMEOUT(updateOffered(0), onlineRoadWait);
            QVERIFY(unit(0)->ready());
        } else {
            for (int index = 0; index < SampleBookFacts::units().size(); ++index)
                QTRY_VERIFY2_WITH_TIMEOUT(unitOffered(index), qPrintable(QString::number(index)), onlineRoadWait);
        }
        shot(m_restarted ? QStringLiteral("onlineroad_update_offered") : QStringLiteral("onlineroad_chapters"));
    }

private Q_SLOTS:
    // The server of the unit's pages turns hostile: each answer ends in the
    // download message, leaves the unit offered and nothing of the user's or
    // the book's changed, sends the token to no other host, and the chapters
    // screen answers the next click.
    void hostileServer_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("server error") << 0;
        QTest::newRow("cut short") << 1;
        QTest::newRow("a page instead of the archive") << 2;
        QTest::newRow("no answer") << 3;
        QTest::newRow("entry climbing out") << 4;
        QTest::newRow("stored size lies") << 5;
        QTest::newRow("redirect to another host") << 6;
    }
    void hostileServer()
    {
        if (m_restarted)
            QSKIP("the first download");
        QFETCH(int, kind);
        const QString isbn = SampleBookFacts::isbn();
        const QByteArray whole = m_served.archive(m_base);
        StandInServer other;
        switch (kind) {
        case 0:
            m_books.fail(isbn, m_base, 500);
            break;
        case 1:
            m_books.cut(isbn, m_base, whole.size() / 2);
            break;
        case 2:
            m_books.addFile(isbn, m_base, "<html><body>Manutenzione in corso</body></html>");
            break;
        case 3:
            m_books.stall(isbn, m_base, 0);
            break;
        case 4:
            m_books.addFile(isbn, m_base, ServedSampleBook::zip({{QStringLiteral("../x"), "fuori"}}));
            break;
        case 5:
            m_books.addFile(isbn, m_base, ServedSampleBook::withLyingSize(whole, 1000));
            break;
        case 6: {
            // The same address but by another name: another host to the program.
            QUrl elsewhere = other.url(QStringLiteral("/altrove/base.zip"));
            elsewhere.setHost(QStringLiteral("localhost"));
            m_api.answer("GET", m_books.resourcePath(isbn, m_base), CannedAnswer::redirect(elsewhere));
            break;
        }
        }
        const Untouched before = Untouched::now();
        std::optional<ShortTransferTimeout> shortTimeout;
        if (kind == 3)
            shortTimeout.emplace();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(clickChapters(QStringLiteral("downloadOverlay_%1Area").arg(unit(0)->unitID())));
        expectFailure(0);
        // A request that got nothing fails after the time-out, not before.
        if (kind == 3)
            QVERIFY2(clock.elapsed() >= onlineRoadTransferTimeout - 100, qPrintable(QString::number(clock.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(unitOffered(0), onlineRoadWait);
        QVERIFY(!unit(0)->ready());
        QVERIFY(!baseRecord(0).isReady());
        QVERIFY(!QFileInfo::exists(bookFile(SampleBookFacts::units().first() + QStringLiteral("/config.xml"))));
        const Untouched after = Untouched::now();
        QCOMPARE(after.rows, before.rows);
        QCOMPARE(after.bookFiles, before.bookFiles);
        QCOMPARE(after.rootFiles, before.rootFiles);
        if (kind == 6) {
            QVERIFY(other.count(QStringLiteral("/altrove/base.zip")) >= 1);
            for (const pgr::test::RecordedRequest& request : other.requests())
                QVERIFY(!request.hasHeader("Authorization"));
            m_api.removeRoute("GET", m_books.resourcePath(isbn, m_base));
        }
        m_books.addFile(isbn, m_base, whole);
        m_books.clearSwitches(isbn, m_base);
        if (kind == 1) {
            shot(QStringLiteral("onlineroad_failed_download"));
            onlineRoadShotBox(m_lastBox, QStringLiteral("onlineroad_failed_download_box"));
        }
    }

    // Once the server answers again the same click brings the unit down.
    void retryBringsTheUnit()
    {
        if (m_restarted)
            QSKIP("the first download");
        m_books.clearSwitches(SampleBookFacts::isbn(), m_base);
        QVERIFY(clickChapters(QStringLiteral("downloadOverlay_%1Area").arg(unit(0)->unitID())));
        QTRY_VERIFY_WITH_TIMEOUT(unit(0)->ready() && !unit(0)->downloading(), 20000);
        QVERIFY(baseRecord(0).isReady());
        QTRY_VERIFY_WITH_TIMEOUT(!shown(chaptersItem(QStringLiteral("downloadOverlay_%1").arg(unit(0)->unitID()))),
                                 onlineRoadWait);
        QCOMPARE(m_answers.operations(), QStringList());
    }

    // The rest of the book in one run: the progress shown never falls back
    // while the run goes on, and ends whole.
    void restOfTheBookInOneRun()
    {
        if (m_restarted)
            QSKIP("the first download");
        Book* b = book();
        QList<int> shownProgress;
        const QMetaObject::Connection watch = connect(b, &Book::downloadProgressChanged, this, [&shownProgress, b] {
            if (b->downloadingAllPages())
                shownProgress << b->downloadProgress();
        });
        QVERIFY(clickChapters(QStringLiteral("downloadAllArea")));
        QVERIFY(b->downloadingAllPages());
        QTRY_VERIFY_WITH_TIMEOUT(!b->downloadingAllPages() && !b->downloading(), 30000);
        disconnect(watch);
        QCOMPARE(m_answers.operations(), QStringList());
        for (int index = 0; index < SampleBookFacts::units().size(); ++index)
            QVERIFY2(unit(index)->ready(), qPrintable(QString::number(index)));
        QVERIFY(!shownProgress.isEmpty());
        QVERIFY2(std::is_sorted(shownProgress.cbegin(), shownProgress.cend()),
                 qPrintable(QStringLiteral("progress shown: %1").arg([&] {
                     QStringList texts;
                     for (int value : shownProgress)
                         texts << QString::number(value);
                     return texts.join(QLatin1Char(' '));
                 }())));
        QCOMPARE(b->downloadProgress(), 100);
    }

    // After a restart the server offers a new edition of the unit's pages; it
    // arrives cut short: the message, the update offered again, the old pages
    // kept and still readable.
    void truncatedUpdate()
    {
        if (!m_restarted)
            QSKIP("after the restart");
        const QString config = bookFile(SampleBookFacts::units().first() + QStringLiteral("/config.xml"));
        QFile before(config);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray oldConfig = before.readAll();
        before.close();
        m_books.cut(SampleBookFacts::isbn(), m_base, m_served.archive(m_base).size() / 2);
        QVERIFY(clickChapters(QStringLiteral("updateButton_%1Area").arg(unit(0)->unitID())));
        expectFailure(0);
        QTRY_VERIFY_WITH_TIMEOUT(updateOffered(0), onlineRoadWait);
        QVERIFY(unit(0)->ready());
        QVERIFY(unit(0)->needsToBeUpdated());
        QVERIFY(baseRecord(0).isReady());
        QVERIFY(baseRecord(0).isUpdated());
        QFile after(config);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), oldConfig);
        QVERIFY(!QFileInfo::exists(bookFile(ServedSampleBook::updateMarker(0))));
        shot(QStringLiteral("onlineroad_failed_update"));
    }

    // Once the server answers again the update comes down whole.
    void updateAfterTheFix()
    {
        if (!m_restarted)
            QSKIP("after the restart");
        m_books.clearSwitches(SampleBookFacts::isbn(), m_base);
        QVERIFY(clickChapters(QStringLiteral("updateButton_%1Area").arg(unit(0)->unitID())));
        QTRY_VERIFY_WITH_TIMEOUT(!unit(0)->needsToBeUpdated() && !unit(0)->downloading(), 20000);
        QVERIFY(unit(0)->ready());
        QFile marker(bookFile(ServedSampleBook::updateMarker(0)));
        QVERIFY(marker.open(QIODevice::ReadOnly));
        QCOMPARE(marker.readAll(), QByteArray("edizione aggiornata"));
        QTRY_VERIFY_WITH_TIMEOUT(!updateOffered(0), onlineRoadWait);
        QCOMPARE(m_answers.operations(), QStringList());
    }

    // The unit downloaded from its card opens at its first page.
    void unitOpensAtItsFirstPage()
    {
        const QString name = QStringLiteral("thumbnail_%1Area").arg(unit(0)->unitID());
        QTRY_VERIFY_WITH_TIMEOUT(shown(chaptersItem(name)), onlineRoadWait);
        QVERIFY(clickChapters(name));
        expectFirstPage(0);
        QCOMPARE(m_answers.operations(), QStringList());
        shot(m_restarted ? QStringLiteral("onlineroad_updated_page") : QStringLiteral("onlineroad_first_page"));
    }
};

// A change of user, whose database numbers its records from 1 as every user's
// does: signed out, the user reads the Kitaboo sample book placed by hand (the
// first record of their database), then "mario" signs in and reads the sample
// book the server lists him, the first record of his. The table of contents of
// his book opens his unit and reports his book.
class SwitchSteps : public QObject
{
    Q_OBJECT

public:
    explicit SwitchSteps(MainWindow& window) : m_window(window) {}

private:
    MainWindow& m_window;
    int m_firstId = -1;

    QmlToc* toc() const { return QmlToc::getInstance(&m_window); }
    QPushButton* barButton(QWidget* page, const char* name) const
    {
        return page ? page->findChild<QPushButton*>(QLatin1String(name)) : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_window.resize(1280, 800);
        // Signed out, the bookshelf opens the sign-in form.
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::signInForm() && pgr::test::signInForm()->isVisible(), onlineRoadWait);
        QCOMPARE(Globals::apiManager->lastUser(), QStringLiteral("anonymous"));
    }

    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }

    // The book placed by hand, on its chapters screen: the table of contents
    // holds it.
    void firstUsersBook()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!m_window.waitOverlay(), onlineRoadWait);
        pgr::test::openChaptersFromShelf(m_window, KitabooSampleFacts::isbn());
        QCOMPARE(toc()->volume().getIsbn(), KitabooSampleFacts::isbn());
        m_firstId = toc()->volume().getId();
        QTest::mouseClick(barButton(onlineChaptersPage(m_window), "homeButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_window.pageStack()->currentWidget(), m_window.page(PageKind::Bookshelf),
                                  onlineRoadWait);
    }

    // Mario signs in; his book is the first record of his own database.
    void secondUserSignsIn()
    {
        auto* shelf = qobject_cast<QmlBookshelf*>(m_window.page(PageKind::Bookshelf));
        if (!pgr::test::signInForm() || !pgr::test::signInForm()->isVisible())
            QTest::mouseClick(barButton(shelf, "flipbarButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::signInForm() && pgr::test::signInForm()->isVisible(), onlineRoadWait);
        pgr::test::signInThroughForm();
        QTRY_COMPARE_WITH_TIMEOUT(Globals::apiManager->lastUser(), standinapi::userName, onlineRoadWait);
        QTRY_VERIFY_WITH_TIMEOUT(onlineBook(SampleBookFacts::isbn()), onlineRoadWait);
        QCOMPARE(onlineBook(SampleBookFacts::isbn())->bookID(), m_firstId);
    }

    // His book's chapters screen, one unit downloaded, then its row of the table
    // of contents: the unit opens, and the click is reported with his book.
    void tableOfContentsOfTheSecondUsersBook()
    {
        QCOMPARE(Globals::apiManager->lastUser(), standinapi::userName);
        openListedBook(m_window, SampleBookFacts::isbn());
        QCOMPARE(toc()->volume().getIsbn(), SampleBookFacts::isbn());
        Chapter* unit = onlineBook(SampleBookFacts::isbn())->chapter(SampleBookFacts::units().first());
        QVERIFY(unit);
        const int unitId = unit->unitID();
        QVERIFY(onlineClickChapters(m_window, QStringLiteral("downloadOverlay_%1Area").arg(unitId)));
        QTRY_VERIFY_WITH_TIMEOUT(unit->ready() && !unit->downloading(), onlineRoadWait);

        QPushButton* tocButton = barButton(onlineChaptersPage(m_window), "tocButton");
        QVERIFY(tocButton && tocButton->isVisible());
        QTest::mouseClick(tocButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(toc()->isVisible(), onlineRoadWait);
        const QString go = QStringLiteral("go_") + SampleBookFacts::units().first();
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::roadItemReachable(qmlItemNamed(toc()->view()->rootObject(), go)),
                                 onlineRoadWait);
        pgr::test::keepWindowPicture(m_window, QStringLiteral("onlineroad_switch_toc"), toc()->view());
        QSignalSpy clicks(toc(), &QmlToc::tocClicked);
        QQuickItem* arrow = qmlItemNamed(toc()->view()->rootObject(), go);
        QTest::mouseClick(toc()->view(), Qt::LeftButton, Qt::NoModifier,
                          arrow->mapToScene(QPointF(arrow->width() / 2, arrow->height() / 2)).toPoint());
        MasterWidget* reading = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((reading = pgr::test::readingScreen(m_window)) &&
                                     m_window.pageStack()->currentWidget() == reading,
                                 onlineRoadWait);
        PageView* view = reading->pageView()->pageView();
        QTRY_COMPARE_WITH_TIMEOUT(view->getUnit().getId(), unitId, onlineRoadWait);
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::pagesDrawn(view), onlineRoadWait);
        QCOMPARE(clicks.size(), 1);
        QCOMPARE(clicks.first().first().toString(), SampleBookFacts::isbn());
        onlineRoadShot(&m_window, QStringLiteral("onlineroad_switch_unit"));
    }
};

// The server turns hostile on the user's book list, on the book's description
// and manifest, and on a cloud state: 500, a body cut short, a page that is no
// JSON (nor XML), no answer until the time-out, a redirect to another host. Each
// answer ends in its message, once; the user's data and the data root's other
// files stay as they were, the token goes to no other host, and the next click
// works (the next row, then the steps that follow the table).
class HostileSteps : public QObject
{
    Q_OBJECT

public:
    HostileSteps(MainWindow& window, StandInServer& api, pgr::test::ScriptedResponder& answers)
        : m_window(window), m_api(api), m_answers(answers)
    {
    }

    // The state on the server the table tries to load.
    static QString stateId() { return QStringLiteral("5a7e0000-0000-4000-8000-0000000000aa"); }

private:
    enum Target { BookList, Description, Manifest, CloudState };
    enum Kind { ServerError, CutShort, NotJson, NoAnswer, ElsewhereRedirect, SessionRefused, SessionForbidden };

    MainWindow& m_window;
    StandInServer& m_api;
    pgr::test::ScriptedResponder& m_answers;

    QmlBookshelf* shelf() const { return qobject_cast<QmlBookshelf*>(m_window.page(PageKind::Bookshelf)); }
    QString resource(const QString& name) const
    {
        return QStringLiteral("/api/v5/books/") + SampleBookFacts::isbn() + QStringLiteral("/resource/") + name;
    }
    QString path(Target target) const
    {
        switch (target) {
        case BookList:
            return QStringLiteral("/api/v5/books");
        case Description:
            return resource(QStringLiteral("volume.xml"));
        case Manifest:
            return resource(QStringLiteral("manifest.log"));
        case CloudState:
            break;
        }
        return QStringLiteral("/api/v5/saves/") + stateId();
    }
    // The user's data: the tables a sync or a download never writes.
    static QStringList userTables()
    {
        return {QStringLiteral("ZANNOTATION"), QStringLiteral("ZBOOKMARK"), QStringLiteral("ZSHEETANSWER"),
                QStringLiteral("ZBLACKBOARD"), QStringLiteral("ZMAP"),      QStringLiteral("ZLEGEND"),
                QStringLiteral("ZTOGGLE"),     QStringLiteral("ZINTENT"),   QStringLiteral("ZSTATEMETA"),
                QStringLiteral("ZUSER")};
    }
    bool clickCard() const
    {
        QQuickItem* card =
            qmlItemNamed(shelf()->view()->rootObject(), QStringLiteral("book_") + SampleBookFacts::isbn());
        if (!roadItemShown(card))
            return false;
        QTest::mouseClick(shelf()->view(), Qt::LeftButton, Qt::NoModifier,
                          card->mapToScene(QPointF(card->width() / 4, card->height() / 2)).toPoint());
        return true;
    }
    // The action that sends the request of the target, as the user starts it.
    void act(Target target)
    {
        switch (target) {
        case BookList: {
            auto* sync = shelf()->leftBar()->findChild<QPushButton*>(QStringLiteral("syncButton"));
            QVERIFY(sync && sync->isVisible());
            QTest::mouseClick(sync, Qt::LeftButton);
            break;
        }
        case Description:
        case Manifest:
            QVERIFY(clickCard());
            break;
        case CloudState: {
            FlipbarQml* menu = pgr::test::openUserMenu(m_window, shelf()->leftBar());
            QVERIFY(menu);
            QVERIFY(pgr::test::roadClickNamed(menu->view(), QStringLiteral("cloudTabButton")));
            QTRY_VERIFY_WITH_TIMEOUT(
                roadItemShown(qmlItemNamed(menu->view()->rootObject(), QStringLiteral("selectButtonArea"))),
                onlineRoadWait);
            m_answers.answerNext(QMessageBox::Yes);
            QVERIFY(pgr::test::roadClickNamed(menu->view(), QStringLiteral("selectButtonArea")));
            break;
        }
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_window.resize(1280, 800);
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::signInForm() && pgr::test::signInForm()->isVisible(), onlineRoadWait);
        pgr::test::signInThroughForm();
        QTRY_VERIFY_WITH_TIMEOUT(Globals::apiManager->lastUser() == standinapi::userName, onlineRoadWait);
        QTRY_VERIFY_WITH_TIMEOUT(roadItemShown(qmlItemNamed(shelf()->view()->rootObject(),
                                                            QStringLiteral("book_") + SampleBookFacts::isbn())),
                                 onlineRoadWait);
        QTRY_VERIFY_WITH_TIMEOUT(!m_window.waitOverlay() && !pgr::DbSync::getInstance()->isWorking(), onlineRoadWait);
        // The cover the sign-in's sync brings is written whole before the table looks.
        QTRY_VERIFY_WITH_TIMEOUT(
            [] {
                const auto files =
                    Untouched::listFiles(pgr::ResourceManager().getBookFolderFromIsbn(SampleBookFacts::isbn()), false);
                return !files.isEmpty() && std::none_of(files.keyBegin(), files.keyEnd(), [](const QString& name) {
                    return name.endsWith(QLatin1String(".part"));
                });
            }(),
            onlineRoadWait);
        // The user's data the table must keep: a bookmark, and the state's row.
        pgr::Bookmark bookmark;
        bookmark.setPgrId(QStringLiteral("pagina-3"));
        bookmark.setUnitPgrId(SampleBookFacts::units().first());
        bookmark.setVolumeIsbn(SampleBookFacts::isbn());
        QVERIFY(bookmark.save());
        pgr::CloudSync* cloud = pgr::CloudSync::getInstance();
        QSignalSpy listed(cloud, qOverload<QString>(&pgr::CloudSync::syncFinished));
        cloud->syncStates();
        QVERIFY(listed.wait(onlineRoadWait));
        QCOMPARE(pgr::StateMeta().findAll().size(), 1);
        QCOMPARE(m_answers.operations(), QStringList());
    }

    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }
    void cleanup()
    {
        FlipbarQml* menu = FlipbarQml::getInstance(&m_window);
        if (menu->isVisible())
            menu->doClose();
        QVERIFY2(m_answers.boxes.isEmpty(), qPrintable(m_answers.operations().join(QLatin1Char(' '))));
    }

    void hostileServer_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("kind");
        // The box's text, or its start.
        QTest::addColumn<QString>("message");
        // The program's own words: the network's and the parser's texts stay in the log.
        const QString failed =
            QStringLiteral("Non è stato possibile scaricare il libro. Ti preghiamo di riprovare più tardi.");
        const QString unreachable = QStringLiteral("Attenzione: impossibile accedere all'opera.");
        const QList<std::tuple<Target, const char*, QList<QString>>> targets = {
            {BookList, "book list", QList<QString>(5, UserStrings::SYNC_ERROR_MESSAGE)},
            {Description, "description", QList<QString>(5, failed)},
            {Manifest, "manifest", {failed, failed, unreachable, failed, failed}},
            {CloudState, "cloud state", QList<QString>(5, UserStrings::ERROR_WHILE_RECEIVING_CLOUD_STATES)},
        };
        const QStringList kinds = {QStringLiteral("server error"), QStringLiteral("cut short"),
                                   QStringLiteral("not JSON"), QStringLiteral("no answer"),
                                   QStringLiteral("redirect to another host")};
        for (const auto& [target, name, messages] : targets) {
            for (int kind = 0; kind < kinds.size(); ++kind)
                QTest::addRow("%s: %s", name, qPrintable(kinds.at(kind))) << int(target) << kind << messages.at(kind);
        }
        // The session the list is asked with has expired (or is not let in): the user
        // signs in again, there is nothing to retry later.
        QTest::addRow("book list: session expired (401)")
            << int(BookList) << int(SessionRefused) << ApiV5Manager::SESSION_EXPIRED_MESSAGE;
        QTest::addRow("book list: session refused (403)")
            << int(BookList) << int(SessionForbidden) << ApiV5Manager::SESSION_EXPIRED_MESSAGE;
    }
    void hostileServer()
    {
        QFETCH(int, target);
        QFETCH(int, kind);
        QFETCH(QString, message);
        const QString endpoint = path(Target(target));
        StandInServer other;
        const QList<CannedAnswer> answers = {
            CannedAnswer::raw("<html>Internal Server Error</html>", "text/html", 500),
            CannedAnswer::truncated("{\"timestamp\": 42, \"books\": [{\"isbn\": \"97888", 4000),
            CannedAnswer::raw("<!DOCTYPE html><html><body><p>Manutenzione in corso<br></body></html>", "text/html"),
            CannedAnswer::silence(),
            CannedAnswer::redirect([&other] {
                // The same address but by another name: another host to the program.
                QUrl elsewhere = other.url(QStringLiteral("/altrove"));
                elsewhere.setHost(QStringLiteral("localhost"));
                return elsewhere;
            }()),
            CannedAnswer::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("unauthorized")}}, 401),
            CannedAnswer::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("forbidden")}}, 403),
        };
        m_api.answer("GET", endpoint, answers.at(kind));
        std::optional<ShortTransferTimeout> shortTimeout;
        if (kind == NoAnswer)
            shortTimeout.emplace();
        QTRY_VERIFY_WITH_TIMEOUT(m_window.pageStack()->currentWidget() == shelf(), onlineRoadWait);
        // A description or a manifest that did not arrive may leave the book's own
        // folder written; nothing else changes.
        const bool bookWritten = target == Manifest;
        const Untouched before =
            Untouched::now(target == Manifest || target == Description ? userTables() : QStringList(), !bookWritten);
        const int requests = m_api.count("GET", endpoint);
        act(Target(target));
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(m_api.count("GET", endpoint) > requests, onlineRoadWait);
        if (target == CloudState) {
            // The question to load, answered.
            QTRY_VERIFY_WITH_TIMEOUT(!m_answers.boxes.isEmpty(), onlineRoadWait);
            m_answers.boxes.removeFirst();
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_answers.boxes.size(), 1, onlineRoadTransferTimeout + 15000);
        QVERIFY2(m_answers.boxes.first().text.startsWith(message), qPrintable(m_answers.boxes.first().text));
        if (kind == SessionRefused)
            onlineRoadShotBox(m_answers.boxes.first(), QStringLiteral("onlineroad_session_expired_box"));
        // Once the failure is over: no second box, the shelf still on show.
        QTRY_VERIFY_WITH_TIMEOUT(!m_window.waitOverlay() && !pgr::DbSync::getInstance()->isWorking() &&
                                     !pgr::CloudSync::getInstance()->isBusy(),
                                 onlineRoadWait);
        QTRY_VERIFY_WITH_TIMEOUT(!shelf()->bookActionPending(), onlineRoadWait);
        QCOMPARE(m_answers.boxes.size(), 1);
        m_answers.boxes.clear();
        m_api.removeRoute("GET", endpoint);
        QCOMPARE(m_window.pageStack()->currentWidget(), shelf());
        const Untouched after =
            Untouched::now(target == Manifest || target == Description ? userTables() : QStringList(), !bookWritten);
        QCOMPARE(after.rows, before.rows);
        QCOMPARE(after.bookFiles, before.bookFiles);
        QCOMPARE(after.rootFiles, before.rootFiles);
        QCOMPARE(pgr::Bookmark().findAll().size(), 1);
        if (kind == ElsewhereRedirect) {
            QVERIFY(other.count(QStringLiteral("/altrove")) >= 1);
            for (const pgr::test::RecordedRequest& request : other.requests())
                QVERIFY(!request.hasHeader("Authorization"));
        }
    }

    // Once the server answers again the same clicks work: the list comes, the
    // book opens its chapters, the state loads.
    void serverBackAgain()
    {
        auto* sync = shelf()->leftBar()->findChild<QPushButton*>(QStringLiteral("syncButton"));
        QVERIFY(sync && sync->isVisible());
        const int lists = m_api.count("GET", path(BookList));
        QTest::mouseClick(sync, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_api.count("GET", path(BookList)) > lists, onlineRoadWait);
        QTRY_VERIFY_WITH_TIMEOUT(!m_window.waitOverlay() && !pgr::DbSync::getInstance()->isWorking(), onlineRoadWait);
        QCOMPARE(m_answers.operations(), QStringList());

        pgr::CloudSync* cloud = pgr::CloudSync::getInstance();
        QSignalSpy loaded(cloud, &pgr::CloudSync::syncDownloadState);
        act(CloudState);
        QVERIFY(loaded.wait(onlineRoadWait));
        QCOMPARE(m_answers.operations(), QStringList{QStringLiteral("cloudLoadState")});
        m_answers.boxes.clear();
        QVERIFY(pgr::StateMeta().findByPgrId(stateId()).isCurrent());

        QTRY_VERIFY_WITH_TIMEOUT(m_window.pageStack()->currentWidget() == shelf(), onlineRoadWait);
        QVERIFY(clickCard());
        QTRY_VERIFY_WITH_TIMEOUT(m_window.page(PageKind::Chapters) &&
                                     m_window.pageStack()->currentWidget() == m_window.page(PageKind::Chapters),
                                 onlineRoadWait);
        QCOMPARE(m_answers.operations(), QStringList());
    }
};

int runChild(char** argv)
{
    // argv: program --child <signin|analytics|download|update|hostile|switch>
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    int programArgc = 1;
    const QByteArray road = argv[2];
    pgr::test::ScriptedResponder answers;
    std::unique_ptr<StandInServer> api;
    std::unique_ptr<StandInBooks> books;
    std::unique_ptr<ServedSampleBook> served;
    std::unique_ptr<pgr::test::StandInCloud> cloud;
    StartupSeams seams;
    seams.lsmod = [] { return LsmodResult(); };
    seams.apiSettings = [&api, &books, &served, &cloud, road] {
        api = std::make_unique<StandInServer>();
        pgr::test::installApiRoutes(*api);
        if (road != "signin" && road != "analytics") {
            books = std::make_unique<StandInBooks>(*api);
            served = std::make_unique<ServedSampleBook>(*api, *books);
            // The restart finds a new edition of the first unit's pages.
            if (road == "update")
                served->publishUpdate(0);
        }
        if (road == "hostile") {
            cloud = std::make_unique<pgr::test::StandInCloud>(*api);
            cloud->addState(HostileSteps::stateId(), QStringLiteral("Compiti"),
                            QJsonObject{{QStringLiteral("title"), QStringLiteral("Compiti")},
                                        {QStringLiteral("units"), QJsonArray()}});
        }
        ApiSettings settings = ApiSettings::fromBuild();
        settings.mainRoot = api->url(QStringLiteral("/"));
        settings.fastRoot = api->url(QStringLiteral("/"));
        settings.pingUrl = api->url(QStringLiteral("/ping"));
        return settings;
    };
    seams.windowShown = [&answers, &api, &books, &served, road, argv](MainWindow& window) {
        int failures = 1;
        char* testArgs[] = {argv[0], nullptr};
        if (road == "signin") {
            SignInSteps steps(window, *api, answers);
            failures = QTest::qExec(&steps, 1, testArgs);
        } else if (road == "hostile") {
            HostileSteps steps(window, *api, answers);
            failures = QTest::qExec(&steps, 1, testArgs);
        } else if (road == "analytics") {
            AnalyticsQueueSteps steps(answers);
            failures = QTest::qExec(&steps, 1, testArgs);
        } else if (road == "switch") {
            SwitchSteps steps(window);
            failures = QTest::qExec(&steps, 1, testArgs);
        } else {
            DownloadSteps steps(window, *api, *books, *served, answers, road == "update");
            failures = QTest::qExec(&steps, 1, testArgs);
        }
        QTimer::singleShot(0, qApp, [failures] { QCoreApplication::exit(failures == 0 ? 0 : 1); });
    };
    const int code = pgr::test::runProgramChild(programArgc, argv, seams);
    cloud.reset();
    served.reset();
    books.reset();
    api.reset();
    return code;
}

} // namespace

// ---- The parent side ------------------------------------------------------------

class TestOnlineRoad : public QObject
{
    Q_OBJECT

    ChildRun start(const ChildRoot& root, const char* road)
    {
        return pgr::test::runProcess(QCoreApplication::applicationFilePath(),
                                     {QStringLiteral("--child"), QLatin1String(road)}, root.environment());
    }

    // The child passed every step and ended by itself; otherwise its report is shown.
    static bool ended(const ChildRun& run)
    {
        const bool passed = run.exitStatus == QProcess::NormalExit && run.exitCode == 0;
        if (!passed || qEnvironmentVariableIsSet("PGR_ROAD_VERBOSE"))
            qWarning().noquote() << "exit status" << run.exitStatus << "code" << run.exitCode << "\n"
                                 << run.out << run.err;
        return passed;
    }

private Q_SLOTS:
    // A wrong password, a server error, a dropped connection and a request that
    // gets no answer each show their box; the program survives the answer and
    // the same form then signs in.
    void signInFailures()
    {
        ChildRoot root;
        root.extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        QVERIFY2(ended(start(root, "signin")), "the sign-in road failed");
    }

    // The book list, the book's description and manifest and a cloud state, each
    // answered by a hostile server: the message, nothing of the user's changed, the
    // next click working.
    void hostileServer()
    {
        ChildRoot root;
        root.extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        QVERIFY2(ended(start(root, "hostile")), "the hostile road failed");
        QVERIFY2(!root.log().contains(QStringLiteral("qrc:/qml/")), qPrintable(root.log()));
        QVERIFY(!root.log().contains(standinapi::token));
    }

    // Sign-in and sign-out re-point the analytics queue of the real program.
    void analyticsQueueFollowsTheUser()
    {
        ChildRoot root;
        root.extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        QVERIFY2(ended(start(root, "analytics")), "the analytics road failed");
    }

    // After a change of user the table of contents takes the new user's book,
    // whose record has the same id as the previous user's: its unit opens.
    void tableOfContentsAfterAChangeOfUser()
    {
        ChildRoot root;
        root.extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        QVERIFY(!pgr::test::placeKitabooSampleInLocal(root.workingDir()).isEmpty());
        QVERIFY2(ended(start(root, "switch")), "the road of a change of user failed");
        QVERIFY2(!root.log().contains(QStringLiteral("qrc:/qml/")), qPrintable(root.log()));
    }

    // A unit downloaded from the chapters screen: cut short, then receiving
    // nothing, each failure told and undone; then whole, opening at its first
    // page; the rest of the book in one run. After a restart, the unit's update
    // cut short keeps the old pages, and comes down whole once the server is
    // fixed.
    void downloadsAndUpdate()
    {
        ChildRoot root;
        root.extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        QVERIFY2(ended(start(root, "download")), "the download road failed");
        QVERIFY2(ended(start(root, "update")), "the update road after the restart failed");
        QVERIFY2(!root.log().contains(QStringLiteral("qrc:/qml/")), qPrintable(root.log()));
    }
};

int main(int argc, char** argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argv);
    QCoreApplication app(argc, argv);
    TestOnlineRoad test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_onlineroad.moc"
