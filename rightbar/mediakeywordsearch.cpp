/*
 * Ranks a book's media against the typed text. The text is cleaned first, then each entry's tags
 * are scored against the whole phrase and against its single words, with the points adding up in
 * the entry's "score". Entries that end at zero or below are dropped. The rest are sorted by the
 * comparator at the end, which reads the "score" and "id" that the search wrote into its own
 * copies, so the caller's table stays unchanged.
 */
#include "rightbar/mediakeywordsearch.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace pgr::media {

QString cleanSearchText(const QString& text)
{
    // Compiled without Unicode properties: \w and \s are the ASCII classes.
    static const QRegularExpression unwanted(
        QStringLiteral("[^\\w\\s\\x{00E0}\\x{00E8}\\x{00E9}\\x{00EC}\\x{00F2}\\x{00F9}]"));
    // An underscore counts as a word character, so \b finds only the runs at the edge of a word:
    // "__foo_bar_" becomes "foo_bar".
    static const QRegularExpression leading(QStringLiteral("\\b_+"));
    static const QRegularExpression trailing(QStringLiteral("_+\\b"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString cleaned = text;
    cleaned.remove(unwanted);
    cleaned.remove(leading);
    cleaned.remove(trailing);
    cleaned.replace(blanks, QStringLiteral(" "));
    return cleaned;
}

namespace {

// 100 less the position of the text in the tags (case ignored), or nothing when
// the tags do not hold it. An empty text is found at 0.
std::optional<int> tagScore(const QString& tags, const QString& text)
{
    const qsizetype at = tags.indexOf(text, 0, Qt::CaseInsensitive);
    if (at < 0)
        return std::nullopt;
    // Found at position 0 the text earns 100, at position 30 it earns 70; beyond position 100 the
    // number is negative and lowers the entry's total.
    return 100 - int(at);
}

} // namespace

QList<QVariant> searchMedia(const QMap<QString, QVariant>& table, const QString& text)
{
    const QString cleaned = cleanSearchText(text);
    // Text such as "?!" cleans to nothing. Split, it would still give one empty word, which is
    // found at 0 in every entry and would bring back the whole table.
    if (cleaned.isEmpty())
        return {};
    const QStringList words = cleaned.split(QLatin1Char(' '));

    QList<QVariantMap> entries;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        QVariantMap entry = it.value().toMap();
        entry.insert(QStringLiteral("id"), it.key());
        entry.insert(QStringLiteral("score"), 0);
        entries.append(entry);
    }
    const auto add = [&entries](const QString& wanted) {
        for (QVariantMap& entry : entries) {
            if (const std::optional<int> score = tagScore(entry.value(QStringLiteral("tags")).toString(), wanted))
                entry.insert(QStringLiteral("score"), entry.value(QStringLiteral("score")).toInt() + *score);
        }
    };
    // A single word is the same as the phrase and would otherwise count twice. For "red car" on
    // the tags "redcar" the phrase scores nothing, "red" 100 and "car" 97, in total 197.
    if (words.size() > 1)
        add(cleaned);
    for (const QString& word : words)
        add(word);

    QList<QVariant> results;
    for (const QVariantMap& entry : std::as_const(entries)) {
        if (entry.value(QStringLiteral("score")).toInt() > 0)
            results.append(entry);
    }
    std::sort(results.begin(), results.end(), compareSearchResultMediaList());
    return results;
}

} // namespace pgr::media

bool compareSearchResultMediaList::operator()(const QVariant& a, const QVariant& b) const
{
    const QVariantMap left = a.toMap();
    const QVariantMap right = b.toMap();
    const int leftScore = left.value(QStringLiteral("score")).toInt();
    const int rightScore = right.value(QStringLiteral("score")).toInt();
    if (leftScore != rightScore)
        return leftScore > rightScore;
    const QString leftType = left.value(QStringLiteral("type")).toString();
    const QString rightType = right.value(QStringLiteral("type")).toString();
    if (leftType != rightType) {
        const QLatin1String img("img");
        // The types differ here, so at most one side is "img" and testing the left one settles
        // both directions.
        if (leftType == img || rightType == img)
            return leftType == img;
        return leftType < rightType;
    }
    const int titles = QString::localeAwareCompare(left.value(QStringLiteral("title")).toString(),
                                                   right.value(QStringLiteral("title")).toString());
    if (titles != 0)
        return titles < 0;
    const QString leftId = left.value(QStringLiteral("id")).toString();
    const QString rightId = right.value(QStringLiteral("id")).toString();
    const int ids = QString::localeAwareCompare(leftId, rightId);
    if (ids != 0)
        return ids < 0;
    // Ids the locale holds equal still differ as text.
    return leftId < rightId;
}
