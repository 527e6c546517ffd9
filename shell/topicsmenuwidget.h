#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

class QCheckBox;
class QListWidget;

// One row of the subject menu: a tick box with the subject, and the values the
// menu appends (position 0 the subject, position 1 the school level).
class TopicListItem : public QWidget
{
    Q_OBJECT

public:
    explicit TopicListItem(QString text, QWidget* parent = nullptr);

    // Appends a value; `role` only names it for the caller.
    void setData(int role, const QString& value);
    // The value at `position` of the appended ones; empty beyond them.
    QString data(int position) const;
    bool isChecked() const;
    // Ticks or unticks the box without emitting clicked().
    void setChecked(bool checked);
    void setItemText(QString text);
    QCheckBox* checkBox() const { return m_checkBox; }

Q_SIGNALS:
    // After every click on the tick box (the box has already changed).
    void clicked(TopicListItem* item);

private:
    QCheckBox* m_checkBox = nullptr;
    QList<QPair<int, QString>> m_values;
};

// The subject menu of the bookshelf: "Tutte le materie" first, then one row per
// subject of the user's books, grouped under a header per school level. The
// ticked rows form the selection, stored in "bookshelf_topics" and handed to the
// bookshelf's list model through topicsFilterChanged().
class TopicsMenuWdget : public QWidget
{
    Q_OBJECT

public:
    static const QString allSubjects;    // "Tutte le materie"
    static const QString allSubjectsKey; // "Tutte le materie!"

    explicit TopicsMenuWdget(QWidget* parent = nullptr);

    // {"topic", "level"} maps of the subjects of the user's books, by level then
    // subject, each pair once.
    QList<QVariant> createLevels() const;
    // Ticks each row exactly when its key is in the selection.
    void refreshItems();
    // Back to all subjects.
    void resetFilters();

    QStringList selectedTopics() const { return m_selectedTopics; }
    QList<TopicListItem*> topicItems() const { return m_topicItems; }
    QListWidget* listWidget() const { return m_listWidget; }

public Q_SLOTS:
    void refresh();
    void setupTopicList(QList<QVariant> levels);
    void on_listWidget_itemClicked(TopicListItem* item);

Q_SIGNALS:
    void topicsFilterChanged(QStringList topics);

private:
    TopicListItem* addTopicRow(const QString& subject, const QString& level, int fontPixels);
    void storeSelection();

    QListWidget* m_listWidget = nullptr;
    QStringList m_selectedTopics;
    QList<TopicListItem*> m_topicItems;
};
