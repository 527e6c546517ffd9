#pragma once

// Two documents compared as a reader sees them: the same words in the same blocks, lists
// and tables, each run of characters in the same format (bold, italics, underline, struck,
// colours, sizes, faces, vertical alignment, links and anchors, pictures) and each block
// aligned and indented alike. Places to break a long word (zero-width spaces) are no
// words.

#include <QFont>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

namespace pgr::test {

// What a reader sees of a character format.
inline QString shownCharFormat(const QTextCharFormat& format)
{
    QStringList parts;
    if (format.fontWeight() >= QFont::DemiBold)
        parts << QStringLiteral("bold");
    if (format.fontItalic())
        parts << QStringLiteral("italic");
    if (format.fontUnderline())
        parts << QStringLiteral("underline");
    if (format.fontStrikeOut())
        parts << QStringLiteral("struck");
    if (format.hasProperty(QTextFormat::ForegroundBrush))
        parts << QStringLiteral("colour ") + format.foreground().color().name(QColor::HexArgb);
    if (format.hasProperty(QTextFormat::BackgroundBrush))
        parts << QStringLiteral("background ") + format.background().color().name(QColor::HexArgb);
    if (format.hasProperty(QTextFormat::FontPointSize))
        parts << QStringLiteral("points %1").arg(format.fontPointSize());
    if (format.hasProperty(QTextFormat::FontPixelSize))
        parts << QStringLiteral("pixels %1").arg(format.intProperty(QTextFormat::FontPixelSize));
    if (format.hasProperty(QTextFormat::FontSizeAdjustment))
        parts << QStringLiteral("step %1").arg(format.intProperty(QTextFormat::FontSizeAdjustment));
    if (format.hasProperty(QTextFormat::FontFamilies))
        parts << QStringLiteral("faces ") + format.fontFamilies().toStringList().join(u',');
    if (format.verticalAlignment() != QTextCharFormat::AlignNormal)
        parts << QStringLiteral("vertical %1").arg(int(format.verticalAlignment()));
    if (format.isAnchor())
        parts << QStringLiteral("link ") + format.anchorHref();
    if (!format.anchorNames().isEmpty())
        parts << QStringLiteral("anchors ") + format.anchorNames().join(u',');
    if (format.isImageFormat()) {
        const QTextImageFormat image = format.toImageFormat();
        parts << QStringLiteral("picture %1 %2x%3").arg(image.name()).arg(image.width()).arg(image.height());
    }
    return parts.join(u' ');
}

// What a reader sees of a block: its alignment, indent, list and the table cell it is in.
inline QString shownBlock(const QTextBlock& block)
{
    const QTextBlockFormat format = block.blockFormat();
    QStringList parts;
    parts << QStringLiteral("align %1").arg(int(format.alignment() & Qt::AlignHorizontal_Mask));
    if (format.indent() != 0)
        parts << QStringLiteral("indent %1").arg(format.indent());
    if (format.hasProperty(QTextFormat::BlockTopMargin))
        parts << QStringLiteral("top %1").arg(format.topMargin());
    if (format.hasProperty(QTextFormat::BlockBottomMargin))
        parts << QStringLiteral("bottom %1").arg(format.bottomMargin());
    if (format.hasProperty(QTextFormat::HeadingLevel))
        parts << QStringLiteral("heading %1").arg(format.headingLevel());
    if (const QTextList* list = block.textList())
        parts << QStringLiteral("list %1 depth %2 item %3")
                     .arg(int(list->format().style()))
                     .arg(list->format().indent())
                     .arg(list->itemNumber(block));
    QTextCursor cursor(block);
    if (const QTextTable* table = cursor.currentTable()) {
        const QTextTableCell cell = table->cellAt(cursor);
        parts << QStringLiteral("cell %1,%2 of %3x%4")
                     .arg(cell.row())
                     .arg(cell.column())
                     .arg(table->rows())
                     .arg(table->columns());
    }
    return parts.join(u' ');
}

// Every block of `document`, with its runs of characters and their formats, one line each.
inline QStringList shownDocument(const QTextDocument& document)
{
    QStringList lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        lines << QStringLiteral("block ") + shownBlock(block);
        // Runs of one format are one run, however the fragments part them.
        QString run;
        QString format;
        const auto flush = [&] {
            if (!run.isEmpty())
                lines << QStringLiteral("  \"%1\" %2").arg(run, format);
            run.clear();
        };
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QString text = fragment.text();
            text.remove(QChar(0x200B));
            const QString shown = shownCharFormat(fragment.charFormat());
            if (shown != format)
                flush();
            format = shown;
            run += text;
        }
        flush();
    }
    return lines;
}

// The first line where `a` and `b` differ, or nothing when a reader sees them alike.
inline QString firstDifference(const QTextDocument& a, const QTextDocument& b)
{
    const QStringList left = shownDocument(a);
    const QStringList right = shownDocument(b);
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const QString l = i < left.size() ? left.at(i) : QStringLiteral("(none)");
        const QString r = i < right.size() ? right.at(i) : QStringLiteral("(none)");
        if (l != r)
            return QStringLiteral("line %1: %2 | %3").arg(i).arg(l, r);
    }
    return {};
}

} // namespace pgr::test
