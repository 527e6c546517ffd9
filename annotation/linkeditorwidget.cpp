/*
 * Builds a small fixed panel that asks for a link target and reports the choice by one signal. The
 * frame fills the middle, from 20 to 140 of the height of 160, and leaves a strip above and below
 * for the pointer triangles. Picking a file or confirming the typed address first stores the link
 * and then emits closeCurrentEditorItem(), so a receiver can read getLink() and isFile() at once.
 * Cancelling the file dialog changes nothing and emits nothing.
 */
#include "annotation/linkeditorwidget.h"

#include "annotation/annotationlog.h"
#include "annotation/editorprompts.h"
#include "foundation/globals.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>

namespace {

// What a line edit without a frame keeps free of text on its left and right.
constexpr int kUrlTextMargins = 6;

// The parent widget owns the label. The picture is not scaled to the given place; a resource that
// fails to load leaves the label empty.
QLabel* linkTriangle(const QString& name, const QString& picture, QRect place, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(place);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    label->setPixmap(QPixmap(picture));
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setAttribute(Qt::WA_TranslucentBackground, true);
    return label;
}

} // namespace

LinkEditorWidget::LinkEditorWidget(const QString& pgrid, QWidget* parent) : QWidget(parent), id(pgrid)
{
    setObjectName(QStringLiteral("LinkEditorWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(300, 160);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setGeometry(0, 20, 300, 120);
    frame->setStyleSheet(QStringLiteral("background-color:#4e4e4e;"));
    frame->setFrameShape(QFrame::NoFrame);
    frame->setFrameShadow(QFrame::Plain);

    picker = new QPushButton(frame);
    picker->setObjectName(QStringLiteral("fileButton"));
    picker->setGeometry(85, 7, 130, 30);
    picker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    picker->setStyleSheet(
        QStringLiteral("QPushButton:flat\n{\nborder: none;\nmargin: 0 0 0 0;\nimage: url(:/icons/Scegli.png);\n}"));
    picker->setFlat(true);
    picker->setDefault(true);

    auto* label = new QLabel(frame);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(125, 50, 50, 15);
    label->setStyleSheet(QStringLiteral("color:#ffffff;"));
    label->setAlignment(Qt::AlignCenter);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setText(QStringLiteral("oppure"));

    address = new QLineEdit(frame);
    address->setObjectName(QStringLiteral("urlEdit"));
    address->setGeometry(10, 80, 250, 30);
    address->setStyleSheet(QStringLiteral("color:#ffffff; background-color:#6e6e6e; border:0px;"));
    address->setPlaceholderText(QStringLiteral("Inserisci una URL (www.example.org)"));
    // The whole invitation shows in the field: where the program's font would cut it,
    // the field's font is made smaller.
    QFont font = address->font();
    // The text must fit in 250 - 6 = 244 units. The size falls by half a point at a time, so 9
    // goes through 8.5, 8 and 7.5 to 7 at the lowest, even if the text is still too wide there. A
    // font sized in pixels reports -1 points and is left alone.
    while (font.pointSizeF() > 7 &&
           QFontMetrics(font).horizontalAdvance(address->placeholderText()) > address->width() - kUrlTextMargins)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    address->setFont(font);

    ok = new QPushButton(frame);
    ok->setObjectName(QStringLiteral("saveButton"));
    ok->setGeometry(260, 80, 30, 30);
    ok->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ok->setMinimumSize(0, 0);
    QPalette palette = ok->palette();
    // 78 is hexadecimal 4e, the frame's own background, so the button's surface blends into it.
    for (QPalette::ColorRole role : {QPalette::Button, QPalette::Base, QPalette::Window})
        palette.setColor(role, QColor(78, 78, 78));
    ok->setPalette(palette);
    ok->setStyleSheet(
        QStringLiteral("QPushButton:flat\n{\nborder: none;\nmargin: 0 0 0 0;\nimage: url(:/icons/ok.png);\n}"));
    ok->setIconSize(QSize(26, 26));
    ok->setFlat(true);
    ok->setDefault(true);

    const bool hdpi = Globals::hdpiScreen();
    triangleDown = linkTriangle(QStringLiteral("triangle"), QStringLiteral(":/images/right_triangle-down.png"),
                                QRect(125, 140, 50, 20), this);
    triangleUp = linkTriangle(QStringLiteral("triangle_2"), QStringLiteral(":/images/right_triangle-up.png"),
                              QRect(125, 0, 50, 20), this);
    if (hdpi) {
        for (auto [label2x, picture] : {std::pair{triangleDown, ":/images/right_triangle-down@2x.png"},
                                        std::pair{triangleUp, ":/images/right_triangle-up@2x.png"}}) {
            // Read before the picture is replaced: the label is then fixed to the size of the
            // normal picture. With a pixel ratio of 2 a picture twice as large in pixels covers
            // that same area, only sharper.
            const QSize before = label2x->pixmap().size();
            QPixmap twice{QString::fromLatin1(picture)};
            twice.setDevicePixelRatio(2);
            label2x->setPixmap(twice);
            label2x->setFixedSize(before);
        }
    }

    // The slots are connected by hand; their on_ names connect nothing unless connectSlotsByName()
    // is called. Return in the address field does the same as the OK button.
    connect(picker, &QPushButton::clicked, this, &LinkEditorWidget::on_fileButton_clicked);
    connect(ok, &QPushButton::clicked, this, &LinkEditorWidget::on_saveButton_clicked);
    connect(address, &QLineEdit::returnPressed, this, &LinkEditorWidget::on_saveButton_clicked);
    setCursor(Qt::ArrowCursor);
}

void LinkEditorWidget::hideTopTriangle()
{
    triangleUp->hide();
}

void LinkEditorWidget::hideBottomTriangle()
{
    triangleDown->hide();
}

// Centres both triangles on x and keeps them inside the panel. With a panel 300 wide and a
// triangle 50 wide, x = 150 puts the left edge at 125, x = 10 would give -15 and is held at 0, and
// x = 295 would give 270 and is held at 250. The height of each triangle stays as it was.
void LinkEditorWidget::pointAt(int x)
{
    for (QLabel* triangle : {triangleDown, triangleUp})
        triangle->move(qBound(0, x - triangle->width() / 2, width() - triangle->width()), triangle->y());
}

void LinkEditorWidget::on_fileButton_clicked()
{
    const QString desktop = QDir(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)).absolutePath();
    // The dialog runs its own event loop, in which a page update may release the editor.
    const QPointer<LinkEditorWidget> alive(this);
    const QString path = pgr::annotation::pickFile(this, QStringLiteral("Scegli un file"), desktop);
    // Once the panel is gone no member may be touched, so this check comes before any use of the
    // result.
    if (!alive) {
        qCInfo(lcAnnotation) << "Link editor closed while a file was chosen; the link stays as it was";
        return;
    }
    if (path.isEmpty())
        return;
    fileMark = true;
    // The link is kept as a file URL made from the absolute path, so it does not depend on the
    // program's working directory.
    link = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString();
    Q_EMIT closeCurrentEditorItem();
}

// Spaces around the text are dropped. A host name typed without a scheme gets http, and text that
// cannot be made into a valid address gives an empty link. An empty field also gives an empty link
// and still emits the signal, so the receiver has to expect one. The file mark is not touched
// here.
void LinkEditorWidget::on_saveButton_clicked()
{
    const QString typed = address->text().trimmed();
    link = typed.isEmpty() ? QString() : QUrl::fromUserInput(typed).toString();
    Q_EMIT closeCurrentEditorItem();
}
