/*
 * Builds a dark popup with a list and a triangle at its right edge, and sizes it to its rows. The
 * constructor lays out the parts once; setVolume() then looks up the volume's records of type
 * "glossary", adds one row per record and recomputes the geometry of popup, frame, list and
 * triangle together. A row shows the title but carries the record's name, which the click slot and
 * getGlossaryNameAt() read back.
 */
#include "rightbar/glossaryselectwidget.h"

#include "catalog/volumeresource.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMetaObject>

namespace {
// The narrowest the list gets: the form's frame width. Taking the frame's present
// width instead would widen the popup by the triangle's width at every fill.
constexpr int kMinimumListWidth = 260;
} // namespace

GlossarySelectWidget::GlossarySelectWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("GlossarySelectWidget"));
    resize(280, 240);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    m_frame->setGeometry(1, 0, 260, 240);
    m_frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_frame->setMinimumSize(0, 0);
    m_frame->setLayoutDirection(Qt::LeftToRight);
    m_frame->setAutoFillBackground(false);
    m_frame->setStyleSheet(QStringLiteral("background-color:#4e4e4e"));
    m_frame->setFrameShape(QFrame::StyledPanel);
    m_frame->setFrameShadow(QFrame::Plain);
    m_frame->setLineWidth(0);

    m_list = new QListWidget(m_frame);
    m_list->setObjectName(QStringLiteral("glossaryList"));
    m_list->setGeometry(10, 10, 260, 220);
    m_list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_list->setStyleSheet(QStringLiteral("color:rgb(255,255,255);"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setFrameShadow(QFrame::Plain);
    m_list->setSpacing(5);

    m_triangle = new QLabel(this);
    m_triangle->setObjectName(QStringLiteral("triangle"));
    m_triangle->setGeometry(260, 0, 20, 50);
    m_triangle->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_triangle->setPixmap(QPixmap(QStringLiteral(":/images/right_triangle.png")));
    // Connects on_glossaryList_itemClicked() by name, so the list must already exist and be called
    // "glossaryList" here; renaming only one of the two loses the click.
    QMetaObject::connectSlotsByName(this);

    QFont font(QStringLiteral("IBM Plex Sans Condensed"));
    font.setPointSize(14);
    font.setBold(true);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setKerning(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    font.setItalic(false);
    font.setWordSpacing(5.0);
    font.setCapitalization(QFont::AllUppercase);
    m_list->setFont(font);

    if (parent && parent->devicePixelRatioF() > 1) {
        // The size is read from the plain picture before the @2x one replaces it, so the label
        // keeps its layout size.
        const QSize size = m_triangle->pixmap().size();
        m_triangle->setPixmap(QPixmap(QStringLiteral(":/images/right_triangle@2x.png")));
        m_triangle->setFixedSize(size);
    }
}

bool GlossarySelectWidget::setVolume(const pgr::Volume& volume)
{
    const QList<pgr::VolumeResource> glossaries =
        pgr::VolumeResource().findByVolumeIdType(volume.getId(), QStringLiteral("glossary"));
    if (glossaries.isEmpty())
        return false;

    // Starts at 10 + 5 = 15. The geometry set at the end puts the list at y 10 again, so repeated
    // fills start from the same value.
    int height = m_list->y() + m_list->spacing();
    m_list->clear();
    m_list->setTextElideMode(Qt::ElideRight);
    for (int row = 0; row < glossaries.size(); ++row) {
        const pgr::VolumeResource& glossary = glossaries.at(row);
        auto* item = new QListWidgetItem(glossary.getTitle());
        item->setData(Qt::UserRole, glossary.getName());
        item->setFlags(Qt::NoItemFlags);
        m_list->addItem(item);
        // The row has to be in the list before its size hint can be asked.
        height += m_list->sizeHintForRow(row) + m_list->spacing();
    }
    // A widest row of 180 is raised to 260 and gives a popup of 300; with a triangle 20 wide the
    // frame gets 280.
    const int width = qMax(m_list->sizeHintForColumn(0), kMinimumListWidth) + 40;
    height += 5 * m_list->spacing();
    // The limit counts from the popup's present y, so the popup must be in place before the fill:
    // at y 100 in a parent 600 high, a height of 520 becomes 500.
    if (QWidget* screen = parentWidget(); screen && y() + height > screen->height() - 1)
        height = screen->height() - y();
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The popup takes the frame's height, so that all of the list shows.
    resize(width, height);
    m_frame->setGeometry(m_frame->x(), m_frame->y(), width - m_triangle->width(), height);
    m_list->setGeometry(m_frame->x() + 10, m_frame->y() + 2 * m_list->spacing(), width, height);
    m_triangle->setGeometry(width - m_triangle->width(), m_triangle->y(), m_triangle->width(), m_triangle->height());
    return true;
}

int GlossarySelectWidget::count() const
{
    return m_list->count();
}

QString GlossarySelectWidget::getGlossaryNameAt(int row) const
{
    const QListWidgetItem* item = m_list->item(row);
    // A row outside the list has no item and gives an empty name.
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void GlossarySelectWidget::on_glossaryList_itemClicked(QListWidgetItem* item)
{
    Q_EMIT glossaryRequested(item->data(Qt::UserRole).toString());
}
