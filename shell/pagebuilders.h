#pragma once

#include "kitaboo/kitaboopage.h"
#include "maps/boardspage.h"
#include "maps/mapspage.h"
#include "players/videopage.h"
#include "panels/chapterspage.h"
#include "panels/thumbnailspage.h"
#include "reader/contentstackpage.h"
#include "reader/extrapage.h"
#include "reader/readingpage.h"
#include "shell/bookshelfpage.h"

#include <QString>

#include <functional>
#include <tuple>
#include <type_traits>

class QWidget;

// The kinds of full-window page of the main window's stack.
enum class PageKind { Bookshelf, Chapters, Reading, Thumbnails, Maps, ContentStack, Video, Extra, Boards, Kitaboo };
constexpr int pageKindCount = 10;

// The interface the pages of each kind implement (what the main window calls on
// them and connects to), in the order of the kinds.
using PageInterfaces = std::tuple<BookshelfPage*, ChaptersPage*, ReadingPage*, ThumbnailsPage*, MapsPage*,
                                  ContentStackPage*, VideoPage*, ExtraPage*, BoardsPage*, KitabooPage*>;
static_assert(std::tuple_size_v<PageInterfaces> == pageKindCount);

template <PageKind kind> using PageOf = std::remove_pointer_t<std::tuple_element_t<size_t(kind), PageInterfaces>>;

// How each kind of page is made. The page classes live in the folders of their
// subsystems; each owner registers its builder here (installDefaults() holds the
// program's list) and the main window builds, wires and releases what the builder
// gives it. A builder gives a page of its kind's interface, so a page that lacks a
// call or a signal of its kind does not compile. A kind without builder cannot be
// shown; tests register stand-in pages.
class PageBuilders
{
public:
    // A new page with `parent`; `id` is the volume id for the chapters page and
    // -1 for the others.
    template <PageKind kind> using Builder = std::function<PageOf<kind>*(QWidget* parent, int id)>;

    // A null builder removes the kind's.
    template <PageKind kind> static void set(Builder<kind> builder)
    {
        if (!builder) {
            unset(kind);
            return;
        }
        setAny(kind,
               [builder = std::move(builder)](QWidget* parent, int id) -> PagoraPage* { return builder(parent, id); });
    }
    static void unset(PageKind kind);
    static bool has(PageKind kind);
    // Null without a builder.
    static PagoraPage* build(PageKind kind, QWidget* parent, int id = -1);
    static void clear();
    // The builders of the pages that exist in the program.
    static void installDefaults();
    // The kind's name in log lines ("bookshelf", "reading screen", ...).
    static QString name(PageKind kind);

private:
    using AnyBuilder = std::function<PagoraPage*(QWidget* parent, int id)>;
    static void setAny(PageKind kind, AnyBuilder builder);
};
