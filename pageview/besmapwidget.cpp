/*
 * Shows a text in which the user marks passages, and sends the marked passages out as a list of
 * map nodes. The marks are kept nowhere but in the text box's extra selections: creating appends
 * one, cancelling empties them, and sending reads them back in order. The button row stays hidden
 * until a selection changes, and the send button is enabled only while marks exist. Closing also
 * deletes the parent overlay, so the overlay and the dialog end together. The free functions at
 * the end put the dialog on a veil of its own or register it with ModalManager.
 */
#include "pageview/besmapwidget.h"

#include "dialogs/alertmanager.h"
#include "dialogs/modalmanager.h"
#include "pageview/pageviewlog.h"

#include <QCloseEvent>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

QFont besMapFont(qreal pointSize, QFont::Weight weight)
{
    QFont font(QStringLiteral("IBM Plex Sans Condensed"));
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    font.setStyle(QFont::StyleNormal);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    return font;
}

// The name is read as Latin-1, the caption and style as UTF-8. The parent owns the button; the
// caller still has to add it to a layout and connect it.
QPushButton* besMapButton(QWidget* parent, const char* name, const char* text, const char* style)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(QString::fromUtf8(text));
    button->setMinimumHeight(30);
    button->setStyleSheet(QString::fromUtf8(style));
    return button;
}

} // namespace

besMapWidget::besMapWidget(QWidget* parent) : MapNodesDialog(parent)
{
    setObjectName(QStringLiteral("besMapWidget"));
    resize(590, 297);
    setWindowModality(Qt::WindowModal);
    setAutoFillBackground(false);
    // The veil's style sheet has no selector, so Qt passes its dark background on to child
    // widgets. This sheet sits nearer to the dialog and wins, which keeps the dialog white.
    setStyleSheet(QStringLiteral("QWidget\n{\nborder:none;\n\tbackground-color: rgb(255, 255, 255);\n}"));
    setWindowTitle(QStringLiteral("Form"));

    horizontalLayout_4 = new QHBoxLayout(this);
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    horizontalLayout_4->setContentsMargins(0, 0, 0, 0);
    frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    horizontalLayout_4->addWidget(frame);
    verticalLayout_2 = new QVBoxLayout(frame);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setContentsMargins(15, 15, 15, 15);

    frame_2 = new QFrame(frame);
    frame_2->setObjectName(QStringLiteral("frame_2"));
    frame_2->setFrameShape(QFrame::StyledPanel);
    frame_2->setFrameShadow(QFrame::Raised);
    verticalLayout_2->addWidget(frame_2);
    horizontalLayout_3 = new QHBoxLayout(frame_2);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    label = new QLabel(QStringLiteral("Scegli le parti del testo da inviare alla mappa"), frame_2);
    label->setObjectName(QStringLiteral("label"));
    label->setStyleSheet(QStringLiteral("QLabel{\n\tcolor: #4A4A4A;\n  \n}"));
    horizontalLayout_3->addWidget(label);
    // The expanding spacer takes the spare width, so the label stays at the left and the close
    // button at the right edge. The layout owns it.
    horizontalLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    closeButton = new QPushButton(frame_2);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setFixedSize(14, 14);
    closeButton->setIconSize(QSize(14, 14));
    closeButton->setFlat(true);
    closeButton->setDefault(false);
    closeButton->setStyleSheet(
        QStringLiteral("QPushButton { image: url(:/icons/Close_small.png); border: none; margin: 0px; padding: 0px; }"
                       "QPushButton:checked, QPushButton:hover { image: url(:/icons/Close_small_over.png); }"));
    horizontalLayout_3->addWidget(closeButton, 0, Qt::AlignRight | Qt::AlignVCenter);

    textEdit = new QPlainTextEdit(frame);
    textEdit->setObjectName(QStringLiteral("textEdit"));
    textEdit->setContextMenuPolicy(Qt::NoContextMenu);
    textEdit->setFrameShape(QFrame::NoFrame);
    textEdit->setLineWidth(0);
    verticalLayout_2->addWidget(textEdit);

    buttonFrame = new QFrame(frame);
    buttonFrame->setObjectName(QStringLiteral("buttonFrame"));
    // The fixed vertical policy leaves spare height to the text box.
    buttonFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    buttonFrame->setMinimumSize(20, 40);
    buttonFrame->setFrameShape(QFrame::StyledPanel);
    buttonFrame->setFrameShadow(QFrame::Raised);
    verticalLayout_2->addWidget(buttonFrame);
    horizontalLayout = new QHBoxLayout(buttonFrame);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(10);
    cancelButton = besMapButton(buttonFrame, "cancelButton", "ANNULLA NODI",
                                "border:none;\nbackground-color: rgb(155, 155, 155);\ncolor: white;\npadding: 10px;");
    cancelButton->setFlat(true);
    horizontalLayout->addWidget(cancelButton);
    createButton = besMapButton(buttonFrame, "createButton", "CREA NODO DA SELEZIONE",
                                "border: none;\nbackground-color: rgb(248, 231, 31);\npadding: 10px;\ncolor: #4A4A4A;");
    createButton->setFlat(true);
    horizontalLayout->addWidget(createButton);
    sendButton = besMapButton(buttonFrame, "sendButton", "INVIA NODI ALLA MAPPA",
                              "QPushButton{\nborder:none;\ncolor: white;\nbackground-color: rgb(46, 204, 113);\n"
                              "padding: 10px;\n}\n\nQPushButton:disabled{\nbackground-color:   #dddddd\n}");
    horizontalLayout->addWidget(sendButton);

    horizontalLayout_3->setContentsMargins(0, 0, 0, 7);
    horizontalLayout->setContentsMargins(0, 5, 0, 0);
    label->setFont(besMapFont(13, QFont::Bold));
    const QFont buttons = besMapFont(11.7, QFont::Bold);
    cancelButton->setFont(buttons);
    createButton->setFont(buttons);
    sendButton->setFont(buttons);
    textEdit->setFont(besMapFont(14, QFont::Normal));
    textEdit->setStyleSheet(QStringLiteral(
        "QPlainTextEdit {color:#00000; background-color: #F2F2F2; selection-background-color: #F8E71C; "
        "selection-color: black; padding-left:10; padding-top:10; padding-bottom:10; padding-right:10; }"));
    // Nothing is marked yet; on_createButton_clicked enables the button with the first mark.
    sendButton->setEnabled(false);

    // These slots are connected by hand. Their names also fit Qt's on_object_signal pattern, so a
    // later call of connectSlotsByName on this widget would connect them twice and each click
    // would run its slot twice.
    connect(cancelButton, &QPushButton::clicked, this, &besMapWidget::on_cancelButton_clicked);
    connect(sendButton, &QPushButton::clicked, this, &besMapWidget::on_sendButton_clicked);
    connect(createButton, &QPushButton::clicked, this, &besMapWidget::on_createButton_clicked);
    connect(closeButton, &QPushButton::clicked, this, &besMapWidget::on_closeButton_clicked);
    connect(textEdit, &QPlainTextEdit::selectionChanged, this, &besMapWidget::on_textEdit_selectionChanged);
}

besMapWidget::~besMapWidget() = default;

// showMapNodesOverVeil calls this before showing, so showEvent still hides the button row
// afterwards, whatever the new text did to the selection.
void besMapWidget::setText(QString text)
{
    qCDebug(lcPageview) << "setdocument to " << text;
    textEdit->setPlainText(text);
}

// The position is in the parent's coordinates. On an overlay of 1000 by 700, a dialog of 590 by
// 297 goes to (205, 201), the half pixel being cut off. Without a parent the dialog stays where it
// is.
void besMapWidget::centerOnModal()
{
    QWidget* overlay = parentWidget();
    if (!overlay)
        return;
    move((overlay->width() - width()) / 2, (overlay->height() - height()) / 2);
}

// selectedText() separates paragraphs with the Unicode character U+2029 instead of a newline, so a
// receiver that splits a node into lines must look for that. A passage marked twice gives two
// entries.
QList<QString> besMapWidget::markedTexts() const
{
    QList<QString> nodes;
    for (const QTextEdit::ExtraSelection& mark : textEdit->extraSelections())
        nodes.append(mark.cursor.selectedText());
    return nodes;
}

// Runs at every show, so the button row starts hidden each time. The centring reads the parent's
// size here, so the overlay needs its geometry before the dialog appears.
void besMapWidget::showEvent(QShowEvent* event)
{
    MapNodesDialog::showEvent(event);
    buttonFrame->hide();
    centerOnModal();
}

// The signal also comes when a selection is cleared; the row stays visible then, and only
// showEvent hides it again.
void besMapWidget::on_textEdit_selectionChanged()
{
    buttonFrame->show();
}

void besMapWidget::on_createButton_clicked()
{
    qCDebug(lcPageview) << "create button clicked";
    qCDebug(lcPageview) << textEdit->textCursor().selectedText();
    QTextEdit::ExtraSelection mark;
    // The mark keeps its own copy of the cursor, so moving the box's cursor below does not change
    // the marked range.
    mark.cursor = textEdit->textCursor();
    QColor green(46, 204, 113);
    // 85 of 255 is one third opaque, so the text stays readable under the green.
    green.setAlpha(85);
    mark.format.setBackground(QBrush(green, Qt::SolidPattern));
    // extraSelections() returns a copy and setExtraSelections() replaces the whole set, so the new
    // mark is appended to the old ones and the list is set again.
    QList<QTextEdit::ExtraSelection> marks = textEdit->extraSelections();
    marks.append(mark);
    textEdit->setExtraSelections(marks);
    // Moving without keeping the anchor drops the selection, so its yellow no longer covers the
    // new green mark.
    textEdit->moveCursor(QTextCursor::EndOfLine, QTextCursor::MoveAnchor);
    sendButton->setEnabled(true);
}

// Drops all marks at once. The text and the button row stay, so the user can start marking again.
void besMapWidget::on_cancelButton_clicked()
{
    qCDebug(lcPageview) << "cancel button clicked";
    textEdit->setExtraSelections({});
    sendButton->setEnabled(false);
}

// Only sends the list and neither closes the dialog nor clears the marks; in showMapNodesOverVeil
// the connected lambda does the closing.
void besMapWidget::on_sendButton_clicked()
{
    qCDebug(lcPageview) << "send button clicked";
    const QList<QString> nodes = markedTexts();
    qCDebug(lcPageview) << "nodeList: " << nodes;
    Q_EMIT addNodesRequest(nodes);
}

// Yes only emits closeBesWidget, so the closing is left to whoever is connected. Any other answer
// keeps the dialog and its marks.
void besMapWidget::on_closeButton_clicked()
{
    qCDebug(lcPageview) << "close button clicked";
    const MessageBoxRequest box = AlertManager::question(
        QStringLiteral("besMapWidgetClose"),
        QStringLiteral("Sei sicuro di voler chiudere questa finestra? Tutte le modifiche che hai apportato verranno "
                       "cancellate!"),
        QStringLiteral("Si"));
    if (AlertManager::showBox(box) == QMessageBox::Yes)
        Q_EMIT closeBesWidget();
}

// Deletes the parent as well, so pointers to the overlay must not be used once the event loop runs
// again. deleteLater() delays both deletions, which keeps the dialog valid while the signal's
// receivers run.
void besMapWidget::closeEvent(QCloseEvent* event)
{
    if (QWidget* overlay = parentWidget())
        overlay->deleteLater();
    deleteLater();
    Q_EMIT closeBesWidget();
    event->accept();
}

namespace pgr::pageview {

// `window` must not be null: it is the veil's parent, gives the size and is the context of the
// connection. If the window is destroyed, the connection ends with it. The returned veil is
// deleted when the dialog closes, so the caller must not delete or use it after that.
QWidget* showMapNodesOverVeil(QWidget* window, const QString& text, const std::function<void(QList<QString>)>& chosen)
{
    auto* veil = new QFrame(window);
    // Qt 6 reads the alpha of a colour only in the rgba() form: "rgb(0,0,0,153)" would
    // leave the veil undrawn.
    veil->setStyleSheet(QStringLiteral("background-color: rgba(0,0,0,153);"));
    // Set before anything is shown, because the dialog centres itself on this size.
    veil->setGeometry(window->rect());
    auto* dialog = new besMapWidget(veil);
    dialog->setText(text);
    QObject::connect(dialog, &MapNodesDialog::addNodesRequest, window, [dialog, chosen](QList<QString> lines) {
        // The caller gets the texts first, while the dialog is still open; close() then schedules
        // both the dialog and the veil for deletion.
        chosen(lines);
        dialog->close();
    });
    // With its parent still hidden, this only notes that the dialog is wanted; it appears, and
    // gets its show event, with veil->show().
    dialog->show();
    veil->show();
    veil->raise();
    return veil;
}

void installMapNodesDialog()
{
    // The overlay handed in becomes the dialog's parent, so closing the dialog deletes that
    // overlay too.
    ModalManager::setMapNodesDialogCreator([](QWidget* overlay) { return new besMapWidget(overlay); });
}

} // namespace pgr::pageview
