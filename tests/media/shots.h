#pragma once

#include <QDir>
#include <QString>
#include <QWidget>

// With PGR_SCREENSHOTS set, keeps a picture of the widget as it shows, to look at.
inline void mediaShot(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("PGR_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    widget->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}
