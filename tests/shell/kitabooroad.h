#pragma once

// Steps of the roads through the real program that read the Kitaboo sample book:
// its card and its first unit's tile open the Kitaboo page, whose page app (the
// stand-in page of tests/data/webapps/kitaboo) shows the pages the program serves;
// the pen draws on the page view over them.

#include "annotation/penitem.h"
#include "foundation/globals.h"
#include "kitaboo/kitaboopagewidget.h"
#include "kitaboo/pagoragraphicsview.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/library.h"
#include "panels/chaptersviewqml.h"
#include "shell/mainwindow.h"
#include "shell/qmlbookshelf.h"
#include "tests/support/webpagecalls.h"
#include "tests/shell/readingroad.h"
#include "tests/support/qmlitems.h"
#include "tests/support/samplebookinstall.h"

#include <QFile>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>

namespace pgr::test {

// The first heading of a page file, as the book wrote it.
inline QString kitabooHeadingOf(const QString& pageFile)
{
    QFile file(pageFile);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("<h1>([^<]*)</h1>")).match(QString::fromUtf8(file.readAll()));
    return match.captured(1);
}

// The Kitaboo page of `window` on the sample book's first unit.
class KitabooOnScreen
{
public:
    explicit KitabooOnScreen(MainWindow& window) : m_window(window) {}

    KitabooPageWidget* page() const { return qobject_cast<KitabooPageWidget*>(m_window.page(PageKind::Kitaboo)); }
    Chapter* firstUnit() const
    {
        Book* book = Globals::library->getBook(KitabooSampleFacts::isbn());
        return book ? book->chapters().value(0) : nullptr;
    }

    // The shelf's card of the book (when the shelf is on show), then the unit's tile
    // on its chapters page.
    void openFirstUnit() const
    {
        openChaptersFromShelf(m_window, KitabooSampleFacts::isbn());
        if (QTest::currentTestFailed())
            return;
        auto* chapters = qobject_cast<ChaptersViewQml*>(m_window.page(PageKind::Chapters));
        const QString tile = QStringLiteral("tile_%1Area").arg(firstUnit()->unitID());
        QTRY_VERIFY_WITH_TIMEOUT(roadItemShown(qmlItemNamed(chapters->view()->rootObject(), tile)), 10000);
        QQuickItem* item = qmlItemNamed(chapters->view()->rootObject(), tile);
        QTest::mouseClick(chapters->view(), Qt::LeftButton, Qt::NoModifier,
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(page() && m_window.pageStack()->currentWidget() == page(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(page()->currentPage(), 10000);
    }

    // The file of the unit's page of that number.
    QString pageFile(int number) const
    {
        return QStringLiteral("%1/page%2.xhtml")
            .arg(firstUnit()->documentAbsolutePath(true).first)
            .arg(number, 4, 10, QLatin1Char('0'));
    }

    // The page app of the page on show holds the page of that number (its heading).
    void waitForPage(int number) const
    {
        const QString heading = kitabooHeadingOf(pageFile(number));
        QVERIFY(!heading.isEmpty());
        const QString script = QStringLiteral("(function(){var f=document.querySelector('iframe');"
                                              "return f&&f.contentDocument&&f.contentDocument.querySelector('h1')?"
                                              "f.contentDocument.querySelector('h1').textContent:''})()");
        QTRY_COMPARE_WITH_TIMEOUT(runScript(page()->currentPage()->webPage, script).toString(), heading, 20000);
    }

    // The view shows the page's blue header band, not a blank page.
    bool inked() const
    {
        const QImage image = page()->graphicsView()->viewport()->grab().toImage();
        int blue = 0;
        for (int y = 0; y < image.height() / 4; y += 4) {
            for (int x = 0; x < image.width(); x += 8) {
                const QColor c = image.pixelColor(x, y);
                blue += c.blue() > 150 && c.red() < 80 ? 1 : 0;
            }
        }
        return blue > 50;
    }

    QList<PenItem*> strokes() const
    {
        QList<PenItem*> pens;
        for (QGraphicsItem* item : page()->graphicsScene()->items()) {
            if (auto* pen = dynamic_cast<PenItem*>(item))
                pens << pen;
        }
        return pens;
    }

    // A zig-zag across the left page, in the page view's viewport.
    QList<QPoint> strokePath() const
    {
        const QRect area = page()->graphicsView()->viewport()->rect();
        return {{area.width() * 30 / 100, area.height() / 2},
                {area.width() * 34 / 100, area.height() * 55 / 100},
                {area.width() * 38 / 100, area.height() / 2},
                {area.width() * 42 / 100, area.height() * 55 / 100}};
    }

    // The pen, from the right bar's palette, draws strokePath().
    void drawStroke() const
    {
        pickToolFromBar(page()->rightBarWidget(), QStringLiteral("MATITA"), QStringLiteral("pen"));
        if (QTest::currentTestFailed())
            return;
        strokeThrough(strokePath());
    }

    // A drag with the left button through points of the page view's viewport.
    void strokeThrough(const QList<QPoint>& stroke) const
    {
        QWidget* viewport = page()->graphicsView()->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, stroke.first());
        for (const QPoint& point : stroke.mid(1)) {
            QMouseEvent move(QEvent::MouseMove, point, viewport->mapToGlobal(point), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &move);
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, stroke.last());
    }

private:
    MainWindow& m_window;
};

} // namespace pgr::test
