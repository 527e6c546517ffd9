/*
 * Shows an icon beside a wrapping title and turns a mouse press on the row into a signal carrying
 * the screen position. The constructor builds both labels, and the text methods then work directly
 * on the title label, which holds the only copy of the text.
 */
#include "legends/legendbuttonitem.h"

#include "foundation/uihelpers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

LegendButtonItem::LegendButtonItem(QWidget* parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("LegendButtonItem"));
    resize(396, 35);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setStyleSheet(QStringLiteral("background-color:#666666;"));
    setWindowTitle(QStringLiteral("Form"));

    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    horizontalFrame = new QFrame(this);
    horizontalFrame->setObjectName(QStringLiteral("horizontalFrame"));
    verticalLayout->addWidget(horizontalFrame);
    horizontalLayout = new QHBoxLayout(horizontalFrame);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(5);
    horizontalLayout->setContentsMargins(5, 5, 10, 5);

    label = new QLabel(horizontalFrame);
    label->setObjectName(QStringLiteral("label"));
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    label->setMinimumSize(16, 16);
    const QPixmap icon = get2xPixmap(QStringLiteral(":/icons/indice-link.png"));
    label->setPixmap(icon);
    // The size is in device-independent pixels: a 32 by 32 pixmap with ratio 2 gives a 16 by 16
    // label. A null pixmap leaves just the 16 by 16 minimum set above.
    if (!icon.isNull())
        label->setFixedSize(icon.deviceIndependentSize().toSize());
    horizontalLayout->addWidget(label);

    title = new QLabel(horizontalFrame);
    title->setObjectName(QStringLiteral("title"));
    // The book's words, never read as markup.
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    horizontalLayout->addWidget(title);
}

void LegendButtonItem::setTextItem(const QString& text)
{
    title->setText(text);
}

void LegendButtonItem::setFontItem(const QFont& font)
{
    title->setFont(font);
}

QString LegendButtonItem::textItem() const
{
    return title->text();
}

// The layout skips hidden widgets, so the title moves into the icon's place.
void LegendButtonItem::hideIcon()
{
    label->hide();
}

// Fires on the press, not the release, and for whichever mouse button. The base handler, which
// would pass the event on to the parent, is not called.
void LegendButtonItem::mousePressEvent(QMouseEvent* event)
{
    Q_EMIT clicked(mapToGlobal(event->position().toPoint()));
}
