#pragma once

#include <QWidget>

#include <functional>
#include <utility>

// How the content stack builds the windows of folders built after it (sheets,
// videos, maps, boards, indexes, the glossary): each kind is an abstract class of
// this folder, the later folder derives its window from it and registers a factory
// at start-up, and the stack asks createWindow() for a new window. Tests register fakes.
//
//     SheetViewInterface::setFactory([](QWidget* parent) { return new SheetViewWidget(parent); });
//
// Without a factory createWindow() gives null, and the stack tells the user that the
// content cannot be opened yet.
template <class Window>
class ContentWindowFactory
{
public:
    using Factory = std::function<Window*(QWidget* parent)>;

    // Replaces the registered factory (an empty one removes it).
    static void setFactory(Factory factory) { registered() = std::move(factory); }
    static bool hasFactory() { return bool(registered()); }
    // A new window with `parent`, or null when no factory is registered.
    static Window* createWindow(QWidget* parent) { return registered() ? registered()(parent) : nullptr; }

private:
    static Factory& registered()
    {
        static Factory factory;
        return factory;
    }
};
