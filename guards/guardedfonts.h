#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QTextCharFormat>

class QTextDocument;

namespace pgr {

// The fonts a rich text from outside may ask for. Qt makes a font engine for every face
// and size a text's formats name (its glyphs looked up, its metrics read, its outlines
// drawn), once per face and size: a text of spans of a thousand sizes, or of a thousand
// face names that fontconfig must each match, holds a view for seconds. A book's, a
// note's or a server's text asks for a handful. Bounded here: the sizes, to what a view
// can show; and the distinct fonts (face, weight, slant, width and size as an engine is
// chosen by them), to kMaxFonts: a format asking for one more shows in the font of the
// text around it.
class GuardedFonts
{
public:
    // How many distinct fonts a text's formats may ask for.
    static constexpr int kMaxFonts = 64;
    // The largest size of a font, in pixels (in points, three quarters of it): more
    // than a page's heading needs, a line of a window at most.
    static constexpr int kMaxFontPixels = 256;

    // Whether `formats` (a document's) ask for no more than kMaxFonts fonts, each of a
    // size within kMaxFontPixels (and above nothing); a document whose formats are need
    // not be changed.
    static bool within(const QList<QTextFormat>& formats);

    // `format` with its font within the bounds: its size brought within kMaxFontPixels
    // (a size of nothing or less left out), and its font left out altogether when it
    // is one more than kMaxFonts fonts this object has handed out.
    QTextCharFormat bounded(const QTextCharFormat& format);

    // Every character of `document` in a font within the bounds, in one edit that is
    // not undone; a document whose formats are within them is left alone.
    static void bound(QTextDocument* document);

private:
    QSet<QString> m_fonts;
};

} // namespace pgr
