// Book metadata: fetched since the last time stamp, kept in two tables keyed by
// ISBN and mirrored in "metadata.json" of the working folder.
#include "account/accountlog.h"
#include "account/apiv5manager.h"

#include "foundation/resourcemanager.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace {

// Serves both the cache file and metadataEntry(). The names match those parseMetadataEntry()
// reads, so a cached book goes through the same parser as a downloaded one; cover2x is left out
// because it is derived again there.
QJsonObject metadataToJson(const ApiV5Manager::MetadataInfo& info)
{
    return QJsonObject{
        {QStringLiteral("author"), info.author},
        {QStringLiteral("cover"), info.cover},
        {QStringLiteral("idBookO"), info.idBookO},
        {QStringLiteral("isbn"), info.isbn},
        {QStringLiteral("level"), info.level},
        {QStringLiteral("publish_timestamp"), info.publishTimestamp},
        {QStringLiteral("publisher"), info.publisher},
        {QStringLiteral("publisherGroup"), info.publisherGroup},
        {QStringLiteral("publisherID"), info.publisherID},
        {QStringLiteral("title"), info.title},
        {QStringLiteral("topic"), info.topic},
        {QStringLiteral("year"), info.year},
    };
}

} // namespace

QString ApiV5Manager::metadataCachePath()
{
    return pgr::ResourceManager().getPagoraWorkingDir(false).absolutePath() + QStringLiteral("/metadata.json");
}

void ApiV5Manager::downloadMetadata()
{
    qCInfo(lcAccount) << "Start downloading metadata: " << m_metadataTimestamp;
    startTiming(Family::Metadata, QStringLiteral("api/v5/metadata/ timer"));
    // A failure comes back through networkRequestFinished as metadataError.
    send("GET", generateRequest(QStringLiteral("metadata"), false, m_metadataTimestamp));
}

void ApiV5Manager::parseMetadata(const QVariantMap& map)
{
    // m_lastMetadata holds just the books of this answer, m_metadata those gathered so far; a book
    // sent again replaces its earlier entry.
    m_lastMetadata.clear();
    // The next downloadMetadata() asks from this stamp; an answer without one sets it to 0.
    m_metadataTimestamp = map.value(QStringLiteral("timestamp")).toInt();
    const QVariantList books = map.value(QStringLiteral("books")).toList();
    if (!books.isEmpty()) {
        for (const QVariant& element : books) {
            const QVariantMap entry = element.toMap();
            const MetadataInfo info = parseMetadataEntry(entry);
            const QString isbn = entry.value(QStringLiteral("isbn")).toString();
            m_metadata.insert(isbn, info);
            m_lastMetadata.insert(isbn, info);
        }
        // An answer without books leaves the file and the stamp in it alone; the later stamp is
        // then held in memory only.
        writeMetadataToFile();
    }
    Q_EMIT metadataChanged();
}

ApiV5Manager::MetadataInfo ApiV5Manager::parseMetadataEntry(const QVariantMap& map)
{
    MetadataInfo info;
    info.isbn = map.value(QStringLiteral("isbn")).toString();
    info.publisher = map.value(QStringLiteral("publisher")).toString();
    info.author = map.value(QStringLiteral("author")).toString();
    info.title = map.value(QStringLiteral("title")).toString();
    info.publisherGroup = map.value(QStringLiteral("publisherGroup")).toString();
    info.level = map.value(QStringLiteral("level")).toString();
    info.cover = map.value(QStringLiteral("cover")).toString();
    info.cover2x =
        info.cover.split(QStringLiteral(".png"), Qt::KeepEmptyParts, Qt::CaseSensitive).join(QStringLiteral("@2x.png"));
    info.topic = map.value(QStringLiteral("topic")).toString();
    info.year = map.value(QStringLiteral("year")).toString();
    info.idBookO = map.value(QStringLiteral("idBookO")).toString();
    info.publisherID = map.value(QStringLiteral("publisherID")).toInt();
    info.publishTimestamp = map.value(QStringLiteral("publish_timestamp")).toInt();
    return info;
}

void ApiV5Manager::writeMetadataToFile()
{
    // The whole table is written, not just the latest answer, since the file is replaced as one.
    QJsonArray books;
    for (const MetadataInfo& info : std::as_const(m_metadata))
        books.append(metadataToJson(info));
    const QJsonObject root{{QStringLiteral("books"), books}, {QStringLiteral("timestamp"), m_metadataTimestamp}};
    // Written aside and renamed over the old file: a full disk or a read-only
    // folder leaves the previous cache whole.
    const QString path = metadataCachePath();
    const QByteArray data = QJsonDocument(root).toJson(QJsonDocument::Indented);
    QSaveFile file(path);
    // Unbuffered, so that a short write (the disk filled up) shows in write()'s
    // count: a buffered one would be flushed short by commit() without a word.
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (written && file.write(data) != data.size()) {
        written = false;
        // Marks the partial temporary file to be thrown away; with written now false, commit() is
        // not called and the old cache stays.
        file.cancelWriting();
    }
    if (!written || !file.commit())
        qCWarning(lcAccount) << "Cannot write the metadata cache" << path << ":" << file.errorString();
}

void ApiV5Manager::loadMetadataFromFile()
{
    QFile file(metadataCachePath());
    if (!file.exists())
        return;
    // The size is checked before reading, so a huge file is not taken into memory.
    // parseMetadata({}) then sets the stamp to 0, which makes the next download ask from the
    // beginning, and still emits metadataChanged.
    if (file.size() > maximumMetadataCacheSize) {
        qCWarning(lcAccount) << "The metadata cache" << file.fileName() << "is too large to read:" << file.size()
                             << "bytes";
        parseMetadata({});
        return;
    }
    if (!file.open(QIODevice::ReadOnly))
        qCWarning(lcAccount) << "Cannot read the metadata cache" << file.fileName() << ":" << file.errorString();
    // Content that is not valid JSON gives a null document: the check below is skipped and
    // parseMetadata() gets an empty map, with the same result as for a file that is too large.
    const QJsonDocument document = QJsonDocument::fromJson(file.read(maximumMetadataCacheSize));
    file.close();
    // A cache written before publication times were kept names none: it is dropped,
    // and the next download fetches every book's metadata again.
    if (document.isObject()) {
        const QJsonArray books = document.object().value(QStringLiteral("books")).toArray();
        // One entry with the key is enough, as metadataToJson() writes it for every book. An empty
        // list counts as old too.
        const bool current = std::any_of(books.begin(), books.end(), [](const QJsonValue& entry) {
            return entry.toObject().contains(QStringLiteral("publish_timestamp"));
        });
        if (!current) {
            qCInfo(lcAccount) << "The metadata cache" << file.fileName() << "predates publication times: dropped";
            file.remove();
            // Returns without parsing, so the stamp is not taken from the file and no
            // metadataChanged goes out.
            return;
        }
    }
    // Treats the cache like a downloaded answer; with books in it, the file is also written anew.
    parseMetadata(document.object().toVariantMap());
}

QVariantMap ApiV5Manager::metadataEntry(const QString& isbn) const
{
    // An unknown ISBN gives a default entry: the map has its keys all the same, with empty texts.
    const MetadataInfo info = m_metadata.value(isbn);
    QVariantMap entry = metadataToJson(info).toVariantMap();
    entry.insert(QStringLiteral("cover2x"), info.cover2x);
    return entry;
}
