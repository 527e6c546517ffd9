#pragma once

#include <QHostAddress>

// Whether a connection to `address` stays on this computer, as the kernel decides it:
// its route for the address is a local one (the kernel's local table, where every
// address of every interface stays while the interface is down, and a listener on
// 0.0.0.0 or :: takes what arrives there), or the address is a loopback or an
// unspecified one of either family, mapped into IPv6 too. A list of the interfaces that
// are up misses the addresses of those that are down. The kernel is asked every time:
// routes change while the program runs, and a question costs a few microseconds.
// Where the kernel cannot be asked, an address it lets a throw-away socket bind is
// taken for one of this computer's; where neither can be asked, every address is.
// Callable from any thread.
bool isDeliveredHere(QHostAddress address);
