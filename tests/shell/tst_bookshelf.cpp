// The bookshelf page with its QML view, on three books of a private data root and
// the REST stand-in: loading without a QML warning, the message bar, tabs, search,
// sort, subjects, empty states, links, the adoptions notice and the view record.

#include "account/apiv5manager.h"
#include "account/session.h"
#include "catalog/user.h"
#include "catalog/volume.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "foundation/settingskeys.h"
#include "library/book.h"
#include "library/booklistmodel.h"
#include "library/library.h"
#include "media/mediafilestorage.h"
#include "shell/bookshelfleftbar.h"
#include "shell/qmlbookshelf.h"
#include "shell/topicsmenuwidget.h"
#include "tests/shell/shellfixture.h"
#include "tests/support/hostiletext.h"
#include "tests/support/qmlitems.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/standinapi.h"
#include "tests/support/testsupport.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QListWidget>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWidget>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

namespace {

// Records the addresses handed to the system.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Emptied by init() before each test function and data row, so its size counts just the
    // addresses opened by the test that is running.
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices finds this slot by its name, given as the string "open" in initTestCase(),
    // so a rename or another argument type would break the link without a compile error.
    void open(const QUrl& url) { opened.append(url); }
};

// Takes the place of the page's left bar through BookshelfLeftBar::setFactory() and counts two of
// the calls instead of carrying them out, so a test can see that the page made them while no
// reminder shows.
class RecordingLeftBar : public BookshelfLeftBar
{
public:
    using BookshelfLeftBar::BookshelfLeftBar;
    void showLoginReminder() override { ++reminders; }
    void closeAll() override { ++closings; }
    int reminders = 0;
    int closings = 0;
};

// One row of the sample shelf. The pointers refer to string literals and are read through
// QLatin1String, so the texts here must stay within Latin-1; an accented letter in this source
// would come out as two wrong characters.
struct ShelfBook
{
    const char* isbn;
    const char* title;
    const char* topic;
    const char* level;
};

// The tests lean on these exact rows. Several expect a count of 3, "Fis" must match one book, no
// row may have the subject "Storia", and namesReadNothing() alters the first row. A new book means
// checking those numbers and texts again.
const ShelfBook shelfBooks[] = {
    {"9788800000001", "Aritmetica", "Matematica", "Medie"},
    {"9788800000002", "Grammatica", "Italiano", "Medie"},
    {"9788800000003", "Fisica", "Fisica", "Superiori"},
};

QQuickItem* item(QmlBookshelf& page, const QString& name)
{
    return pgr::test::qmlItemNamed(page.view()->rootObject(), name);
}

// Whether the grid has one visible card for each row, showing that row's book.
bool gridShowsTheRows(QmlBookshelf& page)
{
    // Gives a momentary answer: false may just mean that the view has not caught up with the model
    // yet, so callers poll it with QTRY_VERIFY rather than ask once.
    QQuickItem* grid = item(page, QStringLiteral("grid"));
    BookListModel* model = page.getModel();
    if (!grid || grid->property("count").toInt() != model->rowCount())
        return false;
    // A set of row numbers, so a row counts once however many cells carry it. As rows outside the
    // model are skipped below, its size equals rowCount() exactly when each row has a matching
    // card.
    QSet<int> shown;
    // The content item can also hold children that are not live cells, so what is found here is
    // filtered by visibility and index before it is judged.
    const auto cells = grid->property("contentItem").value<QQuickItem*>()->childItems();
    for (QQuickItem* cell : cells) {
        // For a child without such a property this is an invalid QVariant, which is passed over
        // below. So is a cell whose row is gone: after a search that leaves one row, a cell still
        // at index 2 is skipped, not taken as a mismatch.
        const QVariant row = cell->property("index");
        if (!cell->isVisible() || !row.isValid() || row.toInt() < 0 || row.toInt() >= model->rowCount())
            continue;
        // The card the cell holds, and the book it shows.
        const QQuickItem* card = cell->childItems().value(0);
        // value(0) gives null for a cell without children, so a visible cell that has no card yet
        // ends in false instead of reading past the list.
        const Book* book = card ? card->property("bookObject").value<Book*>() : nullptr;
        // Compares the Book pointers, not titles: the card must hold the very object the model
        // gives for that row, which is how a card left with its former book after a sort is
        // caught.
        if (!book || book != model->data(model->index(row.toInt()), BookListModel::BookRole).value<Book*>())
            return false;
        shown.insert(row.toInt());
    }
    // An empty model passes when the grid's count is 0 as well, as no row then needs a card.
    return shown.size() == model->rowCount();
}

// The checks in here leave just this helper when they fail. The test is marked as failed, but its
// caller runs on to its next line.
void click(QmlBookshelf& page, QQuickItem* target)
{
    QVERIFY(target);
    // The item's own centre is turned into scene coordinates, because the mouse event goes to the
    // widget that shows the scene and not to the item. The target must therefore be laid out,
    // visible and uncovered at that point.
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(page.view(), Qt::LeftButton, {}, centre.toPoint());
}

// Puts a user into the session without a server. The name "anonymous" gets an empty session ID,
// any other the ID "token". A negative portalUserId leaves the accounts out altogether, while 0
// adds a portal account whose user number is 0, which adoptedTab() treats as not signed in to the
// portal.
void signIn(const QString& userName, const QString& myoRole, int portalUserId)
{
    Globals::apiManager->session()->setID(userName == QLatin1String("anonymous") ? QString() : QStringLiteral("token"));
    QVariantMap account{{QStringLiteral("username"), userName}, {QStringLiteral("myo_role"), myoRole}};
    if (portalUserId >= 0)
        account.insert(QStringLiteral("accounts"),
                       QVariantList{QVariantMap{{QStringLiteral("username"), QStringLiteral("portal")},
                                                {QStringLiteral("editor"), 1},
                                                {QStringLiteral("editor_user_id"), portalUserId}}});
    Globals::apiManager->session()->update(account);
    // Emitted by hand, and after update(), so that whatever is connected to it reads the new
    // account and not the former one.
    Q_EMIT Globals::apiManager->userSessionChanged();
}

} // namespace

// The data root, the server and the globals live for the whole run, while each test builds its own
// page. What a test changes in the settings, the session or the library therefore reaches the next
// one unless init() or the test itself puts it back.
class TestBookshelf : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::TempUser> m_user;
    std::unique_ptr<pgr::test::StandInServer> m_api;
    UrlRecorder m_urls;

    // Returns null when the window does not become active in time, so each caller checks the
    // result before using it. Keyboard focus inside the QML view, as the search test needs it,
    // depends on the active window.
    std::unique_ptr<QmlBookshelf> makePage()
    {
        auto page = std::make_unique<QmlBookshelf>();
        page->resize(1100, 760);
        // A short delay, set before the page is shown, keeps the polling tests that search or
        // filter quick.
        page->getModel()->setSearchDelay(10);
        page->show();
        page->activateWindow();
        if (!QTest::qWaitForWindowActive(page.get()))
            return nullptr;
        return page;
    }

private Q_SLOTS:
    // The order matters: the data root comes first, the routes are installed before the server's
    // address is handed to the globals, and the books are saved before the library is told to
    // build its list.
    void initTestCase()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        m_api = std::make_unique<pgr::test::StandInServer>();
        pgr::test::installApiRoutes(*m_api);
        const QUrl base = m_api->url(QStringLiteral("/api/v5/"));
        pgr::test::setupShellGlobals(base);
        QList<pgr::test::ShelfEntry> books;
        for (const ShelfBook& b : shelfBooks)
            books.append({QLatin1String(b.isbn), QLatin1String(b.title), QStringLiteral("Autore di ") + QLatin1String(b.title),
                          QLatin1String(b.topic), QLatin1String(b.level)});
        QVERIFY(pgr::test::saveShelfBooks(books));
        // Builds the library's books from what was just saved. Saving alone is not enough, which
        // is why namesReadNothing() also calls the two as a pair.
        Globals::library->generateBooks();
        // From here on addresses of these schemes go to m_urls instead of the desktop, so no
        // browser or mail program starts. "file" is among them so that a file link let through by
        // mistake would be recorded and counted.
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &m_urls, "open");
    }

    // Runs before each test function and also before each data row, and brings the shared state
    // back to a known start: online, all subjects, the "all" tab, no news and nobody signed in.
    void init()
    {
        // Any warning fails, but the offscreen platform's note on size hints.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("^(?!This plugin does not support propagateSizeHints).*")));
        m_urls.opened.clear();
        Globals::dvdMode = false;
        // Needed after profileLinkOffline(), which leaves the manager offline.
        Globals::apiManager->setOnline(true);
        pgr::PgConfig* config = pgr::PgConfig::getInstance();
        // Tests change the subject and the tab, and those choices can outlast their page. Without
        // these two lines a page could open on another tab and show fewer books than expected.
        config->setConfig(QStringLiteral("bookshelf_topics"), QStringLiteral("Tutte le materie!"));
        config->setConfig(QStringLiteral("bookshelf_mainFilter"), QStringLiteral("all"));
        // No news, none closed: a closed one hides the news that end before it.
        config->setConfig(QString::fromLatin1(pgr::keys::bookshelfNotification), QString());
        config->setConfig(QString::fromLatin1(pgr::keys::bookshelfNotificationTs), QString());
        config->setConfig(QString::fromLatin1(pgr::keys::bookshelfNotificationEts), QString());
        // leftBarReminderAtStart() installs a factory that writes to a local variable of that
        // test. Left in place, it would write through a dead reference when the next page is
        // built.
        BookshelfLeftBar::setFactory(nullptr);
        // With -1 the account carries no portal entry. Tests that need a user call signIn() again
        // themselves, either before or after building the page.
        signIn(QStringLiteral("anonymous"), QString(), -1);
    }

    // The handlers hold a pointer to m_urls, a member of this object, so they are taken off before
    // it is destroyed.
    void cleanupTestCase()
    {
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }

    void loadsWithBooksAndMessage()
    {
        signIn(QStringLiteral("mario"), QStringLiteral("Studente"), 0);
        // Seconds, not milliseconds, the unit of all three times in the message. It begins 60 s
        // ago and ends in an hour, so it stays current for the whole test.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        Globals::apiManager->parseMessages(
            {{QStringLiteral("timestamp"), now},
             {QStringLiteral("messages"),
              QVariantList{QVariantMap{{QStringLiteral("type"), QStringLiteral("alert")},
                                       {QStringLiteral("time"), now - 60},
                                       {QStringLiteral("end_date"), now + 3600},
                                       {QStringLiteral("message"),
                                        QStringLiteral("Nuovi libri: <a href=\"https://www.example.org/novita\">leggi</a>")}}}}});
        // Makes sure that the message was accepted before a page is built on it; otherwise a
        // missing bar below could not be told from a message that was turned down.
        QVERIFY(Globals::apiManager->message().contains(QStringLiteral("leggi")));
        auto page = makePage();
        QVERIFY(page);
        QCOMPARE(page->view()->status(), QQuickWidget::Ready);
        QCOMPARE(page->objectName(), QStringLiteral("QmlBookshelf"));
        QQuickItem* grid = item(*page, QStringLiteral("grid"));
        QVERIFY(grid);
        // A book may sit in the grid or still wait in the model's list of new books, so the sum is
        // compared: 1 in the grid and 2 waiting also make 3. The loop that follows then waits
        // until each has its card.
        QTRY_COMPARE(grid->property("count").toInt() + page->getModel()->newbooks().size(), 3);
        for (const ShelfBook& b : shelfBooks)
            QTRY_VERIFY2(item(*page, QStringLiteral("book_") + QLatin1String(b.isbn)), b.isbn);

        QQuickItem* bar = item(*page, QStringLiteral("notificationBar"));
        QVERIFY(bar);
        QTRY_VERIFY(bar->isVisible());
        QVERIFY(bar->height() > 40);
        QVERIFY(page->messageHeigth() > 0);

        // A link of the message goes to the system through the page.
        QQuickItem* text = item(*page, QStringLiteral("messageText"));
        // Sends the text's signal directly instead of clicking, so the test does not depend on
        // where the link falls in the laid-out text.
        QMetaObject::invokeMethod(text, "linkActivated", Q_ARG(QString, QStringLiteral("https://www.example.org/novita")));
        QCOMPARE(m_urls.opened, QList<QUrl>{QUrl(QStringLiteral("https://www.example.org/novita"))});

        // Closing the message gives the bar's room back.
        Globals::apiManager->clearMessage();
        QTRY_VERIFY(!bar->isVisible());
        // Compared without polling, so the bar has to give up its height no later than it hides;
        // the same holds for the height the page reports.
        QCOMPARE(bar->height(), 0.0);
        QCOMPARE(page->messageHeigth(), 0);
    }

    // The publisher's news show their markup, but what it names is never read: no
    // picture of the user's, no endless device, which ended the program.
    void messageReadsNothing_data() { pgr::test::addRefusedRows("markup", true); }
    void messageReadsNothing()
    {
        QFETCH(QString, markup);
        pgr::test::HostilePictures pictures;
        // Made before the message is parsed and the page is built, so both are in place when the
        // markup is first loaded.
        pgr::test::OutsideWatch watch(pictures);
        signIn(QStringLiteral("mario"), QStringLiteral("Studente"), 0);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        Globals::apiManager->parseMessages(
            {{QStringLiteral("timestamp"), now},
             {QStringLiteral("messages"),
              QVariantList{QVariantMap{{QStringLiteral("type"), QStringLiteral("alert")},
                                       {QStringLiteral("time"), now - 60},
                                       {QStringLiteral("end_date"), now + 3600},
                                       {QStringLiteral("message"), QStringLiteral("<b>Novità</b> ") +
                                                                       pictures.named(markup)}}}}});
        auto page = makePage();
        QVERIFY(page);
        QTRY_VERIFY(item(*page, QStringLiteral("notificationBar"))->isVisible());
        QQuickItem* text = item(*page, QStringLiteral("messageText"));
        // Proves that the message reached the text, since an empty text would read nothing either.
        // The word is cut before its accented letter, which QLatin1String would misread from a
        // UTF-8 source.
        QVERIFY(text->property("text").toString().contains(QLatin1String("Novit")));
        const QStringList read = watch.readsShowing(text);
        QVERIFY2(read.isEmpty(), qPrintable(read.join(QLatin1Char(','))));
        // Takes the message back, so the next row or test does not start with a bar;
        // noMessageNoBar() expects none.
        Globals::apiManager->clearMessage();
    }

    // A book's title and author and the chosen subject show as words: what their
    // markup names is never read (no picture of the user's, no endless device).
    void namesReadNothing_data() { pgr::test::addRefusedRows("markup", true); }
    void namesReadNothing()
    {
        QFETCH(QString, markup);
        pgr::test::HostilePictures pictures;
        const QString named = pictures.named(markup);
        const ShelfBook& book = shelfBooks[0];
        const QString isbn = QLatin1String(book.isbn);
        // The markup becomes part of the subject itself, so the same string has to be used for the
        // saved book and for the filter below.
        const QString topic = QLatin1String(book.topic) + named;
        QList<pgr::test::ShelfEntry> books;
        for (const ShelfBook& b : shelfBooks)
            books.append({QLatin1String(b.isbn), QLatin1String(b.title), QStringLiteral("Autore di ") + QLatin1String(b.title),
                          QLatin1String(b.topic), QLatin1String(b.level)});
        // Restores the plain books on every way out, including a check that fails halfway. It
        // holds its own copy of the list, and as the page is declared later, the page is gone
        // before the library is rebuilt.
        const auto restore = qScopeGuard([books] {
            QVERIFY(pgr::test::saveShelfBooks(books));
            Globals::library->generateBooks();
        });
        QList<pgr::test::ShelfEntry> hostile = books;
        hostile[0].title += named;
        hostile[0].author += named;
        hostile[0].topic = topic;
        QVERIFY(pgr::test::saveShelfBooks(hostile));
        Globals::library->generateBooks();
        auto page = makePage();
        QVERIFY(page);
        // A filter entry is subject, "!" and level, here "Matematica" plus the markup, then
        // "!Medie". Choosing it brings the subject into the page's topicTitle, the third text
        // checked.
        page->getModel()->on_topicFilterChanged({topic + QLatin1Char('!') + QLatin1String(book.level)});
        QTRY_VERIFY(item(*page, QStringLiteral("book_") + isbn));
        QQuickItem* card = item(*page, QStringLiteral("book_") + isbn);
        // Title and author are looked up inside this book's card, because the other cards have
        // items of the same names; the subject's title belongs to the page.
        for (QQuickItem* text : {pgr::test::qmlItemNamed(card, QStringLiteral("bookTitle")),
                                 pgr::test::qmlItemNamed(card, QStringLiteral("bookAuthor")), item(*page, QStringLiteral("topicTitle"))}) {
            QVERIFY(text);
            // "testo" occurs in none of the plain names, so finding it shows that the appended
            // part arrived as words and was neither dropped nor taken as markup.
            QVERIFY2(text->property("text").toString().contains(QLatin1String("testo")), qPrintable(text->objectName()));
        }
        QVERIFY(!pgr::test::showsPictureOutside(page->view()->grabFramebuffer()));
    }

    void noMessageNoBar()
    {
        auto page = makePage();
        QVERIFY(page);
        QQuickItem* bar = item(*page, QStringLiteral("notificationBar"));
        QVERIFY(bar);
        QVERIFY(!bar->isVisible());
        QCOMPARE(bar->height(), 0.0);
    }

    // The refused rows cover a local file, a bare path without a scheme and a script, so a check
    // that merely looks for some scheme would not pass.
    void onlyWebAndMailLinksOpen_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << QStringLiteral("https://www.example.org/a") << true;
        QTest::newRow("http") << QStringLiteral("http://www.example.org/a") << true;
        QTest::newRow("mail") << QStringLiteral("mailto:scuola@example.org") << true;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("program") << QStringLiteral("/usr/bin/xterm") << false;
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
    }
    void onlyWebAndMailLinksOpen()
    {
        QFETCH(QString, link);
        QFETCH(bool, opened);
        QmlBookshelf page;
        // A refused link must also be reported: ignoreMessage() fails the test if the warning does
        // not come, and it keeps the expected one from tripping the failOnWarning() set in init().
        if (!opened)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^link not opened")));
        page.openLink(link);
        QCOMPARE(m_urls.opened.size(), opened ? 1 : 0);
    }

    void tabsSetTheMainFilter()
    {
        auto page = makePage();
        QVERIFY(page);
        QSignalSpy views(page.get(), &QmlBookshelf::bookshelfView);
        click(*page, item(*page, QStringLiteral("tabFavorites")));
        QCOMPARE(page->getModel()->getMainFilter(), QStringLiteral("favorites"));
        QCOMPARE(views.count(), 1);
        QCOMPARE(views.first().at(0).toInt(), 0);
        QCOMPARE(views.first().at(1).toString(), QStringLiteral("favorites"));
        // The empty favourites tab says how to fill it.
        QQuickItem* empty = item(*page, QStringLiteral("emptyState"));
        // No sample book is a favourite, so this tab has no rows. The state is polled because the
        // view follows the filter with a delay, while the filter itself is compared right after
        // the click.
        QTRY_VERIFY(empty->isVisible());
        QCOMPARE(item(*page, QStringLiteral("emptyText"))->property("text").toString(),
                 QStringLiteral("Aggiungi libri ai preferiti\ntoccando il pulsante stella"));

        click(*page, item(*page, QStringLiteral("tabDownloaded")));
        QCOMPARE(page->getModel()->getMainFilter(), QStringLiteral("downloaded"));
        QTRY_COMPARE(item(*page, QStringLiteral("emptyText"))->property("text").toString(),
                     QStringLiteral("Qui troverai i libri\nche hai scaricato"));

        click(*page, item(*page, QStringLiteral("tabAll")));
        QCOMPARE(page->getModel()->getMainFilter(), QStringLiteral("all"));
        QTRY_VERIFY(!empty->isVisible());
        // One signal for each of the three tab clicks; a tab that reported twice, or not at all,
        // would show here.
        QCOMPARE(views.count(), 3);
    }

    // The rows show that the tab needs three things together: a teacher's or officer's role, a
    // user other than "anonymous" and a portal user number above 0. Each refused row breaks one of
    // them and keeps the other two.
    void adoptedTab_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("portalId");
        QTest::addColumn<bool>("shown");
        QTest::newRow("teacher") << QStringLiteral("mario") << QStringLiteral("Docente / Teacher") << 7 << true;
        QTest::newRow("officer") << QStringLiteral("mario") << QStringLiteral("Funzionario") << 7 << true;
        QTest::newRow("student") << QStringLiteral("mario") << QStringLiteral("Studente") << 7 << false;
        QTest::newRow("anonymous") << QStringLiteral("anonymous") << QStringLiteral("Docente / Teacher") << 7 << false;
        QTest::newRow("no portal sign-in") << QStringLiteral("mario") << QStringLiteral("Docente / Teacher") << 0
                                           << false;
    }
    void adoptedTab()
    {
        QFETCH(QString, user);
        QFETCH(QString, role);
        QFETCH(int, portalId);
        QFETCH(bool, shown);
        auto page = makePage();
        QVERIFY(page);
        // Signs in after the page is built, so the tab has to follow the session's change signal
        // and not just the state found at construction.
        signIn(user, role, portalId);
        QQuickItem* tab = item(*page, QStringLiteral("tabAdopted"));
        QTRY_COMPARE(tab->isVisible(), shown);
        if (!shown)
            return;
        click(*page, tab);
        QCOMPARE(page->getModel()->getMainFilter(), QStringLiteral("adopted"));
        QTRY_VERIFY(item(*page, QStringLiteral("emptyText"))
                        ->property("text")
                        .toString()
                        .startsWith(QStringLiteral("Qui troverai i libri adottati dalla tua scuola")));
        QVERIFY(item(*page, QStringLiteral("emptyText"))->property("text").toString().endsWith(page->portalHost()));
        QCOMPARE(item(*page, QStringLiteral("emptyLink"))->property("text").toString(),
                 QStringLiteral("Aggiorna la tua scuola"));
    }

    void subjectFilterEmptyState()
    {
        auto page = makePage();
        QVERIFY(page);
        // None of the sample books has the subject "Storia", so the filter leaves no row and the
        // text about active filters is due, not that of an empty tab.
        page->getModel()->on_topicFilterChanged({QStringLiteral("Storia!Medie")});
        QQuickItem* empty = item(*page, QStringLiteral("emptyState"));
        QTRY_VERIFY(empty->isVisible());
        QCOMPARE(item(*page, QStringLiteral("emptyText"))->property("text").toString(),
                 QStringLiteral("Hai dei filtri per materia attivi.\nSe non trovi il libro che stai cercando,\nprova a "
                                "rimuoverli."));
        QCOMPARE(item(*page, QStringLiteral("emptyLink"))->property("text").toString(), QStringLiteral("Rimuovi i filtri"));
        click(*page, item(*page, QStringLiteral("emptyLink")));
        // Removing the filters does not leave the selection empty: it falls back to the single key
        // that stands for all subjects, and the stored setting holds the matching value.
        QCOMPARE(page->topicsMenu()->selectedTopics(), QStringList{TopicsMenuWdget::allSubjectsKey});
        QTRY_VERIFY(!empty->isVisible());
        QCOMPARE(pgr::PgConfig::getInstance()->findOne(QStringLiteral("bookshelf_topics"), QString()),
                 QStringLiteral("Tutte le materie!"));
    }

    void sortKeepsTheLabelsBlanks()
    {
        auto page = makePage();
        QVERIFY(page);
        QQuickItem* menu = item(*page, QStringLiteral("sortMenu"));
        QVERIFY(!menu->isVisible());
        click(*page, item(*page, QStringLiteral("sortControl")));
        QVERIFY(menu->isVisible());
        click(*page, item(*page, QStringLiteral("sortRow1")));
        QVERIFY(!menu->isVisible());
        QCOMPARE(page->getModel()->booksOrder(), 1);
        // The three blanks at the end belong to the label and must survive, also in the upper-case
        // form shown on the page. The view record below carries the same name without them.
        QCOMPARE(menu->property("itemName").toString(), QStringLiteral("Titolo (Z-A)   "));
        QCOMPARE(item(*page, QStringLiteral("sortLabel"))->property("text").toString(),
                 QStringLiteral("ORDINA PER: TITOLO (Z-A)   "));
        QCOMPARE(page->getViewInfo().value(QStringLiteral("payload")).toMap().value(QStringLiteral("active_books_order")),
                 QVariant(QStringLiteral("Titolo (Z-A)")));
        // init() does not reset the order, so it is put back here. sortOrderRebindsTheCards() ends
        // on 4 too, and viewRecord() then expects "Novità".
        page->getModel()->orderBy(4);
    }

    void searchScrollsFromTheThirdCharacter()
    {
        auto page = makePage();
        QVERIFY(page);
        QSignalSpy searches(page.get(), &QmlBookshelf::searchFilterChanged);
        QQuickItem* field = item(*page, QStringLiteral("searchField"));
        click(*page, field);
        // The keys go to whichever item has the focus, so typing waits until the field has it;
        // sooner, the first letters could be lost.
        QTRY_VERIFY(field->hasActiveFocus());
        QTest::keyClicks(page->view(), QStringLiteral("Fi"));
        QCOMPARE(field->property("text").toString(), QStringLiteral("Fi"));
        // Up to two characters start no search.
        QCOMPARE(page->getModel()->getStringFilter(), QString());
        QTest::keyClicks(page->view(), QStringLiteral("s"));
        QTRY_COMPARE(searches.count(), 1);
        QCOMPARE(searches.last().first().toString(), QStringLiteral("Fis"));
        // "Fis" is found in the third book alone, so 3 rows become 1.
        QTRY_COMPARE(page->getModel()->rowCount(), 1);
        QVERIFY(page->getViewInfo().value(QStringLiteral("payload")).toMap().value(QStringLiteral("book_search_active")).toBool());
        page->getModel()->setStringFilter(QString());
    }

    // A search keeps the cards of the books that stay (no reset reaches the grid)
    // and gives their marker back, as a card built anew would have it.
    void cardsOutliveAFilterRun()
    {
        auto page = makePage();
        QVERIFY(page);
        BookListModel* model = page->getModel();
        // A precondition: with no book waiting in the list of new ones, the row counts below are 1
        // and 3 without any share left out.
        QVERIFY(model->newbooks().isEmpty());
        QSignalSpy resets(model, &QAbstractItemModel::modelAboutToBeReset);
        const QString fisica = QStringLiteral("book_9788800000003");
        QTRY_VERIFY(item(*page, fisica));
        // A QPointer turns null when the card is deleted. A plain pointer could compare equal by
        // chance if a new card were built at the same address.
        const QPointer<QQuickItem> card = item(*page, fisica);
        QQuickItem* marker = pgr::test::qmlItemNamed(card, QStringLiteral("markerButton"));
        QVERIFY(marker);
        // As its click leaves it (the button is a mouse area, whose "enabled" is its own).
        QVERIFY(marker->setProperty("enabled", false));

        model->setStringFilter(QStringLiteral("Fis"));
        QTRY_COMPARE(model->rowCount(), 1);
        QTRY_VERIFY(gridShowsTheRows(*page));
        // The same object as before the search, so the card was kept and not rebuilt with equal
        // content.
        QCOMPARE(item(*page, fisica), card.data());
        QVERIFY(marker->property("enabled").toBool());

        model->setStringFilter(QString());
        QTRY_COMPARE(model->rowCount(), 3);
        QTRY_VERIFY(gridShowsTheRows(*page));
        QCOMPARE(item(*page, fisica), card.data());
        QCOMPARE(resets.count(), 0);
    }

    // A new sort order hands the books to the cards already built: each card
    // shows the book of its row.
    void sortOrderRebindsTheCards()
    {
        auto page = makePage();
        QVERIFY(page);
        BookListModel* model = page->getModel();
        QSignalSpy resets(model, &QAbstractItemModel::modelAboutToBeReset);
        QTRY_VERIFY(gridShowsTheRows(*page));
        // Each order starts from the one before it, so the cards are rebound again and again on
        // the same page. The last one, 4, is also the order left for later tests.
        for (int order : {0, 1, 2, 4}) {
            model->orderBy(order);
            QTRY_VERIFY2(gridShowsTheRows(*page), qPrintable(QString::number(order)));
        }
        QCOMPARE(resets.count(), 0);
    }

    void viewRecord()
    {
        auto page = makePage();
        QVERIFY(page);
        const QVariantMap info = page->getViewInfo();
        QCOMPARE(info.value(QStringLiteral("name")).toString(), QStringLiteral("bookshelf_view"));
        QCOMPARE(info.value(QStringLiteral("platform_specific_name")).toString(), QStringLiteral("QmlBookshelf"));
        const QVariantMap payload = info.value(QStringLiteral("payload")).toMap();
        QCOMPARE(payload.value(QStringLiteral("current_tab")).toString(), QStringLiteral("all"));
        QCOMPARE(payload.value(QStringLiteral("active_books_order")).toString(), QStringLiteral("Novità"));
        QCOMPARE(payload.value(QStringLiteral("book_search_active")).toBool(), false);
        QCOMPARE(payload.value(QStringLiteral("number_of_visible_books")).toInt(), page->getModel()->rowCount());
        QVERIFY(payload.value(QStringLiteral("request_times")).toMap().contains(QStringLiteral("books")));
        QVERIFY(payload.contains(QStringLiteral("active_subject_filter")));
        // An order number without a name gives an empty string.
        QCOMPARE(QmlBookshelf::orderName(7), QString());
    }

    void subjectMenuOnlyForSignedInUsers()
    {
        auto page = makePage();
        QVERIFY(page);
        // init() left the session anonymous, so this click must leave the menu closed; the second
        // click, on the same button, comes after the sign-in.
        click(*page, item(*page, QStringLiteral("topicsButton")));
        QVERIFY(!page->topicsMenu()->isVisible());
        signIn(QStringLiteral("mario"), QStringLiteral("Studente"), 0);
        QFile state(QDir(m_user->workingDir()).filePath(QStringLiteral("app_state")));
        QVERIFY(state.open(QIODevice::WriteOnly));
        state.write("mario");
        // Closed before the click so that the name is really in the file when the page looks for a
        // signed-in user.
        state.close();
        click(*page, item(*page, QStringLiteral("topicsButton")));
        QVERIFY(page->topicsMenu()->isVisible());
        // A press on the page closes it and the left bar's panels.
        QTest::mouseClick(page.get(), Qt::LeftButton, {}, QPoint(20, page->height() - 5));
        QVERIFY(!page->topicsMenu()->isVisible());
        // init() does not touch this file, so it is removed here; left behind, it would name a
        // user to the tests that follow.
        QVERIFY(state.remove());
    }

    void leftBarReminderAtStart()
    {
        RecordingLeftBar* bar = nullptr;
        // Installed before the page exists, because the page asks for its left bar while it is
        // being built. The lambda keeps the pointer, so the test can read the counters afterwards.
        BookshelfLeftBar::setFactory([&bar](QWidget* parent) { return bar = new RecordingLeftBar(parent); });
        QmlBookshelf page;
        QVERIFY(bar);
        QCOMPARE(page.leftBar(), bar);
        QCOMPARE(bar->reminders, 1);
        QCOMPARE(bar->objectName(), QStringLiteral("leftBar"));
        QCOMPARE(bar->minimumWidth(), 50);
    }

    void profileLinkOncePerRequest()
    {
        QmlBookshelf page;
        m_api->clearLog();
        page.openMyoProfileExternallyAsLoggedUser();
        // Called while the first request is still under way: it must send nothing, so the two
        // calls together give one request and one opened address.
        page.openMyoProfileExternallyAsLoggedUser();
        QTRY_COMPARE(m_urls.opened.size(), 1);
        // Counted after the address has arrived, when a second request would have been logged as
        // well. clearLog() above keeps earlier tests out of the number.
        QCOMPARE(m_api->count("GET", QStringLiteral("/api/v5/tokenizedUrl")), 1);
        QVERIFY(m_urls.opened.first().toString().startsWith(QStringLiteral("https://signed.example/open?target=")));
        // Once it has arrived, a new click asks again.
        page.openMyoProfileExternallyAsLoggedUser();
        QTRY_COMPARE(m_urls.opened.size(), 2);
        QCOMPARE(m_api->count("GET", QStringLiteral("/api/v5/tokenizedUrl")), 2);
    }

    void profileLinkOffline()
    {
        // Answers the program's message boxes in the user's place and records them, so the offline
        // notice does not stop the test.
        pgr::test::ScriptedResponder answers;
        QmlBookshelf page;
        Globals::apiManager->setOnline(false);
        m_api->clearLog();
        page.openMyoProfileExternallyAsLoggedUser();
        QCOMPARE(answers.operations(), QStringList{QStringLiteral("networkIsDownMessage")});
        // Gives a request sent in spite of the missing connection time to reach the server before
        // the log is counted.
        QTest::qWait(50);
        QCOMPARE(m_api->count("GET", QStringLiteral("/api/v5/tokenizedUrl")), 0);
    }

    void adoptionsNotice_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("shown");
        QTest::newRow("teacher asked") << QStringLiteral("Docente / Teacher") << QStringLiteral("CONFIG_SHOW") << true;
        QTest::newRow("teacher said no") << QStringLiteral("Docente / Teacher") << QStringLiteral("USER_DONT_SHOW")
                                         << false;
        QTest::newRow("not asked") << QStringLiteral("Docente / Teacher") << QStringLiteral("CONFIG_DONT_SHOW") << false;
        QTest::newRow("student") << QStringLiteral("Studente") << QStringLiteral("CONFIG_SHOW") << false;
    }
    void adoptionsNotice()
    {
        QFETCH(QString, role);
        QFETCH(QString, setting);
        QFETCH(bool, shown);
        // The role is written to the stored user and not to the session, which init() left
        // anonymous with an empty role; the rows for teacher and student differ just in this
        // record.
        pgr::User row = pgr::User().findById(1);
        row.setMyoRole(role);
        QVERIFY(row.save());
        pgr::PgConfig::getInstance()->setConfig(QStringLiteral("show_adoptions_modal"), setting);
        pgr::test::ScriptedResponder answers;
        QmlBookshelf page;
        // Cleared after the page is built, so that requests made during construction do not count
        // against the notice.
        m_api->clearLog();
        Q_EMIT Globals::apiManager->configAchieved();
        if (!shown) {
            // Something that must not happen cannot be polled for, so the test waits a fixed time
            // and then checks that neither a dialog nor a request for its link came.
            QTest::qWait(200);
            QVERIFY(answers.dialogs.isEmpty());
            QCOMPARE(m_api->count("GET", QStringLiteral("/api/v5/tokenizedUrl")), 0);
            return;
        }
        // The dialog comes with a delay, since its text holds a signed address that the server has
        // to supply first.
        QTRY_COMPARE(answers.dialogs.size(), 1);
        const DialogRequest dialog = answers.dialogs.first();
        QCOMPARE(dialog.title, QStringLiteral("Novità!"));
        QCOMPARE(dialog.type, QStringLiteral("adopted"));
        QVERIFY(dialog.checkBoxShown);
        QCOMPARE(dialog.picture, QStringLiteral(":/images/adoptionsTabLocation.png"));
        QVERIFY(dialog.message.startsWith(QStringLiteral("In \"Adottati e attivati per me\" trovi tutti i libri")));
        QVERIFY(dialog.message.contains(QStringLiteral("<a href=\"https://signed.example/open?target=")));
        QVERIFY(dialog.message.contains(QStringLiteral(">myOrvessa</a>")));
        QVERIFY(dialog.message.contains(QStringLiteral("/nuova-libreria\">Leggi la pagina di approfondimento</a>")));
        // The dialog may already be gone, hence the check; one still open is closed before the
        // page and the responder leave scope.
        if (dialog.dialog)
            dialog.dialog->close();
    }
};

// Supplies a main() with the application object that widgets need. The include below brings in the
// meta-object code of the Q_OBJECT classes defined in this source, without which it would not
// link.
QTEST_MAIN(TestBookshelf)
#include "tst_bookshelf.moc"
