#pragma once

// What the boards' tests share: a user with the sample book installed and selected,
// its board records and its drawings, and a stroke drawn with the mouse.

#include "catalog/toolconfig.h"
#include "catalog/unit.h"
#include "catalog/volume.h"
#include "content/contentreference.h"
#include "foundation/globals.h"
#include "foundation/model.h"
#include "library/library.h"
#include "maps/whiteboardsview.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/testsupport.h"
#include "userdata/annotation.h"
#include "userdata/blackboard.h"

#include <QImage>
#include <QPointF>
#include <QTest>

#include <memory>

namespace pgr::test {

class BoardFixture
{
public:
    BoardFixture()
    {
        ok = user.opened() && installSampleBook(&volume);
        units = volume.getUnits();
        library = std::make_unique<Library>();
        library->generateBooks();
        Globals::library = library.get();
        ContentReference::getInstance().setSelectedBook(volume.getIsbn());
        Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
    }
    ~BoardFixture()
    {
        Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
        Globals::library = nullptr;
        ContentReference::getInstance().setSelectedBook(QString());
    }
    BoardFixture(const BoardFixture&) = delete;
    BoardFixture& operator=(const BoardFixture&) = delete;

    // The live board records of the book, in page order.
    QList<Blackboard> boards() const { return Blackboard().findByIsbn(volume.getIsbn()); }
    QStringList boardIds() const
    {
        QStringList ids;
        for (const Blackboard& board : boards())
            ids << board.getPgrId();
        return ids;
    }
    // Stores `count` more board pages.
    bool addBoards(int count) const
    {
        for (int i = 0; i < count; ++i) {
            Blackboard board;
            board.setVolumeIsbn(volume.getIsbn());
            board.setPgrId(Model::newPgrId());
            if (!board.save())
                return false;
        }
        return true;
    }
    // A stored stroke of the book on the page `ref`, through the document points, in
    // the first colour of the book's pen.
    Annotation storeStroke(const QString& ref, const QList<QPointF>& points,
                           const QString& colour = QStringLiteral("ff0000")) const
    {
        Annotation record;
        record.setPgrId(Model::newPgrId());
        record.setAnnotationType(QStringLiteral("pen"));
        record.setVolumeIsbn(volume.getIsbn());
        record.setUnitPgrId(units.first().getPgrid());
        record.setRef(ref);
        record.setPoints(points);
        record.setColor(colour);
        record.setLineType(QStringLiteral("smooth"));
        record.save();
        return record;
    }
    // The stored annotations of the page `ref`, deleted ones too.
    static QList<Annotation> drawingsOf(const QString& ref)
    {
        return Annotation().findAll(QStringLiteral("ZREF=:REF"), {{QStringLiteral(":REF"), ref}});
    }
    // Picks the book's pen.
    void pickPen() const
    {
        const QList<ToolConfig> pens = ToolConfig().findByVolumeIdName(volume.getId(), QStringLiteral("pen"));
        if (!pens.isEmpty())
            Globals::getInstance()->setCurrentTool(pens.first());
        else
            Globals::getInstance()->setCurrentTool(QStringLiteral("pen"));
    }

    TempUser user;
    Volume volume;
    QList<Unit> units;
    std::unique_ptr<Library> library;
    bool ok = false;
};

// A drag with the mouse over the view's viewport, through the points.
inline void dragOver(QWidget* viewport, const QList<QPoint>& points)
{
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, points.first());
    for (const QPoint& point : points.mid(1))
        QTest::mouseMove(viewport, point);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, points.last());
}

// The share of the picture's pixels inside `area` that are close to `colour`.
inline double shareOfColour(const QImage& picture, const QRect& area, QColor colour)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const QRect inside = area.intersected(image.rect());
    qint64 hits = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) < 40 && std::abs(pixel.green() - colour.green()) < 40 &&
                std::abs(pixel.blue() - colour.blue()) < 40)
                ++hits;
        }
    }
    return inside.isEmpty() ? 0 : double(hits) / (qint64(inside.width()) * inside.height());
}

} // namespace pgr::test
