#include "foundation/folderaside.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace pgr {

FolderAside::FolderAside(const QString& path, const QString& tag)
    : m_path(path),
      m_aside(path + QLatin1Char('.') + tag + QLatin1Char('-') + QString::number(QDateTime::currentMSecsSinceEpoch())),
      m_existed(QFileInfo::exists(path))
{
    m_moved = m_existed && !QFileInfo::exists(m_aside) && QDir().rename(m_path, m_aside);
}

bool FolderAside::ok() const
{
    return !QFileInfo::exists(m_path);
}

void FolderAside::commit()
{
    if (m_moved)
        QDir(m_aside).removeRecursively();
    m_moved = false;
}

void FolderAside::restore()
{
    // Only what the operation made is removed: a folder that could not be set
    // aside is still the user's own.
    if (m_moved || !m_existed)
        QDir(m_path).removeRecursively();
    if (m_moved)
        QDir().rename(m_aside, m_path);
    m_moved = false;
}

} // namespace pgr
