/*
 * Holds the application's single player maker in a function-local static, null until install()
 * sets one.
 */
#include "annotation/overlayplayers.h"

namespace {
OverlayPlayers*& overlayPlayersMaker()
{
    static OverlayPlayers* maker = nullptr;
    return maker;
}
} // namespace

void OverlayPlayers::install(OverlayPlayers* players)
{
    overlayPlayersMaker() = players;
}

OverlayPlayers* OverlayPlayers::installed()
{
    return overlayPlayersMaker();
}
