#pragma once

#include "content/booksource.h"

class Chapter;
class Library;

// What the description readers ask of the books, answered by the library's book and
// chapter objects. A chapter keeps its unit's configuration parsed, so the page items,
// indexes and tables of contents do not read a unit's "config.xml" again for every
// asset they look up; Kitaboo books answer through their chapters as the views see them.
// Start-up installs the one of the process-wide library (BookSource::install).
class LibraryBookSource : public pgr::BookSource
{
public:
    explicit LibraryBookSource(Library* library) : m_library(library) {}

    bool hasBook(const QString& isbn) override;
    QDir bookDirectory(const QString& isbn) override;
    QString bookIsbn(int volumeId) override;
    pgr::Unit chapterUnit(const QString& isbn, const QString& unitPgrid) override;
    pgr::Unit chapterUnit(const QString& isbn, int unitId) override;
    QList<pgr::ChapterResource> chapterResources(const pgr::Unit& unit) override;
    bool chapterReady(const pgr::Unit& unit) override;
    QList<QVariant> findResource(const pgr::Unit& unit, const QString& kind) override;
    QPair<QString, QString> assetAbsolutePath(const pgr::Unit& unit, const QString& name) override;
    QPair<QString, QString> assetAbsolutePathWithSuffix(const pgr::Unit& unit, const QString& name,
                                                        const QList<QString>& suffixes) override;
    QString toggleForPage(const pgr::Unit& unit, const pgr::PageInfo& page, const QString& boxId) override;

private:
    // The chapter of the unit in the library's book of the unit's ISBN, or null.
    Chapter* chapter(const pgr::Unit& unit) const;
    // The same, with its unit configuration read (the asset lookups use its files map as
    // it stands).
    Chapter* openedChapter(const pgr::Unit& unit) const;

    Library* m_library; // owns this source
};
