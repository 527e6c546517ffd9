/*
 * Builds small zip archives and passes them to the map import entry point, to see which ones get
 * through to the installed importer. importMap() first looks at the archive and its entry names,
 * then calls the importer and returns its result; when it refuses, it logs a warning and returns
 * an empty string. A recording importer shows whether the call arrived.
 */
#include "legends/mapimporter.h"

#include <QTemporaryDir>
#include <QTest>
#include <quazip.h>
#include <quazipfile.h>

// The map template import entry point: nothing without an importer, and archives
// whose entries would leave the map folder never reach one.
class TestMapImporter : public QObject
{
    Q_OBJECT

    struct Recorder : pgr::MapImporter
    {
        // One line per call that got through; an empty list shows that a refusal came before the
        // importer.
        QStringList calls;
        QString importSME(const QString& path, const QString& isbn, const QString& pgrid) override
        {
            calls.append(path + "|" + isbn + "|" + pgrid);
            return QStringLiteral("new-map");
        }
    };

    QTemporaryDir m_dir;

    // Returns the path of the archive, or an empty string if it could not be written. Each entry
    // gets the same tiny content, since the tests depend on the names alone.
    QString archive(const QString& name, const QStringList& entries)
    {
        const QString path = m_dir.filePath(name);
        QuaZip zip(path);
        if (!zip.open(QuaZip::mdCreate))
            return {};
        for (const QString& entry : entries) {
            QuaZipFile file(&zip);
            if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(entry)))
                return {};
            file.write("{}");
            file.close();
        }
        zip.close();
        return path;
    }

private Q_SLOTS:
    // The recorders are locals of the test functions and the installed pointer does not own them,
    // so it is taken back after each test.
    void cleanup() { pgr::MapImporter::install(nullptr); }

    void notAvailableUntilInstalled()
    {
        const QString path = archive("a.sme", {"map.json"});
        // The message must match exactly, with the quotes that Qt's debug output puts round a
        // string, and the test fails if it does not appear.
        QTest::ignoreMessage(QtWarningMsg, qPrintable("map import not available yet: \"" + path + "\""));
        QCOMPARE(pgr::MapImporter::importMap(path, "isbn", "item"), QString());
    }

    void entriesOutsideTheFolderRefused_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain map") << QStringList{"map.json", "resources/n1/image.png", "resources/"} << true;
        QTest::newRow("climbs out") << QStringList{"map.json", "../escape.txt"} << false;
        // One step down and two up: the path ends one level above the map folder although it
        // starts inside it.
        QTest::newRow("climbs out inside a path") << QStringList{"resources/../../escape.txt"} << false;
        QTest::newRow("absolute") << QStringList{"/tmp/escape.txt"} << false;
    }
    void entriesOutsideTheFolderRefused()
    {
        QFETCH(QStringList, entries);
        QFETCH(bool, accepted);
        Recorder recorder;
        pgr::MapImporter::install(&recorder);
        // The row's name becomes the file name, so each row has an archive of its own in the
        // shared folder.
        const QString path = archive(QString::fromLatin1(QTest::currentDataTag()) + ".sme", entries);
        QVERIFY(!path.isEmpty());
        if (!accepted)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused"));
        QCOMPARE(pgr::MapImporter::importMap(path, "isbn", "item"), accepted ? QStringLiteral("new-map") : QString());
        QCOMPARE(recorder.calls.size(), accepted ? 1 : 0);
        if (accepted)
            QCOMPARE(recorder.calls.first(), path + "|isbn|item");
    }

    void unreadableArchiveRefused()
    {
        Recorder recorder;
        pgr::MapImporter::install(&recorder);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be read"));
        // No such file was created, so opening it fails before there are any entries to check.
        QCOMPARE(pgr::MapImporter::importMap(m_dir.filePath("missing.sme"), "isbn", "item"), QString());
        QVERIFY(recorder.calls.isEmpty());
    }
};

QTEST_MAIN(TestMapImporter)
#include "tst_mapimporter.moc"
