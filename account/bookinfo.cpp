/*
 * Builds a book's entry from a map of server values or from a book folder, and decides whether
 * that entry should count as newer than a pgr::Volume. Both builders get their format from
 * bookFormatFromJson, and isNewVersion passes the volume's own format text through it too, so the
 * two sides compare as the same codes. Once the formats agree, the format selects the test: Pagora
 * books rely on the update flags read from the map, Kitaboo books on revision and version numbers.
 */
#include "account/bookinfo.h"

#include "account/accountlog.h"
#include "account/apiv5manager.h"
#include "catalog/volume.h"
#include "foundation/bytesizes.h"

#include <QDebug>
#include <QFileInfo>
#include <QStringList>

#include <cmath>

BookInfo BookInfo::fromMap(const QMap<QString, QVariant>& map)
{
    BookInfo info;
    info.isbn = map.value(QStringLiteral("isbn")).toString();
    const auto revision = map.constFind(QStringLiteral("book_revision"));
    // Rounded in double precision: 1.05 times 100 is a hair below 105 in floating
    // point, and a truncated revision would make the book look changed once.
    info.revision = -1;
    // A missing or refused revision stays -1, which no accepted value can produce; an accepted
    // 1.05 becomes 105.
    if (revision != map.cend()) {
        // A revision is a small decimal number; anything outside that is refused
        // before it is scaled (a huge value would overflow the rounding).
        const double value = revision->toDouble();
        if (std::isfinite(value) && value >= 0 && value <= maximumRevision)
            info.revision = qRound(value * 100.0);
        else
            qCWarning(lcAccount) << "book" << info.isbn << "with a revision out of range:" << *revision;
    }
    info.version = map.value(QStringLiteral("version")).toString();
    info.size = pgr::byteCountFromNumber(map.value(QStringLiteral("size")).toDouble()).value_or(0);
    // Compared as text, so a boolean true and the string "true" both count, while a number 1 does
    // not.
    info.updated = map.value(QStringLiteral("updated")).toString() == QLatin1String("true") ||
                   map.value(QStringLiteral("plusUpdated")).toString() == QLatin1String("true");
    info.plusbookIsbn = map.value(QStringLiteral("plusbook")).toString();
    info.hasPlusbook = !info.plusbookIsbn.isEmpty();
    info.format = bookFormatFromJson(map.value(QStringLiteral("format")).toString());
    info.relatedIsbns = map.value(QStringLiteral("relatedIsbns")).toStringList().join(QLatin1Char(','));
    info.hasBaseSmall = map.value(QStringLiteral("has_base_small")).toBool();
    info.hasEdi = map.value(QStringLiteral("has_edi")).toBool();
    info.teacherResources = map.value(QStringLiteral("teacherResources")).toBool();
    info.isPreview = map.value(QStringLiteral("is_preview")).toBool();
    return info;
}

BookInfo BookInfo::fromFileSystem(const QDir& folder)
{
    qCInfo(lcAccount) << "BookInfo from file system" << folder.absolutePath();
    BookInfo info;
    info.isbn = folder.dirName();
    info.revision = 1;
    info.format = bookFormatFromFolder(folder);
    return info;
}

int BookInfo::bookFormatFromJson(const QString& format)
{
    if (format.isEmpty()) {
        qCWarning(lcAccount) << "Format empty! Set to default book format:"
                             << "Pagora.";
        return PagoraFormat;
    }
    if (format == QLatin1String("pagora"))
        return PagoraFormat;
    if (format == QLatin1String("kitaboo"))
        return KitabooFormat;
    qCWarning(lcAccount) << "Detected book format:"
                         << "Unknown.";
    return UnknownFormat;
}

int BookInfo::bookFormatFromFolder(const QDir& folder)
{
    // Only a directory named "OPS" marks Kitaboo; a folder without one, even an empty folder, is
    // taken as Pagora.
    const bool kitaboo = QFileInfo(folder.filePath(QStringLiteral("OPS"))).isDir();
    return bookFormatFromJson(kitaboo ? QStringLiteral("kitaboo") : QStringLiteral("pagora"));
}

// Compares version numbers, not formats: "2.0" equals 2, while "2.1" or "1.9" differs from it.
// Text that is not a number, or a volume version that is not positive, gives false.
bool BookInfo::formatChanged(const pgr::Volume& volume) const
{
    bool isNumber = false;
    const double number = version.toDouble(&isNumber);
    if (!isNumber || !(volume.getVersion() > 0))
        return false;
    return volume.getVersion() != number;
}

bool BookInfo::isNewVersion(const pgr::Volume& volume) const
{
    if (volume.getIsHidden())
        return true;
    if (api && api->lastMetadata().contains(isbn))
        return true;
    if (format != bookFormatFromJson(volume.getBookFormat()))
        return true;
    switch (format) {
    case PagoraFormat:
        // The flag decides when no plus book is named or the volume already has the same one; a
        // different plus book makes the entry new regardless.
        if (plusbookIsbn.isEmpty() || plusbookIsbn == volume.getPlusBookIsbn())
            return updated;
        return true;
    case KitabooFormat:
        // Any difference counts, a lower revision included.
        if (revision != volume.getBookRevision())
            return true;
        return formatChanged(volume);
    // Reached only when both formats are unknown.
    default:
        return false;
    }
}
