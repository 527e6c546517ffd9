#pragma once

#include <QWidget>

#include <functional>

// The left bar as the bookshelf page uses it: the bar's widget at the page's left
// edge, its sign-in reminder and the closing of its panels. The left bar of the
// navigation panels takes this place; until it does, the bar is a plain 50-px
// strip whose calls are only logged.
class BookshelfLeftBar : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    // Shows the bar's sign-in reminder.
    virtual void showLoginReminder();
    // Unchecks the bar's buttons and hides its side panels.
    virtual void closeAll();
    // The sign-in reminder the bar shows over the page beside it; null when it has none.
    virtual QWidget* loginReminder() const { return nullptr; }

    // How the page makes its bar (with the page as parent); tests record the calls.
    using Factory = std::function<BookshelfLeftBar*(QWidget* parent)>;
    static void setFactory(Factory factory);
    static BookshelfLeftBar* create(QWidget* parent);
};
