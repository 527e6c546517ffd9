// Speed of the cloud state document: (a) building the document of a user with
// 50,000 annotations of every cloud type (clips among them) and 200 concept maps
// and writing it as the text a save sends, next to a raw QJsonDocument dump of
// the same rows (read with SELECT *, each column a key); (b) loading that text
// back into an empty user (parse, records, map folders, one transaction
// committed to disk), next to a raw QJsonDocument parse of the same text that
// inserts its annotations with one prepared statement and commits them (the
// rows are deleted again outside the measured time). The figures of the JSON
// work alone (serialising the built document, parsing the text) and of the raw
// insert rolled back instead of committed are printed beside them.
//
// Usage: bench_cloud [runs] [annotations]

#include "benchstats.h"
#include "cloud/cloudsync.h"
#include "cloud/statecopy.h"
#include "foundation/dbconfig.h"
#include "foundation/resourcemanager.h"
#include "tests/support/testsupport.h"
#include "userdata/annotation.h"
#include "userdata/map.h"
#include "userdata/statemeta.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cstdio>

namespace {

using bench::median;
using bench::medianRatio;

const QStringList kBooks{QStringLiteral("9788800000101"), QStringLiteral("9788800000102"),
                         QStringLiteral("9788800000103"), QStringLiteral("9788800000104")};
// The local types of every cloud form: ink, arrow, shape, note, text, image and
// media, link, and the two kinds of clip.
const QStringList kTypes{QStringLiteral("pen"),      QStringLiteral("hiliter"),      QStringLiteral("line"),
                         QStringLiteral("arrow"),    QStringLiteral("box"),          QStringLiteral("circle"),
                         QStringLiteral("note"),     QStringLiteral("textarea"),     QStringLiteral("image"),
                         QStringLiteral("media"),    QStringLiteral("audio"),        QStringLiteral("linker"),
                         QStringLiteral("clipping"), QStringLiteral("mediaclipping")};

void seedAnnotations(int count)
{
    QRandomGenerator random(7);
    QSqlDatabase db = pgr::DbConfig::getInstance()->getDb();
    db.transaction();
    for (int i = 0; i < count; ++i) {
        const QString type = kTypes.at(i % kTypes.size());
        pgr::Annotation a;
        a.setAnnotationType(type);
        a.setPgrId(QStringLiteral("a-%1").arg(i));
        a.setVolumeIsbn(kBooks.at(i % kBooks.size()));
        a.setUnitPgrId(QStringLiteral("U%1:part%2").arg(i % 40).arg(i % 3));
        a.setRef(QStringLiteral("P%1").arg(i % 200));
        a.setColor(QStringLiteral("ff0000"));
        a.setLineWidth(QStringLiteral("3"));
        a.setFill(QStringLiteral("100"));
        a.setText(QStringLiteral("Nota %1").arg(i));
        if (type == QLatin1String("mediaclipping"))
            a.setRef(QStringLiteral("video"));
        // A media or audio annotation names its clip: the media clip of its fourteen, or
        // of the fourteen before when the last is cut short.
        int clip = i - i % int(kTypes.size()) + int(kTypes.indexOf(QStringLiteral("mediaclipping")));
        if (clip >= count)
            clip -= int(kTypes.size());
        if (type == QLatin1String("media") || type == QLatin1String("audio"))
            a.setText(QStringLiteral("a-%1").arg(clip));
        QList<QPointF> points;
        const int n = type == QLatin1String("pen") || type == QLatin1String("hiliter") ? 20 : 2;
        for (int p = 0; p < n; ++p)
            points << QPointF(random.bounded(800.0), random.bounded(600.0));
        a.setPoints(points);
        a.save();
    }
    db.commit();
}

void seedMaps(int count)
{
    const QString folder = pgr::ResourceManager().getMapsDir().absolutePath();
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("map-%1").arg(i);
        pgr::Map map;
        map.setPgrId(id);
        map.setVolumeIsbn(kBooks.at(i % kBooks.size()));
        map.setTemplateName(QStringLiteral("mappa"));
        map.save();
        QJsonArray nodes;
        for (int n = 0; n < 20; ++n)
            nodes.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("%1-n%2").arg(id).arg(n)},
                                     {QStringLiteral("text"), QStringLiteral("Concetto %1").arg(n)},
                                     {QStringLiteral("x"), n * 40},
                                     {QStringLiteral("y"), n * 25}});
        const QJsonObject content{
            {QStringLiteral("mapProps"), QJsonObject{{QStringLiteral("mapName"), QStringLiteral("Mappa %1").arg(i)}}},
            {QStringLiteral("nodes"), nodes}};
        QDir().mkpath(folder + QLatin1Char('/') + id);
        QFile file(folder + QLatin1Char('/') + id + QStringLiteral("/map.json"));
        if (file.open(QIODevice::WriteOnly))
            file.write(QJsonDocument(content).toJson());
    }
}

// The raw counterpart of a build: every column of the same rows (live
// annotations and maps, with each map's file) dumped as JSON text; `*dumped`, the rows.
[[gnu::noinline]] QByteArray rawDump(int* dumped)
{
    QJsonArray rows;
    for (const char* table : {"ZANNOTATION", "ZMAP"}) {
        QSqlQuery query(pgr::DbConfig::getInstance()->getDb());
        query.setForwardOnly(true);
        query.exec(QStringLiteral("SELECT * FROM %1 WHERE ZRECSTATUS <> 'D'").arg(QLatin1String(table)));
        const QSqlRecord record = query.record();
        while (query.next()) {
            QJsonObject row;
            for (int c = 0; c < record.count(); ++c)
                row.insert(record.fieldName(c), QJsonValue::fromVariant(query.value(c)));
            if (qstrcmp(table, "ZMAP") == 0) {
                QFile file(pgr::ResourceManager().getMapsDir().absolutePath() + QLatin1Char('/') +
                           query.value(QStringLiteral("ZPGRID")).toString() + QStringLiteral("/map.json"));
                if (file.open(QIODevice::ReadOnly))
                    row.insert(QStringLiteral("content"), QJsonDocument::fromJson(file.readAll()).object());
            }
            rows.append(row);
        }
    }
    *dumped = int(rows.size());
    return QJsonDocument(QJsonObject{{QStringLiteral("rows"), rows}}).toJson(QJsonDocument::Indented);
}

// The annotations (by id, clips among them) and the maps a state document holds.
QPair<int, int> documentContents(const QJsonDocument& document)
{
    const QJsonObject save = document.object().value(QStringLiteral("save")).toObject();
    QSet<QString> annotations;
    for (const QJsonValue& unit : save.value(QStringLiteral("units")).toArray()) {
        for (const QJsonValue& annotation : unit.toObject().value(QStringLiteral("annotations")).toArray())
            annotations << annotation.toObject().value(QStringLiteral("id")).toString();
    }
    for (const QJsonValue& crop : save.value(QStringLiteral("crops")).toArray())
        annotations << crop.toObject().value(QStringLiteral("id")).toString();
    return {int(annotations.size()), int(save.value(QStringLiteral("maps")).toArray().size())};
}

// The live rows of a table of the user's database.
int liveRows(const char* table)
{
    QSqlQuery query(pgr::DbConfig::getInstance()->getDb());
    return query.exec(
               QStringLiteral("SELECT count(*) FROM %1 WHERE ZRECSTATUS IS NOT 'D'").arg(QLatin1String(table))) &&
                   query.next()
               ? query.value(0).toInt()
               : -1;
}

// The raw counterpart of a load: the text parsed, and each annotation of it
// inserted as a row with one prepared statement, in one transaction that is
// committed as a load's is (or undone).
[[gnu::noinline]] int rawLoad(const QByteArray& text, bool commit)
{
    const QJsonObject save = QJsonDocument::fromJson(text).object().value(QStringLiteral("save")).toObject();
    QSqlDatabase db = pgr::DbConfig::getInstance()->getDb();
    db.transaction();
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO ZANNOTATION (ZPGRID, ZANNOTATIONTYPE, ZUNITPGRID, ZVOLUMEISBN, ZREF, "
                                  "ZPOINTS, ZCOLOR) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    int rows = 0;
    for (const QJsonValue& unit : save.value(QStringLiteral("units")).toArray()) {
        const QJsonObject entry = unit.toObject();
        for (const QJsonValue& value : entry.value(QStringLiteral("annotations")).toArray()) {
            const QJsonObject a = value.toObject();
            insert.addBindValue(a.value(QStringLiteral("id")).toString());
            insert.addBindValue(a.value(QStringLiteral("annotation_type")).toString());
            insert.addBindValue(entry.value(QStringLiteral("pgrid")).toString());
            insert.addBindValue(entry.value(QStringLiteral("book")).toString());
            insert.addBindValue(a.value(QStringLiteral("ref")).toString());
            insert.addBindValue(QString::fromUtf8(
                QJsonDocument(a.value(QStringLiteral("points")).toArray()).toJson(QJsonDocument::Compact)));
            insert.addBindValue(a.value(QStringLiteral("color")).toString());
            rows += insert.exec() ? 1 : 0;
        }
    }
    for (const QJsonValue& value : save.value(QStringLiteral("crops")).toArray()) {
        const QJsonObject crop = value.toObject();
        insert.addBindValue(crop.value(QStringLiteral("id")).toString());
        insert.addBindValue(crop.value(QStringLiteral("mime_type")).toString());
        insert.addBindValue(QString());
        insert.addBindValue(crop.value(QStringLiteral("ref")).toString());
        insert.addBindValue(QString());
        insert.addBindValue(QString());
        insert.addBindValue(QString());
        rows += insert.exec() ? 1 : 0;
    }
    if (!commit || !db.commit())
        db.rollback();
    return rows;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    bench::watchLog();
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int count = argc > 2 ? std::max(14, atoi(argv[2])) : 50000;
    constexpr int kMaps = 200;
    pgr::test::TempUser user;
    if (!user.opened())
        return bench::fail("cannot open a user database");
    seedAnnotations(count);
    seedMaps(kMaps);
    if (liveRows("ZANNOTATION") != count || liveRows("ZMAP") != kMaps)
        return bench::fail("%d annotations and %d maps stored, not %d and %d", liveRows("ZANNOTATION"),
                           liveRows("ZMAP"), count, kMaps);
    pgr::StateMeta state;
    state.setPgrId(QStringLiteral("bench-state"));
    state.setTitle(QStringLiteral("Banco"));
    state.setCreatedAt(QDateTime::currentDateTimeUtc());
    pgr::CloudSync* cloud = pgr::CloudSync::getInstance();
    QList<double> build, buildReference, buildJson;
    QByteArray text;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        text = QJsonDocument(cloud->makeCloudJson(state)).toJson(QJsonDocument::Indented);
        build << timer.nsecsElapsed() / 1e6;
        int dumped = 0;
        timer.restart();
        const QByteArray dump = rawDump(&dumped);
        buildReference << timer.nsecsElapsed() / 1e6;
        // The serialisation alone, of the document just built.
        const QJsonDocument document = QJsonDocument::fromJson(text);
        timer.restart();
        const QByteArray again = document.toJson(QJsonDocument::Indented);
        buildJson << timer.nsecsElapsed() / 1e6;
        const QPair<int, int> built = documentContents(document);
        bench::check(built.first == count && built.second == kMaps,
                     "the state document holds %d annotations and %d maps, not %d and %d", built.first, built.second,
                     count, kMaps);
        bench::check(!dump.isEmpty() && dumped == count + kMaps, "the raw dump holds %d rows, not %d", dumped,
                     count + kMaps);
        bench::check(again.size() == text.size(), "the document written again has %lld bytes, not %lld",
                     static_cast<long long>(again.size()), static_cast<long long>(text.size()));
    }

    QList<double> load, loadReference, loadRolledBack, loadJson;
    const QString loaded = QString::fromUtf8(text);
    for (int run = 0; run < runs; ++run) {
        cloud->resetAllCloudObject();
        bench::check(liveRows("ZANNOTATION") == 0, "%d annotations left before a load", liveRows("ZANNOTATION"));
        QElapsedTimer timer;
        timer.start();
        const bool ok = cloud->loadStateFromString(loaded, QDateTime::currentDateTimeUtc());
        load << timer.nsecsElapsed() / 1e6;
        // The copy of the document that the load left to its worker is written
        // before the references run, so that it does not slow them down.
        pgr::cloud::waitForStateCopies();
        if (!ok)
            return bench::fail("the document did not load");
        bench::check(liveRows("ZANNOTATION") == count && liveRows("ZMAP") == kMaps,
                     "the load stored %d annotations and %d maps, not %d and %d", liveRows("ZANNOTATION"),
                     liveRows("ZMAP"), count, kMaps);
        cloud->resetAllCloudObject();
        timer.restart();
        const int rows = rawLoad(text, true);
        loadReference << timer.nsecsElapsed() / 1e6;
        bench::check(rows == count && liveRows("ZANNOTATION") == count,
                     "the raw load inserted %d rows and stored %d, not %d", rows, liveRows("ZANNOTATION"), count);
        cloud->resetAllCloudObject();
        timer.restart();
        const int undone = rawLoad(text, false);
        loadRolledBack << timer.nsecsElapsed() / 1e6;
        bench::check(undone == count && liveRows("ZANNOTATION") == 0,
                     "the raw load rolled back inserted %d rows and left %d, not %d and none", undone,
                     liveRows("ZANNOTATION"), count);
        timer.restart();
        const QJsonDocument parsed = QJsonDocument::fromJson(loaded.toUtf8());
        loadJson << timer.nsecsElapsed() / 1e6;
        bench::check(documentContents(parsed).first == count, "the text parsed again holds %d annotations",
                     documentContents(parsed).first);
    }
    cloud->loadStateFromString(loaded, QDateTime::currentDateTimeUtc());
    const int stored = int(pgr::Annotation().findAll().size());

    bench::print("cloud document of %d annotations (%d after a load), %d maps, %lld bytes\n", count, stored, kMaps,
                 static_cast<long long>(text.size()));
    bench::print(
        "build: %9.1f ms   raw dump of the rows  %9.1f ms   ratio %.2f   (serialisation alone %.1f ms, ratio %.2f)\n",
        median(build), median(buildReference), medianRatio(build, buildReference), median(buildJson),
        medianRatio(build, buildJson));
    bench::print("load:  %9.1f ms   raw parse and insert  %9.1f ms   ratio %.2f   (rolled back %.1f ms, ratio %.2f; "
                 "parse alone %.1f ms, ratio %.2f)\n",
                 median(load), median(loadReference), medianRatio(load, loadReference), median(loadRolledBack),
                 medianRatio(load, loadRolledBack), median(loadJson), medianRatio(load, loadJson));
    bench::figure("state document of 50,000 annotations built (ref: raw dump)", median(build), median(buildReference),
                  bench::ratioAtMost(2), medianRatio(build, buildReference));
    bench::figure("state document of 50,000 annotations loaded (ref: raw parse and insert)", median(load),
                  median(loadReference), bench::ratioAtMost(2), medianRatio(load, loadReference));
    return bench::finish();
}
