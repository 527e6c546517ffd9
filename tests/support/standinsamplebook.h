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
    // The archive `name` ("<unit pgrid>/base.zip") holds `files` (name relative to
    // the book folder, bytes) beside the entries the manifest lists, instead of
    // those of the same name: a unit whose pages link more than the sample's.
    void addToArchive(const QString& name, const QList<QPair<QString, QByteArray>>& files);

    // A zip of `entries` (name, bytes), as the served archives are made.
    static QByteArray zip(const QList<QPair<QString, QByteArray>>& entries);
    // The entries of a zip (name, bytes), in their order; empty when it cannot be read.
    static QList<QPair<QString, QByteArray>> unzip(const QByteArray& zip);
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
    // The files of the manifest's entry `name`, with those added to it.
    QList<QPair<QString, QByteArray>> archiveFiles(const QJsonObject& entry) const;

    StandInServer& m_server;
    StandInBooks& m_books;
    QString m_base;
    QByteArray m_manifest;
    QHash<QString, QByteArray> m_archives;
    QHash<QString, QList<QPair<QString, QByteArray>>> m_added;
    bool m_updated = false;
};

} // namespace pgr::test
