// The main road of a first start, as a person takes it, in the real program:
// runPagora() runs in a child process of this test on a private data root, with
// the sample book placed by hand in "Local", and the steps below drive its main
// window with the mouse. The bookshelf shows the book; a click on its card opens
// its chapters; a click on the first unit opens it in the reading screen at its
// first page, with the PDF's own pixels; the pen, picked from the right bar, draws
// a stroke that is stored as one annotation of that page, and so does the rectangle
// with a frame; the clip tool cuts a piece of the page into the clips, and its
// confirmation goes at the next page turn; a text area near the bottom and a link
// near the right edge open their editors inside the page view, and the link's delete
// corner shows only with the link tool; the table of contents, opened from the left
// bar, takes the reader to a heading's page, whose toggle icon hides and shows the
// answer key; an audio clip of a lesson's reading, dropped from the clips onto the
// page, opens its player there; a lesson page's worksheet icon opens the worksheet
// beside the page. A second child, as at a restart, opens the same unit the same way
// and finds the stroke and the rectangle in the same places.

#include "annotation/iconitem.h"
#include "annotation/linkeditorwidget.h"
#include "annotation/noteeditorwidget.h"
#include "annotation/penitem.h"
#include "annotation/rectangleitem.h"
#include "annotation/texteditorwidget.h"
#include "catalog/toolconfig.h"
#include "catalog/unit.h"
#include "catalog/volume.h"
#include "content/docstructure.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "foundation/version.h"
#include "library/chapter.h"
#include "library/library.h"
#include "players/audioplayerwidget.h"
#include "pageview/pageview.h"
#include "pageview/pageviewwidget.h"
#include "panels/chaptersviewqml.h"
#include "panels/leftbarwidget.h"
#include "panels/qmltoc.h"
#include "panels/resourceviewqml.h"
#include "reader/contentstack.h"
#include "reader/masterwidget.h"
#include "reader/toolsviewwidget.h"
#include "annotation/clipdragdata.h"
#include "rightbar/optionswidget.h"
#include "rightbar/rightbarwidget.h"
#include "rightbar/toolswidget.h"
#include "shell/mainwindow.h"
#include "shell/qmlbookshelf.h"
#include "shell/startup.h"
#include "tests/rightbar/palettefit.h"
#include "tests/shell/programchild.h"
#include "tests/shell/readingroad.h"
#include "tests/support/qmlitems.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/screencheck.h"
#include "tests/support/scriptedresponder.h"
#include "userdata/annotation.h"
#include "userdata/toggle.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDropEvent>
#include <QFontInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMimeData>
#include <QPainter>
#include <QPdfDocument>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

// The children start the web engine, as the program does once its bookshelf is drawn.
#include "tests/support/testsupport.h"
#include "tests/support/webenginesanitizer.h"

using pgr::test::ChildRoot;
using pgr::test::ChildRun;
using pgr::test::qmlItemNamed;
using pgr::test::SampleBookFacts;

namespace {

// ---- The child side: the steps, on the program's own main window ------------

// The stroke, as fractions of the page's place on screen: a low zig-zag across
// the middle of the page.
const QList<QPointF> mainRoadStroke = {{0.30, 0.62}, {0.38, 0.66}, {0.46, 0.62}, {0.54, 0.66}, {0.62, 0.62}};
// The rectangle's and the clip's drags, the same way: above the stroke and below it.
const QList<QPointF> mainRoadBox = {{0.25, 0.22}, {0.40, 0.30}, {0.55, 0.36}};
const QList<QPointF> mainRoadClip = {{0.60, 0.90}, {0.45, 0.85}, {0.30, 0.76}};
// Where a note is placed, clear of the stroke and the rectangle.
const QPointF mainRoadNote(0.66, 0.42);

// Where a text area is placed: at the bottom of the page, just above the bottom bar.
const QPointF mainRoadTextArea(0.30, 0.99);
// Where a link is placed: near the right edge of the page, beside the right bar.
const QPointF mainRoadLink(0.96, 0.30);
// Where a link is placed and left without an address, clear of the other drawings.
const QPointF mainRoadLeftLink(0.20, 0.48);

// Records the addresses handed to the desktop instead of opening a browser.
class MainRoadUrls : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

// A pixel of a red delete corner.
bool mainRoadRed(const QColor& pixel)
{
    return pixel.red() > 180 && pixel.green() < 110 && pixel.blue() < 110;
}

// The colour is near `wanted` (each channel within `tolerance`).
bool mainRoadNear(QRgb colour, const QColor& wanted, int tolerance)
{
    return qAbs(qRed(colour) - wanted.red()) <= tolerance && qAbs(qGreen(colour) - wanted.green()) <= tolerance &&
           qAbs(qBlue(colour) - wanted.blue()) <= tolerance;
}

// Mean difference of grey levels (0-255) of two pictures brought to a small size.
double mainRoadDifference(const QImage& a, const QImage& b)
{
    const QSize small(48, 68);
    const QImage x =
        a.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_Grayscale8);
    const QImage y =
        b.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    for (int row = 0; row < small.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int column = 0; column < small.width(); ++column)
            sum += qAbs(int(p[column]) - int(q[column]));
    }
    return sum / (small.width() * small.height());
}

// The share of pixels that are not white.
double mainRoadInk(const QImage& picture)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    qint64 ink = 0;
    for (int row = 0; row < grey.height(); ++row) {
        const uchar* line = grey.constScanLine(row);
        for (int column = 0; column < grey.width(); ++column)
            ink += line[column] < 200 ? 1 : 0;
    }
    return grey.isNull() ? 0 : double(ink) / (qint64(grey.width()) * grey.height());
}

class MainRoadSteps : public QObject
{
    Q_OBJECT

public:
    MainRoadSteps(MainWindow& window, bool restarted, pgr::test::ScriptedResponder& answers)
        : m_window(window), m_restarted(restarted), m_answers(answers)
    {
    }

private:
    MainWindow& m_window;
    const bool m_restarted;
    pgr::test::ScriptedResponder& m_answers;
    pgr::Volume m_volume;
    pgr::Unit m_unit;
    pgr::PageInfo m_firstPage;

    MasterWidget* reading() const { return qobject_cast<MasterWidget*>(m_window.page(PageKind::Reading)); }
    PageView* pageView() const { return reading() ? reading()->pageView()->pageView() : nullptr; }

    QGraphicsPixmapItem* pagePicture() const { return pgr::test::pagePicture(pageView()); }

    // The pages rendered for the view's present size have arrived (the picture is
    // white until the first render, and a render for an older size may come first).
    bool pageRendered() const
    {
        const QGraphicsPixmapItem* picture = pagePicture();
        return picture && picture->pixmap().size() == pageView()->zoomedSize() * pageView()->renderScale() &&
               mainRoadInk(picture->pixmap().toImage()) > 0.01;
    }

    // Where the first page stands in the page view's viewport.
    QRect pageArea() const { return pgr::test::pageArea(pageView(), m_firstPage.pgrId()); }

    // Fractions of the first page's place on screen as viewport points.
    QList<QPoint> onPage(const QList<QPointF>& fractions) const
    {
        return pgr::test::onPage(pageView(), m_firstPage.pgrId(), fractions);
    }

    QList<QPoint> strokePoints() const { return onPage(mainRoadStroke); }

    // Picks the tool of that label from the right bar's palette, which closes.
    void pickTool(const QString& label, const QString& name)
    {
        pgr::test::pickToolFromBar(reading()->rightBar(), label, name);
        if (!QTest::currentTestFailed())
            QVERIFY(!reading()->rightBar()->toolPalette()->isVisible());
    }

    void drag(const QList<QPoint>& points) { pgr::test::dragThrough(pageView()->viewport(), points); }

    // The page view's viewport and a widget, in the window's coordinates.
    QRect pageViewArea() const { return inWindow(pageView()->viewport()); }
    QRect inWindow(const QWidget* widget) const { return pgr::test::rectIn(widget, &m_window); }

    // The tool of that label, picked from the palette, places its icon at `at` of the
    // first page with a click; the editor it opens (kept as `picture`) lies inside the
    // page view.
    template <class Editor>
    void placeWithEditor(const QString& label, const QString& name, QPointF at, const QString& picture, Editor** editor)
    {
        placeWithEditor(label, name, onPage({at}).first(), picture, editor);
    }
    // The same, with a click at a point of the page view's viewport.
    template <class Editor>
    void placeWithEditor(const QString& label, const QString& name, QPoint at, const QString& picture, Editor** editor)
    {
        if (Globals::getInstance()->getCurrentTool().getName() != name)
            pickTool(label, name);
        if (QTest::currentTestFailed())
            return;
        QTest::mouseClick(pageView()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTRY_VERIFY((*editor = pgr::test::shownOne<Editor>(m_window)) != nullptr);
        shot(picture);
        const QRect shown = inWindow(*editor);
        QVERIFY2(pageViewArea().contains(shown),
                 qPrintable(pgr::test::placesText(qPrintable((*editor)->objectName()), shown, pageViewArea())));
    }

    // The icon of that tool on the page, where it shows in the viewport.
    QRect iconPlace(const QString& tool) const
    {
        for (QGraphicsItem* item : pageView()->scene()->items()) {
            auto* icon = dynamic_cast<IconItem*>(item);
            if (icon && icon->getConfig().getName() == tool)
                return pageView()->mapFromScene(icon->sceneBoundingRect()).boundingRect();
        }
        return {};
    }

    QList<pgr::Annotation> storedOfType(const QString& type) const
    {
        return pgr::Annotation().findAll(QStringLiteral("ZANNOTATIONTYPE=:TYPE"), {{QStringLiteral(":TYPE"), type}});
    }
    // The same, less those marked deleted.
    QList<pgr::Annotation> liveOfType(const QString& type) const
    {
        QList<pgr::Annotation> live;
        for (const pgr::Annotation& record : storedOfType(type)) {
            if (record.getRecStatus() != QLatin1String("D"))
                live << record;
        }
        return live;
    }
    // The icon lies whole on the first page (its place on screen found from its pixels,
    // within a pixel).
    void iconOnThePage(const QString& tool)
    {
        const QRect icon = iconPlace(tool);
        QVERIFY2(!icon.isEmpty(), qPrintable(tool));
        QVERIFY2(pageArea().adjusted(-1, -1, 1, 1).contains(icon),
                 qPrintable(pgr::test::placesText(qPrintable(tool + QStringLiteral(" icon")), icon, pageArea())));
    }

    // The rectangle on show: one rectangle item over the page, where the mouse drew it.
    void checkBoxOnShow(const pgr::Annotation& box)
    {
        PageView* view = pageView();
        QList<RectangleItem*> boxes;
        for (QGraphicsItem* item : view->scene()->items()) {
            if (auto* shape = dynamic_cast<RectangleItem*>(item))
                boxes << shape;
        }
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first()->getPgrId(), box.getPgrId());
        const QList<QPoint> drawn = onPage(mainRoadBox);
        const QRect expected = QRect(drawn.first(), drawn.last()).normalized();
        const QRect shown = view->mapFromScene(boxes.first()->mapToScene(boxes.first()->rect())).boundingRect();
        QVERIFY2(pgr::test::samePlace(shown, expected), qPrintable(pgr::test::placesText("box", shown, expected)));
    }

    // The rectangle on show is filled with a colour that the tool's colour popup offers
    // (the middle of one of its swatches), and one that shows on the white page.
    void checkBoxColourOffered()
    {
        QList<RectangleItem*> boxes;
        for (QGraphicsItem* item : pageView()->scene()->items()) {
            if (auto* shape = dynamic_cast<RectangleItem*>(item))
                boxes << shape;
        }
        QCOMPARE(boxes.size(), 1);
        const QColor fill = boxes.first()->brush().color();
        RightBarWidget* bar = reading()->rightBar();
        QPushButton* colours = bar->optionButton(1);
        QVERIFY(colours && colours->isVisible());
        QTest::mouseClick(colours, Qt::LeftButton);
        OptionsWidget* popup = bar->optionPopup(1);
        QVERIFY(popup && popup->isVisible());
        QCOMPARE(popup->group(), QStringLiteral("color"));
        QStringList offered;
        for (QPushButton* swatch : popup->frame()->findChildren<QPushButton*>()) {
            const QImage shown = swatch->icon().pixmap(QSize(26, 26)).toImage();
            offered << QColor(shown.pixel(shown.width() / 2, shown.height() / 2)).name();
        }
        shot(QStringLiteral("mainroad_box_colours"));
        QTest::mouseClick(colours, Qt::LeftButton);
        QVERIFY2(offered.contains(fill.name()), qPrintable(fill.name() + " not in " + offered.join(' ')));
        QVERIFY2(fill.lightness() < 200, qPrintable(fill.name()));
    }

    void shot(const QString& name) { pgr::test::keepPicture(m_window.grab().toImage(), name); }

    // The stroke on show: one pen item over the page, where the mouse drew it, in
    // the pen's colour.
    void checkStrokeOnShow(const pgr::Annotation& stored)
    {
        PageView* view = pageView();
        QList<PenItem*> pens;
        for (QGraphicsItem* item : view->scene()->items()) {
            if (auto* pen = dynamic_cast<PenItem*>(item))
                pens << pen;
        }
        QCOMPARE(pens.size(), 1);
        const QList<QPoint> drawn = strokePoints();
        QRect expected(drawn.first(), drawn.first());
        for (const QPoint& point : drawn)
            expected = expected.united(QRect(point, point));
        const QRect shown =
            view->mapFromScene(pens.first()->mapToScene(pens.first()->path().boundingRect())).boundingRect();
        QVERIFY2(pgr::test::samePlace(shown, expected), qPrintable(pgr::test::placesText("stroke", shown, expected)));

        // Its pixels: the pen's colour along the line, where the mouse went.
        const QColor colour(QLatin1Char('#') + stored.getColor());
        QVERIFY2(colour.isValid(), qPrintable(stored.getColor()));
        const QImage screen = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int samples = 0;
        int inked = 0;
        for (int i = 0; i + 1 < drawn.size(); ++i) {
            for (int step = 0; step < 8; ++step) {
                const QPointF at = QPointF(drawn.at(i)) + (QPointF(drawn.at(i + 1) - drawn.at(i)) * step / 8.0);
                bool found = false;
                for (int dy = -1; dy <= 1 && !found; ++dy) {
                    for (int dx = -1; dx <= 1 && !found; ++dx)
                        found = mainRoadNear(screen.pixel(qRound(at.x()) + dx, qRound(at.y()) + dy), colour, 40);
                }
                ++samples;
                inked += found ? 1 : 0;
            }
        }
        QVERIFY2(inked == samples,
                 qPrintable(QStringLiteral("%1 of %2 points in the pen's colour").arg(inked).arg(samples)));
        // Not a blot: a little above the line the page shows.
        int above = 0;
        for (const QPoint& point : drawn)
            above += mainRoadNear(screen.pixel(point - QPoint(0, 14)), colour, 40) ? 1 : 0;
        QCOMPARE(above, 0);
    }

    // The drawn page item of that type on the pages on show, or null.
    QGraphicsItem* itemOfType(const QString& type) const
    {
        PageView* view = pageView();
        const QMap<QString, QMap<QString, QVariant>> data = view->drawnItemData();
        for (QGraphicsItem* item : view->drawnItems()) {
            if (data.value(item->data(0).toString()).value(QStringLiteral("type")).toString() == type)
                return item;
        }
        return nullptr;
    }

    // A click with the selection tool on a page item, where it shows.
    void clickItem(QGraphicsItem* item)
    {
        if (Globals::getInstance()->getCurrentTool().getName() != QLatin1String("select")) {
            auto* arrow = reading()->rightBar()->findChild<QPushButton*>(QStringLiteral("toolButton"));
            QVERIFY(arrow && arrow->isVisible());
            QTest::mouseClick(arrow, Qt::LeftButton);
            QCOMPARE(Globals::getInstance()->getCurrentTool().getName(), QStringLiteral("select"));
        }
        PageView* view = pageView();
        const QPoint at = view->mapFromScene(item->sceneBoundingRect().center());
        QVERIFY(view->viewport()->rect().contains(at));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QList<pgr::Volume> volumes = pgr::Volume().findByIsbn(SampleBookFacts::isbn());
        QCOMPARE(volumes.size(), 1);
        m_volume = volumes.first();
        for (const pgr::Unit& unit : m_volume.getUnits()) {
            if (unit.getPgrid() == SampleBookFacts::units().first())
                m_unit = unit;
        }
        QVERIFY(m_unit.getId() > 0);
        m_window.resize(1280, 800);
    }

    // A QML view that warns fails the step; so does any message box.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }
    void cleanup() { QVERIFY2(m_answers.boxes.isEmpty(), qPrintable(m_answers.operations().join(QLatin1Char(' ')))); }

    void bookshelfShowsTheBook()
    {
        QCOMPARE(m_window.windowTitle(), QStringLiteral("PagoraX ") + getPackageVersion());
        auto* shelf = qobject_cast<QmlBookshelf*>(m_window.page(PageKind::Bookshelf));
        QVERIFY(shelf);
        QCOMPARE(m_window.pageStack()->currentWidget(), shelf);
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::roadItemShown(qmlItemNamed(
                                     shelf->view()->rootObject(), QStringLiteral("book_") + SampleBookFacts::isbn())),
                                 10000);
        shot(QStringLiteral("mainroad_bookshelf"));
    }

    void cardOpensItsChapters()
    {
        auto* shelf = qobject_cast<QmlBookshelf*>(m_window.page(PageKind::Bookshelf));
        QVERIFY(shelf);
        const QString bookName = QStringLiteral("book_") + SampleBookFacts::isbn();
        // A refill of the shelf makes its cards anew: the card is looked for
        // while it is shown, with no event between.
        QTRY_VERIFY(pgr::test::roadItemShown(qmlItemNamed(shelf->view()->rootObject(), bookName)));
        QQuickItem* card = qmlItemNamed(shelf->view()->rootObject(), bookName);
        // The middle of the cover.
        const QPointF cover = card->mapToScene(QPointF(card->width() / 4, card->height() / 2));
        QTest::mouseClick(shelf->view(), Qt::LeftButton, Qt::NoModifier, cover.toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(m_window.page(PageKind::Chapters) &&
                                     m_window.pageStack()->currentWidget() == m_window.page(PageKind::Chapters),
                                 10000);
        QCOMPARE(m_window.windowTitle(), QStringLiteral("PagoraX %1 | Scienze in pratica").arg(getPackageVersion()));
        auto* chapters = qobject_cast<ChaptersViewQml*>(m_window.page(PageKind::Chapters));
        QVERIFY(chapters);
        QTRY_VERIFY_WITH_TIMEOUT(
            pgr::test::roadItemShown(qmlItemNamed(chapters->view()->rootObject(), QStringLiteral("bookTitle"))), 10000);
        QCOMPARE(qmlItemNamed(chapters->view()->rootObject(), QStringLiteral("bookTitle"))->property("text").toString(),
                 QStringLiteral("Scienze in pratica"));
        shot(QStringLiteral("mainroad_chapters"));
    }

    void unitOpensAtItsFirstPage()
    {
        auto* chapters = qobject_cast<ChaptersViewQml*>(m_window.page(PageKind::Chapters));
        QVERIFY(chapters);
        const QString name = QStringLiteral("thumbnail_%1Area").arg(m_unit.getId());
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::roadItemShown(qmlItemNamed(chapters->view()->rootObject(), name)), 10000);
        QQuickItem* thumbnail = qmlItemNamed(chapters->view()->rootObject(), name);
        const QPointF centre = thumbnail->mapToScene(QPointF(thumbnail->width() / 2, thumbnail->height() / 2));
        QTest::mouseClick(chapters->view(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());

        QTRY_VERIFY_WITH_TIMEOUT(reading() && m_window.pageStack()->currentWidget() == reading(), 10000);
        QCOMPARE(m_window.windowTitle(),
                 QStringLiteral("PagoraX %1 | Scienze in pratica - Unità 1 - L'acqua").arg(getPackageVersion()));
        Chapter* chapter = Globals::library->findChapter(m_unit.getId());
        QVERIFY(chapter);
        m_firstPage = chapter->docStructure().first();
        PageView* view = pageView();
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(view->getPagePair().first.pgrId() == m_firstPage.pgrId() ||
                                     view->getPagePair().second.pgrId() == m_firstPage.pgrId(),
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(pageRendered(), 10000);

        // The whole page is on show (its picture is sized from the view's frame,
        // which is a pixel wider on each side than what the frame shows).
        const QRect area = pageArea();
        const QRect viewport = view->viewport()->rect();
        QVERIFY2(viewport.adjusted(0, 0, 2, 2).contains(area), qPrintable(QStringLiteral("page at %1,%2 %3x%4 in %5x%6")
                                                                              .arg(area.x())
                                                                              .arg(area.y())
                                                                              .arg(area.width())
                                                                              .arg(area.height())
                                                                              .arg(viewport.width())
                                                                              .arg(viewport.height())));
        // It shows the PDF's own pixels: the same as a render of that page of the
        // unit's document (its annotated version, which a unit shows when it has one).
        const QPair<QString, QString> document = chapter->documentAbsolutePath(true);
        QCOMPARE(document.second, QStringLiteral("pdf"));
        QPdfDocument pdf;
        QCOMPARE(pdf.load(document.first), QPdfDocument::Error::None);
        QImage render(area.size(), QImage::Format_RGB32);
        render.fill(Qt::white);
        {
            QPainter painter(&render);
            painter.drawImage(0, 0, pdf.render(m_firstPage.sourcePageNumber() - 1, area.size()));
        }
        // What shows of it, on screen and in the render.
        const QRect shown = area.intersected(viewport);
        const QImage onScreen = view->viewport()->grab().toImage().copy(shown);
        render = render.copy(shown.translated(-area.topLeft()));
        QVERIFY2(mainRoadInk(render) > 0.01, qPrintable(QString::number(mainRoadInk(render))));
        QVERIFY2(mainRoadInk(onScreen) > 0.01, qPrintable(QString::number(mainRoadInk(onScreen))));
        pgr::test::keepPicture(onScreen, QStringLiteral("mainroad_page"));
        pgr::test::keepPicture(render, QStringLiteral("mainroad_render"));
        const double difference = mainRoadDifference(onScreen, render);
        qInfo() << "mean difference from the render:" << difference;
        QVERIFY2(difference < 3, qPrintable(QStringLiteral("mean difference %1").arg(difference)));
    }

    // The program's own font is on the machine it runs on: the family the screens
    // name is the one drawn, in both weights.
    void interfaceFontLoaded()
    {
        QCOMPARE(QFontInfo(QApplication::font()).family(), QStringLiteral("IBM Plex Sans"));
        QFont bold(QStringLiteral("IBM Plex Sans"), 14, QFont::Bold);
        QCOMPARE(QFontInfo(bold).family(), QStringLiteral("IBM Plex Sans"));
        QVERIFY(QFontInfo(bold).bold());
        // The condensed face is not shipped: its screens get the same family.
        QFont condensed(QStringLiteral("IBM Plex Sans Condensed"), 14, QFont::Bold);
        QCOMPARE(QFontInfo(condensed).family(), QStringLiteral("IBM Plex Sans"));
    }

    // The tool palette of the right bar shows every label whole, above and below its line.
    void paletteLabelsWhole()
    {
        if (m_restarted)
            QSKIP("looked at before the restart");
        RightBarWidget* bar = reading()->rightBar();
        auto* tools = bar->findChild<QPushButton*>(QStringLiteral("toolsButton"));
        QVERIFY(tools && tools->isVisible());
        QTest::mouseClick(tools, Qt::LeftButton);
        ToolsWidget* palette = bar->toolPalette();
        QVERIFY(palette && palette->isVisible());
        pgr::test::keepPicture(palette->grab().toImage(), QStringLiteral("mainroad_palette"));
        QStringList faults;
        for (const char* name : {"toolsList", "restList"}) {
            auto* list = palette->findChild<QListWidget*>(QLatin1String(name));
            if (!list || (list->count() == 0 && qstrcmp(name, "toolsList") == 0)) {
                faults << QStringLiteral("%1 empty").arg(QLatin1String(name));
                continue;
            }
            faults << pgr::test::cutEntries(list);
        }
        // Closed again as it came, for the next step.
        QTest::mouseClick(tools, Qt::LeftButton);
        QVERIFY(!palette->isVisible());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    void penStroke()
    {
        if (m_restarted)
            QSKIP("drawn before the restart");
        pickTool(QStringLiteral("MATITA"), QStringLiteral("pen"));
        if (QTest::currentTestFailed())
            return;
        const QList<QPoint> points = strokePoints();
        drag(points);

        // One annotation, of that page, in the user's database.
        QTRY_COMPARE(pgr::Annotation().findAll().size(), 1);
        const pgr::Annotation stored = pgr::Annotation().findAll().first();
        QCOMPARE(stored.getAnnotationType(), QStringLiteral("pen"));
        QCOMPARE(stored.getRef(), m_firstPage.pgrId());
        QCOMPARE(stored.getIsbn(), SampleBookFacts::isbn());
        QVERIFY2(stored.getUnitPgrId().startsWith(m_unit.getPgrid()), qPrintable(stored.getUnitPgrId()));
        QVERIFY(stored.getPoints().size() >= points.size());
        checkStrokeOnShow(stored);
        shot(QStringLiteral("mainroad_stroke"));
    }

    void boxDrag()
    {
        if (m_restarted)
            QSKIP("drawn before the restart");
        pickTool(QStringLiteral("RETTANGOLO"), QStringLiteral("box"));
        if (QTest::currentTestFailed())
            return;
        drag(onPage(mainRoadBox));
        QTRY_COMPARE(storedOfType(QStringLiteral("box")).size(), 1);
        const pgr::Annotation box = storedOfType(QStringLiteral("box")).first();
        QCOMPARE(box.getRef(), m_firstPage.pgrId());
        QCOMPARE(box.getIsbn(), SampleBookFacts::isbn());
        QCOMPARE(box.getPoints().size(), 2);
        checkBoxOnShow(box);
        checkBoxColourOffered();
        shot(QStringLiteral("mainroad_box"));
    }

    void clipDrag()
    {
        if (m_restarted)
            QSKIP("cut before the restart");
        pickTool(QStringLiteral("RITAGLIO"), QStringLiteral("clipping"));
        if (QTest::currentTestFailed())
            return;
        const QList<QPoint> points = onPage(mainRoadClip);
        drag(points);
        QTRY_COMPARE(storedOfType(QStringLiteral("clipping")).size(), 1);
        const pgr::Annotation clip = storedOfType(QStringLiteral("clipping")).first();
        const QDir clips = pgr::ResourceManager().getClipDir();
        QCOMPARE(clips.entryList({QStringLiteral("*.png")}, QDir::Files),
                 QStringList{clip.getPgrId() + QStringLiteral(".png")});
        const QImage picture(clips.absoluteFilePath(clip.getPgrId() + QStringLiteral(".png")));
        // Dragged from the bottom right to the top left: the rectangle between them.
        QCOMPARE(picture.size(), QSize(points.first().x() - points.last().x(), points.first().y() - points.last().y()));
        // The confirmation plays over the window, and the clips counter counts it.
        QTRY_VERIFY_WITH_TIMEOUT(
            [this] {
                for (QLabel* label : m_window.findChildren<QLabel*>()) {
                    if (label->text() == QLatin1String("CATTURA EFFETTUATA") && label->isVisible())
                        return true;
                }
                return false;
            }(),
            2000);
        auto* counter = reading()->rightBar()->findChild<QPushButton*>(QStringLiteral("toolconf1Button"));
        QVERIFY(counter);
        QTRY_COMPARE(counter->text(), QStringLiteral("1"));
        QTest::qWait(500); // the confirmation fully faded in
        shot(QStringLiteral("mainroad_clip"));
        // The clip's frame is not a rectangle of the page.
        QCOMPARE(storedOfType(QStringLiteral("box")).size(), 1);

        // The next page, turned with a click on its arrow while the confirmation shows:
        // the click reaches the arrow, and the confirmation goes at once rather than stay
        // over the page turned to.
        const auto confirmationOnShow = [this] {
            auto* confirmation = m_window.findChild<QWidget*>(QStringLiteral("clipConfirmation"));
            return confirmation && confirmation->isVisible();
        };
        QVERIFY(confirmationOnShow());
        auto* next = reading()->pageView()->findChild<QPushButton*>(QStringLiteral("nextPageButton"));
        QVERIFY(next && next->isVisible() && next->isEnabled());
        QTest::mouseClick(m_window.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          next->mapTo(&m_window, next->rect().center()));
        QVERIFY(!confirmationOnShow());
        QTRY_VERIFY_WITH_TIMEOUT(!pgr::test::pageOnShow(pageView(), m_firstPage.pgrId()), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::pagesDrawn(pageView()), 10000);
        shot(QStringLiteral("mainroad_after_clip"));
        QVERIFY(!confirmationOnShow());
        // Back to the first page for the next steps.
        auto* previous = reading()->pageView()->findChild<QPushButton*>(QStringLiteral("prevPageButton"));
        QVERIFY(previous && previous->isEnabled());
        QTest::mouseClick(previous, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::pageOnShow(pageView(), m_firstPage.pgrId()), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(pageRendered(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_window.findChild<QWidget*>(QStringLiteral("clipConfirmation")), 5000);
    }

    // A note: picked from the palette, placed with a click, written and closed.
    void noteWritten()
    {
        if (m_restarted)
            QSKIP("written before the restart");
        pickTool(QStringLiteral("NOTE"), QStringLiteral("note"));
        if (QTest::currentTestFailed())
            return;
        pgr::test::writeNote(m_window, onPage({mainRoadNote}).first(), QStringLiteral("ciao"),
                             QStringLiteral("mainroad_note"));
        if (QTest::currentTestFailed())
            return;
        const QList<pgr::Annotation> notes = storedOfType(QStringLiteral("note"));
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes.first().getRef(), m_firstPage.pgrId());
        QCOMPARE(notes.first().getFlag(), QStringLiteral("true"));
        QCOMPARE(notes.first().getText(), QStringLiteral("ciao"));
        QCOMPARE(Globals::getInstance()->getCurrentTool().getName(), QStringLiteral("select"));
    }

    // A text area placed near the bottom of the page opens its editor inside the page
    // view, not over the page number and the arrows of the bottom bar; a link placed near
    // the right edge opens its editor inside the page view, not under the right bar.
    void editorsInsideThePage()
    {
        if (m_restarted)
            QSKIP("placed before the restart");
        TextEditorWidget* text = nullptr;
        m_window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&m_window));
        placeWithEditor(QStringLiteral("AREA DI TESTO"), QStringLiteral("textarea"), mainRoadTextArea,
                        QStringLiteral("mainroad_textarea"), &text);
        if (QTest::currentTestFailed())
            return;
        // Typed at once, without a click into it: the text area has the keyboard.
        QCOMPARE(QApplication::focusWidget(), text->textEdit());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("appunto"));
        QCOMPARE(text->textEdit()->toPlainText(), QStringLiteral("appunto"));
        auto* close = text->findChild<QPushButton*>(QStringLiteral("closeButton"));
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY(!text->isVisible());
        // Its icon stays where it was placed, near the bottom, whole on the page: not
        // under the bottom bar.
        const QList<pgr::Annotation> areas = storedOfType(QStringLiteral("textarea"));
        QCOMPARE(areas.size(), 1);
        QCOMPARE(areas.first().getFlag(), QStringLiteral("true"));
        QVERIFY2(areas.first().getText().contains(QStringLiteral("appunto")), qPrintable(areas.first().getText()));
        const QPoint placed = onPage({mainRoadTextArea}).first();
        QTRY_VERIFY(!iconPlace(QStringLiteral("textarea")).isEmpty());
        QVERIFY2(qAbs(iconPlace(QStringLiteral("textarea")).left() - placed.x()) <= 2,
                 qPrintable(pgr::test::placesText("text area icon", iconPlace(QStringLiteral("textarea")),
                                                  QRect(placed, QSize(1, 1)))));
        iconOnThePage(QStringLiteral("textarea"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(
            qAbs(iconPlace(QStringLiteral("textarea")).bottom() - pageArea().bottom()) <= 6,
            qPrintable(pgr::test::placesText("text area icon", iconPlace(QStringLiteral("textarea")), pageArea())));
        const QList<QPointF> stored = areas.first().getPoints();
        QVERIFY(!stored.isEmpty() && stored.first().y() >= 0);

        // A link placed in the empty half of the spread beside the first page goes onto
        // that page; its editor answered with no address, the link goes.
        LinkEditorWidget* link = nullptr;
        QVERIFY(pageView()->getPagePair().first.isEmpty());
        const QPoint besideThePage(pageArea().left() / 2, onPage({mainRoadLink}).first().y());
        placeWithEditor(QStringLiteral("LINK"), QStringLiteral("linker"), besideThePage,
                        QStringLiteral("mainroad_link_beside"), &link);
        if (QTest::currentTestFailed())
            return;
        iconOnThePage(QStringLiteral("linker"));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(liveOfType(QStringLiteral("linker")).size(), 1);
        QVERIFY(liveOfType(QStringLiteral("linker")).first().getPoints().first().x() >= 0);
        QTest::mouseClick(link->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!link->isVisible());
        QVERIFY(liveOfType(QStringLiteral("linker")).isEmpty());
        QVERIFY(iconPlace(QStringLiteral("linker")).isEmpty());
        // Left unanswered while the page turns, it goes as well.
        placeWithEditor(QStringLiteral("LINK"), QStringLiteral("linker"), mainRoadLeftLink,
                        QStringLiteral("mainroad_link_left"), &link);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(liveOfType(QStringLiteral("linker")).size(), 1);
        auto* next = reading()->pageView()->findChild<QPushButton*>(QStringLiteral("nextPageButton"));
        auto* previous = reading()->pageView()->findChild<QPushButton*>(QStringLiteral("prevPageButton"));
        QVERIFY(next && previous);
        QTest::mouseClick(next, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!pgr::test::pageOnShow(pageView(), m_firstPage.pgrId()), 10000);
        QTest::mouseClick(previous, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::pageOnShow(pageView(), m_firstPage.pgrId()), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(pageRendered(), 10000);
        QVERIFY(liveOfType(QStringLiteral("linker")).isEmpty());
        QVERIFY(iconPlace(QStringLiteral("linker")).isEmpty());

        placeWithEditor(QStringLiteral("LINK"), QStringLiteral("linker"), mainRoadLink, QStringLiteral("mainroad_link"),
                        &link);
        if (QTest::currentTestFailed())
            return;
        // Its address field shows its whole invitation.
        const QFontMetrics metrics(link->urlEdit()->font());
        QVERIFY2(metrics.horizontalAdvance(link->urlEdit()->placeholderText()) <= link->urlEdit()->width() - 4,
                 qPrintable(link->urlEdit()->placeholderText()));
        // Typed at once, without a click into it: the address field has the keyboard.
        QCOMPARE(QApplication::focusWidget(), link->urlEdit());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("www.example.org"));
        QTest::mouseClick(link->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!link->isVisible());
        QCOMPARE(liveOfType(QStringLiteral("linker")).size(), 1);
        // Its icon near the right edge, whole on the page.
        iconOnThePage(QStringLiteral("linker"));
    }

    // The link's icon shows its red delete corner while the link tool is picked, and
    // not once the arrow is: a click there then follows the link and deletes nothing.
    void linkCornerOnlyWithTheLinkTool()
    {
        if (m_restarted)
            QSKIP("looked at before the restart");
        QCOMPARE(Globals::getInstance()->getCurrentTool().getName(), QStringLiteral("linker"));
        const QRect icon = iconPlace(QStringLiteral("linker"));
        QVERIFY(!icon.isEmpty());
        const QRect corner(icon.right() - 11, icon.top(), 12, 12);
        QTRY_VERIFY(pgr::test::countPixels(pageView()->viewport()->grab().toImage(), corner, mainRoadRed) > 10);
        auto* arrow = reading()->rightBar()->findChild<QPushButton*>(QStringLiteral("toolButton"));
        QVERIFY(arrow && arrow->isVisible());
        QTest::mouseClick(arrow, Qt::LeftButton);
        QCOMPARE(Globals::getInstance()->getCurrentTool().getName(), QStringLiteral("select"));
        QTRY_COMPARE(pgr::test::countPixels(pageView()->viewport()->grab().toImage(), corner, mainRoadRed), 0);
        shot(QStringLiteral("mainroad_link_icon"));
        MainRoadUrls urls;
        for (const char* scheme : {"http", "https"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &urls, "open");
        QTest::mouseClick(pageView()->viewport(), Qt::LeftButton, Qt::NoModifier, corner.center());
        for (const char* scheme : {"http", "https"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
        QCOMPARE(urls.opened, QList<QUrl>{QUrl(QStringLiteral("http://www.example.org"))});
        QCOMPARE(liveOfType(QStringLiteral("linker")).size(), 1);
        QVERIFY(!iconPlace(QStringLiteral("linker")).isEmpty());
        // The arrow again, as the next steps begin with it.
        if (Globals::getInstance()->getCurrentTool().getName() != QLatin1String("select")) {
            QTest::mouseClick(arrow, Qt::LeftButton);
            QCOMPARE(Globals::getInstance()->getCurrentTool().getName(), QStringLiteral("select"));
        }
    }

    // The page as the user left it, written on, with the tool palette open over it.
    void paletteOverTheWrittenPage()
    {
        if (m_restarted)
            QSKIP("looked at before the restart");
        RightBarWidget* bar = reading()->rightBar();
        auto* tools = bar->findChild<QPushButton*>(QStringLiteral("toolsButton"));
        QVERIFY(tools && tools->isVisible());
        QTest::mouseClick(tools, Qt::LeftButton);
        QVERIFY(bar->toolPalette() && bar->toolPalette()->isVisible());
        shot(QStringLiteral("mainroad_written_page_palette"));
        QTest::mouseClick(tools, Qt::LeftButton);
        QVERIFY(!bar->toolPalette()->isVisible());
    }

    void strokeAfterRestart()
    {
        if (!m_restarted)
            QSKIP("checked after the restart");
        const QList<pgr::Annotation> strokes = storedOfType(QStringLiteral("pen"));
        QCOMPARE(strokes.size(), 1);
        QCOMPARE(strokes.first().getRef(), m_firstPage.pgrId());
        checkStrokeOnShow(strokes.first());
        const QList<pgr::Annotation> boxes = storedOfType(QStringLiteral("box"));
        QCOMPARE(boxes.size(), 1);
        checkBoxOnShow(boxes.first());
        // Showing them stored nothing new: the stroke, the rectangle, the clip, the note, the
        // text area, the link, the audio clip and the audio player dropped from it.
        QCOMPARE(pgr::Annotation().findAll().size(), 8);
        shot(QStringLiteral("mainroad_restarted"));
    }

    // After the restart the note's icon is on the page; a click on it shows its text.
    void noteAfterRestart()
    {
        if (!m_restarted)
            QSKIP("checked after the restart");
        QString text;
        pgr::test::readNote(m_window, onPage({mainRoadNote}).first() + QPoint(6, 6), &text,
                            QStringLiteral("mainroad_note_restarted"));
        QCOMPARE(text, QStringLiteral("ciao"));
    }

    // The left bar's panels (the table of contents, the maps) stop above the bottom bar:
    // its zoom and paging stay in view and take the clicks.
    void sidePanelsLeaveTheBottomBarFree()
    {
        if (m_restarted)
            QSKIP("seen in the first run");
        PageViewWidget* area = reading()->pageView();
        QWidget* bar = area->bottomBar();
        const QList<QWidget*> controls{area->findChild<QWidget*>(QStringLiteral("zoomMinusButton")),
                                       area->findChild<QWidget*>(QStringLiteral("zoomSlider")),
                                       area->findChild<QWidget*>(QStringLiteral("zoomPlusButton")),
                                       area->findChild<QWidget*>(QStringLiteral("thumbViewButton"))};
        const auto freeBeside = [&](QWidget* panel) -> QString {
            for (QWidget* control : controls) {
                if (!control || !control->isVisible())
                    return QStringLiteral("a control of the bottom bar is not on show");
            }
            return pgr::test::panelFaultOverTheBottomBar(m_window, panel, bar);
        };
        LeftBarWidget* left = qobject_cast<LeftBarWidget*>(reading()->leftBar());
        QVERIFY(left);
        const auto pressed = [left](const char* name) {
            auto* button = left->findChild<QPushButton*>(QLatin1String(name));
            QVERIFY(button && button->isVisible());
            QTest::mouseClick(button, Qt::LeftButton);
        };
        pressed("tocButton");
        QTRY_COMPARE(freeBeside(QmlToc::getInstance(&m_window)), QString());
        shot(QStringLiteral("mainroad_toc_beside_the_bottom_bar"));
        // The zoom works with the panel open.
        QTest::mouseClick(controls.at(2), Qt::LeftButton);
        QTRY_VERIFY(area->isZoomActive());
        QTest::mouseClick(controls.at(0), Qt::LeftButton);
        QTRY_VERIFY(!area->isZoomActive());
        pressed("tocButton");
        QTRY_VERIFY(!QmlToc::getInstance(&m_window)->isVisible());
        pressed("mapsButton");
        QTRY_COMPARE(freeBeside(left->resourcesPanel()), QString());
        pressed("mapsButton");
        QTRY_VERIFY(!left->resourcesPanel()->isVisible());
    }

    // The book placed by hand has a table of contents: its button is on the
    // reading screen's left bar, and a heading picked there opens its page.
    void tableOfContentsOpensAHeading()
    {
        if (m_restarted)
            QSKIP("seen in the first run");
        // The review heading of the unit: its page is the unit's fourth.
        Chapter* chapter = Globals::library->findChapter(m_unit.getId());
        QVERIFY(chapter);
        const QString review = chapter->docStructure().getPageWithPhysIndex(4).pgrId();
        QVERIFY(!review.isEmpty());
        pgr::test::openHeadingFromToc(m_window, m_unit, review, QStringLiteral("mainroad_toc"));
        if (QTest::currentTestFailed())
            return;
        shot(QStringLiteral("mainroad_heading"));
    }

    // The review page's toggle icon hides the answer key's cover and a second click
    // shows it again; the state is the user's, stored once.
    void toggleHidesTheAnswerKey()
    {
        if (m_restarted)
            QSKIP("toggled in the first run");
        QGraphicsItem* toggle = itemOfType(QStringLiteral("toggle"));
        QVERIFY2(toggle, "no toggle icon on the review page");
        QGraphicsItem* cover = itemOfType(QStringLiteral("box"));
        QVERIFY(cover && cover->isVisible());
        clickItem(toggle);
        if (QTest::currentTestFailed())
            return;
        // The page is drawn again with the cover hidden.
        QTRY_VERIFY_WITH_TIMEOUT(itemOfType(QStringLiteral("box")) && !itemOfType(QStringLiteral("box"))->isVisible(),
                                 5000);
        QCOMPARE(pgr::Toggle().findAll().size(), 1);
        QVERIFY(!pgr::Toggle().findAll().first().isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(pageRendered(), 10000);
        shot(QStringLiteral("pageitems_key_shown"));
        clickItem(itemOfType(QStringLiteral("toggle")));
        QTRY_VERIFY_WITH_TIMEOUT(itemOfType(QStringLiteral("box")) && itemOfType(QStringLiteral("box"))->isVisible(),
                                 5000);
        QCOMPARE(pgr::Toggle().findAll().size(), 1);
        QVERIFY(pgr::Toggle().findAll().first().isVisible());
    }

    // An audio clip of the lesson's reading, as the media clipping tool stores it, dropped
    // from the clips onto the page as their drag drops it: an audio annotation of the
    // page, and its player on show where the clip fell, ready to play the reading.
    void audioClipOpensItsPlayer()
    {
        if (m_restarted)
            QSKIP("dropped in the first run");
        PageView* view = pageView();
        QVERIFY(pagePicture());
        const qint64 before = pagePicture()->pixmap().cacheKey();
        for (int turns = 0; turns < 4 && !itemOfType(QStringLiteral("audio")); ++turns)
            QTest::keyClick(view, Qt::Key_Left);
        QGraphicsItem* reading = itemOfType(QStringLiteral("audio"));
        QVERIFY2(reading, "no audio reading on the lesson pages");
        // The lesson's own pages are drawn, not those the view showed before.
        QTRY_VERIFY_WITH_TIMEOUT(pagePicture() && pagePicture()->pixmap().cacheKey() != before && pageRendered(),
                                 10000);
        const QString asset =
            view->drawnItemData().value(reading->data(0).toString()).value(QStringLiteral("asset")).toString();
        Chapter* chapter = Globals::library->findChapter(m_unit.getId());
        QVERIFY(chapter);
        const QString file = chapter->assetAbsolutePath(asset).first;
        QVERIFY2(QFile::exists(file), qPrintable(asset));

        pgr::Annotation clip;
        clip.setPgrId(QStringLiteral("mainroad-audio-clip"));
        clip.setAnnotationType(QStringLiteral("mediaclipping"));
        clip.setUnitPgrId(m_unit.getPgrid());
        clip.setPoints({QPointF(0, 0), QPointF(350, 300)});
        clip.setVolumeIsbn(SampleBookFacts::isbn());
        clip.setFill(SampleBookFacts::isbn());
        clip.setRef(QStringLiteral("audio"));
        clip.setLink(file);
        QVERIFY(clip.save());

        const QPoint at = view->mapFromScene(reading->sceneBoundingRect().bottomLeft()) + QPoint(10, 60);
        QVERIFY(view->viewport()->rect().contains(at));
        std::unique_ptr<QMimeData> mime(clipdrag::makeMimeData(QStringLiteral("mediaclipping"), QPixmap(), QPoint(),
                                                               clip.getPgrId(), file, QStringLiteral("audio")));
        QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &drop);
        QVERIFY(drop.isAccepted());

        const QList<pgr::Annotation> dropped = storedOfType(QStringLiteral("audio"));
        QCOMPARE(dropped.size(), 1);
        QCOMPARE(dropped.first().getText(), clip.getPgrId());
        QCOMPARE(dropped.first().getLink(), file);
        audioPlayerWidget* player = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((player = m_window.findChild<audioPlayerWidget*>()) && player->isVisible(), 5000);
        QCOMPARE(player->clipId(), dropped.first().getPgrId());
        QCOMPARE(player->media(), file);
        QVERIFY(player->playButton()->isVisible());
        const QPoint shown = player->mapTo(&m_window, QPoint(0, 0));
        const QPoint fell = view->viewport()->mapTo(&m_window, at);
        QVERIFY2((shown - fell).manhattanLength() <= 4, qPrintable(QStringLiteral("player at %1,%2, dropped at %3,%4")
                                                                       .arg(shown.x())
                                                                       .arg(shown.y())
                                                                       .arg(fell.x())
                                                                       .arg(fell.y())));
        shot(QStringLiteral("mainroad_audio_clip"));
    }

    // A lesson page's worksheet icon opens the worksheet in the content stack beside
    // the page, with no message.
    void worksheetOpensBesideThePage()
    {
        if (m_restarted)
            QSKIP("opened in the first run");
        PageView* view = pageView();
        for (int turns = 0; turns < 4 && !itemOfType(QStringLiteral("external")); ++turns)
            QTest::keyClick(view, Qt::Key_Left);
        QGraphicsItem* worksheet = itemOfType(QStringLiteral("external"));
        QVERIFY2(worksheet, "no worksheet icon on the lesson pages");
        clickItem(worksheet);
        if (QTest::currentTestFailed())
            return;
        ContentStack* stack = reading()->contentStack();
        QTRY_VERIFY_WITH_TIMEOUT(
            stack->isVisible() && qobject_cast<ToolsViewWidget*>(stack->stackedWidget()->currentWidget()), 10000);
        auto* window = qobject_cast<ToolsViewWidget*>(stack->stackedWidget()->currentWidget());
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible() && window->width() > 100, 10000);
        // Beside the page: both on show, side by side.
        QVERIFY(view->isVisible());
        const QRect page = pgr::test::rectIn(view, &m_window);
        const QRect opened = pgr::test::rectIn(stack, &m_window);
        QVERIFY2(!page.intersects(opened), qPrintable(pgr::test::placesText("stack", opened, page)));
        QTest::qWait(500); // the worksheet's first picture
        shot(QStringLiteral("pageitems_worksheet"));
    }
};

int runChild(char** argv)
{
    // argv: program --child <first|restart>
    const bool restarted = qstrcmp(argv[2], "restart") == 0;
    // The steps' report shows the program's warnings, not its debugging lines.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    int programArgc = 1;
    pgr::test::ScriptedResponder answers;
    StartupSeams seams;
    seams.lsmod = [] { return LsmodResult(); };
    seams.windowShown = [restarted, &answers, argv](MainWindow& window) {
        MainRoadSteps steps(window, restarted, answers);
        char* testArgs[] = {argv[0], nullptr};
        const int failures = QTest::qExec(&steps, 1, testArgs);
        QTimer::singleShot(0, qApp, [failures] { QCoreApplication::exit(failures == 0 ? 0 : 1); });
    };
    return pgr::test::runProgramChild(programArgc, argv, seams);
}

} // namespace

// ---- The parent side --------------------------------------------------------

class TestMainRoad : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChildRoot> m_root;

    ChildRun start(const char* run)
    {
        return pgr::test::runProcess(QCoreApplication::applicationFilePath(),
                                     {QStringLiteral("--child"), QLatin1String(run)}, m_root->environment());
    }

    // The child passed every step; otherwise its report is shown.
    static bool ended(const ChildRun& run)
    {
        const bool passed = run.exitStatus == QProcess::NormalExit && run.exitCode == 0;
        if (!passed)
            qWarning().noquote() << "exit code" << run.exitCode << "\n" << run.out << run.err;
        return passed;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_root = std::make_unique<ChildRoot>();
        // The bookshelf starts the web engine once it is drawn.
        m_root->extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        QVERIFY(!pgr::test::placeSampleBookInLocal(m_root->workingDir()).isEmpty());
    }

    void strokeOnTheFirstPage()
    {
        const ChildRun run = start("first");
        QVERIFY2(ended(run), "the first run failed");
        QVERIFY2(!m_root->log().contains(QStringLiteral("qrc:/qml/")), qPrintable(m_root->log()));
    }

    void strokeShownAgainAfterARestart()
    {
        const ChildRun run = start("restart");
        QVERIFY2(ended(run), "the run after the restart failed");
        QVERIFY2(!m_root->log().contains(QStringLiteral("qrc:/qml/")), qPrintable(m_root->log()));
    }
};

int main(int argc, char** argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argv);
    QCoreApplication app(argc, argv);
    TestMainRoad test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainroad.moc"
