/*
 * Keeps the tick, icon path and stored answer of a tick box in step. The stored state is a text,
 * "Y" or empty, and a flag: "U" after a change, "OK" or "KO" after a correction, "S" for a shown
 * solution. doLoadAnswer() reads tick and colour back from it, while saving, resetting and
 * resolving write it. Resolving has to wait for the group: doResolveItem() does nothing until
 * setGroup() runs on a member that has a solution.
 */
#include "sheetitems/sheetsvgcheckbox.h"

#include "sheets/sheetconfig.h"

#include <QCoreApplication>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QSvgRenderer>

using namespace pgr;

namespace {
const QString kCheckboxEmptyIcon = QStringLiteral(":/icons/Checkbox_empty.svg");

// The icons are the program's own resources: each is read once and its renderer
// shared by every box and label that shows it.
QSvgRenderer* iconRenderer(const QString& file)
{
    static QHash<QString, QPointer<QSvgRenderer>> renderers;
    // The reference lets the assignment below fill the table itself. The application owns the
    // renderers, and a QPointer turns null when its renderer is deleted, so a later call builds a
    // new one.
    QPointer<QSvgRenderer>& renderer = renderers[file];
    if (!renderer)
        renderer = new QSvgRenderer(file, QCoreApplication::instance());
    return renderer;
}
} // namespace

SheetSvgCheckbox::SheetSvgCheckbox(const SheetItem& item, SheetConfig* config, QGraphicsItem* parent)
    : QGraphicsSvgItem(parent), sheetConf(config), sheetItem(item)
{
    setSharedRenderer(iconRenderer(kCheckboxEmptyIcon));
    const QString flags = sheetConf->getAnswerFlag(sheetItem);
    if (flags == QLatin1String("verified")) {
        // The word "verified" is replaced by "U" before the stored text is judged again, so an
        // unticked box ends as "U" and a ticked one as "OK" or "KO".
        sheetConf->setAnswerFlag(sheetItem, QStringLiteral("U"));
        doCorrectItem();
    } else if (flags == QLatin1String("solved")) {
        // No box is solvable before its group is set: the solution is shown once
        // setGroup() makes the box solvable; a box that never becomes solvable
        // stays "U" with its stored tick.
        sheetConf->setAnswerFlag(sheetItem, QStringLiteral("U"));
        restoredSolved = true;
    }
}

// Reads `ticked`, so callers set that first. A ticked box with "green" gives
// ":/icons/Checkbox_checked_green.svg"; an unticked one gives the empty box whatever the colour.
void SheetSvgCheckbox::setIcon(const QString& colour)
{
    currentIcon = ticked ? QStringLiteral(":/icons/Checkbox_checked_%1.svg").arg(colour) : kCheckboxEmptyIcon;
}

void SheetSvgCheckbox::saveState()
{
    doSaveAnswer(!ticked);
}

void SheetSvgCheckbox::doLoadAnswer()
{
    ticked = sheetConf->getAnswerText(sheetItem) == QLatin1String("Y");
    const QString flags = sheetConf->getAnswerFlag(sheetItem);
    QString colour = QStringLiteral("black");
    if (flags == QLatin1String("OK"))
        colour = QStringLiteral("green");
    else if (flags == QLatin1String("KO"))
        colour = QStringLiteral("red");
    else if (flags == QLatin1String("S"))
        colour = QStringLiteral("blue");
    setIcon(colour);
}

void SheetSvgCheckbox::doSaveAnswer(bool tick)
{
    ticked = tick;
    setIcon(QStringLiteral("black"));
    // A correction or shown solution belonged to the earlier tick, so the flag goes back to "U".
    sheetConf->setAnswerFlag(sheetItem, QStringLiteral("U"));
    sheetConf->setAnswerText(sheetItem, tick ? QStringLiteral("Y") : QString(), QString());
    if (!tick)
        return;
    // One tick at a time in a group: the member ticked before is cleared, whatever
    // its state; unticked members are left alone.
    for (SheetSvgCheckbox* other : std::as_const(group)) {
        // The group may hold this box too, and resetting it here would wipe the tick just stored.
        if (other != this && other->ticked)
            other->doResetItem();
    }
}

void SheetSvgCheckbox::doResetItem()
{
    ticked = false;
    sheetConf->setAnswerFlag(sheetItem, QStringLiteral("U"));
    sheetConf->setAnswerText(sheetItem, QString(), QString());
    setIcon(QStringLiteral("black"));
}

void SheetSvgCheckbox::doCorrectItem()
{
    // Judges the stored text, not `ticked`, which lets the constructor call this before
    // doLoadAnswer() has run.
    const QString answer = sheetConf->getAnswerText(sheetItem);
    const QString flags = sheetConf->getAnswerFlag(sheetItem);
    if (answer != QLatin1String("Y")) {
        // An unticked box is not marked, even if its solution is "true": its stored flag stays as
        // it was.
        ticked = false;
        // An empty box of a shown solution stays part of it.
        if (flags == QLatin1String("S"))
            setIcon(QStringLiteral("black"));
        return;
    }
    ticked = true;
    const bool right = sheetItem.solution == QLatin1String("true");
    sheetConf->setAnswerFlag(sheetItem, right ? QStringLiteral("OK") : QStringLiteral("KO"));
    setIcon(right ? QStringLiteral("green") : QStringLiteral("red"));
}

void SheetSvgCheckbox::doResolveItem()
{
    if (!solvable)
        return;
    // Clears the old tick and mark first; the lines below then store this box's own part of the
    // solution. With "true" it becomes "Y" and a blue tick, otherwise an empty box, and both get
    // the flag "S". Other members are not touched.
    doResetItem();
    ticked = sheetItem.solution == QLatin1String("true");
    setIcon(QStringLiteral("blue"));
    sheetConf->setAnswerFlag(sheetItem, QStringLiteral("S"));
    sheetConf->setAnswerText(sheetItem, ticked ? QStringLiteral("Y") : QString(), QString());
}

void SheetSvgCheckbox::setGroup(QList<SheetSvgCheckbox*> members)
{
    group = members;
    // One member with a correct value makes the whole group solvable.
    if (sheetItem.solution.isEmpty())
        return;
    // Members without a value of their own become solvable too. A member waiting with a restored
    // solution shows it during this loop, which works before its own group is set because
    // resolving does not use the group.
    for (SheetSvgCheckbox* member : std::as_const(group))
        member->makeSolvable();
}

void SheetSvgCheckbox::setTickGroup(const QList<pgr::SheetTickBox*>& members)
{
    QList<SheetSvgCheckbox*> boxes;
    for (pgr::SheetTickBox* member : members) {
        // Tick boxes of another class, and null entries, fail the cast and are left out.
        if (auto* box = dynamic_cast<SheetSvgCheckbox*>(member))
            boxes.append(box);
    }
    setGroup(boxes);
}

QGraphicsItem* SheetSvgCheckbox::createLabel(const QString& text) const
{
    auto* label = new TickableItemLabel(text);
    if (!text.isEmpty())
        label->loadIcon(QStringLiteral("label"));
    return label;
}

void SheetSvgCheckbox::makeSolvable()
{
    solvable = true;
    if (restoredSolved) {
        // Cleared so that setting the group again does not resolve the box a second time over a
        // newer answer.
        restoredSolved = false;
        doResolveItem();
    }
}

TickableItemLabel::TickableItemLabel(QString labelText, QGraphicsItem* parent)
    : QGraphicsSvgItem(parent), text(std::move(labelText))
{
    setSharedRenderer(iconRenderer(kCheckboxEmptyIcon));
}

void TickableItemLabel::loadIcon(const QString& name)
{
    setSharedRenderer(iconRenderer(QStringLiteral(":/icons/checkbox_%1.svg").arg(name)));
    update();
}

void TickableItemLabel::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    QFont font = painter->font();
    font.setPixelSize(25);
    painter->setFont(font);
    // The text goes first and the picture is painted over it, so it shows only where the loaded
    // icon is transparent.
    painter->drawText(boundingRect(), Qt::AlignCenter, text);
    QGraphicsSvgItem::paint(painter, option, widget);
}
