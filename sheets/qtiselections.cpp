// The QTI text view's answer model: marks made from selections and stored at once,
// replaced and removed, rewritten (text entry), corrected, solved and reset; what
// could not be stored stays on show and is stored with the next change.
#include "sheets/qtitextedit.h"

#include "content/contentreference.h"
#include "content/unitconfig.h"
#include "foundation/dbsavepoint.h"
#include "foundation/model.h"
#include "sheets/qtidocument.h"
#include "sheets/qtiselectionwidget.h"
#include "sheets/sheetslog.h"

#include <QHash>
#include <QScrollBar>
#include <QSet>

#include <algorithm>
#include <optional>

using pgr::lcSheets;

namespace {

// A record's range: the text before the first ":" of a kind-0 or kind-2 value,
// the text after it of a kind-1 value.
QTextCursor qtiMarkCursor(QTextDocument* document, int start, int end)
{
    const int last = std::max(0, document->characterCount() - 1);
    QTextCursor cursor(document);
    cursor.setPosition(std::clamp(start, 0, last));
    cursor.setPosition(std::clamp(end, 0, last), QTextCursor::KeepAnchor);
    return cursor;
}

QTextEdit::ExtraSelection qtiMark(const QTextCursor& cursor, const QColor& colour)
{
    QTextEdit::ExtraSelection mark;
    mark.cursor = cursor;
    mark.format.setBackground(QBrush(colour));
    return mark;
}

// What a mark's value or a solution entry must share with the other for the mark to be
// right, besides its range: the colour choice of a colour association, the text of a
// text entry, nothing of a hot text.
QString qtiMatchedPart(const QtiTextEdit& view, int kind, const QString& entry)
{
    if (kind == QtiDocument::ColourAssociation)
        return view.getPrefix(entry);
    if (kind == QtiDocument::TextEntry)
        return view.getSuffix(entry);
    return {};
}

// What the solution entries that hold one range say of it: what a mark of that range must
// share with one of them (qtiMatchedPart()), and whether one of them ends with it.
struct QtiRangeSolutions
{
    QSet<QString> answers;
    bool last = false;
};

// The solution entries by the ranges they hold, each entry read once.
QHash<QString, QtiRangeSolutions> qtiSolutionsByRange(const QtiTextEdit& view, int kind, const QStringList& solutions)
{
    QHash<QString, QtiRangeSolutions> solved;
    for (const QString& solution : solutions) {
        const QStringList ranges = view.solutionRanges(solution);
        const QString answer = qtiMatchedPart(view, kind, solution);
        for (const QString& range : ranges) {
            QtiRangeSolutions& held = solved[range];
            held.answers.insert(answer);
            held.last = held.last || range == ranges.last();
        }
    }
    return solved;
}

// One change of a passage: the text of [start, end) becomes `text`, in `format`, or in the
// format before the passage without one.
struct QtiTextChange
{
    int start = 0;
    int end = 0;
    QString text;
    std::optional<QTextCharFormat> format;
};

// Where the positions of a text are after changes of it, each change of `changes` in the
// order of their places and none over another (sorted and apart, qtiChangesApart()).
class QtiShiftedPositions
{
public:
    explicit QtiShiftedPositions(const QList<QtiTextChange>& changes) : m_changes(changes)
    {
        m_shiftBefore.reserve(changes.size() + 1);
        m_shiftBefore.append(0);
        for (const QtiTextChange& change : changes)
            m_shiftBefore.append(m_shiftBefore.last() + int(change.text.size()) - (change.end - change.start));
    }

    // A position at the end of a change or after it moves with it (a text written at a
    // mark's start goes before the mark, as a cursor of the mark would move); one inside
    // a replaced text stays inside what replaced it.
    int operator()(int position) const
    {
        const auto after = std::upper_bound(m_changes.cbegin(), m_changes.cend(), position,
                                            [](int at, const QtiTextChange& change) { return at < change.end; });
        const auto done = after - m_changes.cbegin();
        if (after != m_changes.cend() && after->start < position)
            return after->start + m_shiftBefore.at(done) + std::min(position - after->start, int(after->text.size()));
        return position + m_shiftBefore.at(done);
    }

private:
    const QList<QtiTextChange>& m_changes;
    QList<int> m_shiftBefore;
};

// `changes` in the order of their places, less any that starts inside the one before it
// (damaged records: that passage stays as it is).
QList<QtiTextChange> qtiChangesApart(QList<QtiTextChange> changes)
{
    std::stable_sort(changes.begin(), changes.end(),
                     [](const QtiTextChange& a, const QtiTextChange& b) { return a.start < b.start; });
    QList<QtiTextChange> apart;
    apart.reserve(changes.size());
    for (QtiTextChange& change : changes) {
        if (apart.isEmpty() || change.start >= apart.last().end)
            apart.append(std::move(change));
    }
    return apart;
}

// Makes `changes` (qtiChangesApart()) in one pass forward with one cursor, in one edit.
// The cursors of the marks are not there meanwhile: Qt moves every cursor of a document at
// each change of its text, thousands of marks at each of thousands of passages.
void qtiApplyChanges(QTextDocument* document, const QList<QtiTextChange>& changes)
{
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    int shift = 0;
    for (const QtiTextChange& change : changes) {
        // From the end to the start: the text written takes the format before the passage.
        cursor.setPosition(change.end + shift);
        cursor.setPosition(change.start + shift, QTextCursor::KeepAnchor);
        if (change.format)
            cursor.insertText(change.text, *change.format);
        else
            cursor.insertText(change.text);
        shift += int(change.text.size()) - (change.end - change.start);
    }
    cursor.endEditBlock();
}

} // namespace

// On a page of no size the document is not laid out (Qt clears its lines and finds each mark's
// rectangle to repaint at once), and it is laid out once when the page comes back: a
// passage of thousands of lines is otherwise laid out again at each change, and the
// place of each mark set is looked for line by line in it, which costs the square of
// the number of marks. The view's height waits for the end.
QtiTextEdit::LayoutHeld::LayoutHeld(QtiTextEdit& view)
    : m_view(view), m_page(view.document()->pageSize()), m_fitting(std::exchange(view.fitting, true)),
      m_held(std::exchange(view.layoutHeld, true))
{
    m_view.document()->setPageSize(QSizeF(0, 0));
}

QtiTextEdit::LayoutHeld::~LayoutHeld()
{
    m_view.layoutHeld = m_held;
    if (m_held)
        return;
    // The document may be another one by now (showBody()).
    m_view.document()->setPageSize(m_page);
    m_view.fitting = m_fitting;
    m_view.fitHeightToDocument();
}

QString QtiTextEdit::bookIsbn() const
{
    return unitConfig ? unitConfig->getUnit().getVolumeIsbn() : QString();
}

pgr::SheetAnswer QtiTextEdit::newRecord() const
{
    pgr::SheetAnswer record;
    record.setPgrId(pgr::Model::newPgrId());
    record.setSheetPgrId(pgrId);
    record.setParentPgrId(pgrId);
    record.setUnitPgrId(pgr::ContentReference::getInstance().getUnitCloudName());
    record.setVolumeIsbn(bookIsbn());
    record.setType(QStringLiteral("hottext"));
    return record;
}

QStringList QtiTextEdit::solutionRanges(const QString& entry) const
{
    const QStringList parts = entry.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (parts.size() == 1)
        return parts.first().split(QLatin1Char('-'), Qt::KeepEmptyParts);
    return parts.at(kind() == QtiDocument::ColourAssociation ? 1 : 0).split(QLatin1Char('-'), Qt::KeepEmptyParts);
}

QString QtiTextEdit::getPrefix(const QString& entry) const
{
    const QStringList parts = entry.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    return kind() == QtiDocument::ColourAssociation && parts.size() >= 2 ? parts.first() + u':' : QString();
}

QString QtiTextEdit::getSuffix(const QString& entry) const
{
    const QStringList parts = entry.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    return kind() == QtiDocument::TextEntry && parts.size() >= 2 ? u':' + parts.mid(1).join(QLatin1Char(':'))
                                                                 : QString();
}

void QtiTextEdit::readRecordMarks(QList<ExtraSelection>& marks, QList<std::pair<int, int>>& ranges) const
{
    // Each colour choice is looked up once in the document, however many marks it has.
    QHash<QString, QColor> colours;
    marks.reserve(answers.size());
    ranges.reserve(answers.size());
    for (const pgr::SheetAnswer& answer : std::as_const(answers)) {
        QColor colour(QStringLiteral("#ffed00"));
        QString value = answer.getUserAnswer();
        if (kind() == QtiDocument::ColourAssociation) {
            const QString choice = value.section(QLatin1Char(':'), 0, 0);
            auto known = colours.constFind(choice);
            if (known == colours.constEnd())
                known = colours.insert(choice, QColor(qtiDocument->getColorByIdentifier(choice)));
            colour = *known;
            value = value.split(QLatin1Char(':')).value(1);
        } else if (kind() == QtiDocument::TextEntry && value.contains(QLatin1Char(':'))) {
            value = value.section(QLatin1Char(':'), 0, 0);
        }
        const QStringList fields = value.split(QLatin1Char(','));
        const int start = fields.value(0).toInt();
        // A damaged range without an end keeps its place in the lists as an empty
        // mark: nothing is drawn, the record stays.
        const int end = fields.size() < 2 ? start : fields.at(1).toInt();
        marks.append(qtiMark(QTextCursor(), colour));
        ranges.append({start, end});
    }
}

QList<std::pair<int, int>> QtiTextEdit::takeMarkRanges(QList<ExtraSelection>& marks)
{
    QList<std::pair<int, int>> ranges;
    ranges.reserve(marks.size());
    for (const ExtraSelection& mark : std::as_const(marks))
        ranges.append({mark.cursor.selectionStart(), mark.cursor.selectionEnd()});
    setExtraSelections({});
    for (ExtraSelection& mark : marks)
        mark.cursor = QTextCursor();
    return ranges;
}

void QtiTextEdit::placeMarks(QList<ExtraSelection>& marks, const QList<std::pair<int, int>>& ranges)
{
    for (int i = 0; i < marks.size() && i < ranges.size(); ++i)
        marks[i].cursor = qtiMarkCursor(document(), ranges.at(i).first, ranges.at(i).second);
    setExtraSelections(marks);
}

void QtiTextEdit::refreshExtraSelections()
{
    QList<ExtraSelection> marks;
    QList<std::pair<int, int>> ranges;
    readRecordMarks(marks, ranges);
    placeMarks(marks, ranges);
    viewport()->update();
}

void QtiTextEdit::refreshExtraSelectionsText()
{
    QList<ExtraSelection> marks = extraSelections();
    QList<std::pair<int, int>> ranges = takeMarkRanges(marks);
    rewritePassages(ranges);
    placeMarks(marks, ranges);
    viewport()->update();
}

void QtiTextEdit::rewritePassages(QList<std::pair<int, int>>& ranges)
{
    QList<QtiTextChange> changes;
    for (int i = 0; i < answers.size() && i < ranges.size(); ++i) {
        const QString value = answers.at(i).getUserAnswer();
        // A value without a text leaves the passage as it is.
        if (value.contains(QLatin1Char(':')))
            changes.append({ranges.at(i).first, ranges.at(i).second, value.section(QLatin1Char(':'), 1), {}});
    }
    changes = qtiChangesApart(std::move(changes));
    // One edit for all the passages: the view lays its text out (and fits its height)
    // once, not once for each.
    qtiApplyChanges(document(), changes);
    const QtiShiftedPositions shifted(changes);
    for (std::pair<int, int>& range : ranges)
        range = {shifted(range.first), shifted(range.second)};
}

int QtiTextEdit::findOverlapping() const
{
    const QTextCursor selection = textCursor();
    const int ns = selection.selectionStart();
    const int ne = selection.selectionEnd();
    const QList<ExtraSelection> marks = extraSelections();
    for (int i = 0; i < marks.size(); ++i) {
        const int si = marks.at(i).cursor.selectionStart();
        const int ei = marks.at(i).cursor.selectionEnd();
        if ((si <= ns && ns < ei) || (si < ne && ne <= ei))
            return i;
    }
    return -1;
}

pgr::SheetAnswer& QtiTextEdit::ownRecord(int index)
{
    pgr::SheetAnswer& record = answers[index];
    const QString isbn = bookIsbn();
    if (!isbn.isEmpty() && record.getVolumeIsbn().isEmpty())
        record = record.copyForBook(isbn);
    return record;
}

bool QtiTextEdit::forgetRecord(const pgr::SheetAnswer& record) const
{
    const QString isbn = bookIsbn();
    if (isbn.isEmpty())
        return pgr::SheetAnswer(record).removeAnswer();
    pgr::SheetAnswer own = record.getVolumeIsbn().isEmpty() ? record.copyForBook(isbn) : record;
    // A row of the book's own over an older one (the book changed it) is kept as a
    // deleted row: without it the older mark would come back in this book.
    const bool overOlder = record.getVolumeIsbn().isEmpty() ||
                           !pgr::SheetAnswer().findByPgrIdOfBookOnly(record.getPgrId(), QString()).isEmpty();
    if (!overOlder)
        return own.removeAnswer();
    if (own.getId() == -1 && !own.save())
        return false;
    return own.remove(false);
}

void QtiTextEdit::removeMark(int index)
{
    if (index < 0 || index >= answers.size())
        return;
    toSave.remove(answers.at(index).getPgrId());
    toForget.append(answers.at(index));
    answers.removeAt(index);
    if (index < originalTextPositions.size())
        originalTextPositions.removeAt(index);
    QList<ExtraSelection> marks = extraSelections();
    if (index < marks.size())
        marks.removeAt(index);
    setExtraSelections(marks);
}

void QtiTextEdit::dropSelectionKeepingScroll()
{
    const int value = verticalScrollBar()->value();
    const int maximum = verticalScrollBar()->maximum();
    QTextCursor caret = textCursor();
    caret.movePosition(QTextCursor::End);
    caret.movePosition(QTextCursor::Left);
    setTextCursor(caret);
    if (value != maximum)
        verticalScrollBar()->setValue(value);
}

void QtiTextEdit::addSelection(const QColor& colour)
{
    if (selectionWidget)
        selectionWidget->hide();
    const int overlapped = findOverlapping();
    if (overlapped != -1)
        removeMark(overlapped);

    pgr::SheetAnswer record = newRecord();
    QString value;
    if (kind() == QtiDocument::ColourAssociation)
        value = qtiDocument->getIdentifierByColor(colour.name()) + u':';

    const QTextCursor selection = textCursor();
    const int start = selection.selectionStart();
    const int end = selection.selectionEnd();
    QList<ExtraSelection> marks = extraSelections();
    // The mark that ends nearest before the selection: its own change of length
    // counts every rewritten mark before it, so the shift to load positions is
    // right however the lists are ordered.
    int previous = -1;
    for (int i = 0; i < marks.size(); ++i) {
        const int markEnd = marks.at(i).cursor.selectionEnd();
        if (markEnd < start && (previous == -1 || markEnd > marks.at(previous).cursor.selectionEnd()))
            previous = i;
    }
    int shift = 0;
    if (kind() == QtiDocument::TextEntry && previous != -1)
        shift = marks.at(previous).cursor.selectionEnd() -
                originalTextPositions.value(previous).section(QLatin1Char(','), 1, 1).toInt();
    const QString range = QString::number(start - shift) + u',' + QString::number(end - shift);
    const int at = previous + 1;
    value += range;
    if (kind() == QtiDocument::TextEntry)
        value += u':' + selection.selectedText();
    record.setUserAnswer(value);
    toSave.insert(record.getPgrId());
    originalTextPositions.insert(std::min<qsizetype>(at, originalTextPositions.size()), range);
    answers.insert(std::min<qsizetype>(at, answers.size()), record);
    if (kind() == QtiDocument::TextEntry) {
        marks.insert(std::min<qsizetype>(at, marks.size()), qtiMark(selection, QColor(QStringLiteral("#ffed00"))));
        setExtraSelections(marks);
    } else {
        refreshExtraSelections();
    }
    // The mark stays on show whether or not it could be stored: it is the user's.
    storeOrTell();
    viewport()->update();
    dropSelectionKeepingScroll();
}

void QtiTextEdit::on_removeSelection()
{
    if (selectionWidget)
        selectionWidget->hide();
    const int overlapped = findOverlapping();
    if (overlapped != -1) {
        removeMark(overlapped);
        storeOrTell();
    }
    dropSelectionKeepingScroll();
}

void QtiTextEdit::rewriteRecord(int index)
{
    if (kind() != QtiDocument::TextEntry || index < 0 || index >= answers.size())
        return;
    const QList<ExtraSelection> marks = extraSelections();
    if (index >= marks.size())
        return;
    pgr::SheetAnswer& record = ownRecord(index);
    record.setUserAnswer(record.getUserAnswer().section(QLatin1Char(':'), 0, 0) + u':' +
                         marks.at(index).cursor.selectedText());
    toSave.insert(record.getPgrId());
}

void QtiTextEdit::saveAnswer(int index)
{
    rewriteRecord(index);
    storeOrTell();
}

bool QtiTextEdit::storeMarks()
{
    // A passage being rewritten holds the user's text too.
    if (editIndex != -1)
        rewriteRecord(editIndex);
    if (!marksOwed())
        return true;
    // The sessions of users end with their open exercises stored first: one still open
    // once its user's database has closed writes nowhere (its rows' ids are another
    // user's there).
    if (!database.current()) {
        qCWarning(lcSheets) << "the exercise" << pgrId << "is still open after its database closed:" << toSave.size()
                            << "marks not written";
        return true;
    }
    // All of it or none: the rows stay as they were, and the marks as they are on show,
    // to be stored at the next change (what the writes gave the records, their ids
    // above all, goes with the rows rolled back).
    const QList<pgr::SheetAnswer> before = answers;
    pgr::DbSavepoint savepoint(QStringLiteral("qti_marks"));
    bool stored = savepoint.ok();
    for (const pgr::SheetAnswer& record : std::as_const(toForget))
        stored = stored && forgetRecord(record) && savepoint.holds();
    if (stored && headerToForget) {
        // Saving the marks created the exercise's header row: it goes with them. Only the
        // book's own: a header naming no book stays for the other books' older marks.
        const QString isbn = bookIsbn();
        const QList<pgr::SheetAnswer> headers = isbn.isEmpty() ? pgr::SheetAnswer().findByPgrId(pgrId)
                                                               : pgr::SheetAnswer().findByPgrIdOfBookOnly(pgrId, isbn);
        stored = (headers.isEmpty() || pgr::SheetAnswer(headers.first()).removeAnswer()) && savepoint.holds();
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; stored && i < answers.size(); ++i) {
        if (toSave.contains(answers.at(i).getPgrId()))
            stored = ownRecord(i).save(now) && savepoint.holds();
    }
    if (!stored || !savepoint.release()) {
        savepoint.rollback();
        answers = before;
        qCWarning(lcSheets) << "the marks of the exercise" << pgrId << "could not be stored:" << toSave.size()
                            << "to save and" << toForget.size() << "to remove stay on show";
        return false;
    }
    toSave.clear();
    toForget.clear();
    headerToForget = false;
    toldNotStored = false;
    return true;
}

void QtiTextEdit::storeOrTell()
{
    if (!storeMarks() && !std::exchange(toldNotStored, true))
        emit marksNotStored();
}

void QtiTextEdit::doCorrect()
{
    endRewriting(false);
    if (!qtiDocument)
        return;
    // Each solution is read once, each mark once: an exercise of thousands of passages
    // (a book's, or a cloud state's marks) is corrected in one pass over both.
    const QHash<QString, QtiRangeSolutions> solved =
        qtiSolutionsByRange(*this, kind(), qtiDocument->getQTextEditSolutions());
    for (int i = 0; i < answers.size(); ++i) {
        pgr::SheetAnswer& answer = ownRecord(i);
        const QString value = answer.getUserAnswer();
        const auto held = solved.constFind(solutionRanges(value).value(0));
        bool found = false;
        bool last = false;
        if (held != solved.constEnd()) {
            found = kind() == QtiDocument::HotText || held->answers.contains(qtiMatchedPart(*this, kind(), value));
            last = held->last;
        }
        // A range inside a solution but not at its end keeps its flags.
        if (!found)
            answer.setFlags(QStringLiteral("KO"));
        else if (last)
            answer.setFlags(QStringLiteral("OK"));
        toSave.insert(answer.getPgrId());
    }
    storeOrTell();
    viewport()->update();
}

void QtiTextEdit::doResolve()
{
    const LayoutHeld held(*this);
    clearMarks();
    if (!qtiDocument) {
        storeOrTell();
        return;
    }
    originalTextPositions.clear();
    for (const QString& solution : qtiDocument->getQTextEditSolutions()) {
        const QStringList ranges = solutionRanges(solution);
        for (const QString& range : ranges) {
            pgr::SheetAnswer record = newRecord();
            record.setUserAnswer(getPrefix(solution) + range + getSuffix(solution));
            if (range == ranges.last())
                record.setFlags(QStringLiteral("S"));
            toSave.insert(record.getPgrId());
            answers.append(record);
            // The solution's ranges are load positions: a mark added later is
            // shifted by what the shown texts changed before it.
            originalTextPositions.append(range);
        }
    }
    storeOrTell();
    if (kind() == QtiDocument::TextEntry) {
        // The passages change before their marks are made: the document holds no cursor
        // of a mark while it changes (showBody() gave it a document of its own, which has
        // held none).
        QList<ExtraSelection> marks;
        QList<std::pair<int, int>> ranges;
        readRecordMarks(marks, ranges);
        const int last = std::max(0, document()->characterCount() - 1);
        for (std::pair<int, int>& range : ranges) {
            const int start = std::clamp(range.first, 0, last);
            const int end = std::clamp(range.second, 0, last);
            range = {std::min(start, end), std::max(start, end)};
        }
        rewritePassages(ranges);
        insertOriginalTexts(marks, ranges);
        placeMarks(marks, ranges);
    } else {
        refreshExtraSelections();
    }
    viewport()->update();
}

void QtiTextEdit::showOriginalText()
{
    if (!qtiDocument)
        return;
    QList<ExtraSelection> marks = extraSelections();
    QList<std::pair<int, int>> ranges = takeMarkRanges(marks);
    insertOriginalTexts(marks, ranges);
    placeMarks(marks, ranges);
}

void QtiTextEdit::insertOriginalTexts(const QList<ExtraSelection>& marks, QList<std::pair<int, int>>& ranges)
{
    const QStringList texts = qtiDocument->findOriginalText();
    const QStringList solutions = qtiDocument->getQTextEditSolutions();
    // Source text j goes before the first record of solution entry j, which
    // showing the solution made in entry order (one record per range).
    QList<QtiTextChange> changes;
    int record = 0;
    for (int entry = 0; entry < solutions.size() && record < marks.size() && record < ranges.size(); ++entry) {
        if (entry < texts.size()) {
            QTextCharFormat format = marks.at(record).format;
            format.setFontItalic(true);
            format.setBackground(QBrush(Qt::white));
            const int at = ranges.at(record).first;
            changes.append({at, at, texts.at(entry) + u' ', format});
        }
        record += int(solutionRanges(solutions.at(entry)).size());
    }
    changes = qtiChangesApart(std::move(changes));
    // One edit for all, laid out once.
    qtiApplyChanges(document(), changes);
    const QtiShiftedPositions shifted(changes);
    for (std::pair<int, int>& range : ranges)
        range = {shifted(range.first), shifted(range.second)};
}

void QtiTextEdit::doReset()
{
    clearMarks();
    storeOrTell();
}

void QtiTextEdit::clearMarks()
{
    endRewriting(false);
    setExtraSelections({});
    toForget.append(answers);
    toSave.clear();
    headerToForget = true;
    answers.clear();
    originalTextPositions.clear();
    dropSelectionKeepingScroll();
    if (selectionWidget)
        selectionWidget->hide();
    if (kind() == QtiDocument::TextEntry && qtiDocument) {
        showBody();
        setLineSpacing(45);
    }
    viewport()->update();
}
