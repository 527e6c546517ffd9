#include "sheets/qtiselectionwidget.h"

#include "ui_qtiselectionwidget.h"

#include <QFontMetrics>
#include <QPushButton>

QtiSelectionWidget::QtiSelectionWidget(QWidget* parent) : QWidget(parent), ui(new Ui_QtiSelectionWidget)
{
    ui->setupUi(this);
    ui->label->setAttribute(Qt::WA_TranslucentBackground);
    ui->label_bottom->setAttribute(Qt::WA_TranslucentBackground);
    ui->label_bottom->hide();
}

QtiSelectionWidget::~QtiSelectionWidget()
{
    delete ui;
}

void QtiSelectionWidget::addButton(const QColor& color, QString text)
{
    auto* button = new QPushButton(text, this);
    QFont font(QStringLiteral("IBM Plex Sans"), 10, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    button->setFont(font);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("color: ") + color.name());
    // Under the bar's style sheet a flat button is only as wide as its word, and the
    // words of the colours would run together: each gets room on both sides.
    constexpr int room = 10;
    button->setMinimumWidth(QFontMetrics(font).horizontalAdvance(text) + 2 * room);
    colors.insert(text, color);
    connect(button, &QPushButton::clicked, this, &QtiSelectionWidget::sendColorSelected);
    // The newest button stands leftmost; the remove button stays rightmost.
    ui->horizontalLayout->insertWidget(0, button);
    button->resize(button->sizeHint());
}

void QtiSelectionWidget::setAbove(bool above)
{
    ui->label_bottom->setVisible(above);
    ui->label->setVisible(!above);
}

void QtiSelectionWidget::setLabelPos(int offset)
{
    // The labels span the popup; moving them would last only until the layout runs
    // again (showing one of them is enough). The triangle is placed inside them
    // instead, at x = (popup width / 2) - (triangle width / 2) - offset.
    for (QLabel* label : {ui->label, ui->label_bottom}) {
        const int triangle = int(label->pixmap().deviceIndependentSize().width());
        const int x = std::clamp(width() / 2 - triangle / 2 - offset, 0, std::max(0, width() - triangle));
        label->setAlignment(Qt::AlignBottom | Qt::AlignLeft);
        label->setContentsMargins(x, 0, 0, 0);
    }
}

void QtiSelectionWidget::sendColorSelected()
{
    const auto* button = qobject_cast<QPushButton*>(sender());
    emit colorSelected(button ? colors.value(button->text()) : QColor());
}

void QtiSelectionWidget::on_removeButton_clicked()
{
    emit removeSelection();
}
