#pragma once

#include <QString>
#include <QStringList>

// One entry of the media navigator: a medium of the book with its title, kind,
// tags and file. A plain value, filled by the book description readers and
// turned by the navigator (right bar) into its map keys "title", "type", "tags"
// and "filePath".
struct MediaNavigatorItem
{
    QString title;
    QString type;
    QStringList tags;
    QString filePath;
};
