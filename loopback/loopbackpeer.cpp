#include "loopback/loopbackpeer.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// How long the kernel may take to answer one question. It answers while it is asked
// (the reply is queued before the question's send returns), so this only bounds a
// kernel that does otherwise.
constexpr int kAnswerWaitMs = 100;

// An address and port as 16 bytes of IPv6 (an IPv4 address mapped into it), so that
// the kernel's answer about an IPv6 socket connected to ::ffff:127.0.0.1 compares
// with the IPv4 connection this end sees.
struct Endpoint
{
    std::array<quint8, 16> address = {};
    quint16 port = 0; // network order
    bool operator==(const Endpoint&) const = default;
};

Endpoint mapped(const quint8* address, int family, quint16 port)
{
    Endpoint endpoint;
    endpoint.port = port;
    if (family == AF_INET) {
        endpoint.address[10] = 0xff;
        endpoint.address[11] = 0xff;
        std::memcpy(endpoint.address.data() + 12, address, 4);
    } else {
        std::memcpy(endpoint.address.data(), address, 16);
    }
    return endpoint;
}

bool endpointOf(const sockaddr_storage& address, Endpoint* endpoint)
{
    if (address.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(address);
        *endpoint = mapped(reinterpret_cast<const quint8*>(&in.sin_addr), AF_INET, in.sin_port);
        return true;
    }
    if (address.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
        *endpoint = mapped(reinterpret_cast<const quint8*>(&in6.sin6_addr), AF_INET6, in6.sin6_port);
        return true;
    }
    return false;
}

// The address of `endpoint` as the kernel's question of `family` carries it.
void putAddress(__be32* into, const Endpoint& endpoint, int family)
{
    if (family == AF_INET)
        std::memcpy(into, endpoint.address.data() + 12, 4);
    else
        std::memcpy(into, endpoint.address.data(), 16);
}

LoopbackPeers::Peer refused(const char* why, qint64 account = -1)
{
    LoopbackPeers::Peer peer;
    peer.why = why;
    peer.account = account;
    return peer;
}

} // namespace

LoopbackPeers::LoopbackPeers() : m_account(::geteuid())
{
    m_channel = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (m_channel < 0) {
        m_unavailable = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    timeval wait = {0, kAnswerWaitMs * 1000};
    ::setsockopt(m_channel, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
}

LoopbackPeers::~LoopbackPeers()
{
    if (m_channel >= 0)
        ::close(m_channel);
}

LoopbackPeers::Peer LoopbackPeers::peerOf(int descriptor)
{
    // Where the kernel cannot tell who holds the other end, the connection is refused:
    // a loopback peer the kernel does not know is none of the program's. The program's
    // own clients (the web engine, the sign-in's view) hold their end open until they
    // have their answer, so the kernel always finds them; a client that has let its end
    // go cannot read an answer anyway.
    if (m_channel < 0)
        return refused("refused a connection: the system does not tell its account");
    sockaddr_storage local = {};
    sockaddr_storage remote = {};
    socklen_t localSize = sizeof(local);
    socklen_t remoteSize = sizeof(remote);
    Endpoint ours;
    Endpoint theirs;
    if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
        ::getpeername(descriptor, reinterpret_cast<sockaddr*>(&remote), &remoteSize) != 0 ||
        !endpointOf(local, &ours) || !endpointOf(remote, &theirs))
        return refused("refused a connection that was gone before it was taken");

    // The client's socket: its own address is our peer's, its peer ours.
    struct
    {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } question = {};
    const int family = local.ss_family;
    question.header.nlmsg_len = sizeof(question);
    question.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    question.header.nlmsg_flags = NLM_F_REQUEST;
    question.header.nlmsg_seq = ++m_sequence;
    question.request.sdiag_family = quint8(family);
    question.request.sdiag_protocol = IPPROTO_TCP;
    question.request.idiag_states = ~0u;
    question.request.id.idiag_sport = theirs.port;
    question.request.id.idiag_dport = ours.port;
    putAddress(question.request.id.idiag_src, theirs, family);
    putAddress(question.request.id.idiag_dst, ours, family);
    question.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    question.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel = {};
    kernel.nl_family = AF_NETLINK;
    ssize_t sent;
    do {
        sent =
            ::sendto(m_channel, &question, sizeof(question), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof(kernel));
    } while (sent < 0 && errno == EINTR);
    if (sent != ssize_t(sizeof(question)))
        return refused("refused a connection: the system did not take the question of its account");

    alignas(nlmsghdr) char answer[8192];
    // Answers to earlier questions that came too late are skipped: only this one's counts.
    for (int tries = 0; tries < 8; ++tries) {
        const ssize_t got = ::recv(m_channel, answer, sizeof(answer), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == ENOBUFS)
            continue; // answers lost before this one; this one may still come
        if (got <= 0)
            return refused("refused a connection: the system did not tell its account");
        const auto* message = reinterpret_cast<const nlmsghdr*>(answer);
        if (!NLMSG_OK(message, quint32(got)))
            return refused("refused a connection: the system's answer about its account is unreadable");
        if (message->nlmsg_seq != m_sequence)
            continue;
        if (message->nlmsg_type == NLMSG_ERROR)
            return refused("refused a connection the system knows no other end of");
        if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY || message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
            return refused("refused a connection: the system's answer about its account is unreadable");
        const auto* client = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
        // The kernel finds a listener, or what is left of a closed socket, where no
        // connected socket matches: only the client's own end, by its whole address, counts.
        const Endpoint from =
            mapped(reinterpret_cast<const quint8*>(client->id.idiag_src), client->idiag_family, client->id.idiag_sport);
        const Endpoint to =
            mapped(reinterpret_cast<const quint8*>(client->id.idiag_dst), client->idiag_family, client->id.idiag_dport);
        if ((client->idiag_family != AF_INET && client->idiag_family != AF_INET6) || from != theirs || to != ours ||
            client->idiag_state == TCP_LISTEN)
            return refused("refused a connection the system knows no other end of");
        // A socket no process holds any more (closed by its owner, or waiting out its
        // end) has no account the kernel keeps; nobody is left to read an answer.
        if (client->idiag_inode == 0 || client->idiag_state == TCP_TIME_WAIT)
            return refused("refused a connection whose other end no process holds");
        if (client->idiag_uid != m_account)
            return refused("refused a connection of another account of this computer", client->idiag_uid);
        Peer peer;
        peer.own = true;
        peer.account = client->idiag_uid;
        return peer;
    }
    return refused("refused a connection: the system did not tell its account");
}
