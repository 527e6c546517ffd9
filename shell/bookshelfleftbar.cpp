/*
 * Builds the bar through the factory last given to setFactory(), or as a plain grey widget when
 * that is empty; bars already made are not replaced.
 */
#include "shell/bookshelfleftbar.h"

#include "shell/shelllog.h"

#include <QDebug>

namespace {
BookshelfLeftBar::Factory& leftBarFactory()
{
    static BookshelfLeftBar::Factory factory;
    return factory;
}
} // namespace

void BookshelfLeftBar::showLoginReminder()
{
    qCDebug(lcShell) << "left bar: sign-in reminder not available yet";
}

void BookshelfLeftBar::closeAll()
{
    qCDebug(lcShell) << "left bar: panels not available yet";
}

void BookshelfLeftBar::setFactory(Factory factory)
{
    leftBarFactory() = std::move(factory);
}

BookshelfLeftBar* BookshelfLeftBar::create(QWidget* parent)
{
    if (leftBarFactory())
        return leftBarFactory()(parent);
    auto* bar = new BookshelfLeftBar(parent);
    // A QWidget subclass paints its style sheet background only with this attribute set.
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("background-color: #4e4e4e;"));
    return bar;
}
