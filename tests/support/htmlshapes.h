#pragma once

// Every shape an outside rich text may take, at a size given by a count: each element,
// attribute and style property at a large value, repeated, nested and side by side (lengths
// in px and em, font sizes, line heights, runs of line breaks, lists and tables of many
// items, anchors with and without links, deep nesting, class attributes of many words, long compound selectors,
// sibling, adjacent and descendant selectors, style sheets linked under many spellings, pictures), and mutations of
// them. The benchmark of the readers times each in every view at N and 2N; the generated-input test and the fuzz target
// read them and their mutations. A text of a shape grows linearly with its count, and every view shows its word
// "parola".

#include <QFile>
#include <QImage>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace pgr::test {

struct HtmlShape
{
    QString name;
    // The text at `n` pieces, "%SHEET%" and "%PICTURE%" standing for a style sheet and a
    // picture of the view's folder, "%OUTSIDE%" for a picture outside it.
    std::function<QString(int n)> text;
    // Whether the text is well-formed XML, as a QTI passage must be.
    bool xml = true;
};

// `piece` written `n` times, "%1" numbered from 0.
inline QString numberedPieces(const QString& piece, int n)
{
    QString text;
    text.reserve(piece.size() * n + 8 * n);
    const bool numbered = piece.contains(QLatin1String("%1"));
    for (int i = 0; i < n; ++i)
        text += numbered ? QString(piece).replace(QLatin1String("%1"), QString::number(i)) : piece;
    return text;
}

// The spellings of one style sheet's address that a reader taking each as a file of its
// own reads again: a query, a fragment, "./" and "//" in front, an escaped letter.
inline QString sheetSpelling(int i)
{
    switch (i % 6) {
    case 0:
        return QStringLiteral("%SHEET%?%1").arg(i);
    case 1:
        return QStringLiteral("%SHEET%#%1").arg(i);
    case 2:
        return QStringLiteral("./%SHEET%?v=%1").arg(i);
    case 3:
        return QStringLiteral(".//%SHEET%?%1").arg(i);
    case 4:
        return QStringLiteral("%SHEET%?%1#x").arg(i);
    default:
        return QStringLiteral("././%SHEET%?%1").arg(i);
    }
}

inline QList<HtmlShape> htmlShapes()
{
    const auto pieces = [](const QString& before, const QString& piece, const QString& after) {
        return [before, piece, after](int n) { return before + numberedPieces(piece, n) + after; };
    };
    const auto nested = [](const QString& open, const QString& close) {
        return [open, close](int n) { return open.repeated(n) + QStringLiteral("parola") + close.repeated(n); };
    };
    QList<HtmlShape> shapes{
        {QStringLiteral("margins of 17000000px"),
         pieces(QStringLiteral("x"), QStringLiteral("<p style=\"margin-top:17000000px\">parola</p>"), QString())},
        {QStringLiteral("bottom margins of 1100000em"),
         pieces(QString(), QStringLiteral("<div style=\"margin-bottom:1100000em\">parola</div>"),
                QStringLiteral("<p>y</p>"))},
        {QStringLiteral("headings' margins, paddings and indents"),
         pieces(QString(),
                QStringLiteral("<h1 style=\"margin:9000000px;padding:9000000px\">parola</h1>"
                               "<p style=\"text-indent:9000000px;margin-left:-9000000px\">voce</p>"),
                QString())},
        {QStringLiteral("tall lines"), pieces(QStringLiteral("<p style=\"font-size:256px;line-height:1000%\">"),
                                              QStringLiteral("parola<br/>"), QStringLiteral("</p><p>y</p>"))},
        {QStringLiteral("runs of line breaks"),
         pieces(QStringLiteral("parola"), QStringLiteral("<br/>"), QStringLiteral("<p>y</p>"))},
        {QStringLiteral("line heights"),
         pieces(QString(), QStringLiteral("<p style=\"line-height:90000000px\">parola</p>"), QString())},
        {QStringLiteral("distinct font sizes"),
         pieces(QString(), QStringLiteral("<span style=\"font-size:%1px\">parola </span>"), QString())},
        {QStringLiteral("large font sizes"),
         pieces(QString(),
                QStringLiteral("<span style=\"font-size:9000000px\">parola</span><font size=\"+90000\">x</font>"
                               "<span style=\"font-size:900000pt\">y</span>"),
                QString())},
        {QStringLiteral("a list of many items"),
         pieces(QStringLiteral("<ol>"), QStringLiteral("<li>parola</li>"), QStringLiteral("</ol>"))},
        {QStringLiteral("list items left open"), pieces(QStringLiteral("<ul>"), QStringLiteral("<li>parola"), {}),
         false},
        {QStringLiteral("lists in lists"), nested(QStringLiteral("<ul><li>"), QStringLiteral("</li></ul>"))},
        {QStringLiteral("a row of many cells"),
         pieces(QStringLiteral("<table><tr>"), QStringLiteral("<td>parola</td>"), QStringLiteral("</tr></table>"))},
        {QStringLiteral("a table of many rows"),
         pieces(QStringLiteral("<table border=\"1\">"), QStringLiteral("<tr><td>parola</td><td>x</td></tr>"),
                QStringLiteral("</table>"))},
        {QStringLiteral("cells of large attributes"),
         pieces(QStringLiteral("<table width=\"90000000\" cellpadding=\"9000000\" cellspacing=\"9000000\" "
                               "border=\"9000000\"><tr>"),
                QStringLiteral("<td colspan=\"90000\" rowspan=\"90000\" width=\"9000000\">parola</td>"),
                QStringLiteral("</tr></table>"))},
        {QStringLiteral("bold nested deep"), nested(QStringLiteral("<b>"), QStringLiteral("</b>"))},
        {QStringLiteral("blocks nested deep"),
         nested(QStringLiteral("<div style=\"margin-left:40px\"><blockquote>"), QStringLiteral("</blockquote></div>"))},
        {QStringLiteral("a class attribute of many words"),
         [](int n) {
             return QStringLiteral("<style>.q0 { color: red }</style><span class=\"") +
                    numberedPieces(QStringLiteral("q%1 "), n) + QStringLiteral("\">parola</span>");
         }},
        {QStringLiteral("a long compound selector"),
         [](int n) {
             return QStringLiteral("<style>") + QStringLiteral(".a").repeated(n) + QStringLiteral(" { color: red }") +
                    QStringLiteral("</style>") + QStringLiteral("<p class=\"a\">parola</p>").repeated(100);
         }},
        {QStringLiteral("a sibling rule over many elements"),
         pieces(QStringLiteral("<style>.q0 ~ * { color: red }</style>parola"), QStringLiteral("<b></b>"), {})},
        {QStringLiteral("an adjacent rule over many elements"),
         pieces(QStringLiteral("<style>b + b + b + b { color: red }</style>"), QStringLiteral("<b>parola</b>"), {})},
        {QStringLiteral("descendant rules over deep blocks"),
         [](int n) {
             return QStringLiteral("<style>div div div div p { color: red } div * span { color: blue }</style>") +
                    QStringLiteral("<div>").repeated(std::min(n, 60)) +
                    QStringLiteral("<p><span>parola</span></p>").repeated(n) +
                    QStringLiteral("</div>").repeated(std::min(n, 60));
         }},
        {QStringLiteral("many class rules"),
         [](int n) {
             return QStringLiteral("<style>") + numberedPieces(QStringLiteral(".c%1 { color: red }"), n) +
                    QStringLiteral("</style>") + QStringLiteral("<p><b class=\"c1\">parola</b> voce</p>").repeated(100);
         }},
        {QStringLiteral("a style sheet linked under many spellings"),
         [](int n) {
             QString text = QStringLiteral("<html><head>");
             for (int i = 0; i < n; ++i)
                 text +=
                     QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"%1\"/>").arg(sheetSpelling(i));
             return text + QStringLiteral("</head><body><p class=\"c1\">parola</p></body></html>");
         }},
        {QStringLiteral("pictures of the folder"),
         pieces(QString(), QStringLiteral("<p>parola <img src=\"%PICTURE%?%1\" width=\"4096\" height=\"4096\"/></p>"),
                QString())},
        {QStringLiteral("pictures outside the folder"),
         pieces(QString(), QStringLiteral("<p>parola <img src=\"file://%OUTSIDE%\"/></p>"), QString())},
        {QStringLiteral("backgrounds"),
         pieces(QString(), QStringLiteral("<p style=\"background-image:url(%PICTURE%#%1)\">parola</p>"), QString())},
        {QStringLiteral("anchors and links"),
         pieces(QString(), QStringLiteral("<a name=\"a%1\" href=\"#a%1\">parola</a> "), QString())},
        {QStringLiteral("named anchors"), pieces(QString(), QStringLiteral("<a name=\"a%1\">parola</a> "), QString())},
        {QStringLiteral("distinct faces"),
         pieces(QString(), QStringLiteral("<font face=\"f%1\" color=\"#ff00%1\">parola </font>"), QString())},
        {QStringLiteral("a style attribute of many properties"),
         [](int n) {
             return QStringLiteral("<p style=\"") +
                    numberedPieces(QStringLiteral("color:#%1;font-weight:%1;margin-top:%1px;"), n) +
                    QStringLiteral("\">parola</p>");
         }},
        {QStringLiteral("entity references"),
         pieces(QStringLiteral("parola "), QStringLiteral("&amp;&#8364;&#x1F600;&lt;"), QString())},
        {QStringLiteral("preformatted text"),
         pieces(QStringLiteral("<pre>"), QStringLiteral("parola \t "), QStringLiteral("</pre>"))},
        {QStringLiteral("one long word"),
         pieces(QStringLiteral("<p>"), QStringLiteral("parola"), QStringLiteral("</p>"))},
        {QStringLiteral("headings, rules and quotes side by side"),
         pieces(QString(),
                QStringLiteral("<h%2>parola</h%2><hr width=\"9000000\"/><blockquote><pre>x</pre></blockquote>"
                               "<sub>a</sub><sup>b</sup><u>c</u><s>d</s><code>e</code>")
                    .replace(QLatin1String("%2"), QStringLiteral("3")),
                QString())},
    };
    // Every shape above side by side, each of a count of its own.
    const QList<HtmlShape> each = shapes;
    shapes.append({QStringLiteral("every shape side by side"), [each](int n) {
                       QString text;
                       for (const HtmlShape& shape : each)
                           text += shape.text(std::max(1, n / int(each.size())));
                       return text;
                   }});
    return shapes;
}

// `text` with "%SHEET%", "%PICTURE%" and "%OUTSIDE%" in place.
inline QString shapeNamed(QString text, const QString& sheet, const QString& picture, const QString& outside)
{
    return text.replace(QLatin1String("%SHEET%"), sheet)
        .replace(QLatin1String("%PICTURE%"), picture)
        .replace(QLatin1String("%OUTSIDE%"), outside);
}

// The folder of the files the shapes name ("foglio.css" and "immagine.png", shapeNamed()): a
// style sheet of 150 KB and a picture of 400 x 400.
class ShapeFolder
{
public:
    ShapeFolder()
    {
        QFile sheet(path(QStringLiteral("foglio.css")));
        if (sheet.open(QIODevice::WriteOnly))
            sheet.write(numberedPieces(QStringLiteral(".c%1 { color: #ff0000 }\n"), 6000).toUtf8());
        QImage picture(400, 400, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        picture.save(path(QStringLiteral("immagine.png")), "PNG");
    }
    QString folder() const { return m_dir.path(); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// A mutation of `text`, drawn by `random`: a piece of another shape put in, a part written
// again or taken out, a number made large, a tag left open or its name in capitals, a
// random character put in.
inline QString mutatedShape(const QString& text, const QList<HtmlShape>& shapes, QRandomGenerator& random)
{
    QString mutated = text;
    const auto at = [&random](qsizetype size) { return size > 0 ? qsizetype(random.bounded(int(size))) : 0; };
    const int steps = 1 + int(random.bounded(4));
    for (int step = 0; step < steps; ++step) {
        switch (random.bounded(7)) {
        case 0: {
            const QString piece = shapes.at(int(random.bounded(int(shapes.size())))).text(1 + int(random.bounded(8)));
            mutated.insert(at(mutated.size() + 1), piece);
            break;
        }
        case 1: {
            const qsizetype from = at(mutated.size());
            const qsizetype length = std::min<qsizetype>(mutated.size() - from, 1 + at(200));
            mutated.insert(from, mutated.mid(from, length).repeated(1 + int(random.bounded(16))));
            break;
        }
        case 2: {
            const qsizetype from = at(mutated.size());
            mutated.remove(from, 1 + at(40));
            break;
        }
        case 3: {
            static const QStringList large{QStringLiteral("99999999"), QStringLiteral("17000000"),
                                           QStringLiteral("-9000000"), QStringLiteral("1e9"), QStringLiteral("0")};
            qsizetype from = at(mutated.size());
            while (from < mutated.size() && !mutated.at(from).isDigit())
                ++from;
            qsizetype to = from;
            while (to < mutated.size() && mutated.at(to).isDigit())
                ++to;
            if (to > from)
                mutated.replace(from, to - from, large.at(int(random.bounded(int(large.size())))));
            break;
        }
        case 4: {
            const qsizetype close = mutated.indexOf(QLatin1String("</"), at(mutated.size()));
            if (close >= 0)
                mutated.remove(close, mutated.indexOf(QLatin1Char('>'), close) + 1 - close);
            break;
        }
        case 5: {
            const qsizetype open = mutated.indexOf(QLatin1Char('<'), at(mutated.size()));
            for (qsizetype i = open + 1; open >= 0 && i < mutated.size() && mutated.at(i).isLetter(); ++i)
                mutated[i] = mutated.at(i).toUpper();
            break;
        }
        default: {
            static const QString characters = QStringLiteral("<>/=\"' ;:#&%{}~+*.-x0\n") + QChar(0x00A0);
            mutated.insert(at(mutated.size() + 1), characters.at(int(random.bounded(int(characters.size())))));
            break;
        }
        }
    }
    return mutated;
}

} // namespace pgr::test
