#pragma once

#include "catalog/unit.h"
#include "catalog/volume.h"

#include <QString>

namespace pgr::test {

// The hand-written sample book of tests/data/content/sample, installed into
// the open user's folder with its catalogue records.
struct SampleBook
{
    static QString isbn() { return QStringLiteral("9788800000017"); }
    static QString unitA() { return QStringLiteral("6f1c2a4e-0b7d-4c1e-9a51-3d2f8e7b1a01"); }
    static QString unitB() { return QStringLiteral("6f1c2a4e-0b7d-4c1e-9a51-3d2f8e7b1a02"); }
    static QString unitC() { return QStringLiteral("6f1c2a4e-0b7d-4c1e-9a51-3d2f8e7b1a03"); }

    // Copies the files and stores a volume of the given format version with the
    // units A and B (named u01, u02). False when anything failed.
    bool install(double version = 3.1, const QString& book = QStringLiteral("1234"));

    // The book folder and a unit folder, absolute.
    QString folder() const;
    QString unitFolder(const QString& pgrid) const;
    // Writes (or overwrites) a file below the book folder, creating its folders.
    bool write(const QString& relative, const QByteArray& content = QByteArray()) const;

    Volume volume;
    Unit a;
    Unit b;
};

} // namespace pgr::test
