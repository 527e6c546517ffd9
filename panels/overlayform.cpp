/*
 * Builds the widgets that dialogs over the main window have in common: a veil with a centred box,
 * and two ready-styled buttons. A caller starts with buildVeilBox and adds its rows to the layout
 * that comes back; the buttons are made but not placed, so the caller adds them to a layout. What
 * is made here has a Qt parent, which owns it.
 */
#include "panels/overlayform.h"

#include <QFrame>
#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace pgr::overlay {

QVBoxLayout* buildVeilBox(QWidget* dialog, QSize boxSize, bool minimumOnly, int margins)
{
    dialog->setWindowTitle(QStringLiteral("Form"));
    // A subclass of QWidget paints its style sheet background only with this attribute; without it
    // the veil would not be drawn.
    dialog->setAttribute(Qt::WA_StyledBackground);
    dialog->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Alpha 153 of 255 is 60 % black. With no selector the rule also reaches child widgets, so the
    // main frame and the box each set a background of their own.
    dialog->setStyleSheet(QStringLiteral("background-color: rgba(0,0,0,153);"));

    auto* outer = new QGridLayout(dialog);
    outer->setObjectName(QStringLiteral("gridLayout"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* mainFrame = new QFrame(dialog);
    mainFrame->setObjectName(QStringLiteral("mainFrame"));
    mainFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The veil shows through the frame around the box.
    mainFrame->setStyleSheet(QStringLiteral("#mainFrame { background: transparent; }"));
    outer->addWidget(mainFrame);
    auto* centre = new QGridLayout(mainFrame);
    centre->setObjectName(QStringLiteral("gridLayout_2"));
    centre->setSpacing(0);
    centre->setContentsMargins(0, 0, 0, 0);

    auto* box = new QFrame(mainFrame);
    box->setObjectName(QStringLiteral("verticalFrame"));
    if (minimumOnly)
        box->setMinimumSize(boxSize);
    else
        box->setFixedSize(boxSize);
    box->setStyleSheet(QStringLiteral("color: #959595; background-color: white;"));
    centre->addWidget(box, 0, 0, Qt::AlignCenter);
    auto* column = new QVBoxLayout(box);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(0);
    column->setContentsMargins(margins, margins, margins, margins);
    return column;
}

QPushButton* closeButton(QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("closeButton"));
    button->setFixedSize(40, 30);
    button->setFlat(true);
    button->setIconSize(QSize(40, 30));
    // In a QDialog push buttons are auto-default, and Enter could press this one and close the
    // dialog.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; margin: 0px; image: url(:/icons/Close_panel.png); }"
                                         "QPushButton:hover { image: url(:/icons/Close_panel_over.png); }"));
    return button;
}

QPushButton* colourButton(const QString& name, const QString& text, const QString& colour, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    // The %1 takes the colour, for example #2ECC71; the :disabled rule is more specific and wins
    // while the button is disabled.
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; background-color: %1; }"
                                         "QPushButton:disabled { background-color: #d7d7d7; }")
                              .arg(colour));
    return button;
}

} // namespace pgr::overlay
