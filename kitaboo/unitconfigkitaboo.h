#pragma once

#include "catalog/unit.h"
#include "catalog/volume.h"
#include "content/docstructure.h"

#include <QDomDocument>
#include <QObject>
#include <QPair>
#include <QString>

// The unit configuration of a Kitaboo book, answered from the package's
// "OPS/book_toc.xml" (a package has no per-unit configuration): which unit and
// page a page file belongs to, the thumbnails of pages, a unit's page structure.
// Short-lived: built for one book, opened, asked and dropped.
class UnitConfigKitaboo : public QObject
{
    Q_OBJECT

public:
    explicit UnitConfigKitaboo(const QString& isbn);
    explicit UnitConfigKitaboo(const pgr::Volume& volume);

    // Reads book_toc.xml of the book in the current user's folder; false (and the
    // document kept as it was) when it cannot be opened.
    bool openVolume();
    // The unit pgrid and the page pgrid of the page file `src`, read from the file
    // on disk now; each empty when not found.
    QPair<QString, QString> findPage(QString src);
    // The thumbnails of two pages, as "OPS/<thumbsrc>" relative to the book folder;
    // each empty when its pgrid names no page.
    QPair<QString, QString> getThumbnailPath(QString firstPgrid, QString secondPgrid);
    pgr::DocStructure getDocStructure(pgr::Unit unit);
    // A Kitaboo unit's base contents come with the package: always true.
    static bool isPresent(const pgr::Unit& unit);

private:
    QString m_isbn;
    QString m_bookTocPath;
    QDomDocument m_bookToc;
};
