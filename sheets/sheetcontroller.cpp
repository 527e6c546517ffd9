/*
 * Puts the items of one exercise sheet on its view and keeps hold of what it placed: graphics
 * items, hidden labels, tick boxes and the handlers of draggables. drawItems() drops the
 * bookkeeping of the drawing before, draws item by item and returns the placed graphics items to
 * the view. connectAllItems() works on the maps that drawItems() filled, so it has to come after
 * it. Later calls name a draggable by its pgrid and are passed to its handler. Tick boxes and
 * handlers get a pointer to the one SheetConfig held here, which keeps the answers in memory until
 * they are saved.
 */
#include "sheets/sheetcontroller.h"

#include "foundation/developermode.h"
#include "foundation/model.h"
#include "sheets/draggablemoves.h"
#include "sheets/draggablesolution.h"
#include "sheets/pdfconverter.h"
#include "sheets/sheetkinds.h"
#include "sheets/sheetslog.h"
#include "sheets/sheetview.h"

#include <QFile>
#include <QGraphicsProxyWidget>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QPen>
#include <QSet>

using namespace pgr;

// The view becomes the QObject parent and so deletes the controller with itself. The SheetConfig
// member parses the sheet here: its QString exception for a picture that cannot be resolved leaves
// this constructor too, and no controller exists then.
SheetController::SheetController(const QDomNode& sheet, const Unit& unit, SheetView* view, UnitConfig* known,
                                 SheetConfig::Answers answers)
    : QObject(view), sheetConfig(sheet, unit, known, answers), sheetView(view)
{
}

SheetController::~SheetController()
{
    // A save that fails here leaves the answers differing from their stored values, so the
    // destructor of sheetConfig, which runs after this body, tries once more.
    sheetConfig.saveAnswers();
    releaseDrawing();
}

// The map holds guarded pointers, and a label destroyed elsewhere is left out of the result. Keys
// are those of drawHiddenLabel(): the trigger, or a made-up key for a label without one.
QMap<QString, QLabel*> SheetController::labels() const
{
    QMap<QString, QLabel*> result;
    for (auto it = hiddenLabels.cbegin(); it != hiddenLabels.cend(); ++it) {
        if (it.value())
            result.insert(it.key(), it.value());
    }
    return result;
}

// Forgets the last drawing before a new one, and at the end of the controller. The graphics items
// themselves are not deleted here, only the references to them.
void SheetController::releaseDrawing()
{
    drawnItems.clear();
    dragSizes.clear();
    checkBoxes.clear();
    draggableProxies.clear();
    // The handlers of the last drawing go with it (their proxies went with the view's
    // items).
    solutions.clear();
    // The hidden labels are widgets of the view: those of the last drawing go, not
    // with the view. A page update may run while the view shows its children (a
    // resize on show), so they go through the event loop.
    for (const QPointer<QLabel>& label : std::as_const(hiddenLabels)) {
        if (label) {
            // The label lives on until the event loop deletes it. Without the disconnect, a
            // doResolveItem in between would show a label of the old drawing again.
            QObject::disconnect(sheetView, nullptr, label, nullptr);
            label->hide();
            label->deleteLater();
        }
    }
    hiddenLabels.clear();
    ownedTickBoxes.clear();
    // The view deleted the repainted pictures at its page update.
    repaintedItems.clear();
}

// Tells each kind once per controller: releaseDrawing() leaves warnedKinds alone, so redrawing the
// sheet does not repeat the line.
void SheetController::warnMissingRow(int kind)
{
    if (warnedKinds.contains(kind))
        return;
    warnedKinds.append(kind);
    qCInfo(lcSheets) << "sheet items of kind" << kind << "are not available yet";
}

QList<QGraphicsItem*> SheetController::drawItems(SheetView* view)
{
    sheetView = view;
    releaseDrawing();
    QGraphicsScene* scene = view->scene();
    // What the scene held before: a row that fails may have placed items already,
    // which are then found and handed to the view like the others.
    const QList<QGraphicsItem*> earlier = scene ? scene->items() : QList<QGraphicsItem*>();
    const QSet<QGraphicsItem*> before(earlier.cbegin(), earlier.cend());

    const QList<SheetItem> items = sheetConfig.getItems();
    for (int i = 0; i < items.size(); ++i) {
        const SheetItem item = items.at(i);
        QString failure;
        // An item that throws does not stop the ones after it. SheetConfig throws plain QStrings
        // (an item without an answer, for example), hence the separate handler beside
        // std::exception.
        try {
            // Items may share a pgrid (the sheet's own pictures, the sources of one drag
            // item): each is kept, so that the view takes every one off at the next update.
            if (QGraphicsItem* placed = drawItem(item, i))
                drawnItems.insert(
                    drawnItems.contains(item.pgrid) ? item.pgrid + QStringLiteral("_%1").arg(i) : item.pgrid, placed);
        } catch (const QString& error) {
            failure = error;
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        if (failure.isEmpty() || !scene)
            continue;
        qCWarning(lcSheets) << "sheet item" << item.pgrid << "of kind" << item.kind << "was not drawn:" << failure;
        const QList<QGraphicsItem*> drawn = drawnItems.values();
        const QSet<QGraphicsItem*> known(drawn.cbegin(), drawn.cend());
        int n = 0;
        for (QGraphicsItem* left : scene->items()) {
            // Only top-level items are taken, since a child goes with its parent. Those present
            // before the drawing or already recorded are skipped, so no item is listed twice.
            if (!left->parentItem() && !before.contains(left) && !known.contains(left))
                drawnItems.insert(item.pgrid + QStringLiteral("_failed_%1_%2").arg(i).arg(n++), left);
        }
    }
    if (DeveloperMode::getInstance()->isModeEnabled())
        drawTargetOutlines();
    // The values come in the order of their keys, not in the reading order of the sheet.
    return drawnItems.values();
}

// Null means that there is no graphics item to record, which is not always a failure: a hidden
// label is a widget of the view and is kept in hiddenLabels instead.
QGraphicsItem* SheetController::drawItem(const SheetItem& item, int index)
{
    if (item.kind == SheetItem::HiddenLabel) {
        drawHiddenLabel(item, index);
        return nullptr;
    }
    if (item.kind == SheetItem::Checkbox)
        return drawTickBox(item);
    // These kinds are passed over without a log line; a kind within the range that has no row in
    // the table is reported by warnMissingRow().
    if (item.kind < 0 || item.kind == 8 || item.kind > SheetItem::SwfDraggable)
        return nullptr;
    const SheetItemKinds::Row row = SheetItemKinds::row(item.kind);
    if (!row) {
        warnMissingRow(item.kind);
        return nullptr;
    }
    return row(*this, *sheetView, item, index);
}

void SheetController::drawHiddenLabel(const SheetItem& item, int index)
{
    auto* label = new QLabel(item.solution, sheetView);
    // Hidden until its trigger or the solution shows it, also when the view is shown
    // after the drawing.
    label->hide();
    label->setWordWrap(true);
    label->setFont(QFont(QStringLiteral("IBM Plex Sans")));
    connect(sheetView, &SheetView::doResetItem, label, &QLabel::hide);
    connect(sheetView, &SheetView::doResolveItem, label, &QLabel::show);
    // Every label of a hidden element carries that element's pgrid: each is found by
    // its own trigger.
    const QString trigger = item.properties.value(QStringLiteral("trigger")).toString();
    // connectItems() looks labels up by trigger. A label without one still needs a key of its own,
    // or releaseDrawing() would not find it: at index 4 with pgrid "p" it becomes "p_label_4".
    hiddenLabels.insert(trigger.isEmpty() ? item.pgrid + QStringLiteral("_label_%1").arg(index) : trigger, label);
    sheetView->moveAndSize(label, item.pos, item.size.isValid() ? item.size : QSize(0, 0));
}

// The answer is loaded before the picture is drawn, as in repaintCheckBoxes(). The box is recorded
// even when no picture came of it, so a later repaint can still draw one.
QGraphicsItem* SheetController::drawTickBox(const SheetItem& item)
{
    SheetTickBox* box = SheetTickBox::create(item, &sheetConfig);
    if (!box) {
        warnMissingRow(SheetItem::Checkbox);
        return nullptr;
    }
    ownedTickBoxes.emplace_back(box);
    box->doLoadAnswer();
    QGraphicsItem* picture = drawTickPicture(box);
    checkBoxes.insert(item.pgrid, box);
    return picture;
}

QGraphicsItem* SheetController::drawTickPicture(SheetTickBox* box)
{
    const SheetItem item = box->getItem();
    QGraphicsItem* picture = sheetView->draw(box->getCurrentIcon(), item.pos, item.size, item.pgrid, false, false);
    if (!picture)
        return nullptr;
    picture->setData(0, item.pgrid);
    // The picture is scaled evenly by its width alone: a picture 60 wide for an item that takes 30
    // on the widget gets the scale 0.5. A width of zero would divide by zero and is left unscaled.
    const double width = picture->boundingRect().width();
    if (width > 0)
        picture->setScale(sheetView->Doc2Widget(QSizeF(item.size)).width() / width);
    return picture;
}

void SheetController::drawTargetOutlines()
{
    for (const QRect& target : sheetConfig.getTargets()) {
        auto* outline = new QGraphicsRectItem(0, 0, target.width(), target.height());
        outline->setPen(QPen(Qt::red));
        // A target is a bare rectangle without a pgrid, so a fresh one serves as its key in
        // drawnItems.
        const QString key = Model::newPgrId();
        sheetView->draw(outline, target.topLeft(), target.size(), key, false);
        // An outline that did not reach a scene has no owner and is deleted at once; the others
        // are recorded and go to the view with the sheet's items.
        if (!outline->scene()) {
            delete outline;
            continue;
        }
        outline->setZValue(1180);
        outline->setVisible(true);
        drawnItems.insert(key, outline);
    }
}

void SheetController::connectAllItems()
{
    connectItems(drawnItems);
    if (!checkBoxes.isEmpty())
        repaintCheckBoxes();
    for (const auto& [pgrid, handler] : solutions)
        handler->startCheck(pgrid);
}

// A second call with the same pgrid replaces the proxy, the size and the handler, and the earlier
// handler is destroyed.
void SheetController::addSwfDraggable(const SheetItem& item, QGraphicsProxyWidget* proxy)
{
    if (!proxy)
        return;
    proxy->setProperty("pgrid", item.pgrid);
    draggableProxies.insert(item.pgrid, proxy);
    dragSizes.insert(item.pgrid, DraggableMoves::sceneRect(proxy).size().toSize());
    solutions[item.pgrid] = std::make_unique<DraggableSolution>(item, &sheetConfig, this);
}

// The pointer stays owned by the map: it is valid until the next releaseDrawing() or until
// addSwfDraggable() replaces the handler. Null for a pgrid without one.
DraggableSolution* SheetController::solution(const QString& pgrid) const
{
    const auto found = solutions.find(pgrid);
    return found == solutions.end() ? nullptr : found->second.get();
}

void SheetController::connectItems(QMap<QString, QGraphicsItem*> items)
{
    // Groups are gathered over the whole sheet first, because each box is given the complete list
    // of its group, itself included. A box without a group name gets no list.
    QMap<QString, QList<SheetTickBox*>> groups;
    for (const SheetItem& item : sheetConfig.getItems()) {
        if (item.kind == SheetItem::Checkbox) {
            const QString group = item.properties.value(QStringLiteral("group")).toString();
            if (!group.isEmpty() && checkBoxes.contains(item.pgrid))
                groups[group].append(checkBoxes.value(item.pgrid));
        } else if (item.kind == SheetItem::HiddenLabel) {
            const QString trigger = item.properties.value(QStringLiteral("trigger")).toString();
            if (trigger.isEmpty())
                continue;
            QLabel* label = hiddenLabels.value(trigger);
            // The trigger is the key of the drawn item that reveals the label. A trigger that was
            // not drawn, or is no SheetBox, leaves the label to doResolveItem alone.
            auto* box = dynamic_cast<SheetBox*>(items.value(trigger));
            if (!label || !box)
                continue;
            // The box carries the position itself, since clicked reaches scrollToY() without it.
            // The unique connection keeps one click from scrolling several times when the box is
            // connected again.
            if (item.scrollToY > 0) {
                box->setScrollToY(item.scrollToY);
                connect(box, &SheetBox::clicked, this, &SheetController::scrollToY, Qt::UniqueConnection);
            }
            connect(box, &SheetBox::clicked, label, &QLabel::show);
        }
    }
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        for (SheetTickBox* box : it.value())
            box->setTickGroup(it.value());
    }
}

// These pictures go to repaintedItems and not to drawnItems, so that the next repaint can discard
// exactly its predecessors.
void SheetController::repaintCheckBoxes()
{
    if (!sheetView)
        return;
    // Each repaint replaces the pictures of the one before.
    for (QGraphicsItem* old : std::exchange(repaintedItems, {}))
        sheetView->discardSheetItem(old);
    for (SheetTickBox* box : std::as_const(checkBoxes)) {
        const SheetItem item = box->getItem();
        box->doLoadAnswer();
        QGraphicsItem* picture = drawTickPicture(box);
        const QString text = item.properties.value(QStringLiteral("label")).toString();
        QGraphicsItem* label = box->createLabel(text);
        if (label && !text.isEmpty()) {
            sheetView->draw(label, item.pos, item.size, item.pgrid, false);
            const double width = label->boundingRect().width();
            if (width > 0)
                label->setScale(sheetView->Doc2Widget(QSizeF(item.size)).width() / width);
        }
        // A label made for an empty text was not drawn above but is recorded all the same, so the
        // next repaint hands it to discardSheetItem() too.
        for (QGraphicsItem* drawn : {label, picture}) {
            if (!drawn)
                continue;
            sheetView->removeCheckBoxes(drawn);
            repaintedItems.append(drawn);
        }
    }
}

void SheetController::cacheClean()
{
    for (const SheetItem& item : sheetConfig.getItems()) {
        if (item.kind != SheetItem::Picture ||
            item.properties.value(QStringLiteral("type")).toString() != QLatin1String("pdf"))
            continue;
        const QString file = item.properties.value(QStringLiteral("img")).toString();
        // The property may name a file outside the picture cache; the check of the place keeps
        // such a file from being deleted.
        if (QFile::exists(file) && PdfConverter::isPictureCachePlace(file))
            QFile::remove(file);
    }
}

// Works only as a slot: sender() is null in a direct call, and nothing is emitted then.
void SheetController::scrollToY()
{
    if (auto* box = qobject_cast<SheetBox*>(sender()))
        Q_EMIT doScrollToY(box->getScrollToY());
}

// Like the three slots below, does nothing for a pgrid without a handler, such as one whose
// drawing has been released.
void SheetController::restoreDraggable(QString pgrid)
{
    if (DraggableSolution* handler = solution(pgrid))
        handler->moveToStart();
}

void SheetController::verifySolution(QString pgrid)
{
    if (DraggableSolution* handler = solution(pgrid))
        handler->verifySolution();
}

void SheetController::showSolution(QString pgrid)
{
    if (DraggableSolution* handler = solution(pgrid))
        handler->showSolution();
}

void SheetController::saveDraggablePosition(QString pgrid)
{
    // The position is handled by the handler's checkSolution(); nothing is written to the database
    // from here directly.
    if (DraggableSolution* handler = solution(pgrid))
        handler->checkSolution();
}

QString SheetController::convertPdf(QString assetPath, QString pgrid)
{
    Q_UNUSED(pgrid)
    const PdfConverter::Outcome outcome = PdfConverter::run(sheetView, assetPath);
    if (outcome.failed()) {
        qCInfo(lcSheets) << outcome.fullMessage;
        qCInfo(lcSheets) << outcome.message;
    } else if (outcome.existed) {
        qCInfo(lcSheets) << "PIXMAP EXIST";
    }
    // What is returned depends on the file alone, not on the logged outcome: without one the
    // caller gets its own path back, still naming the asset it passed in.
    return outcome.file.isEmpty() ? assetPath : outcome.file;
}
