/*
 * Shows the page coordinates of a press as attribute text, either in one shared floating dialog or
 * in a label laid over a host widget. The dialog path keeps state: a press sets the anchor and
 * builds the dialog if there is none, later updates measure from that anchor, and closing clears
 * both pointers. The label path keeps nothing here and finds its label again by object name. In
 * DVD mode neither path shows anything.
 */
#include "pageview/localsync.h"

#include "foundation/globals.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

namespace pgr {

static localSync* localSyncInstance = nullptr;

static void localSyncRelease()
{
    delete localSyncInstance;
    localSyncInstance = nullptr;
}

localSync* localSync::getInstance()
{
    if (!localSyncInstance) {
        localSyncInstance = new localSync();
        // Gone with the application object, while widgets may still be destroyed.
        qAddPostRoutine(localSyncRelease);
    }
    return localSyncInstance;
}

localSync::localSync()
{
    setAttribute(Qt::WA_MouseTracking);
}

localSync::~localSync()
{
    // The guarded pointer is already null if the dialog's parent window destroyed it first, so it
    // is not deleted twice.
    if (dialog)
        dialog->deleteLater();
}

QString localSync::coordinatesText() const
{
    return label ? label->text() : QString();
}

void localSync::on_localShowNote(QPoint point)
{
    if (Globals::dvdMode)
        return;
    if (!dialog) {
        dialog = new QDialog(QApplication::activeWindow());
        dialog->setFixedSize(200, 100);
        auto* layout = new QVBoxLayout;
        label = new QLabel(dialog);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setWordWrap(true);
        layout->addWidget(label);
        dialog->setLayout(layout);
        dialog->show();
        connect(dialog, &QDialog::finished, this, &localSync::on_noteClosed);
    }
    // Set at each press, also when the dialog is already open, because on_localUpdateNote measures
    // the drag from here.
    anchor = point;
    label->setText(pointText(point));
    dialog->show();
    dialog->raise();
}

QString localSync::pointText(QPoint point)
{
    return QStringLiteral("x=\"%1\" y=\"%2\"").arg(point.x()).arg(point.y());
}

QLabel* localSync::noteOver(const QWidget* host)
{
    return host ? host->findChild<QLabel*>(QStringLiteral("coordinatesNote"), Qt::FindDirectChildrenOnly) : nullptr;
}

void localSync::showNoteOver(QWidget* host, QPoint place, QPoint point)
{
    if (Globals::dvdMode || !host)
        return;
    QLabel* note = noteOver(host);
    if (!note) {
        note = new QLabel(host);
        note->setObjectName(QStringLiteral("coordinatesNote"));
        note->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Shown at a press, it must leave the focus where the press put it.
        note->setFocusPolicy(Qt::NoFocus);
        note->setMargin(6);
        note->setStyleSheet(QStringLiteral("QLabel { background-color: #ffffe0; color: #202020; "
                                           "border: 1px solid #808080; }"));
    }
    note->setText(pointText(point));
    // Must come before the move: the bounds below use the note's new width and height.
    note->adjustSize();
    // Beside the press, inside the host.
    const QPoint at = place + QPoint(12, 12);
    // In a host 300 wide, a note 90 wide for a press at x 250 would start at 262 and is held at
    // 210. A note larger than its host starts at 0, which the inner qMax ensures.
    note->move(qBound(0, at.x(), qMax(0, host->width() - note->width())),
               qBound(0, at.y(), qMax(0, host->height() - note->height())));
    note->show();
    note->raise();
}

// A press at (100, 50) followed by a drag to (160, 90) gives width 60 and height 40; dragging left
// or up gives negative values. Without an open dialog there is nothing to update.
void localSync::on_localUpdateNote(QPoint point)
{
    if (!dialog)
        return;
    label->setText(QStringLiteral("x=\"%1\" y=\"%2\"\nwidth=\"%3\" height=\"%4\"\n")
                       .arg(anchor.x())
                       .arg(anchor.y())
                       .arg(point.x() - anchor.x())
                       .arg(point.y() - anchor.y()));
    dialog->raise();
}

void localSync::on_noteClosed(int)
{
    // A finished dialog is forgotten (and goes); the next press makes a new one.
    if (dialog)
        dialog->deleteLater();
    // deleteLater only queues the deletion, so the guarded pointers would stay set until the event
    // loop runs. Clearing them at once makes a press in between build a new dialog.
    dialog = nullptr;
    label = nullptr;
}

} // namespace pgr
