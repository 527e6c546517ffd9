// Every kind of the user's records keeps its book through a cloud state (saved, then
// loaded) and through a user-data export (written, then imported): a record of a book
// comes back with its book, and an older one that names no book (its column NULL, or
// the empty text) comes back as one that names none, beside the others.
#include "catalog/unit.h"
#include "catalog/volume.h"
#include "cloud/cloudsync.h"
#include "cloud/fsyncsingleton.h"
#include "foundation/dbconfig.h"
#include "tests/cloud/cloudfixture.h"
#include "tests/support/userdataseed.h"
#include "userdata/annotation.h"
#include "userdata/blackboard.h"
#include "userdata/bookmark.h"
#include "userdata/legend.h"
#include "userdata/map.h"
#include "userdata/pgdformat.h"
#include "userdata/sheetanswer.h"
#include "userdata/statemeta.h"
#include "userdata/toggle.h"

#include <QBuffer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace pgr;
using pgr::test::CloudSignals;

namespace {

const QString kBook = QStringLiteral("9788800000047");
const QString kUnit = QStringLiteral("U1");

// How a kind of record is stored: its table, the columns that tell one record from
// another (its id first), and the columns that name its book.
struct RecordKind
{
    QString table;
    QStringList columns;
    QStringList bookColumns;
};

const QHash<QString, RecordKind>& recordKinds()
{
    static const QHash<QString, RecordKind> kinds{
        {QStringLiteral("bookmark"), {"ZBOOKMARK", {"ZPGRID", "ZUNITPGRID"}, {"ZVOLUMEISBN"}}},
        {QStringLiteral("toggle"), {"ZTOGGLE", {"ZPGRID", "ZUNITPGRID", "ZVISIBLE", "ZUNITID"}, {"ZVOLUMEISBN"}}},
        {QStringLiteral("legend"), {"ZLEGEND", {"ZPGRID", "ZLEGENDID", "ZCOLORS", "ZTEXT"}, {"ZVOLUMEISBN"}}},
        {QStringLiteral("board"), {"ZBLACKBOARD", {"ZPGRID", "ZBACKGROUND"}, {"ZISBN"}}},
        {QStringLiteral("map"), {"ZMAP", {"ZPGRID", "ZTITLE", "ZTEMPLATENAME"}, {"ZVOLUMEISBN"}}},
        {QStringLiteral("clip"), {"ZANNOTATION", {"ZPGRID", "ZANNOTATIONTYPE", "ZTEXT"}, {"ZVOLUMEISBN", "ZFILL"}}},
        {QStringLiteral("annotation"),
         {"ZANNOTATION", {"ZPGRID", "ZANNOTATIONTYPE", "ZUNITPGRID", "ZREF"}, {"ZVOLUMEISBN"}}},
        {QStringLiteral("answer"),
         {"ZSHEETANSWER", {"ZPGRID", "ZTYPE", "ZSHEETPGRID", "ZUSERANSWER"}, {"ZVOLUMEISBN"}}},
    };
    return kinds;
}

bool runSql(const QString& statement, const QVariantMap& binds = {})
{
    QSqlQuery query(DbConfig::getInstance()->getDb());
    query.prepare(statement);
    for (auto it = binds.cbegin(); it != binds.cend(); ++it)
        query.bindValue(it.key(), it.value());
    if (!query.exec()) {
        qWarning().noquote() << statement << query.lastError().text();
        return false;
    }
    return true;
}

// The book a column holds, as the test tells the cases apart: "(null)", "(empty)" or
// the ISBN.
QString bookText(const QVariant& value)
{
    if (value.isNull())
        return QStringLiteral("(null)");
    return value.toString().isEmpty() ? QStringLiteral("(empty)") : value.toString();
}

// The stored records of `kind` whose id starts with `prefix`, one text each ("id | ... |
// book"), sorted. A record naming no book says so as its column holds it
// (`keepNullApart`), or as "(none)", NULL and the empty text being one: no book.
QStringList storedRecords(const QString& kind, const QString& prefix, bool keepNullApart)
{
    const RecordKind& record = recordKinds().value(kind);
    QSqlQuery query(DbConfig::getInstance()->getDb());
    query.prepare(QStringLiteral("SELECT %1, %2 FROM %3 WHERE ZPGRID LIKE :PREFIX")
                      .arg(record.columns.join(QStringLiteral(", ")), record.bookColumns.join(QStringLiteral(", ")),
                           record.table));
    query.bindValue(QStringLiteral(":PREFIX"), prefix + QLatin1Char('%'));
    QStringList rows;
    if (!query.exec()) {
        qWarning().noquote() << query.lastError().text();
        return {QStringLiteral("(query failed)")};
    }
    while (query.next()) {
        QStringList fields;
        for (qsizetype i = 0; i < record.columns.size(); ++i)
            fields << query.value(int(i)).toString();
        for (qsizetype i = 0; i < record.bookColumns.size(); ++i) {
            QString book = bookText(query.value(int(record.columns.size() + i)));
            if (!keepNullApart && (book == QLatin1String("(null)") || book == QLatin1String("(empty)")))
                book = QStringLiteral("(none)");
            fields << book;
        }
        rows << fields.join(QStringLiteral(" | "));
    }
    rows.sort();
    return rows;
}

// One record of `kind` with the id `id`, of the book kBook; its book columns are then
// set to `book` (a null variant stores NULL).
bool seedRecord(const QString& kind, const QString& id, const QVariant& book)
{
    bool saved = false;
    if (kind == QLatin1String("bookmark")) {
        Bookmark bookmark;
        bookmark.setPgrId(id);
        bookmark.setUnitPgrId(kUnit + QStringLiteral(":a"));
        bookmark.setVolumeIsbn(kBook);
        saved = bookmark.save();
    } else if (kind == QLatin1String("toggle")) {
        Toggle toggle;
        toggle.setPgrId(id);
        toggle.setUnitPgrId(kUnit);
        toggle.setUnitId(Unit().findByPgrIdAndVolumeISBN(kUnit, kBook).getId());
        toggle.setVolumeIsbn(kBook);
        toggle.setIsVisible(true);
        saved = toggle.save();
    } else if (kind == QLatin1String("legend")) {
        Legend legend;
        legend.setPgrId(id);
        legend.setLegendId(QStringLiteral("4"));
        legend.setIsbn(kBook);
        legend.setColor(QStringLiteral("00ff00"));
        legend.setText(QStringLiteral("verbi ") + id);
        saved = legend.save();
    } else if (kind == QLatin1String("board")) {
        Blackboard board;
        board.setPgrId(id);
        board.setVolumeIsbn(kBook);
        board.setBackground(QStringLiteral("grid"));
        saved = board.save();
    } else if (kind == QLatin1String("map")) {
        Map map;
        map.setPgrId(id);
        map.setVolumeIsbn(kBook);
        map.setTemplateName(QStringLiteral("tpl"));
        map.setTitle(QStringLiteral("Mappa ") + id);
        saved = map.save() && pgr::test::writeFile(
                                  ResourceManager().getMapsDir().absoluteFilePath(id) + QStringLiteral("/map.json"),
                                  QStringLiteral(R"({"mapProps":{"mapName":"Mappa %1"},"nodes":[]})").arg(id).toUtf8());
    } else if (kind == QLatin1String("clip")) {
        Annotation clip;
        clip.setAnnotationType(QStringLiteral("clipping"));
        clip.setPgrId(id);
        clip.setVolumeIsbn(kBook);
        clip.setFill(kBook);
        saved = clip.save() &&
                pgr::test::writeFile(ResourceManager().getClipDir().absoluteFilePath(id + QStringLiteral(".png")),
                                     pgr::test::pngBytes(Qt::red));
    } else if (kind == QLatin1String("annotation")) {
        Annotation pen;
        pen.setAnnotationType(QStringLiteral("pen"));
        pen.setPgrId(id);
        pen.setRef(QStringLiteral("P1"));
        pen.setUnitPgrId(kUnit + QStringLiteral(":a"));
        pen.setVolumeIsbn(kBook);
        pen.setPoints({QPointF(1, 2), QPointF(3, 4), QPointF(5, 2)});
        saved = pen.save();
    } else if (kind == QLatin1String("answer")) {
        // The header of the sheet (its id the sheet's) and one answered item.
        SheetAnswer item;
        item.setPgrId(id + QStringLiteral("-item"));
        item.setSheetPgrId(id);
        item.setParentPgrId(QStringLiteral("E1"));
        item.setType(QStringLiteral("inputable"));
        item.setUserAnswer(QStringLiteral("risposta ") + id);
        item.setUnitPgrId(kUnit);
        item.setVolumeIsbn(kBook);
        saved = item.save();
    }
    if (!saved)
        return false;
    const RecordKind& record = recordKinds().value(kind);
    for (const QString& column : record.bookColumns) {
        const QString where =
            kind == QLatin1String("answer") ? QStringLiteral("ZPGRID LIKE :ID || '%'") : QStringLiteral("ZPGRID = :ID");
        if (!runSql(QStringLiteral("UPDATE %1 SET %2 = :BOOK WHERE %3").arg(record.table, column, where),
                    {{QStringLiteral(":BOOK"), book.isNull() ? QVariant(QMetaType::fromType<QString>()) : book},
                     {QStringLiteral(":ID"), id}}))
            return false;
    }
    return true;
}

} // namespace

class TestRecordBooks : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::CloudFixture> m_fx;
    CloudSync* service() const { return CloudSync::getInstance(); }

    // The book in the catalogue with its unit, and its folder (an import keeps the
    // records of the books it finds).
    void catalogue()
    {
        Volume volume;
        volume.setIsbn(kBook);
        QVERIFY(volume.save());
        Unit unit;
        unit.setPgrid(kUnit);
        unit.setName(QStringLiteral("a"));
        QVERIFY(volume.addUnit(unit));
        pgr::test::makeBook(kBook);
    }

    void throughTheCloud()
    {
        CloudSignals spy(service());
        pgr::test::saveAsTheCurrentState(*m_fx, spy);
        if (QTest::currentTestFailed())
            return;
        // The clips' pictures the load asks for.
        for (const QString& clip : QDir(m_fx->clips()).entryList({QStringLiteral("*.png")}, QDir::Files))
            m_fx->cloud->addResource(clip.chopped(4), pgr::test::pngBytes(Qt::red), "image/png");
        spy.seen.clear();
        service()->loadState(QStringLiteral("s1"));
        pgr::test::waitForTheLoad(spy);
        QVERIFY2(!spy.seen.join(QLatin1Char(' ')).contains(QLatin1String("syncError")),
                 qPrintable(spy.seen.join(QLatin1Char(' '))));
    }

    void throughAnExport()
    {
        QBuffer written;
        written.open(QIODevice::WriteOnly);
        QVERIFY(pgdFormat(&written).writeAll());
        QBuffer read;
        read.setData(written.data());
        read.open(QIODevice::ReadOnly);
        pgdFormat import(&read);
        QVERIFY2(import.readAll(), qPrintable(import.errorString()));
    }

private Q_SLOTS:
    void init() { m_fx = std::make_unique<pgr::test::CloudFixture>(); }
    void cleanup()
    {
        QTRY_VERIFY(!service()->isBusy());
        QTRY_VERIFY(!FSyncSingleton::getInstance()->isRunning());
        m_fx.reset();
    }

    // What was tried: each kind alone with its book NULL, empty or set, and all three
    // at once (rows naming no book as NULL and as the empty text, beside the book's,
    // sharing its unit); through a cloud state and through an export file.
    void eachComesBackAsItWent_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("books");
        QTest::addColumn<QString>("road");
        const QList<std::pair<const char*, QStringList>> cases{
            {"null", {QStringLiteral("null")}},
            {"empty", {QStringLiteral("empty")}},
            {"set", {QStringLiteral("set")}},
            {"null, empty and set", {QStringLiteral("null"), QStringLiteral("empty"), QStringLiteral("set")}}};
        QStringList kinds = recordKinds().keys();
        kinds.sort();
        for (const QString& kind : std::as_const(kinds)) {
            for (const auto& [name, books] : cases) {
                for (const char* road : {"cloud", "export"})
                    QTest::addRow("%s %s, %s", qPrintable(kind), name, road)
                        << kind << books << QString::fromLatin1(road);
            }
        }
    }

    void eachComesBackAsItWent()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, books);
        QFETCH(QString, road);
        catalogue();
        const QString prefix = kind.left(3) + QLatin1Char('-');
        for (const QString& book : std::as_const(books)) {
            const QVariant value = book == QLatin1String("null")    ? QVariant()
                                   : book == QLatin1String("empty") ? QVariant(QStringLiteral(""))
                                                                    : QVariant(kBook);
            QVERIFY2(seedRecord(kind, prefix + book, value), qPrintable(kind + QLatin1Char(' ') + book));
        }
        // The records as they went, their book as stored (NULL apart from the empty
        // text, to show that both cases were made).
        const QStringList stored = storedRecords(kind, prefix, true);
        QCOMPARE(stored.size() % books.size(), 0);
        for (const QString& book : std::as_const(books)) {
            const QString text = book == QLatin1String("null")    ? QStringLiteral("(null)")
                                 : book == QLatin1String("empty") ? QStringLiteral("(empty)")
                                                                  : kBook;
            QVERIFY2(stored.join(QLatin1Char('\n')).contains(QStringLiteral(" | ") + text),
                     qPrintable(stored.join(QLatin1Char('\n'))));
        }
        const QStringList before = storedRecords(kind, prefix, false);

        if (road == QLatin1String("cloud"))
            throughTheCloud();
        else
            throughAnExport();
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(storedRecords(kind, prefix, false), before);
    }
};

QTEST_GUILESS_MAIN(TestRecordBooks)

#include "tst_recordbooks.moc"
