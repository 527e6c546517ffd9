// The program's own reader of rich text from outside, and the small form it writes the
// text again in for Qt's reader (see htmlform.h).
#include "guards/htmlform.h"

#include "guards/htmlformstyle.h"
#include "guards/htmlformtokens.h"
#include "guards/htmlformvalues.h"
#include "guards/htmlreference.h"
#include "guards/markupchars.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace pgr {

namespace formwriter {

using namespace htmlform;

// The bounds of the whole form that do not depend on the view.
constexpr int kMostOpen = 64;
// Counts the written tables open one inside another, not the tables of the whole text. A fifth
// level is not written, and its words go on in the cell around it. The total is held by the view's
// bound on cells instead.
constexpr int kMostTables = 4;
constexpr int kMostLists = 8;
// Items of one written list. Past it the list is closed and started again, so 600 items come out
// as lists of 256, 256 and 88.
constexpr int kMostListItems = 256;
// Names of links and ids of elements draw on this one count.
constexpr int kMostAnchors = 256;
constexpr int kMostFaces = 32;
constexpr int kMostFonts = 64;
constexpr int kMostPictures = 128;
constexpr int kMostClasses = 8;
constexpr int kMostSpan = 64;
// Counts only the linked sheets that came back with text. The next bound counts every distinct
// address asked for, whether or not it gave a sheet, so a text of many dead links stops being
// looked up too.
constexpr int kMostLinkedSheets = 8;
constexpr int kMostLinkAddresses = 64;
// Style elements and linked sheets are added up together against this.
constexpr qsizetype kMostSheetCharacters = 16 * 1024 * 1024;
// What a page shows at most, in pixels.
constexpr double kMostFontPixels = 256;
// A size in points is clamped before it is turned into pixels: 192 points times 4/3 is 256 pixels,
// so both units meet the same limit.
constexpr double kMostFontPoints = kMostFontPixels * 0.75;
constexpr double kMostMargin = 256;
constexpr double kMostPadding = 128;
constexpr double kMostIndent = 512;
constexpr double kMostLineHeight = 3 * kMostFontPixels;
constexpr double kMostLinePercent = 300;
constexpr double kMostSide = 4096;
constexpr int kMostBorder = 8;
constexpr int kMostSpacing = 32;
// The font a text is estimated in where it names none, the height of its lines, and how
// many characters of a font's size a line holds (a narrow view's line, of wide letters).
constexpr double kBaseFontPixels = 20;
// The height of a line as a multiple of the font's size: 20 pixels give lines of 25.
constexpr double kLineFactor = 1.25;
// Divided by the font's size this gives the letters of a line: 50 at 20 pixels. So 50 such letters
// add 50 * 25 * 20 / 1000 = 25 pixels, just one line.
constexpr double kLineEms = 1000;

// Inline and Unknown elements let a word run on across their tags, while the other kinds end it.
// The searches for open elements use these kinds as their targets and their limits.
enum class Kind { Inline, Block, List, Item, Table, Section, Row, Cell, Caption, Void, Body, Unknown };

// The table below fills this by position, so the order of the fields matters: kind, margins, font
// size, bold, italic.
struct ElementInfo
{
    Kind kind = Kind::Unknown;
    // The vertical margins Qt gives it of its own, for the height it may reach.
    double margins = 0;
    // Its font's size where it sets one (the headings), in pixels.
    double fontPixels = 0;
    bool bold = false;
    bool italic = false;
};

// Built once, at the first call. Callers look names up with value(), so a name that is not here
// gives a default ElementInfo, whose kind is Unknown, and needs no test of its own.
const QHash<QString, ElementInfo>& elements()
{
    static const QHash<QString, ElementInfo> known = [] {
        QHash<QString, ElementInfo> e;
        for (const char* name : {"span", "u", "s", "strike", "del", "ins", "sub", "sup", "small", "big", "font", "a",
                                 "code", "tt", "kbd", "samp", "nobr", "q"})
            e.insert(QLatin1String(name), {Kind::Inline});
        for (const char* name : {"b", "strong"})
            e.insert(QLatin1String(name), {Kind::Inline, 0, 0, true, false});
        for (const char* name : {"i", "em", "cite", "dfn", "var"})
            e.insert(QLatin1String(name), {Kind::Inline, 0, 0, false, true});
        for (const char* name : {"div", "center", "dt", "dd"})
            e.insert(QLatin1String(name), {Kind::Block});
        for (const char* name : {"p", "blockquote", "pre", "address", "dl"})
            e.insert(QLatin1String(name), {Kind::Block, 24});
        // The sizes of h1 to h6, in that order.
        const double headings[] = {32, 24, 19, 16, 14, 12};
        for (int level = 1; level <= 6; ++level)
            e.insert(QStringLiteral("h%1").arg(level), {Kind::Block, 36, headings[level - 1], true, false});
        e.insert(QStringLiteral("ul"), {Kind::List, 24});
        e.insert(QStringLiteral("ol"), {Kind::List, 24});
        e.insert(QStringLiteral("li"), {Kind::Item});
        e.insert(QStringLiteral("table"), {Kind::Table, 24});
        for (const char* name : {"thead", "tbody", "tfoot"})
            e.insert(QLatin1String(name), {Kind::Section});
        e.insert(QStringLiteral("tr"), {Kind::Row});
        e.insert(QStringLiteral("td"), {Kind::Cell});
        e.insert(QStringLiteral("th"), {Kind::Cell, 0, 0, true, false});
        e.insert(QStringLiteral("caption"), {Kind::Caption});
        for (const char* name : {"br", "hr", "img"})
            e.insert(QLatin1String(name), {Kind::Void});
        e.insert(QStringLiteral("body"), {Kind::Body});
        return e;
    }();
    return known;
}

// Elements that hold nothing, written or not.
bool isVoid(const QString& name)
{
    // A void element is never put on the stack of open elements, so its end tag has nothing to
    // close. Of these names start() writes only br, hr and img.
    static const QSet<QString> voids{QStringLiteral("br"),       QStringLiteral("hr"),     QStringLiteral("img"),
                                     QStringLiteral("meta"),     QStringLiteral("link"),   QStringLiteral("input"),
                                     QStringLiteral("col"),      QStringLiteral("wbr"),    QStringLiteral("area"),
                                     QStringLiteral("base"),     QStringLiteral("param"),  QStringLiteral("source"),
                                     QStringLiteral("embed"),    QStringLiteral("keygen"), QStringLiteral("track"),
                                     QStringLiteral("basefont"), QStringLiteral("frame")};
    return voids.contains(name);
}

// The font of an element as Qt chooses an engine by it.
struct FontKey
{
    QString family;
    // Rounded to whole pixels, so that sizes of 19.6 and 20.4 count as one font.
    int pixels = 0;
    bool bold = false;
    bool italic = false;

    bool operator==(const FontKey& other) const
    {
        return pixels == other.pixels && bold == other.bold && italic == other.italic && family == other.family;
    }

    QString key() const
    {
        // The text form kept in the writer's set of fonts, such as "Arial|20bn" for bold, upright
        // Arial of 20 pixels.
        return family + u'|' + QString::number(pixels) + (bold ? u'b' : u'n') + (italic ? u'i' : u'n');
    }
};

// An element open while the text is read.
struct Open
{
    // The name as the text gave it, even where another tag or none was written for it: end tags
    // are matched against this.
    QString name;
    // The tag written for it; none for an element whose content goes on as the text around it.
    QString written;
    // The kind of the element in the text. It stays Table or Cell for one that was not written, so
    // the searches still stop at it.
    Kind kind = Kind::Unknown;
    FontKey font;
    // Whether its font is among the fonts the text asked for.
    bool fontCounted = false;
    double fontPixels = kBaseFontPixels;
    double linePixels = kBaseFontPixels * kLineFactor;
    // Indexes into the writer's tables and lists, inherited from the element around it; -1 for
    // none. A table refused for its depth or for want of places sets -1 here, and that is how its
    // rows and cells know they are not to be written.
    int table = -1;
    int list = -1;
    // For a written list, its whole start tag with its attributes, kept so that a list grown too
    // long can be closed and started again alike.
    QString reopen;
};

// The grid of one written table as far as it has been read. rows and width give its size so far,
// rowWidth the columns taken in the current row, and placesHeld its share of the places counted
// for the whole text.
struct TableState
{
    qint64 rows = 0;
    qint64 width = 0;
    qint64 rowWidth = 0;
    qint64 placesHeld = 0;
    // The rows its cells span down to, past the rows written, and the columns cells
    // spanning down from rows above take in the rows to come (rows left, columns).
    qint64 spannedRows = 0;
    // Each pair is used up row by row: a cell of rowspan 3 and colspan 1 enters as (2, 1), counts
    // in the next two rows and is then removed.
    QList<QPair<qint64, qint64>> spanning;
    // Set when the table could not grow. No row, cell or section is written into it after that.
    bool full = false;
    bool inRow = false;
    // What borders, padding and spacing add to the height of each row. It is set once the table's
    // attributes have been read, which happens after this state is made but before any row is.
    double rowSpacing = 0;
};

struct ListState
{
    int items = 0;
};

// Writes one text and is then spent, since neither its output nor its counters are reset. write()
// first gathers the style rules, then takes the tokens in order: start() closes what the new
// element ends, checks its attributes, writes its tag and pushes an Open; end() pops down to the
// matching one; text() copies words and adds places to break them. All of them add to m_height,
// and once that passes the view's bound the rest of the text is written as plain words.
class FormWriter
{
public:
    explicit FormWriter(const HtmlFormBounds& bounds) : m_bounds(bounds) {}

    QString write(QStringView html)
    {
        // The sheets need a pass of their own, because a rule may stand after the elements it
        // applies to.
        if (maySheetsBeNamed(html))
            readSheets(html);
        m_out.reserve(html.size() + 64);
        Open root;
        // The root's font is left uncounted, so the first element counts its font even when it is
        // just this one.
        root.font.pixels = int(kBaseFontPixels);
        m_root = root;
        Tokens tokens(html);
        Token token;
        while (tokens.next(&token)) {
            // Asked before each token, so the token that passes the bound is still written whole
            // and the next one is the first to be flattened. The test of m_flat keeps flatten()
            // from running twice.
            if (!m_flat && m_height > m_bounds.mostHeight)
                flatten();
            switch (token.type) {
            case Token::Text:
                text(token.text);
                break;
            case Token::Start:
                if (m_flat)
                    flatTag(token.name);
                else
                    start(token);
                break;
            case Token::End:
                if (m_flat)
                    flatTag(token.name);
                else
                    end(token.name);
                break;
            case Token::None:
                break;
            }
        }
        // flatten() has already closed the elements and left only its own paragraph open.
        // Otherwise the elements the text never closed get their end tags here, innermost first.
        if (m_flat) {
            m_out += QLatin1String("</p>");
        } else {
            while (!m_open.isEmpty())
                pop();
        }
        return m_out;
    }

private:
    // Whether a tag of `html` may be a style element or a link: a "<", blanks, then "style"
    // or "link". Most texts have neither, and are then read once, not twice.
    static bool maySheetsBeNamed(QStringView html)
    {
        // A quick test that may say yes too often: "<styled" passes as well, at the price of a
        // second reading that finds nothing. It must not miss a real tag, so case is ignored and
        // blanks after the "<" are skipped.
        const qsizetype size = html.size();
        for (qsizetype at = html.indexOf(u'<'); at >= 0; at = html.indexOf(u'<', at + 1)) {
            qsizetype name = at + 1;
            while (name < size && html.at(name).isSpace())
                ++name;
            const QStringView rest = html.sliced(name);
            if (rest.startsWith(QLatin1String("style"), Qt::CaseInsensitive) ||
                rest.startsWith(QLatin1String("link"), Qt::CaseInsensitive))
                return true;
        }
        return false;
    }

    // The style sheets of the text (its style elements and the sheets it links), read
    // before any element is written: they apply to every element, before or after them.
    void readSheets(QStringView html)
    {
        // Sheets reach m_rules in the order in which the text names them, with linked ones and
        // style elements mixed as they stand.
        Tokens tokens(html);
        Token token;
        QSet<QString> linked;
        int sheets = 0;
        qsizetype characters = 0;
        while (tokens.next(&token)) {
            if (token.type != Token::Start)
                continue;
            if (token.name == QLatin1String("style")) {
                // The size is added before the test and is not taken back. A sheet that passes the
                // bound is left out whole and so is each one after it: after 10 and 7 million
                // characters, the second and all later sheets are skipped, however short.
                characters += token.raw.size();
                if (characters <= kMostSheetCharacters)
                    m_rules.read(token.raw);
            } else if (token.name == QLatin1String("link") && m_bounds.linkedSheet &&
                       attribute(token, QLatin1String("rel"))
                           .contains(QLatin1String("stylesheet"), Qt::CaseInsensitive)) {
                const QString href = attribute(token, QLatin1String("href"));
                // An empty or repeated address is passed over, so a sheet linked twice is asked
                // for and read once.
                if (href.isEmpty() || linked.contains(href) || sheets >= kMostLinkedSheets ||
                    linked.size() >= kMostLinkAddresses)
                    continue;
                // Remembered before the call, so an address that gives no sheet is not asked for
                // again.
                linked.insert(href);
                const QString sheet = m_bounds.linkedSheet(href);
                if (sheet.isEmpty())
                    continue;
                ++sheets;
                characters += sheet.size();
                if (characters <= kMostSheetCharacters)
                    m_rules.read(sheet);
            }
        }
    }

    // The root stands in when nothing is open, so callers always find a font and a line height.
    // The reference points into m_open: copy what is needed before anything is pushed or popped.
    const Open& top() const { return m_open.isEmpty() ? m_root : m_open.last(); }

    void text(QStringView text)
    {
        // In the flat form no element is open, so the words can never stand between a table's
        // rows.
        if (!m_flat) {
            // Words between a table's rows and cells would make places of Qt's own.
            const Kind around = writtenKind();
            if (around == Kind::Table || around == Kind::Section || around == Kind::Row) {
                // The words are dropped and leave one space at most, however many runs of text
                // stand there.
                if (!m_out.endsWith(u' '))
                    m_out += u' ';
                return;
            }
        }
        // The font around the words decides both how wide their letters count and how high their
        // lines are.
        const Open& here = top();
        // The width of one letter, in letters of the base font, for the width of the word.
        const double letter = here.fontPixels / kBaseFontPixels;
        // characters counts what is not blank and lines the line ends, both for the estimate of
        // the height at the end.
        qsizetype characters = 0;
        qsizetype lines = 0;
        // The words go on as they came, a run at a time, up to what is written otherwise.
        qsizetype copied = 0;
        // Writes what has not been copied yet, up to `to`, and moves the mark there. It has to run
        // before anything else is added to m_out, or the words and the added text would change
        // places.
        const auto copyTo = [this, &text, &copied](qsizetype to) {
            if (to > copied)
                m_out += text.sliced(copied, to - copied);
            copied = to;
        };
        // For "a & b" the run "a " is copied, "&amp;" is written in place of the "&", and " b"
        // follows as the last run after the loop.
        for (qsizetype at = 0; at < text.size();) {
            const QChar c = text.at(at);
            if (c == u'&') {
                // A reference that ends past its "&" is copied as it stands and counts as one
                // letter, so no place to break can fall inside it. An "&" that begins none is
                // escaped, or Qt's reader might join it to the letters that follow.
                const HtmlReference reference = htmlReferenceAt(text, at);
                if (reference.end > at + 1) {
                    at = reference.end;
                    copyTo(at);
                } else {
                    copyTo(at);
                    m_out += QLatin1String("&amp;");
                    copied = ++at;
                }
                ++characters;
                widenWord(letter);
                continue;
            }
            // Written as references, because here they are words. Left bare, a "<" could begin a
            // tag in what Qt reads.
            if (c == u'<' || c == u'>') {
                copyTo(at);
                m_out += c == u'<' ? QLatin1String("&lt;") : QLatin1String("&gt;");
                copied = at + 1;
            }
            // Line ends count for the height only inside a pre element, where they are shown as
            // lines. Other blanks count for nothing.
            if (c == u'\n')
                ++lines;
            else if (!c.isSpace())
                ++characters;
            ++at;
            // A high surrogate is not measured. Its pair counts once, at the low half, so the
            // place to break comes after the pair and never between its halves.
            if (markupBreaksLine(c)) {
                m_word = 0;
            } else if (!c.isHighSurrogate() && wordFull(letter)) {
                copyTo(at);
                breakWord();
            }
        }
        copyTo(text.size());
        // Letters fill lines by the estimate of kLineEms, and in preformatted text each line end
        // adds a full line. Flat text is not measured, as the bound has already been passed.
        if (!m_flat)
            m_height += double(characters) * here.linePixels * here.fontPixels / kLineEms +
                        (m_preformatted > 0 ? double(lines) * here.linePixels : 0.0);
    }

    // Whether the word is as wide as a word may be with a letter `letter` wide more.
    bool wordFull(double letter)
    {
        // Adds the letter before it answers, so each call is a step and may be made only once for
        // a letter. With a widest word of 30, letters of a 40 pixel font count 2 each and the 15th
        // fills the word. A bound of zero or less means that words are never broken.
        m_word += letter;
        return m_bounds.widestWord > 0 && m_word >= m_bounds.widestWord;
    }

    // A place to break the word's line.
    void breakWord()
    {
        // U+200B, the zero width space: it shows nothing but lets the line wrap there.
        m_out += QChar(0x200B);
        m_word = 0;
    }

    // A letter `letter` wide written into the word: past the widest a word may be, a place
    // to break its line after it.
    void widenWord(double letter)
    {
        // For letters written as references. The reference must be in m_out already, as the place
        // to break is added at its end.
        if (wordFull(letter))
            breakWord();
    }

    // Start and end tags both come here in the flat form, and neither is written. The tag of a
    // block, a cell or a br leaves one space, so that "<td>a</td><td>b</td>" does not run
    // together, while "<b>a</b>b" stays one word.
    void flatTag(const QString& name)
    {
        const ElementInfo info = elements().value(name);
        if (info.kind == Kind::Inline || info.kind == Kind::Unknown)
            return;
        if (!m_out.endsWith(u' '))
            m_out += u' ';
        m_word = 0;
    }

    // Past the height a text may reach: every element written so far is closed, and the
    // rest is its words in one paragraph.
    void flatten()
    {
        // The end tags have to go out before the new paragraph starts, or it would stand inside a
        // cell or a list. From here on the root's font measures the words.
        while (!m_open.isEmpty())
            pop();
        m_flat = true;
        m_out += QLatin1String("<p>");
    }

    // The nearest open element of a kind in `kinds`, searched from the top but not past
    // one of a kind in `stops`; -1 for none.
    int nearest(std::initializer_list<Kind> kinds, std::initializer_list<Kind> stops) const
    {
        // `kinds` is tested before `stops`, so an element of a kind in both is found. The search
        // goes by the kinds of the text's own elements and also sees those for which no tag was
        // written.
        for (int i = int(m_open.size()) - 1; i >= 0; --i) {
            const Kind kind = m_open.at(i).kind;
            if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end())
                return i;
            if (std::find(stops.begin(), stops.end(), kind) != stops.end())
                return -1;
        }
        return -1;
    }

    // As nearest(), but by name; again the name is tested first. With empty `stops` the whole
    // stack is searched.
    int nearestNamed(const QString& name, std::initializer_list<Kind> stops) const
    {
        for (int i = int(m_open.size()) - 1; i >= 0; --i) {
            if (m_open.at(i).name == name)
                return i;
            if (std::find(stops.begin(), stops.end(), m_open.at(i).kind) != stops.end())
                return -1;
        }
        return -1;
    }

    // Closes the element at `index` as well. To keep it and close only what is inside it, pass
    // index + 1.
    void closeTo(int index)
    {
        while (int(m_open.size()) > index)
            pop();
    }

    // The one place where an element is taken off the stack, so that each written start tag gets
    // its end tag and in the right order. Something must be open.
    void pop()
    {
        const Open open = m_open.takeLast();
        if (!open.written.isEmpty())
            m_out += QLatin1String("</") + open.written + u'>';
        // The tag of a block ends the word. An inline one does not: a long word cut up by spans
        // must still be measured as one.
        if (open.kind != Kind::Inline && open.kind != Kind::Unknown)
            m_word = 0;
        // Undoes the step start() took when it pushed this element. Both go by the name alone, so
        // the count stays right for a pre that was not written.
        if (open.name == QLatin1String("pre"))
            --m_preformatted;
        if (open.table >= 0) {
            TableState& table = m_tables[open.table];
            table.inRow = false;
        }
    }

    void end(const QString& name)
    {
        // An end tag of br counts as a line break, as browsers take it.
        if (name == QLatin1String("br")) {
            lineBreak();
            return;
        }
        // The search stops at the borders that HTML keeps: a "</div>" inside a cell cannot close a
        // div around the table, and a "</li>" inside an inner list cannot close the outer list's
        // item. An end tag that finds nothing is ignored.
        const ElementInfo info = elements().value(name);
        int found = -1;
        switch (info.kind) {
        case Kind::Table:
            // No stops: the end of a table closes whatever was left open inside it.
            found = nearestNamed(name, {});
            break;
        case Kind::Row:
        case Kind::Section:
        case Kind::Cell:
        case Kind::Caption:
            found = nearestNamed(name, {Kind::Table});
            break;
        case Kind::Item:
            found = nearestNamed(name, {Kind::List, Kind::Table, Kind::Cell});
            break;
        default:
            found = nearestNamed(name, {Kind::Table, Kind::Cell, Kind::Caption});
            break;
        }
        if (found >= 0)
            closeTo(found);
    }

    void lineBreak()
    {
        // A br between rows and cells would make a place in Qt's table, so a space is written
        // there and no height is added.
        const Kind around = writtenKind();
        if (around == Kind::Table || around == Kind::Section || around == Kind::Row) {
            m_out += u' ';
            return;
        }
        m_out += QLatin1String("<br />");
        m_word = 0;
        m_height += top().linePixels;
    }

    // The kind of the innermost element written and still open (the body's for none).
    Kind writtenKind() const
    {
        // Skips the elements with no tag of their own, so it tells where in the written form the
        // next tag would land. nearest() tells where the text itself is. start() needs both: one
        // to pair rows with their table, the other to decide whether a tag may be written here.
        for (qsizetype i = m_open.size() - 1; i >= 0; --i) {
            if (!m_open.at(i).written.isEmpty())
                return m_open.at(i).kind;
        }
        return Kind::Body;
    }

    // The table the element opened at `index` belongs to, or -1.
    int tableOf(int index) const { return index < 0 ? -1 : m_open.at(index).table; }

    // The order of the steps matters. What the new element ends is closed first, since the
    // parent's font, table and list are inherited after that. Then it is decided whether a tag may
    // be written at all, then come styles, font and attributes, and last the height and the tag.
    // An element without a tag of its own is still pushed, as "transparent": its end tag must find
    // it, and its font passes on to what is inside.
    void start(const Token& token)
    {
        const QString& name = token.name;
        if (name == QLatin1String("br")) {
            lineBreak();
            return;
        }
        // These write nothing and are not pushed either, so what is inside html or head is taken
        // as if they were not there.
        if (name == QLatin1String("html") || name == QLatin1String("head") ||
            (isVoid(name) && name != QLatin1String("hr") && name != QLatin1String("img")))
            return;
        if (isRawText(name))
            return;
        const ElementInfo info = elements().value(name);
        // What a new element closes of those open, as HTML closes them.
        switch (info.kind) {
        case Kind::Block:
        case Kind::List:
        case Kind::Table:
        case Kind::Void: {
            // br has returned already, so of the void elements only hr goes on from here. A
            // picture may stand inside a paragraph.
            if (info.kind == Kind::Void && name == QLatin1String("img"))
                break;
            // An open paragraph ends where a block begins, unless a cell, an item, a caption or a
            // table lies between: a div in a cell leaves the paragraph around the table open.
            const int paragraph =
                nearestNamed(QStringLiteral("p"), {Kind::Cell, Kind::Item, Kind::Table, Kind::Caption, Kind::Body});
            if (paragraph >= 0)
                closeTo(paragraph);
            // A heading ends an open heading of any level, looking out only through inline and
            // unknown elements: "<h1>a<b>b<h2>" closes the b and the h1. The test for a digit
            // keeps hr out.
            if (name.size() == 2 && name.at(0) == u'h' && name.at(1).isDigit()) {
                for (int i = int(m_open.size()) - 1; i >= 0; --i) {
                    const QString& open = m_open.at(i).name;
                    if (open.size() == 2 && open.at(0) == u'h' && open.at(1).isDigit()) {
                        closeTo(i);
                        break;
                    }
                    if (m_open.at(i).kind != Kind::Inline && m_open.at(i).kind != Kind::Unknown)
                        break;
                }
            }
            if (name == QLatin1String("dt") || name == QLatin1String("dd")) {
                // The innermost block is closed only when it is itself a dt or a dd. For the first
                // term of a list it is the dl, which has to stay open.
                const int item = nearest({Kind::Block}, {Kind::Table, Kind::Cell, Kind::List});
                if (item >= 0 &&
                    (m_open.at(item).name == QLatin1String("dt") || m_open.at(item).name == QLatin1String("dd")))
                    closeTo(item);
            }
            break;
        }
        case Kind::Item: {
            // The stop at a list keeps the outer item open when an inner list begins its own
            // items.
            const int item = nearest({Kind::Item}, {Kind::List, Kind::Table, Kind::Cell});
            if (item >= 0)
                closeTo(item);
            break;
        }
        case Kind::Row: {
            // The search may meet the cell first, so the loop goes on outwards to the row that
            // holds it. With table, tbody, tr, td open, closeTo() gets the index of the tr: cell
            // and row are closed and the section stays. A cell with no row around it is closed by
            // itself.
            const int row = nearest({Kind::Row, Kind::Cell}, {Kind::Table});
            if (row >= 0) {
                int first = row;
                for (int i = row; i >= 0 && m_open.at(i).kind != Kind::Table; --i) {
                    if (m_open.at(i).kind == Kind::Row)
                        first = i;
                }
                closeTo(first);
            }
            break;
        }
        case Kind::Cell: {
            // Stops at the row, so a cell ends only an earlier cell of its own row.
            const int cell = nearest({Kind::Cell}, {Kind::Row, Kind::Table});
            if (cell >= 0)
                closeTo(cell);
            break;
        }
        case Kind::Section:
        case Kind::Caption: {
            // A section or a caption ends everything open inside the table: the loop runs down to
            // the element just above the table, and the table itself stays open.
            const int part = nearest({Kind::Row, Kind::Cell, Kind::Section, Kind::Caption}, {Kind::Table});
            if (part >= 0) {
                int first = part;
                for (int i = part; i >= 0 && m_open.at(i).kind != Kind::Table; --i)
                    first = i;
                closeTo(first);
            }
            break;
        }
        default:
            break;
        }
        // What the tag closes is closed by now, but the element itself is dropped. Its words go on
        // in the innermost open element.
        if (m_open.size() >= kMostOpen)
            return;
        // An element such as "<div/>" is pushed and popped at once at the end of this method. A
        // void one is not pushed at all, so it has nothing to pop.
        const bool closed = token.selfClosing && !isVoid(name);
        Open open;
        open.name = name;
        open.kind = info.kind;
        // A reference into m_open, so its fields are copied here, before the cases below close or
        // push anything.
        const Open& parent = top();
        open.font = parent.font;
        open.fontCounted = parent.fontCounted;
        open.fontPixels = parent.fontPixels;
        open.linePixels = parent.linePixels;
        open.table = parent.table;
        open.list = parent.list;

        QString written = name;
        QStringList attributes;
        // Between a table's rows and cells only rows and cells are written: Qt would make
        // places of its own of anything else.
        const Kind around = writtenKind();
        // Such an element is not written, but it is still pushed, so a cell inside a div inside a
        // table still finds its table and can be written.
        bool transparent = (around == Kind::Table || around == Kind::Section || around == Kind::Row) &&
                           info.kind != Kind::Row && info.kind != Kind::Cell && info.kind != Kind::Section;
        double margins = info.margins;
        double rowHeight = 0;
        if (name == QLatin1String("dt") || name == QLatin1String("dd")) {
            // Qt closes what is open up to the list of terms for each of these: outside one,
            // the table or the list around them.
            const int list = nearestNamed(QStringLiteral("dl"), {Kind::Table, Kind::Cell, Kind::Item, Kind::List});
            // Only a term directly in a written block, with a written dl around it, gets a tag.
            // Elsewhere its words go on as the text around it.
            if (list < 0 || m_open.at(list).written.isEmpty() || writtenKind() != Kind::Block)
                transparent = true;
        }
        switch (info.kind) {
        case Kind::Unknown:
            // Settled only once the style is known: an element that takes no format from it loses
            // even the span.
            written = QStringLiteral("span");
            break;
        case Kind::Body:
            // Only the first body may be written. A second one passes on its style and nothing
            // else.
            if (m_body)
                transparent = true;
            m_body = true;
            break;
        case Kind::Item: {
            const int list = nearest({Kind::List}, {Kind::Table, Kind::Cell});
            // An item without a written list around it still starts on a line of its own.
            if (list < 0 || m_open.at(list).written.isEmpty()) {
                transparent = true;
                lineBreak();
                break;
            }
            // The list's own index is used, as the items are counted for each list and not for the
            // whole text.
            ListState& state = m_lists[m_open.at(list).list];
            // The stack keeps the list open throughout, and only the output sees it end and begin
            // again. What was open inside it has to be closed first, or the end tag would cross
            // other elements. The new item is the first of the new list.
            if (++state.items > kMostListItems) {
                // A list goes on as another: Qt's reader takes the square of one list's items.
                closeTo(list + 1);
                m_out += QLatin1String("</") + m_open.at(list).written + QLatin1String(">") + m_open.at(list).reopen;
                state.items = 1;
            }
            break;
        }
        case Kind::List: {
            if (transparent)
                break;
            int lists = 0;
            // Only written lists count, since the bound is on how deep Qt has to lay them out.
            for (const Open& o : std::as_const(m_open))
                lists += o.kind == Kind::List && !o.written.isEmpty() ? 1 : 0;
            if (lists >= kMostLists) {
                transparent = true;
                break;
            }
            // The index of the state appended on the next line.
            open.list = int(m_lists.size());
            m_lists.append(ListState());
            break;
        }
        case Kind::Table: {
            if (transparent)
                break;
            int tables = 0;
            for (const Open& o : std::as_const(m_open))
                tables += o.kind == Kind::Table && !o.written.isEmpty() ? 1 : 0;
            // A table refused here gets the index -1, so its rows and cells are refused as well:
            // their words stay in the text around, with a space before each cell.
            if (tables >= kMostTables || m_places >= m_bounds.mostCells) {
                transparent = true;
                open.table = -1;
                break;
            }
            // Qt makes a place of a table of no cells too.
            TableState state;
            // The state is appended only after this has passed, so a refused table takes no
            // places.
            if (!growTable(&state, 1, 1)) {
                transparent = true;
                open.table = -1;
                break;
            }
            open.table = int(m_tables.size());
            m_tables.append(state);
            break;
        }
        case Kind::Caption:
            // A caption's words go on as the table's: Qt lays out no caption of its own.
            transparent = true;
            break;
        case Kind::Section: {
            const int table = nearest({Kind::Table}, {});
            // A section is written only directly inside a written table. One nested in another
            // section gives its rows to the outer one.
            if (table < 0 || tableOf(table) < 0 || m_tables.at(tableOf(table)).full || around != Kind::Table)
                transparent = true;
            break;
        }
        case Kind::Row: {
            const int table = nearest({Kind::Table}, {});
            if (table < 0 || tableOf(table) < 0 || (around != Kind::Table && around != Kind::Section)) {
                transparent = true;
                break;
            }
            TableState& state = m_tables[tableOf(table)];
            // The grid must hold the new row and also the rows that earlier cells span down to.
            // When it cannot, closeTo() ends the table itself, and the row is pushed without a tag
            // so that its end tag still finds it.
            if (state.full ||
                !growTable(&state, std::max(state.rows + 1, state.spannedRows), std::max<qint64>(state.width, 1))) {
                // A table past the places a text may have ends here; the rest of its words
                // go on after it.
                state.full = true;
                closeTo(table);
                transparent = true;
                lineBreak();
                break;
            }
            // Counted before any of its cells is read, as each cell works out from this number how
            // far down it reaches.
            ++state.rows;
            // The row begins behind the columns still taken by cells from above. This uses up one
            // row of each of those spans, so it must be called just once for a row.
            state.rowWidth = carriedColumns(&state);
            state.inRow = true;
            rowHeight = state.rowSpacing;
            break;
        }
        case Kind::Cell: {
            const int table = nearest({Kind::Table}, {});
            if (table < 0 || tableOf(table) < 0 || m_tables.at(tableOf(table)).full ||
                (around != Kind::Row && around != Kind::Table && around != Kind::Section)) {
                transparent = true;
                // The space keeps the words of neighbouring cells apart where no cells are
                // written.
                m_out += u' ';
                break;
            }
            TableState& state = m_tables[tableOf(table)];
            if (around != Kind::Row) {
                // A cell outside a row brings its own.
                if (!growTable(&state, std::max(state.rows + 1, state.spannedRows), std::max<qint64>(state.width, 1))) {
                    state.full = true;
                    closeTo(table);
                    transparent = true;
                    m_out += u' ';
                    break;
                }
                ++state.rows;
                state.rowWidth = carriedColumns(&state);
                // The row is pushed as a real element, so the cells that follow find it and share
                // it, and pop() writes its end tag.
                Open row = open;
                row.name = QStringLiteral("tr");
                row.written = row.name;
                row.kind = Kind::Row;
                m_out += QLatin1String("<tr>");
                m_open.append(row);
                // The added row may take the last open place, and then there is none left for the
                // cell.
                if (m_open.size() >= kMostOpen)
                    return;
            }
            // A missing or unreadable number converts to 0 and becomes 1, and a span of 1000
            // becomes 64.
            const qint64 columns =
                std::clamp(attribute(token, QLatin1String("colspan")).toLongLong(), 1LL, qint64(kMostSpan));
            const qint64 rows =
                std::clamp(attribute(token, QLatin1String("rowspan")).toLongLong(), 1LL, qint64(kMostSpan));
            // In a first row, a cell of colspan 2 and then one of rowspan 3 give a width of 2 + 1
            // = 3 and a depth of 1 - 1 + 3 = 3. The table then holds 9 places, though only two
            // cells were written.
            const qint64 width = std::max(state.width, state.rowWidth + columns);
            const qint64 spanned = std::max(state.spannedRows, state.rows - 1 + rows);
            if (!growTable(&state, std::max(state.rows, spanned), width)) {
                state.full = true;
                closeTo(table);
                transparent = true;
                m_out += u' ';
                break;
            }
            // The grid's numbers change only after the growth was granted.
            state.rowWidth += columns;
            state.width = width;
            state.spannedRows = spanned;
            if (rows > 1 && state.spanning.size() < m_bounds.mostCells)
                state.spanning.append({rows - 1, columns});
            if (columns > 1)
                attributes.append(QStringLiteral("colspan=\"%1\"").arg(columns));
            if (rows > 1)
                attributes.append(QStringLiteral("rowspan=\"%1\"").arg(rows));
            break;
        }
        default:
            break;
        }

        // The element's style: the sheets' rules, then its own.
        QStringList classes;
        const QString id = attribute(token, QLatin1String("id")).trimmed();
        // Its first classes alone are looked at, and its other words are not made strings.
        const QString classWords = attribute(token, QLatin1String("class"));
        // A class named twice counts once towards the bound.
        for (const QStringView cls : QStringView(classWords).tokenize(u' ', Qt::SkipEmptyParts)) {
            if (classes.size() >= kMostClasses)
                break;
            if (!classes.contains(cls))
                classes.append(cls.toString());
        }
        // Maps each property to its value, with a number beside it that comes from the rules.
        // Sheets go in first and the element's own style last: insert() replaces, so the style
        // attribute wins over any sheet.
        QHash<QString, QPair<qint64, QString>> declared;
        m_rules.apply(name, classes, id, &declared);
        const QString style = attribute(token, QLatin1String("style"));
        if (!style.isEmpty()) {
            for (const HtmlDeclaration& d : htmlDeclarations(style))
                declared.insert(d.property, {std::numeric_limits<qint64>::max(), d.value});
        }

        // The font: sizes, faces, weight and slant, within the fonts a text may ask for.
        FontKey font = open.font;
        // The element can only add weight or slant to what it inherits. The declarations below can
        // also take them away.
        font.bold = font.bold || info.bold;
        font.italic = font.italic || info.italic;
        // A heading starts from its own size, whatever the font around it. The other elements
        // inherit.
        double fontPixels = info.fontPixels > 0 ? info.fontPixels : open.fontPixels;
        // Kept apart from the other attributes until the font has been counted, so that a font
        // past the bound can be dropped whole.
        QStringList fontStyle;
        QStringList fontAttributes;
        if (name == QLatin1String("font")) {
            const QString size = attribute(token, QLatin1String("size")).trimmed();
            static const double steps[] = {10, 13, 16, 18, 24, 32, 48};
            if (!size.isEmpty()) {
                bool ok = false;
                int step = size.toInt(&ok);
                // A sign makes the size relative to 3: "+1" gives step 4 and 18 pixels, and "-7"
                // is held at step 1 and 10 pixels. The size is written as it came, since only a
                // plain number gets here.
                if (ok && step >= -7 && step <= 7) {
                    if (size.startsWith(u'+') || size.startsWith(u'-'))
                        step += 3;
                    step = std::clamp(step, 1, 7);
                    fontPixels = steps[step - 1];
                    fontAttributes.append(QStringLiteral("size=\"%1\"").arg(size));
                }
            }
            const QString colour = colourValue(attribute(token, QLatin1String("color")));
            if (!colour.isEmpty())
                attributes.append(QStringLiteral("color=\"%1\"").arg(colour));
            const QString faces = families(attribute(token, QLatin1String("face")));
            if (!faces.isEmpty()) {
                font.family = faces;
                fontAttributes.append(QStringLiteral("face=\"%1\"").arg(escaped(faces)));
            }
        } else if (name == QLatin1String("big") || name == QLatin1String("small")) {
            fontPixels = name == QLatin1String("big") ? fontPixels * 1.2 : fontPixels / 1.2;
        }
        // A declared size comes after the tag's own, so it replaces it or, for "larger" and for
        // percentages, builds on it.
        if (const auto size = declared.constFind(QStringLiteral("font-size")); size != declared.constEnd()) {
            const QString value = size->second.trimmed().toLower();
            static const QHash<QString, double> keywords{
                {QStringLiteral("xx-small"), 9}, {QStringLiteral("x-small"), 10}, {QStringLiteral("small"), 13},
                {QStringLiteral("medium"), 16},  {QStringLiteral("large"), 18},   {QStringLiteral("x-large"), 24},
                {QStringLiteral("xx-large"), 32}};
            // The keyword itself is written. The pixels serve only the estimates and the count of
            // fonts.
            if (keywords.contains(value)) {
                fontPixels = keywords.value(value);
                fontStyle.append(QStringLiteral("font-size:") + value);
            } else if (value == QLatin1String("smaller") || value == QLatin1String("larger")) {
                fontPixels = value == QLatin1String("larger") ? fontPixels * 1.2 : fontPixels / 1.2;
                fontStyle.append(QStringLiteral("font-size:") + value);
            } else if (const auto length = lengthOf(value); length && length->number > 0) {
                if (length->unit == QLatin1String("pt")) {
                    // 1000 points become 192 points, which is 256 pixels. The size stays in points
                    // in what is written.
                    const double points = std::min(length->number, kMostFontPoints);
                    fontPixels = points * 4 / 3;
                    fontStyle.append(QStringLiteral("font-size:") + number(points) + QStringLiteral("pt"));
                } else {
                    // Relative sizes are worked out here and written in pixels: 150% of 20 becomes
                    // "30px". A unit that gives no pixels keeps the size there was.
                    const double pixels = length->unit == QLatin1String("%")
                                              ? fontPixels * length->number / 100
                                              : pixelsOf(*length, fontPixels).value_or(fontPixels);
                    fontPixels = std::clamp(std::round(pixels), 1.0, kMostFontPixels);
                    fontStyle.append(QStringLiteral("font-size:") + number(fontPixels) + QStringLiteral("px"));
                }
            }
        }
        // Sizes that build on each other are held as well: the 14th big inside another would pass
        // 256 pixels from a base of 20.
        fontPixels = std::clamp(fontPixels, 1.0, kMostFontPixels);
        if (const auto weight = declared.constFind(QStringLiteral("font-weight")); weight != declared.constEnd()) {
            const QString value = weight->second.trimmed().toLower();
            bool ok = false;
            const int numeric = value.toInt(&ok);
            if (ok && numeric >= 1 && numeric <= 1000) {
                // Rounded to the nearest hundred: 650 gives 700, 649 gives 600, and 20 is raised
                // to 100.
                const int rounded = std::clamp((numeric + 50) / 100 * 100, 100, 900);
                font.bold = rounded >= 600;
                fontStyle.append(QStringLiteral("font-weight:%1").arg(rounded));
            } else if (value == QLatin1String("bold") || value == QLatin1String("bolder")) {
                font.bold = true;
                fontStyle.append(QStringLiteral("font-weight:bold"));
            } else if (value == QLatin1String("normal") || value == QLatin1String("lighter")) {
                font.bold = false;
                fontStyle.append(QStringLiteral("font-weight:normal"));
            }
        }
        if (const auto slant = declared.constFind(QStringLiteral("font-style")); slant != declared.constEnd()) {
            const QString value = slant->second.trimmed().toLower();
            // Oblique is written as italic, so the two count as one font.
            if (value == QLatin1String("italic") || value == QLatin1String("oblique")) {
                font.italic = true;
                fontStyle.append(QStringLiteral("font-style:italic"));
            } else if (value == QLatin1String("normal")) {
                font.italic = false;
                fontStyle.append(QStringLiteral("font-style:normal"));
            }
        }
        if (const auto family = declared.constFind(QStringLiteral("font-family")); family != declared.constEnd()) {
            const QString faces = families(family->second);
            if (!faces.isEmpty()) {
                font.family = faces;
                QStringList quoted;
                // Each face gets quotes of its own, as a name may hold blanks.
                for (const QString& face : faces.split(u','))
                    quoted.append(u'\'' + face + u'\'');
                fontStyle.append(QStringLiteral("font-family:") + quoted.join(u','));
            }
        }
        font.pixels = int(std::round(fontPixels));
        // The font around it is counted already: most elements keep it.
        if (!open.fontCounted || !(font == open.font)) {
            const QString fontKey = font.key();
            if (m_fonts.contains(fontKey)) {
                open.fontCounted = true;
            } else if (m_fonts.size() >= kMostFonts) {
                // One font more than a text may ask for: the element shows in the font around it.
                font = open.font;
                fontPixels = open.fontPixels;
                fontStyle.clear();
                fontAttributes.clear();
            } else {
                m_fonts.insert(fontKey);
                open.fontCounted = true;
            }
        }
        open.font = font;
        open.fontPixels = fontPixels;
        attributes += fontAttributes;

        // The other properties, each checked and clamped.
        QStringList styles = fontStyle;
        double lineFactor = 0;
        double fixedLine = 0;
        // -1 means that no margin was declared, as 0 is a margin a text may ask for.
        double marginTop = -1;
        double marginBottom = -1;
        double paddings = 0;
        // Gives the length in whole pixels held between the two limits, or nothing when it cannot
        // be read as one. A margin of 300 pixels becomes 256. Lengths relative to the font use
        // this element's own size, which is why the font is settled first.
        const auto lengthWithin = [fontPixels](const QString& value, double least, double most) {
            const auto length = lengthOf(value);
            if (!length)
                return std::optional<double>();
            const auto pixels = pixelsOf(*length, fontPixels);
            if (!pixels)
                return std::optional<double>();
            return std::optional<double>(std::clamp(std::round(*pixels), least, most));
        };
        for (auto it = declared.constBegin(); it != declared.constEnd(); ++it) {
            // Works as a list of what is let through: a property that no branch below names is
            // left out, and a value that fails its check drops just that property.
            const QString& property = it.key();
            const QString value = it->second.trimmed();
            const QString lower = value.toLower();
            if (property.startsWith(QLatin1String("font-")))
                continue;
            if (property == QLatin1String("color") || property == QLatin1String("background-color") ||
                property == QLatin1String("border-color")) {
                const QString colour = colourValue(value);
                if (!colour.isEmpty())
                    styles.append(property + u':' + colour);
            } else if (property == QLatin1String("text-decoration")) {
                // The words are kept one by one: "underline dotted red" is written as "underline".
                QStringList kept;
                for (const QString& word : lower.split(u' ', Qt::SkipEmptyParts)) {
                    if (word == QLatin1String("underline") || word == QLatin1String("overline") ||
                        word == QLatin1String("line-through") || word == QLatin1String("none"))
                        kept.append(word);
                }
                if (!kept.isEmpty())
                    styles.append(property + u':' + kept.join(u' '));
            } else if (property == QLatin1String("vertical-align")) {
                static const QSet<QString> kept{QStringLiteral("baseline"), QStringLiteral("sub"),
                                                QStringLiteral("super"),    QStringLiteral("middle"),
                                                QStringLiteral("top"),      QStringLiteral("bottom")};
                if (kept.contains(lower))
                    styles.append(property + u':' + lower);
            } else if (property == QLatin1String("text-align")) {
                static const QSet<QString> kept{QStringLiteral("left"), QStringLiteral("right"),
                                                QStringLiteral("center"), QStringLiteral("justify")};
                if (kept.contains(lower))
                    styles.append(property + u':' + lower);
            } else if (property == QLatin1String("white-space")) {
                static const QSet<QString> kept{QStringLiteral("normal"), QStringLiteral("pre"),
                                                QStringLiteral("nowrap"), QStringLiteral("pre-wrap"),
                                                QStringLiteral("pre-line")};
                if (kept.contains(lower))
                    styles.append(property + u':' + lower);
            } else if (property == QLatin1String("list-style-type")) {
                static const QSet<QString> kept{
                    QStringLiteral("disc"),        QStringLiteral("circle"),      QStringLiteral("square"),
                    QStringLiteral("decimal"),     QStringLiteral("lower-alpha"), QStringLiteral("upper-alpha"),
                    QStringLiteral("lower-roman"), QStringLiteral("upper-roman"), QStringLiteral("none"),
                    QStringLiteral("lower-latin"), QStringLiteral("upper-latin")};
                if (kept.contains(lower))
                    styles.append(property + u':' + lower);
            } else if (property == QLatin1String("border-collapse")) {
                if (lower == QLatin1String("collapse") || lower == QLatin1String("separate"))
                    styles.append(property + u':' + lower);
            } else if (property == QLatin1String("border-style")) {
                static const QSet<QString> kept{
                    QStringLiteral("none"),  QStringLiteral("dotted"), QStringLiteral("dashed"),
                    QStringLiteral("solid"), QStringLiteral("double"), QStringLiteral("groove"),
                    QStringLiteral("ridge"), QStringLiteral("inset"),  QStringLiteral("outset")};
                if (kept.contains(lower))
                    styles.append(property + u':' + lower);
            } else if (property == QLatin1String("-qt-block-indent") || property == QLatin1String("-qt-list-indent")) {
                // Steps and not lengths: a block's indent is held between 0 and 8, a list's
                // between 1 and 8.
                bool ok = false;
                const int indent = lower.toInt(&ok);
                if (ok)
                    styles.append(property + u':' +
                                  QString::number(std::clamp(indent, property.endsWith(u"list-indent") ? 1 : 0, 8)));
            } else if (property == QLatin1String("-qt-paragraph-type")) {
                if (lower == QLatin1String("empty"))
                    styles.append(property + QStringLiteral(":empty"));
            } else if (property.startsWith(QLatin1String("margin-"))) {
                if (const auto pixels = lengthWithin(lower, 0, kMostMargin)) {
                    styles.append(property + u':' + number(*pixels) + QStringLiteral("px"));
                    // The vertical margins are remembered because they take the place of the
                    // element's usual ones in the height. Those at the sides are only written.
                    if (property == QLatin1String("margin-top"))
                        marginTop = *pixels;
                    else if (property == QLatin1String("margin-bottom"))
                        marginBottom = *pixels;
                }
            } else if (property.startsWith(QLatin1String("padding-"))) {
                if (const auto pixels = lengthWithin(lower, 0, kMostPadding)) {
                    styles.append(property + u':' + number(*pixels) + QStringLiteral("px"));
                    if (property == QLatin1String("padding-top") || property == QLatin1String("padding-bottom"))
                        paddings += *pixels;
                }
            } else if (property == QLatin1String("text-indent")) {
                if (const auto pixels = lengthWithin(lower, 0, kMostIndent))
                    styles.append(property + u':' + number(*pixels) + QStringLiteral("px"));
            } else if (property == QLatin1String("line-height")) {
                const auto length = lengthOf(lower);
                if (!length || length->number <= 0)
                    continue;
                // A bare number is a multiple of the font's size: 1.5 is written as 150%, and 5 is
                // held at 300%. A length with a unit fixes the line instead and is used for the
                // estimate as it is.
                if (length->unit.isEmpty() || length->unit == QLatin1String("%")) {
                    const double percent =
                        std::clamp(std::round(length->unit.isEmpty() ? length->number * 100 : length->number), 50.0,
                                   kMostLinePercent);
                    lineFactor = percent / 100;
                    styles.append(property + u':' + number(percent) + u'%');
                } else if (const auto pixels = pixelsOf(*length, fontPixels)) {
                    fixedLine = std::clamp(std::round(*pixels), 1.0, kMostLineHeight);
                    styles.append(property + u':' + number(fixedLine) + QStringLiteral("px"));
                }
            } else if (property == QLatin1String("width") || property == QLatin1String("height")) {
                // Other elements lose their width and height.
                if (info.kind != Kind::Table && info.kind != Kind::Cell && name != QLatin1String("img"))
                    continue;
                const auto length = lengthOf(lower);
                if (!length || length->number <= 0)
                    continue;
                // A percentage is kept only as the width of a table or a cell.
                if (length->unit == QLatin1String("%")) {
                    if (name != QLatin1String("img") && property == QLatin1String("width"))
                        styles.append(property + u':' + number(std::clamp(length->number, 1.0, 100.0)) + u'%');
                } else if (const auto pixels = pixelsOf(*length, fontPixels)) {
                    styles.append(property + u':' + number(std::clamp(std::round(*pixels), 1.0, kMostSide)) +
                                  QStringLiteral("px"));
                }
            }
        }
        // A QHash has no fixed order, so without sorting the same text could give a different form
        // from one run to the next.
        std::sort(styles.begin(), styles.end());

        // The attributes Qt gives meaning, checked.
        const QString align = attribute(token, QLatin1String("align")).trimmed().toLower();
        if (!align.isEmpty() && info.kind != Kind::Inline && info.kind != Kind::Unknown) {
            static const QSet<QString> kept{QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("center"),
                                            QStringLiteral("justify")};
            // Pictures have a set of their own, since their align also places them against the
            // line, as "middle" does.
            static const QSet<QString> picture{QStringLiteral("left"), QStringLiteral("right"),
                                               QStringLiteral("middle"), QStringLiteral("top"),
                                               QStringLiteral("bottom")};
            if ((name == QLatin1String("img") ? picture : kept).contains(align))
                attributes.append(QStringLiteral("align=\"%1\"").arg(align));
        }
        const QString dir = attribute(token, QLatin1String("dir")).trimmed().toLower();
        if ((dir == QLatin1String("rtl") || dir == QLatin1String("ltr")) && info.kind != Kind::Inline &&
            info.kind != Kind::Unknown)
            attributes.append(QStringLiteral("dir=\"%1\"").arg(dir));
        // Writes the attribute when it can be read and returns its pixels. 0 means that no height
        // is known: it was missing, not above zero, or a percentage, which is written only where
        // `percent` allows it.
        const auto sizeAttribute = [&token, &attributes](QLatin1String key, bool percent, double most) {
            const QString value = attribute(token, key).trimmed();
            if (value.isEmpty())
                return 0.0;
            const auto length = lengthOf(value);
            if (!length || length->number <= 0)
                return 0.0;
            if (length->unit == QLatin1String("%")) {
                if (percent)
                    attributes.append(
                        QStringLiteral("%1=\"%2%\"").arg(key, number(std::clamp(length->number, 1.0, 100.0))));
                return 0.0;
            }
            const double pixels = std::clamp(std::round(length->number), 1.0, most);
            attributes.append(QStringLiteral("%1=\"%2\"").arg(key, number(pixels)));
            return pixels;
        };
        const auto colourAttribute = [&token, &attributes](QLatin1String key) {
            const QString colour = colourValue(attribute(token, key));
            if (!colour.isEmpty())
                attributes.append(QStringLiteral("%1=\"%2\"").arg(key, colour));
        };
        // Returns the number as it was written, after the clamping, so that the estimate below
        // matches what Qt reads: a border of 99 gives 8, and one of -3 gives 0.
        const auto numberAttribute = [&token, &attributes](QLatin1String key, int most) {
            if (!hasAttribute(token, key))
                return 0;
            bool ok = false;
            const int value = attribute(token, key).trimmed().toInt(&ok);
            if (!ok)
                return 0;
            const int clamped = std::clamp(value, 0, most);
            attributes.append(QStringLiteral("%1=\"%2\"").arg(key).arg(clamped));
            return clamped;
        };
        double pictureHeight = 0;
        if (name == QLatin1String("a")) {
            const QString href = attribute(token, QLatin1String("href"));
            if (!href.isEmpty())
                attributes.append(QStringLiteral("href=\"%1\"").arg(escaped(href)));
            const QString anchor = attribute(token, QLatin1String("name")).trimmed();
            // Past the bound only the name is left out; the link is still written.
            if (!anchor.isEmpty() && ++m_anchors <= kMostAnchors)
                attributes.append(QStringLiteral("name=\"%1\"").arg(escaped(anchor)));
        } else if (name == QLatin1String("img")) {
            const QString source = attribute(token, QLatin1String("src"));
            // The view decides what is shown for a source. Each picture that names one counts
            // towards the bound, even if the view then gives nothing.
            const QString shown = source.isEmpty() || ++m_pictures > kMostPictures || !m_bounds.picture
                                      ? QString()
                                      : m_bounds.picture(source);
            // A picture with nothing to show leaves no tag, no height and no break in the word.
            if (shown.isEmpty())
                return;
            attributes.prepend(QStringLiteral("src=\"%1\"").arg(escaped(shown)));
            sizeAttribute(QLatin1String("width"), false, kMostSide);
            pictureHeight = sizeAttribute(QLatin1String("height"), false, kMostSide);
            // The height of a picture that states none is not known here, so it counts as the
            // tallest one allowed.
            if (pictureHeight <= 0)
                pictureHeight = kMostSide;
        } else if (info.kind == Kind::Table) {
            const int border = numberAttribute(QLatin1String("border"), kMostBorder);
            const int spacing = numberAttribute(QLatin1String("cellspacing"), kMostSpacing);
            const int padding = numberAttribute(QLatin1String("cellpadding"), kMostSpacing);
            // Each later row adds this. A border of 1, a padding of 2 and a spacing of 2 give 2 *
            // (1 + 2) + 2 + 2 = 10 pixels.
            if (open.table >= 0)
                m_tables[open.table].rowSpacing = 2.0 * (border + padding) + spacing + 2;
            sizeAttribute(QLatin1String("width"), true, kMostSide);
            colourAttribute(QLatin1String("bgcolor"));
        } else if (info.kind == Kind::Row) {
            colourAttribute(QLatin1String("bgcolor"));
        } else if (info.kind == Kind::Cell) {
            sizeAttribute(QLatin1String("width"), true, kMostSide);
            colourAttribute(QLatin1String("bgcolor"));
            const QString valign = attribute(token, QLatin1String("valign")).trimmed().toLower();
            if (valign == QLatin1String("top") || valign == QLatin1String("middle") ||
                valign == QLatin1String("bottom"))
                attributes.append(QStringLiteral("valign=\"%1\"").arg(valign));
            if (hasAttribute(token, QLatin1String("nowrap")))
                attributes.append(QStringLiteral("nowrap"));
        } else if (info.kind == Kind::List) {
            // Not made lower case, as "a" and "A" ask for different letters.
            const QString type = attribute(token, QLatin1String("type")).trimmed();
            static const QSet<QString> kept{QStringLiteral("1"),      QStringLiteral("a"),     QStringLiteral("A"),
                                            QStringLiteral("i"),      QStringLiteral("I"),     QStringLiteral("disc"),
                                            QStringLiteral("circle"), QStringLiteral("square")};
            if (kept.contains(type))
                attributes.append(QStringLiteral("type=\"%1\"").arg(type));
        }
        if (!id.isEmpty() && name != QLatin1String("img") && ++m_anchors <= kMostAnchors)
            attributes.append(QStringLiteral("id=\"%1\"").arg(escaped(id)));
        if (!styles.isEmpty())
            attributes.append(QStringLiteral("style=\"%1\"").arg(escaped(styles.join(u"; "))));

        if (info.kind == Kind::Unknown) {
            // An element of no meaning to Qt shows as the text around it, in a span when its
            // style gives it a format.
            bool formats = false;
            // Margins, padding, line height and the text- properties do not count as a format: an
            // unknown element with only "margin-top:5px" gets no tag, while one with a colour
            // becomes a span.
            for (const QString& s : std::as_const(styles)) {
                if (!s.startsWith(QLatin1String("margin")) && !s.startsWith(QLatin1String("padding")) &&
                    !s.startsWith(QLatin1String("text-")) && !s.startsWith(QLatin1String("line-height")))
                    formats = true;
            }
            if (!formats)
                transparent = true;
        }

        // What it adds to the height the text may reach.
        if (fixedLine > 0)
            open.linePixels = fixedLine;
        else
            open.linePixels = fontPixels * kLineFactor * (lineFactor > 0 ? lineFactor : 1);
        // An element without a tag takes no room of its own; only its words count.
        if (!transparent) {
            if (info.kind == Kind::Block || info.kind == Kind::List || info.kind == Kind::Table ||
                info.kind == Kind::Item || info.kind == Kind::Cell || info.kind == Kind::Caption ||
                name == QLatin1String("hr")) {
                // A margin that was declared replaces its half of the usual ones, even when it is
                // 0. A plain paragraph at 20 pixels adds 12 + 12 + 25 = 49, and with a declared
                // top margin of 0 it adds 37.
                m_height += (marginTop >= 0 ? marginTop : margins / 2) +
                            (marginBottom >= 0 ? marginBottom : margins / 2) + paddings + open.linePixels;
            }
            m_height += rowHeight + pictureHeight;
        }

        if (transparent) {
            // An empty name is what marks the element as not written: pop() then writes no end tag
            // and writtenKind() looks past it.
            written.clear();
        } else {
            m_out += u'<' + written;
            for (const QString& a : std::as_const(attributes))
                m_out += u' ' + a;
            m_out += isVoid(name) ? QLatin1String(" />") : QLatin1String(">");
            if (info.kind != Kind::Inline && info.kind != Kind::Unknown)
                m_word = 0;
        }
        if (isVoid(name))
            return;
        open.written = written;
        // Built from the same attributes as the tag just written, so a continued list looks like
        // its first part.
        if (info.kind == Kind::List && !written.isEmpty()) {
            open.reopen = u'<' + written;
            for (const QString& a : std::as_const(attributes))
                open.reopen += u' ' + a;
            open.reopen += u'>';
        }
        // Counted even when no tag was written, to match pop().
        if (name == QLatin1String("pre"))
            ++m_preformatted;
        m_open.append(open);
        if (closed)
            pop();
    }

    // The columns that cells spanning down from the rows above take in a new row.
    static qint64 carriedColumns(TableState* table)
    {
        // Walks backwards because it removes entries as it goes. Each call takes one row off every
        // span: (2, 1) gives one column in each of the next two calls and is gone in the third.
        qint64 columns = 0;
        for (qsizetype i = table->spanning.size() - 1; i >= 0; --i) {
            columns += table->spanning.at(i).second;
            if (--table->spanning[i].first == 0)
                table->spanning.removeAt(i);
        }
        return columns;
    }

    // Grows the table's grid to `rows` by `width` when the places of all the text's tables
    // allow it.
    bool growTable(TableState* table, qint64 rows, qint64 width)
    {
        // A table's share is its full grid and never shrinks. Going from 2 by 3 to 3 by 3 adds
        // only 3 places to the total. Nothing changes when the answer is no, and the caller must
        // then close the table or leave it out. Places are not given back when a table closes.
        const qint64 places = std::max(table->placesHeld, std::max<qint64>(rows, 1) * std::max<qint64>(width, 1));
        if (m_places - table->placesHeld + places > m_bounds.mostCells)
            return false;
        m_places += places - table->placesHeld;
        table->placesHeld = places;
        return true;
    }

    // The faces of a font family list within the faces a text may name, joined by
    // commas; none when it names none or one more than the bound.
    QString families(const QString& value)
    {
        QStringList faces;
        for (const QString& face : value.split(u',', Qt::SkipEmptyParts)) {
            const QString clean = cleanFontName(face);
            if (clean.isEmpty() || faces.contains(clean))
                continue;
            // A face met before is free. A new one past the bound gives up the whole list, and the
            // element keeps the family it inherits. Faces of the list that were added before that
            // stay counted.
            if (!m_faces.contains(clean)) {
                if (m_faces.size() >= kMostFaces)
                    return {};
                m_faces.insert(clean);
            }
            faces.append(clean);
            // The faces after the fourth are neither written nor counted.
            if (faces.size() == 4)
                break;
        }
        return faces.join(u',');
    }

    // Held by reference: the bounds and their callbacks must outlive the writer.
    const HtmlFormBounds& m_bounds;
    HtmlStyleRules m_rules;
    QString m_out;
    Open m_root;
    // The open elements, outermost first. Each change goes through start() or pop(), which keeps
    // it in step with the tags in m_out.
    QList<Open> m_open;
    // Tables and lists are only ever appended, so the indexes kept in the open elements stay valid
    // after an inner table or list has closed.
    QList<TableState> m_tables;
    QList<ListState> m_lists;
    QSet<QString> m_fonts;
    QSet<QString> m_faces;
    // The places held by all tables of the text, closed ones included, against the view's bound on
    // cells.
    qint64 m_places = 0;
    int m_anchors = 0;
    int m_pictures = 0;
    int m_preformatted = 0;
    // An estimate in pixels that only grows. It leans to the high side for pictures without a
    // height.
    double m_height = 0;
    // The width of the word being written, in letters of the base font.
    double m_word = 0;
    // Set once and never cleared: there is no way back from the flat form.
    bool m_flat = false;
    bool m_body = false;
};

} // namespace formwriter

// Takes a new writer for each text, since a writer's counts cover just one. The callbacks in
// `bounds` are called before this returns, and `html` and `bounds` need to live only that long.
QString htmlForm(QStringView html, const HtmlFormBounds& bounds)
{
    return formwriter::FormWriter(bounds).write(html);
}

} // namespace pgr
