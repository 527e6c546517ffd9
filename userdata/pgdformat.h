#pragma once

#include <QDataStream>
#include <QString>
#include <QVariantMap>

#include <functional>

class QIODevice;

// The user-data export file (".pgd"): one QVariantMap written with Qt's data
// stream at Qt 5.12's stream version, holding every kind of the user's own work
// with the pictures of clips and concept maps as raw bytes.
class pgdFormat
{
public:
    // The caller opens the device (write-only to export, read-only to import),
    // keeps it and closes it afterwards.
    explicit pgdFormat(QIODevice* device);

    // Writes the whole file; false when the stream reports an error.
    bool writeAll();
    // Replaces the user's data with the file's. The whole file is read and
    // checked first; a file that is empty, truncated or not an export leaves
    // every table and folder as it was. The records are wiped and restored in one
    // transaction. False when nothing was changed because of an error.
    bool readAll();

    // Exports into `path` through a save file: an earlier file there survives a
    // failed export. False on any error.
    static bool exportToFile(const QString& path);

    // The content of an export of the current user's data.
    static QVariantMap collect();

    // Why the last readAll() or writeAll() failed.
    QString errorString() const { return m_error; }
    // The last readAll() took the file, but the user's data could not be written (a
    // full disk, a database that refuses writes): the file itself is sound.
    bool notRestored() const { return m_notRestored; }

    // The legend buttons are restyled after an import by the legends side,
    // which installs this callback (argument: the legend id).
    using LegendRestyler = std::function<void(int legendId)>;
    static void setLegendRestyler(LegendRestyler restyler);

    // The steps of an import that tests stop a process at.
    enum class Step { FoldersSetAside, PicturesWritten, Committed };
    using StepWatcher = std::function<void(Step)>;
    static void setStepWatcher(StepWatcher watcher);

    // The stream version of the file: Qt 5.12's, which the older program used.
    static constexpr int streamVersion = QDataStream::Qt_5_12;

private:
    QDataStream m_stream;
    QString m_error;
    bool m_notRestored = false;
};
