/*
 * Stores the marks a user puts on pages as rows of ZANNOTATION, turns them into maps and text, and
 * keeps a lookup from page mark to its first row. An annotation without a key is inserted by
 * save(), and one with a key is updated. The finders build a condition, and a single findAll()
 * runs it and reads the rows. File links stay relative in the row and are resolved by getLink(),
 * so the type has to be known before setLink(). While an AnnotationsByPgrId object lives, first()
 * answers from its maps, which stored() must be told about and forgetSince() can take back.
 */
#include "userdata/annotation.h"
#include "userdata/annotationsbypgrid.h"

#include "foundation/globals.h"
#include "foundation/preparedstatements.h"
#include "foundation/resourcemanager.h"
#include "userdata/recordsql.h"
#include "userdata/statemeta.h"
#include "userdata/userdatalog.h"

#include <QDebug>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QSqlError>
#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace pgr {

namespace {

const QString kAnnotationTable = QStringLiteral("ZANNOTATION");

// The order of these columns is a contract with findAll(), which reads them by position: Z_PK is 0
// and ZCREATED is 19. A column added in the middle shifts each later index there.
const QString kAnnotationColumns = QStringLiteral(
    "Z_PK, ZUNITPGRID, ZPGRID, ZANNOTATIONTYPE, ZREF, ZOVERFLOWREF, ZTEXT, ZLINK, ZPOINTS, ZANGLE, ZFILL, ZCOLOR, "
    "ZLINEWIDTH, ZLINECOLOR, ZLINETYPE, ZRECSTATUS, ZFLAGS, ZVOLUMEISBN, ZLASTUPDATE, ZCREATED");

// The annotation types whose file links are kept relative to the user's folder.
constexpr QLatin1String kLinkTypes[] = {QLatin1String("mediaclipping"), QLatin1String("media"), QLatin1String("audio"),
                                        QLatin1String("linker")};

// The folder a file link is kept relative to: the disc user's folder name for a
// link annotation of the disc edition, otherwise the user's folder.
QString linkBase(const QString& type)
{
    if (Globals::dvdMode && type == QLatin1String("linker"))
        return ResourceManager().getDvdUserFolderName();
    return records::userHomePath();
}

} // namespace

// The key -1 means the annotation has no row yet; save() decides between insert and update by it,
// and first() uses such an object to answer that nothing was found.
Annotation::Annotation() : Model(-1, kAnnotationTable) {}

// Sets only the key and reads nothing from the table; the fields stay at their defaults until
// findAll() or the setters fill them.
Annotation::Annotation(int key) : Model(key, kAnnotationTable) {}

Annotation::~Annotation() = default;

// The id is cleaned on the way in, also for rows read by findAll(), so that it compares equal to
// the ids that findByPgrId() and first() clean before they search.
void Annotation::setPgrId(const QString& value)
{
    m_pgrId = cleanPgrId(value);
}

bool Annotation::isLinkType(const QString& type)
{
    return std::find(std::begin(kLinkTypes), std::end(kLinkTypes), type) != std::end(kLinkTypes);
}

// Web addresses and links of other types come back as stored. A relative file link is joined to
// the base folder, while an absolute path comes back unchanged, because QDir leaves absolute paths
// alone.
QString Annotation::getLink() const
{
    // No link is no path: resolved, it would name the user's folder itself.
    if (!isLinkType(m_annotationType) || m_link.isEmpty() || m_link.startsWith(QLatin1String("https://")) ||
        m_link.startsWith(QLatin1String("http://")))
        return m_link;
    QDir base;
    if (Globals::dvdMode && m_annotationType == QLatin1String("linker"))
        base = ResourceManager().getTemporaryHomeDirectoryOfDvdUser();
    else
        base = QDir(records::userHomePath());
    return base.absoluteFilePath(m_link);
}

// Cuts the base folder off a file link. With the base "/home/u", the value "/home/u/clips/a.png"
// splits into "" and "/clips/a.png", and "clips/a.png" is stored.
void Annotation::setLink(const QString& value)
{
    if (!isLinkType(m_annotationType)) {
        m_link = value;
        return;
    }
    const QString base = linkBase(m_annotationType);
    // An empty base must not reach split(): an empty separator cuts between all the characters,
    // and the second piece would then be the first letter of the link.
    const QStringList pieces = base.isEmpty() ? QStringList{value} : value.split(base);
    // A single piece means the base does not occur in the value, as with a web address, an empty
    // link or a path that is relative already; it is kept as given.
    if (pieces.size() < 2) {
        m_link = value;
        return;
    }
    QString relative = pieces.at(1);
    // Without its leading slash the rest is a relative path. With it, getLink() would take the
    // link for an absolute path and no longer join it to the base.
    if (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    m_link = relative;
}

// Writes four decimals with a point whatever the locale, so the comma can only be the separator:
// (0.5, 0.25) gives "0.5000,0.2500". Digits after the fourth are rounded away, unlike in
// unparse().
QString Annotation::pointToString(QPointF point)
{
    return QStringLiteral("%1,%2").arg(point.x(), 0, 'f', 4).arg(point.y(), 0, 'f', 4);
}

QPointF Annotation::stringToPoint(const QString& text)
{
    // The first two of the comma-separated parts, each read as a float (an absent
    // or unreadable part reads 0), without splitting the text into new strings.
    const QStringView all(text);
    // A third part is ignored: "0.5,0.25,7" gives (0.5, 0.25). Without a comma the whole text is
    // x, and y stays an empty view.
    const qsizetype comma = all.indexOf(u',');
    const QStringView x = comma < 0 ? all : all.left(comma);
    QStringView y;
    if (comma >= 0) {
        const QStringView rest = all.mid(comma + 1);
        const qsizetype next = rest.indexOf(u',');
        y = next < 0 ? rest : rest.left(next);
    }
    return QPointF(records::textToFloat(x), records::textToFloat(y));
}

namespace {

// The longest text annotationJsonNumber() writes: a sign, 17 digits, a point
// and "0.000", or an exponent.
constexpr qsizetype kJsonNumberRoom = 32;

// Copies the literal `text` to `out`; the end of the copy.
template <std::size_t N> char* annotationPut(char* out, const char (&text)[N])
{
    // N counts the terminating null of the literal, which is not copied; the written text has no
    // terminator, and its end is known only by the returned pointer.
    std::memcpy(out, text, N - 1);
    return out + N - 1;
}

// A number as the JSON writer prints it, written at `out` (which has
// kJsonNumberRoom bytes): an integral value below 2^53 as an integer, any other
// as the shortest exact text. The end of the text; null for the values (beyond
// 2^53, not finite) left to the writer itself.
char* annotationJsonNumber(double value, char* out)
{
    constexpr double kExact = 9007199254740992.0; // 2^53
    // This test has to come before the cast to qint64 below, which is undefined for values that do
    // not fit. Below 2^53 the cast of an integral value is exact.
    if (!std::isfinite(value) || std::fabs(value) >= kExact)
        return nullptr;
    if (std::trunc(value) == value)
        return std::to_chars(out, out + kJsonNumberRoom, qint64(value)).ptr;
    // The shortest digits that read back as the value, then the writer's choice
    // of form for them ('g' with the shortest precision): a fraction below 2^53 has
    // digits after its point, so it is written plainly unless it starts beyond the
    // third (a single digit: second) place after the point, where "1.5e-05" is shorter.
    char buffer[40];
    // The scientific form is only raw material: it has one digit before the point and an exponent,
    // from which the digits and the place of the point are taken. 12.5 arrives as "1.25e+01".
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (error != std::errc())
        return nullptr;
    const char* cursor = buffer;
    const bool negative = *cursor == '-';
    if (negative)
        ++cursor;
    char digits[24];
    int count = 0;
    // Gathers the digits without the point. The shortest form of a double has at most 17 of them,
    // so the array is large enough.
    for (; cursor < end && *cursor != 'e'; ++cursor) {
        if (*cursor != '.' && count < int(sizeof digits))
            digits[count++] = *cursor;
    }
    int exponent = 0;
    // from_chars accepts a minus sign but no plus, so the plus of "e+01" is stepped over first.
    if (cursor == end || std::from_chars(cursor + 1 + (cursor[1] == '+'), end, exponent).ec != std::errc())
        return nullptr;
    // The number of digits before the point. For 12.5 the digits are "125", the exponent is 1 and
    // decpt is 2, which gives "12" and "5"; for 0.25 decpt is 0.
    const int decpt = exponent + 1;
    if (negative)
        *out++ = '-';
    if (decpt > 0) {
        // A fraction has digits left after the point. Without one the copy below would have a size
        // of zero or less, so the number goes to the JSON writer instead.
        if (decpt >= count)
            return nullptr;
        std::memcpy(out, digits, decpt);
        out += decpt;
        *out++ = '.';
        std::memcpy(out, digits + decpt, count - decpt);
        out += count - decpt;
    } else if (1 - decpt <= (count == 1 ? 3 : 4)) {
        out = annotationPut(out, "0.");
        std::memset(out, '0', -decpt);
        out += -decpt;
        std::memcpy(out, digits, count);
        out += count;
    } else {
        *out++ = digits[0];
        if (count > 1) {
            *out++ = '.';
            std::memcpy(out, digits + 1, count - 1);
            out += count - 1;
        }
        out = annotationPut(out, "e-");
        const int magnitude = -exponent;
        // The exponent has at least two digits, so a magnitude of 5 is written "05".
        if (magnitude < 10)
            *out++ = '0';
        out = std::to_chars(out, out + 8, magnitude).ptr;
    }
    return out;
}

} // namespace

// Takes the fast path for the whole list or not at all: one number that annotationJsonNumber()
// refuses sends all the points through QJsonDocument.
QString Annotation::unparse(const QList<QPointF>& points)
{
    // The indented JSON text of the pairs, written directly: it is byte for byte
    // what QJsonDocument writes for them, without building a document per row.
    constexpr qsizetype kPairRoom = 2 * kJsonNumberRoom + 32;
    // The 32 bytes beside the two numbers are exactly the fixed text of a later pair: 16 to open
    // it, 10 between the numbers and 6 to close it. The 8 cover the outer brackets. Nothing checks
    // the room while writing, so a change of the literals must be matched here. Up to 42 points
    // fit without a heap allocation.
    QVarLengthArray<char, 4096> text(8 + points.size() * kPairRoom);
    char* out = annotationPut(text.data(), "[\n");
    for (qsizetype i = 0; i < points.size() && out; ++i) {
        out = i == 0 ? annotationPut(out, "    [\n        ") : annotationPut(out, ",\n    [\n        ");
        out = annotationJsonNumber(points.at(i).x(), out);
        if (out) {
            out = annotationPut(out, ",\n        ");
            out = annotationJsonNumber(points.at(i).y(), out);
        }
        if (out)
            out = annotationPut(out, "\n    ]");
    }
    if (out) {
        // The opening "[\n" is already written, so an empty list ends as "[\n]\n".
        out = points.isEmpty() ? annotationPut(out, "]\n") : annotationPut(out, "\n]\n");
        return QString::fromLatin1(text.data(), out - text.data());
    }
    // Starts over from the first point and drops the partial text. A value that is not finite
    // becomes null in JSON, which parse() reads back as 0.
    QJsonArray array;
    for (const QPointF& point : points)
        array.append(QJsonArray{point.x(), point.y()});
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
}

namespace {

// Reads the points as the program writes them, "[[x, y], [x, y], ...]" with any JSON
// white space, without building a JSON document: pages with many strokes read
// thousands of points each time they are shown. False for any other text, which the
// JSON reader then takes.
bool annotationParsePairs(QStringView text, QList<QPointF>& points)
{
    // The helpers below share this position and move it forward; it is never set back, so a
    // failure ends the whole attempt. Points read before the failure stay in the list, and the
    // caller has to clear them.
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto skipSpace = [&] {
        while (i < n && (text[i] == u' ' || text[i] == u'\n' || text[i] == u'\r' || text[i] == u'\t'))
            ++i;
    };
    const auto expect = [&](char16_t c) {
        skipSpace();
        if (i >= n || text[i] != c)
            return false;
        ++i;
        return true;
    };
    const auto number = [&](double& value) {
        skipSpace();
        char digits[64];
        int length = 0;
        // A number longer than the buffer is cut after 64 characters; the next expect() then meets
        // a digit instead of its bracket or comma, and the text goes to the JSON reader.
        while (i < n && length < int(sizeof digits)) {
            const char16_t c = text[i].unicode();
            if (!((c >= u'0' && c <= u'9') || c == u'-' || c == u'+' || c == u'.' || c == u'e' || c == u'E'))
                break;
            digits[length++] = char(c);
            ++i;
        }
        const auto [end, error] = std::from_chars(digits, digits + length, value);
        // The whole run of characters must be one number. In "1-2" from_chars stops before the
        // minus, so end falls short and the text is refused.
        return length > 0 && error == std::errc() && end == digits + length;
    };
    if (!expect(u'['))
        return false;
    skipSpace();
    if (i < n && text[i] == u']') {
        ++i;
    } else {
        for (;;) {
            double x = 0;
            double y = 0;
            if (!expect(u'[') || !number(x) || !expect(u',') || !number(y) || !expect(u']'))
                return false;
            points.append(QPointF(x, y));
            skipSpace();
            // After a comma the loop demands another "[", so a trailing comma as in "[[1, 2],]" is
            // refused.
            if (i < n && text[i] == u',') {
                ++i;
                continue;
            }
            if (!expect(u']'))
                return false;
            break;
        }
    }
    skipSpace();
    // Anything but white space after the closing bracket makes the attempt fail.
    return i == n;
}

} // namespace

QList<QPointF> Annotation::parse(const QString& text)
{
    QList<QPointF> points;
    if (annotationParsePairs(text, points))
        return points;
    // Removes the points gathered before the fast reader gave up; they would otherwise appear
    // twice.
    points.clear();
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    // Text that is no JSON array, including empty text, gives an empty list.
    if (!doc.isArray())
        return points;
    const QJsonArray array = doc.array();
    for (const QJsonValue& element : array) {
        const QJsonArray pair = element.toArray();
        // Each element yields one point, so the count is kept even for odd data: a missing or
        // non-numeric coordinate reads as 0, and an element that is no array gives (0, 0). "[[1]]"
        // becomes (1, 0).
        points.append(QPointF(pair.at(0).toDouble(0), pair.at(1).toDouble(0)));
    }
    return points;
}

// Compares content only: the key, record status and times are left out, so a stored mark can equal
// an unsaved one. Links are compared as stored, not resolved. Coordinates use the comparison of
// QPointF, which tolerates tiny rounding differences, whereas the angle must match exactly.
bool Annotation::operator==(const Annotation& other) const
{
    if (m_points.size() != other.m_points.size())
        return false;
    for (qsizetype i = 0; i < m_points.size(); ++i) {
        if (!(m_points.at(i) == other.m_points.at(i)))
            return false;
    }
    return m_unitPgrId == other.m_unitPgrId && m_pgrId == other.m_pgrId && m_annotationType == other.m_annotationType &&
           m_ref == other.m_ref && m_overflowRef == other.m_overflowRef && m_text == other.m_text &&
           m_link == other.m_link && m_angle == other.m_angle && m_fill == other.m_fill && m_color == other.m_color &&
           m_lineWidth == other.m_lineWidth && m_lineColor == other.m_lineColor && m_lineType == other.m_lineType &&
           m_volumeIsbn == other.m_volumeIsbn && m_flag == other.m_flag;
}

QString Annotation::toString() const
{
    return m_annotationType + QStringLiteral(" [") + m_pgrId + QStringLiteral("]");
}

// The link goes out resolved and the points as JSON text, the forms fromQMap() takes back. The
// record status and times are not part of the map.
QVariantMap Annotation::toQMap() const
{
    QVariantMap map;
    map.insert(QStringLiteral("id"), getId());
    map.insert(QStringLiteral("unitPgrId"), m_unitPgrId);
    map.insert(QStringLiteral("pgrId"), m_pgrId);
    map.insert(QStringLiteral("annotationType"), m_annotationType);
    map.insert(QStringLiteral("ref"), m_ref);
    map.insert(QStringLiteral("text"), m_text);
    map.insert(QStringLiteral("link"), getLink());
    map.insert(QStringLiteral("points"), unparse(m_points));
    map.insert(QStringLiteral("angle"), m_angle);
    map.insert(QStringLiteral("overflowRef"), m_overflowRef);
    map.insert(QStringLiteral("fill"), m_fill);
    map.insert(QStringLiteral("color"), m_color);
    map.insert(QStringLiteral("lineWidth"), m_lineWidth);
    map.insert(QStringLiteral("lineColor"), m_lineColor);
    map.insert(QStringLiteral("lineType"), m_lineType);
    map.insert(QStringLiteral("flags"), m_flag);
    map.insert(QStringLiteral("isbn"), m_volumeIsbn);
    return map;
}

// Replaces the content fields but not the key, status or times; "id" is not read. A key absent
// from the map empties its field, and the flag then loses its default "false".
void Annotation::fromQMap(const QMap<QString, QVariant>& map)
{
    auto text = [&map](const char* key) { return map.value(QString::fromLatin1(key)).toString(); };
    m_unitPgrId = text("unitPgrId");
    setPgrId(text("pgrId"));
    // Has to be set before the link below, because setLink() looks at the type to decide whether
    // to make the link relative.
    m_annotationType = text("annotationType");
    m_ref = text("ref");
    m_text = text("text");
    setLink(text("link"));
    m_points = parse(text("points"));
    // The angle is a real number of degrees; rounding it would turn every load
    // and save into a small rotation of the mark.
    m_angle = map.value(QStringLiteral("angle")).toDouble();
    m_overflowRef = text("overflowRef");
    m_fill = text("fill");
    m_color = text("color");
    m_lineWidth = text("lineWidth");
    m_lineColor = text("lineColor");
    m_lineType = text("lineType");
    m_flag = text("flags");
    m_volumeIsbn = text("isbn");
}

// Holds the values dbUpdate() writes, with the link in its stored form. The creation time is left
// out, so an update keeps the one from the insert.
QVariantMap Annotation::bindings() const
{
    return {
        {QStringLiteral(":UNITPGRID"), m_unitPgrId},
        {QStringLiteral(":PGRID"), m_pgrId},
        {QStringLiteral(":ANNOTATIONTYPE"), m_annotationType},
        {QStringLiteral(":REF"), m_ref},
        {QStringLiteral(":OVERFLOWREF"), m_overflowRef},
        {QStringLiteral(":TEXT"), m_text},
        {QStringLiteral(":LINK"), m_link},
        {QStringLiteral(":POINTS"), unparse(m_points)},
        {QStringLiteral(":ANGLE"), m_angle},
        {QStringLiteral(":FILL"), m_fill},
        {QStringLiteral(":COLOR"), m_color},
        {QStringLiteral(":LINEWIDTH"), m_lineWidth},
        {QStringLiteral(":LINECOLOR"), m_lineColor},
        {QStringLiteral(":LINETYPE"), m_lineType},
        {QStringLiteral(":RECSTATUS"), m_recStatus},
        {QStringLiteral(":FLAGSTATUS"), m_flag},
        {QStringLiteral(":VOLUMEISBN"), m_volumeIsbn},
    };
}

// Sets the status itself: "U" for a row that exists, even if remove() had marked it "D", and "C"
// for a new one. If the insert fails, the key stays -1, and a later call tries to insert again.
bool Annotation::save(const QDateTime& time)
{
    if (getId() != -1) {
        m_recStatus = QStringLiteral("U");
        return dbUpdate(time);
    }
    m_recStatus = QStringLiteral("C");
    m_created = time;
    const QVariant stamp = records::timeValue(time);
    // Bound by position: a bulk load inserts thousands of rows through this statement.
    qint64 key = -1;
    // The values must follow the order of the columns in the statement. The stamp appears twice,
    // for ZLASTUPDATE and ZCREATED, so a new row starts with both equal.
    if (!PreparedStatements::insert(
            QStringLiteral(
                "INSERT INTO ZANNOTATION (ZUNITPGRID, ZPGRID, ZANNOTATIONTYPE, ZREF, ZOVERFLOWREF, ZTEXT, ZLINK, "
                "ZPOINTS, ZANGLE, ZFILL, ZCOLOR, ZLINEWIDTH, ZLINECOLOR, ZLINETYPE, ZLASTUPDATE, ZRECSTATUS, "
                "ZFLAGS, ZVOLUMEISBN, ZCREATED) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {QVariant(m_unitPgrId), QVariant(m_pgrId), QVariant(m_annotationType), QVariant(m_ref),
             QVariant(m_overflowRef), QVariant(m_text), QVariant(m_link), QVariant(unparse(m_points)),
             QVariant(m_angle), QVariant(m_fill), QVariant(m_color), QVariant(m_lineWidth), QVariant(m_lineColor),
             QVariant(m_lineType), stamp, QVariant(m_recStatus), QVariant(m_flag), QVariant(m_volumeIsbn), stamp},
            key))
        return false;
    setId(int(key));
    return true;
}

bool Annotation::save()
{
    return save(QDateTime::currentDateTimeUtc());
}

// Writes the status as it stands, so callers set m_recStatus first. The time and the key are added
// here because bindings() does not have them.
bool Annotation::dbUpdate(const QDateTime& time)
{
    QVariantMap binds = bindings();
    binds.insert(QStringLiteral(":LASTUPDATE"), records::timeValue(time));
    binds.insert(QStringLiteral(":PK"), getId());
    const bool ok = PreparedStatements::run(
        QStringLiteral(
            "UPDATE ZANNOTATION SET ZUNITPGRID=:UNITPGRID, ZPGRID=:PGRID, ZANNOTATIONTYPE=:ANNOTATIONTYPE, "
            "ZREF=:REF, ZOVERFLOWREF=:OVERFLOWREF, ZTEXT=:TEXT, ZLINK=:LINK, ZPOINTS=:POINTS, ZANGLE=:ANGLE, "
            "ZFILL=:FILL, ZCOLOR=:COLOR, ZLINEWIDTH=:LINEWIDTH, ZLINECOLOR=:LINECOLOR, ZLINETYPE=:LINETYPE, "
            "ZLASTUPDATE=:LASTUPDATE, ZRECSTATUS=:RECSTATUS, ZFLAGS=:FLAGSTATUS, ZVOLUMEISBN=:VOLUMEISBN "
            "WHERE Z_PK=:PK"),
        binds, [](const QSqlQuery& query, bool ok) {
            if (!ok)
                qCDebug(lcUserdata).noquote() << "error querying for annotations (" + query.lastError().text() + ")";
        });
    return ok;
}

// Keeps the row and marks it "D" with a new update time, so the deletion itself is recorded as a
// change. removeAnnotation() hands over to the base class instead.
bool Annotation::remove()
{
    m_recStatus = QStringLiteral("D");
    return dbUpdate(QDateTime::currentDateTimeUtc());
}

bool Annotation::removeAnnotation()
{
    return Model::remove();
}

bool Annotation::removeAll(bool withDeleted)
{
    return records::deleteRows(QStringLiteral("ZANNOTATION"), withDeleted, QStringLiteral("annotations"));
}

bool Annotation::removeAllFromIsbn(const QString& isbn)
{
    return records::deleteRowsOfIsbn(QStringLiteral("ZANNOTATION"), QStringLiteral("ZVOLUMEISBN"), isbn);
}

// Deletes the rows whose reference starts with "trivial", whatever their record status.
bool Annotation::removeTrivial()
{
    QSqlQuery query = newQuery();
    return execBound(query, QStringLiteral("DELETE FROM ZANNOTATION WHERE ZREF LIKE 'trivial%'"));
}

// The condition becomes part of the SQL text, so variable values belong in binds. An empty
// condition reads the whole table, rows marked "D" included. A failed query is logged and gives an
// empty list, which callers cannot tell from no match.
QList<Annotation> Annotation::findAll(const QString& condition, const QVariantMap& binds) const
{
    QList<Annotation> result;
    QString sql = QStringLiteral("SELECT ") + kAnnotationColumns + QStringLiteral(" FROM ") + getTableName();
    if (!condition.isEmpty())
        sql += QStringLiteral(" WHERE ") + condition;
    // The fixed order makes "first" mean the row with the lowest key, which AnnotationsByPgrId and
    // its first() rely on.
    sql += QStringLiteral(" ORDER BY Z_PK ASC");
    ReusedQuery reused(sql);
    QSqlQuery& query = reused.query();
    if (!reused.exec(binds)) {
        qCDebug(lcUserdata).noquote() << "error querying for annotations (" + query.lastError().text() + ")";
        return result;
    }
    while (query.next()) {
        Annotation a(query.value(0).toInt());
        a.m_unitPgrId = query.value(1).toString();
        a.setPgrId(query.value(2).toString());
        a.m_annotationType = query.value(3).toString();
        a.m_ref = query.value(4).toString();
        a.m_overflowRef = query.value(5).toString();
        a.m_text = query.value(6).toString();
        // The column already holds the stored form, so the link is set raw, without the splitting
        // of setLink().
        a.internalSetLink(query.value(7).toString());
        a.m_points = parse(query.value(8).toString());
        a.m_angle = query.value(9).toDouble();
        a.m_fill = query.value(10).toString();
        a.m_color = query.value(11).toString();
        a.m_lineWidth = query.value(12).toString();
        a.m_lineColor = query.value(13).toString();
        a.m_lineType = query.value(14).toString();
        a.m_recStatus = query.value(15).toString();
        a.m_flag = query.value(16).toString();
        a.m_volumeIsbn = query.value(17).toString();
        a.m_lastUpdate = records::readTime(query.value(18));
        a.m_created = records::readTime(query.value(19));
        result.append(a);
    }
    return result;
}

QList<Annotation> Annotation::findAll() const
{
    return findAll(records::liveCondition());
}

QList<Annotation> Annotation::findAllLinks() const
{
    // The type names are fixed constants of the program, so they are quoted into the SQL instead
    // of bound.
    QStringList types;
    for (QLatin1String type : kLinkTypes)
        types << QLatin1Char('\'') + type + QLatin1Char('\'');
    return findAll(records::liveCondition() + QStringLiteral(" AND ZANNOTATIONTYPE IN (") +
                   types.join(QLatin1Char(',')) + QLatin1Char(')'));
}

bool Annotation::anyLive() const
{
    return hasAny(records::liveCondition());
}

// Adds no live condition, unlike the finders by reference, unit, type or text, so a row marked "D"
// can be among the results.
QList<Annotation> Annotation::findByPgrId(const QString& pgrId) const
{
    return findAll(QStringLiteral("ZPGRID=:PGRID"), {{QStringLiteral(":PGRID"), cleanPgrId(pgrId)}});
}

QList<Annotation> Annotation::findByRef(const QString& ref) const
{
    return findAll(records::liveCondition() + QStringLiteral(" AND ZREF=:REF"),
                   {{QStringLiteral(":REF"), cleanPgrId(ref)}});
}

QList<Annotation> Annotation::findByRefAndIsbn(const QString& ref, const QString& isbn) const
{
    return findAll(records::liveCondition() + QStringLiteral(" AND ZREF=:REF AND ZVOLUMEISBN=:ISBN"),
                   {{QStringLiteral(":REF"), cleanPgrId(ref)}, {QStringLiteral(":ISBN"), isbn}});
}

QList<Annotation> Annotation::findByRefOverflowRefAndIsbn(const QString& ref, const QString& overflowRef,
                                                          const QString& isbn) const
{
    return findAll(records::liveCondition() +
                       QStringLiteral(" AND ZREF=:REF AND ZOVERFLOWREF=:OVERFLOWREF AND ZVOLUMEISBN=:ISBN"),
                   {{QStringLiteral(":REF"), cleanPgrId(ref)},
                    {QStringLiteral(":OVERFLOWREF"), cleanPgrId(overflowRef)},
                    {QStringLiteral(":ISBN"), isbn}});
}

QList<Annotation> Annotation::findByUnitPgrId(const QString& unit) const
{
    // An unusable unit answers an empty list without a query.
    if (!records::isUsableUnit(unit))
        return {};
    QVariantMap binds;
    records::bindUnit(binds, unit);
    return findAll(records::liveCondition() + QStringLiteral(" AND ") + records::unitCondition(), binds);
}

QList<Annotation> Annotation::findToChangeUnitPgrId(const QString& unit) const
{
    return findByUnitPgrId(unit);
}

QList<Annotation> Annotation::findByUnitPgrIdAndVolumeIsbn(const QString& unit, const QString& isbn) const
{
    if (!records::isUsableUnit(unit))
        return {};
    QVariantMap binds{{QStringLiteral(":ISBN"), isbn}};
    records::bindUnit(binds, unit);
    return findAll(records::liveCondition() + QStringLiteral(" AND ") + records::unitCondition() +
                       QStringLiteral(" AND ZVOLUMEISBN=:ISBN"),
                   binds);
}

QList<Annotation> Annotation::findAllClips(const QString& type) const
{
    return findByAnnotationType(type);
}

QList<Annotation> Annotation::findByAnnotationType(const QString& type) const
{
    return findAll(records::liveCondition() + QStringLiteral(" AND ZANNOTATIONTYPE=:TYPE"),
                   {{QStringLiteral(":TYPE"), type}});
}

QList<Annotation> Annotation::findByText(const QString& text) const
{
    return findAll(records::liveCondition() + QStringLiteral(" AND ZTEXT=:TEXT"), {{QStringLiteral(":TEXT"), text}});
}

// Adds no live condition of its own: remove() renews the update time, and a deletion counts as a
// change too. The bind name has to match the placeholder in the condition.
QList<Annotation> Annotation::findChangedAfterSync(const StateMeta& state) const
{
    const QString condition = records::changedAfterSyncCondition(QStringLiteral("ZLASTUPDATE"));
    qCDebug(lcUserdata).noquote() << condition;
    return findAll(condition, {{QStringLiteral(":syncedAt"), records::syncTimeText(state)}});
}

// Loads the whole table once, deleted rows included as in findByPgrId(), and keeps the lowest key
// for each id. It becomes the current scope only after loading and remembers the one before it.
AnnotationsByPgrId::AnnotationsByPgrId() : m_previous(s_current)
{
    for (const Annotation& annotation : Annotation().findAll(QString())) {
        if (m_keys.contains(annotation.getPgrId()))
            continue;
        m_keys.insert(annotation.getPgrId(), annotation.getId());
        m_rows.insert(annotation.getPgrId(), annotation);
    }
    s_current = this;
}

// Puts back the scope that was current at construction, so nested scopes must end in the reverse
// order of their creation.
AnnotationsByPgrId::~AnnotationsByPgrId()
{
    s_current = m_previous;
}

// With a scope there are three outcomes: a whole copy is returned from memory, a known key without
// a copy is read from the table, and an unknown id gives an annotation with key -1 without a
// query. Without a scope each call queries the table.
Annotation AnnotationsByPgrId::first(const QString& pgrid)
{
    if (!s_current) {
        const QList<Annotation> found = Annotation().findByPgrId(pgrid);
        return found.isEmpty() ? Annotation() : found.first();
    }
    const QString clean = Model::cleanPgrId(pgrid);
    const auto whole = s_current->m_rows.constFind(clean);
    if (whole != s_current->m_rows.cend())
        return whole.value();
    const int key = s_current->m_keys.value(clean, -1);
    if (key == -1)
        return Annotation();
    const QList<Annotation> found = Annotation().findAll(QStringLiteral("Z_PK=:PK"), {{QStringLiteral(":PK"), key}});
    return found.isEmpty() ? Annotation() : found.first();
}

// To be called after a successful save, since an annotation with key -1 is ignored. Without it the
// scope would not know new rows and would keep answering the old content of changed ones.
void AnnotationsByPgrId::stored(const Annotation& annotation)
{
    if (!s_current || annotation.getId() == -1)
        return;
    AnnotationsByPgrId& scope = *s_current;
    const QString& pgrid = annotation.getPgrId();
    const int previousKey = scope.m_keys.value(pgrid, -1);
    // Only the first row of a pgrid is kept: a later row of the same pgrid changes nothing.
    if (previousKey != -1 && previousKey != annotation.getId())
        return;
    // Records what is needed to undo this step. A replaced copy goes to m_replaced, and the flag
    // tells forgetSince() that one entry there belongs to this change.
    Change change{pgrid, previousKey, false};
    const auto whole = scope.m_rows.find(pgrid);
    if (whole != scope.m_rows.end()) {
        scope.m_replaced.append(whole.value());
        scope.m_rows.erase(whole);
        change.replaced = true;
    }
    scope.m_changes.append(change);
    scope.m_keys.insert(pgrid, annotation.getId());
    const QString type = annotation.getAnnotationType();
    // Only these two types keep a whole copy after being stored; for others the old copy is gone,
    // and first() reads the row by its key.
    if (type == QLatin1String("clipping") || type == QLatin1String("mediaclipping"))
        scope.m_rows.insert(pgrid, annotation);
}

// The length of the change log, to be handed to forgetSince() of the same scope. With a mark of 2
// and two more changes stored, the log has 4 entries, and the last two are undone.
qsizetype AnnotationsByPgrId::mark()
{
    return s_current ? s_current->m_changes.size() : 0;
}

void AnnotationsByPgrId::forgetSince(qsizetype mark)
{
    if (!s_current)
        return;
    AnnotationsByPgrId& scope = *s_current;
    // Undoes the newest change first. The order matters when an id was stored more than once, and
    // it keeps the takeLast() calls on m_replaced in step with the changes that put copies there.
    // Only the maps are restored; the table is not touched.
    while (scope.m_changes.size() > mark) {
        const Change change = scope.m_changes.takeLast();
        // Drops the copy stored() may have put in, before the older one returns.
        scope.m_rows.remove(change.pgrid);
        if (change.replaced)
            scope.m_rows.insert(change.pgrid, scope.m_replaced.takeLast());
        if (change.previousKey == -1)
            scope.m_keys.remove(change.pgrid);
        else
            scope.m_keys.insert(change.pgrid, change.previousKey);
    }
}

// For rows of this type the flag column is compared with the source; only live rows count.
bool Annotation::mediaExists(const QString& source) const
{
    const QList<Annotation> found =
        findAll(records::liveCondition() + QStringLiteral(" AND ZANNOTATIONTYPE='mediaclipping' AND ZFLAGS=:FLAGS"),
                {{QStringLiteral(":FLAGS"), source}});
    qCDebug(lcUserdata) << "---->>> MediaExists ?" << found.isEmpty() << source;
    return !found.isEmpty();
}

} // namespace pgr
