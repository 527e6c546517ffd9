#include "web/relayshares.h"

#include "web/loopbackgate.h"

#include <QHostAddress>
#include <QStringList>

#include <algorithm>

namespace pgr::web {

namespace {

// How long a connection being made may hold a place before it counts as waiting in vain.
constexpr qint64 momentMs = 1000;

} // namespace

bool RelayShares::makeRoom()
{
    if (held() < m_places)
        return true;
    const qint64 now = m_clock.elapsed();
    // The site holding the most places among those whose oldest connection that has sent
    // nothing has waited a moment; between equals, the one whose oldest such is oldest.
    // Where none has waited a moment, the oldest connection that has sent nothing.
    Party* chosen = nullptr;
    Party* oldest = nullptr;
    for (Party& party : m_parties) {
        if (party.silent.empty())
            continue;
        const quint64 first = party.silent.begin()->first;
        if (!oldest || first < oldest->silent.begin()->first)
            oldest = &party;
        if (now - party.silent.begin()->second.second < momentMs)
            continue;
        if (!chosen || party.count > chosen->count ||
            (party.count == chosen->count && first < chosen->silent.begin()->first))
            chosen = &party;
    }
    if (!chosen)
        chosen = oldest;
    if (!chosen)
        return false;
    evictOldest(*chosen);
    return held() < m_places;
}

void RelayShares::admit(Holder* holder)
{
    Entry entry;
    entry.order = ++m_next;
    entry.since = m_clock.elapsed();
    Party& party = m_parties[entry.party];
    ++party.count;
    party.silent.emplace(entry.order, std::pair{holder, entry.since});
    m_entries.insert(holder, entry);
}

bool RelayShares::join(Holder* holder, const QString& party)
{
    const auto found = m_entries.find(holder);
    if (found == m_entries.end())
        return false;
    Entry& entry = *found;
    if (entry.party == party)
        return true;
    Party& before = m_parties[entry.party];
    --before.count;
    if (entry.silent)
        before.silent.erase(entry.order);
    if (before.count == 0)
        m_parties.remove(entry.party);
    Party& now = m_parties[party];
    if (now.count >= m_share) {
        if (now.silent.empty()) {
            // Held by connections that are all in use: the newcomer goes.
            m_entries.erase(found);
            return false;
        }
        evictOldest(now);
    }
    Entry& stays = m_entries[holder];
    stays.party = party;
    Party& joined = m_parties[party];
    ++joined.count;
    if (stays.silent)
        joined.silent.emplace(stays.order, std::pair{holder, stays.since});
    return true;
}

void RelayShares::spoke(Holder* holder)
{
    const auto found = m_entries.find(holder);
    if (found == m_entries.end() || !found->silent)
        return;
    found->silent = false;
    const auto party = m_parties.find(found->party);
    if (party != m_parties.end())
        party->silent.erase(found->order);
}

void RelayShares::leave(Holder* holder)
{
    const auto found = m_entries.find(holder);
    if (found == m_entries.end())
        return;
    const auto party = m_parties.find(found->party);
    if (party != m_parties.end()) {
        --party->count;
        if (found->silent)
            party->silent.erase(found->order);
        if (party->count <= 0)
            m_parties.erase(party);
    }
    m_entries.erase(found);
}

void RelayShares::evictOldest(Party& party)
{
    // The holder leaves (and so drops out of `party`) as it is evicted.
    Holder* oldest = party.silent.begin()->second.first;
    leave(oldest);
    oldest->evict();
}

QString relayParty(const QString& host)
{
    QString plain = host.toLower();
    while (plain.endsWith(QLatin1Char('.')))
        plain.chop(1);
    const QHostAddress address = literalHostAddress(plain);
    if (!address.isNull()) {
        bool mapped = false;
        const quint32 v4 = address.toIPv4Address(&mapped);
        if (mapped)
            return QHostAddress(v4).toString();
        Q_IPV6ADDR v6 = address.toIPv6Address();
        std::fill(v6.c + 8, v6.c + 16, quint8(0));
        return QHostAddress(v6).toString() + QStringLiteral("/64");
    }
    const QStringList labels = plain.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    return labels.size() <= 2 ? plain : labels.sliced(labels.size() - 2).join(QLatin1Char('.'));
}

} // namespace pgr::web
