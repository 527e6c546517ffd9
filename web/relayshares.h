#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <map>
#include <utility>

namespace pgr::web {

// The relay's places, shared among the sites its connections go to. The engine tells
// the relay nothing of the view or profile a connection is for: its proxy is one for
// the process, its SOCKS client asks for no user name, and every connection comes from
// the same process and account. What the relay knows is where a connection goes, and
// whether the page's side has sent anything through it. So a connection counts for the
// site of its destination (relayParty()), each site holds at most a share of the
// places, and where places run out the connections that have sent nothing go first:
// the oldest such of the site that holds the most places, among those that have waited
// a moment (one being made to a server that answers is made well within it). A page
// that opens hundreds of
// connections to TURN servers that never answer takes its site's share, and where it
// spreads them over sites of their own it loses them to every newcomer, while the
// connections that carry a page's requests keep their places.
//
// Used on the relay's thread alone.
class RelayShares
{
public:
    // A connection with a place; evict() ends it at once (its place is free when evict()
    // returns, through leave()).
    class Holder
    {
    public:
        virtual void evict() = 0;

    protected:
        ~Holder() = default;
    };

    // `places` for the relay, `share` of them at most for one site.
    RelayShares(int places, int share) : m_places(places), m_share(share) { m_clock.start(); }

    // The places taken.
    int held() const { return int(m_entries.size()); }

    // Makes room for a newcomer when every place is taken: evicts a connection that has
    // sent nothing (the oldest of the site that holds the most places, among those that
    // waited a moment; else the oldest); false when none can go.
    bool makeRoom();
    // A newcomer takes a place (room made before); its site is not known yet.
    void admit(Holder* holder);
    // The holder's site, once its request names it: past the site's share, the site's
    // oldest connection that has sent nothing goes; false when none can, and the
    // newcomer must go instead.
    bool join(Holder* holder, const QString& party);
    // The page's side sent something through the holder's connection: it keeps its place.
    void spoke(Holder* holder);
    // The holder's place is free.
    void leave(Holder* holder);

private:
    struct Entry
    {
        QString party;
        quint64 order = 0;
        qint64 since = 0;
        bool silent = true;
    };
    struct Party
    {
        int count = 0;
        // The connections that have sent nothing, oldest first, with when they came.
        std::map<quint64, std::pair<Holder*, qint64>> silent;
    };

    // Evicts the oldest silent connection of `party`.
    void evictOldest(Party& party);

    const int m_places;
    const int m_share;
    quint64 m_next = 0;
    QElapsedTimer m_clock;
    QHash<Holder*, Entry> m_entries;
    QHash<QString, Party> m_parties;
};

// The site a connection to `host` (as the engine named it) counts for: a name's last two
// labels, an IPv4 address itself (mapped into IPv6 too), an IPv6 address's /64 (one
// computer may hold all of it), in lower case.
QString relayParty(const QString& host);

} // namespace pgr::web
