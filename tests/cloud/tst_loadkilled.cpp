// The load of a cloud state whose process ends half-way (the window freezes
// during a large load and the user ends the program), at each step in turn: at the
// next opening of the database the user's maps, boards and clips and the records
// are exactly as before the load, or exactly as the loaded state has them, and
// nothing is left aside.
#include "account/apisettings.h"
#include "account/apiv5manager.h"
#include "account/session.h"
#include "catalog/unit.h"
#include "catalog/volume.h"
#include "cloud/cloudsync.h"
#include "foundation/asidejournal.h"
#include "foundation/dbconfig.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "tests/support/standincloud.h"
#include "tests/support/standinserver.h"
#include "tests/support/testsupport.h"
#include "userdata/annotation.h"
#include "userdata/blackboard.h"
#include "userdata/map.h"
#include "userdata/statemeta.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <unistd.h>

using namespace pgr;

namespace {

const QString kIsbn = QStringLiteral("9788800000001");

// The state the child loads: a board, a clip, a unit with an annotation, a map.
QJsonObject stateSave()
{
    const QJsonObject book{{QStringLiteral("isbn"), kIsbn},
                           {QStringLiteral("dashboards"),
                            QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("board1")},
                                                   {QStringLiteral("bookref"), kIsbn},
                                                   {QStringLiteral("background"), QStringLiteral("grid")}}}}};
    const QJsonObject unit{{QStringLiteral("book"), kIsbn},
                           {QStringLiteral("pgrid"), QStringLiteral("U1")},
                           {QStringLiteral("annotations"),
                            QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("pen1")},
                                                   {QStringLiteral("annotation_type"), QStringLiteral("ink")},
                                                   {QStringLiteral("ref"), QStringLiteral("P1")},
                                                   {QStringLiteral("color"), QStringLiteral("255,0,0,1")},
                                                   {QStringLiteral("line_width"), QStringLiteral("3")},
                                                   {QStringLiteral("points"),
                                                    QJsonArray{QStringLiteral("10,20"), QStringLiteral("30,40")}}}}}};
    const QJsonObject clip{
        {QStringLiteral("id"), QStringLiteral("clipA")},
        {QStringLiteral("ref"), kIsbn},
        {QStringLiteral("mime_type"), QStringLiteral("image/png")},
        {QStringLiteral("meta"), QJsonObject{{QStringLiteral("width"), 64}, {QStringLiteral("height"), 48}}}};
    const QJsonObject map{{QStringLiteral("id"), QStringLiteral("m1")},
                          {QStringLiteral("isbn"), kIsbn},
                          {QStringLiteral("ref"), QStringLiteral("mappa")},
                          {QStringLiteral("content"),
                           QJsonObject{{QStringLiteral("mapProps"),
                                        QJsonObject{{QStringLiteral("mapName"), QStringLiteral("La cellula")}}},
                                       {QStringLiteral("nodes"), QJsonArray()}}}};
    return QJsonObject{{QStringLiteral("books"), QJsonArray{book}},
                       {QStringLiteral("crops"), QJsonArray{clip}},
                       {QStringLiteral("units"), QJsonArray{unit}},
                       {QStringLiteral("maps"), QJsonArray{map}}};
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString home()
{
    return ResourceManager().getPagoraCurrentUserHome().absolutePath();
}

// The user's files (the temporary folder, which a load's copy of the document
// goes to, left out) and records: what the load replaces.
QStringList userState()
{
    // The folders are made when they are first asked for, as the program asks for
    // them: an empty one and one not made yet are the same to the user.
    const ResourceManager folders;
    folders.getMapsDir();
    folders.getBoardsDir();
    folders.getClipDir();
    QStringList state = pgr::test::folderState(home(), {DbConfig::databaseFileName(), QStringLiteral("tmp")});
    QStringList ids;
    for (const Annotation& a : Annotation().findAll())
        ids << QStringLiteral("annotation ") + a.getPgrId();
    for (const Map& m : Map().findAll())
        ids << QStringLiteral("map ") + m.getPgrId();
    for (const Blackboard& b : Blackboard().findAll(QString()))
        ids << QStringLiteral("board ") + b.getPgrId();
    for (const StateMeta& s : StateMeta().findAll()) {
        if (s.isCurrent())
            ids << QStringLiteral("current ") + s.getPgrId();
    }
    ids.sort();
    return state + ids;
}

// The child: the data root is the parent's (its environment). It serves the state
// itself and loads it, ending the process at the `step`-th step of the load's
// journal, or at the `step`-th line the load logs (0: never); it ends when the
// load is over, before any file comes down.
int loadChild(const QString& at, int step)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Orvessa"));
    QCoreApplication::setApplicationName(QStringLiteral("PagoraX"));
    QStandardPaths::setTestModeEnabled(true);
    if (!DbConfig::getInstance()->open(QStringLiteral("anonymous")))
        return 2;
    pgr::test::StandInServer api;
    pgr::test::StandInCloud cloud(api);
    cloud.addState(QStringLiteral("s1"), QStringLiteral("Compiti"), stateSave());
    ApiSettings settings;
    settings.mainRoot = api.url(QStringLiteral("/"));
    settings.fastRoot = api.url(QStringLiteral("/"));
    settings.pingUrl = api.url(QStringLiteral("/ping"));
    ApiV5Manager client(settings);
    client.session()->setID(QStringLiteral("T-cloud"));
    Globals::apiManager = &client;
    CloudSync::setMessageBox([](const QString&) {});
    static int wanted = 0;
    static int lines = 0;
    wanted = step;
    if (at == QLatin1String("step")) {
        AsideJournal::setStepWatcher([step](const QString&, int reached) {
            if (reached == step)
                ::kill(::getpid(), SIGKILL);
        });
    } else {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString&) {
            if (qstrcmp(context.category, "pgr.cloud") == 0 && ++lines == wanted)
                ::kill(::getpid(), SIGKILL);
        });
    }
    int result = 1;
    QObject::connect(CloudSync::getInstance(), qOverload<>(&CloudSync::syncFinished), QCoreApplication::instance(),
                     [&result] {
                         result = 0;
                         QCoreApplication::exit(0);
                     });
    QObject::connect(CloudSync::getInstance(), &CloudSync::syncError, QCoreApplication::instance(),
                     [](const QString& why) {
                         qWarning().noquote() << "the load failed:" << why;
                         QCoreApplication::exit(3);
                     });
    CloudSync::getInstance()->loadState(QStringLiteral("s1"));
    const int code = QCoreApplication::exec();
    Globals::apiManager = nullptr;
    DbConfig::getInstance()->close();
    return code == 0 ? result : code;
}

} // namespace

class TestLoadKilled : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::TempUser> m_user;

    // The user's data before the load: a book in the catalogue, an annotation, a map
    // with its folder, a clip picture, a board's file, and the state's row.
    void prepare()
    {
        for (const QString& name : {QStringLiteral("maps"), QStringLiteral("boards"), QStringLiteral("clips")})
            QVERIFY(QDir(home() + QLatin1Char('/') + name).removeRecursively());
        for (const QString& entry : QDir(home()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            if (entry.contains(QLatin1String("journal")) || entry.contains(QLatin1String(".before-")))
                QVERIFY(QDir(home() + QLatin1Char('/') + entry).removeRecursively() ||
                        QFile::remove(home() + QLatin1Char('/') + entry));
        }
        QVERIFY(Annotation().removeAll(true));
        QVERIFY(Map().removeAll());
        QVERIFY(Blackboard().removeAll(true));
        Annotation old;
        old.setAnnotationType(QStringLiteral("pen"));
        old.setPgrId(QStringLiteral("old-pen"));
        old.setUnitPgrId(QStringLiteral("U9"));
        old.setVolumeIsbn(kIsbn);
        QVERIFY(old.save());
        Map map;
        map.setPgrId(QStringLiteral("old-map"));
        map.setVolumeIsbn(kIsbn);
        QVERIFY(map.save());
        QVERIFY(writeFile(home() + QStringLiteral("/maps/old-map/map.json"), "{\"nodes\":[]}"));
        QVERIFY(writeFile(home() + QStringLiteral("/maps/old-map/resources/n1/image.png"), "picture"));
        QVERIFY(writeFile(home() + QStringLiteral("/clips/old-clip.png"), "the user's clip"));
        QVERIFY(writeFile(home() + QStringLiteral("/boards/old-board.png"), "board"));
        for (StateMeta row : StateMeta().findAll()) {
            row.setCurrent(row.getPgrId() == QLatin1String("other"));
            QVERIFY(row.save());
        }
    }

    // Runs the load in a child; 1 when the child was ended, 0 when the load
    // completed, -1 on anything else.
    int runChild(const QString& at, int step)
    {
        return pgr::test::runChildThenReopen({QStringLiteral("--load-child"), at, QString::number(step)});
    }

private Q_SLOTS:
    void init()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
        Volume volume;
        volume.setIsbn(kIsbn);
        QVERIFY(volume.save());
        Unit unit;
        unit.setPgrid(QStringLiteral("U1"));
        unit.setName(QStringLiteral("A"));
        QVERIFY(volume.addUnit(unit));
        for (const char* id : {"other", "s1"}) {
            StateMeta row;
            row.setPgrId(QLatin1String(id));
            row.setTitle(QLatin1String(id));
            row.setSyncedAt(QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
            QVERIFY(row.save());
        }
    }
    void cleanup() { m_user.reset(); }

    void killedAtEachStep_data()
    {
        QTest::addColumn<QString>("at");
        QTest::newRow("each step of the load's journal") << "step";
        QTest::newRow("each line the load logs") << "line";
    }

    void killedAtEachStep()
    {
        QFETCH(QString, at);
        prepare();
        const QStringList before = userState();
        QCOMPARE(runChild(at, 0), 0);
        const QStringList after = userState();
        QVERIFY(after.contains(QStringLiteral("annotation pen1")));
        QVERIFY(after.contains(QStringLiteral("current s1")));
        QVERIFY(!after.contains(QStringLiteral("map old-map")));
        QVERIFY(QFileInfo::exists(home() + QStringLiteral("/maps/m1/map.json")));
        QVERIFY(!QFileInfo::exists(home() + QStringLiteral("/clips/old-clip.png")));

        int asBefore = 0;
        int asAfter = 0;
        int step = 1;
        for (; step < 300; ++step) {
            prepare();
            const int outcome = runChild(at, step);
            QVERIFY2(outcome >= 0, qPrintable(QString::number(step)));
            if (outcome == 0)
                break;
            const QStringList now = userState();
            QVERIFY2(now == before || now == after,
                     qPrintable(QStringLiteral("step %1:\n%2\n-- before:\n%3")
                                    .arg(step)
                                    .arg(now.join(QLatin1Char('\n')), before.join(QLatin1Char('\n')))));
            ++(now == before ? asBefore : asAfter);
        }
        QVERIFY2(step > 6, qPrintable(QString::number(step)));
        QVERIFY(asBefore > 3);
        QVERIFY(at == QLatin1String("line") || asAfter > 2);
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--load-child") == 0)
        return loadChild(QString::fromLatin1(argv[2]), QByteArray(argv[3]).toInt());
    TestLoadKilled test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_loadkilled.moc"
