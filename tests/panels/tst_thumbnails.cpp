// The page thumbnails screen over the sample book (real PDF pages) and the
// chapters screen's unit maintenance: deletions, updates, repairs and the cached
// thumbnails they remove.

#include "catalog/unitresource.h"
#include "content/docstructure.h"
#include "docview/plugins/pdfconv.h"
#include "foundation/pgconfig.h"
#include "foundation/settingskeys.h"
#include "library/chapter.h"
#include "library/pageviewgroupmodel.h"
#include "library/resource.h"
#include "panels/chaptersviewqml.h"
#include "panels/thumbnailsviewqml.h"
#include "panelsfixture.h"
#include "tests/support/deephtml.h"
#include "tests/support/hostiletext.h"
#include "tests/support/kitaboofixture.h"
#include "tests/support/logcapture.h"
#include "tests/support/qmlitems.h"
#include "tests/support/testsupport.h"
#include "userdata/bookmark.h"

#include <QBuffer>
#include <QImageReader>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QUuid>

using namespace pgr::test;

namespace {

// Stands in for the Kitaboo pages' converter: answers inside convert(), as the
// real one does, with no thumbnail, and keeps every request.
class RecordingKitabooConverter : public KitabooThumbConverter
{
public:
    using KitabooThumbConverter::KitabooThumbConverter;
    static QList<QHash<QString, QVariant>>& requests()
    {
        static QList<QHash<QString, QVariant>> asked;
        return asked;
    }
    void convert(QHash<QString, QVariant> request) override
    {
        requests().append(request);
        Q_EMIT converted(QString());
    }
};

} // namespace

class TestThumbnails : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PanelsFixture> m_fx;
    std::unique_ptr<QmlWarnings> m_warnings;

    static QString tmp() { return pgr::ResourceManager().getTmpDir().absolutePath(); }
    // The screen in a window of its own, shown.
    // Shows the unit's spreads in `view` once made; the view shows no pixel of the
    // picture outside the book.
    static void showsNoPictureOutside(ThumbnailsViewQml* view, int unitId)
    {
        QSignalSpy stopped(view, &ThumbnailsViewQml::thumbGenerationStopped);
        view->showChapter(unitId);
        QVERIFY(stopped.wait(20000));
        settleQmlView(view->view());
        QVERIFY(!pgr::test::showsPictureOutside(view->view()->grabFramebuffer()));
    }

    // Gives the first unit's first page group's title and its first page's label
    // `escaped` (written for XML) at their end, before the fixture reads the unit.
    static void markGroupAndLabel(const pgr::Volume& volume, const QString& escaped)
    {
        QFile file(volume.getDirectory().filePath(SampleBookFacts::units().at(0) + QStringLiteral("/config.xml")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString xml = QString::fromUtf8(file.readAll());
        file.close();
        QVERIFY(xml.contains(QLatin1String(">Lezioni</group>")));
        xml.replace(QLatin1String(">Lezioni</group>"),
                    QStringLiteral(">Lezioni") + escaped + QStringLiteral("</group>"));
        const qsizetype page = xml.indexOf(QLatin1String("<page pgrid="));
        QVERIFY(page > 0);
        xml.insert(page + 5, QStringLiteral(" id=\"iv") + escaped + QStringLiteral("\""));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(xml.toUtf8());
    }

    std::unique_ptr<ThumbnailsViewQml> screen()
    {
        auto view = std::make_unique<ThumbnailsViewQml>();
        view->resize(1000, 700);
        view->show();
        return view;
    }
    // The spreads and the page and mode each must be rendered from.
    static QList<QPair<int, int>> expectedRenders(int unitId)
    {
        QList<QPair<int, int>> renders;
        Chapter* chapter = Globals::library->findChapter(unitId);
        for (const auto& spread : chapter->docStructure().getPagePairs()) {
            if (spread.first.isEmpty()) {
                const int page = spread.second.sourcePageNumber();
                renders << qMakePair(page, page % 2 ? 5 : 3);
            } else {
                const int page = spread.first.sourcePageNumber();
                renders << qMakePair(page, page % 2 ? 3 : 5);
            }
        }
        return renders;
    }

    // Shows unit `next` at the view's first progress report, told from the event loop
    // or inside the report; `switched` says when it has.
    void showOnFirstProgress(ThumbnailsViewQml* view, int next, bool* switched, Qt::ConnectionType type)
    {
        connect(
            view, &ThumbnailsViewQml::thumbGenerationProgress, this,
            [view, next, switched] {
                if (!std::exchange(*switched, true))
                    view->showChapter(next);
            },
            type);
    }

private Q_SLOTS:
    void init()
    {
        m_warnings = std::make_unique<QmlWarnings>();
        m_fx = std::make_unique<PanelsFixture>();
    }
    void cleanup()
    {
        m_fx.reset();
        QVERIFY2(m_warnings->lines().isEmpty(), qPrintable(m_warnings->lines().join(QLatin1Char('\n'))));
        m_warnings.reset();
    }

    void firstAndSecondVisit()
    {
        const int unitId = sampleUnitId(0);
        const QList<QPair<int, int>> expected = expectedRenders(unitId);
        QVERIFY(!expected.isEmpty());
        auto view = screen();
        QSignalSpy started(view.get(), &ThumbnailsViewQml::thumbGenerationStarted);
        QSignalSpy stopped(view.get(), &ThumbnailsViewQml::thumbGenerationStopped);
        QSignalSpy renders(view.get(), &ThumbnailsViewQml::thumbRenderRequested);
        QSignalSpy progress(view.get(), &ThumbnailsViewQml::thumbGenerationProgress);
        view->showChapter(unitId);
        QVERIFY(stopped.wait(20000));
        QCOMPARE(started.size(), 1);
        QCOMPARE(renders.size(), expected.size());
        QCOMPARE(progress.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(renders.at(i).at(0).toInt(), i);
            QCOMPARE(renders.at(i).at(1).toInt(), expected.at(i).first);
            QCOMPARE(renders.at(i).at(2).toInt(), expected.at(i).second);
            const QString file = QStringLiteral("%1/%2_%3.png").arg(tmp()).arg(unitId).arg(2 * i);
            QVERIFY2(QFileInfo::exists(file), qPrintable(file));
            QCOMPARE(QImageReader(file).size().width(), ThumbnailsViewQml::thumbWidth);
        }
        // Each page was rendered once.
        int pages = 0;
        for (const auto& spread : Globals::library->findChapter(unitId)->docStructure().getPagePairs())
            pages += int(!spread.first.isEmpty()) + int(!spread.second.isEmpty());
        QVERIFY(view->converter());
        QCOMPARE(view->converter()->enginePageRenders(), pages);
        // The view shows the rendered spreads.
        settleQmlView(view->view());
        const QList<QQuickItem*> pictures = qmlItems(view->view(), QStringLiteral("spreadPicture"));
        QCOMPARE(pictures.size(), expected.size());
        for (QQuickItem* picture : pictures)
            QVERIFY(picture->property("source").toString().startsWith(QLatin1String("file:")));
        // Each thumbnail takes its placeholder's place once read, at its own size.
        const QList<QQuickItem*> placeholders = qmlItems(view->view(), QStringLiteral("spreadPlaceholder"));
        QCOMPARE(placeholders.size(), expected.size());
        for (int i = 0; i < pictures.size(); ++i) {
            QTRY_COMPARE(pictures.at(i)->property("status").toInt(), 1);
            QVERIFY(!placeholders.at(i)->isVisible());
            QCOMPARE(pictures.at(i)->width(), ThumbnailsViewQml::thumbWidth);
            QCOMPARE(pictures.at(i)->height(), pictures.at(i)->property("sourceSize").toSize().height());
        }
        settleQmlView(view->view());
        pgr::test::keepPicture(view->view()->grabFramebuffer(), QStringLiteral("thumbnails_unit1"));

        // A second visit renders nothing, and the kept view starts again from the top.
        auto* flick = qmlItems(view->view(), QStringLiteral("thumbsScroll"))
                          .first()
                          ->property("contentItem")
                          .value<QQuickItem*>();
        QVERIFY(flick);
        QVERIFY(flick->property("contentHeight").toReal() > flick->height());
        flick->setProperty("contentY", 40.0);
        started.clear();
        stopped.clear();
        renders.clear();
        progress.clear();
        view->showChapter(unitId);
        QTRY_COMPARE(stopped.size(), 1);
        QCOMPARE(started.size(), 1);
        QVERIFY(renders.isEmpty());
        QVERIFY(progress.isEmpty());
        QTRY_COMPARE(flick->property("contentY").toReal(), 0.0);
    }

    // The unit's title shows its markup and the book's title its words, but what
    // either names is never read: no picture outside the book, no endless device,
    // which ended the program.
    void titlesReadNothing_data() { pgr::test::addRefusedRows("markup", true); }
    void titlesReadNothing()
    {
        QFETCH(QString, markup);
        pgr::test::HostilePictures pictures;
        const int unitId = sampleUnitId(0);
        pgr::Unit unit = pgr::Unit().findById(unitId);
        unit.setTitle(QStringLiteral("<i>L'acqua</i>") + pictures.named(markup));
        QVERIFY(unit.save());
        m_fx->volume.setTitle(QStringLiteral("Scienze") + pictures.named(markup));
        QVERIFY(m_fx->volume.save());
        auto view = screen();
        showsNoPictureOutside(view.get(), unitId);
        if (QTest::currentTestFailed())
            return;
        const QList<QQuickItem*> titles = qmlItems(view->view(), QStringLiteral("chapterTitle"));
        QCOMPARE(titles.size(), 1);
        QVERIFY(titles.first()->property("text").toString().contains(QLatin1String("acqua")));
    }

    // A page group's title and the pages' labels come from the unit's description:
    // what their markup names is never read (no picture outside the book, no
    // endless device), and the view prints no warning.
    void groupsAndLabelsReadNothing_data() { pgr::test::addRefusedRows("markup", true); }
    void groupsAndLabelsReadNothing()
    {
        QFETCH(QString, markup);
        // The pictures outlive the fixture made anew (its folders go with it).
        m_fx.reset();
        pgr::test::HostilePictures pictures;
        pgr::test::OutsideWatch watch(pictures);
        const QString named = pictures.named(markup).toHtmlEscaped();
        m_fx = std::make_unique<PanelsFixture>([&](const pgr::Volume& volume) { markGroupAndLabel(volume, named); });
        const int unitId = sampleUnitId(0);
        auto view = screen();
        showsNoPictureOutside(view.get(), unitId);
        if (QTest::currentTestFailed())
            return;
        // Nothing outside was read (a text's height tells nothing: the words of a
        // refused tag wrap with the picture's path).
        const QStringList read = watch.reads();
        QVERIFY2(read.isEmpty(), qPrintable(read.join(QLatin1Char(','))));
        const QList<QQuickItem*> titles = qmlItems(view->view(), QStringLiteral("groupTitle"));
        QVERIFY(!titles.isEmpty());
        QVERIFY(titles.first()->property("text").toString().contains(QLatin1String("testo")));
        const QList<QQuickItem*> labels = qmlItems(view->view(), QStringLiteral("pageLabel"));
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(), [](QQuickItem* label) {
            return label->property("text").toString().contains(QLatin1String("TESTO"));
        }));
    }

    // The unit's title, a page group's title and the pages' labels whose layout costs more
    // than their length (a book may write any), each 64 KB long: the screen shows the
    // unit's spreads in a moment, within a bound of memory.
    void costlyTitlesShowAtOnce_data()
    {
        QTest::addColumn<QString>("markup");
        for (const auto& [name, markup] : pgr::test::costlyTextRows(64 * 1024))
            QTest::newRow(qPrintable(name)) << markup;
    }
    void costlyTitlesShowAtOnce()
    {
        QFETCH(QString, markup);
        m_fx.reset();
        const QString escaped = markup.toHtmlEscaped();
        m_fx = std::make_unique<PanelsFixture>(
            [&](const pgr::Volume& volume) { markGroupAndLabel(volume, QLatin1Char(' ') + escaped); });
        const int unitId = sampleUnitId(0);
        pgr::Unit unit = pgr::Unit().findById(unitId);
        unit.setTitle(QStringLiteral("L'acqua ") + markup);
        QVERIFY(unit.save());
        auto view = screen();
        QSignalSpy stopped(view.get(), &ThumbnailsViewQml::thumbGenerationStopped);
        // The titles' cost alone: the book's fixture and the view are made.
        const pgr::test::HangGuard hang(QString::fromLatin1(QTest::currentDataTag()));
        pgr::test::StepMemory memory;
        pgr::test::WorkClock time;
        view->showChapter(unitId);
        QVERIFY(stopped.wait(20000));
        settleQmlView(view->view());
        view->view()->grabFramebuffer();
        QVERIFY2(time.elapsed() < pgr::test::hostileTextBoundMs(), qPrintable(QString::number(time.elapsed())));
        QVERIFY2(memory.peakMb() < pgr::test::memoryBoundMb(), qPrintable(QString::number(memory.peakMb())));
        const QList<QQuickItem*> titles = qmlItems(view->view(), QStringLiteral("chapterTitle"));
        QCOMPARE(titles.size(), 1);
        QVERIFY(titles.first()->property("text").toString().contains(QLatin1String("acqua")));
    }

    void failingSpreadStillStops()
    {
        const int unitId = sampleUnitId(1);
        // Something that is not a thumbnail stands where the second spread's file goes.
        QVERIFY(QDir().mkpath(QStringLiteral("%1/%2_2.png").arg(tmp()).arg(unitId)));
        auto view = screen();
        QSignalSpy stopped(view.get(), &ThumbnailsViewQml::thumbGenerationStopped);
        QSignalSpy renders(view.get(), &ThumbnailsViewQml::thumbRenderRequested);
        view->showChapter(unitId);
        QVERIFY(stopped.wait(20000));
        QCOMPARE(renders.size(), expectedRenders(unitId).size());
        QVERIFY(QFileInfo(QStringLiteral("%1/%2_0.png").arg(tmp()).arg(unitId)).isFile());
        QVERIFY(QFileInfo(QStringLiteral("%1/%2_2.png").arg(tmp()).arg(unitId)).isDir());
        // The end is told once, and the spread whose file could not be written keeps its
        // placeholder while the others show their thumbnails.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(stopped.size(), 1);
        settleQmlView(view->view());
        const QList<QQuickItem*> pictures = qmlItems(view->view(), QStringLiteral("spreadPicture"));
        QVERIFY(pictures.size() > 1);
        const QList<QQuickItem*> placeholders = qmlItems(view->view(), QStringLiteral("spreadPlaceholder"));
        QCOMPARE(placeholders.size(), pictures.size());
        for (int i = 0; i < pictures.size(); ++i) {
            const QString source = pictures.at(i)->property("source").toString();
            QCOMPARE(source.startsWith(QLatin1String("file:")), i != 1);
            if (i != 1)
                QTRY_COMPARE(pictures.at(i)->property("status").toInt(), 1);
            QCOMPARE(placeholders.at(i)->isVisible(), i == 1);
        }
        // The placeholder has the place and the size of a thumbnail.
        QCOMPARE(pictures.at(1)->size(), placeholders.at(1)->size());
        QCOMPARE(placeholders.at(1)->width(), ThumbnailsViewQml::thumbWidth);
        settleQmlView(view->view());
        pgr::test::keepPicture(view->view()->grabFramebuffer(), QStringLiteral("thumbnails_placeholder"));
    }

    // Another unit shown while the thumbnails of the first are being made: the first
    // generation ends there (told once), the second makes all its thumbnails.
    void anotherUnitWhileGenerating()
    {
        const int first = sampleUnitId(0);
        const int second = sampleUnitId(1);
        auto view = screen();
        QSignalSpy started(view.get(), &ThumbnailsViewQml::thumbGenerationStarted);
        QSignalSpy stopped(view.get(), &ThumbnailsViewQml::thumbGenerationStopped);
        QSignalSpy progress(view.get(), &ThumbnailsViewQml::thumbGenerationProgress);
        bool switched = false;
        showOnFirstProgress(view.get(), second, &switched, Qt::QueuedConnection);
        view->showChapter(first);
        QTRY_VERIFY_WITH_TIMEOUT(switched && stopped.size() == 2, 20000);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(started.size(), 2);
        QCOMPARE(stopped.size(), 2);
        QCOMPARE(view->getUnitId(), second);
        const int spreads = int(expectedRenders(second).size());
        for (int i = 0; i < spreads; ++i) {
            const QString file = QStringLiteral("%1/%2_%3.png").arg(tmp()).arg(second).arg(2 * i);
            QVERIFY2(QFileInfo(file).isFile(), qPrintable(file));
        }
        settleQmlView(view->view());
        const QList<QQuickItem*> pictures = qmlItems(view->view(), QStringLiteral("spreadPicture"));
        QCOMPARE(pictures.size(), spreads);
        for (QQuickItem* picture : pictures)
            QVERIFY(picture->property("source").toString().contains(QStringLiteral("/%1_").arg(second)));
    }

    // Another unit (of PDF pages) shown while a Kitaboo unit's spreads are made one
    // after the other: the Kitaboo chain ends there, and the new unit's generation
    // renders all its spreads before its end is told.
    void anotherUnitDuringTheKitabooChain_data()
    {
        QTest::addColumn<bool>("fromTheLoop");
        QTest::newRow("from the event loop") << true;
        QTest::newRow("inside the progress") << false;
    }
    void anotherUnitDuringTheKitabooChain()
    {
        QFETCH(bool, fromTheLoop);
        m_fx.reset();
        m_fx = std::make_unique<PanelsFixture>([](const pgr::Volume&) { QVERIFY(installKitabooFixture()); });
        RecordingKitabooConverter::requests().clear();
        KitabooThumbConverter::setFactory([](QObject* parent) { return new RecordingKitabooConverter(parent); });
        const auto restore = qScopeGuard([] { KitabooThumbConverter::setFactory({}); });
        const int kitaboo =
            pgr::Unit()
                .findByPgrIdAndVolumeISBN(KitabooFixtureFacts::units().first(), KitabooFixtureFacts::isbn())
                .getId();
        QVERIFY(Globals::library->findChapter(kitaboo));
        QVERIFY(Globals::library->findChapter(kitaboo)->docStructure().getPagePairs().size() > 1);
        const int pdf = sampleUnitId(0);
        auto view = screen();
        QSignalSpy stopped(view.get(), &ThumbnailsViewQml::thumbGenerationStopped);
        QSignalSpy renders(view.get(), &ThumbnailsViewQml::thumbRenderRequested);
        bool switched = false;
        showOnFirstProgress(view.get(), pdf, &switched, fromTheLoop ? Qt::QueuedConnection : Qt::DirectConnection);
        view->showChapter(kitaboo);
        QTRY_VERIFY_WITH_TIMEOUT(switched && stopped.size() == 2, 20000);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(stopped.size(), 2);
        QCOMPARE(view->getUnitId(), pdf);
        // One spread of the Kitaboo unit was asked for, and nothing of the PDF unit.
        QCOMPARE(RecordingKitabooConverter::requests().size(), 1);
        QCOMPARE(RecordingKitabooConverter::requests().first().value(QStringLiteral("unitId")).toInt(), kitaboo);
        const int spreads = int(expectedRenders(pdf).size());
        QCOMPARE(renders.size(), spreads);
        for (int i = 0; i < spreads; ++i) {
            const QString file = QStringLiteral("%1/%2_%3.png").arg(tmp()).arg(pdf).arg(2 * i);
            QVERIFY2(QFileInfo(file).isFile(), qPrintable(file));
        }
    }

    // The screen closed while thumbnails are being made and written: nothing is left
    // running against it, and a later screen finishes the unit's thumbnails.
    void closedWhileGenerating()
    {
        const int unitId = sampleUnitId(0);
        auto view = screen();
        QSignalSpy progress(view.get(), &ThumbnailsViewQml::thumbGenerationProgress);
        view->showChapter(unitId);
        QVERIFY(progress.wait(20000));
        view.reset();
        QCoreApplication::sendPostedEvents();

        auto again = screen();
        QSignalSpy stopped(again.get(), &ThumbnailsViewQml::thumbGenerationStopped);
        again->showChapter(unitId);
        QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 1, 20000);
        for (int i = 0; i < expectedRenders(unitId).size(); ++i)
            QVERIFY(QFileInfo(QStringLiteral("%1/%2_%3.png").arg(tmp()).arg(unitId).arg(2 * i)).isFile());
    }

    void spreadClickRequestsOnePage()
    {
        const int unitId = sampleUnitId(0);
        auto view = screen();
        QSignalSpy stopped(view.get(), &ThumbnailsViewQml::thumbGenerationStopped);
        QSignalSpy requested(view.get(), &ThumbnailsViewQml::pageRequested);
        view->showChapter(unitId);
        QVERIFY(stopped.wait(20000));
        QVERIFY(clickQmlItem(view->view(), QStringLiteral("spreadArea")));
        QVERIFY(clickQmlItem(view->view(), QStringLiteral("spreadArea")));
        QCOMPARE(requested.size(), 1);
        QCOMPARE(requested.first().at(0).toInt(), unitId);
    }

    // The thumbnails' PNG files keep every pixel; a device that refuses the bytes or an
    // empty picture gives false.
    void pngFiles()
    {
        QImage picture(173, 61, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb(x * 37 % 256, y * 11 % 256, (x * y) % 256));
        }
        QBuffer buffer;
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(pgr::thumbs::writePng(picture, &buffer));
        QImage read;
        QVERIFY(read.loadFromData(buffer.data(), "PNG"));
        QVERIFY(!read.hasAlphaChannel());
        QCOMPARE(read.convertToFormat(QImage::Format_RGB32), picture);
        // An opaque picture held as ARGB32, as the converter delivers it, reads the same.
        QBuffer fromArgb;
        QVERIFY(fromArgb.open(QIODevice::WriteOnly));
        QVERIFY(pgr::thumbs::writePng(picture.convertToFormat(QImage::Format_ARGB32), &fromArgb));
        QCOMPARE(fromArgb.data(), buffer.data());

        QBuffer readOnly;
        QVERIFY(readOnly.open(QIODevice::ReadOnly));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not open for writing|ReadOnly")));
        QVERIFY(!pgr::thumbs::writePng(picture, &readOnly));
        QVERIFY(!pgr::thumbs::writePng(QImage(), &buffer));
    }

    void missingUnit()
    {
        auto view = screen();
        QSignalSpy missing(view.get(), &ThumbnailsViewQml::unitNotFound);
        view->showChapter(987654);
        QCOMPARE(missing.size(), 1);
    }

    void removesOnlyTheUnitsThumbnails()
    {
        QDir().mkpath(tmp());
        for (const char* name : {"12_0.png", "12_0@2x.png", "12_2.png", "120_0.png", "112_0.png"}) {
            QFile file(tmp() + QLatin1Char('/') + QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QCOMPARE(pgr::thumbs::removeUnitThumbnails(12), 3);
        QCOMPARE(QDir(tmp()).entryList(QDir::Files, QDir::Name), (QStringList{"112_0.png", "120_0.png"}));
    }

    // ---- Unit maintenance ----------------------------------------------------

    void deletingOneResource()
    {
        const int unitId = sampleUnitId(0);
        ChaptersViewQml chapters(m_fx->volume.getId());
        chapters.showChapters(m_fx->volume.getId());
        QSignalSpy deleted(&chapters, &ChaptersViewQml::resourceDeleted);
        m_fx->answers.answerNext(QMessageBox::Yes);
        chapters.doAskDeleteData(unitId, QStringLiteral("audio"));
        QCOMPARE(m_fx->answers.operations(), QStringList{QStringLiteral("deleteUnitData")});
        QCOMPARE(m_fx->answers.boxes.first().text, QStringLiteral("Vuoi cancellare la risorsa?"));
        QCOMPARE(m_fx->answers.boxes.first().defaultButton, QMessageBox::No);
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(FakeUnitDownloader::removals(), QStringList{QStringLiteral("%1/audio").arg(unitId)});
        QVERIFY(pgr::UnitResource().findByUnitIdName(unitId, QStringLiteral("base")).first().isReady());
    }

    // A deletion that could not remove an archive is not reported as done: the
    // user is told, and the unit's own data stays.
    void aRemovalThatCannotHappenIsNotReported_data()
    {
        QTest::addColumn<QString>("resourceName");
        QTest::newRow("one resource") << QStringLiteral("audio");
        QTest::newRow("whole unit") << QStringLiteral("base");
    }
    void aRemovalThatCannotHappenIsNotReported()
    {
        QFETCH(QString, resourceName);
        const int unitId = sampleUnitId(0);
        FakeUnitDownloader::refusals() << QStringLiteral("%1/%2").arg(unitId).arg(resourceName);
        pgr::Bookmark bookmark;
        bookmark.setPgrId(QUuid::createUuid().toString(QUuid::WithoutBraces));
        bookmark.setUnitPgrId(pgr::Unit().findById(unitId).getPgrid());
        bookmark.setVolumeIsbn(m_fx->volume.getIsbn());
        bookmark.setVolumeId(m_fx->volume.getId());
        QVERIFY(bookmark.save());
        ChaptersViewQml chapters(m_fx->volume.getId());
        chapters.showChapters(m_fx->volume.getId());
        QSignalSpy deleted(&chapters, &ChaptersViewQml::resourceDeleted);
        m_fx->answers.answerNext(QMessageBox::Yes);
        m_fx->answers.answerNext(QMessageBox::Yes);
        chapters.doAskDeleteData(unitId, resourceName);
        for (const QList<QVariant>& report : std::as_const(deleted))
            QVERIFY(report.at(2).toString() != resourceName);
        QCOMPARE(m_fx->answers.boxes.last().text, QStringLiteral("Non è stato possibile cancellare tutti i contenuti "
                                                                 "scaricati: riprova tra qualche istante."));
        QVERIFY(pgr::UnitResource().findByUnitIdName(unitId, resourceName).first().isReady());
        QCOMPARE(pgr::Bookmark().findAll().size(), 1);
    }

    // A unit waiting for the version-2 migration is migrated after a deletion,
    // also when its volume record is gone (the migration then ends quietly).
    void migrationFollowsADeletionWhateverBecameOfTheVolume()
    {
        const int unitId = sampleUnitId(0);
        ChaptersViewQml chapters(m_fx->volume.getId());
        chapters.showChapters(m_fx->volume.getId());
        pgr::Unit unit = pgr::Unit().findById(unitId);
        unit.setV2MigrationPending(true);
        unit.setVolumeId(987654);
        unit.save();
        LogCapture log;
        m_fx->answers.answerNext(QMessageBox::Yes);
        chapters.doAskDeleteData(unitId, QStringLiteral("audio"));
        QCOMPARE(FakeUnitDownloader::removals(), QStringList{QStringLiteral("%1/audio").arg(unitId)});
        QVERIFY(log.contains(QStringLiteral("Cannot migrate unit %1").arg(unitId)));
    }

    void deletingAUnit_data()
    {
        QTest::addColumn<bool>("lastVolumeIsThis");
        QTest::newRow("last viewed volume") << true;
        QTest::newRow("another volume last viewed") << false;
    }
    void deletingAUnit()
    {
        QFETCH(bool, lastVolumeIsThis);
        const int unitId = sampleUnitId(0);
        const pgr::Unit unit = pgr::Unit().findById(unitId);
        // The reader was last on this unit.
        Globals::library->getBook(m_fx->volume.getId())->setLastViewedPage(unit.getPgrid() + QStringLiteral(":p1"));
        const pgr::Volume volume = m_fx->bookVolume();
        QCOMPARE(volume.getLastPageVisited(), unit.getPgrid() + QStringLiteral(":p1"));
        const QString key = QString::fromLatin1(pgr::keys::lastViewedVolume);
        const int other = volume.getId() + 7;
        pgr::PgConfig::getInstance()->setConfig(key, QString::number(lastVolumeIsThis ? volume.getId() : other));
        pgr::Bookmark bookmark;
        bookmark.setPgrId(QUuid::createUuid().toString(QUuid::WithoutBraces));
        bookmark.setUnitPgrId(unit.getPgrid());
        bookmark.setVolumeIsbn(volume.getIsbn());
        bookmark.setVolumeId(volume.getId());
        QVERIFY(bookmark.save());
        int ready = 0;
        for (const pgr::UnitResource& record : pgr::UnitResource().findByUnitId(unitId))
            ready += record.isReady() ? 1 : 0;
        QVERIFY(ready > 0);
        QDir().mkpath(tmp());
        QFile cached(QStringLiteral("%1/%2_0.png").arg(tmp()).arg(unitId));
        QVERIFY(cached.open(QIODevice::WriteOnly));
        cached.close();

        ChaptersViewQml chapters(m_fx->volume.getId());
        chapters.showChapters(m_fx->volume.getId());
        QSignalSpy deleted(&chapters, &ChaptersViewQml::resourceDeleted);
        m_fx->answers.answerNext(QMessageBox::Yes);
        m_fx->answers.answerNext(QMessageBox::No);
        chapters.doAskDeleteData(unitId, QStringLiteral("base"));
        QCOMPARE(m_fx->answers.boxes.size(), 2);
        QCOMPARE(m_fx->answers.boxes.at(0).text, QStringLiteral("Vuoi cancellare l'unità?"));
        QCOMPARE(
            m_fx->answers.boxes.at(1).text,
            QStringLiteral("Vuoi cancellare anche segnalibri, tratti, appunti e esercizi associati a questa unità?"));
        QCOMPARE(deleted.size(), ready);
        for (const pgr::UnitResource& record : pgr::UnitResource().findByUnitId(unitId))
            QVERIFY2(!record.isReady(), qPrintable(record.getName()));
        QCOMPARE(pgr::Bookmark().findAll().size(), 1);
        QVERIFY(m_fx->bookVolume().getLastPageVisited().isEmpty());
        QCOMPARE(pgr::PgConfig::getInstance()->findOne(key), QString::number(lastVolumeIsThis ? -1 : other));
        QVERIFY(!cached.exists());
    }

    void updateOfflineOpensUnasked()
    {
        const int unitId = sampleUnitId(0);
        m_fx->api->setOnline(false);
        ChaptersViewQml chapters(m_fx->volume.getId());
        chapters.showChapters(m_fx->volume.getId());
        QSignalSpy opened(&chapters, qOverload<int, int>(&ChaptersViewQml::chapterSelected));
        chapters.downloadUnitUpdates(unitId);
        QVERIFY(m_fx->answers.boxes.isEmpty());
        QCOMPARE(opened.size(), 1);
    }

    void updateAcceptedOpensOnce()
    {
        const int unitId = sampleUnitId(0);
        ChaptersViewQml chapters(m_fx->volume.getId());
        chapters.showChapters(m_fx->volume.getId());
        QSignalSpy opened(&chapters, qOverload<int, int>(&ChaptersViewQml::chapterSelected));
        m_fx->answers.answerNext(QMessageBox::Yes);
        chapters.downloadUnitUpdates(unitId);
        QCOMPARE(m_fx->answers.boxes.first().defaultButton, QMessageBox::Yes);
        Chapter* chapter = Globals::library->findChapter(unitId);
        Q_EMIT chapter->finishedDownloadingUpdates();
        Q_EMIT chapter->finishedDownloadingUpdates();
        Q_EMIT chapter->fullyDownloadedChanged();
        QCOMPARE(opened.size(), 1);
    }

    void ignoringARepairChangesNothing()
    {
        const int unitId = sampleUnitId(0);
        ChaptersViewQml chapters(m_fx->volume.getId());
        chapters.showChapters(m_fx->volume.getId());
        m_fx->answers.answerNext(QMessageBox::No);
        chapters.on_unitCorrupted(pgr::Unit().findById(unitId));
        QCOMPARE(m_fx->answers.boxes.size(), 1);
        QCOMPARE(m_fx->answers.boxes.first().labels.value(QMessageBox::No), QStringLiteral("Ignora"));
        QCOMPARE(m_fx->answers.boxes.first().labels.value(QMessageBox::Yes), QStringLiteral("Elimina e scarica"));
        QVERIFY(FakeUnitDownloader::removals().isEmpty());
        QVERIFY(FakeUnitDownloader::requests().isEmpty());
        QVERIFY(pgr::UnitResource().findByUnitIdName(unitId, QStringLiteral("base")).first().isReady());
    }
};

QTEST_MAIN(TestThumbnails)
#include "tst_thumbnails.moc"
