#pragma once

#include "catalog/unit.h"
#include "catalog/volume.h"

#include <QDomElement>

// Brings one unit of a book that moved on from format version 2 up to the current
// records: the unit and its resource records are rebuilt from the book's
// "volume.xml", then the sizes of the volume's resources from "manifest.json".
class V2Migrator
{
public:
    explicit V2Migrator(pgr::Unit unit) : m_unit(std::move(unit)) {}

    // The flag (true from the chapters screen, false from the unit downloads)
    // changes nothing: the unit's pending mark is cleared before its resources
    // are written, so the rule it would select never applies.
    void migrate(bool fromChapters);
    void migrateResources(QDomElement unitElement, bool fromChapters);

private:
    pgr::Unit m_unit;
    pgr::Volume m_volume;
};
