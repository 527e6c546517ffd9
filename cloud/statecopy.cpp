#include "cloud/statecopy.h"

#include "cloud/cloudlog.h"
#include "foundation/resourcemanager.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QThreadPool>

namespace pgr::cloud {

namespace {

// The one worker of the copies, owned by the application (which waits for it
// when it ends); null without an application.
QThreadPool* copyWriter()
{
    static QPointer<QThreadPool> writer;
    if (!writer && QCoreApplication::instance()) {
        writer = new QThreadPool(QCoreApplication::instance());
        writer->setMaxThreadCount(1);
    }
    return writer;
}

} // namespace

void writeStateCopy(const QJsonObject& root)
{
    QString path;
    try {
        path = ResourceManager().getTmpDir().absoluteFilePath(QStringLiteral("state_downloaded.json"));
    } catch (...) {
        return;
    }
    const auto write = [root, path] {
        // Never read back: written in place, with no sync to disk of its own.
        QFile file(path);
        const QByteArray text = QJsonDocument(root).toJson(QJsonDocument::Indented);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
            qCWarning(lcCloud).noquote() << "the copy of the received state could not be written";
    };
    if (QThreadPool* writer = copyWriter())
        writer->start(write);
    else
        write();
}

void waitForStateCopies()
{
    if (QThreadPool* writer = copyWriter())
        writer->waitForDone();
}

} // namespace pgr::cloud
