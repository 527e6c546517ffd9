#include "catalog/unit.h"
#include "catalog/unitresource.h"
#include "content/automaticindexes.h"
#include "content/contentreference.h"
#include "content/docstructure.h"
#include "foundation/dbconfig.h"
#include "foundation/filehelpers.h"
#include "foundation/resourcemanager.h"
#include "foundation/userstrings.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/chaptersviewmodel.h"
#include "library/resource.h"
#include "library/tocentry.h"
#include "panels/panelfiledialog.h"
#include "panels/qmltoc.h"
#include "panels/resourceviewqml.h"
#include "panelsfixture.h"
#include "tests/support/deephtml.h"
#include "tests/support/hostiletext.h"
#include "tests/support/kitaboofixture.h"
#include "tests/support/qmlitems.h"
#include "userdata/map.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUuid>

using pgr::test::BrowserCatcher;
using pgr::test::clickQmlItem;
using pgr::test::FakeUnitDownloader;
using pgr::test::PanelsFixture;
using pgr::test::qmlItem;
using pgr::test::QmlWarnings;
using pgr::test::SampleBookFacts;
using pgr::test::sampleUnitId;

namespace {

// Changes the unit's archive record `name` before the library reads it.
void tocChangeArchive(int index, const QString& name, bool ready, qint64 size = -1)
{
    QList<pgr::UnitResource> records = pgr::UnitResource().findByUnitIdName(sampleUnitId(index), name);
    QVERIFY(!records.isEmpty());
    pgr::UnitResource record = records.first();
    record.setReady(ready);
    if (size >= 0)
        record.setSize(size);
    QVERIFY(record.save());
}

// Gives every title and page label of the book's table of contents `markup` at its end.
void tocMarkTitles(const pgr::Volume& volume, const QString& markup)
{
    QFile spine(pgr::ResourceManager().getPagoraCurrentUserHome().absoluteFilePath(volume.getIsbn() +
                                                                                   QStringLiteral("/spine.xml")));
    QVERIFY(spine.open(QIODevice::ReadOnly));
    QString xml = QString::fromUtf8(spine.readAll());
    spine.close();
    xml.replace(QRegularExpression(QStringLiteral("\\]\\]>")), markup + QStringLiteral("]]>"));
    xml.replace(QRegularExpression(QStringLiteral("pageLabel=\"([^\"]*)\"")),
                QStringLiteral("pageLabel=\"\\1") + markup.toHtmlEscaped() + QStringLiteral("\""));
    QVERIFY(spine.open(QIODevice::WriteOnly | QIODevice::Truncate));
    spine.write(xml.toUtf8());
}

// Gives every title of the Kitaboo book placed in `folder` (its chapters, sections and
// pages in book_toc.xml, its resource groups and resources in toc.xml) `markup` at its end.
void tocMarkKitabooTitles(const QString& folder, const QString& markup)
{
    const auto mark = [&folder, &markup](const QString& name, const QString& pattern, const QString& replacement) {
        QFile file(QDir(folder).absoluteFilePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString xml = QString::fromUtf8(file.readAll());
        file.close();
        xml.replace(QRegularExpression(pattern), replacement.arg(markup.toHtmlEscaped()));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(xml.toUtf8());
    };
    mark(QStringLiteral("OPS/book_toc.xml"), QStringLiteral("title=\"([^\"]*)\""), QStringLiteral("title=\"\\1 %1\""));
    mark(QStringLiteral("OPS/toc.xml"), QStringLiteral("title=\"([^\"]*)\""), QStringLiteral("title=\"\\1 %1\""));
    mark(QStringLiteral("OPS/toc.xml"), QStringLiteral(">([^<]*)</item>"), QStringLiteral(">\\1 %1</item>"));
}

// Gives the book's first unit `count` headings more before its own, each titled with its
// number and `title`, on the page of its first heading.
void tocAddHeadings(const pgr::Volume& volume, int count, const QString& title)
{
    QFile spine(pgr::ResourceManager().getPagoraCurrentUserHome().absoluteFilePath(volume.getIsbn() +
                                                                                   QStringLiteral("/spine.xml")));
    QVERIFY(spine.open(QIODevice::ReadOnly));
    QString xml = QString::fromUtf8(spine.readAll());
    spine.close();
    const qsizetype first = xml.indexOf(QLatin1String("<h1 "));
    QVERIFY(first > 0);
    static const QRegularExpression pageOf(QStringLiteral("page=\"([^\"]*)\""));
    const QString page = pageOf.match(xml, first).captured(1);
    QString headings;
    for (int i = 1; i <= count; ++i)
        headings +=
            QStringLiteral("<h1 page=\"%1\" section=\"s1\" pageLabel=\"%2\" listIndex=\"%2\"><title><![CDATA[N%2 "
                           "%3]]></title></h1>\n")
                .arg(page)
                .arg(i)
                .arg(title);
    xml.insert(first, headings);
    QVERIFY(spine.open(QIODevice::WriteOnly | QIODevice::Truncate));
    spine.write(xml.toUtf8());
}

// A map of the user in the book, with its folder.
QString tocNewMap(const QString& isbn)
{
    pgr::Map map;
    map.setPgrId(QUuid::createUuid().toString(QUuid::WithoutBraces));
    map.setVolumeIsbn(isbn);
    map.setTitle(QStringLiteral("Le piante"));
    map.save();
    QDir(pgr::ResourceManager().getMapsDir()).mkpath(map.getPgrId());
    return map.getPgrId();
}

// The first resource entry the resources panel lists.
QVariantMap tocFirstListed(ResourceViewQml* panel)
{
    const QList<QVariant> lists = panel->model()->getResources();
    if (lists.isEmpty() || lists.first().toList().isEmpty())
        return {};
    return lists.first().toList().first().toMap();
}

} // namespace

class TestToc : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PanelsFixture> m_f;
    QmlToc* m_toc = nullptr;

    // The reading screen's bar of the sample book, the table of contents shown.
    void open(const std::function<void(const pgr::Volume&)>& prepare = {})
    {
        m_f = std::make_unique<PanelsFixture>(prepare);
        // What opening the book prepares (the chapters screen's book features).
        pgr::ContentReference::getInstance().setSelectedBook(SampleBookFacts::isbn());
        pgr::AutoMaticIndexes::getInstance()->create(m_f->volume.getId());
        m_f->makeWindow(QStringLiteral("MasterWidget"));
        m_f->bar->setVolume(m_f->bookVolume());
        m_toc = m_f->bar->tocPanel();
        QVERIFY(m_toc);
        QTest::mouseClick(m_f->bar->findChild<QPushButton*>(QStringLiteral("tocButton")), Qt::LeftButton);
        QVERIFY(m_toc->isVisible());
        QVERIFY(m_toc->view()->rootObject());
    }
    Book* book() const { return Globals::library->getBook(m_f->volume.getId()); }
    // The same bar, the table of contents not shown yet.
    void openUnshown(const std::function<void(const pgr::Volume&)>& prepare)
    {
        m_f = std::make_unique<PanelsFixture>(prepare);
        pgr::ContentReference::getInstance().setSelectedBook(SampleBookFacts::isbn());
        m_f->makeWindow(QStringLiteral("MasterWidget"));
        m_f->bar->setVolume(m_f->bookVolume());
        m_toc = m_f->bar->tocPanel();
        QVERIFY(m_toc);
    }

    // Picks the first resource the resources panel lists for a resource row of
    // the unit, as the user would after clicking the row.
    void pickFirstResource(int unitIndex, const QString& type)
    {
        m_toc->openUnitResource(type, QString(), SampleBookFacts::units().at(unitIndex), type);
        ResourceViewQml* panel = m_f->bar->resourcesPanel();
        QVERIFY(panel->isVisible());
        const QVariantMap entry = tocFirstListed(panel);
        QVERIFY(!entry.isEmpty());
        panel->resourceSelected(
            entry.value(QStringLiteral("pgrid")).toString(), entry.value(QStringLiteral("packageName")).toString(),
            entry.value(QStringLiteral("pagepgrid")).toString(), entry.value(QStringLiteral("pagenumber")).toString(),
            entry.value(QStringLiteral("pagetitle")).toString());
    }

    // Opens the table of contents of `shown` from the bar and shows it all, the contents
    // and the resources with every entry unfolded (a title as tall as the view puts the
    // fold buttons out of it), in a moment and within a bound of memory; keeps a picture
    // of the contents, its name `shot` and the row's.
    void showsAllWithinBounds(Book* shown, const QString& shot)
    {
        const pgr::test::HangGuard hang(QString::fromLatin1(QTest::currentDataTag()));
        pgr::test::StepMemory memory;
        pgr::test::WorkClock time;
        QTest::mouseClick(m_f->bar->findChild<QPushButton*>(QStringLiteral("tocButton")), Qt::LeftButton);
        QVERIFY(m_toc->isVisible());
        const auto unfold = [](const QList<QObject*>& entries) {
            for (QObject* entry : entries)
                entry->setProperty("collapsed", false);
        };
        unfold(shown->tocEntries());
        pgr::test::keepPicture(
            m_toc->view()->grabFramebuffer(),
            shot + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
        QVERIFY(clickQmlItem(m_toc->view(), QStringLiteral("tabRisorse")));
        QTRY_VERIFY(qmlItem(m_toc->view(), QStringLiteral("resourcesList"))->isVisible());
        unfold(shown->tocResourceEntries());
        m_toc->view()->grabFramebuffer();
        QVERIFY2(time.elapsed() < pgr::test::hostileTextBoundMs(), qPrintable(QString::number(time.elapsed())));
        QVERIFY2(memory.peakMb() < pgr::test::memoryBoundMb(), qPrintable(QString::number(memory.peakMb())));
    }

private Q_SLOTS:
    void cleanup()
    {
        m_toc = nullptr;
        m_f.reset();
    }

    // The contents and the resources of the book in two tabs, in a view that
    // prints no warning; every showing is reported.
    void viewShowsTheBook()
    {
        QmlWarnings warnings;
        m_f = std::make_unique<PanelsFixture>();
        m_f->makeWindow(QStringLiteral("MasterWidget"));
        m_f->bar->setVolume(m_f->bookVolume());
        QSignalSpy shown(m_f->bar->tocPanel(), &QmlToc::tocShown);
        QTest::mouseClick(m_f->bar->findChild<QPushButton*>(QStringLiteral("tocButton")), Qt::LeftButton);
        m_toc = m_f->bar->tocPanel();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().first().toString(), SampleBookFacts::isbn());
        for (const QString& pgrid : SampleBookFacts::units()) {
            QQuickItem* row = qmlItem(m_toc->view(), QStringLiteral("unit_") + pgrid);
            QVERIFY2(row && row->isVisible(), qPrintable(pgrid));
        }
        QVERIFY(qmlItem(m_toc->view(), QStringLiteral("contentsList"))->isVisible());
        QVERIFY(clickQmlItem(m_toc->view(), QStringLiteral("tabRisorse")));
        QTRY_VERIFY(qmlItem(m_toc->view(), QStringLiteral("resourcesList"))->isVisible());
        QVERIFY(!qmlItem(m_toc->view(), QStringLiteral("contentsList"))->isVisible());
        QVERIFY(!qmlItem(m_toc->view(), QStringLiteral("noResourcesText"))->isVisible());
        // The close control closes the panel through the shared bar.
        QVERIFY(clickQmlItem(m_toc->view(), QStringLiteral("closeArea")));
        QVERIFY(!m_toc->isVisible());
        QVERIFY(warnings.lines().isEmpty());
    }

    // A unit row opens the unit at its first page, a heading at its own page and
    // a heading whose page the unit lacks at the first page.
    void openAtThePage()
    {
        QmlWarnings warnings;
        open();
        const int unitId = sampleUnitId(0);
        const pgr::DocStructure structure = Globals::library->findChapter(unitId)->docStructure();
        const int first = structure.first().sourcePageNumber();
        QSignalSpy pages(m_toc, &QmlToc::chapterSelected);
        QVERIFY(clickQmlItem(m_toc->view(), QStringLiteral("go_") + SampleBookFacts::units().first()));
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages.last(), QList<QVariant>({unitId, first}));

        // The third page of the unit, named by its pgrid.
        const pgr::PageInfo third = structure.getPageWithPhysIndex(first + 2);
        m_toc->openUnit(SampleBookFacts::units().first(), third.pgrId());
        QCOMPARE(pages.last(), QList<QVariant>({unitId, third.sourcePageNumber()}));
        m_toc->openUnit(SampleBookFacts::units().first(), QStringLiteral("no-such-page"));
        QCOMPARE(pages.last(), QList<QVariant>({unitId, first}));
        QCOMPARE(pages.size(), 3);
        // A unit a sync removed opens nothing.
        m_toc->openUnit(QStringLiteral("6f1c2a4e-0000-0000-0000-000000000000"));
        QCOMPARE(pages.size(), 3);
        QVERIFY(warnings.lines().isEmpty());
    }

    // Each user has a database of their own, whose record ids start at 1: after a
    // change of user the panel shows, opens and reports the new user's book, not
    // the one of the previous user that had the same id.
    void anotherUsersBookWithTheSameId()
    {
        open();
        const QString user = m_f->user.name();
        // The previous user, whose first book is another one.
        m_toc->hide();
        QVERIFY(pgr::DbConfig::getInstance()->open(QStringLiteral("alice")));
        pgr::Volume theirs;
        theirs.setIsbn(QStringLiteral("9788800000001"));
        theirs.setTitle(QStringLiteral("Storia 1"));
        theirs.setBookFormat(QStringLiteral("pagora"));
        theirs.setIsHidden(false);
        theirs.setHasTOC(true);
        QVERIFY(theirs.save());
        QCOMPARE(theirs.getId(), m_f->volume.getId());
        Globals::library->generateBooks();
        QSignalSpy shown(m_toc, &QmlToc::tocShown);
        m_f->bar->setVolume(theirs);
        m_toc->show();
        QCOMPARE(shown.last().first().toString(), theirs.getIsbn());
        m_toc->hide();

        // This user's own book, with the same id, is opened again.
        QVERIFY(pgr::DbConfig::getInstance()->open(user));
        Globals::library->generateBooks();
        m_f->bar->setVolume(m_f->bookVolume());
        m_toc->show();
        QCOMPARE(shown.last().first().toString(), SampleBookFacts::isbn());
        QCOMPARE(m_toc->volume().getIsbn(), SampleBookFacts::isbn());
        QSignalSpy pages(m_toc, &QmlToc::chapterSelected);
        QSignalSpy clicks(m_toc, &QmlToc::tocClicked);
        QVERIFY(clickQmlItem(m_toc->view(), QStringLiteral("go_") + SampleBookFacts::units().first()));
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages.first().first().toInt(), sampleUnitId(0));
        QCOMPARE(clicks.size(), 1);
        QCOMPARE(clicks.first().first().toString(), SampleBookFacts::isbn());
        QSignalSpy contents(m_toc, &QmlToc::resourceRequested);
        pickFirstResource(0, QStringLiteral("audio"));
        QCOMPARE(contents.size(), 1);
        QCOMPARE(contents.first().at(4).toMap().value(QStringLiteral("isbn")).toString(), SampleBookFacts::isbn());
        QCOMPARE(clicks.last().first().toString(), SampleBookFacts::isbn());
    }

    // The download button of a unit row downloads the unit's base.
    void downloadAUnit()
    {
        open([](const pgr::Volume&) { tocChangeArchive(2, QStringLiteral("base"), false); });
        m_toc->downloadUnit(SampleBookFacts::units().at(2));
        QCOMPARE(FakeUnitDownloader::requests(), QStringList{QStringLiteral("%1/base").arg(sampleUnitId(2))});
        m_f->api->setOnline(false);
        m_toc->downloadUnit(SampleBookFacts::units().at(2));
        QCOMPARE(m_f->answers.boxes.last().text, UserStrings::OPERATION_OFFLINE_MESSAGE);
    }

    // A content whose archive is on disk opens at once; one missing asks first,
    // and "Si" downloads it behind the overlay, then opens the content once.
    void resourceOpensAfterItsArchive()
    {
        open([](const pgr::Volume&) { tocChangeArchive(0, QStringLiteral("audio"), false); });
        QSignalSpy contents(m_toc, &QmlToc::resourceRequested);
        m_f->answers.answerNext(QMessageBox::Yes);
        pickFirstResource(0, QStringLiteral("audio"));
        QCOMPARE(m_f->answers.boxes.size(), 1);
        QCOMPARE(m_f->answers.boxes.first().text, UserStrings::ASK_FOR_DOWNLOAD_MESSAGE);
        QVERIFY(m_toc->overlay());
        QCOMPARE(contents.size(), 0);
        const QString request = QStringLiteral("%1/audio").arg(sampleUnitId(0));
        QCOMPARE(FakeUnitDownloader::requests(), QStringList{request});
        FakeUnitDownloader::of(request)->progress(40);
        FakeUnitDownloader::of(request)->finish();
        QCOMPARE(contents.size(), 1);
        QVERIFY(!m_toc->overlay());
        const QList<QVariant> arguments = contents.first();
        QCOMPARE(arguments.at(0).toString(), QStringLiteral("audio"));
        QCOMPARE(arguments.at(1).toInt(), sampleUnitId(0));
        const QVariantMap content = arguments.at(4).toMap();
        QCOMPARE(content.value(QStringLiteral("isbn")).toString(), SampleBookFacts::isbn());
        QCOMPARE(content.value(QStringLiteral("chapter_pgrid")).toString(), SampleBookFacts::units().first());

        // Now on disk: the next pick opens without a question.
        pickFirstResource(0, QStringLiteral("audio"));
        QCOMPARE(contents.size(), 2);
        QCOMPARE(m_f->answers.boxes.size(), 1);
    }

    // Several clicks on a resource row and one pick open one content; a pick
    // without a click opens nothing.
    void onePickOneContent()
    {
        open();
        QSignalSpy contents(m_toc, &QmlToc::resourceRequested);
        const QString unit = SampleBookFacts::units().first();
        m_toc->openUnitResource(QStringLiteral("audio"), QString(), unit, QStringLiteral("audio"));
        m_toc->openUnitResource(QStringLiteral("audio"), QString(), unit, QStringLiteral("audio"));
        pickFirstResource(0, QStringLiteral("audio"));
        QCOMPARE(contents.size(), 1);
        const QVariantMap entry = tocFirstListed(m_f->bar->resourcesPanel());
        m_f->bar->resourcesPanel()->resourceSelected(entry.value(QStringLiteral("pgrid")).toString(),
                                                     entry.value(QStringLiteral("packageName")).toString());
        QCOMPARE(contents.size(), 1);
    }

    // "No" opens nothing; an unpacking error closes the overlay with the message.
    void refusalAndUnzipError()
    {
        open([](const pgr::Volume&) { tocChangeArchive(0, QStringLiteral("audio"), false); });
        QSignalSpy contents(m_toc, &QmlToc::resourceRequested);
        pickFirstResource(0, QStringLiteral("audio"));
        QCOMPARE(m_f->answers.boxes.size(), 1);
        QVERIFY(!m_toc->overlay());
        QVERIFY(FakeUnitDownloader::requests().isEmpty());

        m_f->answers.answerNext(QMessageBox::Yes);
        pickFirstResource(0, QStringLiteral("audio"));
        QVERIFY(m_toc->overlay());
        FakeUnitDownloader::of(QStringLiteral("%1/audio").arg(sampleUnitId(0)))->failUnzip();
        QVERIFY(!m_toc->overlay());
        QCOMPARE(m_f->answers.boxes.last().text, UserStrings::DOWNLOAD_ERROR_MESSAGE);
        QCOMPARE(contents.size(), 0);
    }

    // An archive larger than the free space reports what is missing (need minus
    // free) and opens nothing.
    void diskShortfall()
    {
        constexpr qint64 huge = Q_INT64_C(1) << 52;
        open([](const pgr::Volume&) { tocChangeArchive(0, QStringLiteral("audio"), false, huge); });
        QSignalSpy contents(m_toc, &QmlToc::resourceRequested);
        QSignalSpy shortfalls(m_toc, &QmlToc::diskSpaceError);
        m_f->answers.answerNext(QMessageBox::Yes);
        pickFirstResource(0, QStringLiteral("audio"));
        QCOMPARE(shortfalls.size(), 1);
        Resource* audio = Globals::library->findChapter(sampleUnitId(0))->resource(QStringLiteral("audio"));
        const qint64 missing = audio->diskSpace() - freeDiskSpace(book()->directory());
        // Other programs write to the same disk meanwhile: the free space moves a little.
        QVERIFY(qAbs(shortfalls.first().first().toLongLong() - missing) < (Q_INT64_C(1) << 30));
        QVERIFY(shortfalls.first().first().toLongLong() < audio->diskSpace());
        QVERIFY(!m_toc->overlay());
        QCOMPARE(contents.size(), 0);
    }

    // The titles of a book's table of contents (a section's, a unit's, a heading's,
    // a resource's) and its page labels show their markup, but what it names is
    // never read: no picture outside the book, no endless device, which ended the
    // program.
    void titlesReadNothing_data() { pgr::test::addRefusedRows("markup", true); }
    void titlesReadNothing()
    {
        QFETCH(QString, markup);
        QmlWarnings warnings;
        pgr::test::HostilePictures pictures;
        pgr::test::OutsideWatch watch(pictures);
        const QString named = pictures.named(markup);
        open([&named](const pgr::Volume& volume) { tocMarkTitles(volume, named); });
        QVERIFY(clickQmlItem(m_toc->view(), QStringLiteral("collapse_") + SampleBookFacts::units().first()));
        // A title that names the picture outside would stand as tall as it.
        const bool picture = markup.contains(QLatin1String("%OUT%")) || markup.contains(QLatin1String("%REF%"));
        const auto showsNoPicture = [this, picture] {
            if (!picture)
                return;
            QQuickItem* tallest = pgr::test::tallestQmlText(m_toc->view()->rootObject());
            QVERIFY(tallest);
            // A title whose markup shows as words may stand taller; it shows none of
            // the picture's red all the same.
            if (tallest->implicitHeight() >= pgr::test::HostilePictures::kOutsideSize.height())
                QVERIFY2(!pgr::test::showsPictureOutside(m_toc->view()->grabFramebuffer()),
                         qPrintable(tallest->property("text").toString()));
        };
        showsNoPicture();
        pgr::test::keepPicture(m_toc->view()->grabFramebuffer(),
                               QStringLiteral("toc_hostile_") +
                                   QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
        QVERIFY(clickQmlItem(m_toc->view(), QStringLiteral("tabRisorse")));
        QTRY_VERIFY(qmlItem(m_toc->view(), QStringLiteral("resourcesList"))->isVisible());
        QVERIFY(clickQmlItem(m_toc->view(), QStringLiteral("collapse_") + SampleBookFacts::units().first()));
        showsNoPicture();
        QVERIFY2(warnings.lines().isEmpty(), qPrintable(warnings.lines().join(QLatin1Char('\n'))));
        // Nothing of the folder outside was opened, no FIFO.
        const QStringList read = watch.reads();
        QVERIFY2(read.isEmpty(), qPrintable(read.join(QLatin1Char(','))));
    }

    // Titles and page labels of one long word (a book's may hold any) stay in their
    // place: a heading's title breaks the word anywhere and its label takes a third of
    // the row, so that neither lies over the other nor runs out of the row; a unit's
    // and a resource's title stay in their rows too.
    void longWordsStayInTheirPlace()
    {
        QmlWarnings warnings;
        const QString word = QStringLiteral("Elettroencefalografia").repeated(10);
        open([&word](const pgr::Volume& volume) { tocMarkTitles(volume, QLatin1Char(' ') + word); });
        QVERIFY(clickQmlItem(m_toc->view(), QStringLiteral("collapse_") + SampleBookFacts::units().first()));
        QTest::qWait(300);
        pgr::test::settleQmlView(m_toc->view());
        const QList<QQuickItem*> titles = pgr::test::qmlItems(m_toc->view(), QStringLiteral("headerTitle"));
        const QList<QQuickItem*> labels = pgr::test::qmlItems(m_toc->view(), QStringLiteral("headerLabel"));
        QVERIFY(!titles.isEmpty());
        QCOMPARE(labels.size(), titles.size());
        for (int i = 0; i < titles.size(); ++i) {
            QVERIFY(titles.at(i)->property("text").toString().contains(word));
            const QRectF title = pgr::test::paintedTextRect(titles.at(i));
            const QRectF label = pgr::test::paintedTextRect(labels.at(i));
            const QString where = QStringLiteral("heading %1: title %2,%3 %4x%5, label %6,%7 %8x%9")
                                      .arg(i)
                                      .arg(title.x())
                                      .arg(title.y())
                                      .arg(title.width())
                                      .arg(title.height())
                                      .arg(label.x())
                                      .arg(label.y())
                                      .arg(label.width())
                                      .arg(label.height());
            QVERIFY2(!title.intersects(label), qPrintable(where));
            QQuickItem* row = titles.at(i)->parentItem();
            const QRectF rowRect = row->mapRectToScene(row->boundingRect());
            QVERIFY2(pgr::test::liesWithin(title, rowRect) && pgr::test::liesWithin(label, rowRect), qPrintable(where));
        }
        // The units' titles on the contents tab, the resources' on theirs, a unit unfolded.
        // The lists make the rows they show: each row is looked at in view.
        const auto titlesInTheirRows = [this](const char* name, const QString& list) {
            int seen = 0;
            pgr::test::forEachListRow(m_toc->view(), qmlItem(m_toc->view(), list), [&] {
                for (QQuickItem* text : pgr::test::qmlItems(m_toc->view(), QString::fromLatin1(name))) {
                    // Entries of other kinds (a section bar, a separator) keep a hidden one; the
                    // other tab's list keeps its rows.
                    if (!text->isVisible() || !qmlItem(m_toc->view(), list)->isAncestorOf(text))
                        continue;
                    ++seen;
                    QQuickItem* row = text->parentItem();
                    const QRectF painted = pgr::test::paintedTextRect(text);
                    QVERIFY2(pgr::test::liesWithin(painted, row->mapRectToScene(row->boundingRect())), name);
                    // Nor does it lie under the row's buttons.
                    for (QQuickItem* button : row->childItems()) {
                        if (button != text && button->isVisible() && !button->inherits("QQuickMouseArea"))
                            QVERIFY2(!painted.intersects(button->mapRectToScene(button->boundingRect())),
                                     qPrintable(QLatin1String(name) + QLatin1Char(' ') + button->objectName()));
                    }
                }
            });
            QVERIFY2(seen > 0, name);
        };
        titlesInTheirRows("tocUnitTitle", QStringLiteral("contentsList"));
        if (QTest::currentTestFailed())
            return;
        pgr::test::keepPicture(m_toc->view()->grabFramebuffer(), QStringLiteral("toc_long_words"));
        QVERIFY(clickQmlItem(m_toc->view(), QStringLiteral("tabRisorse")));
        QTRY_VERIFY(qmlItem(m_toc->view(), QStringLiteral("resourcesList"))->isVisible());
        QVERIFY(clickQmlItem(m_toc->view(), QStringLiteral("collapse_") + SampleBookFacts::units().first()));
        titlesInTheirRows("tocResourceTitle", QStringLiteral("resourcesRows"));
        pgr::test::keepPicture(m_toc->view()->grabFramebuffer(), QStringLiteral("toc_long_words_resources"));
        QVERIFY2(warnings.lines().isEmpty(), qPrintable(warnings.lines().join(QLatin1Char('\n'))));
    }

    // Titles and page labels whose layout costs more than their length (a book may write
    // any), each 64 KB long, in every row of the table of contents (a section's bar, a
    // unit's, a heading's and a resource's row, the page labels): the contents, the
    // headings unfolded and the resources show in a moment, within a bound of memory.
    void costlyTitlesShowAtOnce_data()
    {
        QTest::addColumn<QString>("markup");
        for (const auto& [name, markup] : pgr::test::costlyTextRows(64 * 1024))
            QTest::newRow(qPrintable(name)) << QLatin1Char(' ') + markup;
    }
    void costlyTitlesShowAtOnce()
    {
        QFETCH(QString, markup);
        QmlWarnings warnings;
        openUnshown([&markup](const pgr::Volume& volume) { tocMarkTitles(volume, markup); });
        showsAllWithinBounds(book(), QStringLiteral("toc_costly_"));
        QVERIFY2(warnings.lines().isEmpty(), qPrintable(warnings.lines().join(QLatin1Char('\n'))));
    }

    // A unit of a thousand headings, each title within the bound of a title (1,024
    // characters): words, and the shapes that cost most to lay out. The contents with
    // every unit unfolded and the resources show in a moment, within a bound of memory,
    // without a warning; the last heading is there when the list is scrolled to it.
    void thousandHeadingsShowAtOnce_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("words") << QStringLiteral("parola ").repeated(145);
        const QStringList shapes{QStringLiteral("lists in lists"), QStringLiteral("one long word"),
                                 QStringLiteral("spans of distinct sizes"), QStringLiteral("the most cells of a text")};
        for (const auto& [name, markup] : pgr::test::costlyTextRows(1000)) {
            if (shapes.contains(name))
                QTest::newRow(qPrintable(name)) << markup.left(1000);
        }
    }
    void thousandHeadingsShowAtOnce()
    {
        QFETCH(QString, title);
        QVERIFY(title.size() + 5 <= 1024);
        QmlWarnings warnings;
        openUnshown([&title](const pgr::Volume& volume) { tocAddHeadings(volume, 1000, title); });
        showsAllWithinBounds(book(), QStringLiteral("toc_headings_"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(clickQmlItem(m_toc->view(), QStringLiteral("tabIndice")));
        QQuickItem* contents = qmlItem(m_toc->view(), QStringLiteral("contentsList"));
        QTRY_VERIFY(contents->isVisible());
        QVERIFY(contents->property("count").toInt() > 1000);
        // The section's row, the unit's, then its headings: the thousandth is the 1,002nd row.
        // A QML ListView's own method: Qt gives no C++ type of it to call.
        QVERIFY(QMetaObject::invokeMethod(contents, "positionViewAtIndex", Q_ARG(int, 1001), Q_ARG(int, 0)));
        pgr::test::settleQmlView(m_toc->view());
        bool last = false;
        for (QQuickItem* heading : pgr::test::qmlItems(m_toc->view(), QStringLiteral("headerTitle")))
            last = last || heading->property("text").toString().contains(QLatin1String("N1000 "));
        QVERIFY(last);
        pgr::test::keepPicture(
            m_toc->view()->grabFramebuffer(),
            QStringLiteral("toc_headings_last_") +
                QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
        QVERIFY2(warnings.lines().isEmpty(), qPrintable(warnings.lines().join(QLatin1Char('\n'))));
    }

    // The same titles in a Kitaboo book, whose table of contents shows them as plain text
    // (its chapters', sections' and pages' titles, its resource groups' and resources',
    // the book's own title), where a word longer than its line is broken anywhere: one
    // long word, with or without a tag, and a long title of short words show in a moment.
    void costlyPlainTitlesShowAtOnce_data()
    {
        QTest::addColumn<QString>("markup");
        const QStringList plain{QStringLiteral("one long word"), QStringLiteral("one long word and a tag"),
                                QStringLiteral("spans of distinct sizes")};
        for (const auto& [name, markup] : pgr::test::costlyTextRows(64 * 1024)) {
            if (plain.contains(name))
                QTest::newRow(qPrintable(name)) << markup;
        }
    }
    void costlyPlainTitlesShowAtOnce()
    {
        QFETCH(QString, markup);
        QmlWarnings warnings;
        pgr::Volume kitaboo;
        m_f = std::make_unique<PanelsFixture>([&](const pgr::Volume&) {
            QVERIFY(pgr::test::installKitabooFixture(
                &kitaboo, [&markup](const QString& folder) { tocMarkKitabooTitles(folder, markup); }));
            kitaboo.setTitle(QStringLiteral("Quaderno ") + markup);
            kitaboo.setHasTOC(true);
            QVERIFY(kitaboo.save());
        });
        QVERIFY(kitaboo.getId() > 0);
        pgr::ContentReference::getInstance().setSelectedBook(pgr::test::KitabooFixtureFacts::isbn());
        m_f->makeWindow(QStringLiteral("MasterWidget"));
        m_f->bar->setVolume(pgr::Volume().findById(kitaboo.getId()));
        m_toc = m_f->bar->tocPanel();
        QVERIFY(m_toc);
        Book* shown = Globals::library->getBook(kitaboo.getId());
        QVERIFY(shown);
        QVERIFY(!shown->tocEntries().isEmpty());
        QVERIFY(!shown->tocResourceEntries().isEmpty());
        showsAllWithinBounds(shown, QStringLiteral("toc_plain_costly_"));
        if (QTest::currentTestFailed())
            return;
        // Every title shows the start of what the book wrote, in plain text: the resources'
        // on their tab, on show now, then the contents' on theirs.
        const auto titlesShowTheWords = [this](std::initializer_list<const char*> names, const QString& list) {
            QMap<QString, int> shownTitles;
            // The list makes the rows it shows: each row is looked at in view.
            pgr::test::forEachListRow(m_toc->view(), qmlItem(m_toc->view(), list), [&] {
                for (const char* name : names) {
                    for (QQuickItem* text : pgr::test::qmlItems(m_toc->view(), QString::fromLatin1(name))) {
                        // Entries of other kinds (a section bar, a separator) keep a hidden one; the
                        // other tab's list keeps its rows.
                        if (!text->isVisible() || !qmlItem(m_toc->view(), list)->isAncestorOf(text))
                            continue;
                        ++shownTitles[QString::fromLatin1(name)];
                        QCOMPARE(text->property("textFormat").toInt(), int(Qt::PlainText));
                        QVERIFY2(
                            text->property("text").toString().contains(QLatin1String("parola"), Qt::CaseInsensitive),
                            name);
                    }
                }
            });
            for (const char* name : names)
                QVERIFY2(shownTitles.value(QString::fromLatin1(name)) > 0, name);
        };
        titlesShowTheWords({"tocResourceTitle"}, QStringLiteral("resourcesRows"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(clickQmlItem(m_toc->view(), QStringLiteral("tabIndice")));
        QTRY_VERIFY(!qmlItem(m_toc->view(), QStringLiteral("resourcesList"))->isVisible());
        titlesShowTheWords({"tocUnitTitle", "headerTitle"}, QStringLiteral("contentsList"));
        QVERIFY2(warnings.lines().isEmpty(), qPrintable(warnings.lines().join(QLatin1Char('\n'))));
    }

    // A title's own markup (italics, an index) shows as the book wrote it.
    void titlesKeepTheirMarkup()
    {
        QmlWarnings warnings;
        const QString markup = QStringLiteral(" <i>e</i> H<sub>2</sub>O");
        open([&markup](const pgr::Volume& volume) { tocMarkTitles(volume, markup); });
        QQuickItem* row = qmlItem(m_toc->view(), QStringLiteral("unit_") + SampleBookFacts::units().first());
        QVERIFY(row);
        QList<QQuickItem*> texts;
        pgr::test::qmlTextItems(row, &texts);
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first()->property("text").toString().endsWith(markup),
                 qPrintable(texts.first()->property("text").toString()));
        QCOMPARE(texts.first()->property("textFormat").toInt(), int(Qt::RichText));
        pgr::test::keepPicture(m_toc->view()->grabFramebuffer(), QStringLiteral("toc_title_markup"));
        QVERIFY(warnings.lines().isEmpty());
    }

    // Each control of the table of contents that calls the program reaches it,
    // with no QML error: a unit row's arrow opens the unit or downloads it, a
    // heading's arrow opens its page, a unit's fold button folds its headings, a
    // resource row opens the resources panel, the close control closes.
    void everyControlReachesTheProgram_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("unit opened") << "go_%0";
        QTest::newRow("unit downloaded") << "go_%2";
        QTest::newRow("heading opened") << "headerGo_";
        QTest::newRow("headings folded") << "collapse_%0";
        QTest::newRow("resource opened") << "resourceArea_";
        QTest::newRow("panel closed") << "closeArea";
    }
    // Folding a unit: its headings fade where they are, and the next unit moves up only
    // once they are gone; unfolding: the next unit moves down first, then the headings fade
    // in. At no step of either does a row lie over one that comes or goes.
    void foldingMovesNoRowOverTheRowsGoing()
    {
        QmlWarnings warnings;
        open();
        QList<TocEntry*> units;
        for (QObject* object : book()->tocEntries()) {
            auto* entry = qobject_cast<TocEntry*>(object);
            if (entry && entry->type() == TocEntry::Unit)
                units.append(entry);
        }
        QVERIFY(units.size() >= 2);
        TocEntry* first = units.at(0);
        TocEntry* next = units.at(1);
        QVERIFY(!first->children().isEmpty());
        QQuickItem* contents = qmlItem(m_toc->view(), QStringLiteral("contentsList"));
        QVERIFY(contents);
        auto* rowsArea = contents->property("contentItem").value<QQuickItem*>();
        QVERIFY(rowsArea);
        // The rows' places at one step: the next unit's top and the lowest bottom of the
        // first unit's headings still to be seen.
        const auto overlap = [&] {
            qreal nextTop = -1;
            qreal headingsBottom = -1;
            for (QQuickItem* row : rowsArea->childItems()) {
                auto* entry = row->property("entry").value<QObject*>();
                if (entry == next)
                    nextTop = row->y();
                else if (entry && row->property("kind").toString() == QLatin1String("header") &&
                         entry->property("unitPgrid").toString() == first->unitPgrid() && row->isVisible() &&
                         row->opacity() > 0)
                    headingsBottom = std::max(headingsBottom, row->y() + row->height());
            }
            return nextTop >= 0 && headingsBottom > nextTop + 0.5;
        };
        for (const bool fold : {false, true}) {
            contents->setProperty("animated", false);
            first->setCollapsed(!fold);
            pgr::test::settleQmlView(m_toc->view());
            contents->setProperty("animated", true);
            first->setCollapsed(fold);
            // Every step of the transitions, to their end (the next unit in its place, the
            // headings gone or all in).
            int overlapping = 0;
            int steps = 0;
            QElapsedTimer shown;
            shown.start();
            while (shown.elapsed() < 1500) {
                overlapping += overlap() ? 1 : 0;
                ++steps;
                QTest::qWait(4);
            }
            QVERIFY2(overlapping == 0, qPrintable(QStringLiteral("%1: %2 of %3 steps")
                                                      .arg(fold ? "folded" : "unfolded")
                                                      .arg(overlapping)
                                                      .arg(steps)));
        }
        QVERIFY2(warnings.lines().isEmpty(), qPrintable(warnings.lines().join(QLatin1Char('\n'))));
    }
    void everyControlReachesTheProgram()
    {
        QFETCH(QString, control);
        QmlWarnings warnings;
        open([](const pgr::Volume&) { tocChangeArchive(2, QStringLiteral("base"), false); });
        QSignalSpy pages(m_toc, &QmlToc::chapterSelected);
        TocEntry* firstUnit = nullptr;
        for (QObject* object : book()->tocEntries()) {
            auto* entry = qobject_cast<TocEntry*>(object);
            if (entry && entry->type() == TocEntry::Unit && entry->unitPgrid() == SampleBookFacts::units().at(0))
                firstUnit = entry;
        }
        QVERIFY(firstUnit);
        const bool folded = firstUnit->collapsed();
        const QString name = QString(control)
                                 .replace(QStringLiteral("%0"), SampleBookFacts::units().at(0))
                                 .replace(QStringLiteral("%2"), SampleBookFacts::units().at(2));
        if (name == QLatin1String("resourceArea_"))
            QVERIFY(clickQmlItem(m_toc->view(), QStringLiteral("tabRisorse")));
        // A heading or a resource shows once its unit is unfolded (folded, it is
        // clipped away).
        if (name == QLatin1String("headerGo_") || name == QLatin1String("resourceArea_"))
            QVERIFY(clickQmlItem(m_toc->view(), QStringLiteral("collapse_") + SampleBookFacts::units().at(0)));
        // Rows named after their page or title: the first of their kind the user can reach.
        if (name.endsWith(QLatin1Char('_'))) {
            QTRY_VERIFY(pgr::test::firstReachableQmlItem(m_toc->view(), name));
            QVERIFY(clickQmlItem(m_toc->view(), pgr::test::firstReachableQmlItem(m_toc->view(), name)->objectName()));
        } else {
            QVERIFY2(clickQmlItem(m_toc->view(), name), qPrintable(name));
        }

        const int first = sampleUnitId(0);
        if (control == QLatin1String("go_%0") || control == QLatin1String("headerGo_")) {
            QCOMPARE(pages.size(), 1);
            QCOMPARE(pages.first().first().toInt(), first);
        } else if (control == QLatin1String("go_%2")) {
            QCOMPARE(FakeUnitDownloader::requests(), QStringList{QStringLiteral("%1/base").arg(sampleUnitId(2))});
        } else if (control == QLatin1String("collapse_%0")) {
            QCOMPARE(firstUnit->collapsed(), !folded);
        } else if (control == QLatin1String("resourceArea_")) {
            QTRY_VERIFY(m_f->bar->resourcesPanel() && m_f->bar->resourcesPanel()->isVisible());
            QVERIFY(!tocFirstListed(m_f->bar->resourcesPanel()).isEmpty());
        } else if (control == QLatin1String("closeArea")) {
            QVERIFY(!m_toc->isVisible());
        }
        QVERIFY2(warnings.lines().isEmpty(), qPrintable(warnings.lines().join(QLatin1Char('\n'))));
    }

    // Each control of the resources and maps panel that calls the program
    // reaches it, with no QML error. The resources of a unit (reached from the
    // table of contents): a tile opens its content, the package's download
    // starts and its cancel stops it, the back arrow goes back to the table of
    // contents, the close control closes. The user's maps (the bar's maps
    // button): the service's link, a new map, the import, a map's tile and its
    // bin.
    void everyResourcesControlReachesTheProgram_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("resource opened") << "tile_0";
        QTest::newRow("package downloaded") << "downloadArea";
        QTest::newRow("package download cancelled") << "cancelDownload";
        QTest::newRow("back to the contents") << "backArea";
        QTest::newRow("resources closed") << "closeArea";
        QTest::newRow("maps service") << "laoMappeArea";
        QTest::newRow("new map") << "createMap";
        QTest::newRow("map imported") << "importMap";
        QTest::newRow("map opened") << "userMap_";
        QTest::newRow("map removed") << "deleteArea";
    }
    void everyResourcesControlReachesTheProgram()
    {
        QFETCH(QString, control);
        QmlWarnings warnings;
        BrowserCatcher browser;
        const bool download = control == QLatin1String("downloadArea") || control == QLatin1String("cancelDownload");
        const bool maps = control == QLatin1String("laoMappeArea") || control == QLatin1String("createMap") ||
                          control == QLatin1String("importMap") || control == QLatin1String("userMap_") ||
                          control == QLatin1String("deleteArea");
        open([download](const pgr::Volume&) {
            if (download)
                tocChangeArchive(0, QStringLiteral("audio"), false);
        });
        ResourceViewQml* panel = m_f->bar->resourcesPanel();
        QString mapId;
        if (maps) {
            mapId = tocNewMap(m_f->volume.getIsbn());
            QTest::mouseClick(m_f->bar->findChild<QPushButton*>(QStringLiteral("mapsButton")), Qt::LeftButton);
            QTRY_VERIFY(panel->isVisible());
            QTRY_VERIFY(qmlItem(panel->view(), QStringLiteral("userMap_") + mapId));
        } else {
            m_toc->openUnitResource(QStringLiteral("audio"), QString(), SampleBookFacts::units().first(),
                                    QStringLiteral("audio"));
            QTRY_VERIFY(panel->isVisible());
            QTRY_VERIFY(qmlItem(panel->view(), QStringLiteral("tile_0")));
        }
        QSignalSpy contents(m_toc, &QmlToc::resourceRequested);
        QSignalSpy packages(panel, &ResourceViewQml::requestChaptersViewUpdate);
        QSignalSpy opened(panel, qOverload<QString>(&ResourceViewQml::mapRequested));
        QSignalSpy fresh(panel, qOverload<>(&ResourceViewQml::newMapRequested));
        int fileDialogs = 0;
        PanelFileDialog::setOpener([&fileDialogs](QWidget*, const QString&, const QString&, const QString&) {
            ++fileDialogs;
            return QString();
        });
        if (control == QLatin1String("cancelDownload")) {
            QVERIFY(clickQmlItem(panel->view(), QStringLiteral("downloadArea")));
            // The bar shows once the first bytes are counted.
            panel->model()->setResourceDownloadProgress(0.4);
        }
        QString name = control;
        if (control == QLatin1String("userMap_"))
            name += mapId;
        // A map's bin: the one on its tile.
        if (control == QLatin1String("deleteArea")) {
            QQuickItem* tile = qmlItem(panel->view(), QStringLiteral("userMap_") + mapId);
            QQuickItem* bin = pgr::test::qmlItemNamed(tile, QStringLiteral("deleteArea"));
            QVERIFY(pgr::test::qmlItemReachable(panel->view(), bin));
            const QPointF centre = bin->mapToScene(QPointF(bin->width() / 2, bin->height() / 2));
            QTest::mouseClick(panel->view(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        } else {
            QVERIFY2(clickQmlItem(panel->view(), name), qPrintable(name));
        }

        if (control == QLatin1String("tile_0")) {
            QCOMPARE(contents.size(), 1);
            QCOMPARE(contents.first().at(1).toInt(), sampleUnitId(0));
        } else if (control == QLatin1String("downloadArea")) {
            // A book placed by hand has its packages on disk already: the run
            // ends at once and the chapters screen is told.
            QTRY_COMPARE(packages.size(), 1);
            QCOMPARE(packages.first().first().toInt(), sampleUnitId(0));
        } else if (control == QLatin1String("cancelDownload")) {
            QCOMPARE(panel->model()->getResourceDownloadProgress(), 0);
            QVERIFY(!qmlItem(panel->view(), QStringLiteral("progressBlock"))->isVisible());
        } else if (control == QLatin1String("backArea")) {
            QVERIFY(!panel->isVisible());
            QVERIFY(m_toc->isVisible());
        } else if (control == QLatin1String("closeArea")) {
            QVERIFY(!panel->isVisible());
            QVERIFY(!m_toc->isVisible());
        } else if (control == QLatin1String("laoMappeArea")) {
            QTRY_COMPARE_WITH_TIMEOUT(browser.urls.size(), 1, 10000);
        } else if (control == QLatin1String("createMap")) {
            QCOMPARE(fresh.size(), 1);
        } else if (control == QLatin1String("importMap")) {
            QCOMPARE(fileDialogs, 1);
        } else if (control == QLatin1String("userMap_")) {
            QCOMPARE(opened.size(), 1);
            QCOMPARE(opened.first().first().toString(), mapId);
        } else if (control == QLatin1String("deleteArea")) {
            QCOMPARE(pgr::Map().findByPgrId(mapId).first().getRecStatus(), QStringLiteral("D"));
        }
        PanelFileDialog::setOpener({});
        QVERIFY2(warnings.lines().isEmpty(), qPrintable(warnings.lines().join(QLatin1Char('\n'))));
    }

    void grabs()
    {
        const QString folder = qEnvironmentVariable("PGR_GRAB_DIR");
        if (folder.isEmpty())
            QSKIP("PGR_GRAB_DIR names no folder");
        open();
        QTest::qWait(300);
        m_f->window->grab().save(QDir(folder).filePath(QStringLiteral("toc.png")));
        QVERIFY(clickQmlItem(m_toc->view(), QStringLiteral("tabRisorse")));
        QTest::qWait(300);
        m_f->window->grab().save(QDir(folder).filePath(QStringLiteral("toc-resources.png")));
        m_toc->openUnitResource(QStringLiteral("audio"), QString(), SampleBookFacts::units().first(),
                                QStringLiteral("audio"));
        QCOMPARE(m_f->bar->resourcesPanel()->geometry().bottom(),
                 m_f->bar->geometry().bottom() + m_f->bar->topOffset());
        QTest::qWait(300);
        m_f->window->grab().save(QDir(folder).filePath(QStringLiteral("resources.png")));
        m_f->bar->closeAll();
        QTest::mouseClick(m_f->bar->findChild<QPushButton*>(QStringLiteral("mapsButton")), Qt::LeftButton);
        QTest::qWait(300);
        m_f->window->grab().save(QDir(folder).filePath(QStringLiteral("maps.png")));
    }
};

QTEST_MAIN(TestToc)
#include "tst_toc.moc"
