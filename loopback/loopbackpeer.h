#pragma once

#include <QString>

#include <sys/types.h>

// Which account of the computer holds the other end of a TCP connection accepted on a
// loopback address, as the kernel knows it: the owner of the client's socket, found
// through the kernel's socket diagnostics (NETLINK_SOCK_DIAG) by the connection's own
// addresses and ports, reversed. A loopback listener asks it of every connection before
// the connection takes a place, and keeps only those of the program's own account.
//
//     LoopbackPeers peers;
//     const LoopbackPeers::Peer peer = peers.peerOf(descriptor);
//     if (!peer.own) ... refuse, saying peer.why
class LoopbackPeers
{
public:
    struct Peer
    {
        // The client end is a socket of this process's account, held by a process.
        bool own = false;
        // The account the kernel gives the client end; -1 when it gives none.
        qint64 account = -1;
        // Why the connection is not the account's own, as the listener logs it (a fixed
        // text, "refused a connection ..."); null when it is.
        const char* why = nullptr;
    };

    // Opens the channel to the kernel (one descriptor for the listener's life).
    LoopbackPeers();
    ~LoopbackPeers();
    LoopbackPeers(const LoopbackPeers&) = delete;
    LoopbackPeers& operator=(const LoopbackPeers&) = delete;

    // Whether the kernel can be asked at all; why not when it cannot.
    bool available() const { return m_channel >= 0; }
    QString unavailableReason() const { return m_unavailable; }

    // The other end of the connected socket `descriptor` (accepted, not read yet).
    Peer peerOf(int descriptor);

private:
    int m_channel = -1;
    quint32 m_sequence = 0;
    uid_t m_account;
    QString m_unavailable;
};
