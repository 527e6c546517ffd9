#include "guards/longwordwrap.h"

#include "foundation/foundationlog.h"
#include "guards/guardedtextdocument.h"
#include "guards/markupchars.h"

#include <QTextBlock>
#include <QTextDocument>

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

} // namespace

void LongWordWrap::keep(QTextDocument* document)
{
    if (document && !document->findChild<LongWordWrap*>(QString(), Qt::FindDirectChildrenOnly))
        new LongWordWrap(document);
}

bool LongWordWrap::breaksAnywhere(const QTextDocument& document)
{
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
