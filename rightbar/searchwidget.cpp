/*
 * Runs the search popup: show() empties and focuses the field, and a click or Return ends in the
 * same handler, which emits the trimmed text.
 */
#include "rightbar/searchwidget.h"

#include "ui_searchwidget.h"

#include <QPalette>

SearchWidget::SearchWidget(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui_SearchWidget>())
{
    m_ui->setupUi(this);
    QPalette palette = m_ui->searchButton->palette();
    const QColor dark(78, 78, 78);
    // All three groups are set, so the button keeps its dark colour in an inactive window or when
    // disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (QPalette::ColorRole role : {QPalette::Button, QPalette::Base, QPalette::Window})
            palette.setBrush(group, role, dark);
    }
    m_ui->searchButton->setPalette(palette);

    // The sharper arrow on a high-density screen, in the place of the plain one.
    if (parent && int(parent->devicePixelRatioF()) > 1) {
        // Measured before the pixmap is replaced, so the label keeps its size. The ratio is cut to
        // a whole number: 1.5 keeps the plain arrow.
        const QSize size = m_ui->triangle->pixmap().size();
        m_ui->triangle->setPixmap(QPixmap(QStringLiteral(":/images/right_triangle@2x.png")));
        m_ui->triangle->setFixedSize(size);
    }
}

SearchWidget::~SearchWidget() = default;

void SearchWidget::show()
{
    // Qt remembers focus set on a hidden field and applies it once shown.
    m_ui->searchEdit->setFocus(Qt::OtherFocusReason);
    m_ui->searchEdit->clear();
    QWidget::show();
}

void SearchWidget::on_show()
{
    m_ui->searchEdit->setFocus();
}

void SearchWidget::on_searchButton_clicked()
{
    const QString text = m_ui->searchEdit->text().trimmed();
    if (!text.isEmpty())
        Q_EMIT searchActionRequested(text);
}

void SearchWidget::on_searchEdit_returnPressed()
{
    on_searchButton_clicked();
}
