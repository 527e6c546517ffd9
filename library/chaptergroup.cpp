/*
 * Gathers chapters under one title in the order they are added, and copies a unit's texts into an
 * event value.
 */
#include "library/chaptergroup.h"

#include "library/chapter.h"

ChapterEventInfo ChapterEventInfo::createEventInfoFromUnit(pgr::Unit unit)
{
    return ChapterEventInfo(unit.getDisplayTitle(), unit.getCaption(), unit.getPgrid());
}

ChapterGroup::ChapterGroup(QString title, QObject* parent) : QObject(parent), m_title(std::move(title)) {}

void ChapterGroup::addChapterToGroup(Chapter* chapter)
{
    // Only the pointer is stored; the chapter's parent is left unchanged.
    m_chapters.append(chapter);
}

QList<QObject*> ChapterGroup::getChaptersFromGroup() const
{
    QList<QObject*> list;
    for (Chapter* c : m_chapters)
        list.append(c);
    return list;
}
