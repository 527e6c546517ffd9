#include "web/relayshares.h"

#include "web/loopbackgate.h"

#include <QHostAddress>
#include <QStringList>

#include <algorithm>

namespace pgr::web {

bool RelayShares::makeRoom()
{
    if (held() < m_places)
        return true;
    // The site holding the most connections that have sent nothing; between equals, the
    // one holding more places, then the one whose oldest such connection is oldest. The
    // connections still in their handshake (no site yet) go last: they are a moment old.
    Party* chosen = nullptr;
    const auto before = [](const Party& one, const Party& other) {
        if (one.silent.size() != other.silent.size())
            return one.silent.size() > other.silent.size();
        if (one.count != other.count)
            return one.count > other.count;
        return one.silent.begin()->first < other.silent.begin()->first;
    };
    for (auto it = m_parties.begin(); it != m_parties.end(); ++it) {
        if (it->silent.empty() || it.key().isEmpty())
            continue;
        if (!chosen || before(*it, *chosen))
            chosen = &*it;
    }
    if (!chosen) {
        const auto handshaking = m_parties.find(QString());
        if (handshaking != m_parties.end() && !handshaking->silent.empty())
            chosen = &*handshaking;
    }
    if (!chosen)
        return false;
    evictOldest(*chosen);
    return held() < m_places;
}

void RelayShares::admit(Holder* holder)
{
    Entry entry;
    entry.order = ++m_next;
    Party& party = m_parties[entry.party];
    ++party.count;
    party.silent.emplace(entry.order, holder);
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
        joined.silent.emplace(stays.order, holder);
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
    Holder* oldest = party.silent.begin()->second;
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
