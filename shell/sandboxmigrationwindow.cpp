#include "shell/sandboxmigrationwindow.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

SandboxMigrationWindow::SandboxMigrationWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SandboxMigrationWindow"));
    resize(480, 160);
    setStyleSheet(QStringLiteral("background-color:#EEEEEE;"));
    setWindowTitle(QStringLiteral("Migrazione di PagoraX"));

    // The frame covers the window; the window grows when the fonts Qt substitutes
    // for the program's need more room than 480 x 160, so that no text is cut.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("verticalFrame"));
    outer->addWidget(frame);
    auto* layout = new QVBoxLayout(frame);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    auto* label = new QLabel(frame);
    label->setObjectName(QStringLiteral("label"));
    label->setLineWidth(0);
    label->setTextFormat(Qt::AutoText);
    label->setAlignment(Qt::AlignCenter);
    label->setText(QStringLiteral(
        "<html><head/><body><p><span style=\" font-size:18pt; font-weight:600;\">Stiamo riconfigurando il tuo account "
        "PagoraX</span></p><p><br/>(L'operazione potrebbe richiedere qualche minuto)</p></body></html>"));
    layout->addWidget(label);
    resize(sizeHint().expandedTo(QSize(480, 160)));
}
