// What a click on a Kitaboo page opens, over the fixture book: the click gate by the
// state of the unit archive that holds the content (statuses 0-6, online and
// offline), the archive's download with its overlay and the click carried out after
// it, the openers and their reports, the split screen, concept maps, the info popups
// and the teacher's edition fetched from the stand-in server, the annotations drawn
// (with those overflowing from a neighbour), deleted all at once and edited, and
// clips dropped on the page. The content stack is real; its windows are not needed:
// what reaches it is read back from it.
#include "account/apiv5manager.h"
#include "account/session.h"
#include "events/ieventlistener.h"
#include "annotation/annotationanalytics.h"
#include "annotation/iteminterface.h"
#include "annotation/linkeditorwidget.h"
#include "annotation/noteeditorwidget.h"
#include "catalog/unitresource.h"
#include "catalog/user.h"
#include "catalog/volume.h"
#include "content/contentreference.h"
#include "content/history.h"
#include "content/infopopup.h"
#include "foundation/filehelpers.h"
#include "foundation/dbconfig.h"
#include "foundation/dbwork.h"
#include "foundation/globals.h"
#include "foundation/model.h"
#include "foundation/resourcemanager.h"
#include "foundation/statictables.h"
#include "foundation/userstrings.h"
#include "kitaboo/contenthandler.h"
#include "kitaboo/kitaboopagebridge.h"
#include "kitaboo/kitaboopagewidget.h"
#include "kitaboo/pagenavigationbar.h"
#include "kitaboo/pagoragraphicsview.h"
#include "kitaboo/pagorahttpserver.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/library.h"
#include "library/librarysync.h"
#include "library/resource.h"
#include "media/mediafilestorage.h"
#include "pageview/mapscalloutwidget.h"
#include "panels/resourceviewqml.h"
#include "players/videoplayerwidget.h"
#include "reader/contentfilesaver.h"
#include "web/contentsafety.h"
#include "reader/contentstack.h"
#include "annotation/clipdragdata.h"
#include "dialogs/modalmanager.h"
#include "tests/library/fakes.h"
#include "tests/support/webpagecalls.h"
#include "tests/support/kitaboofixture.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/standinbooks.h"
#include "tests/support/standinserver.h"
#include "tests/support/testsupport.h"
#include "tests/support/webenginesanitizer.h"
#include "userdata/annotation.h"
#include "userdata/map.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTextEdit>
#include <QWebEngineView>

#include <quazip.h>
#include <quazipfile.h>

using pgr::test::KitabooFixtureFacts;
using PageContent = KitabooPageWidget::PageContent;

namespace {

// A page of the fixture with links the stand-in page app carries out on a click.
QByteArray pageWithLinks(int n)
{
    // Only pages 1, 2 and 3 carry a link, one each, so a case picks its page by the link it needs:
    // audio on 1, video on 2, a jump to page 5 on 3. Other numbers give a page with a heading
    // alone.
    QString links;
    if (n == 1)
        links = QStringLiteral("<a id=\"audio\" data-plugin=\"openAudio\" data-path=\"./audio/a1.mp3\">Ascolta</a>");
    if (n == 2)
        links = QStringLiteral("<a id=\"video\" data-plugin=\"openVideo\" data-path=\"./video/v1.mp4\">Guarda</a>");
    if (n == 3)
        links = QStringLiteral("<a id=\"jump\" data-plugin=\"jumpToPage\" data-path=\"page0005.xhtml\">Vai</a>");
    // The first arg() fills both places of %1 with the page number, the second puts the links in
    // place of %2. The page is 600 by 800, and the overflow case below counts on that width when
    // it shifts a box by one page.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
                          "<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"it\"><head><meta charset=\"utf-8\"/>"
                          "<meta name=\"viewport\" content=\"width=600, height=800\"/><title>Pagina %1</title>"
                          "<style>body{margin:0;width:600px;height:800px;background:#fff}"
                          "h1{margin:0;padding:40px;background:#2a6;color:#fff;font-size:48px}"
                          "a{display:block;margin:40px;font-size:40px}</style></head>"
                          "<body><h1>Pagina %1</h1>%2</body></html>")
        .arg(n)
        .arg(links)
        .toUtf8();
}

// Handed to installKitabooFixture() as the step that writes the pages. It returns void because
// QVERIFY leaves a failing function with a plain return; that return ends this function only, not
// the one that called it.
void writePages(const QString& folder)
{
    // Pages 1 to 4 belong to the first unit and 5 and 6 to the second. The link of page 3 to page
    // 5 therefore crosses into another unit, which pageLinksIntoAnotherUnit() relies on.
    for (int n = 1; n <= 6; ++n) {
        const QString unit = KitabooFixtureFacts::units().at(n <= 4 ? 0 : 1);
        // The number is padded with zeros to four digits, so page 5 becomes page0005.xhtml, the
        // very name the link of page 3 jumps to.
        QFile page(QStringLiteral("%1/%2/OPS/page%3.xhtml").arg(folder, unit).arg(n, 4, 10, QLatin1Char('0')));
        QVERIFY(page.open(QIODevice::WriteOnly | QIODevice::Truncate));
        page.write(pageWithLinks(n));
    }
}

// An archive of one entry.
QByteArray zipOf(const QString& name, const QByteArray& bytes)
{
    // The zip writes through the buffer into this array. A zip or an entry that cannot be opened
    // gives an empty array instead of an archive.
    QByteArray archive;
    QBuffer buffer(&archive);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate))
        return {};
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)))
        return {};
    file.write(bytes);
    // The entry is closed before the zip, and the zip before the return: closing the zip writes
    // the central directory, without which the bytes are no readable archive.
    file.close();
    zip.close();
    return archive;
}

// Two entries.
QByteArray zipOfTwo(const QString& first, const QByteArray& firstBytes, const QString& second,
                    const QByteArray& secondBytes)
{
    QByteArray archive;
    QBuffer buffer(&archive);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate))
        return {};
    // Each turn has its own QuaZipFile, closed before the next one opens, as a zip being written
    // takes one open entry at a time. The entries land in the order of the arguments.
    for (const auto& [name, bytes] : {std::pair{first, firstBytes}, std::pair{second, secondBytes}}) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)))
            return {};
        file.write(bytes);
        file.close();
    }
    // Writes the central directory that lists both entries, so it has to come before the bytes are
    // returned.
    zip.close();
    return archive;
}

// The widths a widget takes, as it is resized.
class WidthRecorder : public QObject
{
public:
    // In order of arrival, with repeats kept. teacherEdition() reads the progress of a download
    // from it, as the bar shows progress by its width.
    QList<int> widths;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // When the resize event arrives the widget already has its new size, so width() is the
        // width just taken. The cast needs a widget, so install this filter on widgets only.
        if (event->type() == QEvent::Resize)
            widths.append(static_cast<QWidget*>(watched)->width());
        // False lets the event go on to the widget; true would swallow the resize and disturb what
        // is being watched.
        return false;
    }
};

// Turns the two reports the cases look at into lines of text, so that a check can compare a whole
// report with one string. It is registered once for the run, and init() empties its list before
// each case.
class Listener : public analytics::IEventListener
{
public:
    QStringList events;
    void calloutView(const QString& isbn, const ChapterEventInfo&, const pgr::PageInfo& page, QString link) override
    {
        // The ISBN, the label of the page and the link, parted by spaces. maps() checks only how
        // the line begins, up to the ISBN.
        events.append(QStringLiteral("calloutView %1 %2 %3").arg(isbn, page.label(), link));
    }
    void chapterPackageDownload(const QString& isbn, const QString&, const QString&, const QString& name) override
    {
        // Keeps the ISBN and the name of the package and drops the other two strings, so the
        // teacher's edition is expected as the ISBN followed by "edi".
        events.append(QStringLiteral("chapterPackageDownload %1 %2").arg(isbn, name));
    }
};

} // namespace

// The user, the servers and the library live for the whole run; the window, the page and the
// scripted answers are made anew for each case. State that outlives a case, such as records, the
// tool, the connection or the books, is put back by init() or by the case that changed it, so a
// new case must do the same.
class TestKitabooContents : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pgr::test::TempUser> m_user;
    // Built before m_books, which is constructed on it, and released after it in
    // cleanupTestCase().
    std::unique_ptr<pgr::test::StandInServer> m_api;
    std::unique_ptr<pgr::test::StandInBooks> m_books;
    std::unique_ptr<PagoraHttpServer> m_server;
    std::unique_ptr<pgr::test::ScriptedResponder> m_answers;
    std::unique_ptr<QWidget> m_window;
    // Belongs to m_window, its parent widget, and is never deleted by itself. It is set by
    // newPage() and cleared by cleanup() once the window is gone, so it is null in a case that
    // opens no page.
    KitabooPageWidget* m_page = nullptr;
    Listener m_listener;
    // One entry per report of an erasure: the list of erased annotations at 0, the source of the
    // deletion at 1.
    QList<QVariantList> m_erased;

    // Looked up on each call and not to be kept: generateBooks() replaces the books, and some
    // cases call it half way through.
    Book* book() const { return Globals::library->getBook(KitabooFixtureFacts::isbn()); }
    // Counted from 0, so unit(0) holds pages 1 to 4 and unit(1) pages 5 and 6. The index must
    // exist, as at() does not check it in a release build.
    Chapter* unit(int index) const { return book()->chapters().at(index); }
    QString bookFolder() const
    {
        // Follows the current user. The case that changes the user therefore takes the path before
        // the switch and compares against that copy.
        return pgr::ResourceManager().getPagoraCurrentUserHome().filePath(KitabooFixtureFacts::isbn());
    }

    // Opens a shown page widget of 1280 by 800 on a unit and a page numbered as in the book, so
    // page 5 goes with unit index 1. Archive states that matter to the opening have to be set
    // before it. It returns null, with m_page untouched, when the window never gets exposed.
    KitabooPageWidget* newPage(int unitIndex = 0, int page = 1)
    {
        // Replacing the window also destroys an earlier page, which is its child.
        m_window = std::make_unique<QWidget>();
        m_window->resize(1280, 800);
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            return nullptr;
        m_page = new KitabooPageWidget(m_window.get());
        m_page->setGeometry(0, 0, 1280, 800);
        m_page->show();
        m_page->setup(unit(unitIndex)->unitID(), page);
        return m_page;
    }

    // The unit archive `name` of a unit (the first by default) in the state given; made when missing.
    Resource* setResource(const QString& name, bool ready, bool updated = false, qint64 fullSize = 0, int unitIndex = 0)
    {
        Chapter* chapter = unit(unitIndex);
        // An existing record is changed in place, so calling this again for the same name moves
        // one archive from state to state and adds no second row.
        QList<pgr::UnitResource> records = pgr::UnitResource().findByUnitIdName(chapter->unitID(), name);
        pgr::UnitResource record = records.isEmpty() ? pgr::UnitResource() : records.first();
        record.setVolumeIsbn(KitabooFixtureFacts::isbn());
        record.setUnitId(chapter->unitID());
        record.setName(name);
        record.setTitle(QStringLiteral("Contenuti ") + name);
        record.setEnabled(true);
        // The flags choose the state: ready alone gives status 0, ready and updated 2, not ready
        // 1. Statuses 3 to 6 need more, such as a running download, an awaited sync, a huge size
        // or a pending migration; gate() shows each.
        record.setReady(ready);
        record.setUpdated(updated);
        // Both sizes take the same number. It is 0 unless a case wants an archive too big for the
        // disk.
        record.setFullSize(fullSize);
        record.setSize(fullSize);
        if (!record.save())
            return nullptr;
        // A record that was just made has no Resource object yet; the chapter builds one when it
        // loads its archives again.
        if (records.isEmpty())
            chapter->reloadResources();
        Resource* resource = chapter->resource(name);
        // An object that was there before still holds the old state, so it reads its record again.
        // Without this the change would sit in the database and the page would act on the earlier
        // status.
        if (resource)
            resource->reload();
        return resource;
    }

    // The questions and messages the click gate can raise, in the order they came and with repeats
    // kept. Others the responder saw are left out, so an empty list means that the gate neither
    // asked nor told anything. A new gate message has to be added to this list, or the cases will
    // not see it.
    QStringList gateOperations() const
    {
        static const QStringList gate{"askForDownload",        "askForUpdateResource", "networkIsDownMessage",
                                      "showWaitMessage",       "appIsWaitingForSync",  "resourceIsReadOnly",
                                      "showCustomError",       "contentCantBeOpen",    "askYesOrNoQuestion",
                                      "openUnsupportedContent"};
        QStringList found;
        for (const QString& operation : m_answers->operations()) {
            if (gate.contains(operation))
                found.append(operation);
        }
        return found;
    }

    // The content stack is the first part of the splitter, so a width above 0 means it is open. A
    // splitter without parts counts as not split.
    bool split() const { return m_page->splitterWidget()->sizes().value(0) > 0; }
    // The content stack and the page area share the splitter in halves.
    static bool halves(KitabooPageWidget* page)
    {
        // One pixel of difference is allowed, since an odd width cannot be shared evenly: 1275
        // pixels give 637 and 638.
        const QList<int> sizes = page->splitterWidget()->sizes();
        return sizes.size() == 2 && sizes.first() > 0 && qAbs(sizes.first() - sizes.last()) <= 1;
    }
    QString stackType() const
    {
        // The type of the content last handed to the stack. This is how the cases see what was
        // opened, as no content window needs to exist for it. It stays readable when there was no
        // split, as for a background download.
        return m_page->contentStackWidget()->cachedContentMap().value(QStringLiteral("type")).toString();
    }
    void shot(const QString& name) { pgr::test::keepPicture(m_window->grab().toImage(), name); }
    // The stop button of the page's download overlay, pressed.
    static void pressStop(KitabooPageWidget* page)
    {
        // A missing overlay or button fails the test but returns only from this helper; the caller
        // goes on to its next line.
        QVERIFY(page->overlay());
        auto* stop = page->overlay()->findChild<QPushButton*>(QStringLiteral("stopButton"));
        QVERIFY(stop);
        stop->click();
    }

    // Clicks the element `id` of the page in frame `frame` (0 left, 1 right) as a
    // student does, once the page is in and listens (a query: the wait repeats it).
    void clickOnThePage(KitabooPageWidget* page, int frame, const QString& id)
    {
        // The script yields the element only when the frame exists, its document is reachable and
        // pluginClicks is set on it, and null otherwise. The wait below turns that into true or
        // false and repeats it. A click sent earlier would find nobody listening.
        const QString element = QStringLiteral("(function(){var f=document.querySelectorAll('iframe')[%1];"
                                               "return f&&f.contentDocument&&f.contentDocument.pluginClicks?"
                                               "f.contentDocument.getElementById('%2'):null})()")
                                    .arg(frame)
                                    .arg(id);
        QTRY_VERIFY_WITH_TIMEOUT(
            pgr::test::runScript(page->currentPage()->webPage, QStringLiteral("!!") + element).toBool(), 20000);
        // Clicked once the script has answered: a click may turn to a page of another
        // unit, whose page app replaces the one asked.
        QVERIFY(
            pgr::test::runScript(
                page->currentPage()->webPage,
                QStringLiteral("(function(){var a=%1;setTimeout(function(){a.click()},0);return true})()").arg(element))
                .toBool());
    }

    // Stores an annotation on a page of the first unit, so only pages 1 to 4 make sense. The
    // points are in page coordinates, within 600 by 800 unless it runs over; `overflow` names the
    // page it runs onto. The returned copy serves to find it in the scene by its pgrid and to
    // remove it at the end of the case.
    pgr::Annotation storeAnnotation(int page, const QString& type, const QList<QPointF>& points,
                                    const QString& overflow = QString())
    {
        pgr::Annotation annotation;
        annotation.setAnnotationType(type);
        annotation.setPgrId(pgr::Model::newPgrId());
        annotation.setUnitPgrId(unit(0)->pgrid());
        annotation.setRef(KitabooFixtureFacts::page(page));
        annotation.setOverflowRef(overflow);
        annotation.setVolumeIsbn(KitabooFixtureFacts::isbn());
        annotation.setColor(QStringLiteral("#ff0000"));
        annotation.setLineWidth(QStringLiteral("4"));
        annotation.setPoints(points);
        annotation.save();
        return annotation;
    }

    // A map of the user made from the book's map "as-mappa".
    static pgr::Map userMapOfTheTemplate()
    {
        // The pgrid is fixed, so the cases that use this map remove it at their end. Left behind,
        // it would make later openings of the template show the callout instead of opening at
        // once.
        pgr::Map mine;
        mine.setPgrId(QStringLiteral("mia-mappa"));
        mine.setTitle(QStringLiteral("La mia mappa"));
        mine.setVolumeIsbn(KitabooFixtureFacts::isbn());
        // Ties the map to the asset id of the book's own map. This is what makes openMap() offer a
        // choice in place of the template.
        mine.setTemplateName(QStringLiteral("as-mappa"));
        mine.setSheetPgrId(QStringLiteral("SETTITLE"));
        // Only a warning: QVERIFY returns without a value and so cannot stand in a function that
        // returns a map.
        if (!mine.save())
            qWarning("The user's map could not be stored");
        return mine;
    }

    // Drawn items carry the pgrid of their annotation under data key 0. The size of the list thus
    // tells whether an annotation is drawn not at all, once or twice, which the overflow and
    // duplicate icon cases depend on.
    QList<QGraphicsItem*> drawnOf(const QString& pgrid) const
    {
        QList<QGraphicsItem*> found;
        for (QGraphicsItem* item : m_page->graphicsScene()->items()) {
            if (item->data(0).toString() == pgrid)
                found.append(item);
        }
        return found;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
        m_api = std::make_unique<pgr::test::StandInServer>();
        m_books = std::make_unique<pgr::test::StandInBooks>(*m_api);
        const QUrl api = m_api->url(QStringLiteral("/api/v5/"));
        // The address is captured by value, because the builders are kept beyond this function.
        Globals::setBuilders({
            [api] { return Globals::built(new ApiV5Manager(api, nullptr)); },
            [] { return Globals::built(new Library()); },
            [] { return Globals::built(new MediaFileStorage()); },
        });
        Globals::setup();
        QVERIFY(pgr::test::installKitabooFixture(nullptr, writePages));
        // From here on archive downloads go to the fake, which finishes, fails or reports progress
        // only when a case tells it to.
        FakeDownloader::install();
        Globals::library->generateBooks();
        // Books that have just been built wait for a sync, and a missing archive would then have
        // status 4. Telling of a finished sync makes it status 1, which the download cases start
        // from.
        LibrarySyncEvents::instance()->notifySyncLibraryComplete();
        QVERIFY(book());
        Globals::library->setCurrentBook(book());
        pgr::ContentReference::getInstance().setSelectedBook(book()->isbn());
        QVERIFY(pgr::test::installWebAppPage(QStringLiteral("kitaboo")));
        m_server = std::make_unique<PagoraHttpServer>();
        QVERIFY(m_server->listen());
        // The address and the port are handed over apart, so the port is taken out of the address
        // first.
        Globals::getInstance()->setInternalServerAddress(m_server->url().adjusted(QUrl::RemovePort).toString(),
                                                         m_server->port());
        Globals::setupEventListener(&m_listener);
        // The first hook stays empty; the second records each erasure. It holds a pointer to this
        // object, so cleanupTestCase() takes it out again.
        pgr::annotation::setAnalyticsHooks(
            {{}, [this](const QList<QVariant>& erased, const ChapterEventInfo&, const QString& source) {
                 m_erased.append({QVariant(erased), source});
             }});
    }
    // Puts back what an earlier case may have changed, also one that failed half way: the tool,
    // the connection, the recorded events and the archives. A case then sets only the state it is
    // about.
    void init()
    {
        // A new responder has no recorded boxes, so the checks can count from the first box of the
        // case.
        m_answers = std::make_unique<pgr::test::ScriptedResponder>();
        Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
        Globals::apiManager->setOnline(true);
        Globals::dvdMode = false;
        m_listener.events.clear();
        m_erased.clear();
        // The three content archives of the first unit are made ready, and below them the pages of
        // the second. Any of them may have been left missing or out of date by the case before.
        for (const char* name : {"audio", "video", "documents"})
            setResource(QLatin1String(name), true);
        setResource(QStringLiteral("base"), true, false, 0, 1);
    }
    // The page is torn down while its window still exists, then the window deletes it. The pointer
    // is cleared after that, so a following case without a page does not tear down a dead one. The
    // responder goes last and is there while the page closes.
    void cleanup()
    {
        if (m_page)
            m_page->tearDown();
        m_window.reset();
        m_page = nullptr;
        m_answers.reset();
    }
    // The hook and the listener point into this object, so both are taken out before it ends. The
    // books are released before the server they were built on.
    void cleanupTestCase()
    {
        pgr::annotation::setAnalyticsHooks({});
        Globals::setupEventListener(nullptr);
        m_server.reset();
        m_books.reset();
        m_api.reset();
    }

    // --- The gate ------------------------------------------------------------------------

    void pageOfAClick()
    {
        // Two halves of a spread with distinct pgrids, so each check shows which half was chosen.
        // With both pages there, "left" and an empty side give the left one, "right" and "toc" the
        // right one.
        const pgr::PageInfo left(0, 1, 0, QStringLiteral("l"), QStringLiteral("1"), false, pgr::PageSide::Left);
        const pgr::PageInfo right(0, 2, 1, QStringLiteral("r"), QStringLiteral("2"), false, pgr::PageSide::Right);
        CachedPageInfo spread;
        spread.pages = {left, right};
        spread.modeLayout = DoublePage;
        QCOMPARE(KitabooPageWidget::getResourceRelatedPageInfo(spread, "left").pgrId(), QStringLiteral("l"));
        QCOMPARE(KitabooPageWidget::getResourceRelatedPageInfo(spread, "").pgrId(), QStringLiteral("l"));
        QCOMPARE(KitabooPageWidget::getResourceRelatedPageInfo(spread, "right").pgrId(), QStringLiteral("r"));
        QCOMPARE(KitabooPageWidget::getResourceRelatedPageInfo(spread, "toc").pgrId(), QStringLiteral("r"));
        // With one half empty the page that is there is returned whatever the side says: here
        // "right" still gives "l", and further down "left" gives "r".
        CachedPageInfo single;
        single.pages = {left, pgr::PageInfo()};
        QCOMPARE(KitabooPageWidget::getResourceRelatedPageInfo(single, "right").pgrId(), QStringLiteral("l"));
        CachedPageInfo rightOnly;
        rightOnly.pages = {pgr::PageInfo(), right};
        QCOMPARE(KitabooPageWidget::getResourceRelatedPageInfo(rightOnly, "left").pgrId(), QStringLiteral("r"));
    }

    // One row for each state of the archive and the connection: the messages expected and whether
    // the content opens. The digit in a row's name is the status that gate() first checks it has
    // reached.
    void gate_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QStringList>("operations");
        QTest::addColumn<bool>("opens");
        QTest::newRow("0 ready") << 0 << true << QStringList() << true;
        // A content on the disk needs no connection, so being offline changes nothing for it.
        QTest::newRow("0 ready, offline") << 0 << false << QStringList() << true;
        QTest::newRow("1 missing") << 1 << true << QStringList{"askForDownload"} << false;
        QTest::newRow("1 missing, offline") << 1 << false << QStringList{"networkIsDownMessage"} << false;
        QTest::newRow("2 update") << 2 << true << QStringList{"askForUpdateResource"} << false;
        QTest::newRow("2 update, offline") << 2 << false << QStringList{"networkIsDownMessage"} << false;
        QTest::newRow("3 downloading") << 3 << true << QStringList{"showWaitMessage"} << false;
        QTest::newRow("4 sync") << 4 << true << QStringList{"appIsWaitingForSync"} << false;
        // Offline comes before an awaited sync: the user is told of the connection, not of the
        // sync.
        QTest::newRow("4 sync, offline") << 4 << false << QStringList{"networkIsDownMessage"} << false;
        // No box from the page here: lack of space is passed on as the diskSpaceError signal,
        // which gate() checks apart.
        QTest::newRow("5 no space") << 5 << true << QStringList() << false;
        QTest::newRow("6 read-only") << 6 << true << QStringList{"resourceIsReadOnly"} << false;
        // Here the order is the other way round: a read-only book is reported as such even
        // offline, since being online would not help.
        QTest::newRow("6 read-only, offline") << 6 << false << QStringList{"resourceIsReadOnly"} << false;
    }
    // Brings the archive into the wanted state, clicks a picture that lies in it and compares the
    // messages, their text and the split. The states that reach past the archive, as a running
    // download, an awaited sync and a pending migration, are undone at the end.
    void gate()
    {
        QFETCH(int, status);
        QFETCH(bool, online);
        QFETCH(QStringList, operations);
        QFETCH(bool, opens);
        if (status == 4) {
            // A fresh library: its books wait for the first sync.
            Globals::library->generateBooks();
            Globals::library->setCurrentBook(book());
        }
        Resource* resource = nullptr;
        // 2 to the power of 55 bytes is 32 pebibytes, more than the disk of a test machine has
        // free, so the archive cannot fit.
        const qint64 huge = qint64(1) << 55;
        switch (status) {
        case 0:
            resource = setResource("documents", true);
            break;
        // Statuses 1 and 4 have the same record, an archive that is not ready. They differ in the
        // books built again above, which still wait for their sync.
        case 1:
        case 4:
            resource = setResource("documents", false);
            break;
        case 2:
            resource = setResource("documents", true, true);
            break;
        case 3:
            resource = setResource("documents", false);
            // The fake downloader does not finish by itself, so the archive stays at "downloading"
            // through the click.
            QVERIFY(resource->download());
            break;
        case 5:
            resource = setResource("documents", false, false, huge);
            break;
        case 6: {
            resource = setResource("documents", false);
            // The migration is a mark on the volume, not on the archive. Once saved it has to be
            // read again by the book, which otherwise keeps its earlier copy.
            pgr::Volume volume = book()->volume();
            volume.setPendingMigration(true);
            QVERIFY(volume.save());
            book()->reloadVolume();
            break;
        }
        }
        QVERIFY(resource);
        // Makes sure the set-up reached the state meant. A wrong message further down then points
        // at the gate and not at the preparation.
        QCOMPARE(resource->status(), status);
        KitabooPageWidget* page = newPage();
        // Set after the page is made, so the page itself is opened online and only the click meets
        // the missing connection.
        Globals::apiManager->setOnline(online);
        QSignalSpy update(page, &KitabooPageWidget::kitabooResourceUpdateRequested);
        QSignalSpy space(page, &KitabooPageWidget::diskSpaceError);
        // The update is accepted to see it handed over; a download is declined, so that no row
        // starts one by its answer.
        m_answers->answerNext(status == 2 ? QMessageBox::Yes : QMessageBox::No);
        page->openImage(QStringLiteral("./images/foto.png"), QStringLiteral("left"), QString());
        QCOMPARE(gateOperations(), operations);
        QCOMPARE(split(), opens);
        if (!operations.isEmpty())
            QCOMPARE(m_answers->boxes.first().text,
                     (QHash<QString, QString>{
                          {"askForDownload", "Non hai ancora scaricato questa risorsa. Vuoi scaricarla?"},
                          {"askForUpdateResource",
                           "Non hai ancora scaricato questa risorsa. Per scaricarla, sarai portato all'indice del "
                           "libro e dovrai scaricare anche la versione aggiornata del capitolo."},
                          {"networkIsDownMessage", "Per poter effettuare questa operazione devi essere connesso a "
                                                   "Internet"},
                          {"showWaitMessage", "Lo scaricamento di questa risorsa è già in corso."},
                          {"appIsWaitingForSync",
                           "Sincronizzazione in corso, attendi prima di effettuare nuove operazioni."},
                          {"resourceIsReadOnly",
                           "Il tuo libro non è aggiornato! Per questo non puoi scaricare le nuove risorse. Torna "
                           "nella libreria e aggiorna il libro per vedere la risorsa che ti interessa."},
                      })
                         .value(operations.first()));
        if (status == 2 && online) {
            // "Procedi": the main window takes the update over.
            QCOMPARE(m_answers->boxes.first().labels.value(QMessageBox::Yes), QStringLiteral("Procedi"));
            // The request carries the id of the book first and the name of the archive third. The
            // page starts no update itself, it only asks for it.
            QCOMPARE(update.size(), 1);
            QCOMPARE(update.first().at(2).toString(), QStringLiteral("documents"));
            QCOMPARE(update.first().at(0).toInt(), book()->bookID());
        }
        if (status == 5) {
            // The signal carries the bytes that are lacking: what the archive needs less what is
            // free.
            QCOMPARE(space.size(), 1);
            // The free space of a shared disk moves a little between the two readings.
            const qint64 missing = resource->diskSpace() - freeDiskSpace(book()->directory());
            // One gibibyte of slack is tiny beside the 32 pebibytes asked for, so a wrong sum
            // would still show.
            QVERIFY(qAbs(space.first().first().toLongLong() - missing) < (qint64(1) << 30));
        }
        if (status == 3)
            resource->cancelDownload();
        if (status == 4)
            LibrarySyncEvents::instance()->notifySyncLibraryComplete();
        if (status == 6) {
            pgr::Volume volume = book()->volume();
            volume.setPendingMigration(false);
            QVERIFY(volume.save());
            book()->reloadVolume();
        }
    }

    // A content of the teacher's edition opens without its unit archive.
    void additionalContentsSkipTheGate()
    {
        // With the archive missing, an ordinary click would raise the download question. That no
        // message comes shows that the last argument of openImage() led past the gate.
        setResource("documents", false);
        const QString der = bookFolder() + QStringLiteral("/OPS/resources/der/");
        QVERIFY(QDir().mkpath(der));
        // The result is not looked at: QFile::copy() does not overwrite, and a copy left by an
        // earlier run serves as well.
        QFile::copy(unit(0)->documentAbsolutePath(true).first + QStringLiteral("/images/foto.png"),
                    der + QStringLiteral("foto.png"));
        KitabooPageWidget* page = newPage();
        page->openImage(der + QStringLiteral("foto.png"), QStringLiteral("left"), QString(), unit(0), true);
        QVERIFY(gateOperations().isEmpty());
        QVERIFY(split());
        // The stack is told that the content lies outside the book's archives.
        QCOMPARE(m_page->contentStackWidget()->cachedContentMap().value("outsideBook").toBool(), true);
    }

    // --- The download of a missing archive ----------------------------------------------------

    void downloadAnswers_data()
    {
        // Each ending has its own branch in the test: the question declined, the download
        // finished, stopped by the user, failed while unpacking, or refused because one is already
        // running.
        QTest::addColumn<QString>("ending");
        QTest::newRow("no") << "no";
        QTest::newRow("unpacked") << "unpacked";
        QTest::newRow("stopped") << "stopped";
        QTest::newRow("unzip error") << "unzip error";
        QTest::newRow("refused start") << "refused";
    }
    // Follows one click on a video whose archive is missing, from the question through the overlay
    // to its end. The click is carried out only if the download finishes; after the other endings
    // the page is not split and has no overlay.
    void downloadAnswers()
    {
        QFETCH(QString, ending);
        Resource* resource = setResource("video", false);
        KitabooPageWidget* page = newPage();
        QSignalSpy clicked(page, &KitabooPageWidget::pageLinkClicked);
        m_answers->answerNext(ending == QLatin1String("no") ? QMessageBox::No : QMessageBox::Yes);
        if (ending == QLatin1String("refused"))
            QVERIFY(resource->download()); // a run in progress refuses another
        FakeDownloader* downloader = nullptr;
        // The download is asked for directly, as a click would meet the gate, which answers a
        // running download with the wait message. A start that is refused must leave no overlay
        // behind, since nothing would ever close it.
        if (ending == QLatin1String("refused")) {
            PageContent content;
            content.setup(PageContent::Video, "./video/v1.mp4", resource, "right", {}, false);
            page->downloadResource(content);
            QVERIFY(!page->overlay());
            QVERIFY(gateOperations().isEmpty());
            resource->cancelDownload();
            return;
        }
        page->openVideo(QStringLiteral("./video/v1.mp4"), QStringLiteral("right"));
        QCOMPARE(gateOperations(), QStringList{"askForDownload"});
        if (ending == QLatin1String("no")) {
            QVERIFY(!page->overlay());
            QVERIFY(!split());
            QCOMPARE(resource->status(), int(Resource::NotDownloaded));
            return;
        }
        QVERIFY(page->overlay());
        QVERIFY(page->overlay()->isVisible());
        // Looked up after the click, since it is the click that starts the download. It is the
        // handle by which the test plays the server.
        downloader = FakeDownloader::forName(QStringLiteral("video"));
        QVERIFY(downloader);
        QCOMPARE(downloader->lastUnit, unit(0)->unitID());
        QCOMPARE(resource->status(), int(Resource::Downloading));
        downloader->progress(40);
        shot(QStringLiteral("kitaboocontents_download"));
        if (ending == QLatin1String("unpacked")) {
            // The unpacked archive closes the overlay and opens the video within this call, so the
            // checks need no waiting.
            downloader->finish();
            QVERIFY(!page->overlay());
            // Carried out once, with no second click.
            QVERIFY(split());
            QCOMPARE(stackType(), QStringLiteral("video"));
            // The click is reported when it is carried out, not when the question is asked, and so
            // only once.
            QCOMPARE(clicked.size(), 1);
            QCOMPARE(clicked.first().at(4).toString(), QStringLiteral("video"));
            QCOMPARE(gateOperations(), QStringList{"askForDownload"});
        } else if (ending == QLatin1String("stopped")) {
            pressStop(page);
            QCOMPARE(downloader->cancels, 1);
            QVERIFY(!page->overlay());
            // A finish that arrives after the stop must not open the video: the click was dropped
            // together with the download.
            downloader->finish();
            QVERIFY(!split());
            QCOMPARE(clicked.size(), 0);
        } else {
            // The archive arrived but could not be unpacked. The user gets the download error as a
            // second box after the question, and the click is not carried out.
            Q_EMIT downloader->unitResourceUnzipError();
            QVERIFY(!page->overlay());
            QVERIFY(!split());
            QCOMPARE(gateOperations(), (QStringList{"askForDownload", "showCustomError"}));
            QCOMPARE(m_answers->boxes.last().text, UserStrings::DOWNLOAD_ERROR_MESSAGE);
        }
    }

    // A page jump that needed its archive goes to the page once it is in.
    void aPageJumpAfterTheDownload()
    {
        // The jump is built by hand and tied to the "documents" archive, so that it has something
        // to wait for.
        Resource* resource = setResource("documents", false);
        KitabooPageWidget* page = newPage();
        PageContent content;
        content.setup(PageContent::PageJump, "page0003.xhtml", resource, "", {}, false);
        m_answers->answerNext(QMessageBox::Yes);
        // False says the click was not carried out now. The content is kept and followed when the
        // archive is in.
        QVERIFY(!page->handleClick(content));
        FakeDownloader* downloader = FakeDownloader::forName(QStringLiteral("documents"));
        QVERIFY(downloader);
        downloader->finish();
        // The page opened on the spread of pages 1 and 2. Page 3 in first place shows that the
        // jump was made.
        QCOMPARE(page->currentPage()->info.pages.first.sourcePageNumber(), 3);
    }

    // A link of page 3 to page 5, in the second unit, by the state of that unit's pages.
    void pageLinksIntoAnotherUnit_data()
    {
        // The rows vary the "base" archive of the second unit, on which that unit's pages depend,
        // and the connection.
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("updated");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QStringList>("operations");
        QTest::newRow("on the disk") << true << false << true << QStringList();
        QTest::newRow("not downloaded") << false << false << true << QStringList{"askForDownload"};
        QTest::newRow("not downloaded, offline") << false << false << false << QStringList{"networkIsDownMessage"};
        QTest::newRow("out of date") << true << true << true << QStringList{"askForUpdateResource"};
    }
    void pageLinksIntoAnotherUnit()
    {
        QFETCH(bool, ready);
        QFETCH(bool, updated);
        QFETCH(bool, online);
        QFETCH(QStringList, operations);
        // The last argument is the index of the second unit. It is set before the page opens,
        // though the page shown belongs to the first unit, whose own pages stay available.
        Resource* base = setResource(QStringLiteral("base"), ready, updated, 0, 1);
        QVERIFY(base);
        // The history is one for the whole program and may hold steps of earlier cases. Emptied,
        // it shows whether this jump added one.
        pgr::History::getInstance().clear();
        KitabooPageWidget* page = newPage(0, 3);
        QCOMPARE(page->currentPage()->info.pages.first.sourcePageNumber(), 3);
        Globals::apiManager->setOnline(online);
        QSignalSpy clicked(page, &KitabooPageWidget::pageLinkClicked);
        // Declined where a question comes, so the row shows that asking alone moves nothing.
        m_answers->answerNext(QMessageBox::No);
        // Page 3 is the left page of its spread, hence frame 0. The click runs through the web
        // page and its bridge, so its effects come later and are waited for below.
        clickOnThePage(page, 0, QStringLiteral("jump"));
        // A failed check inside the helper returns from the helper only; without this the case
        // would go on and report follow-up failures.
        if (QTest::currentTestFailed())
            return;
        if (operations.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(page->openChapter(), unit(1), 10000);
            // Page 5 stands on the right of its spread and the left half is empty, so shownPage()
            // is asked and not the first page.
            QCOMPARE(page->currentPage()->info.shownPage().sourcePageNumber(), 5);
            QCOMPARE(clicked.size(), 1);
            QCOMPARE(clicked.first().at(4).toString(), QStringLiteral("openpage"));
            QVERIFY(!pgr::History::getInstance().empty());
            QVERIFY(gateOperations().isEmpty());
            return;
        }
        // Asked or told, and the page stays: no blank pages, no history, no report.
        QTRY_COMPARE_WITH_TIMEOUT(gateOperations(), operations, 10000);
        QCOMPARE(page->openChapter(), unit(0));
        QCOMPARE(page->currentPage()->info.pages.first.sourcePageNumber(), 3);
        QCOMPARE(clicked.size(), 0);
        QVERIFY(pgr::History::getInstance().empty());
    }

    // The library builds its books again while an archive downloads: the resource
    // goes with the old book, and the overlay's stop then only closes the overlay.
    void stopAfterTheBooksWereBuiltAgain()
    {
        // A QPointer turns null when the resource is deleted, which is the event this case is
        // about.
        QPointer<Resource> resource = setResource("video", false);
        KitabooPageWidget* page = newPage();
        m_answers->answerNext(QMessageBox::Yes);
        page->openVideo(QStringLiteral("./video/v1.mp4"), QStringLiteral("right"));
        QVERIFY(page->overlay());
        Globals::library->generateBooks();
        Globals::library->setCurrentBook(book());
        LibrarySyncEvents::instance()->notifySyncLibraryComplete();
        // The old resource need not go at once, so the event loop gets time. Only after that does
        // the stop test an overlay whose resource is gone.
        QTRY_VERIFY(!resource);
        pressStop(page);
        QVERIFY(!page->overlay());
        QVERIFY(!split());
    }

    // --- Openers -------------------------------------------------------------------------

    void audio_data()
    {
        // Which page an audio is reported on. Only "left" gives page 1; "right", an empty side and
        // the name of a frame give page 2 of the spread.
        QTest::addColumn<QString>("side");
        QTest::addColumn<int>("page");
        QTest::newRow("left") << "left" << 1;
        QTest::newRow("right") << "right" << 2;
        QTest::newRow("empty") << "" << 2;
        QTest::newRow("frame name") << "frame7" << 2;
    }
    // An audio is not shown in the stack: the page emits audioRequested with the file and the data
    // of the event, reports the click and does not split.
    void audio()
    {
        QFETCH(QString, side);
        QFETCH(int, page);
        KitabooPageWidget* screen = newPage();
        QSignalSpy audio(screen, &KitabooPageWidget::audioRequested);
        QSignalSpy clicked(screen, &KitabooPageWidget::pageLinkClicked);
        screen->openAudio(QStringLiteral("./audio/a1.mp3"), side);
        QCOMPARE(audio.size(), 1);
        const QString file = QDir(unit(0)->documentAbsolutePath(true).first).absoluteFilePath("audio/a1.mp3");
        // Both paths are made canonical before they are compared, so a "./" or a symbolic link in
        // one of them makes no difference.
        QCOMPARE(QFileInfo(audio.first().first().toString()).canonicalFilePath(), QFileInfo(file).canonicalFilePath());
        const QVariantMap event = audio.first().at(1).toMap();
        QCOMPARE(event.value("page").toString(), KitabooFixtureFacts::page(page));
        QCOMPARE(event.value("isbn").toString(), KitabooFixtureFacts::isbn());
        QCOMPARE(clicked.size(), 1);
        // In this report the page stands at 2, the kind of content at 4 and the format of the book
        // at 5. The cases below read the same places.
        QCOMPARE(clicked.first().at(2).value<pgr::PageInfo>().pgrId(), KitabooFixtureFacts::page(page));
        QCOMPARE(clicked.first().at(4).toString(), QStringLiteral("audio"));
        QCOMPARE(clicked.first().at(5).toString(), book()->format());
        QVERIFY(!split());
    }

    // With the "mediaclipping" tool chosen, a click on an audio stores a clip instead of playing
    // it, and the tool goes back to "select".
    void audioBecomesAMediaClip()
    {
        KitabooPageWidget* page = newPage();
        Globals::getInstance()->setCurrentTool(QStringLiteral("mediaclipping"));
        QSignalSpy audio(page, &KitabooPageWidget::audioRequested);
        // Counted first because clips of other cases may be stored; only the difference is
        // checked.
        const qsizetype before = pgr::Annotation().findAllClips(QStringLiteral("mediaclipping")).size();
        page->openAudio(QStringLiteral("./audio/a1.mp3"), QStringLiteral("left"));
        QCOMPARE(audio.size(), 0);
        const QList<pgr::Annotation> clips = pgr::Annotation().findAllClips(QStringLiteral("mediaclipping"));
        QCOMPARE(clips.size(), before + 1);
        // For a media clip the ref holds the kind of media, not a page.
        QCOMPARE(clips.last().getRef(), QStringLiteral("audio"));
        QVERIFY(clips.last().getLink().endsWith(QStringLiteral("audio/a1.mp3")));
        QCOMPARE(Globals::getInstance()->getCurrentTool().getName(), QStringLiteral("select"));
        // The same audio again makes no second clip.
        Globals::getInstance()->setCurrentTool(QStringLiteral("mediaclipping"));
        // The tool had to be chosen again, as the first clip set it back. The other side of the
        // spread makes no difference: the clip already exists for this audio.
        page->openAudio(QStringLiteral("./audio/a1.mp3"), QStringLiteral("right"));
        QCOMPARE(pgr::Annotation().findAllClips(QStringLiteral("mediaclipping")).size(), before + 1);
    }

    // Opening a content narrows the spread to the page that was clicked, in half the width. The
    // layout from before is remembered and comes back when the stack closes.
    void videoSplitsAndClosingRestoresTheSpread()
    {
        KitabooPageWidget* page = newPage();
        QCOMPARE(page->currentPage()->info.modeLayout, DoublePage);
        QSignalSpy clicked(page, &KitabooPageWidget::pageLinkClicked);
        page->openVideo(QStringLiteral("./video/v1.mp4"), QStringLiteral("right"));
        QVERIFY(halves(page));
        QCOMPARE(page->currentPage()->info.modeLayout, SinglePage);
        QCOMPARE(page->currentPage()->info.viewLayout, FitPage);
        // The click came from the right, so page 2 is the one that stays beside the video.
        QCOMPARE(page->currentPage()->info.pages.first.sourcePageNumber(), 2);
        QVERIFY(page->navigation()->splitMode());
        QCOMPARE(page->graphicsView()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(stackType(), QStringLiteral("video"));
        QCOMPARE(page->contentStackWidget()->currentPage().sourcePageNumber(), 2);
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked.first().at(3).toString(), QStringLiteral("as-video"));
        // What to return to, kept apart from the layout now shown, which is a single page.
        QCOMPARE(page->layoutOnSplit(), DoublePage);
        // A second content keeps the split and what was on show before it.
        const QList<int> sizes = page->splitterWidget()->sizes();
        page->openHtml(QStringLiteral("/documents/attivita/index.html?x=1"), QStringLiteral("left"));
        // The page is already split and single. Were the layout noted again here, a single page
        // would be remembered and the spread lost on closing; so it must still be DoublePage.
        QCOMPARE(page->splitterWidget()->sizes(), sizes);
        QCOMPARE(page->layoutOnSplit(), DoublePage);
        // The query is cut off the path and handed on by itself, without the question mark.
        QCOMPARE(m_page->contentStackWidget()->cachedContentMap().value("query").toString(), QStringLiteral("x=1"));
        QCOMPARE(clicked.last().at(4).toString(), QStringLiteral("htmlActivity"));
        shot(QStringLiteral("kitaboocontents_split"));
        // The stack holds no window here (none registered): it tells of its close itself.
        Q_EMIT page->contentStackWidget()->contentStackClosed();
        QTRY_COMPARE(page->splitterWidget()->sizes().value(0), 0);
        QCOMPARE(page->currentPage()->info.modeLayout, DoublePage);
        // The spread is back with page 1 first, though page 2 was the one shown beside the
        // contents.
        QCOMPARE(page->currentPage()->info.pages.first.sourcePageNumber(), 1);
        QVERIFY(!page->navigation()->splitMode());
    }

    // A page's video plays in the real web player and closes with the stack: the player
    // plays and deletes a copy, and the book's own file stays where it is.
    void aPageVideoLeavesTheBookFile()
    {
        VideoPlayerInterface::setFactory([](QWidget* parent) { return new VideoPlayerWidget(parent); });
        // Takes the factory out on every way out of the case, also when a check fails, so that
        // other cases go on without a real player.
        const auto unregister = qScopeGuard([] { VideoPlayerInterface::setFactory({}); });
        const QString bookVideo = unit(0)->documentAbsolutePath(true).first + QStringLiteral("/video/v1.mp4");
        QVERIFY(QFile::exists(bookVideo));
        KitabooPageWidget* page = newPage();
        page->openVideo(QStringLiteral("./video/v1.mp4"), QStringLiteral("right"));
        QPointer<VideoPlayerWidget> player = page->contentStackWidget()->findChild<VideoPlayerWidget*>();
        QVERIFY(player);
        const QString played = player->playedPath();
        QVERIFY(QFile::exists(played));
        // The player works on a copy. Deleting the file it plays, as it does on closing, would
        // otherwise remove the video from the book.
        QVERIFY(QFileInfo(played).canonicalFilePath() != QFileInfo(bookVideo).canonicalFilePath());
        page->contentStackWidget()->closeContentStack();
        // The player is deleted through the event loop, hence the wait. The files are looked at
        // only afterwards, when its clean-up has run.
        QTRY_VERIFY(player.isNull());
        QVERIFY(QFile::exists(bookVideo));
        QVERIFY(!QFile::exists(played));
    }

    // The page app's click on the right page's video, as a student makes it.
    void aClickOnThePage()
    {
        KitabooPageWidget* page = newPage();
        // Frame 1 is the right page, which is page 2 and holds the video link.
        clickOnThePage(page, 1, QStringLiteral("video"));
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(split(), 10000);
        QCOMPARE(stackType(), QStringLiteral("video"));
        QCOMPARE(page->currentPage()->info.pages.first.sourcePageNumber(), 2);
    }

    // A picture opens by its entry in the asset list, not by its path alone. The known one reaches
    // the stack as a "sheet" with its asset id; one without an entry is refused with a message.
    void pictures()
    {
        KitabooPageWidget* page = newPage();
        page->openImage(QStringLiteral("./images/foto.png"), QStringLiteral("left"), QStringLiteral("Foto"));
        QVERIFY(split());
        QCOMPARE(stackType(), QStringLiteral("sheet"));
        QCOMPARE(m_page->contentStackWidget()->cachedContentMap().value("pgrid").toString(), QStringLiteral("as-foto"));
        // The stack holds no window here (none registered): it tells of its close itself.
        Q_EMIT page->contentStackWidget()->contentStackClosed();
        QTRY_VERIFY(!split());
        // A picture the asset list does not know.
        QFile::copy(unit(0)->documentAbsolutePath(true).first + "/images/foto.png",
                    unit(0)->documentAbsolutePath(true).first + "/images/ignota.png");
        // The file does exist, so it is the missing entry that refuses it. That this is the only
        // gate message also shows that the known picture raised none.
        page->openImage(QStringLiteral("./images/ignota.png"), QStringLiteral("left"), QString());
        QVERIFY(!split());
        QCOMPARE(gateOperations(), QStringList{"contentCantBeOpen"});
        QCOMPARE(m_answers->boxes.last().text, QStringLiteral("Il contenuto desiderato non può essere aperto."));
    }

    // The third argument makes the same HTML activity a "scorm" content, in the stack and in the
    // report; without it the activity is reported as "htmlActivity".
    void scorm()
    {
        KitabooPageWidget* page = newPage();
        QSignalSpy clicked(page, &KitabooPageWidget::pageLinkClicked);
        page->openHtml(QStringLiteral("/documents/attivita/index.html"), QStringLiteral("left"),
                       QStringLiteral("scorm"));
        const QVariantMap map = page->contentStackWidget()->cachedContentMap();
        QCOMPARE(map.value("type").toString(), QStringLiteral("scorm"));
        QCOMPARE(map.value("unitPgrid").toString(), unit(0)->pgrid());
        QCOMPARE(map.value("isbn").toString(), KitabooFixtureFacts::isbn());
        // Only its presence is checked, not its value.
        QVERIFY(map.contains("pgrid"));
        QCOMPARE(clicked.last().at(4).toString(), QStringLiteral("scorm"));
    }

    // The outcomes: "pdf" opens in the stack, "saver" offers to save a copy, "system" hands the
    // document to the program outside. "nothing" and "refused" share one branch, in which nothing
    // is handed over and nothing opens.
    void documents_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("pdf") << "documents/scheda.pdf"
                             << "pdf";
        QTest::newRow("zip") << "documents/archivio.zip"
                             << "saver";
        QTest::newRow("ggb") << "documents/figura.ggb"
                             << "saver";
        QTest::newRow("out of the book") << "../../../x.sh"
                                         << "nothing";
        QTest::newRow("a program") << "documents/run.sh"
                                   << "refused";
        QTest::newRow("missing") << "documents/none.txt"
                                 << "nothing";
        QTest::newRow("a text") << "documents/note.txt"
                                << "system";
    }
    void documents()
    {
        QFETCH(QString, path);
        QFETCH(QString, outcome);
        const QString ops = unit(0)->documentAbsolutePath(true).first;
        QFile script(ops + "/documents/run.sh");
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho\n");
        script.close();
        // Made executable, so that the row for a program meets a file that could really run.
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        QFile text(ops + "/documents/note.txt");
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("nota");
        text.close();
        // A real file beside the book's folder, so that a path leading out of the book has
        // something to find and is not refused merely because nothing is there.
        QFile outside(bookFolder() + "/../x.sh");
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.write("#!/bin/sh\n");
        outside.close();

        QList<QUrl> handed;
        // Records the address in place of starting a program on the test machine; true tells the
        // caller that it was handled.
        ContentHandler::setExternalOpener([&handed](const QUrl& url) {
            handed.append(url);
            return true;
        });
        QStringList offered;
        // Stands in for the save dialog: it notes the suggested path and gives no destination, as
        // when the user cancels.
        ContentFileSaver::setDestinationChooser(
            [&offered](QWidget*, const QString&, const QString& start, const QString&) {
                offered.append(start);
                return QString();
            });
        KitabooPageWidget* page = newPage();
        QSignalSpy pdf(page, &KitabooPageWidget::pdfViewing);
        page->openExternalDocument(path, QStringLiteral("left"));
        // Both hooks hold references to lists of this function. They are taken out before the
        // first check, because a failing check returns at once and would leave them pointing at
        // dead lists.
        ContentHandler::setExternalOpener({});
        ContentFileSaver::setDestinationChooser({});
        if (outcome == QLatin1String("pdf")) {
            QVERIFY(split());
            QCOMPARE(stackType(), QStringLiteral("pdf"));
            QCOMPARE(pdf.size(), 1);
            QCOMPARE(pdf.first().at(3).toString(), QStringLiteral("as-scheda"));
        } else if (outcome == QLatin1String("saver")) {
            QVERIFY(!split());
            QCOMPARE(offered.size(), 1);
            // The suggested path ends with the name of the document, whatever folder it begins
            // with.
            QVERIFY(offered.first().endsWith(QFileInfo(path).fileName()));
            QVERIFY(handed.isEmpty());
        } else if (outcome == QLatin1String("system")) {
            QCOMPARE(handed.size(), 1);
            // The resolved path is what goes out, not the relative one of the click.
            QCOMPARE(handed.first().toLocalFile(), QFileInfo(ops + "/documents/note.txt").canonicalFilePath());
        } else {
            QVERIFY(handed.isEmpty());
            QVERIFY(!split());
        }
        QFile::remove(ops + "/documents/run.sh");
        QFile::remove(ops + "/documents/note.txt");
        QFile::remove(bookFolder() + "/../x.sh");
    }

    // A PDF with no entry in the asset list still opens, unlike a picture. The place of its asset
    // id in the report is taken by the file name without its ending, "libretto" here.
    void aPdfWithoutAssetIdReportsItsName()
    {
        const QString ops = unit(0)->documentAbsolutePath(true).first;
        QVERIFY(QFile::copy(ops + "/documents/scheda.pdf", ops + "/documents/libretto.pdf"));
        KitabooPageWidget* page = newPage();
        QSignalSpy pdf(page, &KitabooPageWidget::pdfViewing);
        page->openExternalDocument(QStringLiteral("documents/libretto.pdf"), QStringLiteral("right"));
        QCOMPARE(pdf.size(), 1);
        QCOMPARE(pdf.first().at(3).toString(), QStringLiteral("libretto"));
        QCOMPARE(pdf.first().at(2).value<pgr::PageInfo>().pgrId(), KitabooFixtureFacts::page(2));
        QFile::remove(ops + "/documents/libretto.pdf");
    }

    // An empty type means the link must be refused: no split and no report. Otherwise it is the
    // type the stack gets, and the last column is the kind in the report of the click.
    void webLinks_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("reported");
        QTest::newRow("a web page") << "openHttpLink"
                                    << "https://www.example.org/a"
                                    << "browser"
                                    << "url";
        // The same browser content as the row above; only the report tells this host apart.
        QTest::newRow("ote") << "openHttpLink"
                             << "https://ote.example.org/a"
                             << "browser"
                             << "ote";
        QTest::newRow("no web page") << "openHttpLink"
                                     << "file:///etc/passwd"
                                     << ""
                                     << "";
        QTest::newRow("a script") << "openHttpLink"
                                  << "javascript:alert(1)"
                                  << ""
                                  << "";
        QTest::newRow("signed in, publisher") << "openTokenedHttpLink"
                                              << "https://www." + pgr::reader::publisherDomain() + "/x"
                                              << "autologging"
                                              << "autologging";
        // Opens with the type of a signed-in link as well. What sets it apart from the publisher's
        // address is checked at the end of webLinks(): no token is asked for it.
        QTest::newRow("signed in, elsewhere") << "openTokenedHttpLink"
                                              << "https://evil.example/x"
                                              << "autologging"
                                              << "autologging";
        QTest::newRow("signed in, a script") << "openTokenedHttpLink"
                                             << "javascript:alert(1)"
                                             << ""
                                             << "";
        // The argument here is the id of a video and not an address, so the asset is not compared
        // with it.
        QTest::newRow("online video") << "openYoutubeVideo"
                                      << "abc123"
                                      << "youtube_video"
                                      << "youtube_video";
    }
    void webLinks()
    {
        QFETCH(QString, operation);
        QFETCH(QString, url);
        QFETCH(QString, type);
        QFETCH(QString, reported);
        KitabooPageWidget* page = newPage();
        QSignalSpy clicked(page, &KitabooPageWidget::pageLinkClicked);
        // Called by name on the bridge, the way the page app reaches it, so the slot names and
        // their two string arguments are part of what is tested.
        QMetaObject::invokeMethod(page->bridge(), operation.toLatin1().constData(), Q_ARG(QString, url),
                                  Q_ARG(QString, QStringLiteral("right")));
        QCOMPARE(split(), !type.isEmpty());
        if (type.isEmpty()) {
            QCOMPARE(clicked.size(), 0);
            return;
        }
        QCOMPARE(stackType(), type);
        if (operation != QLatin1String("openYoutubeVideo"))
            QCOMPARE(m_page->contentStackWidget()->cachedContentMap().value("asset").toString(), url);
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked.first().at(4).toString(), reported);
        QCOMPARE(clicked.first().at(2).value<pgr::PageInfo>().pgrId(), KitabooFixtureFacts::page(2));
        // Tokens matter only to the signed-in links; the other rows end here.
        if (operation != QLatin1String("openTokenedHttpLink"))
            return;
        // The user's token goes to the publisher's sites only: a publisher's link after
        // it marks the end of what the stack asked of the server.
        const QString publisher = "https://www." + pgr::reader::publisherDomain() + "/after";
        page->openTokenedHttpLink(publisher, QStringLiteral("right"));
        // Looks through the recorded token requests for one made for this very address.
        const auto signedIn = [this](const QString& address) {
            for (const pgr::test::RecordedRequest& request : m_api->requests("GET", "/api/v5/tokenizedUrl")) {
                if (request.queryItem("url") == address)
                    return true;
            }
            return false;
        };
        QTRY_VERIFY(signedIn(publisher));
        // The two sides must agree: a request for an address whose host ends in the publisher's
        // domain, none for any other.
        QCOMPARE(signedIn(url), QUrl(url).host().endsWith(pgr::reader::publisherDomain()));
    }

    // Both kinds of web content need the connection and are stopped with a message each, hence the
    // same operation twice. An unsupported content gets its own message even offline.
    void offlineWebContents()
    {
        KitabooPageWidget* page = newPage();
        Globals::apiManager->setOnline(false);
        page->openYoutubeVideo(QStringLiteral("abc"), QStringLiteral("left"));
        page->openTokenedHttpLinkDownload("https://www." + pgr::reader::publisherDomain() + "/doc.pdf",
                                          QStringLiteral("left"));
        QCOMPARE(gateOperations(), (QStringList{"networkIsDownMessage", "networkIsDownMessage"}));
        QVERIFY(!split());
        page->openUnsupportedContent(QStringLiteral("swf"));
        QCOMPARE(gateOperations().last(), QStringLiteral("openUnsupportedContent"));
    }

    // A click on a page is reported; the same download asked for from "toc" or "edi" is not, as it
    // belongs to no page.
    void tokenedDownload_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<int>("reports");
        QTest::newRow("page") << "left" << 1;
        QTest::newRow("toc") << "toc" << 0;
        QTest::newRow("edi") << "edi" << 0;
    }
    // Three downloads one after another: a publisher's address, a foreign one and a local path.
    // Each of the first two shows the overlay and is stopped, so the check after the third can
    // tell that no new one came.
    void tokenedDownload()
    {
        QFETCH(QString, frame);
        QFETCH(int, reports);
        KitabooPageWidget* page = newPage();
        QSignalSpy clicked(page, &KitabooPageWidget::pageLinkClicked);
        page->openTokenedHttpLinkDownload("https://www." + pgr::reader::publisherDomain() + "/doc.pdf", frame);
        QCOMPARE(clicked.size(), reports);
        QCOMPARE(stackType(), QStringLiteral("external_documents"));
        // No split: the download runs in the background, under the overlay.
        QVERIFY(!split());
        QVERIFY(page->overlay());
        pressStop(page);
        QVERIFY(!page->overlay());
        // Elsewhere than the publisher's sites the stack downloads it as it is, unsigned.
        page->openTokenedHttpLinkDownload(QStringLiteral("https://evil.example/doc.pdf"), frame);
        // Both downloads so far count: 2 for a click on the page and still 0 for "toc" and "edi".
        QCOMPARE(clicked.size(), 2 * reports);
        QVERIFY(page->overlay());
        QCOMPARE(stackType(), QStringLiteral("external_documents"));
        QCOMPARE(page->contentStackWidget()->cachedContentMap().value("asset").toString(),
                 QStringLiteral("https://evil.example/doc.pdf"));
        pressStop(page);
        QVERIFY(!page->overlay());
        // No web address, no download.
        page->openTokenedHttpLinkDownload(QStringLiteral("file:///etc/passwd"), frame);
        QVERIFY(!page->overlay());
    }

    // --- Maps ------------------------------------------------------------------------------

    void maps()
    {
        KitabooPageWidget* page = newPage();
        QSignalSpy clicked(page, &KitabooPageWidget::pageLinkClicked);
        // No user map of the template: the template opens.
        page->openMap(QStringLiteral("./documents/mappa.sme"), QStringLiteral("left"));
        QVERIFY(split());
        QVariantMap map = page->contentStackWidget()->cachedContentMap();
        QCOMPARE(map.value("type").toString(), QStringLiteral("map"));
        QCOMPARE(map.value("isTemplate").toBool(), true);
        QCOMPARE(map.value("templateId").toString(), QStringLiteral("as-mappa"));
        // The stack holds no window here (none registered): it tells of its close itself.
        Q_EMIT page->contentStackWidget()->contentStackClosed();
        QTRY_VERIFY(!split());

        // A user map made from it: the callout at the press.
        pgr::Map mine = userMapOfTheTemplate();
        QVERIFY(pgr::Map().existsModifiedMapsForTemplateAndIsbn("as-mappa", KitabooFixtureFacts::isbn()));
        // The callout is placed where the user last pressed, so there has to be a press before the
        // map is opened.
        QTest::mouseClick(page->graphicsView()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
        page->openMap(QStringLiteral("./documents/mappa.sme"), QStringLiteral("left"));
        // Nothing opens while the callout waits for the choice.
        QVERIFY(!split());
        QVERIFY(page->mapsCalloutItem());
        QTRY_COMPARE(m_listener.events.size(), 1);
        QVERIFY(m_listener.events.first().startsWith("calloutView " + KitabooFixtureFacts::isbn()));
        auto* callout = qobject_cast<MapsCalloutWidget*>(page->mapsCalloutItem()->widget());
        QVERIFY(callout);
        shot(QStringLiteral("kitaboocontents_callout"));
        // Picks the user's map through the signal of the callout. The clicks that lead to it are
        // tested in calloutPicks().
        Q_EMIT callout->mapRequested(pgr::PageInfo(), QStringLiteral("mia-mappa"));
        QVERIFY(split());
        map = page->contentStackWidget()->cachedContentMap();
        QCOMPARE(map.value("mapId").toString(), QStringLiteral("mia-mappa"));
        QCOMPARE(map.value("isTemplate").toBool(), false);
        QCOMPARE(clicked.last().at(4).toString(), QStringLiteral("map"));
        // Asked again with the user's map still open in the stack: the choice comes up anew and
        // this time the template is taken.
        page->openMap(QStringLiteral("./documents/mappa.sme"), QStringLiteral("left"));
        auto* again = qobject_cast<MapsCalloutWidget*>(page->mapsCalloutItem()->widget());
        Q_EMIT again->mapTemplateRequested(pgr::PageInfo(), QString(), QString());
        QCOMPARE(page->contentStackWidget()->cachedContentMap().value("isTemplate").toBool(), true);
        // From the table of contents: the template at once.
        page->deleteMapsCallout();
        // The option "fromToc" leads past the callout although the user's map still exists. The
        // callout from before was deleted above, or the next check would find that one.
        page->openMap(QStringLiteral("./documents/mappa.sme"), QStringLiteral("toc"), unit(0),
                      {{QStringLiteral("fromToc"), true}}, false);
        QVERIFY(!page->mapsCalloutItem());
        QCOMPARE(page->contentStackWidget()->cachedContentMap().value("isTemplate").toBool(), true);
        QCOMPARE(page->contentStackWidget()->cachedContentMap().value("mapId").toString(), QString());
        // The pgrid is fixed, and a map left behind would bring the callout into later cases.
        mine.remove();
    }

    // The user picks a map, or the book's template, in the callout with the mouse.
    void calloutPicks_data()
    {
        QTest::addColumn<bool>("bookMap");
        QTest::newRow("a map of the user") << false;
        QTest::newRow("the book's map") << true;
    }
    // Goes through the widgets of the callout with the mouse, then checks how long the callout
    // lives: hidden after a choice, replaced at the next map, and untouched by scrolling, zooming
    // and resizing.
    void calloutPicks()
    {
        QFETCH(bool, bookMap);
        pgr::Map mine = userMapOfTheTemplate();
        KitabooPageWidget* page = newPage();
        QTest::mouseClick(page->graphicsView()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
        page->openMap(QStringLiteral("./documents/mappa.sme"), QStringLiteral("left"));
        // QPointers, because the case has to see whether the same callout is still alive or has
        // been replaced.
        QPointer<QGraphicsProxyWidget> proxy = page->mapsCalloutItem();
        QVERIFY(proxy);
        QPointer<MapsCalloutWidget> callout = qobject_cast<MapsCalloutWidget*>(proxy->widget());
        QVERIFY(callout);
        if (bookMap) {
            auto* line = callout->findChild<QLabel*>(QStringLiteral("openTemplateMapButton"));
            QVERIFY(line);
            QTest::mouseClick(line, Qt::LeftButton, Qt::NoModifier, line->rect().center());
        } else {
            auto* list = callout->findChild<QListWidget*>(QStringLiteral("mapsList"));
            QVERIFY(list);
            // Only the map made above is listed. More entries would mean that another case left a
            // map behind.
            QCOMPARE(list->count(), 1);
            const QPoint at = list->visualItemRect(list->item(0)).center();
            // Sent to the viewport, which is the part of a list that takes the mouse; the
            // rectangle of the item is in its coordinates too.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        }
        QVERIFY(split());
        const QVariantMap map = page->contentStackWidget()->cachedContentMap();
        QCOMPARE(map.value("isTemplate").toBool(), bookMap);
        QCOMPARE(map.value("mapId").toString(), bookMap ? QString() : QStringLiteral("mia-mappa"));
        // Done with, the callout hides; it goes at the next press or map.
        QVERIFY(callout);
        QVERIFY(!callout->isVisible());
        QCOMPARE(page->mapsCalloutItem(), proxy.data());

        // A scroll, a zoom and a resize draw the annotations again and leave the callout.
        page->openMap(QStringLiteral("./documents/mappa.sme"), QStringLiteral("left"));
        // The second opening puts a new callout in place of the hidden one, whose deletion goes
        // through the event loop.
        QTRY_VERIFY(!callout);
        proxy = page->mapsCalloutItem();
        QVERIFY(proxy);
        QScrollBar* bar = page->graphicsView()->verticalScrollBar();
        // The signal with the unchanged value runs what follows a scroll without needing a page
        // long enough to scroll.
        Q_EMIT bar->valueChanged(bar->value());
        // Zoomed in and back, then resized and back below: each step draws the annotations again,
        // and the page ends as it began.
        page->zoomValueChanged(2);
        page->zoomValueChanged(1);
        page->resize(1200, 800);
        page->resize(1280, 800);
        QVERIFY(proxy);
        // Still the same item, so the callout is not merely shown again but was never removed.
        QCOMPARE(page->mapsCalloutItem(), proxy.data());
        QVERIFY(proxy->isVisible());
        page->deleteMapsCallout();
        QVERIFY(!page->mapsCalloutItem());
        mine.remove();
    }

    // Selected text becomes nodes of a map. With no map open the panel of the user's maps is
    // shown; for a special-needs user an overlay comes before it.
    void mapNodesAndTheMapsPanel()
    {
        // Unit 2 starts on the right: its first spread has an empty left page.
        KitabooPageWidget* page = newPage(1, 5);
        QVERIFY(page->currentPage()->info.pages.first.isEmpty());
        page->openMapAndAddNodes(QStringLiteral("mia"), {QStringLiteral("fiume")});
        QVERIFY(split());
        // With the left half empty the stack gets page 5, the page that is there.
        QCOMPARE(page->contentStackWidget()->currentPage().sourcePageNumber(), 5);
        QCOMPARE(page->contentStackWidget()->cachedContentMap().value("textForNewNodes").toStringList(),
                 QStringList{"fiume"});
        // The stack holds no window here (none registered): it tells of its close itself.
        Q_EMIT page->contentStackWidget()->contentStackClosed();
        QTRY_VERIFY(!split());

        // No map in front: the maps list offers the user's maps.
        ResourceViewQml* panel = ResourceViewQml::getInstance(page->parentWidget());
        // The stack is closed at this point, so the text has no map to go to and the list of maps
        // is shown instead.
        page->manageSelection(pgr::PageInfo(), QStringLiteral("lago"));
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->pos(), QPoint(50, 0));
        panel->hide();
        // The maps button twice: shown, then closed.
        page->toggleMapsPanel();
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->width(), 430);
        page->toggleMapsPanel();
        QVERIFY(!panel->isVisible());

        // A special-needs user gets the simplified-map overlay first; its texts go to the maps.
        Session* session = Globals::apiManager->session();
        QVERIFY(session);
        session->setUserIsBes(true);
        page->manageSelection(pgr::PageInfo(), QStringLiteral("collina"));
        // Taken back right after the call: the session belongs to the whole run, and later cases
        // expect an ordinary user.
        session->setUserIsBes(false);
        QPointer<ModalManager> overlay = page->overlay();
        QVERIFY(overlay);
        QVERIFY(!panel->isVisible());
        // The overlay hands its texts on and the panel appears at once; the overlay itself goes
        // through the event loop, hence the wait.
        Q_EMIT overlay->createNodesRequested({QStringLiteral("collina")});
        QVERIFY(panel->isVisible());
        QTRY_VERIFY(!overlay);
        panel->hide();
    }

    // The id of the map is encoded before it joins the address. In "../admin?x=1" the slash
    // becomes %2F, the question mark %3F and the equals sign %3D, so the whole id stays one step
    // below /mappa/ and can neither climb out of it nor add a query.
    void webConceptMaps()
    {
        KitabooPageWidget* page = newPage();
        QSignalSpy clicked(page, &KitabooPageWidget::pageLinkClicked);
        page->openLaOMappe(QStringLiteral("../admin?x=1"), QStringLiteral("right"));
        const QString address = page->contentStackWidget()->cachedContentMap().value("asset").toString();
        QCOMPARE(address, WEB_MAPS_URL + QStringLiteral("/mappa/..%2Fadmin%3Fx%3D1"));
        // Read back as a URL as well, since a parser that decoded the %2F would find a different
        // path.
        QCOMPARE(QUrl(address).path(QUrl::FullyEncoded), QStringLiteral("/mappa/..%2Fadmin%3Fx%3D1"));
        QCOMPARE(clicked.last().at(4).toString(), QStringLiteral("lao-mappe"));
        QCOMPARE(stackType(), QStringLiteral("maps"));
    }

    // --- Info popups and the teacher's edition ---------------------------------------------------

    void teacherEdition_data()
    {
        // Three answers of the server to the download, and two states in which it must not be
        // asked for at all.
        QTest::addColumn<QString>("answer");
        QTest::newRow("downloaded") << "ok";
        QTest::newRow("server error") << "500";
        QTest::newRow("cut body") << "cut";
        QTest::newRow("offline") << "offline";
        QTest::newRow("awaiting a sync") << "sync";
    }
    // Drives the download of the teacher's edition from the button in the navigation bar: the
    // question, the overlay with its progress, the unpacking, the opening and the report. A second
    // press must open what is there without a new request.
    void teacherEdition()
    {
        QFETCH(QString, answer);
        // Each row begins without the edition; the folder left by a good download would make the
        // next press open it directly.
        QDir(bookFolder() + "/OPS/resources/der").removeRecursively();
        const QString isbn = KitabooFixtureFacts::isbn();
        QByteArray archive = zipOf(QStringLiteral("der/index.html"), QByteArray("<html><body>EDI</body></html>"));
        if (answer == QLatin1String("ok")) {
            // A body long enough to arrive in steps: an entry that does not compress.
            QByteArray noise(3 * 1024 * 1024, Qt::Uninitialized);
            // A plain generator of pseudo-random numbers with a fixed seed, so the archive is the
            // same in each run. The sum wraps at 32 bits and the top byte is taken: the first step
            // gives 3554416254, whose top byte is 211.
            quint32 seed = 12345;
            for (char& c : noise) {
                seed = seed * 1103515245u + 12345u;
                c = char(seed >> 24);
            }
            archive = zipOfTwo(QStringLiteral("der/index.html"), QByteArray("<html><body>EDI</body></html>"),
                               QStringLiteral("der/media.bin"), noise);
        }
        m_books->addFile(isbn, QStringLiteral("edi.zip"), archive);
        // Drops a failure or a cut that an earlier row set for the same name.
        m_books->clearSwitches(isbn, QStringLiteral("edi.zip"));
        // The stand-in counts the requests of the whole run: this case's are those after.
        const int asked = m_books->requestCount(isbn, QStringLiteral("edi.zip"));
        if (answer == QLatin1String("500"))
            m_books->fail(isbn, QStringLiteral("edi.zip"), 500);
        if (answer == QLatin1String("cut"))
            m_books->cut(isbn, QStringLiteral("edi.zip"), 40);
        if (answer == QLatin1String("sync")) {
            // Built again with no word of a finished sync, so the books count as waiting for it.
            Globals::library->generateBooks();
            Globals::library->setCurrentBook(book());
        }
        KitabooPageWidget* page = newPage();
        if (answer == QLatin1String("offline"))
            Globals::apiManager->setOnline(false);
        m_answers->answerNext(QMessageBox::Yes);
        QList<int> progress;
        // Emitted as the button does. The answer to the question was set above, because the box
        // comes up within this call.
        Q_EMIT page->navigation()->ediResourceDownload();
        if (answer == QLatin1String("offline")) {
            QCOMPARE(gateOperations(), QStringList{"networkIsDownMessage"});
            return;
        }
        if (answer == QLatin1String("sync")) {
            QCOMPARE(gateOperations(), QStringList{"appIsWaitingForSync"});
            // The rebuilt books get their sync now, so that later cases do not find them waiting.
            LibrarySyncEvents::instance()->notifySyncLibraryComplete();
            return;
        }
        // A plain yes or no question, not the gate's "askForDownload", though the words are the
        // same.
        QCOMPARE(gateOperations(), QStringList{"askYesOrNoQuestion"});
        QCOMPARE(m_answers->boxes.first().text, QStringLiteral("Non hai ancora scaricato questa risorsa. Vuoi "
                                                               "scaricarla?"));
        QVERIFY(page->overlay());
        // The overlay's bar: the download fills it to 70 %, the unpacking from there to 100 %.
        auto* bar = page->overlay()->findChild<QFrame*>(QStringLiteral("progressbar"));
        QVERIFY(bar);
        WidthRecorder widths;
        // Installed as soon as the overlay is there and before the event loop runs on, so the
        // steps of the download are not missed.
        bar->installEventFilter(&widths);
        QTRY_VERIFY_WITH_TIMEOUT(!page->overlay(), 10000);
        // An error status and a body cut short end alike: the overlay closes, the download error
        // is shown and nothing opens.
        if (answer != QLatin1String("ok")) {
            QCOMPARE(gateOperations().last(), QStringLiteral("showCustomError"));
            QCOMPARE(m_answers->boxes.last().text, UserStrings::DOWNLOAD_ERROR_MESSAGE);
            QVERIFY(!split());
            return;
        }
        QVERIFY(QFileInfo::exists(bookFolder() + "/OPS/resources/der/index.html"));
        // The width of the full bar in pixels. Its 70 % is 390 * 70 / 100 = 273, the width looked
        // for below.
        const int full = 390;
        QStringList seen;
        // Gathered only for the message of a failing check, which then shows the widths that were
        // seen.
        for (int w : widths.widths)
            seen.append(QString::number(w));
        // The whole body arrives at once over the loopback: the bar stands at 70 % when it is in.
        QVERIFY2(widths.widths.contains(full * 70 / 100), qPrintable(seen.join(QLatin1Char(' '))));
        // Past 273 the unpacking moves the bar, so at least one wider step must come; the next
        // check keeps each step within 390.
        QVERIFY(std::any_of(widths.widths.cbegin(), widths.widths.cend(), [](int w) { return w > full * 70 / 100; }));
        QVERIFY(std::all_of(widths.widths.cbegin(), widths.widths.cend(), [](int w) { return w <= full; }));
        QVERIFY(split());
        const QVariantMap map = page->contentStackWidget()->cachedContentMap();
        QCOMPARE(map.value("type").toString(), QStringLiteral("EDI"));
        QCOMPARE(map.value("isbn").toString(), isbn);
        QCOMPARE(map.value("chapter").toString(), unit(0)->pgrid());
        QTRY_COMPARE(m_listener.events, QStringList{"chapterPackageDownload " + isbn + " edi"});
        // The count runs over all rows, so one more than before this row means a single request.
        QCOMPARE(m_books->requestCount(isbn, QStringLiteral("edi.zip")), asked + 1);
        // Once there, it opens without asking.
        // The stack holds no window here (none registered): it tells of its close itself.
        Q_EMIT page->contentStackWidget()->contentStackClosed();
        QTRY_VERIFY(!split());
        Q_EMIT page->navigation()->ediResourceDownload();
        QVERIFY(split());
        // Unchanged after the second press: the edition was opened from the disk.
        QCOMPARE(m_books->requestCount(isbn, QStringLiteral("edi.zip")), asked + 1);
    }

    // The teacher's edition comes after the user changed (signed out, or another
    // signed in): it is not unpacked into the next user's folder, nor opened; the
    // download's overlay goes without a word.
    void teacherEditionAnsweredAfterTheUserChanged()
    {
        const QString isbn = KitabooFixtureFacts::isbn();
        QDir(bookFolder() + "/OPS/resources/der").removeRecursively();
        m_books->addFile(isbn, QStringLiteral("edi.zip"),
                         zipOf(QStringLiteral("der/index.html"), QByteArray("<html><body>EDI</body></html>")));
        m_books->clearSwitches(isbn, QStringLiteral("edi.zip"));
        // The server keeps its answer back, so the user can change at a known moment in the middle
        // of the download.
        m_books->holdOnce(isbn, QStringLiteral("edi.zip"));
        KitabooPageWidget* page = newPage();
        m_answers->answerNext(QMessageBox::Yes);
        Q_EMIT page->navigation()->ediResourceDownload();
        // Changing the user before the request has reached the server would test a different order
        // of events.
        QTRY_COMPARE_WITH_TIMEOUT(m_api->heldCount(), 1, 10000);
        QVERIFY(page->overlay());
        QVERIFY(pgr::DbWork::downloadsRunning());

        // Taken now, as bookFolder() speaks of the current user and another one signs in below.
        const QString mine = bookFolder();
        pgr::DbConfig* db = pgr::DbConfig::getInstance();
        // Returns to the database of the first user however the case ends; the cases after this
        // one work on his book.
        const auto back = qScopeGuard([this, db] { QVERIFY(db->open(m_user->name())); });
        // Luigi signs in: his database opens, its user row his.
        QVERIFY(db->open(QStringLiteral("luigi")));
        pgr::User row = pgr::User().findById(1);
        row.setUserName(QStringLiteral("luigi"));
        QVERIFY(row.save());
        // The change of user alone closes the overlay, while the answer is still kept back.
        QVERIFY(!page->overlay());
        // The folder of the new user and the number of boxes as they are before the answer comes.
        // Both must be the same after it.
        const QStringList files = pgr::test::userFolderEntries(QStringLiteral("luigi"));
        const int boxes = m_answers->boxes.size();
        m_books->releaseHeld(isbn, QStringLiteral("edi.zip"));
        QTRY_COMPARE(m_api->heldCount(), 0);
        // That nothing happens cannot be waited for as a condition, so a fixed while is given in
        // which a wrong unpacking or message would show.
        QTest::qWait(300);
        QCOMPARE(pgr::test::userFolderEntries(QStringLiteral("luigi")), files);
        QCOMPARE(m_answers->boxes.size(), boxes);
        QVERIFY(!split());
        // Not unpacked for the first user either, whose folder was noted above.
        QVERIFY(!QFileInfo::exists(mine + "/OPS/resources/der/index.html"));
    }

    // Both popups name the same page and the same archive, so their type and text make the
    // difference. The one of type "aiuto" opens nothing, tells the user nothing and is not
    // reported; the other opens in the browser view and is reported once by each signal.
    void infoPopups()
    {
        KitabooPageWidget* page = newPage();
        QSignalSpy popups(page, &KitabooPageWidget::infoPopupView);
        QSignalSpy glossaries(page, &KitabooPageWidget::glossaryView);
        InfoPopup help;
        help.setType(QStringLiteral("aiuto"));
        help.setContents({QStringLiteral("/pages/glossario.html")});
        page->openInfoPopupCallback(help, QStringLiteral("extraActivities.zip"));
        QVERIFY(!split());
        QVERIFY(gateOperations().isEmpty());
        InfoPopup glossary;
        glossary.setType(QStringLiteral("html"));
        glossary.setText(QStringLiteral("Glossario"));
        glossary.setContents({QStringLiteral("/pages/glossario.html")});
        page->openInfoPopupCallback(glossary, QStringLiteral("extraActivities.zip"));
        QVERIFY(split());
        QCOMPARE(popups.size(), 1);
        QCOMPARE(glossaries.size(), 1);
        QCOMPARE(glossaries.first().first().toString(), KitabooFixtureFacts::isbn());
        QCOMPARE(stackType(), QStringLiteral("browser"));
    }

    // A popup whose path leads out of the book: no archive of the book could bring
    // it, so nothing is offered for download.
    void infoPopupsOutOfTheBook_data()
    {
        // One path climbs out by its own text. The other looks as if it stayed inside and leaves
        // only when the link in it is followed, so comparing texts would not be enough to find it.
        QTest::addColumn<QString>("path");
        QTest::newRow("up and out") << "/../../fuori.html";
        QTest::newRow("out through a link") << "/pages/collegamento/fuori.html";
    }
    void infoPopupsOutOfTheBook()
    {
        QFETCH(QString, path);
        // The target exists, so the refusal is about its place and not about a missing page.
        QFile outside(bookFolder() + QStringLiteral("/../fuori.html"));
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.write("<html><body>fuori</body></html>");
        outside.close();
        const QString link = bookFolder() + QStringLiteral("/OPS/pages/collegamento");
        // A link left by a broken run would make QFile::link() fail, as it does not replace what
        // is there.
        QFile::remove(link);
        QVERIFY(QFile::link(bookFolder() + QStringLiteral("/.."), link));
        KitabooPageWidget* page = newPage();
        InfoPopup popup;
        popup.setType(QStringLiteral("html"));
        popup.setText(QStringLiteral("Fuori"));
        popup.setContents({path});
        // Ready for the case that a download is offered after all; the list of messages below
        // would then show the question.
        m_answers->answerNext(QMessageBox::No);
        page->openInfoPopupCallback(popup, QStringLiteral("extraActivities.zip"));
        QCOMPARE(gateOperations(), QStringList{"contentCantBeOpen"});
        QVERIFY(!page->overlay());
        QVERIFY(!split());
        QFile::remove(link);
        outside.remove();
    }

    // The download of an archive of additional contents that cannot start says so.
    void additionalContentsWithoutAClient_data()
    {
        // Two reasons why the download cannot start: no REST client, or a page widget that was
        // never set up and so has no book.
        QTest::addColumn<bool>("client");
        QTest::newRow("no REST client") << false;
        QTest::newRow("no book open") << true;
    }
    void additionalContentsWithoutAClient()
    {
        QFETCH(bool, client);
        // The widget made here has no parent and would belong to nobody, so the next line takes it
        // over. A page from newPage() belongs to its window and must not be owned twice, hence the
        // null there.
        KitabooPageWidget* page = client ? new KitabooPageWidget() : newPage();
        std::unique_ptr<KitabooPageWidget> owned(client ? page : nullptr);
        ApiV5Manager* api = Globals::apiManager;
        if (!client)
            Globals::apiManager = nullptr;
        InfoPopup popup;
        popup.setType(QStringLiteral("html"));
        popup.setContents({QStringLiteral("/pages/nuova.html")});
        page->downloadAdditionalContent(QStringLiteral("extraActivities.zip"), popup, {});
        // Put back before the checks, since a failing one returns at once and the remaining cases
        // need the client. In the other row this changes nothing.
        Globals::apiManager = api;
        QCOMPARE(gateOperations(), QStringList{"showCustomError"});
        QCOMPARE(m_answers->boxes.last().text, UserStrings::DOWNLOAD_ERROR_MESSAGE);
        QVERIFY(!page->overlay());
    }

    // The notice about the teacher's edition is shown once for a book, so showing it must set a
    // mark on the volume.
    void firstTimeNotice()
    {
        KitabooPageWidget* page = newPage();
        // Prepared beforehand: the dialog is answered by its button "Chiudi" when it comes up,
        // which need not be within the call.
        m_answers->answerNextDialog({-1, false, QStringLiteral("Chiudi"), {}});
        page->showFirstTimeEdiDialog();
        QTRY_COMPARE(m_answers->dialogs.size(), 1);
        QCOMPARE(m_answers->dialogs.first().title, QStringLiteral("Edizione Digitale per l'Insegnante"));
        QVERIFY(m_answers->dialogs.first().message.contains(EDI_HELP_URL));
        QCOMPARE(m_answers->dialogs.first().picture, QStringLiteral(":/images/ediButtonLocation.png"));
        // The dialog only names the picture; this makes sure that the program really contains it.
        QVERIFY(!QPixmap(QStringLiteral(":/images/ediButtonLocation.png")).isNull());
        QVERIFY(pgr::Volume().findById(book()->bookID()).getEdiAlertShown());
        // Checked in the database and in the book's loaded copy. If only one knew of the mark, the
        // notice could return in this session or in the next.
        QVERIFY(book()->volume().getEdiAlertShown());
        pgr::Volume volume = book()->volume();
        // The mark is taken back and the book reads it again, so the run leaves the volume as it
        // was.
        volume.setEdiAlertShown(false);
        volume.save();
        book()->reloadVolume();
    }

    // --- Annotations -------------------------------------------------------------------------

    void overflowingAnnotations()
    {
        // On page 1, running over onto page 2.
        const pgr::Annotation wide =
            storeAnnotation(1, QStringLiteral("box"), {{500, 100}, {700, 200}}, KitabooFixtureFacts::page(2));
        KitabooPageWidget* page = newPage();
        // On a spread the annotation is one item that reaches over both pages; drawing its
        // overflow there too would give two.
        QCOMPARE(drawnOf(wide.getPgrId()).size(), 1);
        const QRectF onSpread = drawnOf(wide.getPgrId()).first()->sceneBoundingRect();
        // Page 2 alone: drawn once more, a page width to the left.
        page->gotoPage(unit(0)->docStructure().getPageWithPhysIndex(2), FitPage);
        QTRY_COMPARE(drawnOf(wide.getPgrId()).size(), 1);
        KitabooToolsLayer* layer = page->layer();
        // The page is 600 wide, so the box from x 500 to 700 begins at -100 when seen from page 2
        // and reaches to 100 within it. The layer turns this into its place on the screen.
        const QPointF expected = layer->Doc2Widget(QPointF(500 - 600, 100));
        // A few pixels are allowed, as the bounds of an item can take in the width of its line.
        QVERIFY(qAbs(drawnOf(wide.getPgrId()).first()->sceneBoundingRect().left() - expected.x()) < 8);
        Q_UNUSED(onSpread)
        // Page 1 alone: its own.
        page->gotoPage(unit(0)->docStructure().getPageWithPhysIndex(1), FitPage);
        QCOMPARE(drawnOf(wide.getPgrId()).size(), 1);
        pgr::Annotation(wide).remove();
    }

    // Choosing the "delete" tool is itself the deletion: the annotations of both pages shown go
    // from the scene and the database, one report is sent, and the tool returns to "select".
    void deleteAllOnASpread()
    {
        const pgr::Annotation a = storeAnnotation(1, QStringLiteral("box"), {{50, 50}, {150, 150}});
        const pgr::Annotation b = storeAnnotation(2, QStringLiteral("circle"), {{50, 50}, {150, 150}});
        newPage();
        QCOMPARE(drawnOf(a.getPgrId()).size(), 1);
        Globals::getInstance()->setCurrentTool(QStringLiteral("delete"));
        QCOMPARE(m_erased.size(), 1);
        QCOMPARE(m_erased.first().at(1).toString(), QStringLiteral("delete"));
        const QList<QVariant> erased = m_erased.first().at(0).toList();
        // One from each page of the spread, in a single report.
        QCOMPARE(erased.size(), 2);
        // The keys of a QVariantMap come sorted, so the expected list is in alphabetical order.
        for (const QVariant& one : erased)
            QCOMPARE(one.toMap().keys(), (QStringList{"isbn", "page", "unit"}));
        QVERIFY(drawnOf(a.getPgrId()).isEmpty());
        QVERIFY(drawnOf(b.getPgrId()).isEmpty());
        QVERIFY(
            pgr::Annotation().findByRefAndIsbn(KitabooFixtureFacts::page(1), KitabooFixtureFacts::isbn()).isEmpty());
        QCOMPARE(Globals::getInstance()->getCurrentTool().getName(), QStringLiteral("select"));
        // Nothing left: nothing reported.
        Globals::getInstance()->setCurrentTool(QStringLiteral("delete"));
        QCOMPARE(m_erased.size(), 1);
    }

    // First the calls that open editors with an unknown pgrid, which must leave everything as it
    // is; then a real note, through opening, typing and a redraw of the page.
    void editorsAndUnknownAnnotations()
    {
        pgr::Annotation note = storeAnnotation(1, QStringLiteral("note"), {{100, 100}, {200, 200}});
        note.setText(QStringLiteral("Ricorda"));
        note.setFlag(QStringLiteral("false"));
        note.save();
        KitabooPageWidget* page = newPage();
        KitabooToolsLayer* layer = page->layer();
        // Compared again after the calls with the unknown pgrid, to show that none of them stored
        // or removed an annotation.
        const int before = pgr::Annotation().findAll().size();
        // A pgrid the database does not know: nothing opens, stores or goes.
        layer->showNoteEditorWidget(QStringLiteral("sconosciuta"));
        layer->showToolEditorWidget(QStringLiteral("sconosciuta"));
        layer->showLinkerItem(QStringLiteral("sconosciuta"));
        layer->showMediaCapture(QStringLiteral("sconosciuta"), QPointF());
        QVERIFY(!layer->overlayWidget(QStringLiteral("sconosciuta")));
        // Called by name through the meta-object, so a slot renamed without this line would go
        // unnoticed by the compiler.
        QMetaObject::invokeMethod(layer, "removeEditorToolWidget", Q_ARG(QString, QStringLiteral("sconosciuta")));
        QCOMPARE(pgr::Annotation().findAll().size(), before);

        layer->focusEditor(QStringLiteral("sconosciuta"));
        layer->showNoteEditorWidget(note.getPgrId());
        QPointer<QWidget> editor = layer->overlayWidget(note.getPgrId());
        QVERIFY(editor);
        QVERIFY(editor->isVisible());
        // Opened by the user's click, the note takes the keyboard, its cursor after its text.
        page->window()->activateWindow();
        // The keyboard focus goes to an active window only; without the wait the focus checks
        // below would depend on timing.
        QVERIFY(QTest::qWaitForWindowActive(page->window()));
        QVERIFY(editor);
        layer->focusEditor(note.getPgrId());
        auto* edit = qobject_cast<NoteEditorWidget*>(editor.data())->textEdit();
        QCOMPARE(QApplication::focusWidget(), edit);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" la pioggia"));
        // The typed words follow "Ricorda", so the cursor stood behind the text when the note
        // opened; at the start they would have come before it.
        QCOMPARE(edit->toPlainText(), QStringLiteral("Ricorda la pioggia"));
        shot(QStringLiteral("kitaboocontents_note"));
        // A scroll draws the page again: editors and players close.
        QScrollBar* bar = page->graphicsView()->verticalScrollBar();
        // The value is the same, but the signal runs what a scroll does: the annotations are drawn
        // again. The editor belongs to the old drawing and goes.
        Q_EMIT bar->valueChanged(bar->value());
        QTRY_VERIFY(!editor);
        // The note was left open: drawn again, it opens a new editor.
        QVERIFY(layer->overlayWidget(note.getPgrId()));
        pgr::Annotation(note).remove();
    }

    // Saving a link whose icon is drawn twice keeps one icon; the one that goes was the
    // item being edited, and nothing holds it after.
    void linkEditorWithADuplicateIcon()
    {
        pgr::Annotation link = storeAnnotation(1, QStringLiteral("linker"), {{100, 100}, {130, 130}});
        link.setLink(QStringLiteral("https://www.example.org/"));
        QVERIFY(link.save());
        KitabooPageWidget* page = newPage();
        KitabooToolsLayer* layer = page->layer();
        QCOMPARE(drawnOf(link.getPgrId()).size(), 1);
        QGraphicsItem* first = drawnOf(link.getPgrId()).first();
        // Draws the same annotation a second time, 200 to the right, to get two icons with one
        // pgrid.
        layer->renderAnnotation(link, QPointF(200, 0));
        QCOMPARE(drawnOf(link.getPgrId()).size(), 2);
        // The first icon, under the later one, is the one being edited.
        QGraphicsView* view = page->graphicsView();
        const QPoint at = view->mapFromScene(first->sceneBoundingRect().center());
        // Makes sure that the point meets the first icon and not the copy, or the wrong one would
        // become the edited item.
        QCOMPARE(view->itemAt(at), first);
        QMouseEvent press(QEvent::MouseButtonDblClick, QPointF(at), view->viewport()->mapToGlobal(QPointF(at)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // Handed straight to the layer, which takes the icon under the point as the one being
        // edited.
        QVERIFY(layer->toolMouseDoubleClickEvent(&press));
        QVERIFY(layer->editedItem());
        layer->showLinkerItem(link.getPgrId());
        QPointer<QWidget> editor = layer->overlayWidget(link.getPgrId());
        QVERIFY(editor);
        // Opened by the user's click, the editor's address takes the keyboard.
        page->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page->window()));
        QVERIFY(editor);
        layer->focusEditor(link.getPgrId());
        QCOMPARE(QApplication::focusWidget(), qobject_cast<LinkEditorWidget*>(editor.data())->urlEdit());
        auto* save = editor->findChild<QPushButton*>(QStringLiteral("saveButton"));
        QVERIFY(save);
        // Saving removes one of the two icons, and the one that goes can be the edited one.
        QTest::mouseClick(save, Qt::LeftButton);
        const QList<QGraphicsItem*> left = drawnOf(link.getPgrId());
        QCOMPARE(left.size(), 1);
        // Either nothing is edited any more or it is the icon that stayed; a pointer to the
        // removed one would match neither. The cast is needed because ItemInterface and
        // QGraphicsItem are separate bases, whose addresses within one object can differ.
        QVERIFY(!layer->editedItem() || dynamic_cast<ItemInterface*>(left.first()) == layer->editedItem());
        // The next drawing lets go of whatever is edited.
        layer->removeAnnotations();
        QVERIFY(drawnOf(link.getPgrId()).isEmpty());
        Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
        pgr::Annotation(link).remove();
    }

    // --- Drops -----------------------------------------------------------------------------

    void drops_data()
    {
        // Each kind is dropped on either page or both, and a video also at zoom 3, to show that
        // the size stored does not depend on the zoom.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("rightPage");
        QTest::addColumn<int>("zoom");
        QTest::newRow("video") << "video" << false << 1;
        QTest::newRow("video, zoomed") << "video" << false << 3;
        QTest::newRow("audio") << "audio" << false << 1;
        QTest::newRow("image, right page") << "clipping" << true << 1;
        QTest::newRow("video, right page") << "video" << true << 1;
        QTest::newRow("audio, right page") << "audio" << true << 1;
    }
    // Drops a stored clip on the page and looks at the annotation made from it: its kind, the page
    // it hangs on, its size and whether it runs over onto the next page.
    void drops()
    {
        QFETCH(QString, kind);
        QFETCH(bool, rightPage);
        QFETCH(int, zoom);
        pgr::Annotation clip;
        // Pictures are stored as "clipping"; video and audio are both "mediaclipping" and are told
        // apart by the text.
        clip.setAnnotationType(kind == QLatin1String("clipping") ? kind : QStringLiteral("mediaclipping"));
        clip.setPgrId(pgr::Model::newPgrId());
        clip.setText(kind);
        clip.setVolumeIsbn(KitabooFixtureFacts::isbn());
        QVERIFY(clip.save());
        KitabooPageWidget* page = newPage();
        if (zoom > 1)
            page->zoomValueChanged(zoom);
        QWidget* viewport = page->graphicsView()->viewport();
        // Three quarters of the width lies on the right page of the spread, one third on the left.
        const QPoint at = rightPage ? QPoint(viewport->width() * 3 / 4, viewport->height() / 3)
                                    : QPoint(viewport->width() / 3, viewport->height() / 3);
        QMimeData* data = clipdrag::makeMimeData(kind, QPixmap(20, 20), QPoint(), clip.getPgrId(),
                                                 QStringLiteral("link"), kind == "clipping" ? QString() : kind);
        QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        page->layer()->toolDropEvent(&drop);
        // The event only points to the data and does not own it, so it is deleted here, after the
        // drop has been handled.
        delete data;
        QList<pgr::Annotation> stored;
        // A dropped annotation carries the pgrid of its clip as its text, which is how it is found
        // again.
        for (const pgr::Annotation& a : pgr::Annotation().findByText(clip.getPgrId()))
            stored.append(a);
        QCOMPARE(stored.size(), 1);
        const pgr::Annotation dropped = stored.first();
        // Page 1 also for a drop on the right: the annotation hangs on the first page of the
        // spread and reaches page 2 by its overflow.
        QCOMPARE(dropped.getRef(), KitabooFixtureFacts::page(1));
        QCOMPARE(dropped.getFill(), KitabooFixtureFacts::isbn());
        QCOMPARE(dropped.getIsbn(), KitabooFixtureFacts::isbn());
        const QList<QPointF> points = dropped.getPoints();
        if (kind == QLatin1String("video")) {
            QCOMPARE(dropped.getAnnotationType(), QStringLiteral("media"));
            // The second point holds the size of a video, 400 by 300 in page units, and is the
            // same in the zoomed row.
            QCOMPARE(points.value(1), QPointF(400, 300));
        } else if (kind == QLatin1String("audio")) {
            QCOMPARE(points.size(), 2);
            // An audio is an icon without extent, so both of its points are the same.
            QCOMPARE(points.at(0), points.at(1));
        } else {
            QCOMPARE(dropped.getAnnotationType(), QStringLiteral("image"));
            QCOMPARE(points.size(), 2);
        }
        // A video or picture dropped on the right names page 2 as the page it runs onto. An audio
        // has no extent to run over, so nothing is noted for it.
        const bool overflow = rightPage && kind != QLatin1String("audio");
        QCOMPARE(dropped.getOverflowRef(), overflow ? KitabooFixtureFacts::page(2) : QString());
        QCOMPARE(Globals::getInstance()->getCurrentTool().getName(), QStringLiteral("select"));
        pgr::Annotation(dropped).remove();
        clip.remove();
    }

    // The first row names the clip that does exist and spoils only the bytes; the other two have
    // sound bytes with a pgrid that is a path or belongs to no clip.
    void refusedDrops_data()
    {
        QTest::addColumn<QString>("pgrid");
        QTest::addColumn<bool>("cut");
        QTest::newRow("a cut stream") << "stored" << true;
        QTest::newRow("a path") << "../x" << false;
        QTest::newRow("an unknown clip") << "sconosciuto" << false;
    }
    void refusedDrops()
    {
        QFETCH(QString, pgrid);
        QFETCH(bool, cut);
        pgr::Annotation clip;
        clip.setAnnotationType(QStringLiteral("clipping"));
        clip.setPgrId(QStringLiteral("stored"));
        clip.setVolumeIsbn(KitabooFixtureFacts::isbn());
        QVERIFY(clip.save());
        KitabooPageWidget* page = newPage();
        const int before = pgr::Annotation().findAll().size();
        QByteArray bytes = clipdrag::encode(QPixmap(10, 10), QPoint(), pgrid, QString(), QString());
        // Three bytes off the end break the last part of the stream, after the parts before it
        // could still be read.
        if (cut)
            bytes.chop(3);
        QMimeData data;
        data.setData(QLatin1String(clipdrag::kImageClipMimeType), bytes);
        QDropEvent drop(QPointF(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        page->layer()->toolDropEvent(&drop);
        // The number of annotations stays the same: a drop that cannot be read, or whose clip is
        // not found, stores nothing.
        QCOMPARE(pgr::Annotation().findAll().size(), before);
        clip.remove();
    }
};

// Runs each private slot as a case, with initTestCase(), init(), cleanup() and cleanupTestCase()
// around them and each _data slot giving the rows of its namesake. The .moc is included below
// because the class with Q_OBJECT is declared in a source file.
QTEST_MAIN(TestKitabooContents)
#include "tst_kitaboocontents.moc"
