#pragma once

#include "catalog/unit.h"
#include "content/pageinfo.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

namespace pgr {

// One downloadable resource of a chapter as the table of contents of an old
// spine lists it.
struct ChapterResource
{
    QString name;
    QString title;
    QString archiveFileName;
    QFileInfo archiveAbsolutePath;
};

// What the description readers ask of the books the program holds: the book
// and chapter behind an ISBN or a unit, a chapter's resources and the assets
// of its unit. The library installs its own source (answering from its book
// and chapter objects) with install(); until then, and in tests, the
// catalogue source answers from the catalogue records and the unit
// configuration files.
class BookSource
{
public:
    virtual ~BookSource() = default;

    // Whether the book with that ISBN is held; its folder.
    virtual bool hasBook(const QString& isbn) = 0;
    virtual QDir bookDirectory(const QString& isbn) = 0;
    // The ISBN of the held book of that volume record; empty when none.
    virtual QString bookIsbn(int volumeId) = 0;
    // The unit record of the book's chapter with that pgrid (or record id); a
    // unit with id -1 when the book holds no such chapter.
    virtual Unit chapterUnit(const QString& isbn, const QString& unitPgrid) = 0;
    virtual Unit chapterUnit(const QString& isbn, int unitId) = 0;
    // The chapter's resources in unit order.
    virtual QList<ChapterResource> chapterResources(const Unit& unit) = 0;
    // The unit can be opened (its base contents are downloaded).
    virtual bool chapterReady(const Unit& unit) = 0;
    // The resources panel's entries for the chapter's resources of a kind.
    virtual QList<QVariant> findResource(const Unit& unit, const QString& kind) = 0;
    // Asset lookups through the unit configuration: (absolute path, suffix).
    virtual QPair<QString, QString> assetAbsolutePath(const Unit& unit, const QString& name) = 0;
    virtual QPair<QString, QString> assetAbsolutePathWithSuffix(const Unit& unit, const QString& name,
                                                                const QList<QString>& suffixes) = 0;
    // The pgrid of the page's toggle that lists the box; empty when none.
    virtual QString toggleForPage(const Unit& unit, const PageInfo& page, const QString& boxId) = 0;

    // The installed source, or the catalogue source.
    static BookSource* get();
    // Installs a source (not owned); nullptr returns to the catalogue source.
    static void install(BookSource* source);
};

// Answers from the catalogue records of the current user's database and the
// unit configuration files.
class CatalogueBookSource : public BookSource
{
public:
    bool hasBook(const QString& isbn) override;
    QDir bookDirectory(const QString& isbn) override;
    QString bookIsbn(int volumeId) override;
    Unit chapterUnit(const QString& isbn, const QString& unitPgrid) override;
    Unit chapterUnit(const QString& isbn, int unitId) override;
    QList<ChapterResource> chapterResources(const Unit& unit) override;
    bool chapterReady(const Unit& unit) override;
    QList<QVariant> findResource(const Unit& unit, const QString& kind) override;
    QPair<QString, QString> assetAbsolutePath(const Unit& unit, const QString& name) override;
    QPair<QString, QString> assetAbsolutePathWithSuffix(const Unit& unit, const QString& name,
                                                        const QList<QString>& suffixes) override;
    QString toggleForPage(const Unit& unit, const PageInfo& page, const QString& boxId) override;
};

} // namespace pgr
