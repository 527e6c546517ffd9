#pragma once

#include "catalog/unit.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

class Chapter;

// Display title, caption and pgrid of a unit, carried by analytics events.
class ChapterEventInfo
{
public:
    ChapterEventInfo() = default;
    ChapterEventInfo(QString displayTitle, QString caption, QString pgrid)
        : m_displayTitle(std::move(displayTitle)), m_caption(std::move(caption)), m_pgrid(std::move(pgrid))
    {
    }

    QString getChapterDisplayTitle() const { return m_displayTitle; }
    QString getChapterCaption() const { return m_caption; }
    QString getChapterPgrId() const { return m_pgrid; }

    // The unit's display title as stored (no fallback to the title), caption, pgrid.
    static ChapterEventInfo createEventInfoFromUnit(pgr::Unit unit);

private:
    QString m_displayTitle;
    QString m_caption;
    QString m_pgrid;
};

Q_DECLARE_METATYPE(ChapterEventInfo)

// Consecutive chapters of a book that share a chapter-group title.
class ChapterGroup : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> chapterList READ getChaptersFromGroup NOTIFY chapterListChanged)
    Q_PROPERTY(QString groupTitle READ getGroupTitle NOTIFY groupTitleChanged)

public:
    ChapterGroup(QString title, QObject* parent);

    void addChapterToGroup(Chapter* chapter);
    QList<QObject*> getChaptersFromGroup() const;
    QString getGroupTitle() const { return m_title; }

Q_SIGNALS:
    void chapterListChanged();
    void groupTitleChanged();

private:
    QString m_title;
    QList<Chapter*> m_chapters;
};
