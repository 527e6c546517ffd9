#pragma once

#include "catalog/unit.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// What one reading screen asks of the main window: missing archives to download,
// audio for the floating player, the clip confirmation. The screen makes one and
// hands it to the parts that ask (its page view, its content stack), which send
// their requests on it instead of through every parent; the main window connects
// to it once per screen.
class ReadingRequests : public QObject
{
    Q_OBJECT

public:
    explicit ReadingRequests(QObject* parent = nullptr);
    ~ReadingRequests() override;

Q_SIGNALS:
    // Files or archives of `unit` are not on disk; `skipAsk` when they were missing
    // again right after a download (the download then starts without asking);
    // `suffixes` the file endings to look for.
    void resource404NotFound(QList<QString> names, pgr::Unit unit, bool skipAsk, QStringList suffixes);
    // Play an audio file (path, the name of the asking part, the audio's facts).
    void openAudioRequested(QString path, QString name, QVariantMap info);
    // A clip was taken: the confirmation plays.
    void performClipAnimation();
};
