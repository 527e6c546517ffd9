#pragma once

#include <QString>

#include <functional>

class QWidget;

// The kinds of full-window page of the main window's stack.
enum class PageKind { Bookshelf, Chapters, Reading, Thumbnails, Maps, ContentStack, Video, Extra, Boards, Kitaboo };
constexpr int pageKindCount = 10;

// How each kind of page is made. The page classes live in the folders of their
// subsystems; each owner registers its builder here (installDefaults() holds the
// program's list) and the main window builds, wires and releases what the builder
// gives it. A kind without builder cannot be shown; tests register stand-in pages.
class PageBuilders
{
public:
    // A new page with `parent`; `id` is the volume id for the chapters page and
    // -1 for the others.
    using Builder = std::function<QWidget*(QWidget* parent, int id)>;

    static void set(PageKind kind, Builder builder);
    static bool has(PageKind kind);
    // Null without a builder.
    static QWidget* build(PageKind kind, QWidget* parent, int id = -1);
    static void clear();
    // The builders of the pages that exist in the program.
    static void installDefaults();
    // The kind's name in log lines ("bookshelf", "reading screen", ...).
    static QString name(PageKind kind);
};
