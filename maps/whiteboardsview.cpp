/*
 * Shows a volume's board as a document whose pages come from its board records. Changes are
 * written to the records first, and the document is then built again from them. Opening, adding
 * and removing all go through doOpenBlackboard(), which ends on the last page, so a caller that
 * wants another page goes there afterwards. Adding and removing find their unit through the
 * document on show and the stored volume, so a board must have been opened before.
 */
#include "maps/whiteboardsview.h"

#include "maps/mapslog.h"
#include "userdata/annotation.h"
#include "userdata/blackboard.h"

#include <QDebug>
#include <QScrollBar>

#include <algorithm>

namespace {

constexpr int kBoardWidth = 800;
constexpr int kBoardHeight = 600;

// A new page of the volume's board, stored at once.
void appendBoardPage(const QString& isbn)
{
    pgr::Blackboard board;
    board.setVolumeIsbn(isbn);
    board.setPgrId(pgr::Model::newPgrId());
    if (!board.save())
        qCWarning(pgr::lcMaps) << "board page not stored for the volume" << isbn;
}

} // namespace

WhiteBoardsView::WhiteBoardsView(QWidget* parent) : ToolsView(parent) {}

WhiteBoardsView::~WhiteBoardsView() = default;

void WhiteBoardsView::openBlackboard(const pgr::Unit& unit)
{
    m_volume = pgr::Volume().findById(unit.getVolumeId());
    m_unit = unit;
    QList<pgr::Blackboard> boards = pgr::Blackboard().findByIsbn(m_volume.getIsbn());
    // The second query only refreshes the count for the log line below: doOpenBlackboard() reads
    // the records for itself.
    if (boards.isEmpty()) {
        appendBoardPage(unit.getVolumeIsbn());
        boards = pgr::Blackboard().findByIsbn(m_volume.getIsbn());
    }
    resize(kBoardWidth, kBoardHeight);
    setFrameRect(QRect(0, 0, kBoardWidth, kBoardHeight));
    qCInfo(pgr::lcMaps) << "###### DASHBOARD TYPE: " << m_volume.getIsbn() << boards.size();
    doOpenBlackboard(unit);
    setPagePresentationMode(DOCSinglePage);
    setPageViewMode(DOCFitWidth);
    setBackgroundColor(128, 128, 128);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    goToPhys(1);
}

void WhiteBoardsView::openBlackboard(int volumeId)
{
    const QList<pgr::Unit> units = pgr::Volume().findById(volumeId).getUnits();
    if (units.isEmpty()) {
        qCWarning(pgr::lcMaps) << "no board: the volume" << volumeId << "has no unit";
        return;
    }
    openBlackboard(units.first());
}

void WhiteBoardsView::doOpenBlackboard(const pgr::Unit& unit)
{
    QList<QString> pages;
    for (const pgr::Blackboard& board : pgr::Blackboard().findByIsbn(unit.getVolumeIsbn()))
        pages.append(board.getPgrId());
    // An empty list is opened too, as a document without pages, and then no page is gone to.
    openDocument(pgr::DocStructure(unit.getPgrid(), pages));
    // The page numbers run from 1, so the last page's number is the page count.
    if (!pages.isEmpty())
        goToPhys(int(pages.size()));
}

int WhiteBoardsView::pageCount() const
{
    return int(getDocStructure().getPages().size());
}

pgr::Unit WhiteBoardsView::boardUnit() const
{
    return pgr::Unit().findByPgrIdAndVolumeISBN(getDocStructure().getUnitPgrId(), m_volume.getIsbn());
}

void WhiteBoardsView::addBlackboard()
{
    const pgr::Unit unit = boardUnit();
    appendBoardPage(unit.getVolumeIsbn());
    doOpenBlackboard(unit);
}

void WhiteBoardsView::removeBlackboard()
{
    // Read before the rebuild, which moves the view to the last page.
    const int position = getPage().sourcePageNumber();
    const pgr::Unit unit = boardUnit();
    pgr::Blackboard board = pgr::Blackboard().findByPgrId(getPage().pgrId());
    // A record deleted meanwhile is no page of the board any more: nothing of it or of
    // its drawings is touched.
    if (board.getRecStatus() == QLatin1String("D"))
        throw QStringLiteral("Not found");
    // A drawing that cannot be deleted is logged, and the removal goes on with the others and the
    // page.
    for (pgr::Annotation annotation : pgr::Annotation().findByRefAndIsbn(board.getPgrId(), m_volume.getIsbn())) {
        if (annotation.getRecStatus() != QLatin1String("D") && !annotation.remove())
            qCWarning(pgr::lcMaps) << "board drawing not deleted:" << annotation.getPgrId();
    }
    if (!board.remove())
        qCWarning(pgr::lcMaps) << "board page not deleted:" << board.getPgrId();
    doOpenBlackboard(unit);
    // With three pages, removing page 2 gives min(2, 2) = 2, the former page 3; removing page 3
    // gives min(3, 2) = 2, the new last page.
    goToPhys(std::min(position, pageCount()));
}
