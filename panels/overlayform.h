#pragma once

#include <QSize>
#include <QString>

class QFrame;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The shape shared by the user menu's dialogs over the main window: the dialog is
// a dark translucent veil with a white box in its middle; the box starts with a
// title bar that ends in the panel close button.
namespace pgr::overlay {

// The veil on `dialog` and the white box centred in it, `boxSize` fixed (or, with
// `minimumOnly`, its minimum). Returns the box's vertical layout, whose first row
// is the title bar (`titleBar` receives its layout's frame).
QVBoxLayout* buildVeilBox(QWidget* dialog, QSize boxSize, bool minimumOnly, int margins);

// The flat 40 x 30 close button with the panel close picture.
QPushButton* closeButton(QWidget* parent);

// A push button of the dialogs: `text` in white on `colour`, grey when disabled.
QPushButton* colourButton(const QString& name, const QString& text, const QString& colour, QWidget* parent);

} // namespace pgr::overlay
