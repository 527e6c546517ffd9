#pragma once

// One record of every kind of the user's own work, with a clip picture and a
// concept map with its picture, and a comparable snapshot of it all: what a
// user-data export must carry and an import must bring back.

#include "foundation/resourcemanager.h"
#include "userdata/annotation.h"
#include "userdata/blackboard.h"
#include "userdata/bookmark.h"
#include "userdata/legend.h"
#include "userdata/map.h"
#include "userdata/scormmanager.h"
#include "userdata/sheetanswer.h"
#include "userdata/toggle.h"

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QList>
#include <QPointF>
#include <QTest>
#include <QVariantMap>

#include <algorithm>

namespace pgr::test {

// Where the records are placed: the book, its unit and the page of the pen stroke.
struct UserDataSeed
{
    QString isbn = QStringLiteral("9788800000009");
    QString unitPgrid = QStringLiteral("U1:a");
    QString pagePgrid = QStringLiteral("P1");
    int volumeId = 7;
    int unitId = 3;
    QList<QPointF> penPoints{QPointF(1.5, 2), QPointF(3, 4)};
    QDateTime time = QDateTime(QDate(2025, 2, 3), QTime(4, 5, 6), Qt::UTC);
};

inline QString seedHome()
{
    return ResourceManager().getPagoraCurrentUserHome().absolutePath();
}

inline void makeBook(const QString& isbn)
{
    QDir(seedHome()).mkpath(isbn);
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray pngBytes(QColor color, QSize size = QSize(4, 4))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// One record of every kind, a clip picture and a concept map with a picture.
inline void seedEveryKind(const UserDataSeed& at = UserDataSeed())
{
    const QString& kIsbn = at.isbn;
    const QDateTime& kT = at.time;
    makeBook(kIsbn);
    Annotation pen;
    pen.setAnnotationType(QStringLiteral("pen"));
    pen.setPgrId(QStringLiteral("A-pen"));
    pen.setRef(at.pagePgrid);
    pen.setUnitPgrId(at.unitPgrid);
    pen.setVolumeIsbn(kIsbn);
    pen.setPoints(at.penPoints);
    pen.setAngle(12.25);
    pen.setColor(QStringLiteral("ff0000"));
    QVERIFY(pen.save(kT));
    Annotation clip;
    clip.setAnnotationType(QStringLiteral("clipping"));
    clip.setPgrId(QStringLiteral("A-clip"));
    clip.setVolumeIsbn(kIsbn);
    clip.setFill(kIsbn);
    clip.setText(QStringLiteral("Ritaglio"));
    QVERIFY(clip.save(kT));
    Annotation media;
    media.setAnnotationType(QStringLiteral("mediaclipping"));
    media.setPgrId(QStringLiteral("A-media"));
    media.setRef(QStringLiteral("audio"));
    media.setVolumeIsbn(kIsbn);
    media.setFill(kIsbn);
    media.setLink(QStringLiteral("https://example.org/a.mp3"));
    QVERIFY(media.save(kT));
    Annotation gone;
    gone.setPgrId(QStringLiteral("A-gone"));
    gone.setVolumeIsbn(kIsbn);
    QVERIFY(gone.save(kT) && gone.remove());
    QVERIFY(
        writeFile(ResourceManager().getClipDir().absoluteFilePath(QStringLiteral("A-clip.png")), pngBytes(Qt::red)));
    QVERIFY(
        writeFile(ResourceManager().getClipDir().absoluteFilePath(QStringLiteral("A-media.png")), "not really a png"));

    Bookmark bookmark;
    bookmark.setPgrId(at.pagePgrid);
    bookmark.setUnitPgrId(at.unitPgrid);
    bookmark.setVolumeIsbn(kIsbn);
    bookmark.setVolumeId(at.volumeId);
    QVERIFY(bookmark.save(kT));

    SheetAnswer choice;
    choice.setPgrId(QStringLiteral("I1"));
    choice.setSheetPgrId(QStringLiteral("S1"));
    choice.setParentPgrId(QStringLiteral("E1"));
    choice.setType(QStringLiteral("selectable"));
    choice.setUserAnswer(QStringLiteral("2"));
    choice.setTextAnswer(QStringLiteral("terza"));
    choice.setUnitPgrId(at.unitPgrid);
    choice.setVolumeIsbn(kIsbn);
    QVERIFY(choice.save(kT));

    Blackboard board;
    board.setPgrId(QStringLiteral("B1"));
    board.setVolumeIsbn(kIsbn);
    board.setBackground(QStringLiteral("grid"));
    QVERIFY(board.save(kT));
    Blackboard deletedBoard;
    deletedBoard.setPgrId(QStringLiteral("B2"));
    deletedBoard.setVolumeIsbn(kIsbn);
    QVERIFY(deletedBoard.save(kT) && deletedBoard.remove());

    Legend legend;
    legend.setPgrId(QStringLiteral("L1"));
    legend.setLegendId(QStringLiteral("4"));
    legend.setIsbn(kIsbn);
    legend.setColor(QStringLiteral("00ff00"));
    legend.setText(QStringLiteral("verbi"));
    QVERIFY(legend.save(kT));

    Toggle toggle;
    toggle.setPgrId(QStringLiteral("T1"));
    toggle.setUnitId(at.unitId);
    toggle.setUnitPgrId(at.unitPgrid);
    toggle.setVolumeIsbn(kIsbn);
    toggle.setIsVisible(true);
    QVERIFY(toggle.save(kT));

    Map map;
    map.setPgrId(QStringLiteral("M1"));
    map.setVolumeIsbn(kIsbn);
    map.setTemplateName(QStringLiteral("tpl"));
    map.setTitle(QStringLiteral("Mappa"));
    QVERIFY(map.save(kT));
    const QString folder = ResourceManager().getMapsDir().absoluteFilePath(QStringLiteral("M1"));
    QVERIFY(writeFile(folder + QStringLiteral("/map.json"),
                      R"({"mapProps":{"mapName":"Mappa","zoom":1.5},"nodes":[{"id":"n1","x":10}]})"));
    QVERIFY(writeFile(folder + QStringLiteral("/resources/n1/image.png"), pngBytes(Qt::blue)));
    QVERIFY(writeFile(folder + QStringLiteral("/resources/stray.txt"), "x"));
}

template <typename R> QList<QVariantMap> recordForms(const QList<R>& records)
{
    QList<QVariantMap> list;
    for (const R& r : records) {
        QVariantMap m = r.toQMap();
        // Keys and statuses are bookkeeping of each database.
        m.remove(QStringLiteral("id"));
        m.remove(QStringLiteral("recStatus"));
        list.append(m);
    }
    std::sort(list.begin(), list.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return QJsonDocument::fromVariant(a).toJson() < QJsonDocument::fromVariant(b).toJson();
    });
    return list;
}

// Everything an import must restore, in a comparable form.
inline QVariantMap userDataSnapshot()
{
    QVariantMap s;
    auto add = [&s](const char* key, const QList<QVariantMap>& list) {
        QVariantList l;
        for (const QVariantMap& m : list)
            l.append(m);
        s.insert(QString::fromLatin1(key), l);
    };
    add("annotations", recordForms(Annotation().findAll()));
    add("bookmarks", recordForms(Bookmark().findAll()));
    add("exercises", recordForms(SheetAnswer().findAll()));
    // The boards the user sees, and those deleted (kept as rows).
    add("boards", recordForms(Blackboard().findAll()));
    add("deleted boards", recordForms(Blackboard().findAll(QStringLiteral("ZRECSTATUS='D'"))));
    add("legends", recordForms(Legend().findAll(QString())));
    add("toggles", recordForms(Toggle().findAll()));
    QVariantList maps;
    for (const Map& m : Map().findAll())
        maps.append(QStringList{m.getPgrId(), m.getTitle(), m.getTemplateName(), m.getVolumeIsbn()});
    s.insert(QStringLiteral("maps"), maps);
    return s;
}

// Two books that share a unit (U1) and its sheet S1 (items I1, I2, I3 of exercise E1)
// and its activity SC1, with older rows that name no book (the sheet's header and I1
// and I3 as NULL, I2 and the activity's state as an empty text), each book answering
// one item of its own (A the first, B the second) and B the activity: each book shows
// its own answer, and the older ones where it has none.
inline bool seedOlderAnswersOfTwoBooks(const QString& a, const QString& b)
{
    const auto row = [](const QString& type, const QString& pgrid, const QString& isbn, const QString& text) {
        SheetAnswer answer;
        answer.setType(type);
        answer.setPgrId(pgrid);
        answer.setSheetPgrId(type == QLatin1String("scorm") ? pgrid : QStringLiteral("S1"));
        answer.setParentPgrId(type == QLatin1String("inputable") ? QStringLiteral("E1") : answer.getSheetPgrId());
        answer.setUnitPgrId(QStringLiteral("U1"));
        answer.setVolumeIsbn(isbn);
        answer.setUserAnswer(text);
        return answer.save();
    };
    const QString none;
    const QString empty = QStringLiteral("");
    return row(QStringLiteral("sheet"), QStringLiteral("S1"), none, QString()) &&
           row(QStringLiteral("inputable"), QStringLiteral("I1"), none, QStringLiteral("vecchia 1")) &&
           row(QStringLiteral("inputable"), QStringLiteral("I2"), empty, QStringLiteral("vecchia 2")) &&
           row(QStringLiteral("inputable"), QStringLiteral("I3"), none, QStringLiteral("vecchia 3")) &&
           row(QStringLiteral("scorm"), QStringLiteral("SC1"), empty, QStringLiteral("{\"di\":\"prima\"}")) &&
           row(QStringLiteral("inputable"), QStringLiteral("I1"), a, QStringLiteral("di A")) &&
           row(QStringLiteral("inputable"), QStringLiteral("I2"), b, QStringLiteral("di B")) &&
           row(QStringLiteral("scorm"), QStringLiteral("SC1"), b, QStringLiteral("{\"di\":\"B\"}"));
}

// What the book `isbn` shows of seedOlderAnswersOfTwoBooks()'s sheet and activity, as
// the sheet reads its items and the activity its state: "I1=...", ..., "SC1=...".
inline QStringList shownAnswers(const QString& isbn)
{
    QStringList shown;
    for (const QString& item : {QStringLiteral("I1"), QStringLiteral("I2"), QStringLiteral("I3")}) {
        QString text = QStringLiteral("(none)");
        for (const SheetAnswer& row : SheetAnswer().findByPgrIdAndIsbn(item, isbn)) {
            if (row.getRecStatus() != QLatin1String("D") && row.getType() != QLatin1String("sheet")) {
                text = row.getUserAnswer();
                break;
            }
        }
        shown << item + QLatin1Char('=') + text;
    }
    shown << QStringLiteral("SC1=") +
                 ScormManager::load({{QStringLiteral("pgrid"), QStringLiteral("SC1")}, {QStringLiteral("isbn"), isbn}})
                     .data();
    return shown;
}

} // namespace pgr::test
