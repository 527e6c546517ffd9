/*
 * Serves the sample book from its folder on disk as the publisher's API would: manifest, zip
 * archives, cover, metadata and book list. The constructor reads the manifest, builds one archive
 * for each entry and registers it all with the server and the StandInBooks object. Later changes
 * rebuild an archive from the files on disk plus those in m_added, and pass it on through
 * addArchive(). An archive that needs both kinds of change gets addToArchive() before
 * publishUpdate(), because the update's marker file is not kept in m_added.
 */
#include "tests/support/standinsamplebook.h"

#include "tests/support/samplebookinstall.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryFile>

#include <algorithm>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace pgr::test {

namespace {

QByteArray servedRead(const QString& path)
{
    // A file that cannot be opened reads as empty, the same as one that has no bytes.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A zip of `entries` (name, bytes); empty when it cannot be made.
QByteArray servedZip(const QList<QPair<QString, QByteArray>>& entries)
{
    QTemporaryFile file;
    if (!file.open())
        return {};
    // Opening was needed only to get a unique name. The file stays on disk until the object goes
    // out of scope, so QuaZip can write it by name and servedRead() can read it back.
    file.close();
    QuaZip zip(file.fileName());
    if (!zip.open(QuaZip::mdCreate))
        return {};
    for (const auto& entry : entries) {
        QuaZipFile out(&zip);
        if (!out.open(QIODevice::WriteOnly, QuaZipNewInfo(entry.first)))
            return {};
        out.write(entry.second);
        out.close();
    }
    // Closing writes the central directory, so the bytes may be read only after it.
    zip.close();
    return servedRead(file.fileName());
}

// The files a manifest entry lists, read from the sample book's folder.
QList<QPair<QString, QByteArray>> servedEntryFiles(const QJsonObject& entry)
{
    QList<QPair<QString, QByteArray>> files;
    for (const QJsonValue& file : entry.value(QStringLiteral("resources")).toArray()) {
        const QString path = file.toObject().value(QStringLiteral("path")).toString();
        // The manifest's path serves twice: below the book's folder to find the file, and
        // unchanged as its name in the zip.
        files.append({path, servedRead(SampleBookFacts::source() + QLatin1Char('/') + path)});
    }
    return files;
}

// Where the metadata says the book's cover is, on the API's host.
QString coverPath()
{
    return QStringLiteral("covers/") + SampleBookFacts::isbn() + QStringLiteral(".jpg");
}

} // namespace

ServedSampleBook::ServedSampleBook(StandInServer& server, StandInBooks& books, const QString& base)
    : m_server(server), m_books(books), m_base(base)
{
    const QString isbn = SampleBookFacts::isbn();
    const QString source = SampleBookFacts::source();
    m_books.addFolder(isbn, source);
    m_manifest = servedRead(source + QStringLiteral("/manifest.json"));
    // The manifest is read as "manifest.json" but served as "manifest.log".
    m_books.addFile(isbn, QStringLiteral("manifest.log"), m_manifest);
    const QJsonArray entries =
        QJsonDocument::fromJson(m_manifest).object().value(QStringLiteral("resources")).toArray();
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        addArchive(entry.value(QStringLiteral("path")).toString(), servedZip(servedEntryFiles(entry)));
    }
    listBook();
    // The shelf's cover, from the host the metadata names it on.
    m_server.answer("GET", QLatin1Char('/') + coverPath(),
                    CannedAnswer::raw(servedRead(source + QStringLiteral("/cover.jpg")), "image/jpeg"));
    m_server.answer("GET", m_base + QStringLiteral("metadata"),
                    CannedAnswer::json(QJsonObject{{QStringLiteral("timestamp"), 500},
                                                   {QStringLiteral("books"), QJsonArray{metadataEntry()}}}));
}

QString ServedSampleBook::archiveName(int unitIndex, const QString& kind)
{
    return SampleBookFacts::units().at(unitIndex) + QLatin1Char('/') + kind + QStringLiteral(".zip");
}

QString ServedSampleBook::updateMarker(int unitIndex)
{
    return SampleBookFacts::units().at(unitIndex) + QStringLiteral("/aggiornamento.txt");
}

QByteArray ServedSampleBook::zip(const QList<QPair<QString, QByteArray>>& entries)
{
    return servedZip(entries);
}

QList<QPair<QString, QByteArray>> ServedSampleBook::unzip(const QByteArray& zip)
{
    QTemporaryFile file;
    // A short write counts as a failure. The close() below flushes the bytes, so that QuaZip finds
    // all of them when it opens the file by name.
    if (!file.open() || file.write(zip) != zip.size())
        return {};
    file.close();
    QuaZip archive(file.fileName());
    if (!archive.open(QuaZip::mdUnzip))
        return {};
    QList<QPair<QString, QByteArray>> entries;
    for (bool more = archive.goToFirstFile(); more; more = archive.goToNextFile()) {
        // Declared inside the loop so that its destructor closes the entry before the archive
        // moves to the next one.
        QuaZipFile entry(&archive);
        if (!entry.open(QIODevice::ReadOnly))
            return {};
        entries.append({archive.getCurrentFileName(), entry.readAll()});
    }
    return entries;
}

QByteArray ServedSampleBook::withLyingSize(QByteArray zip, quint32 extra)
{
    // Adds `extra` to the four-byte little-endian number at `at`, and does nothing if that would
    // reach outside the archive. With 1000 extra, 2C 01 00 00 (300) becomes 14 05 00 00 (1300).
    // The sum wraps at 32 bits.
    const auto raise = [&zip, extra](qsizetype at) {
        if (at < 0 || at + 4 > zip.size())
            return;
        quint32 size = 0;
        for (int i = 3; i >= 0; --i)
            size = (size << 8) | quint8(zip.at(at + i));
        size += extra;
        for (int i = 0; i < 4; ++i)
            zip[at + i] = char((size >> (8 * i)) & 0xff);
    };
    // The first local header opens the archive; its uncompressed size is at 22.
    if (zip.startsWith(QByteArray("PK\x03\x04", 4)))
        raise(22);
    // The end record (its last signature) says where the central directory
    // starts; the first entry's uncompressed size is at 24 there.
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    // The offset of the central directory takes bytes 16 to 19 of the end record, hence the 20
    // that must fit. Both copies of the first entry's size are raised alike, so they still agree
    // with each other; the data and the other entries stay as they are.
    if (end >= 0 && end + 20 <= zip.size()) {
        qsizetype central = 0;
        for (int i = 3; i >= 0; --i)
            central = (central << 8) | quint8(zip.at(end + 16 + i));
        // An offset beyond the end gives an empty mid(), which fails the comparison, so nothing is
        // changed at a place that is no directory entry.
        if (zip.mid(central, 4) == QByteArray("PK\x01\x02", 4))
            raise(central + 24);
    }
    return zip;
}

QByteArray ServedSampleBook::archive(const QString& name) const
{
    return m_archives.value(name);
}

void ServedSampleBook::publishUpdate(int unitIndex)
{
    // Only the unit's "base" archive is renewed; other manifest entries keep their date and bytes.
    const QString name = archiveName(unitIndex, QStringLiteral("base"));
    QJsonObject manifest = QJsonDocument::fromJson(m_manifest).object();
    QJsonArray entries = manifest.value(QStringLiteral("resources")).toArray();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QJsonObject entry = entries.at(i).toObject();
        if (entry.value(QStringLiteral("path")).toString() != name)
            continue;
        // Includes what addToArchive() added earlier, so the update does not lose it.
        QList<QPair<QString, QByteArray>> files = archiveFiles(entry);
        files.append({updateMarker(unitIndex), QByteArray("edizione aggiornata")});
        addArchive(name, servedZip(files));
        // A day later than the edition on disk.
        entry.insert(QStringLiteral("last_modified"), entry.value(QStringLiteral("last_modified")).toInteger() + 86400);
        // Qt's JSON classes hand out copies, so the changed entry goes back into the array and the
        // array back into the manifest; without either step the new date would be lost.
        entries.replace(i, entry);
    }
    manifest.insert(QStringLiteral("resources"), entries);
    m_manifest = QJsonDocument(manifest).toJson();
    m_books.addFile(SampleBookFacts::isbn(), QStringLiteral("manifest.log"), m_manifest);
    // Set before listBook(), which reads it to drop the old route and to list revision 2 under
    // timestamp 43 in place of 1 and 42.
    m_updated = true;
    listBook();
}

void ServedSampleBook::addToArchive(const QString& name, const QList<QPair<QString, QByteArray>>& files)
{
    // Recorded first, as archiveFiles() reads m_added during the rebuild. The manifest stays as it
    // is, so neither its file list nor its dates show the addition. A name that no entry has is
    // recorded but builds no archive.
    m_added[name].append(files);
    const QJsonArray entries =
        QJsonDocument::fromJson(m_manifest).object().value(QStringLiteral("resources")).toArray();
    for (const QJsonValue& value : entries) {
        if (value.toObject().value(QStringLiteral("path")).toString() == name)
            addArchive(name, servedZip(archiveFiles(value.toObject())));
    }
}

QList<QPair<QString, QByteArray>> ServedSampleBook::archiveFiles(const QJsonObject& entry) const
{
    const QList<QPair<QString, QByteArray>> added = m_added.value(entry.value(QStringLiteral("path")).toString());
    QList<QPair<QString, QByteArray>> files;
    for (const auto& file : servedEntryFiles(entry)) {
        // An added file takes the place of the one on disk with the same name, so the zip does not
        // hold both.
        const bool replaced =
            std::any_of(added.cbegin(), added.cend(), [&file](const auto& other) { return other.first == file.first; });
        if (!replaced)
            files.append(file);
    }
    return files + added;
}

void ServedSampleBook::addArchive(const QString& name, const QByteArray& bytes)
{
    // Kept here as well so that archive() returns the very bytes handed over for serving.
    m_archives.insert(name, bytes);
    m_books.addFile(SampleBookFacts::isbn(), name, bytes);
}

QJsonObject ServedSampleBook::booksEntry() const
{
    // The two "updated" values are the texts "true" and "false", unlike the real booleans further
    // down.
    return QJsonObject{
        {QStringLiteral("isbn"), SampleBookFacts::isbn()},
        {QStringLiteral("book_revision"), m_updated ? 2 : 1},
        {QStringLiteral("version"), QStringLiteral("3.1")},
        {QStringLiteral("size"), 1048576},
        {QStringLiteral("updated"), m_updated ? QStringLiteral("true") : QStringLiteral("false")},
        {QStringLiteral("plusUpdated"), QStringLiteral("false")},
        {QStringLiteral("plusbook"), QString()},
        {QStringLiteral("format"), QStringLiteral("pagora")},
        {QStringLiteral("relatedIsbns"), QJsonArray{}},
        {QStringLiteral("has_base_small"), false},
        {QStringLiteral("has_edi"), false},
        {QStringLiteral("teacherResources"), false},
        {QStringLiteral("is_preview"), false},
    };
}

QJsonObject ServedSampleBook::metadataEntry()
{
    return QJsonObject{
        {QStringLiteral("isbn"), SampleBookFacts::isbn()},
        {QStringLiteral("publisher"), QStringLiteral("Edizioni Orvessa")},
        {QStringLiteral("author"), QStringLiteral("Anna Rossi, Bruno Bianchi")},
        {QStringLiteral("title"), QStringLiteral("Scienze in pratica")},
        {QStringLiteral("publisherGroup"), QStringLiteral("Orvessa")},
        {QStringLiteral("level"), QStringLiteral("Secondaria di primo grado")},
        {QStringLiteral("cover"), coverPath()},
        {QStringLiteral("topic"), QStringLiteral("Scienze")},
        {QStringLiteral("year"), QStringLiteral("2024")},
        {QStringLiteral("idBookO"), QStringLiteral("S-17")},
        {QStringLiteral("publish_timestamp"), 1725148800},
        {QStringLiteral("publisherID"), 7},
    };
}

void ServedSampleBook::listBook()
{
    // The first listing, made by the constructor, has no earlier route to remove; each one after
    // an update does.
    if (m_updated)
        m_server.removeRoute("GET", m_base + QStringLiteral("books"));
    m_server.answer("GET", m_base + QStringLiteral("books"),
                    CannedAnswer::json(QJsonObject{{QStringLiteral("timestamp"), m_updated ? 43 : 42},
                                                   {QStringLiteral("books"), QJsonArray{booksEntry()}}}));
}

} // namespace pgr::test
