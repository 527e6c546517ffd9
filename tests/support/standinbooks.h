#pragma once

// The files of books on the publisher's content service for the stand-in
// server: what "books/<isbn>/resource/<name>" answers. A test adds the files
// (bytes, or a fixture folder below tests/data) and switches for the failures a
// download must survive: a refusal the first time, an error status, a body
// stalled or cut midway, a body sent slowly, a body without Content-Length, an
// answer held back until the test releases it.
//
//     StandInServer api;
//     StandInBooks books(api);
//     books.addFile("978...", "u1/base.zip", zipBytes);
//     books.refuseOnce("978...", "u1/base.zip");      // 403, then the file
//     QCOMPARE(books.requestCount("978...", "u1/base.zip"), 2);
//
// A file no test added answers 404.

#include "tests/support/standinserver.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace pgr::test {

class StandInBooks
{
public:
    // Answers below `base` ("/api/v5/") of `server`, which must outlive this object.
    explicit StandInBooks(StandInServer& server, const QString& base = QStringLiteral("/api/v5/"));

    void addFile(const QString& isbn, const QString& name, const QByteArray& bytes);
    // Every file below `folder`, named by its path relative to it.
    void addFolder(const QString& isbn, const QString& folder);
    void removeFile(const QString& isbn, const QString& name);

    // The next request of the file answers `status` (403, 405 ...), later ones the file.
    void refuseOnce(const QString& isbn, const QString& name, int status = 403);
    // Every request of the file answers `status` with an empty body.
    void fail(const QString& isbn, const QString& name, int status);
    // The file announces its whole length, sends its first `sentBytes` and then
    // stalls (the connection stays open) or is cut (the connection closes).
    void stall(const QString& isbn, const QString& name, qint64 sentBytes);
    void cut(const QString& isbn, const QString& name, qint64 sentBytes);
    // The next request of the file is cut so (the connection closes midway), later
    // ones get the whole file: a transfer that breaks once.
    void cutOnce(const QString& isbn, const QString& name, qint64 sentBytes);
    // The next request of the file gets no answer until releaseHeld() (later ones
    // the file): the answer a test keeps back while something else happens.
    void holdOnce(const QString& isbn, const QString& name);
    // Answers the held request of the file with the file (the server's first held
    // request: hold one at a time).
    void releaseHeld(const QString& isbn, const QString& name);
    // The file comes whole but slowly: in `pieces`, one every `intervalMs` (a
    // server that keeps sending while a download takes its time).
    void trickle(const QString& isbn, const QString& name, int pieces, int intervalMs);
    // The file comes a byte every `intervalMs`, for as long as the test needs, until
    // releasePaced() sends the rest (a download that lasts while something else happens).
    void pace(const QString& isbn, const QString& name, int intervalMs);
    void releasePaced();
    // The file comes without Content-Length, ended by closing the connection.
    void withoutLength(const QString& isbn, const QString& name);
    // Back to the plain answer.
    void clearSwitches(const QString& isbn, const QString& name);

    // Requests received for the file (whatever they were answered).
    int requestCount(const QString& isbn, const QString& name) const;
    QString resourcePath(const QString& isbn, const QString& name) const;

private:
    enum class Mode { Plain, RefuseOnce, Fail, Stall, Cut, CutOnce, WithoutLength, HoldOnce, Trickle, Pace };
    struct File
    {
        QByteArray bytes;
        bool known = false;
        Mode mode = Mode::Plain;
        int status = 200;
        qint64 sentBytes = 0;
        int pieces = 1;
        int intervalMs = 0;
        int requests = 0;
    };
    CannedAnswer answerFor(const QString& key);
    static QString key(const QString& isbn, const QString& name) { return isbn + QLatin1Char('\n') + name; }

    StandInServer& m_server;
    QString m_base;
    QHash<QString, File> m_files;
};

} // namespace pgr::test
