/*
 * Models a table of contents as a tree of entries that views read through properties. An entry's
 * kind and texts are set once by a factory, while its fold, ready and busy states may change later
 * and are announced. Children and resources are two separate lists, filled by the code that builds
 * the tree. That code should finish before the entries go to a row model, as appending sends no
 * signal.
 */
#pragma once

#include <QList>
#include <QObject>
#include <QString>

// One entry of a book's table of contents for the views: a section, a unit, a
// heading, a resource or a separator. Unit, heading and resource entries follow
// their unit's readiness (and unit entries its download) while they exist.
class TocEntry : public QObject
{
    Q_OBJECT
    Q_PROPERTY(TocEntryType type READ type NOTIFY typeChanged)
    Q_PROPERTY(QString pgrid READ pgrid NOTIFY pgridChanged)
    Q_PROPERTY(QString itemType READ itemType NOTIFY itemTypeChanged)
    Q_PROPERTY(QString unitPgrid READ unitPgrid NOTIFY unitPgridChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString label READ label NOTIFY labelChanged)
    Q_PROPERTY(QString icon READ icon NOTIFY iconChanged)
    Q_PROPERTY(QString entryIndex READ entryIndex NOTIFY entryIndexChanged)
    Q_PROPERTY(QString page READ page NOTIFY pageChanged)
    Q_PROPERTY(bool collapsed READ collapsed WRITE setCollapsed NOTIFY collapsedChanged)
    Q_PROPERTY(bool ready READ ready WRITE setReady NOTIFY readyChanged)
    Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY busyChanged)
    Q_PROPERTY(QList<QObject*> children READ children NOTIFY childrenChanged)
    Q_PROPERTY(QList<QObject*> resources READ resources NOTIFY resourcesChanged)

public:
    // Inside this class the bare names Unit and Resource mean these values, not the classes called
    // so elsewhere.
    enum TocEntryType { Section = 0, Unit = 1, Header = 2, Resource = 3, Separator = 4 };
    // Makes the enum known to Qt's meta-object system, so that the type property can be read with
    // its value names.
    Q_ENUM(TocEntryType)

    explicit TocEntry(QObject* parent);

    static TocEntry* createFromSection(QString unitPgrid, QString title, QObject* parent);
    // Unlike the other factories this one looks up stored state, to find whether the unit is
    // present; a unit without a record starts as not ready.
    static TocEntry* createFromUnit(QString isbn, QString unitPgrid, QString title, QObject* parent);
    static TocEntry* createFromHeader(QString unitPgrid, QString title, QString label, QString entryIndex,
                                      QString page, QObject* parent);
    // The only factory that sets pgrid, icon and itemType; for other kinds these stay empty.
    static TocEntry* createFromResource(QString pgrid, QString unitPgrid, QString title, QString icon,
                                        QString itemType, QObject* parent);
    static TocEntry* createFromSeparator(QObject* parent);

    TocEntryType type() const { return m_type; }
    QString pgrid() const { return m_pgrid; }
    QString itemType() const { return m_itemType; }
    QString unitPgrid() const { return m_unitPgrid; }
    QString title() const { return m_title; }
    QString label() const { return m_label; }
    QString icon() const { return m_icon; }
    QString entryIndex() const { return m_entryIndex; }
    QString page() const { return m_page; }
    bool collapsed() const { return m_collapsed; }
    bool ready() const { return m_ready; }
    bool busy() const { return m_busy; }
    void setCollapsed(bool value);
    void setReady(bool value);
    void setBusy(bool value);
    // Appends without a signal, a check for duplicates or a change of parent, so the entry's owner
    // stays who it was.
    void addChild(TocEntry* entry) { m_children.append(entry); }
    void addResource(TocEntry* entry) { m_resources.append(entry); }
    QList<QObject*> children() const;
    QList<QObject*> resources() const;
    // The same lists with their real type, for C++ callers that would otherwise have to cast each
    // element.
    QList<TocEntry*> childEntries() const { return m_children; }
    QList<TocEntry*> resourceEntries() const { return m_resources; }

Q_SIGNALS:
    void typeChanged();
    void pgridChanged();
    void itemTypeChanged();
    void unitPgridChanged();
    void titleChanged();
    void labelChanged();
    void iconChanged();
    void entryIndexChanged();
    void pageChanged();
    void collapsedChanged();
    void readyChanged();
    void busyChanged();
    void childrenChanged();
    void resourcesChanged();

private:
    // The starting value matches a separator, the kind that carries no text.
    TocEntryType m_type = Separator;
    QString m_pgrid;
    QString m_itemType;
    QString m_unitPgrid;
    QString m_title;
    QString m_icon;
    QString m_label;
    QString m_entryIndex;
    QString m_page;
    // Entries start folded, so a new one shows no nested rows until setCollapsed(false).
    bool m_collapsed = true;
    // Starts true, so kinds without a readiness check of their own count as ready until setReady()
    // says otherwise.
    bool m_ready = true;
    bool m_busy = false;
    // Plain pointers that are not cleared when an entry dies: whatever is listed here must live as
    // long as the lists are read.
    QList<TocEntry*> m_children;
    QList<TocEntry*> m_resources;
};
