#pragma once

#include "analytics/eventrow.h"

#include <QAbstractListModel>
#include <QDialog>
#include <QList>
#include <QModelIndexList>
#include <QPointer>
#include <QStringList>

#include <functional>

class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace analytics {

// The queued events of the developer's list, each with a check box. The rows are
// read on the analytics thread and handed in whole; removing rows announces them
// to the views and hands their queue ids to `remover`, which deletes them there.
class EventListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr int IdRole = Qt::UserRole + 1;
    // The row's payload as queued (its tool tip shows it as plain words).
    static constexpr int PayloadRole = Qt::UserRole + 2;
    using Remover = std::function<void(const QList<EventRow>& rows)>;

    EventListModel(const QList<EventRow>& rows, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The checked rows, in row order.
    QModelIndexList getSelectionIndexes() const;
    // Takes the rows (numbers as listed now) off the list and hands them to `remover`.
    bool removeRows(const QList<int>& rows, const QModelIndex& parent, const Remover& remover);

private:
    QList<EventRow> m_rows;
    QList<int> m_checkStates;
};

// A developer's window onto the analytics queue: the queued events, one's payload,
// sending or deleting checked events or all of them, and the analytics switch and
// service address. It never waits for the analytics thread: every read and change
// is posted there in order, and the answers come back as queued calls.
class EventListDialog : public QDialog
{
    Q_OBJECT

public:
    explicit EventListDialog(QWidget* parent = nullptr);
    ~EventListDialog() override;

    EventListModel* model() const { return m_model; }
    QListView* eventListView() const { return m_eventListView; }
    QLabel* numberLabel() const { return m_numberLabel; }
    QLabel* categoriesLabel() const { return m_categoriesLabel; }
    QPlainTextEdit* payload() const { return m_payload; }
    QRadioButton* enabledButton() const { return m_enabledButton; }
    QLineEdit* serverUrlEdit() const { return m_serverUrlEdit; }
    // How many answers of the analytics thread have filled the list.
    int refreshCount() const { return m_refreshCount; }

Q_SIGNALS:
    void refreshConfigRequest();
    // The list was filled again from the queue.
    void refreshed();

public Q_SLOTS:
    void on_sendButton_clicked();
    void on_removeButton_clicked();
    void on_sendAllButton_clicked();
    void on_removeAllButton_clicked();
    void on_refreshButton_clicked();
    void on_saveButton_clicked();

private Q_SLOTS:
    void refresh();

private:
    struct Snapshot
    {
        QList<EventRow> rows;
        bool enabled = false;
        QString serverUrl;
        QStringList categories;
    };
    void buildForm();
    void showPayload(const QModelIndex& index);
    void apply(const Snapshot& snapshot);
    // Runs `work` on the analytics thread, after what was posted before.
    void onAnalyticsThread(std::function<void()> work);
    QList<int> checkedRows(const char* action) const;

    QPointer<EventListModel> m_model;
    QLabel* m_numberLabel = nullptr;
    QLabel* m_categoriesLabel = nullptr;
    QListView* m_eventListView = nullptr;
    QPlainTextEdit* m_payload = nullptr;
    QRadioButton* m_enabledButton = nullptr;
    QLineEdit* m_serverUrlEdit = nullptr;
    // Whether the switch and the address show something to save: an answer of the
    // analytics thread filled them, or the developer changed them.
    bool m_enabledFilled = false;
    bool m_serverUrlFilled = false;
    int m_refreshCount = 0;
};

} // namespace analytics
