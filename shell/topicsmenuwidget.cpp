/*
 * Shows a drop-down list of tickable subjects grouped by level, and keeps the user's choice as a
 * list of "subject!level" keys. The rows come from the volumes that have metadata: refresh()
 * collects the distinct pairs and rebuilds the list from them. The key list is the one source of
 * truth: checkboxes are set from it, it is saved in the configuration, and topicsFilterChanged
 * carries it to listeners. A click or a reset changes the keys first, then stores them, re-ticks
 * the rows and emits the signal. The constructor only loads the saved keys, so no rows exist until
 * the first refresh().
 */
#include "shell/topicsmenuwidget.h"

#include "account/apiv5manager.h"
#include "catalog/volume.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "foundation/settingskeys.h"
#include "foundation/uihelpers.h"
#include "shell/shelllog.h"

#include <QCheckBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMap>
#include <QVBoxLayout>

// The label is also half of a key: the top row has an empty level, so its key is "Tutte le
// materie!". That row shows as ticked for allSubjectsKey only if both spell the same string, so
// neither can change alone.
const QString TopicsMenuWdget::allSubjects = QStringLiteral("Tutte le materie");
const QString TopicsMenuWdget::allSubjectsKey = QString::fromLatin1(pgr::keys::allTopics);

namespace {

const QString topicsSettingKey = QString::fromLatin1(pgr::keys::bookshelfTopics);

// The 12 handed to the font getters does not last: setPixelSize() replaces whatever size they set.
QFont topicsFont(bool bold, int pixels)
{
    QFont font = bold ? getPgrBoldFont(12) : getPgrRegularFont(12);
    font.setPixelSize(pixels);
    return font;
}

} // namespace

TopicListItem::TopicListItem(QString text, QWidget* parent) : QWidget(parent)
{
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("TopicListItem { background-color: #434343; margin-left: 5px; }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(5, 0, 0, 0);
    m_checkBox = new QCheckBox(text, this);
    m_checkBox->setFixedHeight(35);
    m_checkBox->setFont(topicsFont(text == TopicsMenuWdget::allSubjects, 12));
    m_checkBox->setCursor(Qt::PointingHandCursor);
    m_checkBox->setStyleSheet(QStringLiteral(
        "QCheckBox { background-color: #4E4E4E; color: white; spacing: 8px; }"
        "QCheckBox::indicator { width: 18px; height: 18px; }"
        "QCheckBox::indicator:unchecked { image: url(:/qml/icons/checkbox-blank.svg); }"
        "QCheckBox::indicator:checked { image: url(:/qml/icons/checkbox-marked.png); }"));
    layout->addWidget(m_checkBox);
    // clicked comes from the user only, after the tick has changed; setChecked() does not raise
    // it. So re-ticking rows from code cannot start the click handling again.
    connect(m_checkBox, &QCheckBox::clicked, this, [this] { Q_EMIT clicked(this); });
}

// Values are appended and data() finds them by position, not by role: the first call fills
// data(0), the second data(1). A second call with the same role adds an entry instead of replacing
// one.
void TopicListItem::setData(int role, const QString& value)
{
    m_values.append({role, value});
}

QString TopicListItem::data(int position) const
{
    return position >= 0 && position < m_values.size() ? m_values.at(position).second : QString();
}

bool TopicListItem::isChecked() const
{
    return m_checkBox->checkState() == Qt::Checked;
}

void TopicListItem::setChecked(bool checked)
{
    m_checkBox->setChecked(checked);
}

void TopicListItem::setItemText(QString text)
{
    m_checkBox->setText(text);
}

TopicsMenuWdget::TopicsMenuWdget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TopicsMenuWdget"));
    setAttribute(Qt::WA_StyledBackground);
    resize(400, 300);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* arrowFrame = new QLabel(this);
    arrowFrame->setObjectName(QStringLiteral("arrowFrame"));
    arrowFrame->setStyleSheet(QStringLiteral("background: transparent;"));
    const bool hidpi = parent && parent->devicePixelRatioF() > 1.0;
    QPixmap arrow(hidpi ? QStringLiteral(":/images/right_triangle-up@2x.png")
                        : QStringLiteral(":/images/right_triangle-up.png"));
    // Makes the double-size picture take the same logical space as the normal one.
    if (hidpi)
        arrow.setDevicePixelRatio(2.0);
    arrowFrame->setPixmap(arrow);
    arrowFrame->setContentsMargins(18, 0, 0, 0);
    layout->addWidget(arrowFrame);

    m_listWidget = new QListWidget(this);
    m_listWidget->setObjectName(QStringLiteral("listWidget"));
    m_listWidget->setFont(topicsFont(false, 14));
    m_listWidget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listWidget->setSelectionMode(QAbstractItemView::NoSelection);
    m_listWidget->setFocusPolicy(Qt::NoFocus);
    m_listWidget->setStyleSheet(QStringLiteral(
        "QListWidget { background-color: #4e4e4e; outline: none; padding: 5px; border: none; }"
        "QListWidget::item { padding: 7px; border: none; color: #999999; margin-top: 5px; margin-bottom: 5px; }"
        "QScrollBar:vertical { background: #4e4e4e; width: 8px; }"
        "QScrollBar::handle:vertical { background: white; min-height: 20px; border-radius: 4px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"));
    layout->addWidget(m_listWidget);

    // Reverses the join in storeSelection(). Skipping empty parts keeps an empty string from
    // becoming a key of its own.
    m_selectedTopics = pgr::PgConfig::getInstance()
                           ->findOne(topicsSettingKey, allSubjectsKey)
                           .split(QLatin1Char('|'), Qt::SkipEmptyParts);
    // Without an API manager at this moment no connection is made, and the list is rebuilt only
    // when refresh() is called directly.
    if (ApiV5Manager* api = Globals::apiManager)
        connect(api, &ApiClient::metadataChanged, this, &TopicsMenuWdget::refresh);
}

void TopicsMenuWdget::refresh()
{
    setupTopicList(createLevels());
}

// Returns each topic and level pair once, ordered by level and then by subject. Volumes with
// Storia/2, Arte/1 and Storia/1 give Arte/1, Storia/1, Storia/2. Without an API manager the
// metadata table is empty, and so is the result.
QList<QVariant> TopicsMenuWdget::createLevels() const
{
    QMap<QString, QVariantMap> pairs;
    QStringList levels;
    QStringList subjects;
    const ApiV5Manager::MetadataTable metadata =
        Globals::apiManager ? Globals::apiManager->metadata() : ApiV5Manager::MetadataTable();
    const QList<pgr::Volume> volumes = pgr::Volume().findAll();
    for (const pgr::Volume& volume : volumes) {
        const auto entry = metadata.constFind(volume.getIsbn());
        if (entry == metadata.constEnd())
            continue;
        const QString subject = entry->topic;
        const QString level = entry->level;
        // The joined key makes volumes with the same pair collapse into one entry. A pair with an
        // empty half is stored too but never returned, as the two lists below leave empty strings
        // out.
        pairs.insert(subject + QLatin1Char('!') + level,
                     QVariantMap{{QStringLiteral("topic"), subject}, {QStringLiteral("level"), level}});
        if (!level.isEmpty() && !levels.contains(level))
            levels.append(level);
        if (!subject.isEmpty() && !subjects.contains(subject))
            subjects.append(subject);
    }
    // Plain code order: capitals before lower case.
    std::sort(levels.begin(), levels.end());
    std::sort(subjects.begin(), subjects.end());
    QList<QVariant> result;
    for (const QString& level : std::as_const(levels)) {
        for (const QString& subject : std::as_const(subjects)) {
            // The loops go through every combination of level and subject, so those that no volume
            // has are dropped here.
            const auto pair = pairs.constFind(subject + QLatin1Char('!') + level);
            if (pair != pairs.constEnd())
                result.append(*pair);
        }
    }
    return result;
}

TopicListItem* TopicsMenuWdget::addTopicRow(const QString& subject, const QString& level, int fontPixels)
{
    auto* row = new TopicListItem(subject, m_listWidget);
    row->setFixedSize(355, 35);
    row->setChecked(m_selectedTopics.contains(subject + QLatin1Char('!') + level));
    // The click handler and refreshItems() read subject and level back by position, so these two
    // calls must keep their order.
    row->setData(Qt::UserRole, subject);
    row->setData(Qt::UserRole + 1, level);
    if (fontPixels > 0)
        row->setFont(topicsFont(true, fontPixels));
    connect(row, &TopicListItem::clicked, this, &TopicsMenuWdget::on_listWidget_itemClicked);
    auto* item = new QListWidgetItem(m_listWidget);
    // The list takes the row height from the item, not from the widget placed on it.
    item->setSizeHint(row->size());
    m_listWidget->setItemWidget(item, row);
    m_topicItems.append(row);
    return row;
}

void TopicsMenuWdget::setupTopicList(QList<QVariant> levels)
{
    // Clearing the list also disposes of the row widgets, so the pointers to them are dropped
    // first.
    m_topicItems.clear();
    m_listWidget->clear();

    addTopicRow(allSubjects, QString(), 14);
    // One header per level works only because the entries arrive sorted by level; unsorted input
    // would repeat headers.
    QString previousLevel;
    for (const QVariant& entry : std::as_const(levels)) {
        const QVariantMap pair = entry.toMap();
        const QString subject = pair.value(QStringLiteral("topic")).toString();
        const QString level = pair.value(QStringLiteral("level")).toString();
        // Skipped before the header is made, so a level with nothing but such subjects gets no
        // header.
        if (subject.toUpper().contains(QLatin1String("FAKE")))
            continue;
        if (level != previousLevel) {
            auto* header = new QLabel(level, m_listWidget);
            header->setFixedSize(355, 80);
            header->setFont(topicsFont(true, 14));
            header->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            header->setStyleSheet(
                QStringLiteral("color: #999999; border-top: 1px solid #999999; padding-top: 3px"));
            auto* item = new QListWidgetItem(m_listWidget);
            item->setSizeHint(header->size());
            item->setFlags(Qt::NoItemFlags);
            m_listWidget->setItemWidget(item, header);
            previousLevel = level;
        }
        TopicListItem* row = addTopicRow(subject, level, 0);
        row->setToolTip(QStringLiteral("<div style=\"background-color:#f3f3f3;\">%1</div>").arg(subject.toHtmlEscaped()));
    }
    Q_EMIT topicsFilterChanged(m_selectedTopics);
}

// Starting from allSubjectsKey alone, ticking Arte of level 1 leaves just "Arte!1"; unticking it
// brings allSubjectsKey back. A click that does not change the selection returns early, with
// nothing stored or emitted.
void TopicsMenuWdget::on_listWidget_itemClicked(TopicListItem* item)
{
    const QString subject = item->data(0);
    const QString level = item->data(1);
    const bool ticked = item->isChecked();
    qCInfo(lcShell) << "User Set" << subject << level << "to" << (ticked ? "true" : "false") << ".";
    const QString key = subject + QLatin1Char('!') + level;
    if (ticked) {
        if (m_selectedTopics.contains(key))
            return;
        if (subject == allSubjects)
            m_selectedTopics.clear();
        else
            m_selectedTopics.removeOne(allSubjectsKey);
        m_selectedTopics.append(key);
    } else {
        if (!m_selectedTopics.contains(key))
            return;
        m_selectedTopics.removeAll(key);
        // An untick thus never leaves the selection empty.
        if (m_selectedTopics.isEmpty())
            m_selectedTopics.append(allSubjectsKey);
    }
    qCDebug(lcShell) << m_selectedTopics;
    storeSelection();
    // One click can change other rows: ticking the top row unticks all the subjects.
    refreshItems();
    Q_EMIT topicsFilterChanged(m_selectedTopics);
}

// The bar separates keys, so a subject or level must not contain one, or it would be read back as
// two keys.
void TopicsMenuWdget::storeSelection()
{
    const QString stored = m_selectedTopics.join(QLatin1Char('|'));
    pgr::PgConfig::getInstance()->setConfig(topicsSettingKey, stored);
    qCDebug(lcShell) << "AFTER: " << stored;
}

void TopicsMenuWdget::refreshItems()
{
    for (TopicListItem* row : std::as_const(m_topicItems))
        row->setChecked(m_selectedTopics.contains(row->data(0) + QLatin1Char('!') + row->data(1)));
}

void TopicsMenuWdget::resetFilters()
{
    qCInfo(lcShell) << "resetting subject filters";
    m_selectedTopics = QStringList{allSubjectsKey};
    storeSelection();
    refreshItems();
    Q_EMIT topicsFilterChanged(m_selectedTopics);
}
