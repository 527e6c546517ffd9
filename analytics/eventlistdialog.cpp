/*
 * Shows the queued analytics events in a list with check boxes, and lets a developer read, send or
 * delete them and edit the analytics settings. The event table and the settings are read and
 * written in closures posted to the QueueWorker's thread, while the widgets are touched on the GUI
 * thread. refresh() gathers a Snapshot over there and posts it back to apply(), which swaps in a
 * new model. Slots that change the queue post their work first and refresh after it, so the order
 * of posting matters. Until the first snapshot arrives there is no model.
 */
#include "analytics/eventlistdialog.h"

#include "analytics/analyticslog.h"
#include "analytics/analyticsmanager.h"
#include "analytics/dbexception.h"
#include "analytics/queueworker.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

namespace analytics {

namespace {

// A database error is logged and becomes an empty list, so on screen a failed read looks like an
// empty queue. Catching it here also keeps the exception from leaving the posted closure and
// passing through Qt's event loop.
QList<EventRow> readAllRows()
{
    try {
        return EventRow::findAll();
    } catch (const DbException& error) {
        AnalyticsManager::logDbError(error);
        return {};
    }
}

} // namespace

// ---- EventListModel -------------------------------------------------------

EventListModel::EventListModel(const QList<EventRow>& rows, QObject* parent)
    : QAbstractListModel(parent), m_rows(rows), m_checkStates(rows.size(), int(Qt::Unchecked))
{
}

// The list is flat: a valid parent is a row, and rows have no children.
int EventListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant EventListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const EventRow& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        // The number shown is the position in the list, from 0, and it shifts when rows above are
        // removed. The database's own number comes from IdRole.
        return QString::number(index.row()) + QStringLiteral(" - ") + row.toString();
    case Qt::ToolTipRole:
        // Plain words: a payload carries what outside data gave the event (a title, an
        // address), which a tool tip would otherwise read as markup naming pictures.
        return Qt::convertFromPlainText(row.getEvent(), Qt::WhiteSpaceNormal);
    // The raw payload for showPayload, without the conversion made for the tool tip, which would
    // no longer parse as JSON.
    case PayloadRole:
        return row.getEvent();
    case Qt::CheckStateRole:
        return m_checkStates.at(index.row());
    case IdRole:
        return row.getId();
    default:
        return QVariant();
    }
}

Qt::ItemFlags EventListModel::flags(const QModelIndex& index) const
{
    // An invalid index stands for the empty area of the view and gets no check box.
    if (!index.isValid())
        return QAbstractListModel::flags(index);
    return QAbstractListModel::flags(index) | Qt::ItemIsUserCheckable;
}

bool EventListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    qCDebug(pgr::lcAnalytics) << "event list: row" << index.row() << value << role;
    // The check state is the only thing that can be changed. Returning false tells the view that
    // the edit was refused.
    if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= m_rows.size())
        return false;
    m_checkStates[index.row()] = value.toInt();
    Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

// Despite the name this reads the check boxes, not the rows highlighted in the view. Any state but
// 0 (unchecked) counts, and the result runs from the top row down.
QModelIndexList EventListModel::getSelectionIndexes() const
{
    QModelIndexList checked;
    for (int row = 0; row < m_checkStates.size(); ++row) {
        if (m_checkStates.at(row) != 0)
            checked << index(row, 0);
    }
    return checked;
}

// Takes the rows out of the model at once and hands them to `remover`, which does the lasting
// deletion. The model itself never touches the database here.
bool EventListModel::removeRows(const QList<int>& rows, const QModelIndex& parent, const Remover& remover)
{
    QList<EventRow> removed;
    QList<int> numbers = rows;
    // From the bottom up, so that the numbers given stay right.
    std::sort(numbers.begin(), numbers.end(), std::greater<int>());
    // unique() drops only neighbouring duplicates, so it relies on the sort above. For 2, 5, 2 the
    // sorted list 5, 2, 2 becomes 5, 2; a second 2 would otherwise remove the row that had just
    // moved up into that place.
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    for (int row : numbers) {
        if (row < 0 || row >= m_rows.size())
            continue;
        beginRemoveRows(parent, row, row);
        // Working upwards, prepend restores the list's order: row 5 is taken first, then row 2 is
        // put before it. m_rows and m_checkStates are parallel lists and must both shrink between
        // the begin and end calls.
        removed.prepend(m_rows.takeAt(row));
        m_checkStates.removeAt(row);
        endRemoveRows();
    }
    // Called once, after the views have been told of every removal, and with an empty list when
    // nothing matched.
    if (remover)
        remover(removed);
    return true;
}

// ---- EventListDialog ------------------------------------------------------

EventListDialog::EventListDialog(QWidget* parent) : QDialog(parent)
{
    // The form must exist before the connections below, which need m_eventListView. refresh() only
    // posts its request, so the dialog opens with an empty list that is filled later.
    buildForm();
    refresh();
    AnalyticsManager* manager = AnalyticsManager::getInstance();
    connect(this, &EventListDialog::refreshConfigRequest, manager, &AnalyticsManager::checkConfig,
            Qt::QueuedConnection);
    // Queued, so a signal sent from another thread runs refresh() on the thread of this dialog.
    connect(manager, &AnalyticsManager::configUpdated, this, &EventListDialog::refresh, Qt::QueuedConnection);
    connect(m_eventListView, &QListView::clicked, this, &EventListDialog::showPayload);
}

EventListDialog::~EventListDialog()
{
    // The view is a child widget and outlives this body, so it has to let go of the model before
    // the model is deleted.
    m_eventListView->setModel(nullptr);
    delete m_model;
}

void EventListDialog::buildForm()
{
    setObjectName(QStringLiteral("EventListDialog"));
    setWindowTitle(QStringLiteral("Dialog"));
    resize(641, 542);
    auto* column = new QVBoxLayout(this);
    column->setObjectName(QStringLiteral("verticalLayout"));

    // Adds a framed row to the column and returns the row's layout, which the two helpers below
    // fill from left to right.
    auto frame = [this, column](const char* name) {
        auto* row = new QFrame(this);
        row->setObjectName(QLatin1String(name));
        row->setFrameShape(QFrame::StyledPanel);
        row->setFrameShadow(QFrame::Raised);
        auto* layout = new QHBoxLayout(row);
        column->addWidget(row);
        return layout;
    };
    auto label = [this](QHBoxLayout* row, const char* name, const QString& text) {
        auto* widget = new QLabel(text, this);
        widget->setObjectName(QLatin1String(name));
        row->addWidget(widget);
        return widget;
    };
    auto button = [this](QHBoxLayout* row, const char* name, const QString& text, void (EventListDialog::*slot)()) {
        auto* widget = new QPushButton(text, this);
        widget->setObjectName(QLatin1String(name));
        // In a dialog push buttons are auto-default, so Enter in the address field could press one
        // of them, such as a deleting one.
        widget->setAutoDefault(false);
        row->addWidget(widget);
        connect(widget, &QPushButton::clicked, this, slot);
        return widget;
    };

    QHBoxLayout* queueRow = frame("frame");
    label(queueRow, "textLabel", QStringLiteral("Eventi in coda:"));
    // Kept in a member because apply() replaces the "0" with the number of rows.
    m_numberLabel = label(queueRow, "numberLabel", QStringLiteral("0"));
    button(queueRow, "sendButton", QStringLiteral("Invia"), &EventListDialog::on_sendButton_clicked);
    button(queueRow, "removeButton", QStringLiteral("Cancella"), &EventListDialog::on_removeButton_clicked);
    button(queueRow, "sendAllButton", QStringLiteral("Invia tutti"), &EventListDialog::on_sendAllButton_clicked);
    button(queueRow, "removeAllButton", QStringLiteral("Cancella tutti"), &EventListDialog::on_removeAllButton_clicked);
    button(queueRow, "refreshButton", QStringLiteral("Refresh"), &EventListDialog::on_refreshButton_clicked);

    QHBoxLayout* configRow = frame("frame_2");
    m_enabledButton = new QRadioButton(QStringLiteral("Analitiche on/off"), this);
    m_enabledButton->setObjectName(QStringLiteral("enabledButton"));
    // Radio buttons are exclusive by default, and a lone one that is on could then not be switched
    // off by a click.
    m_enabledButton->setAutoExclusive(false);
    configRow->addWidget(m_enabledButton);
    label(configRow, "label", QStringLiteral("Url server:"));
    m_serverUrlEdit = new QLineEdit(this);
    m_serverUrlEdit->setObjectName(QStringLiteral("serverUrlEdit"));
    configRow->addWidget(m_serverUrlEdit);
    // A field the developer changes counts as filled, as one the analytics thread filled.
    connect(m_enabledButton, &QRadioButton::clicked, this, [this] { m_enabledFilled = true; });
    // textEdited, like clicked above, reports the user's actions and not setText() or
    // setChecked(). That is why apply() has to set both flags itself.
    connect(m_serverUrlEdit, &QLineEdit::textEdited, this, [this] { m_serverUrlFilled = true; });
    button(configRow, "saveButton", QStringLiteral("Save"), &EventListDialog::on_saveButton_clicked);

    QHBoxLayout* categoriesRow = frame("frame_3");
    label(categoriesRow, "label_2", QStringLiteral("Categorie abilitate:"));
    m_categoriesLabel = label(categoriesRow, "categoriesLabel", QStringLiteral("TextLabel"));
    m_categoriesLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    m_eventListView = new QListView(this);
    m_eventListView->setObjectName(QStringLiteral("eventListView"));
    column->addWidget(m_eventListView);
    m_payload = new QPlainTextEdit(this);
    m_payload->setObjectName(QStringLiteral("payload"));
    m_payload->setFont(QFont(QStringLiteral("Lucida Grande"), 11));
    m_payload->setStyleSheet(QStringLiteral("color:black;"));
    column->addWidget(m_payload);
}

// Returns at once, and the work runs later on another thread. The closure must therefore own
// copies of what it uses and leave the widgets alone.
void EventListDialog::onAnalyticsThread(std::function<void()> work)
{
    // The worker's thread runs the queued calls in the order they were posted.
    QMetaObject::invokeMethod(QueueWorker::getInstance(), std::move(work), Qt::QueuedConnection);
}

void EventListDialog::refresh()
{
    // The dialog may be closed before the answer comes, and the QPointer then turns null. It is
    // tested on the GUI thread, where the dialog is also destroyed, so it cannot vanish between
    // test and use. The answer is addressed to the application object, which does not depend on
    // the dialog's life.
    QPointer<EventListDialog> self(this);
    onAnalyticsThread([self] {
        Snapshot snapshot;
        snapshot.rows = readAllRows();
        AnalyticsManager* manager = AnalyticsManager::getInstance();
        snapshot.enabled = manager->getEnabled();
        snapshot.serverUrl = manager->getServerUrl();
        snapshot.categories = manager->getCategories();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, snapshot] {
                if (self)
                    self->apply(snapshot);
            },
            Qt::QueuedConnection);
    });
}

void EventListDialog::apply(const Snapshot& snapshot)
{
    // The view gets the new model before the old one is deleted, so it never points to a dead
    // model. The new model starts with every box unchecked, so each refresh clears the user's
    // ticks.
    EventListModel* previous = m_model;
    m_model = new EventListModel(snapshot.rows, this);
    m_eventListView->setModel(m_model);
    delete previous;
    m_numberLabel->setText(QString::number(m_model->rowCount()));
    // Overwrites whatever is in the fields, including edits not yet saved.
    m_enabledButton->setChecked(snapshot.enabled);
    m_serverUrlEdit->setText(snapshot.serverUrl);
    m_enabledFilled = true;
    m_serverUrlFilled = true;
    m_categoriesLabel->setText(snapshot.categories.join(QLatin1Char(',')));
    ++m_refreshCount;
    Q_EMIT refreshed();
}

void EventListDialog::showPayload(const QModelIndex& index)
{
    // Text that is not valid JSON gives a null document, and the pane is then cleared instead of
    // keeping the previous row's payload.
    const QJsonDocument document = QJsonDocument::fromJson(index.data(EventListModel::PayloadRole).toString().toUtf8());
    m_payload->setPlainText(document.isNull() ? QString()
                                              : QString::fromUtf8(document.toJson(QJsonDocument::Indented)));
}

// `action` serves only the log. Before the first snapshot the result is empty, and
// on_sendButton_clicked relies on this: its loop, which uses m_model, then does not run.
QList<int> EventListDialog::checkedRows(const char* action) const
{
    qCDebug(pgr::lcAnalytics) << action;
    QList<int> rows;
    if (!m_model)
        return rows;
    for (const QModelIndex& index : m_model->getSelectionIndexes()) {
        qCDebug(pgr::lcAnalytics) << index.row();
        rows << index.row();
    }
    return rows;
}

void EventListDialog::on_sendButton_clicked()
{
    // Rows are turned into database ids right away, because row numbers may mean other events by
    // the time the worker's thread gets to them.
    QList<int> ids;
    for (int row : checkedRows("send selected"))
        ids << m_model->index(row, 0).data(EventListModel::IdRole).toInt();
    onAnalyticsThread([ids] { QueueWorker::getInstance()->sendSelectedEvents(ids); });
    refresh();
}

void EventListDialog::on_removeButton_clicked()
{
    const QList<int> rows = checkedRows("remove selected");
    if (m_model) {
        // The rows leave the list immediately, and their deletion from the database is posted.
        // `removed` is only a reference here, so the inner closure copies it.
        m_model->removeRows(rows, QModelIndex(), [this](const QList<EventRow>& removed) {
            onAnalyticsThread([removed] {
                for (EventRow row : removed) {
                    // The try is inside the loop so that one failing row does not keep the others
                    // from being deleted. The refresh posted afterwards shows a row that remained.
                    try {
                        row.remove();
                    } catch (const DbException& error) {
                        AnalyticsManager::logDbError(error);
                    }
                }
            });
        });
    }
    refresh();
}

void EventListDialog::on_sendAllButton_clicked()
{
    qCDebug(pgr::lcAnalytics) << "send all";
    // Unlike the other queue buttons this posts no refresh, so the list keeps showing the events
    // until something else triggers one.
    onAnalyticsThread([] { QueueWorker::getInstance()->sendEvents(QString()); });
}

void EventListDialog::on_removeAllButton_clicked()
{
    // The rows on screen stay until the refresh brings the table's new state; if the deletion
    // fails, that shows what is still queued.
    onAnalyticsThread([] {
        try {
            EventRow::removeAll();
        } catch (const DbException& error) {
            AnalyticsManager::logDbError(error);
        }
    });
    refresh();
}

void EventListDialog::on_refreshButton_clicked()
{
    qCDebug(pgr::lcAnalytics) << "refresh";
    m_eventListView->setModel(nullptr);
    delete m_model;
    refresh();
}

void EventListDialog::on_saveButton_clicked()
{
    // Before the analytics thread's first answer the fields hold nothing of the
    // manager's: saving them would empty the service address and switch analytics
    // off. Only the fields that were filled (by that answer or by hand) apply.
    const std::optional<QString> url =
        m_serverUrlFilled ? std::optional<QString>(m_serverUrlEdit->text()) : std::nullopt;
    const std::optional<bool> enabled =
        m_enabledFilled ? std::optional<bool>(m_enabledButton->isChecked()) : std::nullopt;
    if (!url || !enabled)
        qCInfo(pgr::lcAnalytics) << "event list: saved before the settings were shown; address"
                                 << (url ? "applied" : "kept") << "switch" << (enabled ? "applied" : "kept");
    // The fields were read above, on the GUI thread, and go along as copies. An empty optional
    // leaves the manager's setting as it is, which differs from an address that is present but
    // blank: that one is stored.
    onAnalyticsThread([url, enabled] {
        AnalyticsManager* manager = AnalyticsManager::getInstance();
        if (url)
            manager->setServerUrl(*url);
        if (enabled)
            manager->setEnabled(*enabled);
    });
    Q_EMIT refreshConfigRequest();
}

} // namespace analytics
