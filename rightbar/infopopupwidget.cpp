/*
 * Fills a dark popup list from two sources, the library book's extra contents and the automatic
 * indexes of a shared store, and reports which entry was chosen. setInfoPopupWidgetContents()
 * turns both into PopupItemModel entries, sorts them by priority, makes lines only for those that
 * suit the panel's type and sets the heights. A click and openLinkDirectly() both end in
 * eventEmitterCallback(), which picks the signal by the entry's origin. An extra content is found
 * again by its label among those kept from the last fill.
 */
#include "rightbar/infopopupwidget.h"

#include "content/volumeparser.h"
#include "foundation/globals.h"
#include "library/book.h"
#include "library/library.h"
#include "rightbar/rightbarlog.h"

#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMetaObject>

#include <algorithm>

bool PopupItemModel::isTypeContent() const
{
    // The comparison is exact, so an unknown or empty type counts as content and goes to the
    // extra-contents panel.
    return m_type != QLatin1String("crediti") && m_type != QLatin1String("aiuto");
}

bool getPopupItemsOrder(const PopupItemModel& a, const PopupItemModel& b)
{
    // Two entries of equal priority compare as equal, as a sort's ordering requires; their order
    // is then left to the stable sort of the caller.
    return a.getPriority() && !b.getPriority();
}

// Passing the list to the base class appends the item to it at once and makes the list its owner.
InfopopupItem::InfopopupItem(const PopupItemModel& model, QListWidget* list)
    : QListWidgetItem(model.label(), list, QListWidgetItem::Type), m_model(model)
{
    // Qt 6 drops a size hint without a width, so a new item's unset width becomes 0:
    // the list lays its lines out at its own width either way.
    QSize hint = sizeHint();
    // The fill adds up these heights to size the panel, so a line's height has to be fixed here,
    // not left to the font.
    hint.setHeight(30);
    hint.setWidth(qMax(hint.width(), 0));
    setSizeHint(hint);
}

InfoPopupWidget::InfoPopupWidget(InfoPopupType type, QWidget* parent) : QWidget(parent), m_type(type)
{
    setObjectName(QStringLiteral("InfoPopupWidget"));
    resize(340, 150);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setWindowTitle(QStringLiteral("Form"));

    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    m_frame->setGeometry(0, 0, 320, 100);
    m_frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_frame->setMinimumSize(0, 0);
    m_frame->setLayoutDirection(Qt::LeftToRight);
    m_frame->setAutoFillBackground(false);
    m_frame->setStyleSheet(QStringLiteral("background-color: #4e4e4e;border: 0;"));
    m_frame->setFrameShape(QFrame::StyledPanel);
    m_frame->setFrameShadow(QFrame::Plain);
    m_frame->setLineWidth(0);

    m_list = new QListWidget(m_frame);
    m_list->setObjectName(QStringLiteral("popupsList"));
    m_list->setGeometry(10, 10, 300, 220);
    m_list->setMaximumSize(300, 250);
    m_list->setStyleSheet(QStringLiteral("color:rgb(255,255,255);"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setFrameShadow(QFrame::Plain);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    m_list->setAutoScroll(false);
    m_list->setTextElideMode(Qt::ElideNone);
    m_list->setSpacing(0);
    m_list->setSelectionRectVisible(false);

    m_triangle = new QLabel(this);
    m_triangle->setObjectName(QStringLiteral("triangle"));
    m_triangle->setGeometry(320, 0, 20, 50);
    m_triangle->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_triangle->setPixmap(QPixmap(QStringLiteral(":/images/right_triangle.png")));
    // Finds the list by its object name "popupsList", so it must come after the list is created
    // and named.
    QMetaObject::connectSlotsByName(this);

    QFont font(QStringLiteral("IBM Plex Sans Condensed"));
    font.setPointSize(14);
    font.setBold(true);
    font.setItalic(false);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setKerning(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    font.setWordSpacing(5);
    font.setCapitalization(QFont::AllUppercase);
    m_list->setFont(font);

    if (Globals::hdpiScreen()) {
        // Taken before the @2x picture is set, so that the label stays as large as the plain one.
        const QSize size = m_triangle->pixmap().size();
        m_triangle->setPixmap(QPixmap(QStringLiteral(":/images/right_triangle@2x.png")));
        m_triangle->setFixedSize(size);
    }
}

// Each fill starts from empty lists. When it returns early, without a book or without anything to
// list, count() is 0 and the heights stay as they were.
void InfoPopupWidget::setInfoPopupWidgetContents(const pgr::Volume& volume)
{
    m_list->clear();
    m_models.clear();
    m_infoPopups.clear();
    m_list->setTextElideMode(Qt::ElideRight);

    Book* book = Globals::library ? Globals::library->getBook(volume.getIsbn()) : nullptr;
    if (!book) {
        qCWarning(lcRightbar) << "info popups: no book in the library for" << volume.getIsbn();
        return;
    }
    m_infoPopups = book->extraContents();
    // The store is asked without naming a volume: the fill takes whatever indexes it holds at that
    // moment.
    const pgr::AutoMaticIndexes* store = pgr::AutoMaticIndexes::getInstance();
    const bool indexes = store->hasIndexes();
    if (m_infoPopups.isEmpty() && !indexes)
        return;

    const bool pagora = book->format() == QLatin1String("pagora");
    // The order of the description: automatic indexes first when it declares them first.
    const bool indexFirst = pagora && pgr::VolumeParser(volume).followXmlOrder();
    // Stays empty for the help panel and for books of another format, so there no extra content
    // gives way to an index.
    QStringList indexTypes;
    if (pagora && indexes && m_type == ExtraContentsList) {
        for (const pgr::Indexes::VolumeIndex& index : store->getVolumeIndexList()) {
            PopupItemModel model = createItemModelFromAutomaticIndex(index);
            model.setPriority(indexFirst);
            m_models.append(model);
            if (!indexTypes.contains(index.type))
                indexTypes.append(index.type);
        }
    }
    for (const InfoPopup& popup : std::as_const(m_infoPopups)) {
        // The index of that type stands in for the content.
        if (indexTypes.contains(popup.type()))
            continue;
        PopupItemModel model = createItemModelFromInfoPopup(popup);
        // The opposite of the indexes' priority, so exactly one of the two groups is sorted to the
        // front.
        model.setPriority(!indexFirst);
        m_models.append(model);
    }
    // The indexes were appended first, so the sort moves the contents ahead when they have
    // priority: indexes A, B and contents C, D become C, D, A, B, or stay A, B, C, D with
    // indexFirst. It must be stable to keep the order within each group.
    std::stable_sort(m_models.begin(), m_models.end(), getPopupItemsOrder);

    int height = 0;
    for (const PopupItemModel& model : std::as_const(m_models)) {
        // Each entry suits just one of the two panel types; those left out here still remain in
        // m_models.
        const bool shown = m_type == ExtraContentsList ? model.isTypeContent() : !model.isTypeContent();
        if (!shown)
            continue;
        auto* item = new InfopopupItem(model, m_list);
        item->setFlags(Qt::NoItemFlags);
        height += item->sizeHint().height();
    }
    // Three lines give 3 * 30 + 20 = 110 for panel and frame and 90 for the list, which leaves 10
    // above and below it. The fixed height also replaces the list's earlier maximum of 250.
    height += 20;
    m_frame->setFixedHeight(height);
    m_list->setFixedHeight(height - 20);
    setFixedHeight(height);
}

int InfoPopupWidget::count() const
{
    return m_list->count();
}

int InfoPopupWidget::getPopupListHeight() const
{
    return m_frame->height();
}

void InfoPopupWidget::updateTriangleYPosition(int y)
{
    m_triangle->setGeometry(m_triangle->x(), y, m_triangle->width(), m_triangle->height());
}

PopupItemModel InfoPopupWidget::createItemModelFromInfoPopup(const InfoPopup& popup)
{
    PopupItemModel model(popup.text(), popup.type());
    model.setModelType(PopupItemModel::InfoPopupModel);
    return model;
}

PopupItemModel InfoPopupWidget::createItemModelFromAutomaticIndex(const pgr::Indexes::VolumeIndex& index)
{
    PopupItemModel model(index.label, index.type);
    model.setModelType(PopupItemModel::AutomaticIndexModel);
    return model;
}

// The label is the only link from a line back to its content. Case is ignored, and of two contents
// with the same text the first one is returned; without a match the result is a default InfoPopup
// and a warning is logged.
InfoPopup InfoPopupWidget::findInfoPopup(const QString& label) const
{
    const QString wanted = label.toLower();
    for (const InfoPopup& popup : m_infoPopups) {
        if (popup.text().toLower() == wanted)
            return popup;
    }
    qCWarning(lcRightbar) << "No InfoPopup found for:" << label;
    return InfoPopup();
}

void InfoPopupWidget::eventEmitterCallback(InfopopupItem* item)
{
    if (!item)
        return;
    // A copy, so the entry stays valid even if a slot refills the panel and thereby deletes the
    // item.
    const PopupItemModel model = item->getPopupModel();
    switch (model.getModelType()) {
    case PopupItemModel::AutomaticIndexModel:
        Q_EMIT automatiIndexClicked(QVariant(model.type()), model.label());
        break;
    case PopupItemModel::InfoPopupModel:
        Q_EMIT onItemClicked(findInfoPopup(model.label()));
        break;
    }
}

void InfoPopupWidget::on_popupsList_itemClicked(QListWidgetItem* item)
{
    // The cast holds because the fill puts only InfopopupItem objects into this list. The signal
    // goes out before the panel hides.
    eventEmitterCallback(static_cast<InfopopupItem*>(item));
    hide();
}

void InfoPopupWidget::openLinkDirectly()
{
    // An empty list has no first line to report, so nothing is emitted.
    if (m_list->count() < 1)
        return;
    eventEmitterCallback(static_cast<InfopopupItem*>(m_list->item(0)));
}
