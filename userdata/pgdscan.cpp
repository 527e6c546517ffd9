#include "userdata/pgdscan.h"

#include <QDataStream>
#include <QIODevice>
#include <QMetaType>
#include <QRegularExpression>
#include <QVariant>

#include <vector>

namespace pgr {

namespace {

// Values read by Qt without nesting: numbers, texts, bytes, times and the like.
bool isFlatKind(quint32 type)
{
    switch (type) {
    case QMetaType::UnknownType: // a null variant
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QChar:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
    case QMetaType::QUrl:
    case QMetaType::QRect:
    case QMetaType::QRectF:
    case QMetaType::QSize:
    case QMetaType::QSizeF:
    case QMetaType::QLine:
    case QMetaType::QLineF:
    case QMetaType::QPoint:
    case QMetaType::QPointF:
    case QMetaType::QUuid:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::Float:
    case QMetaType::SChar:
    case QMetaType::Nullptr:
    case QMetaType::Char16:
    case QMetaType::Char32:
        return true;
    default:
        return false;
    }
}

// A time-zone name as the system's zone folder names its zones ("Europe/Rome",
// "Etc/GMT+5", "America/Port-au-Prince": ASCII letters, digits, "/", "_", "-", "+"),
// or none. Qt's zone reader opens the name as a file below that folder: anything else
// (a "..", an absolute path, a blank) could name a file anywhere, a device or a FIFO
// that never answers.
bool isPlainZoneName(const QString& name)
{
    // Qt's own name of a zone of a fixed offset, "UTC+01:00".
    static const QRegularExpression offsetName(QStringLiteral("^UTC[+-][0-9]{2}:[0-9]{2}$"));
    if (name.isEmpty() || offsetName.match(name).hasMatch())
        return true;
    if (name.startsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('/')) || name.contains(QLatin1String("//")))
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '/' ||
                           u == '_' || u == '-' || u == '+';
        if (!plain)
            return false;
    }
    return true;
}

// Reads the date and time that follows in the stream without making it: Qt's own
// reader would make the time zone it names at once, opening the name as a file. False
// when it names a zone by anything but a plain zone name.
bool readDateTime(QDataStream& stream)
{
    qint64 day = 0;
    quint32 milliseconds = 0;
    qint8 spec = 0;
    stream >> day >> milliseconds >> spec;
    if (spec == Qt::OffsetFromUTC) {
        qint32 offset = 0;
        stream >> offset;
    } else if (spec == Qt::TimeZone) {
        QString id;
        stream >> id;
        if (id == QLatin1String("OffsetFromUtc")) {
            // A zone of a fixed offset: its name is tried as a system zone first.
            QString name, longName, abbreviation, comment;
            qint32 offset = 0, territory = 0;
            stream >> name >> offset >> longName >> abbreviation >> territory >> comment;
            return isPlainZoneName(name);
        }
        return isPlainZoneName(id);
    }
    return true;
}

} // namespace

QString checkVariantStream(const QByteArray& bytes, int version, int maxNesting)
{
    const QString cutShort = QStringLiteral("the file is empty or cut short");
    QDataStream stream(bytes);
    stream.setVersion(version);
    QIODevice* device = stream.device();
    const auto left = [&bytes, device] { return bytes.size() - device->pos(); };

    // The open maps and lists: how many values each still holds, and whether a
    // text key comes before each.
    struct Level
    {
        quint32 values;
        bool keyed;
    };
    std::vector<Level> open;
    bool first = true;
    while (first || !open.empty()) {
        if (!first) {
            Level& level = open.back();
            if (level.values == 0) {
                open.pop_back();
                continue;
            }
            --level.values;
            if (level.keyed) {
                QString key;
                stream >> key;
            }
        }
        first = false;
        const qint64 start = device->pos();
        quint32 type = 0;
        qint8 isNull = 0;
        stream >> type >> isNull;
        if (stream.status() != QDataStream::Ok)
            return cutShort;
        switch (type) {
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash:
        case QMetaType::QVariantList: {
            quint32 count = 0;
            stream >> count;
            const bool keyed = type != QMetaType::QVariantList;
            // Each value takes at least its kind and null flag, each key its length:
            // a count the bytes left cannot hold is no export (and Qt would reserve
            // room for it).
            const qint64 smallest = keyed ? 9 : 5;
            if (stream.status() != QDataStream::Ok || count > left() / smallest)
                return cutShort;
            open.push_back({count, keyed});
            break;
        }
        case QMetaType::QVariantPair:
            open.push_back({2, false});
            break;
        case QMetaType::QVariant:
            open.push_back({1, false});
            break;
        case QMetaType::QStringList:
        case QMetaType::QByteArrayList: {
            quint32 count = 0;
            stream >> count;
            if (stream.status() != QDataStream::Ok || count > left() / 4)
                return cutShort;
            for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
                if (type == QMetaType::QStringList) {
                    QString text;
                    stream >> text;
                } else {
                    QByteArray item;
                    stream >> item;
                }
            }
            break;
        }
        case QMetaType::QDateTime:
            if (version >= QDataStream::Qt_5_2) {
                // Every date of an export passes here before Qt reads the file.
                if (!readDateTime(stream) && stream.status() == QDataStream::Ok)
                    return QStringLiteral("the file names a time zone by something other than a zone name");
                break;
            }
            [[fallthrough]];
        default: {
            if (!isFlatKind(type))
                return QStringLiteral("the file holds a value of an unknown kind (%1)").arg(type);
            device->seek(start);
            QVariant value;
            stream >> value;
            break;
        }
        }
        if (stream.status() != QDataStream::Ok)
            return cutShort;
        if (open.size() > size_t(maxNesting))
            return QStringLiteral("the file nests its values deeper than an export does");
    }
    return QString();
}

} // namespace pgr
