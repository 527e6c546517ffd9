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
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <time.h>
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
        // link comes up, not a second or two later, when the engine would take its coming
        // for a change of network and fail the loads it has under way (ERR_NETWORK_CHANGED).
        // Written by the process itself: through a shell whose output goes to /dev/null,
        // the setting would never be written.
        state.entered = farSide && writeSetting("/proc/sys/net/ipv6/conf/pgr-near/accept_dad", "0") &&
                        run("ip addr add 10.77.0.1/24 dev pgr-near") && run("ip link set pgr-near up") &&
                        settled("pgr-near");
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
    static bool writeSetting(const char* path, const char* value)
    {
        const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const auto length = ssize_t(std::strlen(value));
        const bool written = ::write(fd, value, size_t(length)) == length;
        return ::close(fd) == 0 && written;
    }

    // Waits until `link` carries packets and has its IPv6 address of the link, no longer
    // tentative: what the engine reads of the network when it starts is then what it
    // stays. Woken by the kernel's word of each change of a link or an address; false
    // after 10 s.
    static bool settled(const char* link)
    {
        const int changes = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
        sockaddr_nl groups{};
        groups.nl_family = AF_NETLINK;
        groups.nl_groups = RTMGRP_LINK | RTMGRP_IPV6_IFADDR;
        if (changes < 0 || ::bind(changes, reinterpret_cast<const sockaddr*>(&groups), sizeof groups) != 0) {
            if (changes >= 0)
                ::close(changes);
            return false;
        }
        timespec until{};
        ::clock_gettime(CLOCK_MONOTONIC, &until);
        until.tv_sec += 10;
        bool ready = false;
        while (!(ready = linkSettled(link))) {
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            const long long left = (until.tv_sec - now.tv_sec) * 1000LL + (until.tv_nsec - now.tv_nsec) / 1000000;
            pollfd waiting{changes, POLLIN, 0};
            if (left <= 0 || ::poll(&waiting, 1, int(left)) <= 0)
                break;
            char message[8192];
            while (::recv(changes, message, sizeof message, MSG_DONTWAIT) > 0) {
            }
        }
        ::close(changes);
        return ready;
    }
    static bool linkSettled(const char* link)
    {
        bool running = false;
        ifaddrs* all = nullptr;
        if (::getifaddrs(&all) != 0)
            return false;
        for (const ifaddrs* one = all; one; one = one->ifa_next)
            running = running || (std::strcmp(one->ifa_name, link) == 0 && (one->ifa_flags & IFF_RUNNING));
        ::freeifaddrs(all);
        // The IPv6 addresses, each as "address index length scope flags name" in hex: a
        // link's scope is 0x20, a tentative address's flags hold 0x40.
        bool linkLocal = false;
        if (FILE* addresses = std::fopen("/proc/net/if_inet6", "re")) {
            char name[64];
            unsigned index = 0, length = 0, scope = 0, flags = 0;
            while (std::fscanf(addresses, "%*32s %x %x %x %x %63s", &index, &length, &scope, &flags, name) == 5)
                linkLocal = linkLocal || (std::strcmp(name, link) == 0 && scope == 0x20 && !(flags & 0x40));
            std::fclose(addresses);
        }
        return running && linkLocal;
    }
    static bool run(const char* command)
    {
        char quiet[256];
        std::snprintf(quiet, sizeof quiet, "%s >/dev/null 2>&1", command);
        return std::system(quiet) == 0;
    }
};

} // namespace pgr::test
