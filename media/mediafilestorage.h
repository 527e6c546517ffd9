#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

// The store of the temporary copies of media files that the players play; it
// starts empty and touches no file until a copy is asked for.
class MediaFileStorage : public QObject
{
    Q_OBJECT

public:
    explicit MediaFileStorage(QObject* parent = nullptr);
    ~MediaFileStorage() override;

    // Source path to the local URL of its copy.
    const QHash<QString, QUrl>& copies() const { return m_copies; }

private:
    QHash<QString, QUrl> m_copies;
};
