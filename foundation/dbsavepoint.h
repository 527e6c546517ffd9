#pragma once

#include <QString>

namespace pgr {

// A named savepoint on the user's database: inside an open transaction it nests,
// outside it starts one (unless it must nest). release() keeps what was written
// (and commits when it started the transaction); rollback() undoes it. A savepoint
// neither released nor rolled back is rolled back when it goes.
//
// On some failures (a full disk, an I/O error) SQLite rolls the whole transaction
// back by itself: every statement after that would run, and commit, on its own.
// holds() tells whether the transaction the savepoint was opened in is still open,
// and release() fails once it is not, so that work done in one transaction never
// ends half-committed.
class DbSavepoint
{
public:
    enum class Nesting { StartsOrNests, NestsOnly };

    explicit DbSavepoint(const QString& name, Nesting nesting = Nesting::StartsOrNests);
    ~DbSavepoint();
    DbSavepoint(const DbSavepoint&) = delete;
    DbSavepoint& operator=(const DbSavepoint&) = delete;

    bool ok() const { return m_open; }
    // Opened, and its transaction still open.
    bool holds() const;
    bool release();
    void rollback();

private:
    bool exec(const QString& statement) const;

    QString m_name;
    bool m_open = false;
};

} // namespace pgr
