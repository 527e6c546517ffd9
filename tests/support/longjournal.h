#pragma once
// A long journal as an operation cut short before its commit leaves it, for the tests
// and the benchmark of its settling: files written in the clips folder (none of them
// there any more), each stamped, the stamps in the order asked.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace pgr::test {

enum class StampOrder {
    // Each stamp right after its write, as the program writes them.
    AsWritten,
    // Every stamp after the writes, the last file's first.
    Reversed,
    // Every stamp after the writes, all naming the first file written.
    FirstFile,
    // Every stamp after the writes, shuffled.
    Shuffled,
};

// The name the journal takes in the user's folder.
inline QString longJournalName()
{
    return QStringLiteral("sample-journal-1700000000000.jsonl");
}

inline QByteArray longJournal(int files, StampOrder order)
{
    const auto line = [](const QJsonObject& object) {
        return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    };
    // Names of one length: no name is told from another by its length alone.
    const auto name = [](int i) { return QStringLiteral("clips/f%1.png").arg(i, 6, 10, QLatin1Char('0')); };
    const auto write = [&](int i) {
        return line(
            {{QStringLiteral("write"), name(i)},
             {QStringLiteral("part"),
              QStringLiteral("clips/.f%1.png.%2.part").arg(i, 6, 10, QLatin1Char('0')).arg(i, 8, 16, QLatin1Char('0'))},
             {QStringLiteral("kept"), QString()}});
    };
    const auto stamp = [&](int i) {
        return line({{QStringLiteral("stamp"), name(i)},
                     {QStringLiteral("size"), QStringLiteral("1")},
                     {QStringLiteral("mtime"), QStringLiteral("1")},
                     {QStringLiteral("inode"), QStringLiteral("1")}});
    };
    QByteArray text = line({{QStringLiteral("begin"), QStringLiteral("sample")},
                            {QStringLiteral("token"), QStringLiteral("1700000000000")},
                            {QStringLiteral("commit"), QStringLiteral("journal")},
                            {QStringLiteral("paths"), QStringLiteral("relative")}});
    std::vector<int> stamps(static_cast<std::size_t>(files));
    std::iota(stamps.begin(), stamps.end(), 0);
    if (order == StampOrder::Reversed)
        std::reverse(stamps.begin(), stamps.end());
    else if (order == StampOrder::FirstFile)
        std::fill(stamps.begin(), stamps.end(), 0);
    else if (order == StampOrder::Shuffled)
        std::shuffle(stamps.begin(), stamps.end(), std::mt19937(117));
    for (int i = 0; i < files; ++i)
        text += order == StampOrder::AsWritten ? write(i) + stamp(i) : write(i);
    if (order != StampOrder::AsWritten) {
        for (const int i : stamps)
            text += stamp(i);
    }
    return text;
}

} // namespace pgr::test
