#pragma once

// The sample book (samplebookinstall.h) as the publisher's services offer it to
// a signed-in user: listed in the user's books and in the metadata, its
// description files, cover and thumbnails served as they are, "manifest.log" as
// the book's manifest, and one archive per manifest entry holding that entry's
// files (a unit's "base.zip" and "audio.zip", the glossary's archive).
//
//     StandInServer api;
//     installApiRoutes(api);
//     StandInBooks books(api);
//     ServedSampleBook served(api, books);        // the book listed and served
//     books.cut(SampleBookFacts::isbn(), ServedSampleBook::archiveName(0, "base"), 1000);
//     served.publishUpdate(0);                    // a new "base.zip" of unit 1

#include "tests/support/standinbooks.h"
#include "tests/support/standinserver.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

namespace pgr::test {

class ServedSampleBook
{
public:
    // Lists the book in "books" and "metadata" of `server` (below `base`) and
    // adds its files to `books`.
    ServedSampleBook(StandInServer& server, StandInBooks& books, const QString& base = QStringLiteral("/api/v5/"));

    // "<unit pgrid>/<kind>.zip" of the unit at `unitIndex` (book order).
    static QString archiveName(int unitIndex, const QString& kind);
    // The file the update of publishUpdate() adds to the unit's pages, relative
    // to the book folder (its text: "edizione aggiornata").
    static QString updateMarker(int unitIndex);
    // The archive's bytes as served now.
    QByteArray archive(const QString& name) const;

    // A new edition of the unit's pages: its "base.zip" holds one more file
    // (updateMarker()), the manifest dates the archive later and the user's books
    // say the book was updated.
    void publishUpdate(int unitIndex);

    // A zip of `entries` (name, bytes), as the served archives are made.
    static QByteArray zip(const QList<QPair<QString, QByteArray>>& entries);
    // `zip` with its first entry's stored size raised by `extra` bytes, in its
    // local header and in the central directory alike (a checksum cannot
    // notice an entry whose data ends before its size says).
    static QByteArray withLyingSize(QByteArray zip, quint32 extra);

    // The entries of "books" and "metadata" for the book.
    QJsonObject booksEntry() const;
    static QJsonObject metadataEntry();

private:
    void listBook();
    void addArchive(const QString& name, const QByteArray& bytes);

    StandInServer& m_server;
    StandInBooks& m_books;
    QString m_base;
    QByteArray m_manifest;
    QHash<QString, QByteArray> m_archives;
    bool m_updated = false;
};

} // namespace pgr::test
