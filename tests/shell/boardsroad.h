#pragma once

// Steps of the roads through the real program that reach the boards: the chapters
// screen's board button, the boards page's board and a pen stroke drawn on it.

#include "annotation/penitem.h"
#include "maps/boardsviewwidget.h"
#include "maps/boardswidget.h"
#include "maps/whiteboardsview.h"
#include "panels/chaptersviewqml.h"
#include "panels/leftbarwidget.h"
#include "shell/mainwindow.h"
#include "tests/shell/readingroad.h"

#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

namespace pgr::test {

// The strokes drawn on a board view.
inline QList<PenItem*> boardStrokes(WhiteBoardsView* view)
{
    QList<PenItem*> pens;
    for (QGraphicsItem* item : view->getItems()) {
        if (auto* pen = dynamic_cast<PenItem*>(item))
            pens << pen;
    }
    return pens;
}

// The zig-zag of a board stroke, in the board view's viewport.
inline QList<QPoint> boardStrokePath(WhiteBoardsView* view)
{
    const QRect area = view->viewport()->rect();
    QList<QPoint> points;
    for (int i = 0; i <= 8; ++i)
        points << QPoint(area.width() / 4 + i * area.width() / 16, area.height() / 3 + (i % 2) * 40);
    return points;
}

// The boards page of `window`.
class BoardsOnScreen
{
public:
    explicit BoardsOnScreen(MainWindow& window) : m_window(window) {}

    ChaptersViewQml* chapters() const { return qobject_cast<ChaptersViewQml*>(m_window.page(PageKind::Chapters)); }
    BoardsWidget* page() const { return qobject_cast<BoardsWidget*>(m_window.page(PageKind::Boards)); }
    WhiteBoardsView* view() const { return page() ? page()->boardWindow()->boardView() : nullptr; }

    // From the chapters screen, its left bar's board button.
    void open() const
    {
        auto* button = chapters()->leftBar()->findChild<QPushButton*>(QStringLiteral("blackboardButton"));
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(page() && m_window.pageStack()->currentWidget() == page(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(view() && view()->isVisible(), 10000);
    }

    // The pen, picked from the page's right bar, draws the board stroke.
    void drawStroke() const
    {
        pickToolFromBar(page()->rightBar(), QStringLiteral("MATITA"), QStringLiteral("pen"));
        if (QTest::currentTestFailed())
            return;
        dragThrough(view()->viewport(), boardStrokePath(view()));
    }

    // The page's back button, to the chapters screen.
    void back() const
    {
        auto* button = page()->leftBar()->findChild<QPushButton*>(QStringLiteral("backButton"));
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(chapters() && m_window.pageStack()->currentWidget() == chapters(), 10000);
        QTRY_VERIFY(!page());
    }

private:
    MainWindow& m_window;
};

} // namespace pgr::test
