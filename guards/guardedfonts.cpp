/*
 * Limits how many different fonts a rich text document uses and how large they get, changing the
 * document in place. A first pass over the document's format list decides whether anything needs
 * doing, so a text within the limits is left untouched. Otherwise one GuardedFonts object walks
 * the blocks in order and its set of font keys fills up on the way: fonts met first keep their
 * place, and text asking for a further one loses its font properties but keeps its colour, links
 * and other formatting. Sizes are corrected before the key is made, so both passes judge a format
 * by the same rules.
 */
#include "guards/guardedfonts.h"

#include "foundation/foundationlog.h"

#include <QDebug>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <utility>

namespace pgr {

namespace {

// The properties by which Qt chooses a font engine; the others (colour, spacing,
// decoration) are drawn with the engine of these.
constexpr int kFontProperties[] = {QTextFormat::FontFamilies,
                                   QTextFormat::FontFamily,
                                   QTextFormat::FontStyleName,
                                   QTextFormat::FontPointSize,
                                   QTextFormat::FontPixelSize,
                                   QTextFormat::FontSizeAdjustment,
                                   QTextFormat::FontWeight,
                                   QTextFormat::FontItalic,
                                   QTextFormat::FontStretch,
                                   QTextFormat::FontCapitalization,
                                   QTextFormat::FontStyleHint,
                                   QTextFormat::FontStyleStrategy,
                                   QTextFormat::FontHintingPreference,
                                   QTextFormat::FontFixedPitch};

// The range of Qt's size steps (<font size>, <big>, <small>, the headings): Qt reads any
// number of them, and shows the first or last step beyond it.
constexpr int kSmallestStep = -2;
constexpr int kLargestStep = 4;

// A point is 1/72 inch and a pixel is taken as 1/96 inch, so 16 pixels are 12 points.
constexpr double kMaxFontPoints = GuardedFonts::kMaxFontPixels * 0.75;

// `format` with its sizes within the bounds; `changed` set when one was not.
QTextCharFormat sized(QTextCharFormat format, bool* changed)
{
    if (format.hasProperty(QTextFormat::FontPointSize)) {
        const double points = format.doubleProperty(QTextFormat::FontPointSize);
        // Written as a negated comparison so that NaN lands here too. With the property cleared,
        // the size comes from the document's default font.
        if (!(points > 0)) {
            format.clearProperty(QTextFormat::FontPointSize);
            *changed = true;
        } else if (points > kMaxFontPoints) {
            format.setProperty(QTextFormat::FontPointSize, kMaxFontPoints);
            *changed = true;
        }
    }
    if (format.hasProperty(QTextFormat::FontPixelSize)) {
        const int pixels = format.intProperty(QTextFormat::FontPixelSize);
        if (pixels <= 0) {
            format.clearProperty(QTextFormat::FontPixelSize);
            *changed = true;
        } else if (pixels > GuardedFonts::kMaxFontPixels) {
            format.setProperty(QTextFormat::FontPixelSize, GuardedFonts::kMaxFontPixels);
            *changed = true;
        }
    }
    if (format.hasProperty(QTextFormat::FontSizeAdjustment)) {
        const int step = format.intProperty(QTextFormat::FontSizeAdjustment);
        // A step of 9 becomes 4 and one of -5 becomes -2, so steps that look alike also share one
        // key in fontOf() and take one place among the fonts.
        const int shown = std::clamp(step, kSmallestStep, kLargestStep);
        if (shown != step) {
            format.setProperty(QTextFormat::FontSizeAdjustment, shown);
            *changed = true;
        }
    }
    return format;
}

// The font `format` asks for, as a key: its font properties, sizes rounded as Qt
// rounds them to choose an engine. Empty for a format that asks for none.
QString fontOf(const QTextFormat& format)
{
    QString key;
    for (const int property : kFontProperties) {
        if (!format.hasProperty(property))
            continue;
        // The property number and the two control characters used as separators keep neighbouring
        // values from running together into the key of another font.
        key += QString::number(property) + QLatin1Char('=');
        const QVariant value = format.property(property);
        if (property == QTextFormat::FontFamilies)
            key += value.toStringList().join(QChar(0x1F));
        else if (property == QTextFormat::FontPointSize)
            key += QString::number(qRound(value.toDouble() * 4));
        else
            key += value.toString();
        key += QChar(0x1E);
    }
    return key;
}

} // namespace

bool GuardedFonts::within(const QList<QTextFormat>& formats)
{
    QSet<QString> fonts;
    for (const QTextFormat& format : formats) {
        if (!format.isCharFormat())
            continue;
        bool changed = false;
        sized(format.toCharFormat(), &changed);
        if (changed)
            return false;
        // A format without font properties adds the empty key, so the default font counts as one
        // too.
        fonts.insert(fontOf(format));
        if (fonts.size() > kMaxFonts)
            return false;
    }
    return true;
}

// The answer depends on the calls before it: a font already admitted passes, a new one passes
// while there is room, and later ones are stripped.
QTextCharFormat GuardedFonts::bounded(const QTextCharFormat& format)
{
    bool changed = false;
    QTextCharFormat shown = sized(format, &changed);
    const QString font = fontOf(shown);
    if (m_fonts.contains(font))
        return shown;
    if (m_fonts.size() < kMaxFonts) {
        m_fonts.insert(font);
        return shown;
    }
    for (const int property : kFontProperties)
        shown.clearProperty(property);
    return shown;
}

void GuardedFonts::bound(QTextDocument* document)
{
    if (within(document->allFormats()))
        return;
    qCWarning(lcFoundation) << "rich text: more than" << kMaxFonts << "fonts, or a font larger than" << kMaxFontPixels
                            << "pixels; the others shown in the font around them";
    GuardedFonts fonts;
    // Each format once: a text of a thousand fragments holds a handful of formats.
    QHash<int, QTextCharFormat> shown;
    // Returns a copy, since a later insertion may move what the hash holds. Keying by index works
    // because a changed format gets an index of its own and those already seen keep their meaning.
    const auto boundedAt = [&](int index, const QTextCharFormat& format) {
        const auto known = shown.constFind(index);
        if (known != shown.constEnd())
            return *known;
        return *shown.insert(index, fonts.bounded(format));
    };
    const bool undo = document->isUndoRedoEnabled();
    // Turning undo off also clears the undo stack, so earlier steps can't be undone after a change
    // made here.
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document);
    // Groups the changes so that the document is laid out once at the end, not after each of them.
    cursor.beginEditBlock();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // An empty block has no fragments, and its line height comes from this format, so it needs
        // bounding as well.
        const QTextCharFormat blockChars = block.charFormat();
        const QTextCharFormat shownChars = boundedAt(block.charFormatIndex(), blockChars);
        if (shownChars != blockChars) {
            cursor.setPosition(block.position());
            cursor.setBlockCharFormat(shownChars);
        }
        // The block's fragments are read before any is changed: a change merges fragments.
        QList<std::pair<int, int>> places;
        QList<QTextCharFormat> changes;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QTextCharFormat changed = boundedAt(fragment.charFormatIndex(), format);
            if (changed == format)
                continue;
            places.append({fragment.position(), fragment.length()});
            changes.append(changed);
        }
        for (qsizetype i = 0; i < places.size(); ++i) {
            cursor.setPosition(places.at(i).first);
            // Changing formats leaves the text's length alone, so the positions noted above stay
            // right through the loop.
            cursor.setPosition(places.at(i).first + places.at(i).second, QTextCursor::KeepAnchor);
            // Replaces the whole format: a merge would leave in place the properties that were
            // cleared.
            cursor.setCharFormat(changes.at(i));
        }
    }
    cursor.endEditBlock();
    document->setUndoRedoEnabled(undo);
}

} // namespace pgr
