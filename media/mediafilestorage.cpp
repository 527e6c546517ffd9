#include "media/mediafilestorage.h"

#include <QFile>

MediaFileStorage::MediaFileStorage(QObject* parent) : QObject(parent) {}

MediaFileStorage::~MediaFileStorage()
{
    for (const QUrl& copy : std::as_const(m_copies))
        QFile::remove(copy.toLocalFile());
}
