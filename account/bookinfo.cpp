#include "account/bookinfo.h"

#include <QStringList>

BookInfo BookInfo::fromMap(const QMap<QString, QVariant>& map)
{
    BookInfo info;
    info.isbn = map.value(QStringLiteral("isbn")).toString();
    const auto revision = map.constFind(QStringLiteral("book_revision"));
    info.revision = revision == map.cend() ? -1 : static_cast<int>(revision->toFloat() * 100.0f);
    info.version = map.value(QStringLiteral("version")).toString();
    info.size = map.value(QStringLiteral("size")).toLongLong();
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

int BookInfo::bookFormatFromJson(const QString& format)
{
    if (format.isEmpty() || format == QLatin1String("pagora"))
        return PagoraFormat;
    if (format == QLatin1String("kitaboo"))
        return KitabooFormat;
    return UnknownFormat;
}
