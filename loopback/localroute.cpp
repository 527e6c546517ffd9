#include "loopback/localroute.h"

#include <QLoggingCategory>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcLocalRoute, "pgr.loopback")

// How long the kernel may take to answer. It answers while it is asked; this only
// bounds a kernel that does otherwise.
constexpr int answerWaitMs = 100;

enum class Verdict { Local, Elsewhere, Unknown };

// One channel to the kernel's routing for each thread that asks (the relay's, the
// engine's, the resolver's): no lock, and a sequence of its own.
struct RouteChannel
{
    RouteChannel()
    {
        fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_ROUTE);
        if (fd < 0)
            return;
        timeval wait = {0, answerWaitMs * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    }
    ~RouteChannel()
    {
        if (fd >= 0)
            ::close(fd);
    }
    RouteChannel(const RouteChannel&) = delete;
    RouteChannel& operator=(const RouteChannel&) = delete;

    int fd = -1;
    quint32 sequence = 0;
};

// The kernel's route for `bytes` (4 or 16 of them, in network order): local when the
// kernel delivers there to this computer's own sockets.
Verdict routeVerdict(const quint8* bytes, int family)
{
    thread_local RouteChannel channel;
    if (channel.fd < 0)
        return Verdict::Unknown;
    const int size = family == AF_INET ? 4 : 16;
    struct
    {
        nlmsghdr header;
        rtmsg route;
        alignas(RTA_ALIGNTO) char attribute[RTA_SPACE(16)];
    } question = {};
    question.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg)) + RTA_SPACE(size);
    question.header.nlmsg_type = RTM_GETROUTE;
    question.header.nlmsg_flags = NLM_F_REQUEST;
    question.header.nlmsg_seq = ++channel.sequence;
    question.route.rtm_family = quint8(family);
    question.route.rtm_dst_len = quint8(size * 8);
    auto* destination = reinterpret_cast<rtattr*>(question.attribute);
    destination->rta_type = RTA_DST;
    destination->rta_len = RTA_LENGTH(size);
    std::memcpy(RTA_DATA(destination), bytes, size_t(size));
    sockaddr_nl kernel = {};
    kernel.nl_family = AF_NETLINK;
    ssize_t sent;
    do {
        sent = ::sendto(channel.fd, &question, question.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
                        sizeof(kernel));
    } while (sent < 0 && errno == EINTR);
    if (sent != ssize_t(question.header.nlmsg_len))
        return Verdict::Unknown;
    alignas(nlmsghdr) char answer[8192];
    // Answers to earlier questions that came too late are skipped: only this one's counts.
    for (int tries = 0; tries < 8; ++tries) {
        const ssize_t got = ::recv(channel.fd, answer, sizeof(answer), 0);
        if (got < 0 && (errno == EINTR || errno == ENOBUFS))
            continue;
        if (got <= 0)
            return Verdict::Unknown;
        const auto* message = reinterpret_cast<const nlmsghdr*>(answer);
        if (!NLMSG_OK(message, quint32(got)))
            return Verdict::Unknown;
        if (message->nlmsg_seq != channel.sequence)
            continue;
        if (message->nlmsg_type == NLMSG_ERROR) {
            if (message->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr)))
                return Verdict::Unknown;
            const int error = -static_cast<const nlmsgerr*>(NLMSG_DATA(message))->error;
            // No route at all: the kernel delivers it nowhere, here least of all.
            if (error == ENETUNREACH || error == EHOSTUNREACH || error == EINVAL || error == EACCES || error == EPERM ||
                error == ESRCH)
                return Verdict::Elsewhere;
            return Verdict::Unknown;
        }
        if (message->nlmsg_type != RTM_NEWROUTE || message->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
            return Verdict::Unknown;
        const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(message));
        // A broadcast address of one of the interfaces is delivered here too, and an
        // anycast address of IPv6 is answered by this computer.
        const bool local =
            route->rtm_type == RTN_LOCAL || route->rtm_type == RTN_BROADCAST || route->rtm_type == RTN_ANYCAST;
        return local ? Verdict::Local : Verdict::Elsewhere;
    }
    return Verdict::Unknown;
}

// Whether a socket may bind the address here, without leave to bind any (IP_FREEBIND
// is off on a socket of its own; a system that lets every socket bind any address
// makes every address one of this computer's).
Verdict bindVerdict(const quint8* bytes, int family)
{
    const int fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Verdict::Unknown;
    int result;
    if (family == AF_INET) {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        std::memcpy(&address.sin_addr, bytes, 4);
        result = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    } else {
        sockaddr_in6 address = {};
        address.sin6_family = AF_INET6;
        std::memcpy(&address.sin6_addr, bytes, 16);
        result = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    }
    const int error = errno;
    ::close(fd);
    if (result == 0)
        return Verdict::Local;
    return error == EADDRNOTAVAIL ? Verdict::Elsewhere : Verdict::Unknown;
}

} // namespace

bool isDeliveredHere(QHostAddress address)
{
    address.setScopeId(QString());
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    quint8 bytes[16];
    int family;
    if (mapped) {
        // 127.0.0.0/8 is loopback; 0.0.0.0/8 reaches this computer on Linux as well.
        const quint32 first = v4 >> 24;
        if (first == 127 || first == 0)
            return true;
        const quint32 network = htonl(v4);
        std::memcpy(bytes, &network, 4);
        family = AF_INET;
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        if (address.isLoopback() || address == QHostAddress(QHostAddress::AnyIPv6))
            return true;
        const Q_IPV6ADDR v6 = address.toIPv6Address();
        std::memcpy(bytes, v6.c, 16);
        family = AF_INET6;
    } else {
        // No address of either family: nobody can tell where it leads.
        return true;
    }
    Verdict verdict = routeVerdict(bytes, family);
    if (verdict == Verdict::Unknown)
        verdict = bindVerdict(bytes, family);
    if (verdict == Verdict::Unknown) {
        // Said once: every request of every page would say it again.
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            qCWarning(lcLocalRoute).noquote() << "the system does not tell whether" << address.toString()
                                              << "is an address of this computer: it and the like are taken for one";
        return true;
    }
    return verdict == Verdict::Local;
}
