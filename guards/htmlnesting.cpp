// How deep the elements of an HTML text nest, as the forgiving readers of HTML nest them:
// a "<" followed by anything is a tag, an element the text does not close stays open, and
// only a few elements close others implicitly. This walk keeps the chain of open elements,
// and where it cannot tell what a reader makes of a tag it counts more, never less. A text
// beyond its bounds shows its words alone; what it lets through is read by the program's
// own reader (htmlform.h), and Qt's reader is given only the form that one writes.
#include "guards/htmlnesting.h"

#include "guards/htmlreference.h"

#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>
#include <functional>
#include <optional>
#include <queue>
#include <utility>
#include <vector>

namespace pgr {

namespace {

void noteFont(const QString& name, QSet<QString>* fonts)
{
    if (fonts->size() <= kMaxHtmlFontNames)
        fonts->insert(name);
}

// The elements whose place in the tree the reader decides by their kind; every other
// is `Other`.
enum class Kind { Other, P, Li, Table, Tr, Td, Th, Thead, Tbody, Tfoot, Caption, Dl, Dt, Dd, Head, Body, Qt };

struct Element
{
    QString name;
    Kind kind = Kind::Other;
    // A block stops the search of a new paragraph for the paragraph it closes.
    bool block = false;
    // The reader does not lay out the content of <head>, <script>, <style>, <title> or
    // <link>: an element inside one of them is no block, and a paragraph there closes
    // no other. Set when the element or one below it in the chain is one of them.
    bool hidden = false;
    // What the element adds to the tables laid out one in the other.
    int tables = 0;
    // A table's grid (an index into the walk's grids), -1 for any other element.
    int grid = -1;
    // How many tables hold a table's frame in the document, its own included.
    int frames = 0;
};

// The grid Qt lays a table out on: its rows by its widest row, where a cell takes as
// many columns as it spans, and as many in the rows below as it spans down. Layout
// costs by the place of the grid, not by the cells written: a few spans make a grid
// of millions out of a short text.
struct TableGrid
{
    qint64 rows = 0;
    qint64 cells = 0;
    qint64 columns = 0;
    qint64 rowWidth = 0;
    // Columns taken in the present row by cells above that span down, and those cells
    // by the last row they reach.
    qint64 carried = 0;
    std::priority_queue<std::pair<qint64, qint64>, std::vector<std::pair<qint64, qint64>>, std::greater<>> down;
};

// The largest span the walk counts, and what it takes for a span it cannot read.
constexpr qint64 kMaxCountedSpan = qint64(1) << 20;

// A span as Qt reads the value: a whole number, blanks and a sign allowed, at least 1.
qint64 spanOf(const QString& value, bool sure)
{
    if (!sure)
        return kMaxCountedSpan;
    bool ok = false;
    const int span = value.toInt(&ok);
    return ok ? std::clamp<qint64>(span, 1, kMaxCountedSpan) : 1;
}

Kind kindOf(const QString& name)
{
    static const QList<std::pair<QLatin1String, Kind>> kinds{
        {QLatin1String("p"), Kind::P},         {QLatin1String("li"), Kind::Li},
        {QLatin1String("table"), Kind::Table}, {QLatin1String("tr"), Kind::Tr},
        {QLatin1String("td"), Kind::Td},       {QLatin1String("th"), Kind::Th},
        {QLatin1String("thead"), Kind::Thead}, {QLatin1String("tbody"), Kind::Tbody},
        {QLatin1String("tfoot"), Kind::Tfoot}, {QLatin1String("caption"), Kind::Caption},
        {QLatin1String("dl"), Kind::Dl},       {QLatin1String("dt"), Kind::Dt},
        {QLatin1String("dd"), Kind::Dd},       {QLatin1String("head"), Kind::Head},
        {QLatin1String("body"), Kind::Body},   {QLatin1String("qt"), Kind::Qt}};
    for (const auto& [tag, kind] : kinds) {
        if (name == tag)
            return kind;
    }
    return Kind::Other;
}

// The elements the reader lays out as blocks (of those it does not know, none is), with
// the cells, the definitions and the caption, which a block's place in the tree hides
// from a test: a block stops a paragraph's search for the paragraph it closes, so that
// one too many closes less.
bool isBlock(const QString& name)
{
    static const QList<QLatin1String> blocks{
        QLatin1String("p"),  QLatin1String("li"),      QLatin1String("div"),        QLatin1String("pre"),
        QLatin1String("h1"), QLatin1String("h2"),      QLatin1String("h3"),         QLatin1String("h4"),
        QLatin1String("h5"), QLatin1String("h6"),      QLatin1String("center"),     QLatin1String("ol"),
        QLatin1String("ul"), QLatin1String("dl"),      QLatin1String("dt"),         QLatin1String("dd"),
        QLatin1String("qt"), QLatin1String("body"),    QLatin1String("blockquote"), QLatin1String("td"),
        QLatin1String("th"), QLatin1String("caption"), QLatin1String("hr")};
    return blocks.contains(name);
}

bool isHidden(const QString& name)
{
    return name == QLatin1String("head") || name == QLatin1String("script") || name == QLatin1String("style") ||
           name == QLatin1String("title") || name == QLatin1String("link");
}

// The elements that hold nothing, closed at once: the program's reader gives Qt's none
// that holds what follows it (Qt's own took an <input>, a <link> or a <wbr> to hold all
// up to its end tag).
bool isChildless(const QString& name)
{
    static const QSet<QString> childless{
        QStringLiteral("img"),   QStringLiteral("br"),    QStringLiteral("hr"),     QStringLiteral("meta"),
        QStringLiteral("link"),  QStringLiteral("input"), QStringLiteral("wbr"),    QStringLiteral("col"),
        QStringLiteral("area"),  QStringLiteral("base"),  QStringLiteral("param"),  QStringLiteral("source"),
        QStringLiteral("embed"), QStringLiteral("track"), QStringLiteral("keygen"), QStringLiteral("basefont")};
    return childless.contains(name);
}

// Whether the reader places an element of kind `child` in one of kind `parent`; it
// goes up past those it may not be in.
bool allowedIn(Kind child, Kind parent)
{
    switch (child) {
    case Kind::Dd:
        return parent == Kind::Dt || parent == Kind::Dl;
    case Kind::Dt:
        return parent == Kind::Dl;
    case Kind::Tr:
        return parent == Kind::Table || parent == Kind::Thead || parent == Kind::Tbody || parent == Kind::Tfoot;
    case Kind::Td:
    case Kind::Th:
        return parent == Kind::Tr;
    case Kind::Thead:
    case Kind::Tbody:
    case Kind::Tfoot:
    case Kind::Caption:
        return parent == Kind::Table;
    case Kind::Body:
    case Kind::Qt:
        return parent != Kind::Head;
    default:
        return true;
    }
}

// The elements that make a table's grid: its rows, its cells and the parts that hold rows.
bool isTablePart(Kind kind)
{
    return kind == Kind::Tr || kind == Kind::Td || kind == Kind::Th || kind == Kind::Thead || kind == Kind::Tbody ||
           kind == Kind::Tfoot;
}

class NestingWalk
{
public:
    NestingWalk(QStringView html, int mostCells) : m_html(html), m_mostCells(mostCells) {}

    // Reads the text up to its end, or up to the first element deeper than the bounds.
    bool tooDeep()
    {
        const qsizetype size = m_html.size();
        while (m_pos < size) {
            if (m_html.at(m_pos) == QLatin1Char('<')) {
                ++m_pos;
                if (tag())
                    return true;
            } else if (m_emptyTags) {
                text();
            } else {
                // Text opens nothing.
                const qsizetype next = m_html.indexOf(QLatin1Char('<'), m_pos);
                m_pos = next < 0 ? size : next;
            }
        }
        return m_beyond;
    }

private:
    // How far a cell spans: columns and rows.
    struct Spans
    {
        qint64 columns = 1;
        qint64 rows = 1;
    };

    // The reader's blanks: what QChar::isSpace() takes, where a paragraph separator
    // ends a name but is not passed over before one.
    void skipBlanks()
    {
        while (m_pos < m_html.size() && m_html.at(m_pos).isSpace() && m_html.at(m_pos) != QChar::ParagraphSeparator)
            ++m_pos;
    }
    bool at(char16_t c, qsizetype ahead = 0) const
    {
        return m_pos + ahead < m_html.size() && m_html.at(m_pos + ahead) == c;
    }
    void skipPast(char16_t c)
    {
        while (m_pos < m_html.size() && m_html.at(m_pos++) != c) {
        }
    }

    // One character of text (a reference counts as one), where it matters: the text of a
    // style element is its style sheet, and text after tags of no name decides whether the
    // next tag takes their element.
    void text()
    {
        const QChar c = m_html.at(m_pos);
        // The reader passes over the blanks right after a comment or a declaration.
        const bool passedOver = m_afterDeclaration && c.isSpace() && c != QChar::ParagraphSeparator;
        m_afterDeclaration = passedOver;
        if (c == QLatin1Char('&')) {
            const HtmlReference reference = htmlReferenceAt(m_html, m_pos);
            m_pos = reference.end;
        } else {
            ++m_pos;
        }
        // The reader takes the element that a tag of no name made for the next tag, unless
        // text went into it; a single blank may not count.
        if (m_emptyTags && !passedOver && ++m_textAfterEmpty > 1)
            m_emptyTags = false;
    }

    // A word as the reader takes a tag's name, an attribute or a value: quoted, or up
    // to a blank, "<", "=", ">" or "/>", its references read as the reader reads them.
    // `named` turns true when it holds a reference by name, which the walk keeps as
    // written.
    QString word(bool* named)
    {
        QString text;
        *named = false;
        const auto take = [this, &text, named](QChar c) {
            if (c != QLatin1Char('&')) {
                text += c;
                ++m_pos;
                return;
            }
            const HtmlReference reference = htmlReferenceAt(m_html, m_pos);
            text += reference.chars;
            *named = *named || reference.named;
            m_pos = reference.end;
        };
        if (at(u'"') || at(u'\'')) {
            const QChar quote = m_html.at(m_pos++);
            while (m_pos < m_html.size()) {
                const QChar c = m_html.at(m_pos);
                if (c == quote) {
                    ++m_pos;
                    break;
                }
                take(c);
            }
        } else {
            while (m_pos < m_html.size()) {
                const QChar c = m_html.at(m_pos);
                if (c == QLatin1Char('>') || (c == QLatin1Char('/') && at(u'>', 1)) || c == QLatin1Char('<') ||
                    c == QLatin1Char('=') || c.isSpace())
                    break;
                take(c);
            }
        }
        return text;
    }

    // Reads one tag, the "<" passed; true when it opens an element beyond the bounds.
    bool tag()
    {
        skipBlanks();
        if (at(u'!')) {
            ++m_pos;
            if (at(u'-') && at(u'-', 1)) {
                const qsizetype end = m_html.indexOf(u"-->", m_pos + 2);
                m_pos = end < 0 ? m_html.size() : end + 3;
            } else {
                skipPast(u'>');
            }
            m_afterDeclaration = true;
            return false;
        }
        bool named = false;
        if (at(u'/')) {
            ++m_pos;
            const QString name = word(&named).toLower().trimmed();
            skipPast(u'>');
            m_afterDeclaration = false;
            close(name);
            return beyondBounds();
        }
        // Any other tag makes an element, which takes the one that tags of no name before
        // it made.
        m_afterDeclaration = false;
        const bool afterEmpty = std::exchange(m_emptyTags, false);
        m_textAfterEmpty = 0;
        const QString name = word(&named).toLower();
        // The attributes, as far as they tell where the tag ends, whether a "/" closes
        // it and how far a cell spans (the largest span written, should Qt take another).
        // The reader reads them only where a blank follows the name.
        Spans spans;
        if (m_pos < m_html.size() && m_html.at(m_pos).isSpace())
            attributes(&spans);
        bool closed = false;
        while (m_pos < m_html.size() && m_html.at(m_pos) != QLatin1Char('>')) {
            if (m_html.at(m_pos) == QLatin1Char('/'))
                closed = true;
            ++m_pos;
        }
        ++m_pos;
        // A tag without a name makes an element that holds nothing: the next tag takes it,
        // unless text goes into it first.
        if (name.isEmpty()) {
            m_emptyTags = true;
            return beyondBounds();
        }
        // A style sheet names the fonts of the classes and elements it styles.
        // Each part of the text is looked at once, however many style tags it holds.
        if (name == QLatin1String("style")) {
            const qsizetype from = std::max(m_pos, m_styleRead);
            qsizetype end = m_html.indexOf(QLatin1String("</style"), from, Qt::CaseInsensitive);
            end = end < 0 ? m_html.size() : end;
            if (from < end && !noteStyleFonts(m_html.sliced(from, end - from), &m_fonts))
                m_beyond = true;
            m_styleRead = std::max(m_styleRead, end);
        }
        return open(name, closed, spans, afterEmpty);
    }

    // The attributes of a start tag, from the blank after its name to its end or to what
    // no attribute starts with.
    void attributes(Spans* spans)
    {
        while (m_pos < m_html.size()) {
            skipBlanks();
            if (at(u'>') || at(u'/'))
                break;
            bool keyNamed = false;
            const QString key = word(&keyNamed).toLower();
            if (key.isEmpty())
                break;
            skipBlanks();
            QString value;
            bool valueNamed = false;
            if (at(u'=')) {
                ++m_pos;
                skipBlanks();
                value = word(&valueNamed);
            }
            if (key == QLatin1String("colspan"))
                spans->columns = std::max(spans->columns, spanOf(value, !valueNamed));
            if (key == QLatin1String("rowspan"))
                spans->rows = std::max(spans->rows, spanOf(value, !valueNamed));
            noteNames(key, value, !valueNamed);
        }
    }

    // Notes the fonts and the anchors an attribute names: a font's face and the fonts of
    // a style (on any element: more, never less, than Qt reads), an anchor's name or an
    // element's id. Qt keeps each in a format of its own, which it tells from the others
    // by comparing it with every format that differs from it only there: a text naming
    // many distinct ones is read in the time of the square of their number.
    void noteNames(const QString& key, const QString& value, bool valueSure)
    {
        if (key == QLatin1String("face"))
            noteFont(value, &m_fonts);
        if (key == QLatin1String("style")) {
            // A style written in references by name may say anything: it counts as a font
            // of its own.
            if (!valueSure)
                noteFont(value, &m_fonts);
            else if (!noteStyleFonts(value, &m_fonts))
                m_beyond = true;
        }
        if (key == QLatin1String("name") || key == QLatin1String("id")) {
            if (m_anchors.size() <= kMaxHtmlAnchors)
                m_anchors.insert(value);
        }
        if (m_fonts.size() > kMaxHtmlFontNames || m_anchors.size() > kMaxHtmlAnchors)
            m_beyond = true;
    }

    void close(const QString& name)
    {
        if (name.isEmpty())
            return;
        for (qsizetype i = m_open.size() - 1; i >= 0; --i) {
            if (m_open.at(i).name == name) {
                truncate(i);
                return;
            }
        }
        // A stray end tag closes nothing.
    }

    // Places an element of `name` (its tag closed at once when `closed`; right after tags
    // of no name when `afterEmpty`).
    bool open(const QString& name, bool closed, const Spans& spans, bool afterEmpty)
    {
        Element element;
        element.name = name;
        element.kind = kindOf(name);
        // The reader lists the element of the tags of no name before it once for each of
        // them, where each stood and where it stands itself: a row, a cell or a table's
        // part so taken counts again in the tables around, a row or a table that may have
        // ended (a short text of such tags held the program for seconds). No book writes
        // them.
        if (afterEmpty && isTablePart(element.kind))
            m_beyond = true;
        element.block = isBlock(name);
        element.hidden = isHidden(name);
        element.tables = element.kind == Kind::Table ? 1 : 0;

        // A cell outside any row, or a row outside any table, brings its own.
        if (element.kind == Kind::Td && !hasOpen(Kind::Tr)) {
            push(implied(QStringLiteral("table"), Kind::Table));
            push(implied(QStringLiteral("tr"), Kind::Tr));
        } else if (element.kind == Kind::Tr && !hasOpen(Kind::Table)) {
            push(implied(QStringLiteral("table"), Kind::Table));
        }
        qsizetype parent = m_open.size() - 1;
        // A paragraph closes the one it is written in, with the inline elements left
        // open inside it; not one whose content is not laid out, which is no block.
        if (element.kind == Kind::P) {
            qsizetype block = parent;
            while (block >= 0 && !m_open.at(block).block)
                --block;
            if (block >= 0 && m_open.at(block).kind == Kind::P && !m_open.at(block).hidden)
                parent = block;
        }
        // A paragraph or a list item does not go into one of its kind.
        if (parent >= 0 && (element.kind == Kind::P || element.kind == Kind::Li) &&
            m_open.at(parent).kind == element.kind)
            --parent;
        while (parent >= 0 && !allowedIn(element.kind, m_open.at(parent).kind))
            --parent;
        truncate(parent + 1);
        if (element.kind == Kind::Td || element.kind == Kind::Th) {
            cell(spans);
            // The document goes on in the cell, in the frame of its table.
            if (const Element* table = nearestTable(m_open.size() - 1))
                m_frames = table->frames;
        }
        // Closed at once, an element leaves nothing open (a row still counts).
        if (closed || isChildless(name)) {
            if (element.kind == Kind::Tr)
                row();
            return beyondBounds();
        }
        push(element);
        return beyondBounds();
    }

    bool beyondBounds() const { return m_beyond || m_open.size() > kMaxHtmlNesting || m_tables > kMaxHtmlTableNesting; }

    // The nearest element at or below `from` in the chain that is a table; null when none.
    const Element* nearestTable(qsizetype from) const
    {
        for (qsizetype i = from; i >= 0; --i) {
            if (m_open.at(i).tables > 0)
                return &m_open.at(i);
        }
        return nullptr;
    }
    // The grid of the table the element on top of the chain lies in; null when none.
    TableGrid* nearestGrid()
    {
        for (qsizetype i = m_open.size() - 1; i >= 0; --i) {
            if (m_open.at(i).grid >= 0)
                return &m_grids[std::size_t(m_open.at(i).grid)];
        }
        return nullptr;
    }
    void row()
    {
        TableGrid* grid = nearestGrid();
        if (!grid)
            return;
        const qint64 places = grid->rows * grid->columns;
        ++grid->rows;
        while (!grid->down.empty() && grid->down.top().first < grid->rows) {
            grid->carried -= grid->down.top().second;
            grid->down.pop();
        }
        grid->rowWidth = grid->carried;
        // Rows without a cell of their own widen nothing, but each is laid out as wide as
        // the table.
        grown(*grid, places);
    }
    // Counts a cell in its table's grid.
    void cell(const Spans& spans)
    {
        TableGrid* grid = nearestGrid();
        if (!grid)
            return;
        const qint64 places = grid->rows * grid->columns;
        grid->rows = std::max<qint64>(grid->rows, 1);
        ++grid->cells;
        grid->rowWidth += spans.columns;
        grid->columns = std::max(grid->columns, grid->rowWidth);
        if (spans.rows > 1) {
            grid->down.emplace(grid->rows + spans.rows - 1, spans.columns);
            grid->carried += spans.columns;
        }
        grown(*grid, places);
    }
    // Notes that `grid`, of `before` places, grew: beyond the bounds when it outgrows the
    // cells written (four places for each and a thousand more: no book's table spans that
    // far), or when the text's tables hold more places than the walk allows.
    void grown(const TableGrid& grid, qint64 before)
    {
        const qint64 places = grid.rows * grid.columns;
        m_places += places - before;
        if (places > 4 * grid.cells + 1024 || m_places > m_mostCells)
            m_beyond = true;
    }

    static Element implied(const QString& name, Kind kind)
    {
        Element element;
        element.name = name;
        element.kind = kind;
        element.tables = kind == Kind::Table ? 1 : 0;
        return element;
    }
    bool hasOpen(Kind kind) const
    {
        for (const Element& element : m_open) {
            if (element.kind == kind)
                return true;
        }
        return false;
    }
    // Opens `element`.
    void push(Element element)
    {
        if (!m_open.isEmpty() && m_open.last().hidden)
            element.hidden = true;
        if (element.tables > 0) {
            element.grid = int(m_grids.size());
            m_grids.emplace_back();
            // Qt puts the table where the document is at, in the frames that hold it.
            element.frames = m_frames + 1;
            m_frames = element.frames;
            if (m_frames > kMaxHtmlTableNesting)
                m_beyond = true;
        }
        m_open.append(element);
        m_tables += element.tables;
        if (element.kind == Kind::Tr)
            row();
    }
    void truncate(qsizetype size)
    {
        while (m_open.size() > size) {
            const Element closed = m_open.takeLast();
            m_tables -= closed.tables;
            if (closed.kind == Kind::Table)
                leaveTable();
        }
    }
    // Where the document goes on after a table's end (the chain without it): in the
    // cell of the table around it that the chain is in, or outside every table. Qt's
    // reader moves there only while that table has a cell to come: when the table closed
    // lay outside any of its cells (in its head or body, after its last row), the document
    // may go on inside the closed table's last cell, so that the next table nests in it.
    void leaveTable()
    {
        for (qsizetype i = m_open.size() - 1; i >= 0; --i) {
            const Element& element = m_open.at(i);
            if (element.kind == Kind::Td || element.kind == Kind::Th) {
                if (const Element* table = nearestTable(i - 1))
                    m_frames = table->frames;
                return;
            }
            if (element.tables > 0)
                return;
        }
        m_frames = 0;
    }

private:
    QStringView m_html;
    const int m_mostCells;
    qsizetype m_pos = 0;
    QList<Element> m_open;
    std::vector<TableGrid> m_grids;
    int m_tables = 0;
    // The frames of tables that hold where the document is at, as Qt's reader makes them.
    int m_frames = 0;
    // The places of all the text's grids.
    qint64 m_places = 0;
    // The distinct fonts and anchors the text names.
    QSet<QString> m_fonts;
    QSet<QString> m_anchors;
    // Where the style sheets looked at so far end.
    qsizetype m_styleRead = 0;
    // Set after tags of no name, whose element the next tag takes, and what text went into
    // it since.
    bool m_emptyTags = false;
    int m_textAfterEmpty = 0;
    // Set right after a comment or a declaration, while the reader passes over blanks.
    bool m_afterDeclaration = false;
    bool m_beyond = false;
};

} // namespace

namespace {

// `css` without its comments, which say nothing (one left open runs to the end).
QString nestingSheetWithoutComments(QStringView css)
{
    QString plain;
    plain.reserve(css.size());
    qsizetype at = 0;
    while (at < css.size()) {
        const qsizetype open = css.indexOf(u"/*", at);
        if (open < 0) {
            plain += css.sliced(at);
            break;
        }
        plain += css.sliced(at, open - at);
        plain += u' ';
        const qsizetype close = css.indexOf(u"*/", open + 2);
        if (close < 0)
            break;
        at = close + 2;
    }
    return plain;
}

} // namespace

bool noteStyleFonts(QStringView css, QSet<QString>* fonts)
{
    // Declarations run from a "{", ";" or "}" to the next; a comment says nothing.
    const QString plain = nestingSheetWithoutComments(css);
    qsizetype start = 0;
    const qsizetype size = plain.size();
    while (start <= size) {
        qsizetype end = start;
        while (end < size && plain.at(end) != u';' && plain.at(end) != u'{' && plain.at(end) != u'}')
            ++end;
        const QStringView declaration = QStringView(plain).sliced(start, end - start);
        const qsizetype colon = declaration.indexOf(u':');
        if (colon >= 0) {
            // A property written with escapes may be any: it counts as a font.
            const QString property = declaration.first(colon).trimmed().toString().toLower();
            if (property == QLatin1String("font-family") || property == QLatin1String("font") ||
                property.contains(u'\\'))
                noteFont(declaration.sliced(colon + 1).trimmed().toString(), fonts);
        }
        if (fonts->size() > kMaxHtmlFontNames)
            return false;
        start = end + 1;
    }
    return true;
}

bool htmlNestsTooDeep(QStringView html, int mostCells)
{
    if (NestingWalk(html, mostCells).tooDeep())
        return true;
    // The reader takes only the part between these marks of a text that has them.
    const qsizetype start = html.indexOf(QLatin1String("<!--StartFragment-->"));
    if (start < 0)
        return false;
    const qsizetype end = html.indexOf(QLatin1String("<!--EndFragment-->"));
    return NestingWalk(start < end ? html.sliced(start, end - start) : html.sliced(start), mostCells).tooDeep();
}

} // namespace pgr
