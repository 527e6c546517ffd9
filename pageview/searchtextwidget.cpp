/*
 * Builds the popup and keeps the text and page its two buttons act on. showWithText stores the
 * text and shows the popup but leaves the page alone, so setPage has to be called for the
 * selection before the map button is used. Either button does its work and then hides the popup;
 * the stored text and page remain readable afterwards.
 */
#include "pageview/searchtextwidget.h"

#include "pageview/textclipboard.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SearchTextwidget::SearchTextwidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SearchTextwidget"));
    resize(150, 80);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setSizeIncrement(4, 0);
    setWindowTitle(QStringLiteral("Form"));

    frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    // The popup has no layout of its own, so its children keep these fixed places when it is
    // resized. The strip starts at 20, under the pointer, and ends at 20 + 60 = 80, the popup's
    // height.
    frame->setGeometry(0, 20, 150, 60);
    frame->setStyleSheet(QStringLiteral("background-color:#4e4e4e"));
    frame->setFrameShape(QFrame::NoFrame);
    frame->setLineWidth(0);
    verticalLayout_2 = new QVBoxLayout(frame);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    verticalLayout_2->addLayout(horizontalLayout);

    pushButtonCopy = new QPushButton(frame);
    pushButtonCopy->setObjectName(QStringLiteral("pushButtonCopy"));
    pushButtonCopy->setIcon(QIcon(QStringLiteral(":/icons/Copy.png")));
    pushButtonCopy->setIconSize(QSize(26, 26));
    pushButtonCopy->setMinimumSize(30, 30);
    pushButtonCopy->setFlat(true);
    horizontalLayout->addWidget(pushButtonCopy);
    pushButtonMap = new QPushButton(frame);
    pushButtonMap->setObjectName(QStringLiteral("pushButtonMap"));
    pushButtonMap->setIcon(QIcon(QStringLiteral(":/icons/Mappe.png")));
    pushButtonMap->setIconSize(QSize(26, 26));
    pushButtonMap->setFlat(true);
    horizontalLayout->addWidget(pushButtonMap);

    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(55, 0, 50, 20);
    label->setPixmap(QPixmap(QStringLiteral(":/images/right_triangle-up.png")));
    label->setScaledContents(false);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    label->setMargin(0);
    label->setAttribute(Qt::WA_TranslucentBackground);
    if (parent->devicePixelRatioF() > 1.0) {
        // Measured before the picture is replaced: the label keeps the size of the ordinary
        // picture in device-independent pixels, and the @2x one only adds detail.
        const QSize size = label->pixmap().deviceIndependentSize().toSize();
        label->setPixmap(QPixmap(QStringLiteral(":/images/right_triangle-up@2x.png")));
        label->setFixedSize(size);
    }

    // The slots have names that QMetaObject::connectSlotsByName would match, so calling it on this
    // widget as well would run each of them twice per click.
    connect(pushButtonCopy, &QPushButton::clicked, this, &SearchTextwidget::on_pushButtonCopy_clicked);
    connect(pushButtonMap, &QPushButton::clicked, this, &SearchTextwidget::on_pushButtonMap_clicked);
}

void SearchTextwidget::showWithText(QString _text)
{
    text = std::move(_text);
    show();
}

void SearchTextwidget::setPage(pgr::PageInfo _page)
{
    page = std::move(_page);
}

void SearchTextwidget::on_pushButtonCopy_clicked()
{
    pgr::copyToEveryClipboard(text);
    hide();
}

void SearchTextwidget::on_pushButtonMap_clicked()
{
    Q_EMIT addNodeRequest(page, text);
    hide();
}
