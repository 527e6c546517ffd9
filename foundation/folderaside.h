#pragma once

#include <QString>

namespace pgr {

// A folder set aside while an operation replaces what it holds (an import, the
// load of a cloud state), so that a failed operation can put it back: built, it
// renames the folder to "<path>.<tag>-<time>"; commit() then drops the old
// content, restore() removes what the operation wrote and renames it back.
// Neither is called by the destructor: the caller decides.
class FolderAside
{
public:
    // The aside name is new every time: a folder left by an operation that was cut
    // short may hold the user's only copy and is never deleted here.
    FolderAside(const QString& path, const QString& tag);

    // The folder is out of the way (or was not there): the operation may start.
    bool ok() const;
    void commit();
    void restore();

    QString asidePath() const { return m_aside; }

private:
    QString m_path;
    QString m_aside;
    bool m_existed = false;
    bool m_moved = false;
};

} // namespace pgr
