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
    anchor = point;
    label->setText(QStringLiteral("x=\"%1\" y=\"%2\"").arg(point.x()).arg(point.y()));
    dialog->show();
    dialog->raise();
}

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
    dialog = nullptr;
    label = nullptr;
}

} // namespace pgr
