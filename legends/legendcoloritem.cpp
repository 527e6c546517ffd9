#include "legends/legendcoloritem.h"

#include "legends/legendslog.h"
#include "content/contentreference.h"
#include "foundation/model.h"
#include "foundation/uihelpers.h"
#include "legends/legendcontroller.h"
#include "legends/legendindex.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextDocument>
#include <QLineEdit>
#include <QPushButton>

LegendColorItem::LegendColorItem(QString colour, int legendId, QWidget* parent)
    : QWidget(parent), m_legendId(legendId), m_colour(std::move(colour))
{
    setObjectName(QStringLiteral("LegendColorItem"));
    resize(280, 35);
    // Rows keep their height in the window's column, a little apart.
    setMinimumHeight(35);
    m_layout = new QHBoxLayout(this);
    m_layout->setObjectName(QStringLiteral("horizontalLayout"));
    m_layout->setSpacing(5);
    m_layout->setContentsMargins(0, 0, 0, 0);
    setWindowTitle(QStringLiteral("Form"));

    // The callers open windows only for the store's entries; should one be gone, the
    // row still stores under the entry id and the book on show.
    const LegendIndex* entry = LegendController::getInstance().getLegendIndex(legendId);
    m_isbn = entry ? entry->getIsbn() : pgr::ContentReference::getInstance().getSelectedBook();
    const QString id = QString::number(legendId);
    const QList<pgr::Legend> found = pgr::Legend().findById(m_colour, m_isbn, id);
    if (found.isEmpty()) {
        m_record.setPgrId(pgr::Model::newPgrId());
        m_record.setLegendId(id);
    } else {
        m_record = found.first();
        m_savedText = m_record.getText();
        m_hasText = !m_savedText.isEmpty();
    }
    createEmptyLayout();
}

LegendColorItem::~LegendColorItem()
{
    qCDebug(lcLegends) << "destroyed";
}

void LegendColorItem::createEmptyLayout()
{
    // Deferred: this runs inside the click of a button it removes.
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_textField = nullptr;
    m_textLabel = nullptr;
    m_deleteButton = nullptr;

    m_swatch = new QFrame(this);
    m_swatch->setObjectName(QStringLiteral("colour"));
    m_swatch->setFixedSize(28, 28);
    m_swatch->setStyleSheet(QStringLiteral("background-color: ") + m_colour +
                            QStringLiteral(";border: 1px solid #4a4a4a;border-radius:14px;"));
    m_swatch->show();
    m_layout->addWidget(m_swatch);

    const QMap<QString, QVariant> texts = LegendController::getInstance().getMetaInfo();
    if (m_hasText) {
        m_textLabel = new QLabel(this);
        m_textLabel->setObjectName(QStringLiteral("savedText"));
        // 100 pixels, less when the caption of the button beside needs them; the
        // whole text stays in the tooltip.
        m_textLabel->setFixedHeight(28);
        m_textLabel->setMinimumWidth(40);
        m_textLabel->setMaximumWidth(100);
        m_textLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // A tool tip reads markup by itself: the user's words go as words.
        m_textLabel->setToolTip(Qt::convertFromPlainText(m_savedText));
        m_textLabel->setStyleSheet(QStringLiteral("border:none;"));
        m_textLabel->setMargin(2);
        // The user's own words: never read as markup.
        m_textLabel->setTextFormat(Qt::PlainText);
        m_textLabel->setText(m_savedText);
        m_textLabel->setFont(getPgrRegularFont(12));
        m_textLabel->show();
        m_layout->addWidget(m_textLabel);

        m_deleteButton = new QPushButton(this);
        m_deleteButton->setObjectName(QStringLiteral("deleteButton"));
        m_deleteButton->setFixedSize(30, 30);
        m_deleteButton->setIcon(QIcon(get2xPixmap(QStringLiteral(":/icons/Delete.png"))));
        m_deleteButton->setFlat(true);
        m_deleteButton->setCursor(Qt::PointingHandCursor);
        connect(m_deleteButton, &QPushButton::clicked, this, &LegendColorItem::deleteSavedText);
        m_deleteButton->show();
        m_layout->addWidget(m_deleteButton);
    } else {
        m_textField = new QLineEdit(this);
        m_textField->setObjectName(QStringLiteral("textField"));
        m_textField->setFixedSize(150, 28);
        m_textField->setStyleSheet(QStringLiteral("background-color: #FFFFFF;"));
        m_textField->setText(m_savedText);
        m_textField->setFont(getPgrRegularFont(12));
        m_textField->show();
        m_layout->addWidget(m_textField);
    }

    m_actionButton = new QPushButton(this);
    m_actionButton->setObjectName(QStringLiteral("actionButton"));
    m_actionButton->setFixedSize(85, 28);
    m_actionButton->setStyleSheet(
        QStringLiteral("background-color: #2ECC71;color:#FFFFFF;border-radius:0px;border:none;"));
    const QString caption = m_hasText ? QStringLiteral("legendColorChange") : QStringLiteral("legendColorSave");
    m_actionButton->setText(texts.value(caption).toString().toUpper());
    m_actionButton->setCursor(Qt::PointingHandCursor);
    m_actionButton->setFont(getPgrCondensedBoldFont(12));
    // The volume's caption is never cut: the button grows past its 85 pixels.
    const int captionWidth = m_actionButton->fontMetrics().horizontalAdvance(m_actionButton->text()) + 12;
    m_actionButton->setFixedWidth(qMax(85, captionWidth));
    connect(m_actionButton, &QPushButton::clicked, this, &LegendColorItem::saveColorLegend);
    m_actionButton->show();
    m_layout->addWidget(m_actionButton);
    // Placed now, not at the next layout pass: the old widgets are still there.
    m_layout->activate();
}

void LegendColorItem::store()
{
    m_record.setColor(m_colour);
    m_record.setIsbn(m_isbn);
    m_record.setLegendId(QString::number(m_legendId));
    m_record.setText(m_savedText);
    if (!m_record.save())
        qCWarning(lcLegends) << "legend text not stored: colour" << m_colour << "entry" << m_legendId << "book" << m_isbn;
}

void LegendColorItem::saveColorLegend()
{
    const QString text = m_hasText ? (m_textLabel ? m_textLabel->text() : m_savedText)
                                   : (m_textField ? m_textField->text() : QString());
    // A blank text is not stored, and the row stays as it is.
    if (text.trimmed().isEmpty())
        return;
    m_savedText = text;
    m_hasText = !m_hasText;
    qCDebug(lcLegends) << "saved_text" << (m_hasText ? "true" : "false") << m_savedText;
    store();
    createEmptyLayout();
    Q_EMIT dataSaved(m_legendId);
}

void LegendColorItem::deleteSavedText()
{
    m_hasText = false;
    m_savedText.clear();
    store();
    qCDebug(lcLegends) << "deleted";
    createEmptyLayout();
    Q_EMIT dataSaved(m_legendId);
}
