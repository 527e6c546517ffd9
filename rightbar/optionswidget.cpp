/*
 * Builds a strip with a frame that takes the free width and a fixed triangle to its right.
 * setToolConfig fills the frame with one button per icon of the group and sizes the strip to
 * match. Each button carries its index in the property "id", which the shared click slot reads
 * back and reports with the stored group. Buttons are added and none removed, so a second call on
 * the same strip would keep those of the first.
 */
#include "rightbar/optionswidget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

OptionsWidget::OptionsWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OptionsWidget"));
    QWidget::resize(180, 50);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setWindowTitle(QStringLiteral("Form"));

    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    m_frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_frame->setMinimumSize(0, 50);
    m_frame->setLayoutDirection(Qt::LeftToRight);
    m_frame->setAutoFillBackground(false);
    m_frame->setStyleSheet(QStringLiteral("background-color:#4e4e4e"));
    m_frame->setFrameShape(QFrame::NoFrame);
    m_frame->setFrameShadow(QFrame::Plain);
    m_frame->setLineWidth(0);
    layout->addWidget(m_frame);

    m_triangle = new QLabel(this);
    m_triangle->setObjectName(QStringLiteral("triangle"));
    m_triangle->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const QPixmap plain(QStringLiteral(":/images/right_triangle.png"));
    // Any ratio above 1, such as 1.5, takes the 2x picture; marking it with ratio 2 halves its
    // size in layout pixels.
    if (parent && parent->devicePixelRatioF() > 1.0) {
        QPixmap hidpi(QStringLiteral(":/images/right_triangle@2x.png"));
        hidpi.setDevicePixelRatio(2.0);
        m_triangle->setPixmap(hidpi);
    } else {
        m_triangle->setPixmap(plain);
    }
    m_triangle->setFixedSize(plain.size());
    layout->addWidget(m_triangle);

    // Each option takes 52 pixels of the frame: a 50-pixel button and a 2-pixel gap.
    m_buttonsLayout = new QHBoxLayout(m_frame);
    m_buttonsLayout->setContentsMargins(0, 0, 0, 0);
    m_buttonsLayout->setSpacing(2);
}

void OptionsWidget::setToolConfig(pgr::ToolConfig tool, QString group)
{
    m_tool = std::move(tool);
    m_group = std::move(group);
    const QList<QIcon> icons = m_tool.getConfigIcons(m_group);
    const int n = int(icons.size());
    // Three icons make the frame 156 pixels wide and the strip 176. The bar places a strip by its
    // width, so this must run before the strip is positioned.
    QWidget::resize(52 * n + 20, 50);
    m_frame->resize(52 * n, 50);
    for (int i = 0; i < n; ++i) {
        auto* button = new QPushButton(m_frame);
        button->setProperty("id", i);
        connect(button, &QPushButton::clicked, this, &OptionsWidget::on_optionButton_clicked);
        button->setFixedSize(50, 50);
        button->setFlat(true);
        button->setText(QString());
        button->setIcon(icons.at(i));
        button->setIconSize(QSize(26, 26));
        m_buttonsLayout->addWidget(button);
    }
}

void OptionsWidget::on_optionButton_clicked()
{
    // sender() is null when the slot is called directly and not through a button's signal; nothing
    // is reported then.
    if (QObject* button = sender())
        Q_EMIT optionChanged(m_group, button->property("id").toInt());
}
