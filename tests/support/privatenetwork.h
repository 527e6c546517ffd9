#pragma once

// A private network of the test's own, for what must come from another computer (a
// remote site that redirects a page to this computer, say): made as root, first thing
// in main(), before any thread exists. The test's process then has a network
// namespace of its own, with its loopback and a link to a second namespace, which
// holds the "remote" address: another computer as far as the process (its web engine,
// its gates, QNetworkInterface) can tell. Nothing of the machine's own network changes.
//
//     int main(int argc, char** argv)
//     {
//         pgr::test::PrivateNetwork::enter();        // false when not root: rows skip
//         QApplication app(argc, argv);
//         ...
//         QTcpServer* far = pgr::test::PrivateNetwork::listenRemote(parent);
//         pgr::test::StandInServer site(far);        // http://10.77.0.2:<port>
//
// Only system calls and the "ip" tool run before the application object; a listener
// of the remote side is made on the main thread, which steps into the other namespace
// for the socket's making alone.

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace pgr::test {

class PrivateNetwork
{
public:
    static bool enter()
    {
        State& state = self();
        if (state.entered)
            return true;
        if (::geteuid() != 0 || ::unshare(CLONE_NEWNET) != 0)
            return false;
        state.near = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        if (state.near < 0 || !run("ip link set lo up"))
            return false;
        if (::unshare(CLONE_NEWNET) != 0)
            return false;
        state.far = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        char move[160];
        std::snprintf(move, sizeof move, "ip link set pgr-near netns /proc/%d/fd/%d", int(::getpid()), state.near);
        const bool farSide = state.far >= 0 && run("ip link set lo up") &&
                             run("ip link add pgr-far type veth peer name pgr-near") &&
                             run("ip addr add 10.77.0.2/24 dev pgr-far") && run("ip link set pgr-far up") && run(move);
        if (::setns(state.near, CLONE_NEWNET) != 0)
            ::_exit(4); // neither namespace is the test's any more
        // Without duplicate address detection, the link's IPv6 address is there as the
        // link comes up, not a moment later, when the engine would take it for a change
        // of network and fail the loads it has under way.
        run("echo 0 > /proc/sys/net/ipv6/conf/pgr-near/accept_dad");
        state.entered = farSide && run("ip addr add 10.77.0.1/24 dev pgr-near") && run("ip link set pgr-near up");
        return state.entered;
    }
    static bool entered() { return self().entered; }

    // Gives this side an interface of `address` ("10.99.0.1/24") and sets it down: the
    // kernel keeps the address's local route and delivers it to listeners on 0.0.0.0.
    // Before any thread, after enter(); false without a private network.
    static bool addInterfaceSetDown(const char* address)
    {
        char add[160];
        std::snprintf(add, sizeof add, "ip addr add %s dev pgr-down", address);
        return self().entered && run("ip link add pgr-down type veth peer name pgr-down-peer") && run(add) &&
               run("ip link set pgr-down up") && run("ip link set pgr-down down");
    }

    // The remote side's address ("10.77.0.2"); this side's is "10.77.0.1".
    static QHostAddress remoteAddress() { return QHostAddress(QStringLiteral("10.77.0.2")); }

    // A server listening at the remote address (a port chosen by the system), or null
    // without a private network.
    static QTcpServer* listenRemote(QObject* parent = nullptr)
    {
        State& state = self();
        if (!state.entered || ::setns(state.far, CLONE_NEWNET) != 0)
            return nullptr;
        auto* server = new QTcpServer(parent);
        const bool listening = server->listen(remoteAddress(), 0);
        if (::setns(state.near, CLONE_NEWNET) != 0)
            ::_exit(4);
        if (!listening) {
            delete server;
            return nullptr;
        }
        return server;
    }

    // Runs `step` with the remote side's namespace as this thread's: a socket made in it
    // (a listener, a connection a stand-in makes) stays there, and so does a command
    // std::system() runs. False without a private network.
    template <typename Step> static bool onRemoteSide(Step&& step)
    {
        State& state = self();
        if (!state.entered || ::setns(state.far, CLONE_NEWNET) != 0)
            return false;
        step();
        if (::setns(state.near, CLONE_NEWNET) != 0)
            ::_exit(4);
        return true;
    }

private:
    struct State
    {
        bool entered = false;
        int near = -1;
        int far = -1;
    };
    static State& self()
    {
        static State state;
        return state;
    }
    static bool run(const char* command)
    {
        char quiet[256];
        std::snprintf(quiet, sizeof quiet, "%s >/dev/null 2>&1", command);
        return std::system(quiet) == 0;
    }
};

} // namespace pgr::test
