#include "userdata/annotation.h"

#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "userdata/recordsql.h"
#include "userdata/statemeta.h"
#include "userdata/userdatalog.h"

#include <QDebug>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>

#include <charconv>

namespace pgr {

namespace {

const QString kAnnotationTable = QStringLiteral("ZANNOTATION");

const QString kAnnotationColumns = QStringLiteral(
    "Z_PK, ZUNITPGRID, ZPGRID, ZANNOTATIONTYPE, ZREF, ZOVERFLOWREF, ZTEXT, ZLINK, ZPOINTS, ZANGLE, ZFILL, ZCOLOR, "
    "ZLINEWIDTH, ZLINECOLOR, ZLINETYPE, ZRECSTATUS, ZFLAGS, ZVOLUMEISBN, ZLASTUPDATE, ZCREATED");

// The folder a file link is kept relative to: the disc user's folder name for a
// link annotation of the disc edition, otherwise the user's folder.
QString linkBase(const QString& type)
{
    if (Globals::dvdMode && type == QLatin1String("linker"))
        return ResourceManager().getDvdUserFolderName();
    return records::userHomePath();
}

} // namespace

Annotation::Annotation() : Model(-1, kAnnotationTable) {}

Annotation::Annotation(int key) : Model(key, kAnnotationTable) {}

Annotation::~Annotation() = default;

void Annotation::setPgrId(const QString& value)
{
    m_pgrId = cleanPgrId(value);
}

bool Annotation::isLinkType(const QString& type)
{
    return type == QLatin1String("mediaclipping") || type == QLatin1String("media") || type == QLatin1String("audio") ||
           type == QLatin1String("linker");
}

QString Annotation::getLink() const
{
    if (!isLinkType(m_annotationType) || m_link.startsWith(QLatin1String("https://")) ||
        m_link.startsWith(QLatin1String("http://")))
        return m_link;
    QDir base;
    if (Globals::dvdMode && m_annotationType == QLatin1String("linker"))
        base = ResourceManager().getTemporaryHomeDirectoryOfDvdUser();
    else
        base = QDir(records::userHomePath());
    return base.absoluteFilePath(m_link);
}

void Annotation::setLink(const QString& value)
{
    if (!isLinkType(m_annotationType)) {
        m_link = value;
        return;
    }
    const QString base = linkBase(m_annotationType);
    const QStringList pieces = base.isEmpty() ? QStringList{value} : value.split(base);
    if (pieces.size() < 2) {
        m_link = value;
        return;
    }
    QString relative = pieces.at(1);
    if (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    m_link = relative;
}

QString Annotation::pointToString(QPointF point)
{
    return QStringLiteral("%1,%2").arg(point.x(), 0, 'f', 4).arg(point.y(), 0, 'f', 4);
}

QPointF Annotation::stringToPoint(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    return QPointF(parts.value(0).toFloat(), parts.value(1).toFloat());
}

QString Annotation::unparse(const QList<QPointF>& points)
{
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
        while (i < n && length < int(sizeof digits)) {
            const char16_t c = text[i].unicode();
            if (!((c >= u'0' && c <= u'9') || c == u'-' || c == u'+' || c == u'.' || c == u'e' || c == u'E'))
                break;
            digits[length++] = char(c);
            ++i;
        }
        const auto [end, error] = std::from_chars(digits, digits + length, value);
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
    return i == n;
}

} // namespace

QList<QPointF> Annotation::parse(const QString& text)
{
    QList<QPointF> points;
    if (annotationParsePairs(text, points))
        return points;
    points.clear();
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isArray())
        return points;
    const QJsonArray array = doc.array();
    for (const QJsonValue& element : array) {
        const QJsonArray pair = element.toArray();
        points.append(QPointF(pair.at(0).toDouble(0), pair.at(1).toDouble(0)));
    }
    return points;
}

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

void Annotation::fromQMap(const QMap<QString, QVariant>& map)
{
    auto text = [&map](const char* key) { return map.value(QString::fromLatin1(key)).toString(); };
    m_unitPgrId = text("unitPgrId");
    setPgrId(text("pgrId"));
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

bool Annotation::save(const QDateTime& time)
{
    if (getId() != -1) {
        m_recStatus = QStringLiteral("U");
        return dbUpdate(time);
    }
    m_recStatus = QStringLiteral("C");
    m_created = time;
    QVariantMap binds = bindings();
    binds.insert(QStringLiteral(":LASTUPDATE"), records::timeValue(time));
    binds.insert(QStringLiteral(":CREATED"), records::timeValue(time));
    return insertRow(
        QStringLiteral(
            "INSERT INTO ZANNOTATION (ZUNITPGRID, ZPGRID, ZANNOTATIONTYPE, ZREF, ZOVERFLOWREF, ZTEXT, ZLINK, "
            "ZPOINTS, ZANGLE, ZFILL, ZCOLOR, ZLINEWIDTH, ZLINECOLOR, ZLINETYPE, ZLASTUPDATE, ZRECSTATUS, "
            "ZFLAGS, ZVOLUMEISBN, ZCREATED) VALUES (:UNITPGRID, :PGRID, :ANNOTATIONTYPE, :REF, :OVERFLOWREF, "
            ":TEXT, :LINK, :POINTS, :ANGLE, :FILL, :COLOR, :LINEWIDTH, :LINECOLOR, :LINETYPE, :LASTUPDATE, "
            ":RECSTATUS, :FLAGSTATUS, :VOLUMEISBN, :CREATED)"),
        binds);
}

bool Annotation::save()
{
    return save(QDateTime::currentDateTimeUtc());
}

bool Annotation::dbUpdate(const QDateTime& time)
{
    QVariantMap binds = bindings();
    binds.insert(QStringLiteral(":LASTUPDATE"), records::timeValue(time));
    binds.insert(QStringLiteral(":PK"), getId());
    QSqlQuery query = newQuery();
    const bool ok =
        execBound(query,
                  QStringLiteral(
                      "UPDATE ZANNOTATION SET ZUNITPGRID=:UNITPGRID, ZPGRID=:PGRID, ZANNOTATIONTYPE=:ANNOTATIONTYPE, "
                      "ZREF=:REF, ZOVERFLOWREF=:OVERFLOWREF, ZTEXT=:TEXT, ZLINK=:LINK, ZPOINTS=:POINTS, ZANGLE=:ANGLE, "
                      "ZFILL=:FILL, ZCOLOR=:COLOR, ZLINEWIDTH=:LINEWIDTH, ZLINECOLOR=:LINECOLOR, ZLINETYPE=:LINETYPE, "
                      "ZLASTUPDATE=:LASTUPDATE, ZRECSTATUS=:RECSTATUS, ZFLAGS=:FLAGSTATUS, ZVOLUMEISBN=:VOLUMEISBN "
                      "WHERE Z_PK=:PK"),
                  binds);
    if (!ok)
        qCDebug(lcUserdata).noquote() << "error querying for annotations (" + query.lastError().text() + ")";
    return ok;
}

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

bool Annotation::removeTrivial()
{
    QSqlQuery query = newQuery();
    return execBound(query, QStringLiteral("DELETE FROM ZANNOTATION WHERE ZREF LIKE 'trivial%'"));
}

QList<Annotation> Annotation::findAll(const QString& condition, const QVariantMap& binds) const
{
    QList<Annotation> result;
    QString sql = QStringLiteral("SELECT ") + kAnnotationColumns + QStringLiteral(" FROM ") + getTableName();
    if (!condition.isEmpty())
        sql += QStringLiteral(" WHERE ") + condition;
    sql += QStringLiteral(" ORDER BY Z_PK ASC");
    QSqlQuery query = newQuery();
    query.setForwardOnly(true);
    if (!execBound(query, sql, binds)) {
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

QList<Annotation> Annotation::findChangedAfterSync(const StateMeta& state) const
{
    const QString condition = records::changedAfterSyncCondition(QStringLiteral("ZLASTUPDATE"));
    qCDebug(lcUserdata).noquote() << condition;
    return findAll(condition, {{QStringLiteral(":syncedAt"), records::syncTimeText(state)}});
}

bool Annotation::mediaExists(const QString& source) const
{
    const QList<Annotation> found =
        findAll(records::liveCondition() + QStringLiteral(" AND ZANNOTATIONTYPE='mediaclipping' AND ZFLAGS=:FLAGS"),
                {{QStringLiteral(":FLAGS"), source}});
    qCDebug(lcUserdata) << "---->>> MediaExists ?" << found.isEmpty() << source;
    return !found.isEmpty();
}

} // namespace pgr
