#pragma once

#include <QString>

namespace pgr::cloud {

// The loads' savepoints are pgr::DbSavepoint (foundation/dbsavepoint.h).

// While one is alive, SQLite keeps the journals of nested savepoints of the
// user's database in memory instead of in temporary files. A load opens a
// savepoint per unit inside the one of the whole document, and each would
// otherwise write every page it changes to a temporary file first; the journal
// of a unit goes when the unit is released, so memory holds about the pages one
// unit changes. Nothing stored changes. Made before the load's transaction
// opens; the setting before it comes back when it goes.
class MemoryJournals
{
public:
    MemoryJournals();
    ~MemoryJournals();
    MemoryJournals(const MemoryJournals&) = delete;
    MemoryJournals& operator=(const MemoryJournals&) = delete;

private:
    // The earlier "temp_store" setting (0 to 2); -1 when it was left alone.
    int m_previous = -1;
};

} // namespace pgr::cloud
