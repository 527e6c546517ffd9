#include "guards/longwordwrap.h"

#include "foundation/foundationlog.h"
#include "guards/guardedtextdocument.h"
#include "guards/markupchars.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace pgr {

namespace {

// Whether `text` holds a run of more than `longest` characters at none of which a line
// may break.
bool holdsRunLongerThan(const QString& text, int longest)
{
    if (text.size() <= longest)
        return false;
    int run = 0;
    for (const QChar c : text) {
        run = markupBreaksLine(c) ? 0 : run + 1;
        if (run > longest)
            return true;
    }
    return false;
}

// The layout of a document of plain paragraphs, one under the other in its root frame,
// each broken into lines the way the document says, or anywhere while it holds a long
// word. A change lays out the paragraphs it wrote and moves the ones after it.
class ParagraphWrapLayout : public QAbstractTextDocumentLayout
{
public:
    explicit ParagraphWrapLayout(QTextDocument* document) : QAbstractTextDocumentLayout(document) {}

    void draw(QPainter* painter, const PaintContext& context) override
    {
        const QRectF clip = context.clip.isValid() ? context.clip : QRectF(QPointF(), m_size);
        painter->save();
        painter->setPen(context.palette.color(QPalette::Text));
        const int cursorWidth = cursorWidthOf();
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
            QTextLayout* layout = block.layout();
            const QRectF area = layout->boundingRect().translated(layout->position());
            if (area.top() > clip.bottom())
                break;
            if (area.bottom() < clip.top())
                continue;
            const int start = block.position();
            const int length = block.length();
            QList<QTextLayout::FormatRange> marks;
            for (const Selection& selection : context.selections) {
                const int from = std::max(selection.cursor.selectionStart() - start, 0);
                const int to = std::min(selection.cursor.selectionEnd() - start, length);
                if (to > from)
                    marks.append({from, to - from, selection.format});
            }
            layout->draw(painter, QPointF(), marks, clip);
            if (context.cursorPosition >= start && context.cursorPosition < start + length)
                layout->drawCursor(painter, QPointF(), context.cursorPosition - start, cursorWidth);
        }
        painter->restore();
    }

    int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override
    {
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
            const QTextLayout* layout = block.layout();
            const QPointF at = point - layout->position();
            const bool last = !block.next().isValid();
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                if (at.y() > line.rect().bottom() && !(last && i == layout->lineCount() - 1))
                    continue;
                if (accuracy == Qt::ExactHit && !line.naturalTextRect().contains(at))
                    return -1;
                return block.position() + line.xToCursor(at.x());
            }
        }
        return accuracy == Qt::ExactHit ? -1 : std::max(0, document()->characterCount() - 1);
    }

    int pageCount() const override { return 1; }
    QSizeF documentSize() const override { return m_size; }

    QRectF frameBoundingRect(QTextFrame* frame) const override
    {
        return frame == document()->rootFrame() ? QRectF(QPointF(), m_size) : QRectF();
    }

    QRectF blockBoundingRect(const QTextBlock& block) const override
    {
        if (!block.isValid() || !block.layout())
            return {};
        const QTextLayout* layout = block.layout();
        return layout->boundingRect().translated(layout->position());
    }

protected:
    void documentChanged(int from, int, int added) override
    {
        const qreal width = document()->pageSize().width();
        // A new page, another way of breaking lines, a new default font: the whole text.
        const bool resized = width != m_width || document()->defaultTextOption().wrapMode() != m_wrap ||
                             (from == 0 && added >= document()->characterCount());
        m_width = width;
        m_wrap = document()->defaultTextOption().wrapMode();
        // The paragraphs the change wrote, all of them when the page or the way lines
        // break changed; the others keep their lines and move.
        const QTextBlock first = resized ? document()->begin() : document()->findBlock(from);
        const QTextBlock last = resized ? document()->lastBlock() : document()->findBlock(from + added);
        const qreal margin = document()->documentMargin();
        qreal y = margin;
        bool laying = false;
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
            laying = laying || block == first;
            QTextLayout* layout = block.layout();
            if (laying || layout->lineCount() == 0)
                layOut(block);
            layout->setPosition(QPointF(margin, y));
            y += layout->boundingRect().height();
            if (block == last)
                laying = false;
        }
        const QSizeF size(std::max<qreal>(width, 0), y + margin);
        if (size != m_size) {
            m_size = size;
            Q_EMIT documentSizeChanged(size);
        }
        Q_EMIT update(QRectF(0., 0., 1000000000., 1000000000.));
    }

private:
    int cursorWidthOf() const
    {
        bool ok = false;
        const int width = property("cursorWidth").toInt(&ok);
        return ok ? width : 1;
    }

    void layOut(const QTextBlock& block) const
    {
        QTextLayout* layout = block.layout();
        QTextOption option = document()->defaultTextOption();
        option.setTextDirection(block.textDirection());
        const QTextBlockFormat format = block.blockFormat();
        if (format.hasProperty(QTextFormat::BlockAlignment))
            option.setAlignment(format.alignment());
        const qreal lineWidth = m_width - 2 * document()->documentMargin();
        if (m_width < 0 || format.nonBreakableLines())
            option.setWrapMode(QTextOption::ManualWrap);
        else if (LongWordWrap::holdsLongWord(block))
            option.setWrapMode(QTextOption::WrapAnywhere);
        layout->setTextOption(option);
        layout->beginLayout();
        qreal y = 0;
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            if (m_width >= 0)
                line.setLineWidth(std::max<qreal>(lineWidth, 1));
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout->endLayout();
    }

    qreal m_width = -2;
    QTextOption::WrapMode m_wrap = QTextOption::WrapAtWordBoundaryOrAnywhere;
    QSizeF m_size;
};

} // namespace

void LongWordWrap::keepParagraphs(QTextDocument* document)
{
    if (!document || dynamic_cast<ParagraphWrapLayout*>(document->documentLayout()))
        return;
    document->setDocumentLayout(new ParagraphWrapLayout(document));
}

bool LongWordWrap::holdsLongWord(const QTextBlock& block)
{
    return holdsRunLongerThan(block.text(), GuardedTextDocument::kMaxWordLength);
}

void LongWordWrap::keep(QTextDocument* document)
{
    if (document && !document->findChild<LongWordWrap*>(QString(), Qt::FindDirectChildrenOnly))
        new LongWordWrap(document);
}

bool LongWordWrap::breaksAnywhere(const QTextDocument& document)
{
    if (dynamic_cast<const ParagraphWrapLayout*>(document.documentLayout())) {
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            if (block.layout() && block.layout()->textOption().wrapMode() == QTextOption::WrapAnywhere)
                return true;
        }
        return false;
    }
    const auto* watch = document.findChild<LongWordWrap*>(QString(), Qt::FindDirectChildrenOnly);
    return watch && watch->m_anywhere;
}

LongWordWrap::LongWordWrap(QTextDocument* document) : QObject(document), m_document(document)
{
    // Qt tells of a change before it lays the change out, in the thread of the document.
    connect(document, &QTextDocument::contentsChange, this, &LongWordWrap::changed, Qt::DirectConnection);
    breakAnywhere(holdsLongWord(0, document->characterCount()));
}

void LongWordWrap::changed(int from, int, int added)
{
    // Once the lines break anywhere, the whole text is looked at again: a word removed
    // or broken anywhere in it may have been the last long one. Otherwise a change made
    // a word longer only in the blocks it wrote (a blank removed joins two words of one).
    breakAnywhere(m_anywhere ? holdsLongWord(0, m_document->characterCount()) : holdsLongWord(from, from + added));
}

bool LongWordWrap::holdsLongWord(int from, int to) const
{
    const QTextBlock last = m_document->findBlock(std::max(from, to));
    for (QTextBlock block = m_document->findBlock(from); block.isValid(); block = block.next()) {
        if (holdsRunLongerThan(block.text(), GuardedTextDocument::kMaxWordLength))
            return true;
        if (block == last)
            break;
    }
    return false;
}

void LongWordWrap::breakAnywhere(bool anywhere)
{
    if (anywhere == m_anywhere)
        return;
    QTextOption option = m_document->defaultTextOption();
    if (anywhere) {
        m_viewMode = option.wrapMode();
        option.setWrapMode(QTextOption::WrapAnywhere);
        qCDebug(lcFoundation) << "editor: a word longer than" << GuardedTextDocument::kMaxWordLength
                              << "characters, its lines break anywhere";
    } else if (option.wrapMode() == QTextOption::WrapAnywhere) {
        // Unless the view set another way meanwhile.
        option.setWrapMode(m_viewMode);
    }
    m_anywhere = anywhere;
    m_document->setDefaultTextOption(option);
}

} // namespace pgr
