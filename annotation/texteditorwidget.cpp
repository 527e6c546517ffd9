/*
 * Builds a floating rich-text panel and decides when a change to it is reported. A format button
 * fills a small QTextCharFormat that mergeFormat() applies, and the edit's
 * currentCharFormatChanged signal sets the bold and italic toggles back to match the text. Moving
 * and resizing run from press through move to release and share drag and lastPoint. Place, size
 * and HTML are recorded when the pointer enters the panel and compared on leave and on release,
 * and save() then emits widgetUpdated. The signal carries only the id, so receivers read the new
 * values back from the panel.
 */
#include "annotation/texteditorwidget.h"
#include "annotation/annotationlog.h"

#include "annotation/editorprompts.h"
#include "foundation/globals.h"
#include "guards/guardedtextdocument.h"
#include "guards/guardedtextedit.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtMath>

namespace {

const QString kButtonStyle = QStringLiteral("border-color: \"#4a4a4a\";");

QPushButton* textButton(const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setStyleSheet(kButtonStyle);
    button->setFlat(true);
    return button;
}

// Checked: the picture of the active style; unchecked: the "_over" one.
QIcon textToggleIcon(const QString& name)
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/%1.png").arg(name), QSize(), QIcon::Normal, QIcon::On);
    icon.addFile(QStringLiteral(":/icons/%1_over.png").arg(name), QSize(), QIcon::Normal, QIcon::Off);
    return icon;
}

// Rounds halves upward on both sides of zero: 2.5 becomes 3 and -2.5 becomes -2. The step between
// neighbouring pixels thus stays even when a drag crosses the panel's left or top edge.
QPoint textRounded(QPointF p)
{
    return QPoint(qFloor(p.x() + 0.5), qFloor(p.y() + 0.5));
}

} // namespace

TextEditorWidget::TextEditorWidget(const QString& pgrid, QWidget* parent) : QWidget(parent), id(pgrid)
{
    // Has to come first: it creates the edit that the starting format below is set on.
    buildForm();
    QTextCharFormat start;
    start.setFontWeight(QFont::Normal);
    start.setFontItalic(false);
    start.setFontPointSize(12);
    edit->setCurrentCharFormat(start);
    // The panel filters its own events, which is how eventFilter() sees the pointer enter and
    // leave.
    installEventFilter(this);
    setCursor(Qt::ArrowCursor);
}

// Stacks three rows without gaps: the button bar, the text area and a thin strip with the grip.
// The object names set here are also the keys that button() looks up.
void TextEditorWidget::buildForm()
{
    setObjectName(QStringLiteral("TextEditorWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(299, 257);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Without this attribute a QWidget subclass does not paint the background its style sheet
    // gives it.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("background-color: \"#4a4a4a\";\nborder: none;"));

    auto* column = new QVBoxLayout(this);
    column->setObjectName(QStringLiteral("verticalLayout_2"));
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("buttons"));
    bar->setMinimumSize(140, 40);
    bar->setSizeIncrement(0, 40);
    bar->setFrameShape(QFrame::NoFrame);
    bar->setFrameShadow(QFrame::Plain);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    barRow->setContentsMargins(0, 0, 0, 0);

    auto* formatFrame = new QFrame(bar);
    formatFrame->setObjectName(QStringLiteral("buttons_l"));
    formatFrame->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    formatFrame->setMinimumSize(110, 40);
    formatFrame->setMaximumSize(140, 40);
    formatFrame->setStyleSheet(kButtonStyle);
    formatFrame->setFrameShape(QFrame::NoFrame);
    formatFrame->setFrameShadow(QFrame::Plain);
    auto* formatRow = new QHBoxLayout(formatFrame);
    formatRow->setObjectName(QStringLiteral("horizontalLayout"));
    formatRow->setContentsMargins(0, 0, 0, 0);
    formatRow->setSpacing(3);

    boldButton = textButton(QStringLiteral("boldButton"), formatFrame);
    boldButton->setIcon(textToggleIcon(QStringLiteral("Bold")));
    boldButton->setCheckable(true);
    italicButton = textButton(QStringLiteral("italicButton"), formatFrame);
    italicButton->setIcon(textToggleIcon(QStringLiteral("Italic")));
    italicButton->setCheckable(true);
    incFontButton = textButton(QStringLiteral("incFontButton"), formatFrame);
    incFontButton->setIcon(QIcon(QStringLiteral(":/icons/Font_increase.png")));
    decFontButton = textButton(QStringLiteral("decFontButton"), formatFrame);
    decFontButton->setIcon(QIcon(QStringLiteral(":/icons/Font_decrease.png")));
    colorButton = new QPushButton(formatFrame);
    colorButton->setObjectName(QStringLiteral("colorButton"));
    colorButton->setMinimumSize(15, 0);
    colorButton->setMaximumSize(15, 30);
    colorButton->setStyleSheet(QStringLiteral("border:none;\nbackground-color: black;"));
    colorButton->setFlat(true);
    for (QPushButton* button : {boldButton, italicButton, incFontButton, decFontButton, colorButton})
        formatRow->addWidget(button);

    closeButton = new QPushButton(bar);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setMinimumSize(24, 24);
    closeButton->setMaximumSize(24, 24);
    closeButton->setIcon(QIcon(QStringLiteral(":/icons/Close.png")));
    closeButton->setFlat(true);
    barRow->addWidget(formatFrame);
    // The expanding spacer takes the spare width, which keeps the close button at the right edge.
    barRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    barRow->addWidget(closeButton);
    column->addWidget(bar);

    auto* textFrame = new QFrame(this);
    textFrame->setObjectName(QStringLiteral("frame_c"));
    textFrame->setStyleSheet(QStringLiteral("background-color:#4a4a4a"));
    textFrame->setFrameShape(QFrame::NoFrame);
    auto* textColumn = new QVBoxLayout(textFrame);
    textColumn->setObjectName(QStringLiteral("verticalLayout"));
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(0);
    // What is pasted or dropped is read by the guard, as the text set is.
    edit = new pgr::GuardedTextEdit(textFrame);
    edit->setObjectName(QStringLiteral("textEdit"));
    // The text comes from the user's data (a cloud state or an export file may have
    // written it): it shows pictures of the user's folder only.
    document = new pgr::GuardedTextDocument(pgr::GuardedTextDocument::userFolders(), edit);
    // The user's own text: stored again as it was written, whatever its words.
    document->keepWordsWhole();
    // From here both pointers lead to the same text: setText() writes through document, getText()
    // reads through edit. Formats set on the edit before this call would not reach this document.
    edit->setDocument(document);
    edit->setMinimumSize(0, 0);
    edit->setStyleSheet(QStringLiteral("background-color:#ffffff;\ncolor:#000000;"));
    edit->setFrameShape(QFrame::NoFrame);
    textColumn->addWidget(edit);
    column->addWidget(textFrame);

    auto* bottom = new QFrame(this);
    bottom->setObjectName(QStringLiteral("frame_b"));
    bottom->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bottom->setMinimumSize(50, 12);
    bottom->setMaximumHeight(24);
    bottom->setStyleSheet(QStringLiteral("background-color:#4a4a4a"));
    bottom->setFrameShape(QFrame::NoFrame);
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setObjectName(QStringLiteral("horizontalLayout_3"));
    bottomRow->setContentsMargins(0, 0, 0, 0);
    bottomRow->setSpacing(0);
    // Only a picture: whether a press resizes is decided by mousePressEvent() from its distance to
    // the panel's corner, not by hitting this label.
    grip = new QLabel(bottom);
    grip->setObjectName(QStringLiteral("resize"));
    grip->setFixedSize(12, 12);
    grip->setPixmap(QPixmap(QStringLiteral(":/icons/Resize_handle.png")));
    bottomRow->addItem(new QSpacerItem(40, 12, QSizePolicy::Expanding, QSizePolicy::Minimum));
    bottomRow->addWidget(grip);
    column->addWidget(bottom);

    // The slots are connected by hand. Their names also fit Qt's on_name_signal pattern, so adding
    // QMetaObject::connectSlotsByName() would run each click handler twice.
    connect(closeButton, &QPushButton::clicked, this, &TextEditorWidget::on_closeButton_clicked);
    connect(boldButton, &QPushButton::clicked, this, &TextEditorWidget::on_boldButton_clicked);
    connect(italicButton, &QPushButton::clicked, this, &TextEditorWidget::on_italicButton_clicked);
    connect(incFontButton, &QPushButton::clicked, this, &TextEditorWidget::on_incFontButton_clicked);
    connect(decFontButton, &QPushButton::clicked, this, &TextEditorWidget::on_decFontButton_clicked);
    connect(colorButton, &QPushButton::clicked, this, &TextEditorWidget::on_colorButton_clicked);
    connect(edit, &QTextEdit::currentCharFormatChanged, this, &TextEditorWidget::on_textEdit_currentCharFormatChanged);
}

// Searches all descendants, not just direct children, since the buttons sit inside nested frames;
// null when no button has that name.
QPushButton* TextEditorWidget::button(const QString& objectName) const
{
    return findChild<QPushButton*>(objectName);
}

// Returns the HTML on a single line. The snapshots hold the raw toHtml() string with its newlines,
// so the two forms must not be compared with each other.
QString TextEditorWidget::getText() const
{
    QString html = edit->toHtml();
    html.remove(QLatin1Char('\n'));
    return html;
}

// Leaves the snapshot as it is, so text set while the pointer is over the panel can count as a
// change at the next leave or release.
void TextEditorWidget::setText(const QString& html)
{
    // Through the guarded document's own setter, which bounds what Qt's reader would
    // take seconds for; the text opens at its start, as a text view opens one.
    document->setHtml(html);
    edit->moveCursor(QTextCursor::Start);
}

// The pan is the total since the origin was set, not a step: origin (100, 80) with pan (30, 20)
// puts the panel at (70, 60). Starting from the origin each time keeps steps from adding up.
void TextEditorWidget::mousemove(const QPoint& pan)
{
    move(originPoint - pan);
}

void TextEditorWidget::save()
{
    qCDebug(lcAnnotation) << "Text area reports" << id;
    Q_EMIT widgetUpdated(id);
}

void TextEditorWidget::on_closeButton_clicked()
{
    // Set before save(), so a receiver that reads getStatus() while handling the signal sees the
    // closed state. showEvent() sets it back to "false".
    status = QStringLiteral("true");
    save();
    hide();
}

// Merging touches only the properties set in the format: making a red italic word bold leaves it
// red and italic.
void TextEditorWidget::mergeFormat(const QTextCharFormat& format)
{
    QTextCursor cursor = edit->textCursor();
    cursor.mergeCharFormat(format);
    edit->mergeCurrentCharFormat(format);
}

void TextEditorWidget::on_boldButton_clicked()
{
    QTextCharFormat format;
    // Qt flips a checkable button before it emits clicked, so isChecked() is already the state
    // wanted.
    format.setFontWeight(boldButton->isChecked() ? QFont::Bold : QFont::Normal);
    mergeFormat(format);
}

void TextEditorWidget::on_italicButton_clicked()
{
    QTextCharFormat format;
    format.setFontItalic(italicButton->isChecked());
    mergeFormat(format);
}

// Takes the size at the cursor and sets the result as an absolute size: with 12 points there, a
// selection mixing 12 and 18 becomes 13 throughout.
void TextEditorWidget::on_incFontButton_clicked()
{
    QTextCharFormat format;
    format.setFontPointSize(edit->currentCharFormat().font().pointSizeF() + 1);
    mergeFormat(format);
}

void TextEditorWidget::on_decFontButton_clicked()
{
    QTextCharFormat format;
    format.setFontPointSize(edit->currentCharFormat().font().pointSizeF() - 1);
    mergeFormat(format);
}

void TextEditorWidget::on_colorButton_clicked()
{
    // The dialog runs its own event loop, in which a page update may replace the editor.
    const QPointer<TextEditorWidget> alive(this);
    const QColor picked =
        pgr::annotation::pickColour(textColour, this, QStringLiteral("Selezionare il colore del testo"));
    if (!alive) {
        qCInfo(lcAnnotation) << "Text area editor closed while its colour was chosen";
        return;
    }
    if (!picked.isValid())
        return; // cancelled: the text keeps its colour
    // Kept as the dialog's next starting colour. It follows the colours picked here, not the text
    // under the cursor.
    textColour = picked;
    QTextCharFormat format;
    format.setForeground(picked);
    mergeFormat(format);
    colorButton->setStyleSheet(QStringLiteral("border: none; background-color: ") + picked.name(QColor::HexRgb));
}

// setChecked() emits toggled but not clicked, and the format handlers listen to clicked. Moving
// the cursor therefore updates the buttons without writing a format back into the text.
void TextEditorWidget::on_textEdit_currentCharFormatChanged(const QTextCharFormat& format)
{
    italicButton->setChecked(format.fontItalic());
    // Bold as this program writes it, or as stored by older versions ("font-weight:600").
    const bool bold = format.hasProperty(QTextFormat::FontWeight) &&
                      (format.fontWeight() == QFont::Bold || format.fontWeight() == QFont::DemiBold);
    boldButton->setChecked(bold);
}

bool TextEditorWidget::eraserIsCurrent() const
{
    return Globals::getInstance()->getCurrentTool().getName() == QLatin1String("gum");
}

bool TextEditorWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this) {
        if (event->type() == QEvent::Enter) {
            // The state later compared on leave and release. It is renewed only at the next enter,
            // so a move reported on release is reported again on leave; receivers of widgetUpdated
            // must accept repeats.
            snapshotPosition = pos();
            snapshotSize = size();
            snapshotText = edit->toHtml();
        } else if (event->type() == QEvent::Leave) {
            if (pos() != snapshotPosition || size() != snapshotSize || edit->toHtml() != snapshotText)
                save();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TextEditorWidget::mousePressEvent(QMouseEvent* event)
{
    if (eraserIsCurrent()) {
        // Nothing of the panel is used after the signal, since a receiver may delete it.
        Q_EMIT deleteTextEditor(id);
        return;
    }
    lastPoint = textRounded(event->position());
    const QPoint corner(width() - 1, height() - 1);
    // Horizontal plus vertical distance to the bottom-right pixel. At 299 x 257 that pixel is
    // (298, 256): a press at (290, 245) gives 8 + 11 = 19 and resizes, one at (280, 250) gives 18
    // + 6 = 24 and moves.
    const int distance = qAbs(corner.x() - lastPoint.x()) + qAbs(corner.y() - lastPoint.y());
    drag = distance < 24 ? Resizing : Moving;
}

void TextEditorWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (drag == NoDrag)
        return;
    const QPoint at = textRounded(event->position());
    if (drag == Moving) {
        // Keeps the grabbed point under the pointer. With the panel at (50, 40), grabbed at (10,
        // 5) and the pointer now at (13, 9), the parent position (63, 49) minus (10, 5) gives (53,
        // 44). lastPoint stays fixed because these coordinates travel with the panel.
        move(mapToParent(at) - lastPoint);
        return;
    }
    // The panel never gets smaller than its bars and grip need.
    const QSize least = layout() ? layout()->minimumSize() : QSize(0, 0);
    resize(qMax(least.width(), width() + at.x() - lastPoint.x()),
           qMax(least.height(), height() + at.y() - lastPoint.y()));
    // While resizing, the top-left corner stands still, so each step must be measured from the
    // previous one; otherwise earlier growth would be added again.
    lastPoint = at;
}

void TextEditorWidget::mouseReleaseEvent(QMouseEvent*)
{
    if (eraserIsCurrent()) {
        Q_EMIT deleteTextEditor(id);
        return;
    }
    drag = NoDrag;
    lastPoint = QPoint();
    // The first release reports even when nothing changed and sets the flag; later ones report
    // only a difference, until setSkipUnchanged(false) asks for an unconditional report again.
    if (!skipUnchanged) {
        skipUnchanged = true;
        save();
        return;
    }
    if (pos() != snapshotPosition || size() != snapshotSize || edit->toHtml() != snapshotText)
        save();
}

void TextEditorWidget::showEvent(QShowEvent* event)
{
    status = QStringLiteral("false");
    QWidget::showEvent(event);
}
