#pragma once

// Steps of the roads through the real program that reach the reading screen: open
// a unit of a book from the bookshelf and its chapters page, find a page item of a
// type among those drawn, click it where it shows with the selection tool.

#include "catalog/unit.h"
#include "catalog/volume.h"
#include "foundation/globals.h"
#include "pageview/pageview.h"
#include "pageview/pageviewwidget.h"
#include "panels/chaptersviewqml.h"
#include "reader/masterwidget.h"
#include "rightbar/rightbarwidget.h"
#include "rightbar/toolswidget.h"
#include "shell/mainwindow.h"
#include "shell/qmlbookshelf.h"
#include "tests/support/qmlitems.h"
#include "tests/support/samplebookinstall.h"

#include <QGraphicsItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QListWidget>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QStackedWidget>
#include <QTest>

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

// The pages on show are drawn for the view's present size (white before).
inline bool pagesDrawn(PageView* view)
{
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

// The book's card on the shelf, until its chapters page is on show.
inline void openChaptersFromShelf(MainWindow& window, const QString& isbn)
{
    auto* shelf = qobject_cast<QmlBookshelf*>(window.page(PageKind::Bookshelf));
    QVERIFY(shelf);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString bookName = QStringLiteral("book_") + isbn;
    QTRY_VERIFY_WITH_TIMEOUT(roadItemShown(qmlItemNamed(shelf->view()->rootObject(), bookName)), 10000);
    QQuickItem* card = qmlItemNamed(shelf->view()->rootObject(), bookName);
    QTest::mouseClick(shelf->view(), Qt::LeftButton, Qt::NoModifier,
                      card->mapToScene(QPointF(card->width() / 4, card->height() / 2)).toPoint());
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

} // namespace pgr::test
