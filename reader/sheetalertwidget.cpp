/*
 * Builds an orange strip with a centred warning and a close button, then hides it on a click or
 * after a ten-second countdown. Both ways end in on_closeButton_clicked(), which hides the strip
 * without deleting it, so it can be shown again. resizeEvent() keeps the last size in m_size, from
 * which startTimerToClose() sets the label's width once more.
 */
#include "reader/sheetalertwidget.h"

#include "foundation/uihelpers.h"
#include "reader/readerlog.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>

SheetAlertWidget::SheetAlertWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SheetAlertWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(337, 60);
    setMinimumHeight(60);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    // A QWidget subclass needs this attribute to paint a style-sheet background. The rule below
    // has no selector, so it reaches the child widgets too.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("background-color:#f5a623;"));
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("hframe"));
    frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    frame->setMinimumHeight(60);
    layout->addWidget(frame);
    auto* inner = new QHBoxLayout(frame);
    inner->setSpacing(0);
    inner->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(frame);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_label->setMinimumWidth(300);
    m_label->setFrameShape(QFrame::NoFrame);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    m_label->setFont(getPgrRegularFont(11));
    m_label->setText(
        QStringLiteral("Attenzione: le annotazioni che farai su questa pagina non potranno essere salvate."));
    inner->addWidget(m_label);
    auto* close = new QPushButton(frame);
    close->setObjectName(QStringLiteral("closebutton"));
    close->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    close->setFlat(true);
    close->setIcon(QIcon(QStringLiteral(":/icons/Close_player_over.png")));
    inner->addWidget(close, 0, Qt::AlignRight | Qt::AlignTop);
    connect(close, &QPushButton::clicked, this, &SheetAlertWidget::on_closeButton_clicked);
    move(0, 52);
    resize(parent ? parent->width() : width(), 60);
}

SheetAlertWidget::~SheetAlertWidget()
{
    if (m_closeTimer)
        m_closeTimer->deleteLater();
}

void SheetAlertWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    qCDebug(lcReader) << "EvetSize" << event->size().width();
    // Qt holds back resize events until a widget is shown, so the constructor's resize() calls do
    // not arrive before m_label exists. The label ends 20 pixels short: a width of 800 gives 780.
    m_label->setGeometry(0, m_label->y(), event->size().width() - 20, m_label->height());
    m_size = event->size();
}

void SheetAlertWidget::startTimerToClose()
{
    // Deleting the old timer drops its countdown, so a second call gives the full time again; on
    // the first call the pointer is null and delete does nothing.
    delete m_closeTimer;
    m_closeTimer = new QTimer(this);
    m_closeTimer->setSingleShot(true);
    m_closeTimer->setInterval(10000);
    connect(m_closeTimer, &QTimer::timeout, this, &SheetAlertWidget::on_closeButton_clicked);
    m_label->setGeometry(0, m_label->y(), m_size.width() - 20, m_label->height());
    m_closeTimer->start();
}

void SheetAlertWidget::on_closeButton_clicked()
{
    qCDebug(lcReader) << "CLOSING ALERT";
    // A countdown still running is not stopped; its timeout merely hides the strip again.
    hide();
}
