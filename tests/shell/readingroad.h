#pragma once

// Steps of the roads through the real program that reach the reading screen: sign in
// through the form, open a unit of a book from the bookshelf and its chapters page,
// find a page item of a type among those drawn, click it where it shows with the
// selection tool, open the user menu.

#include "account/loginpagoraform.h"
#include "annotation/noteeditorwidget.h"
#include "annotation/penitem.h"
#include "catalog/unit.h"
#include "catalog/volume.h"
#include "content/docstructure.h"
#include "foundation/globals.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/library.h"
#include "pageview/pageview.h"
#include "pageview/pageviewwidget.h"
#include "panels/chaptersviewqml.h"
#include "panels/flipbarqml.h"
#include "panels/qmltoc.h"
#include "panels/thumbnailsviewqml.h"
#include "reader/masterwidget.h"
#include "rightbar/rightbarwidget.h"
#include "rightbar/toolswidget.h"
#include "shell/mainwindow.h"
#include "shell/qmlbookshelf.h"
#include "tests/support/qmlitems.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/screencheck.h"
#include "tests/support/testsupport.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QGraphicsItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QStackedWidget>
#include <QTest>

#include <QTextEdit>
#include <cmath>
#include <cstdio>

namespace pgr::test {

inline bool roadItemShown(const QQuickItem* item)
{
    return item && item->isVisible() && item->width() > 0 && item->height() > 0;
}

// The sample book's first unit as the database holds it; a unit without id when
// the book is not there.
inline pgr::Unit sampleFirstUnit()
{
    for (const pgr::Unit& unit : pgr::Volume().findByIsbn(SampleBookFacts::isbn()).value(0).getUnits()) {
        if (unit.getPgrid() == SampleBookFacts::units().first())
            return unit;
    }
    return pgr::Unit();
}

inline MasterWidget* readingScreen(MainWindow& window)
{
    return qobject_cast<MasterWidget*>(window.page(PageKind::Reading));
}

// The pages on show are drawn for the view's present size (white before; the picture
// of the pages before a page turn until the new one arrives). Any document view: the
// reading screen's page view, a sheet's view.
inline bool pagesDrawn(DOCView* view)
{
    if (!view->pictureIsCurrent())
        return false;
    for (QGraphicsItem* item : view->scene()->items()) {
        auto* picture = dynamic_cast<QGraphicsPixmapItem*>(item);
        if (!picture || picture->zValue() != 0)
            continue;
        const QImage image = picture->pixmap().toImage().convertToFormat(QImage::Format_Grayscale8);
        qint64 ink = 0;
        for (int y = 0; y < image.height(); y += 4) {
            const uchar* line = image.constScanLine(y);
            for (int x = 0; x < image.width(); x += 4)
                ink += line[x] < 200 ? 1 : 0;
        }
        return picture->pixmap().size() == view->zoomedSize() * view->renderScale() &&
               ink * 16 > qint64(image.width()) * image.height() / 100;
    }
    return false;
}

// The bookshelf on show holds both sample books, the book of the program's own
// format and the Kitaboo book, each with its title and its own cover from its folder.
inline void bothSamplesOnTheShelf(MainWindow& window)
{
    auto* shelf = qobject_cast<QmlBookshelf*>(window.page(PageKind::Bookshelf));
    QVERIFY(shelf);
    QCOMPARE(window.pageStack()->currentWidget(), shelf);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QList<std::pair<QString, QString>> books{{SampleBookFacts::isbn(), QStringLiteral("Scienze in pratica")},
                                                   {KitabooSampleFacts::isbn(), KitabooSampleFacts::title()}};
    for (const auto& [isbn, title] : books) {
        QTRY_VERIFY_WITH_TIMEOUT(
            roadItemShown(qmlItemNamed(shelf->view()->rootObject(), QStringLiteral("book_") + isbn)), 10000);
        Book* book = Globals::library->getBook(isbn);
        QVERIFY(book);
        QCOMPARE(book->title(), title);
        QVERIFY2(book->thumbnail().isLocalFile(), qPrintable(book->thumbnail().toString()));
        QVERIFY(book->thumbnail().toLocalFile().contains(isbn));
        QVERIFY(!QImage(book->thumbnail().toLocalFile()).isNull());
    }
    QCOMPARE(Globals::library->getBook(KitabooSampleFacts::isbn())->thumbnail().fileName(),
             QStringLiteral("coverPage.png"));
}

// The book's card on the shelf, until its chapters page is on show; when the chapters
// page is on show already, it is taken as it is.
inline void openChaptersFromShelf(MainWindow& window, const QString& isbn)
{
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* shelf = qobject_cast<QmlBookshelf*>(window.page(PageKind::Bookshelf));
    if (window.pageStack()->currentWidget() != window.page(PageKind::Chapters)) {
        QVERIFY(shelf && window.pageStack()->currentWidget() == shelf);
        const QString bookName = QStringLiteral("book_") + isbn;
        QTRY_VERIFY_WITH_TIMEOUT(roadItemShown(qmlItemNamed(shelf->view()->rootObject(), bookName)), 10000);
        QQuickItem* card = qmlItemNamed(shelf->view()->rootObject(), bookName);
        QTest::mouseClick(shelf->view(), Qt::LeftButton, Qt::NoModifier,
                          card->mapToScene(QPointF(card->width() / 4, card->height() / 2)).toPoint());
    }
    QTRY_VERIFY_WITH_TIMEOUT(window.page(PageKind::Chapters) &&
                                 window.pageStack()->currentWidget() == window.page(PageKind::Chapters),
                             10000);
}

// The book's card on the shelf, then the unit's thumbnail on its chapters page; then,
// with `pagePictures`, until the unit's page pictures are drawn (units shown by a
// web view draw none).
inline void openUnitFromChapters(MainWindow& window, int unitId, bool pagePictures = true);
inline void openUnitFromShelf(MainWindow& window, const QString& isbn, int unitId, bool pagePictures = true)
{
    openChaptersFromShelf(window, isbn);
    if (!QTest::currentTestFailed())
        openUnitFromChapters(window, unitId, pagePictures);
}

// From the chapters page on show, the unit's thumbnail (then as openUnitFromShelf).
inline void openUnitFromChapters(MainWindow& window, int unitId, bool pagePictures)
{
    auto* chapters = qobject_cast<ChaptersViewQml*>(window.page(PageKind::Chapters));
    const QString name = QStringLiteral("thumbnail_%1Area").arg(unitId);
    QTRY_VERIFY_WITH_TIMEOUT(roadItemShown(qmlItemNamed(chapters->view()->rootObject(), name)), 10000);
    QQuickItem* thumbnail = qmlItemNamed(chapters->view()->rootObject(), name);
    QTest::mouseClick(chapters->view(), Qt::LeftButton, Qt::NoModifier,
                      thumbnail->mapToScene(QPointF(thumbnail->width() / 2, thumbnail->height() / 2)).toPoint());
    QTRY_VERIFY_WITH_TIMEOUT(readingScreen(window) && window.pageStack()->currentWidget() == readingScreen(window),
                             10000);
    PageView* view = readingScreen(window)->pageView()->pageView();
    QTRY_VERIFY_WITH_TIMEOUT(view && view->getUnit().getId() == unitId, 10000);
    if (pagePictures)
        QTRY_VERIFY_WITH_TIMEOUT(pagesDrawn(view), 10000);
}

// Picks the tool of that label ("MATITA") from the bar's palette; `name` is the tool's.
inline void pickToolFromBar(RightBarWidget* bar, const QString& label, const QString& name)
{
    auto* tools = bar->findChild<QPushButton*>(QStringLiteral("toolsButton"));
    QVERIFY(tools && tools->isVisible());
    QTest::mouseClick(tools, Qt::LeftButton);
    ToolsWidget* palette = bar->toolPalette();
    QVERIFY(palette && palette->isVisible());
    auto* list = palette->findChild<QListWidget*>(QStringLiteral("toolsList"));
    QVERIFY(list);
    QListWidgetItem* entry = nullptr;
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->text().trimmed() == label)
            entry = list->item(row);
    }
    QVERIFY2(entry, qPrintable(label));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(entry).center());
    QCOMPARE(Globals::getInstance()->getCurrentTool().getName(), name);
}

// The drawn page item of that type on the pages on show, or null.
inline QGraphicsItem* pageItemOfType(PageView* view, const QString& type)
{
    const QMap<QString, QMap<QString, QVariant>> data = view->drawnItemData();
    for (QGraphicsItem* item : view->drawnItems()) {
        if (data.value(item->data(0).toString()).value(QStringLiteral("type")).toString() == type)
            return item;
    }
    return nullptr;
}

// A click with the selection tool on a page item, where it shows.
inline void clickPageItem(MasterWidget* reading, QGraphicsItem* item)
{
    if (Globals::getInstance()->getCurrentTool().getName() != QLatin1String("select")) {
        auto* arrow = reading->rightBar()->findChild<QPushButton*>(QStringLiteral("toolButton"));
        QVERIFY(arrow && arrow->isVisible());
        QTest::mouseClick(arrow, Qt::LeftButton);
        QCOMPARE(Globals::getInstance()->getCurrentTool().getName(), QStringLiteral("select"));
    }
    PageView* view = reading->pageView()->pageView();
    const QPoint at = view->mapFromScene(item->sceneBoundingRect().center());
    QVERIFY(view->viewport()->rect().contains(at));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// The item is on show and not cut away by a clipping parent (a collapsed entry of
// the table of contents keeps its rows, at a height of nothing).
inline bool roadItemReachable(const QQuickItem* item)
{
    if (!roadItemShown(item))
        return false;
    const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (const QQuickItem* parent = item->parentItem(); parent; parent = parent->parentItem()) {
        if (parent->clip() && !parent->mapRectToScene(QRectF(0, 0, parent->width(), parent->height())).contains(rect))
            return false;
    }
    return true;
}

// Every item of the view named `name`, in tree order.
inline QList<QQuickItem*> roadItemsNamed(QQuickItem* root, const QString& name)
{
    QList<QQuickItem*> found;
    QList<QQuickItem*> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (!item)
            continue;
        if (item->objectName() == name)
            found << item;
        pending = item->childItems() + pending;
    }
    return found;
}

// Clicks the middle of the first shown item named `name`; false when none is shown.
inline bool roadClickNamed(QQuickWidget* view, const QString& name)
{
    view->grabFramebuffer();
    for (QQuickItem* item : roadItemsNamed(view->rootObject(), name)) {
        if (!roadItemShown(item))
            continue;
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        return true;
    }
    return false;
}

// The window's picture with a panel's QML view laid in (the window's grab leaves
// it out); kept only when pictures are asked for.
inline void keepWindowPicture(MainWindow& window, const QString& name, QQuickWidget* laidIn = nullptr)
{
    if (picturesFolder().isEmpty())
        return;
    QImage picture = window.grab().toImage();
    if (laidIn) {
        QPainter painter(&picture);
        painter.drawImage(laidIn->mapTo(&window, QPoint(0, 0)), laidIn->grabFramebuffer());
    }
    keepPicture(picture, name);
}

// The picture of the pages on show (under everything else), or null.
inline QGraphicsPixmapItem* pagePicture(PageView* view)
{
    if (!view)
        return nullptr;
    for (QGraphicsItem* item : view->scene()->items()) {
        auto* pixmap = dynamic_cast<QGraphicsPixmapItem*>(item);
        if (pixmap && pixmap->zValue() == 0)
            return pixmap;
    }
    return nullptr;
}

// The view shows the page `pgrid`, alone or in its spread.
inline bool pageOnShow(PageView* view, const QString& pgrid)
{
    return view && (view->getPagePair().first.pgrId() == pgrid || view->getPagePair().second.pgrId() == pgrid);
}

// Where the page `pgrid` stands in the page view's viewport: in its half of the
// spread, what is not the view's grey background. Empty when it is not on show or
// not yet rendered for the view's present size.
inline QRect pageArea(PageView* view, const QString& pgrid)
{
    QGraphicsPixmapItem* picture = pagePicture(view);
    if (!picture || !pageOnShow(view, pgrid) || picture->pixmap().size() != view->zoomedSize() * view->renderScale())
        return {};
    const QImage image = picture->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    QRect half = image.rect();
    if (!view->isSinglePageMode()) {
        half.setWidth(image.width() / 2);
        if (view->getPagePair().second.pgrId() == pgrid)
            half.moveLeft(image.width() - half.width());
    }
    const QRgb background = qRgb(229, 229, 229);
    QRect page;
    for (int y = half.top(); y <= half.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = half.left(); x <= half.right(); ++x) {
            if (line[x] != background)
                page |= QRect(x, y, 1, 1);
        }
    }
    const QRectF scene = picture->mapRectToScene(QRectF(page));
    return view->viewportTransform().mapRect(scene).toRect();
}

// Fractions of the page's place on screen as viewport points.
inline QList<QPoint> onPage(PageView* view, const QString& pgrid, const QList<QPointF>& fractions)
{
    const QRect area = pageArea(view, pgrid);
    QList<QPoint> points;
    for (const QPointF& f : fractions)
        points << QPoint(area.left() + qRound(f.x() * area.width()), area.top() + qRound(f.y() * area.height()));
    return points;
}

// A drag with the left button through the points.
inline void dragThrough(QWidget* viewport, const QList<QPoint>& points)
{
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, points.first());
    for (const QPoint& point : points.mid(1))
        QTest::mouseMove(viewport, point);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, points.last());
}

// Two places on screen agree within `tolerance` pixels on every side.
inline bool samePlace(const QRect& shown, const QRect& expected, int tolerance = 3)
{
    return qAbs(shown.left() - expected.left()) <= tolerance && qAbs(shown.right() - expected.right()) <= tolerance &&
           qAbs(shown.top() - expected.top()) <= tolerance && qAbs(shown.bottom() - expected.bottom()) <= tolerance;
}

inline QString placesText(const char* what, const QRect& shown, const QRect& expected)
{
    return QStringLiteral("%1 shown at %2,%3 %4x%5, drawn at %6,%7 %8x%9")
        .arg(QLatin1String(what))
        .arg(shown.x())
        .arg(shown.y())
        .arg(shown.width())
        .arg(shown.height())
        .arg(expected.x())
        .arg(expected.y())
        .arg(expected.width())
        .arg(expected.height());
}

// The distance from a point to the polyline through `path`.
inline double distanceToPath(QPointF point, const QList<QPoint>& path)
{
    double best = 1e9;
    for (int i = 0; i < path.size(); ++i) {
        const QPointF a = path.at(i);
        const QPointF b = path.at(qMin(i + 1, path.size() - 1));
        const QPointF ab = b - a;
        const double length = QPointF::dotProduct(ab, ab);
        const double t = length > 0 ? qBound(0.0, QPointF::dotProduct(point - a, ab) / length, 1.0) : 0.0;
        const QPointF d = point - (a + t * ab);
        best = qMin(best, std::sqrt(QPointF::dotProduct(d, d)));
    }
    return best;
}

// A shown line lies on the mouse's path: each of its points within `tolerance`
// pixels of the path and each point of the path within `tolerance` of the line. The
// fault found, or an empty text.
inline QString farFromPath(const QList<QPoint>& shown, const QList<QPoint>& path, double tolerance = 3)
{
    if (shown.isEmpty())
        return QStringLiteral("nothing shown");
    for (const QPoint& point : shown) {
        if (distanceToPath(point, path) > tolerance)
            return QStringLiteral("shown point %1,%2 is %3 px off the path")
                .arg(point.x())
                .arg(point.y())
                .arg(distanceToPath(point, path));
    }
    for (const QPoint& point : path) {
        if (distanceToPath(point, shown) > tolerance)
            return QStringLiteral("path point %1,%2 is %3 px off the line shown")
                .arg(point.x())
                .arg(point.y())
                .arg(distanceToPath(point, shown));
    }
    return {};
}

// The stroke (pen or highlighter) of that annotation on the page view, or null.
inline PenItem* strokeOnShow(PageView* view, const QString& pgrid)
{
    for (QGraphicsItem* item : view->scene()->items()) {
        auto* pen = dynamic_cast<PenItem*>(item);
        if (pen && pen->getPgrId() == pgrid)
            return pen;
    }
    return nullptr;
}

// Scene points as viewport points of the view.
inline QList<QPoint> inViewport(QGraphicsView* view, const QList<QPointF>& scene)
{
    QList<QPoint> points;
    for (const QPointF& point : scene)
        points << view->mapFromScene(point);
    return points;
}

// The one widget of that class on show in the window, or null.
template <class Shown> Shown* shownOne(const QWidget& window)
{
    for (Shown* widget : window.findChildren<Shown*>()) {
        if (widget->isVisible())
            return widget;
    }
    return nullptr;
}

// The note editor on show over the window, or null.
inline NoteEditorWidget* shownNote(MainWindow& window)
{
    return shownOne<NoteEditorWidget>(window);
}

// With the note tool picked: a click at `at` of the page view places a note, its
// editor takes the text (kept as `picture` when one is named) and its close button
// closes it.
inline void writeNote(MainWindow& window, QPoint at, const QString& text, const QString& picture = QString())
{
    PageView* view = readingScreen(window)->pageView()->pageView();
    // The student works in the program's window.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    NoteEditorWidget* note = nullptr;
    QTRY_VERIFY((note = shownNote(window)) != nullptr);
    // Typed at once, without a click into the note: the note has the keyboard.
    QCOMPARE(QApplication::focusWidget(), note->textEdit());
    QTest::keyClicks(QApplication::focusWidget(), text);
    QCOMPARE(note->getText(), text);
    if (!picture.isEmpty())
        keepPicture(window.grab().toImage(), picture);
    QTest::mouseClick(note->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(!note->isVisible());
}

// A click on a closed note's icon at `at` of the page view opens its editor, whose text
// is put into `text` (kept as `picture` when one is named); its close button closes it.
inline void readNote(MainWindow& window, QPoint at, QString* text, const QString& picture = QString())
{
    QVERIFY(!shownNote(window));
    PageView* view = readingScreen(window)->pageView()->pageView();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    NoteEditorWidget* note = nullptr;
    QTRY_VERIFY((note = shownNote(window)) != nullptr);
    *text = note->getText();
    if (!picture.isEmpty())
        keepPicture(window.grab().toImage(), picture);
    QTest::mouseClick(note->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(!note->isVisible());
}

// From the reading screen, the left bar's table of contents: a click on the unit's
// heading of the page `pgrid` (expanding the unit's entry when it is folded). With
// `picture`, the open table is kept as that picture.
inline void clickHeadingInToc(MainWindow& window, const pgr::Unit& unit, const QString& pgrid,
                              const QString& picture = QString())
{
    MasterWidget* reading = readingScreen(window);
    auto* toc = reading->leftBar()->findChild<QPushButton*>(QStringLiteral("tocButton"));
    QVERIFY(toc);
    QVERIFY(toc->isVisible());
    QTest::mouseClick(toc, Qt::LeftButton);
    QmlToc* panel = QmlToc::getInstance(&window);
    QVERIFY(panel->isVisible());
    QQuickItem* root = panel->view()->rootObject();
    QTRY_VERIFY_WITH_TIMEOUT(roadItemShown(qmlItemNamed(root, QStringLiteral("unit_") + unit.getPgrid())), 10000);
    const QString heading = QStringLiteral("headerGo_") + pgrid;
    if (!roadItemReachable(qmlItemNamed(root, heading))) {
        QQuickItem* expand = qmlItemNamed(root, QStringLiteral("collapse_") + unit.getPgrid());
        QVERIFY(roadItemShown(expand));
        const QPointF at = expand->mapToScene(QPointF(expand->width() / 2, expand->height() / 2));
        QTest::mouseClick(panel->view(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
    }
    QTRY_VERIFY_WITH_TIMEOUT(roadItemReachable(qmlItemNamed(root, heading)), 10000);
    // The entry unfolds with an animation: the heading is clicked where it comes to rest.
    QPointF at;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QQuickItem* go = qmlItemNamed(root, heading);
            const QPointF now = go->mapToScene(QPointF(go->width() / 2, go->height() / 2));
            const bool resting = now == at && roadItemReachable(go);
            at = now;
            return resting;
        }(),
        10000);
    if (!picture.isEmpty())
        keepWindowPicture(window, picture, panel->view());
    QTest::mouseClick(panel->view(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
}

// The same click, which opens that page.
inline void openHeadingFromToc(MainWindow& window, const pgr::Unit& unit, const QString& pgrid,
                               const QString& picture = QString())
{
    clickHeadingInToc(window, unit, pgrid, picture);
    if (QTest::currentTestFailed())
        return;
    QmlToc* panel = QmlToc::getInstance(&window);
    QTRY_VERIFY_WITH_TIMEOUT(readingScreen(window) && window.pageStack()->currentWidget() == readingScreen(window),
                             10000);
    PageView* view = readingScreen(window)->pageView()->pageView();
    QTRY_VERIFY_WITH_TIMEOUT(pageOnShow(view, pgrid), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(pagesDrawn(view), 10000);
}

inline ThumbnailsViewQml* thumbnailsScreen(MainWindow& window)
{
    return qobject_cast<ThumbnailsViewQml*>(window.page(PageKind::Thumbnails));
}

// The thumbnails screen on show with a rendered picture for each of the unit's spreads.
inline bool thumbnailsDrawn(MainWindow& window, int unitId)
{
    ThumbnailsViewQml* thumbnails = thumbnailsScreen(window);
    if (!thumbnails || window.pageStack()->currentWidget() != thumbnails)
        return false;
    const QList<QPair<pgr::PageInfo, pgr::PageInfo>> spreads =
        Globals::library->findChapter(unitId)->docStructure().getPagePairs();
    const QList<QQuickItem*> pictures =
        roadItemsNamed(thumbnails->view()->rootObject(), QStringLiteral("spreadPicture"));
    if (pictures.size() != spreads.size())
        return false;
    for (QQuickItem* picture : pictures) {
        if (!picture->property("source").toString().startsWith(QLatin1String("file:")) ||
            picture->property("status").toInt() != 1)
            return false;
    }
    return window.coveringCount() == 0;
}

// From the reading screen, the page view's thumbnails button: the thumbnails screen
// with every spread's picture.
inline void openThumbnails(MainWindow& window, int unitId)
{
    auto* button = readingScreen(window)->pageView()->findChild<QPushButton*>(QStringLiteral("thumbViewButton"));
    QVERIFY(button && button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(thumbnailsDrawn(window, unitId), 20000);
}

// On the thumbnails screen, a click on the spread of that index opens it on the
// reading screen.
inline void openSpreadFromThumbnails(MainWindow& window, int unitId, int index)
{
    ThumbnailsViewQml* thumbnails = thumbnailsScreen(window);
    QVERIFY(thumbnails);
    const QList<QPair<pgr::PageInfo, pgr::PageInfo>> spreads =
        Globals::library->findChapter(unitId)->docStructure().getPagePairs();
    // A frame lays the spreads out where their pictures' sizes put them.
    thumbnails->view()->grabFramebuffer();
    const QList<QQuickItem*> areas = roadItemsNamed(thumbnails->view()->rootObject(), QStringLiteral("spreadArea"));
    QCOMPARE(areas.size(), spreads.size());
    QQuickItem* area = areas.at(index);
    QTest::mouseClick(thumbnails->view(), Qt::LeftButton, Qt::NoModifier,
                      area->mapToScene(QPointF(area->width() / 2, area->height() / 2)).toPoint());
    const QString pgrid =
        spreads.at(index).first.isEmpty() ? spreads.at(index).second.pgrId() : spreads.at(index).first.pgrId();
    QTRY_VERIFY_WITH_TIMEOUT(readingScreen(window) && window.pageStack()->currentWidget() == readingScreen(window),
                             10000);
    QTRY_VERIFY_WITH_TIMEOUT(pageOnShow(readingScreen(window)->pageView()->pageView(), pgrid), 10000);
}

// ---- Signing in and the user menu -----------------------------------------------

// The sign-in form on show; else the first one made, hidden; null when none was.
// A bookshelf made anew has a bar, and a form, of its own.
inline LoginPagoraForm* signInForm()
{
    LoginPagoraForm* first = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* found = qobject_cast<LoginPagoraForm*>(widget);
        if (found && found->isVisible())
            return found;
        if (found && !first)
            first = found;
    }
    return first;
}
inline QLineEdit* signInField(const char* name)
{
    return signInForm()->findChild<QLineEdit*>(QLatin1String(name));
}
inline QPushButton* signInButton()
{
    return signInForm()->findChild<QPushButton*>(QStringLiteral("enterButton"));
}

// Types the user's e-mail and password into the form on show and presses "ACCEDI".
inline void signInThroughForm(const QString& email = QStringLiteral("mario@example.org"),
                              const QString& password = QStringLiteral("segreta"))
{
    QLineEdit* emailField = signInField("emailField");
    QLineEdit* passwordField = signInField("passwordField");
    emailField->clear();
    passwordField->clear();
    QTest::keyClicks(emailField, email);
    QTest::keyClicks(passwordField, password);
    QTest::mouseClick(signInButton(), Qt::LeftButton);
}

// The user button of a left bar (below `page`: the reading screen's, the chapters
// screen's, the bookshelf's), until the user menu shows; null when it does not.
inline FlipbarQml* openUserMenu(MainWindow& window, QWidget* page)
{
    auto* button = page->findChild<QPushButton*>(QStringLiteral("flipbarButton"));
    if (!button || !button->isVisible())
        return nullptr;
    QTest::mouseClick(button, Qt::LeftButton);
    FlipbarQml* menu = FlipbarQml::getInstance(&window);
    return menu->isVisible() ? menu : nullptr;
}

// A side panel stands beside the left bar, from just under the window's menu bar (whose
// menus it leaves whole) to the window's bottom: the fault found, or an empty text.
inline QString panelFaultUnderTheMenuBar(MainWindow& window, const QWidget* panel)
{
    const QMenuBar* menus = window.menuBar();
    const QRect place = pgr::test::rectIn(panel, &window);
    const QRect bar = menus && menus->isVisible() ? menus->geometry() : QRect();
    if (place.top() != (bar.isValid() ? bar.bottom() + 1 : 0) || !window.rect().contains(place))
        return placesText(qPrintable(panel->objectName()), place, bar);
    return {};
}

// An open side panel leaves the bottom bar of the page on show free: it ends just above
// the bar, and each button, slider and field of the bar on show takes the clicks at its
// middle. The fault found, or an empty text.
inline QString panelFaultOverTheBottomBar(MainWindow& window, const QWidget* panel, const QWidget* bar)
{
    if (!panel || !panel->isVisible())
        return QStringLiteral("no panel on show");
    if (!bar || !bar->isVisible())
        return QStringLiteral("no bottom bar on show");
    const QRect place = pgr::test::rectIn(panel, &window);
    const QRect barPlace = pgr::test::rectIn(bar, &window);
    if (place.bottom() + 1 != barPlace.top())
        return placesText("panel not down to the bottom bar", place, barPlace);
    for (QWidget* control : bar->findChildren<QWidget*>()) {
        if (!control->isVisible() || !(qobject_cast<QAbstractButton*>(control) ||
                                       qobject_cast<QAbstractSlider*>(control) || qobject_cast<QLineEdit*>(control)))
            continue;
        const QRect shown = pgr::test::rectIn(control, &window);
        QWidget* hit = window.childAt(shown.center());
        if (hit != control && !control->isAncestorOf(hit))
            return placesText(qPrintable(control->objectName() + QStringLiteral(" covered by ") +
                                         (hit ? hit->objectName() : QStringLiteral("nothing"))),
                              shown, place);
    }
    return {};
}

// The table of contents, opened from the left bar of the page on show, leaves the page's
// bottom bar free (see above); the same button closes it. The window with the panel open
// is kept as `picture`, when given.
inline void tocLeavesTheBottomBarFree(MainWindow& window, QWidget* leftBar, const QWidget* bar,
                                      const QString& picture = QString())
{
    auto* button = leftBar->findChild<QPushButton*>(QStringLiteral("tocButton"));
    QVERIFY(button && button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    QWidget* toc = QmlToc::getInstance(&window);
    QTRY_COMPARE(panelFaultOverTheBottomBar(window, toc, bar), QString());
    if (!picture.isEmpty())
        keepPicture(window.grab().toImage(), picture);
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(!toc->isVisible());
}

// ---- A stroke taken to another computer --------------------------------------------

// The one pen stroke over the pages, where it shows in the viewport; empty unless
// there is exactly one.
inline QRect onePenStroke(PageView* view)
{
    QList<PenItem*> pens;
    for (QGraphicsItem* item : view->scene()->items()) {
        if (auto* pen = dynamic_cast<PenItem*>(item))
            pens << pen;
    }
    if (pens.size() != 1)
        return {};
    return view->mapFromScene(pens.first()->mapToScene(pens.first()->path().boundingRect())).boundingRect();
}

// Tells the parent where the stroke shows, in the page's proportions: a line
// "STROKE x y w h" on the standard output (read back by reportedStroke()).
inline void reportStroke(const QRect& stroke, const QRect& page)
{
    std::printf("STROKE %.4f %.4f %.4f %.4f\n", double(stroke.left() - page.left()) / page.width(),
                double(stroke.top() - page.top()) / page.height(), double(stroke.width()) / page.width(),
                double(stroke.height()) / page.height());
    std::fflush(stdout);
}

} // namespace pgr::test
