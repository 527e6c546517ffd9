#pragma once

#include <QString>

namespace pgr::cloud {

// A named savepoint on the user's database: inside an open transaction it nests,
// outside it starts one. release() keeps what was written (and commits when it
// started the transaction); rollback() undoes it. A savepoint neither released
// nor rolled back is rolled back when it goes.
class Savepoint
{
public:
    explicit Savepoint(const QString& name);
    ~Savepoint();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;

    bool ok() const { return m_open; }
    bool release();
    void rollback();

private:
    bool exec(const QString& statement) const;

    QString m_name;
    bool m_open = false;
};

} // namespace pgr::cloud
