/*
 * Serves book files from memory and makes chosen ones fail, stall or come slowly. One route takes
 * the ISBN and name out of the request path, and answerFor() turns that file's record into an
 * answer. The methods a test calls mostly just edit the record, so they act on the next request,
 * not on one already answered. A file has one mode at a time: a later switch replaces the earlier
 * one.
 */
#include "tests/support/standinbooks.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace pgr::test {

StandInBooks::StandInBooks(StandInServer& server, const QString& base) : m_server(server), m_base(base)
{
    // The handler holds `this`, so requests for book files may arrive only while this object
    // lives.
    m_server.route("GET", m_base + QStringLiteral("books/*/resource/**"), [this](const RecordedRequest& request) {
        // "<base>books/<isbn>/resource/<name>", decoded.
        const QString rest = request.path.mid(m_base.size() + QStringLiteral("books/").size());
        // "978/resource/u1/base.zip" gives section 0, "978", and everything from section 2 on,
        // "u1/base.zip", with its slashes kept.
        const QString isbn = rest.section(QLatin1Char('/'), 0, 0);
        const QString name = rest.section(QLatin1Char('/'), 2);
        return answerFor(key(isbn, name));
    });
}

CannedAnswer StandInBooks::answerFor(const QString& fileKey)
{
    // operator[] creates a record for a file no test added, so its requests are counted too;
    // `known` stays false and leads to the 404 below.
    File& file = m_files[fileKey];
    ++file.requests;
    switch (file.mode) {
    case Mode::RefuseOnce:
        // Back to Plain before answering, which is what limits the refusal to one request; CutOnce
        // and HoldOnce do the same.
        file.mode = Mode::Plain;
        return CannedAnswer::empty(file.status);
    case Mode::Fail:
        return CannedAnswer::empty(file.status);
    case Mode::Stall:
        // Sends the beginning but announces the full size: with 1000 bytes and sentBytes 300, the
        // client gets 300 and waits for 700 more.
        return CannedAnswer::stalled(file.bytes.left(file.sentBytes), file.bytes.size());
    case Mode::Cut:
        return CannedAnswer::truncated(file.bytes.left(file.sentBytes), file.bytes.size());
    case Mode::CutOnce:
        file.mode = Mode::Plain;
        return CannedAnswer::truncated(file.bytes.left(file.sentBytes), file.bytes.size());
    case Mode::WithoutLength:
        return CannedAnswer::withoutLength(file.bytes, "application/octet-stream");
    case Mode::HoldOnce:
        file.mode = Mode::Plain;
        return CannedAnswer::held();
    case Mode::Trickle:
        return CannedAnswer::trickled(file.bytes, file.pieces, file.intervalMs);
    case Mode::Pace:
        return CannedAnswer::paced(file.bytes, file.intervalMs);
    case Mode::Plain:
        break;
    }
    // Reached in Plain mode only, so a switch also works on a file that was never added.
    if (!file.known)
        return CannedAnswer::json(QJsonObject(), 404);
    return CannedAnswer::raw(file.bytes);
}

void StandInBooks::addFile(const QString& isbn, const QString& name, const QByteArray& bytes)
{
    // Mode and request count survive new bytes, so a switch may be set before or after the file is
    // added.
    File& file = m_files[key(isbn, name)];
    file.bytes = bytes;
    file.known = true;
}

void StandInBooks::addFolder(const QString& isbn, const QString& folder)
{
    // QDir::Hidden is needed for names that start with a dot, which the iterator would otherwise
    // pass over.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            addFile(isbn, QDir(folder).relativeFilePath(path), file.readAll());
    }
}

void StandInBooks::removeFile(const QString& isbn, const QString& name)
{
    // The record stays, and with it the request count and any switch.
    File& file = m_files[key(isbn, name)];
    file.known = false;
    file.bytes.clear();
}

void StandInBooks::refuseOnce(const QString& isbn, const QString& name, int status)
{
    File& file = m_files[key(isbn, name)];
    file.mode = Mode::RefuseOnce;
    file.status = status;
}

void StandInBooks::fail(const QString& isbn, const QString& name, int status)
{
    File& file = m_files[key(isbn, name)];
    file.mode = Mode::Fail;
    file.status = status;
}

void StandInBooks::stall(const QString& isbn, const QString& name, qint64 sentBytes)
{
    File& file = m_files[key(isbn, name)];
    file.mode = Mode::Stall;
    file.sentBytes = sentBytes;
}

void StandInBooks::cut(const QString& isbn, const QString& name, qint64 sentBytes)
{
    File& file = m_files[key(isbn, name)];
    file.mode = Mode::Cut;
    file.sentBytes = sentBytes;
}

void StandInBooks::cutOnce(const QString& isbn, const QString& name, qint64 sentBytes)
{
    File& file = m_files[key(isbn, name)];
    file.mode = Mode::CutOnce;
    file.sentBytes = sentBytes;
}

void StandInBooks::holdOnce(const QString& isbn, const QString& name)
{
    m_files[key(isbn, name)].mode = Mode::HoldOnce;
}

void StandInBooks::releaseHeld(const QString& isbn, const QString& name)
{
    const File& file = m_files[key(isbn, name)];
    // The body is built now, so bytes changed while the request was held are the ones sent. The
    // ISBN and name choose only this body, not which held request receives it.
    m_server.releaseHeld(file.known ? CannedAnswer::raw(file.bytes) : CannedAnswer::json(QJsonObject(), 404), 1);
}

void StandInBooks::trickle(const QString& isbn, const QString& name, int pieces, int intervalMs)
{
    File& file = m_files[key(isbn, name)];
    file.mode = Mode::Trickle;
    file.pieces = pieces;
    file.intervalMs = intervalMs;
}

void StandInBooks::pace(const QString& isbn, const QString& name, int intervalMs)
{
    File& file = m_files[key(isbn, name)];
    file.mode = Mode::Pace;
    file.intervalMs = intervalMs;
}

void StandInBooks::releasePaced()
{
    // Takes no file, and leaves the mode at Pace: the next request of a paced file is slow again
    // until clearSwitches().
    m_server.releasePaced();
}

void StandInBooks::withoutLength(const QString& isbn, const QString& name)
{
    m_files[key(isbn, name)].mode = Mode::WithoutLength;
}

void StandInBooks::clearSwitches(const QString& isbn, const QString& name)
{
    m_files[key(isbn, name)].mode = Mode::Plain;
}

int StandInBooks::requestCount(const QString& isbn, const QString& name) const
{
    // value() adds no record, unlike operator[]; a file never asked for nor added gives 0.
    return m_files.value(key(isbn, name)).requests;
}

QString StandInBooks::resourcePath(const QString& isbn, const QString& name) const
{
    return m_base + QStringLiteral("books/") + isbn + QStringLiteral("/resource/") + name;
}

} // namespace pgr::test
