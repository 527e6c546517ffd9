// Character references as Qt's rich-text reader reads them.
#include "guards/htmlreference.h"

#include <QChar>

namespace pgr {

namespace {

// The characters Qt's reader takes a number of 128 to 159 for (those of Windows' Western
// code page) where a character reference gives one.
constexpr char16_t kWindowsWestern[32] = {0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,
                                          0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008d, 0x017d, 0x008f,
                                          0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
                                          0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178};

} // namespace

HtmlReference htmlReferenceAt(QStringView text, qsizetype at)
{
    const HtmlReference none{QStringLiteral("&"), at + 1, false};
    const qsizetype start = at + 1;
    qsizetype pos = start;
    qsizetype length = 0;
    while (pos < text.size()) {
        const QChar c = text.at(pos++);
        if (c.isSpace() || pos - start > 9)
            return none;
        if (c == u';')
            break;
        ++length;
    }
    if (length == 0)
        return none;
    QStringView entity = text.sliced(start, length);
    if (entity.at(0) != u'#') {
        // The reader's names are letters and digits: any other is no reference.
        for (const QChar c : entity) {
            if (c.unicode() > 0x7f || !c.isLetterOrNumber())
                return none;
        }
        return {text.sliced(at, pos - at).toString(), pos, true};
    }
    if (length < 2)
        return none;
    entity = entity.sliced(1);
    int base = 10;
    if (entity.at(0).toLower() == u'x') {
        entity = entity.sliced(1);
        base = 16;
    }
    bool ok = false;
    uint code = entity.toUInt(&ok, base);
    if (!ok)
        return none;
    if (code >= 0x80 && code < 0xa0)
        code = kWindowsWestern[code - 0x80];
    QString chars;
    if (QChar::requiresSurrogates(code)) {
        chars += QChar(QChar::highSurrogate(code));
        chars += QChar(QChar::lowSurrogate(code));
    } else {
        chars += QChar(char16_t(code));
    }
    return {chars, pos, false};
}

} // namespace pgr
