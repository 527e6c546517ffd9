#include "foundation/texthelpers.h"

#include <array>
#include <utility>

QString humanReadableBytes(long long n)
{
    static const std::array<const char*, 5> units = {" bytes", " KB", " MB", " GB", " TB"};
    for (int i = 0; i < int(units.size()); ++i) {
        const long long value = n >> (10 * i); // rounds down, also for negative counts
        if (value <= 1023)
            return QString::number(value) + QLatin1String(units[i]);
    }
    return {};
}

QString normalizeForSearch(QString text)
{
    // Every accented letter maps to a plain ASCII letter, which is never mapped
    // again, so one pass over the text does it. The bookshelf folds every title and
    // author of a large shelf, so texts without such letters are not even copied.
    // clang-format off
    static const std::array<std::pair<char16_t, char16_t>, 37> replacements = {{
        {u'ñ', u'n'}, {u'ç', u'c'}, {u'ß', u's'},
        {u'ë', u'e'}, {u'ê', u'e'}, {u'é', u'e'}, {u'è', u'e'}, {u'ĕ', u'e'}, {u'ē', u'e'},
        {u'ö', u'o'}, {u'ô', u'o'}, {u'ó', u'o'}, {u'ò', u'o'}, {u'õ', u'o'}, {u'ø', u'o'}, {u'ŏ', u'o'}, {u'ō', u'o'},
        {u'ü', u'u'}, {u'û', u'u'}, {u'ú', u'u'}, {u'ù', u'u'}, {u'ŭ', u'u'}, {u'ū', u'u'},
        {u'ä', u'a'}, {u'â', u'a'}, {u'á', u'a'}, {u'à', u'a'}, {u'å', u'a'}, {u'ã', u'a'}, {u'ă', u'a'}, {u'ā', u'a'},
        {u'ï', u'i'}, {u'î', u'i'}, {u'í', u'i'}, {u'ì', u'i'}, {u'ĭ', u'i'}, {u'ī', u'i'},
    }};
    // clang-format on
    constexpr char16_t lowest = u'ß';
    auto plain = [](char16_t c) -> char16_t {
        if (c < lowest)
            return 0;
        for (const auto& [from, to] : replacements) {
            if (from == c)
                return to;
        }
        return 0;
    };
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size && !plain(text.at(i).unicode()))
        ++i;
    if (i == size)
        return text;
    QChar* data = text.data();
    for (; i < size; ++i) {
        if (const char16_t to = plain(data[i].unicode()))
            data[i] = QChar(to);
    }
    return text;
}

QString translateHTMLToChar(QString text)
{
    return text.replace(QLatin1String("&#8217;"), QStringLiteral("’"));
}

QString getBookshelfFilter(const QString& name)
{
    if (name == QLatin1String("favorites"))
        return QStringLiteral("preferred");
    if (name == QLatin1String("all"))
        return QStringLiteral("main");
    return name;
}
