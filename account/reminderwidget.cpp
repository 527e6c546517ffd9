/*
 * Lays out a 100 x 50 bubble, a 20-pixel strip for the pointer picture and an 80-pixel frame with
 * the text, and turns a left press and release into clicked(). The two mouse handlers work as a
 * pair: Qt sends the release to the widget that accepted the press, and the release handler then
 * decides whether it counts as a click.
 */
#include "account/reminderwidget.h"

#include "foundation/globals.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>

ReminderWidget::ReminderWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ReminderWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(100, 50);
    QSizePolicy policy = sizePolicy();
    policy.setVerticalPolicy(QSizePolicy::Expanding);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);

    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    m_frame->setGeometry(20, 0, 80, 50);
    m_frame->setFrameShape(QFrame::NoFrame);
    m_frame->setFrameShadow(QFrame::Plain);
    m_frame->setLineWidth(0);
    m_frame->setStyleSheet(QStringLiteral("background-color:#4e4e4e"));

    m_label = new QLabel(m_frame);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setGeometry(10, 12, 140, 30);
    m_label->setText(QStringLiteral("LOGIN"));
    m_label->setStyleSheet(QStringLiteral("color:#ffffff;"));
    QFont font(QStringLiteral("IBM Plex Sans Condensed"), 14);
    font.setWeight(QFont::Bold);
    font.setKerning(true);
    font.setHintingPreference(QFont::PreferFullHinting);
    m_label->setFont(font);

    m_triangle = new QLabel(this);
    m_triangle->setObjectName(QStringLiteral("triangle"));
    m_triangle->setGeometry(0, 0, 20, 50);
    m_triangle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const QPixmap normal(QStringLiteral(":/images/left_triangle.png"));
    if (Globals::hdpiScreen()) {
        // The picture drawn at twice the density, shown at the normal size.
        QPixmap sharp(QStringLiteral(":/images/left_triangle@2x.png"));
        sharp.setDevicePixelRatio(2.0);
        m_triangle->setPixmap(sharp);
        m_triangle->setFixedSize(normal.size());
        // The fixed size shrinks the label from the whole strip to the picture, so the alignment
        // no longer places it. The move does: right edge at x = 20, against the frame, and centred
        // vertically; a 12 x 20 picture goes to (8, 15).
        m_triangle->move(20 - normal.width(), (50 - normal.height()) / 2);
    } else {
        m_triangle->setPixmap(normal);
    }
}

void ReminderWidget::mousePressEvent(QMouseEvent* event)
{
    // Taken, so that the press does not reach the page under the bubble.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void ReminderWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // After the press the widget keeps the mouse, so a release can arrive from outside it;
    // dragging off the bubble cancels the click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        event->ignore();
        return;
    }
    event->accept();
    Q_EMIT clicked();
}
