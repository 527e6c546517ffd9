/*
 * Builds the sticky note and turns what the user does with it into signals carrying its pgrid.
 * Closing it, releasing a drag and leaving it after a change all go through save(), while a
 * deletion has its own signal and is confirmed first. Snapshots of text, place and size taken as
 * the pointer enters decide whether leaving reports anything. The note writes no record itself, so
 * its members must be up to date before save() is called.
 */
#include "annotation/noteeditorwidget.h"
#include "annotation/annotationlog.h"

#include "dialogs/alertmanager.h"
#include "guards/guardedtextedit.h"
#include "guards/longwordwrap.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtMath>

namespace {

// Equal minimum and maximum sizes pin the button to 24 by 24 pixels whatever the layout offers.
// The parent owns it.
QPushButton* noteButton(const QString& name, const QString& icon, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setMinimumSize(24, 24);
    button->setMaximumSize(24, 24);
    button->setStyleSheet(QStringLiteral("border-color: \"#f9e91b\";"));
    button->setIcon(QIcon(icon));
    button->setFlat(true);
    return button;
}

} // namespace

NoteEditorWidget::NoteEditorWidget(const QString& pgrid, QWidget* parent) : QWidget(parent), id(pgrid)
{
    setObjectName(QStringLiteral("NoteEditorWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(200, 200);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("background-color: \"#f9e91b\";\nborder: none;"));

    auto* outer = new QHBoxLayout(this);
    outer->setObjectName(QStringLiteral("horizontalLayout"));
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* editor = new QFrame(this);
    editor->setObjectName(QStringLiteral("editor"));
    editor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    editor->setFrameShape(QFrame::NoFrame);
    outer->addWidget(editor);
    auto* column = new QVBoxLayout(editor);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    topBar = new QFrame(editor);
    topBar->setObjectName(QStringLiteral("frame"));
    topBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    topBar->setStyleSheet(QStringLiteral("border-color: \"#f9e91b\";"));
    topBar->setFrameShape(QFrame::NoFrame);
    topBar->setFrameShadow(QFrame::Raised);
    auto* row = new QHBoxLayout(topBar);
    row->setObjectName(QStringLiteral("horizontalLayout_2"));
    closer = noteButton(QStringLiteral("closeButton"), QStringLiteral(":/icons/Note_close.png"), topBar);
    destroyer = noteButton(QStringLiteral("destroyButton"), QStringLiteral(":/icons/Close.png"), topBar);
    row->addWidget(closer);
    // The expanding spacer pushes the two buttons to opposite ends of the bar.
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(destroyer);
    column->addWidget(topBar);

    edit = new pgr::GuardedTextEdit(editor);
    edit->setObjectName(QStringLiteral("textEdit"));
    edit->setStyleSheet(QStringLiteral("border-color: \"#f9e91b\";"));
    edit->setFrameShape(QFrame::NoFrame);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContentsOnFirstShow);
    // Lines break at a fixed 170 pixels, so resizing the note does not reflow its text.
    edit->setLineWrapMode(QTextEdit::FixedPixelWidth);
    edit->setLineWrapColumnOrWidth(170);
    // A note holds plain text: what is pasted or dropped loses its formatting (a markdown
    // text too, which Qt's own editor reads as rich text whatever it accepts).
    edit->setAcceptRichText(false);
    // A note of one long word (from a cloud state or an export file, or pasted) is laid
    // out in one pass, and kept as it was written.
    pgr::LongWordWrap::keepParagraphs(edit->document());
    column->addWidget(edit);

    // The slots have the names that QMetaObject::connectSlotsByName() looks for. Calling it as
    // well would run each of them twice per click.
    connect(closer, &QPushButton::clicked, this, &NoteEditorWidget::on_closeButton_clicked);
    connect(destroyer, &QPushButton::clicked, this, &NoteEditorWidget::on_destroyButton_clicked);

    QPalette palette = edit->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, QColor(76, 73, 37));
    edit->setPalette(palette);
    edit->setFont(QFont(QStringLiteral("IBM Plex Sans"), 10));
    setCursor(Qt::ArrowCursor);
    // The note filters its own events, which is how eventFilter() gets to see its Enter and Leave.
    installEventFilter(this);
}

QString NoteEditorWidget::getText() const
{
    return edit->toPlainText();
}

// Sets the text without reporting it. The snapshot is not renewed, so if the pointer is over the
// note, a text that differs from the snapshot is reported at the next Leave.
void NoteEditorWidget::setText(const QString& text)
{
    qCDebug(lcAnnotation) << "Note text set for" << id;
    edit->setPlainText(text);
}

// Counts from the origin and not from the current place, so repeated steps do not add up: origin
// (300, 200) with a pan of (0, 50) gives (300, 150) however often it is called.
void NoteEditorWidget::mousemove(const QPoint& pan)
{
    move(originPoint - pan);
}

void NoteEditorWidget::save()
{
    Q_EMIT noteWidgetUpdated(id);
}

void NoteEditorWidget::on_closeButton_clicked()
{
    // Set before save(), so that whoever reads the note back on the signal finds it closed. The
    // value lasts until the next showEvent().
    status = QStringLiteral("true");
    save();
    hide();
}

void NoteEditorWidget::on_destroyButton_clicked()
{
    MessageBoxRequest box =
        AlertManager::question(QStringLiteral("deleteNote"),
                               QStringLiteral("Sei sicuro di voler cancellare questa nota?"), QStringLiteral("Si"));
    // Names the note's parent rather than the note, which may be gone before the question is
    // answered.
    box.parent = parentWidget();
    // The page may be updated while the question is up (a zoom step, a page that has
    // finished rendering), and the layer then replaces its editors: an editor gone
    // meanwhile has nobody to ask for the deletion, and the note stays.
    const QPointer<NoteEditorWidget> alive(this);
    const QMessageBox::StandardButton answer = AlertManager::showBox(box);
    // If the note is gone, no member may be touched any more, not even id for the log.
    if (!alive) {
        qCInfo(lcAnnotation) << "Note editor closed while its deletion was asked; the note stays";
        return;
    }
    // Any answer but Yes keeps the note. On Yes it only signals; it neither hides nor deletes
    // itself here.
    if (answer == QMessageBox::Yes)
        Q_EMIT deleteCurrentEditorItem(id);
}

bool NoteEditorWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this) {
        if (event->type() == QEvent::Enter) {
            // Only Enter renews the snapshot, save() does not. A drag therefore reports on release
            // and once more when the pointer leaves.
            snapshotText = edit->toHtml();
            snapshotPosition = pos();
            snapshotSize = size();
        } else if (event->type() == QEvent::Leave) {
            if (pos() != snapshotPosition || size() != snapshotSize || edit->toHtml() != snapshotText)
                save();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Presses on the bar arrive here too: a plain QFrame leaves them unhandled, and Qt passes them to
// the parent in the parent's coordinates.
void NoteEditorWidget::mousePressEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    grabPoint = QPoint(qFloor(at.x() + 0.5), qFloor(at.y() + 0.5));
}

void NoteEditorWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // Keeps the grabbed pixel under the pointer. A note at (100, 50) grabbed at (10, 8) with the
    // pointer now at (15, 8) gives (115, 58) minus (10, 8), so it moves to (105, 50).
    move(mapToParent(event->position().toPoint()) - grabPoint);
}

void NoteEditorWidget::mouseReleaseEvent(QMouseEvent*)
{
    grabPoint = QPoint(0, 0);
    // The release that ends a pan is no change to the note. Outside a pan, a click without
    // movement reports as well.
    if (!panningMark)
        save();
}

void NoteEditorWidget::showEvent(QShowEvent* event)
{
    status = QStringLiteral("false");
    QWidget::showEvent(event);
}
