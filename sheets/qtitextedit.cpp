// The QTI text view: opening an exercise, the text, pointer and key input, the
// state icons and the placement of the colour popup.
#include "sheets/qtitextedit.h"

#include "content/unitconfig.h"
#include "guards/guardedtextdocument.h"
#include "sheets/qtidocument.h"
#include "sheets/qtiselectionwidget.h"
#include "sheets/sheetslog.h"

#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>

#include <memory>

using pgr::lcSheets;

namespace {

// The state icons are a few pictures drawn at every mark on every paint: each is
// decoded once, at its first use, and kept for the run (painting is GUI-thread only).
const QImage& stateIcon(const QString& path)
{
    static QHash<QString, QImage> decoded;
    auto it = decoded.find(path);
    if (it == decoded.end())
        it = decoded.insert(path, QImage(path));
    return it.value();
}

} // namespace

QtiTextEdit::QtiTextEdit(QWidget* parent) : GuardedTextEdit(parent)
{
    // The exercise's text reads pictures only from the book (its own folder first).
    guarded = new pgr::GuardedTextDocument(this);
    setDocument(guarded);
    setReadOnly(true);
    setMouseTracking(true);
    setFont(QFont(QStringLiteral("IBM Plex Sans"), 19));
    setStyleSheet(QStringLiteral("QTextEdit { padding-left:10; padding-top:20; padding-bottom:10; padding-right:10}"));
    connect(this, &QTextEdit::cursorPositionChanged, this, &QtiTextEdit::on_cursorPositionChanged);
}

QtiTextEdit::~QtiTextEdit() = default;

bool QtiTextEdit::openDocument(const pgr::Unit& unit, const QString& pgrid)
{
    QWidget::show();
    unitConfig = std::make_unique<pgr::UnitConfig>(unit);
    pgrId = pgrid;
    try {
        qtiElement = unitConfig->getQtiConfig(pgrid);
        auto flag = [this](const char* name) {
            return qtiElement.attribute(QLatin1String(name), QStringLiteral("false")).toLower() ==
                   QLatin1String("true");
        };
        noCorrectionFlag = flag("noCorrection");
        noSolutionFlag = flag("noSolution");
        noResetFlag = flag("noReset");
    } catch (...) {
        emit openDocumentError(QStringLiteral("could not open qti ") + pgrid);
        return false;
    }
    // The file is looked up through the unit's confined asset lookup: a name that
    // climbs out of the unit, or an absolute one, finds nothing.
    QString name = qtiElement.attribute(QStringLiteral("href"), QString());
    name.remove(QStringLiteral(".xml"));
    const QString path = unitConfig->getAssetAbsolutePathWithSuffix(name, {QStringLiteral("xml")}).first;
    if (!path.isEmpty() && QFileInfo(path).isFile())
        return doOpenDocument(path);
    qCWarning(lcSheets) << "QTI exercise" << pgrid << "has no file" << name;
    emit resource404NotFound({name}, unit);
    return false;
}

bool QtiTextEdit::doOpenDocument(const QString& path)
{
    try {
        auto document = std::make_unique<QtiDocument>(QFileInfo(path));
        qtiDocument = std::move(document);
        documentKind = qtiDocument->getType();
        guarded->setFolders(pgr::GuardedTextDocument::userFolders(QFileInfo(path).absolutePath()));
        // Shown as rich text: markup is rendered, nothing in it runs.
        showBody();
    } catch (...) {
        qCWarning(lcSheets) << "could not open qti" << pgrId;
        emit openDocumentError(QStringLiteral("could not open qti ") + pgrId);
        return false;
    }

    delete selectionWidget;
    selectionWidget = new QtiSelectionWidget(this);
    selectionWidget->hide();
    connect(selectionWidget, &QtiSelectionWidget::removeSelection, this, &QtiTextEdit::on_removeSelection);
    connect(this, &QTextEdit::textChanged, this, &QtiTextEdit::fitHeightToDocument, Qt::UniqueConnection);
    if (kind() == QtiDocument::ColourAssociation) {
        for (const QVariant& choice : qtiDocument->getInteractions()) {
            const QVariantMap map = choice.toMap();
            selectionWidget->addButton(QColor(map.value(QStringLiteral("color")).toString()),
                                       map.value(QStringLiteral("text")).toString());
        }
    } else {
        selectionWidget->addButton(QColor(QStringLiteral("#ffed00")), QStringLiteral("Evidenzia"));
    }
    selectionWidget->adjustSize();
    connect(selectionWidget, &QtiSelectionWidget::colorSelected, this, &QtiTextEdit::addSelection);

    answers = pgr::SheetAnswer().findAnswerBySheetPgrIdAndIsbn(pgrId, bookIsbn());
    database = pgr::DbGeneration();
    toSave.clear();
    toForget.clear();
    headerToForget = false;
    toldNotStored = false;
    editIndex = -1;
    originalTextPositions.clear();
    if (kind() == QtiDocument::TextEntry) {
        for (const pgr::SheetAnswer& answer : std::as_const(answers))
            originalTextPositions.append(answer.getUserAnswer().section(QLatin1Char(':'), 0, 0));
    }
    refreshExtraSelections();
    if (kind() == QtiDocument::TextEntry)
        refreshExtraSelectionsText();
    setLineSpacing(45);
    return true;
}

QString QtiTextEdit::getInnerSheetPgrId(const QString& tag) const
{
    return qtiElement.elementsByTagName(tag).at(0).toElement().attribute(QStringLiteral("pgrid"));
}

void QtiTextEdit::showBody()
{
    // A document of its own each time: Qt keeps a document's list of cursors as long as
    // the most it ever held (a mark each) and walks all of it at each change of the text,
    // so the passages of an exercise shown again after thousands of marks would each cost
    // as much as all of them.
    auto* fresh = new pgr::GuardedTextDocument(guarded->folders(), this);
    fresh->setDefaultFont(guarded->defaultFont());
    fresh->setDocumentMargin(guarded->documentMargin());
    fresh->setUndoRedoEnabled(guarded->isUndoRedoEnabled());
    // The marks on show are the old document's and go with it, without a look at where
    // they were (its layout let go).
    guarded->setPageSize(QSizeF(0, 0));
    setExtraSelections({});
    std::unique_ptr<pgr::GuardedTextDocument> old(std::exchange(guarded, fresh));
    setDocument(fresh);
    if (layoutHeld)
        fresh->setPageSize(QSizeF(0, 0));
    guarded->setHtml(qtiDocument->getBody());
    moveCursor(QTextCursor::Start);
}

bool QtiTextEdit::keyIsMotionKey(int key)
{
    return key >= Qt::Key_Home && key <= Qt::Key_PageDown;
}

void QtiTextEdit::setLineSpacing(int spacing)
{
    // One edit for all the blocks: the view fits its height to the text once, not after
    // each block (a passage of a thousand paragraphs took seconds).
    QTextCursor edit(document());
    edit.beginEditBlock();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (format.topMargin() == spacing && format.bottomMargin() == spacing)
            continue;
        format.setLineHeight(spacing, QTextBlockFormat::FixedHeight);
        QTextCursor(block).setBlockFormat(format);
    }
    edit.endEditBlock();
}

void QtiTextEdit::fitHeightToDocument()
{
    // Laying the document out again may report a change of its own.
    if (fitting)
        return;
    fitting = true;
    document()->setDefaultFont(QFont(QStringLiteral("IBM Plex Sans"), 19));
    document()->setTextWidth(width() - 20);
    documentHeight = qRound(document()->size().height()) + 30;
    updateGeometry();
    fitting = false;
}

QSize QtiTextEdit::sizeHint() const
{
    return {QAbstractScrollArea::sizeHint().width(), documentHeight};
}

QRect QtiTextEdit::iconSquare(int index) const
{
    const QList<ExtraSelection> marks = extraSelections();
    if (index < 0 || index >= marks.size())
        return {};
    return iconSquare(marks.at(index).cursor);
}

QRect QtiTextEdit::iconSquare(const QTextCursor& mark) const
{
    const QRect caret = cursorRect(mark);
    return QRect(caret.right() - 9, caret.top() - 10, 20, 20);
}

int QtiTextEdit::iconUnder(QPoint point) const
{
    // The marks are read once: the view hands out a copy of all of them at each reading.
    const QList<ExtraSelection> marks = extraSelections();
    for (int i = 0; i < answers.size() && i < marks.size(); ++i) {
        // Strictly inside: the square's border is off the icon.
        const QRect square = iconSquare(marks.at(i).cursor);
        if (point.x() > square.left() && point.x() < square.right() && point.y() > square.top() &&
            point.y() < square.bottom())
            return i;
    }
    return -1;
}

QString QtiTextEdit::iconOf(int index) const
{
    return iconOf(index, extraSelections());
}

QString QtiTextEdit::iconOf(int index, const QList<ExtraSelection>& marks) const
{
    if (index < 0 || index >= answers.size())
        return {};
    // A damaged record of a marking exercise is drawn as an empty mark and shows
    // nothing. A mark of a text-entry exercise empties when the student deletes its
    // text: it keeps its pencil, the only way back to it.
    if (kind() != QtiDocument::TextEntry && index < marks.size() && !marks.at(index).cursor.hasSelection())
        return {};
    const QString flags = answers.at(index).getFlags();
    if (flags == QLatin1String("KO"))
        return QStringLiteral(":/icons/qti_wrong.png");
    if (flags == QLatin1String("OK"))
        return QStringLiteral(":/icons/qti_right.png");
    if (flags == QLatin1String("S"))
        return QStringLiteral(":/icons/qti_resolve.png");
    return kind() == QtiDocument::TextEntry ? QStringLiteral(":/icons/qti_edit.png") : QString();
}

void QtiTextEdit::mousePressEvent(QMouseEvent* event)
{
    if (selectionWidget)
        selectionWidget->hide();
    QTextEdit::mousePressEvent(event);
}

void QtiTextEdit::mouseMoveEvent(QMouseEvent* event)
{
    QTextEdit::mouseMoveEvent(event);
    const QPoint point = event->position().toPoint();
    const bool hand = !textCursor().hasSelection() && iconUnder(point) != -1;
    viewport()->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void QtiTextEdit::mouseReleaseEvent(QMouseEvent* event)
{
    QTextEdit::mouseReleaseEvent(event);
    const QPoint point = event->position().toPoint();
    if (textCursor().hasSelection()) {
        // No popup while a mark is being rewritten.
        if (isReadOnly())
            showSelectionWidget(point);
        return;
    }
    const int icon = iconUnder(point);
    if (icon != -1) {
        if (kind() == QtiDocument::TextEntry)
            startRewriting(icon);
        viewport()->update();
    }
}

void QtiTextEdit::startRewriting(int index)
{
    const int start = extraSelections().at(index).cursor.selectionStart();
    QTextCursor caret = textCursor();
    caret.setPosition(start);
    // Moving the caret ends the rewriting of another mark first.
    setTextCursor(caret);
    editIndex = index;
    editStart = start;
    setReadOnly(false);
}

void QtiTextEdit::endRewriting(bool store)
{
    setReadOnly(true);
    const int rewritten = std::exchange(editIndex, -1);
    if (rewritten == -1)
        return;
    rewriteRecord(rewritten);
    if (store)
        storeOrTell();
}

void QtiTextEdit::keyPressEvent(QKeyEvent* event)
{
    if (!isReadOnly() && editIndex != -1) {
        const int key = event->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            endRewriting();
            return;
        }
        const int position = textCursor().position();
        if (key == Qt::Key_Backspace && position == editStart)
            return;
        if (key == Qt::Key_Delete && position == extraSelections().value(editIndex).cursor.selectionEnd())
            return;
    }
    QTextEdit::keyPressEvent(event);
}

void QtiTextEdit::keyReleaseEvent(QKeyEvent* event)
{
    if (!isReadOnly() && editIndex != -1 && !keyIsMotionKey(event->key())) {
        // Typing at the mark's start moves its start along: it is anchored again.
        QList<ExtraSelection> marks = extraSelections();
        if (editIndex < marks.size() && marks.at(editIndex).cursor.selectionStart() != editStart) {
            QTextCursor& cursor = marks[editIndex].cursor;
            const int end = cursor.selectionEnd();
            cursor.setPosition(editStart);
            cursor.setPosition(end, QTextCursor::KeepAnchor);
            setExtraSelections(marks);
            viewport()->update();
        }
    }
    QTextEdit::keyReleaseEvent(event);
    setLineSpacing(45);
}

void QtiTextEdit::on_cursorPositionChanged()
{
    if (kind() != QtiDocument::TextEntry || editIndex == -1)
        return;
    const QTextCursor mark = extraSelections().value(editIndex).cursor;
    const int position = textCursor().position();
    if (position < mark.selectionStart() || position > mark.selectionEnd())
        endRewriting();
    else
        setReadOnly(false);
    viewport()->update();
}

void QtiTextEdit::paintEvent(QPaintEvent* event)
{
    QTextEdit::paintEvent(event);
    // The marks are read once (each reading copies them all), their icons drawn where
    // the paint reaches.
    const QList<ExtraSelection> marks = extraSelections();
    if (marks.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect painted = event->rect();
    for (int i = 0; i < answers.size() && i < marks.size(); ++i) {
        if (!isReadOnly() && i == editIndex)
            continue;
        const QString icon = iconOf(i, marks);
        const QRect square = iconSquare(marks.at(i).cursor);
        if (!icon.isEmpty() && square.intersects(painted))
            painter.drawImage(square, stateIcon(icon));
    }
}

void QtiTextEdit::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    fitHeightToDocument();
}

void QtiTextEdit::showSelectionWidget(QPoint)
{
    if (!selectionWidget)
        return;
    const QRect end = cursorRect();
    QTextCursor startCursor = textCursor();
    startCursor.setPosition(textCursor().selectionStart());
    const QRect start = cursorRect(startCursor);

    int x = end.left() + 10 - selectionWidget->width() / 2;
    int y = end.bottom() + 21;
    selectionWidget->show();
    if (height() < y + selectionWidget->height()) {
        y = start.top() + 20 - selectionWidget->height();
        selectionWidget->setAbove(true);
    } else {
        selectionWidget->setAbove(false);
    }
    if (x < 0) {
        selectionWidget->setLabelPos(-x);
        x = 0;
    } else if (x > width() - selectionWidget->width()) {
        const int over = x + selectionWidget->width() - width();
        x -= over;
        selectionWidget->setLabelPos(-over);
    } else {
        selectionWidget->setLabelPos(0);
    }
    selectionWidget->move(x, y);
}
