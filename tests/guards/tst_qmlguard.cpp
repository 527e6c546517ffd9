// The gate of the QML engines: what a QML view may load, and what its text items,
// through the text guard, may read.
#include "guards/guardedtextdocument.h"
#include "guards/htmlnesting.h"
#include "guards/outsidepicturebudget.h"
#include "guards/qmlguard.h"
#include "guards/shownfolders.h"
#include "tests/support/deephtml.h"
#include "tests/support/hostilepictures.h"
#include "tests/support/hostiletext.h"
#include "tests/support/shownfolder.h"
#include "tests/support/testsupport.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

using namespace pgr::test;

namespace {

// The item `qml` makes in `engine`, as a document of the program's resources would.
std::unique_ptr<QQuickItem> make(QQmlEngine& engine, const QByteArray& qml, QStringList* errors = nullptr)
{
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/guardtest/Probe.qml")));
    std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem*>(component.create()));
    if (errors) {
        for (const QQmlError& error : component.errors())
            errors->append(error.toString());
    }
    return item;
}

QByteArray quoted(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return '"' + escaped.toUtf8() + '"';
}

// A picture of one colour in `format` ("PNG", "JPEG").
QByteArray encodedPicture(QSize size, const char* format)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray pngOf(QSize size)
{
    return encodedPicture(size, "PNG");
}

QByteArray jpegOf(QSize size)
{
    return encodedPicture(size, "JPEG");
}

bool write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestQmlGuard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_shownFolders = pgr::registeredShownFolders();
    }
    // Every view asks each registered folder at each file it loads: a test leaves the
    // list as it found it, or a later test's cost grows with the folders of those before
    // it (and with the length of their paths).
    void cleanup() { QCOMPARE(pgr::registeredShownFolders(), m_shownFolders); }

    // A picture's source: plain picture files of the folders a view shows show,
    // read by the program's decoder; anything else loads nothing, reads nothing of
    // the folder outside, opens no FIFO and returns at once.
    void picturesComeOnlyFromShownFolders_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QSize>("size");
        QTest::newRow("picture of the book") << QStringLiteral("file://%IN%") << HostilePictures::kInsideSize;
        QTest::newRow("picture outside") << QStringLiteral("file://%OUT%") << QSize();
        QTest::newRow("picture outside, climbing out")
            << QStringLiteral("file://%BOOK%/../fuori/segreto.png") << QSize();
        QTest::newRow("link out of the book") << QStringLiteral("file://%BOOK%/collegamento.png") << QSize();
        QTest::newRow("link to a device in the book") << QStringLiteral("file://%BOOK%/terminale.png") << QSize();
        QTest::newRow("FIFO outside") << QStringLiteral("file://%FIFO%") << QSize();
        QTest::newRow("FIFO inside") << QStringLiteral("file://%FIFOIN%") << QSize();
        QTest::newRow("terminal device") << QStringLiteral("file:///dev/ptmx") << QSize();
        QTest::newRow("endless device") << QStringLiteral("file:///dev/zero") << QSize();
        QTest::newRow("SVG of the book naming the picture outside") << QStringLiteral("file://%SVGOUT%") << QSize();
        QTest::newRow("SVG of the book naming a device") << QStringLiteral("file://%SVGDEV%") << QSize();
        QTest::newRow("SVG named as a PNG") << QStringLiteral("file://%BOOK%/immagini/finta.png") << QSize();
        QTest::newRow("SVG written into the address") << QStringLiteral("%SVGDATA%") << QSize();
        QTest::newRow("PNG written into the address") << QStringLiteral("%GREEN%") << QSize();
        QTest::newRow("the picture provider, for a file outside")
            << QStringLiteral("image://outsidepicture/%OUTENC%") << QSize();
        QTest::newRow("an unknown picture provider") << QStringLiteral("image://other/x") << QSize();
        QTest::newRow("folder of the book") << QStringLiteral("file://%BOOK%") << QSize();
        QTest::newRow("missing picture of the book") << QStringLiteral("file://%BOOK%/manca.png") << QSize();
        // Qt's readers look at 16 bytes for an SVG, then at the name.
        QTest::newRow("SVG after 16 blanks, named as one")
            << QStringLiteral("file://%BOOK%/immagini/spazi.svg") << QSize();
        QTest::newRow("SVG after 16 blanks, named as a PNG")
            << QStringLiteral("file://%BOOK%/immagini/spazi.png") << QSize();
        QTest::newRow("SVG after 16 blanks, without a name's suffix")
            << QStringLiteral("file://%BOOK%/immagini/spazi") << QSize();
        QTest::newRow("SVG named in capitals") << QStringLiteral("file://%BOOK%/immagini/MAIUSCOLO.SVG") << QSize();
        QTest::newRow("PNG whose header is cut") << QStringLiteral("file://%BOOK%/immagini/tagliata.png") << QSize();
        // Qt's loader looks for a missing file without a suffix under each picture suffix.
        QTest::newRow("missing file beside an SVG of its name")
            << QStringLiteral("file://%BOOK%/immagini/accanto") << QSize();
    }
    void picturesComeOnlyFromShownFolders()
    {
        QFETCH(QString, source);
        QFETCH(QSize, size);
        HostilePictures pictures;
        const pgr::test::ShownFolder shownFolder(pictures.book());
        QVERIFY(QFile::link(pictures.outside(), pictures.book() + QStringLiteral("/collegamento.png")));
        QVERIFY(QFile::link(QStringLiteral("/dev/ptmx"), pictures.book() + QStringLiteral("/terminale.png")));
        QVERIFY(write(pictures.book() + QStringLiteral("/immagini/finta.png"),
                      HostilePictures::svgNaming(pictures.outside())));
        const QByteArray afterBlanks = QByteArray(16, ' ') + HostilePictures::svgNaming(pictures.outside());
        for (const char* name : {"spazi.svg", "spazi.png", "spazi"})
            QVERIFY(write(pictures.book() + QStringLiteral("/immagini/") + QLatin1String(name), afterBlanks));
        QVERIFY(write(pictures.book() + QStringLiteral("/immagini/MAIUSCOLO.SVG"), afterBlanks));
        QVERIFY(write(pictures.book() + QStringLiteral("/immagini/tagliata.png"), pngOf(QSize(10, 10)).left(20)));
        QVERIFY(write(pictures.book() + QStringLiteral("/immagini/accanto.svg"),
                      HostilePictures::svgNaming(pictures.outside())));
        source = pictures.named(source)
                     .replace(QStringLiteral("%IN%"), pictures.inside())
                     .replace(QStringLiteral("%BOOK%"), pictures.book())
                     .replace(QStringLiteral("%OUTENC%"),
                              QString::fromLatin1(pictures.outside().toUtf8().toPercentEncoding()));
        QQmlEngine engine;
        pgr::guardQmlEngine(&engine);
        OutsideWatch watch(pictures);
        std::unique_ptr<QQuickItem> image;
        {
            const HangGuard guard(QString::fromLatin1(QTest::currentDataTag()));
            image = make(engine, "import QtQuick\nImage { source: " + quoted(source) + " }\n");
        }
        QVERIFY(image);
        if (size.isValid())
            QTRY_COMPARE(image->property("status").toInt(), 1); // Image.Ready
        // A refused picture shows nothing: at most the clear pixel the gate gives.
        const QSize shown(image->property("implicitWidth").toInt(), image->property("implicitHeight").toInt());
        if (size.isValid())
            QCOMPARE(shown, size);
        else
            QVERIFY2(shown.width() <= 1 && shown.height() <= 1,
                     qPrintable(QStringLiteral("%1 x %2").arg(shown.width()).arg(shown.height())));
        const QStringList read = watch.reads();
        QVERIFY2(read.isEmpty(), qPrintable(read.join(QLatin1Char(','))));
        QVERIFY2(watch.elapsed() < hostileTextBoundMs(), qPrintable(QString::number(watch.elapsed())));
    }

    // A picture the view shows at a source size comes at that size, in proportion.
    void picturesKeepTheirSourceSize()
    {
        HostilePictures pictures;
        const pgr::test::ShownFolder shownFolder(pictures.book());
        const QString wide = pictures.book() + QStringLiteral("/immagini/largo.png");
        QVERIFY(write(wide, pngOf(QSize(80, 40))));
        QQmlEngine engine;
        pgr::guardQmlEngine(&engine);
        const auto image = make(engine, "import QtQuick\nImage { sourceSize.width: 20; source: " +
                                            quoted(QUrl::fromLocalFile(wide).toString()) + " }\n");
        QVERIFY(image);
        QCOMPARE(QSize(image->property("implicitWidth").toInt(), image->property("implicitHeight").toInt()),
                 QSize(20, 10));
    }

    // A picture is decoded at the size it is shown: covering the source size a view asks
    // for (in proportion, never larger than the picture), within the screen without one.
    void picturesComeAtTheSizeTheyAreShown_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QByteArray>("sourceSize"); // empty: none asked
        QTest::addColumn<QSize>("decoded");
        const QSize screen =
            QGuiApplication::primaryScreen()->size() * QGuiApplication::primaryScreen()->devicePixelRatio();
        QTest::newRow("a tile of a square picture")
            << QSize(4000, 4000) << QByteArray("Qt.size(168, 144)") << QSize(168, 168);
        QTest::newRow("a tile of a wide picture")
            << QSize(4000, 1000) << QByteArray("Qt.size(168, 144)") << QSize(576, 144);
        QTest::newRow("a width only") << QSize(4000, 1000) << QByteArray("Qt.size(100, 0)") << QSize(100, 25);
        QTest::newRow("larger than the picture")
            << QSize(300, 200) << QByteArray("Qt.size(600, 600)") << QSize(300, 200);
        QTest::newRow("no size, larger than the screen") << screen * 3 << QByteArray() << screen;
        QTest::newRow("no size, smaller than the screen") << QSize(30, 20) << QByteArray() << QSize(30, 20);
    }
    void picturesComeAtTheSizeTheyAreShown()
    {
        QFETCH(QSize, picture);
        QFETCH(QByteArray, sourceSize);
        QFETCH(QSize, decoded);
        QTemporaryDir book;
        const pgr::test::ShownFolder shownFolder(book.path());
        const QString file = book.filePath(QStringLiteral("grande.jpg"));
        QVERIFY(write(file, jpegOf(picture)));
        QQmlEngine engine;
        pgr::guardQmlEngine(&engine);
        const QByteArray size = sourceSize.isEmpty() ? QByteArray() : "sourceSize: " + sourceSize + "; ";
        const auto image = make(engine, "import QtQuick\nImage { " + size +
                                            "source: " + quoted(QUrl::fromLocalFile(file).toString()) + " }\n");
        QVERIFY(image);
        QCOMPARE(image->property("status").toInt(), 1); // Image.Ready
        QCOMPARE(QSize(image->property("implicitWidth").toInt(), image->property("implicitHeight").toInt()), decoded);
    }

    // The pictures of every engine's views share the process's one budget of outside
    // pictures: past it a picture is decoded smaller, and not at all (the clear pixel,
    // without a warning) once less than a small picture is left; what the views let go
    // is the budget's again.
    void picturesShareTheProcessBudget()
    {
        QTemporaryDir book;
        const pgr::test::ShownFolder shownFolder(book.path());
        const QString file = book.filePath(QStringLiteral("0.jpg"));
        QVERIFY(write(file, jpegOf(QSize(800, 600))));
        constexpr qint64 kFull = 800 * 600 * 4;
        const qint64 before = pgr::setOutsidePictureBudget(pgr::outsidePicturesHeld() + 2 * kFull + kFull / 2);
        const auto restore = qScopeGuard([before] { pgr::setOutsidePictureBudget(before); });
        QQmlEngine first;
        QQmlEngine second;
        pgr::guardQmlEngine(&first);
        pgr::guardQmlEngine(&second);
        const auto shown = [&](int i) {
            // Each picture a file of its own, as a view's pictures are, in one engine then
            // the other.
            const QString name = book.filePath(QStringLiteral("%1.jpg").arg(i));
            if (i > 0 && !QFileInfo::exists(name))
                QFile::copy(file, name);
            return make(i % 2 ? second : first, "import QtQuick\nImage { cache: false; source: " +
                                                    quoted(QUrl::fromLocalFile(name).toString()) + " }\n");
        };
        const auto sizeOf = [](const std::unique_ptr<QQuickItem>& image) {
            return QSize(image->property("implicitWidth").toInt(), image->property("implicitHeight").toInt());
        };
        std::vector<std::unique_ptr<QQuickItem>> images;
        for (int i = 0; i < 4; ++i) {
            images.push_back(shown(i));
            QVERIFY(images.back());
            QCOMPARE(images.back()->property("status").toInt(), 1); // Image.Ready
        }
        QCOMPARE(sizeOf(images[0]), QSize(800, 600));
        QCOMPARE(sizeOf(images[1]), QSize(800, 600));
        // Half a picture was left, then nothing.
        const QSize third = sizeOf(images[2]);
        QVERIFY2(qint64(third.width()) * third.height() * 4 <= kFull / 2 && third.width() > 400,
                 qPrintable(QStringLiteral("%1 x %2").arg(third.width()).arg(third.height())));
        QCOMPARE(sizeOf(images[3]), QSize(1, 1));
        QVERIFY(pgr::outsidePicturesHeld() <= pgr::outsidePictureBudget());
        images.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto again = shown(5);
        QVERIFY(again);
        QCOMPARE(sizeOf(again), QSize(800, 600));
    }

    // Hostile pictures of the table in a QML view, as the tiles of a map (a source size
    // of 256 x 256) or without a size (a view of one picture): each copy comes, or the
    // clear pixel without a warning, within the hostile-text bounds of processor time and
    // memory and within the budget. Besides the table's, the tile of a map of 8192 x 8192
    // pixels whose last scan is repeated 200 times. The table's 24 large PNGs are a
    // sheet's row: shown as tiles, each costs the decoding of its whole file.
    void hostilePicturesInAQmlView_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("tile");
        const QList<HostilePictureRow>& rows = hostilePictureRows();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows.at(i).copies > 1 && !rows.at(i).sameFile && rows.at(i).bytes.size() > 4096)
                continue;
            QTest::newRow(qPrintable(rows.at(i).name + QStringLiteral(", as tiles"))) << i << true;
            QTest::newRow(qPrintable(rows.at(i).name + QStringLiteral(", without a size"))) << i << false;
        }
        QTest::newRow("a map's tile of 8192 x 8192 and 200 scans more") << -1 << true;
    }
    void hostilePicturesInAQmlView()
    {
        QFETCH(int, row);
        QFETCH(bool, tile);
        static const HostilePictureRow mapTile{QStringLiteral("tile"),
                                               QStringLiteral("tessera.jpg"),
                                               withLastScanRepeated(onePicture(QSize(8192, 8192), "JPEG", true), 200),
                                               1,
                                               false,
                                               QStringLiteral("refused")};
        const HostilePictureRow& picture = row < 0 ? mapTile : hostilePictureRows().at(row);
        QTemporaryDir book;
        const pgr::test::ShownFolder shownFolder(book.path());
        const QStringList files = writeHostilePicture(picture, book.path());
        QVERIFY(!files.isEmpty());
        QByteArray images;
        for (int i = 0; i < picture.copies; ++i)
            images += "Image { cache: false; " + QByteArray(tile ? "sourceSize: Qt.size(256, 256); " : "") +
                      "source: " + quoted(QUrl::fromLocalFile(files.at(picture.sameFile ? 0 : i)).toString()) + " }\n";
        pgr::dropUnshownQmlPictures();
        const qint64 before = pgr::outsidePicturesHeld();
        QQmlEngine engine;
        pgr::guardQmlEngine(&engine);
        std::unique_ptr<QQuickItem> view;
        {
            const HangGuard hang(picture.name);
            StepMemory memory;
            WorkClock time;
            view = make(engine, "import QtQuick\nItem {\n" + images + "}\n");
            QVERIFY(view);
            QVERIFY2(time.elapsed() < hostileTextBoundMs(), qPrintable(QString::number(time.elapsed())));
            QVERIFY2(memory.peakMb() < memoryBoundMb(), qPrintable(QString::number(memory.peakMb())));
        }
        QVERIFY(pgr::outsidePicturesHeld() <= pgr::outsidePictureBudget());
        int shown = 0;
        for (QQuickItem* image : view->childItems()) {
            QCOMPARE(image->property("status").toInt(), 1); // Image.Ready
            shown += image->property("implicitWidth").toInt() > 1;
        }
        QCOMPARE(view->childItems().size(), picture.copies);
        QVERIFY2(showsAsTheRowSays(picture, shown), qPrintable(QString::number(shown)));
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        pgr::dropUnshownQmlPictures();
        QCOMPARE(pgr::outsidePicturesHeld(), before);
    }

    // The gate decides by the whole header the program's decoder reads, and refuses what
    // Qt's readers would take as a picture of another kind, by its bytes or by its name,
    // however that kind's own reader would then answer.
    void theGateDecidesByHeaderAndName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("goes"); // "provider", "file" or "refused"
        const QByteArray svg = QByteArray(16, ' ') + HostilePictures::svgNaming(QStringLiteral("/dev/ptmx"));
        QTest::newRow("PNG") << "foto.png" << pngOf(QSize(4, 3)) << "provider";
        QTest::newRow("PNG named as an SVG") << "foto.svg" << pngOf(QSize(4, 3)) << "provider";
        QTest::newRow("SVG after 16 blanks") << "disegno.svg" << svg << "refused";
        QTest::newRow("SVG after 16 blanks, in capitals") << "DISEGNO.SVG" << svg << "refused";
        QTest::newRow("SVG after 16 blanks, compressed name") << "disegno.svgz" << svg << "refused";
        QTest::newRow("SVG after 16 blanks, named as a PNG") << "disegno.png" << svg << "refused";
        QTest::newRow("PNG whose header is cut") << "tagliata.png" << pngOf(QSize(4, 3)).left(20) << "refused";
        QTest::newRow("PNG bytes with no header after them")
            << "vuota.mp4" << QByteArray("\x89PNG\r\n\x1a\n", 8) << "refused";
        QTest::newRow("PPM by its bytes") << "immagine" << QByteArray("P6\n1 1\n255\n\xff\x00\x00", 14) << "refused";
        QTest::newRow("video") << "video.mp4"
                               << QByteArray("\0\0\0\x18"
                                             "ftypmp42",
                                             12) +
                                      QByteArray(100, '\0')
                               << "file";
        QTest::newRow("sound") << "suono.mp3" << QByteArray("ID3\x03\0\0\0\0\0\0", 10) + QByteArray(100, 'x') << "file";
    }
    void theGateDecidesByHeaderAndName()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, goes);
        QTemporaryDir folder;
        const pgr::test::ShownFolder shownFolder(folder.path());
        const QString file = folder.filePath(name);
        QVERIFY(write(file, bytes));
        const QString real = QFileInfo(file).canonicalFilePath();
        pgr::QmlUrlGuard guard({});
        const QUrl address = guard.intercept(QUrl::fromLocalFile(file), QQmlAbstractUrlInterceptor::UrlString);
        if (goes == QLatin1String("provider"))
            QCOMPARE(address, pgr::QmlUrlGuard::pictureAddress(real));
        else if (goes == QLatin1String("file"))
            QCOMPARE(address, QUrl::fromLocalFile(real));
        else
            QCOMPARE(address, pgr::QmlUrlGuard::refusedAddress());
    }

    // A video of the folders a view shows is handed to the player as it is.
    void otherFilesOfShownFoldersLoad()
    {
        QTemporaryDir folder;
        const pgr::test::ShownFolder shownFolder(folder.path());
        const QString video = folder.filePath(QStringLiteral("video.mp4"));
        QVERIFY(write(video, QByteArray("\0\0\0\x18"
                                        "ftypmp42",
                                        12) +
                                 QByteArray(100, '\0')));
        pgr::QmlUrlGuard guard({});
        QCOMPARE(guard.intercept(QUrl::fromLocalFile(video), QQmlAbstractUrlInterceptor::UrlString),
                 QUrl::fromLocalFile(QFileInfo(video).canonicalFilePath()));
        QCOMPARE(
            guard.intercept(QUrl(QStringLiteral("https://127.0.0.1/v.mp4")), QQmlAbstractUrlInterceptor::UrlString),
            pgr::QmlUrlGuard::refusedAddress());
        // A file of those folders that is not made yet stays missing as it was.
        const QUrl missing =
            QUrl::fromLocalFile(QFileInfo(folder.path()).canonicalFilePath() + QStringLiteral("/manca.png"));
        QCOMPARE(guard.intercept(missing, QQmlAbstractUrlInterceptor::UrlString), missing);
        // The program's own resources go as they are.
        const QUrl icon(QStringLiteral("qrc:/qml/icons/close.png"));
        QCOMPARE(guard.intercept(icon, QQmlAbstractUrlInterceptor::UrlString), icon);
    }

    // Code comes only from the program's resources and Qt's modules, not from the
    // folder the program was started in (the engine's plugin path ".").
    void codeComesOnlyFromTheProgramAndQt()
    {
        QTemporaryDir folder;
        const QString outside = folder.filePath(QStringLiteral("Fuori.qml"));
        QVERIFY(write(outside, "import QtQuick\nItem { objectName: \"fuori\" }\n"));
        const QString started = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder.path()));
        const auto back = qScopeGuard([started] { QDir::setCurrent(started); });
        QQmlEngine engine;
        pgr::guardQmlEngine(&engine);
        QQmlComponent component(&engine, QUrl::fromLocalFile(outside));
        std::unique_ptr<QObject> made(component.create());
        QVERIFY(!made);
        const auto item = make(engine, "import QtQuick\nItem { objectName: \"dentro\" }\n");
        QVERIFY(item);
        QCOMPARE(item->objectName(), QStringLiteral("dentro"));
        pgr::QmlUrlGuard guard(engine.importPathList());
        QCOMPARE(guard.intercept(QUrl(QStringLiteral("file:///dev/ptmx")), QQmlAbstractUrlInterceptor::QmlFile),
                 QUrl());
        QCOMPARE(guard.intercept(QUrl(QStringLiteral("https://127.0.0.1/a.qml")), QQmlAbstractUrlInterceptor::QmlFile),
                 QUrl());
    }

    // The process's working folder is no place code comes from, though a book's folder
    // may lie below it: a file there, a folder import, a script import and a loader's
    // source load nothing of it.
    void codeNeverComesFromTheWorkingFolder_data()
    {
        QTest::addColumn<QByteArray>("qml"); // BOOK the address of a book folder below the working folder
        QTest::addColumn<bool>("loader");    // the probe is made, its loader ends in an error
        QTest::newRow("a folder import") << QByteArray("import QtQuick\nimport \"BOOK/modulo\"\nFuori {}\n") << false;
        QTest::newRow("a script import")
            << QByteArray("import QtQuick\nimport \"BOOK/codice.js\" as Codice\nItem { objectName: Codice.nome() }\n")
            << false;
        QTest::newRow("a loader's source") << QByteArray("import QtQuick\nItem { property string found: l.item ? "
                                                         "l.item.objectName : \"\"; property int loaderStatus: "
                                                         "l.status\n Loader { id: l; source: \"BOOK/Fuori.qml\" } }\n")
                                           << true;
        QTest::newRow("a loader's source through the working folder")
            << QByteArray("import QtQuick\nItem { property string found: l.item ? l.item.objectName : \"\"; property "
                          "int loaderStatus: "
                          "l.status\n Loader { id: l; source: \"WORK/libro/../libro/Fuori.qml\" } }\n")
            << true;
    }
    void codeNeverComesFromTheWorkingFolder()
    {
        QFETCH(QByteArray, qml);
        QFETCH(bool, loader);
        QTemporaryDir working;
        const QString book = working.filePath(QStringLiteral("libro"));
        QVERIFY(write(book + QStringLiteral("/Fuori.qml"), "import QtQuick\nItem { objectName: \"fuori\" }\n"));
        QVERIFY(write(book + QStringLiteral("/modulo/Fuori.qml"), "import QtQuick\nItem { objectName: \"fuori\" }\n"));
        QVERIFY(write(book + QStringLiteral("/modulo/qmldir"), "Fuori 1.0 Fuori.qml\n"));
        QVERIFY(write(book + QStringLiteral("/codice.js"), "function nome() { return \"fuori\"; }\n"));
        // A folder a view may show, as a book's folder is.
        const pgr::test::ShownFolder shownFolder(book);
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(working.path()));
        const auto back = qScopeGuard([&before] { QDir::setCurrent(before); });
        qml.replace("BOOK", QUrl::fromLocalFile(book).toEncoded());
        qml.replace("WORK", QUrl::fromLocalFile(working.path()).toEncoded());

        QQmlEngine engine;
        pgr::guardQmlEngine(&engine);
        QStringList errors;
        const auto item = make(engine, qml, &errors);
        if (loader) {
            // The probe itself is made; its loader is done once it is no longer loading
            // (Loader.Loading), and ends in Loader.Error.
            QVERIFY2(item, qPrintable(errors.join(QLatin1Char('\n'))));
            QTRY_VERIFY(item->property("loaderStatus").toInt() != 2);
            QCOMPARE(item->property("loaderStatus").toInt(), 3);
            QCOMPARE(item->property("found").toString(), QString());
        } else {
            // The import is refused: nothing is made, and the error names it.
            QVERIFY(!item);
            QVERIFY2(!errors.isEmpty(), "no error for the refused import");
        }
        // Nor a file there named by its own address.
        QQmlComponent file(&engine, QUrl::fromLocalFile(book + QStringLiteral("/Fuori.qml")));
        std::unique_ptr<QObject> made(file.create());
        QVERIFY(!made);
    }

    // The engine's network access sends nothing: a picture named by a network address
    // reaches no server.
    void networkAddressesReachNothing()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QQmlEngine engine;
        pgr::guardQmlEngine(&engine);
        const QString address = QStringLiteral("http://127.0.0.1:%1/segreto.png").arg(server.serverPort());
        const auto image = make(engine, "import QtQuick\nImage { source: " + quoted(address) + " }\n");
        QVERIFY(image);
        QVERIFY(!server.waitForNewConnection(300));
        QNetworkAccessManager* access = engine.networkAccessManager();
        QVERIFY(access);
        QNetworkReply* reply = access->get(QNetworkRequest(QUrl(address)));
        QTRY_VERIFY(reply->isFinished());
        QVERIFY(reply->error() != QNetworkReply::NoError);
        QVERIFY(!server.waitForNewConnection(100));
        delete reply;
    }

    // Every hostile text of the shared table in a QML text item, in rich and in styled
    // format, through the text guard the gate sets: nothing outside is read (so no
    // picture of it shows), no FIFO opened, and the item is made at once. Its height
    // tells nothing: a refused tag shows as words, which wrap with the picture's path.
    void textItemsReadNothingOutside_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("markup");
        for (const QString& format : {QStringLiteral("RichText"), QStringLiteral("StyledText")}) {
            for (const auto& [name, markup] : HostilePictures::refusedAddressTemplates())
                QTest::addRow("%s, %s", qPrintable(format), qPrintable(name)) << format << markup;
            for (const auto& [name, markup] : HostilePictures::refusedTemplates())
                QTest::addRow("%s, as paths, %s", qPrintable(format), qPrintable(name)) << format << markup;
        }
    }
    void textItemsReadNothingOutside()
    {
        QFETCH(QString, format);
        QFETCH(QString, markup);
        HostilePictures pictures;
        const pgr::test::ShownFolder shownFolder(pictures.book());
        markup = pictures.named(markup);
        QQmlEngine engine;
        pgr::guardQmlEngine(&engine);
        engine.rootContext()->setContextProperty(QStringLiteral("markup"), markup);
        const QByteArray guard = format == QLatin1String("RichText") ? "rich" : "styled";
        OutsideWatch watch(pictures);
        std::unique_ptr<QQuickItem> text;
        {
            const HangGuard hang(QString::fromLatin1(QTest::currentDataTag()));
            text = make(engine, "import QtQuick\nText { width: 400; wrapMode: Text.Wrap; textFormat: Text." +
                                    format.toLatin1() + "; text: TextGuard." + guard + "(markup) }\n");
            QVERIFY(text);
            text->implicitHeight();
        }
        const QStringList read = watch.reads();
        QVERIFY2(read.isEmpty(), qPrintable(read.join(QLatin1Char(','))));
        QVERIFY2(watch.elapsed() < hostileTextBoundMs(), qPrintable(QString::number(watch.elapsed())));
    }

    // Texts that name many pictures, through the text guard into a QML text item in
    // rich format: each (and one of twice its size) is made and laid out well within
    // the bound.
    void manyPicturesShowQuickly_data()
    {
        QTest::addColumn<QString>("mention");
        QTest::addColumn<int>("count");
        for (const int factor : {1, 2}) {
            const QByteArray suffix = factor == 1 ? QByteArray() : QByteArray(" doubled");
            QTest::newRow("mentions of a large picture" + suffix)
                << QStringLiteral("<img src=\"%LARGE%\">") << 20 * factor;
            QTest::newRow("pictures written into the text" + suffix)
                << QStringLiteral("<img src=\"%DATA%\">") << 40 * factor;
            QTest::newRow("missing pictures" + suffix)
                << QStringLiteral("<p>a<img src=\"file:///manca/%1.png\"></p>") << 3000 * factor;
            QTest::newRow("backgrounds" + suffix)
                << QStringLiteral("<p style=\"background-image:url(file:///manca/%1.png)\">b</p>") << 2400 * factor;
        }
        QTest::newRow("many missing pictures in a line")
            << QStringLiteral("<img src=\"file:///manca/%1.png\">") << 10000;
    }
    void manyPicturesShowQuickly()
    {
        QFETCH(QString, mention);
        QFETCH(int, count);
        QTemporaryDir folder;
        const QString large = folder.filePath(QStringLiteral("grande.png"));
        // Encoding the largest picture takes a second or two: once for every row.
        static const QByteArray largest = pngOf(QSize(4096, 4096));
        static const QByteArray written = pngOf(QSize(1024, 1024));
        QVERIFY(write(large, largest));
        const QString data = HostilePictures::dataAddress(written, QStringLiteral("image/png"));
        QString markup = QStringLiteral("<p>testo</p>");
        for (int i = 0; i < count; ++i)
            markup += QString(mention)
                          .replace(QStringLiteral("%LARGE%"), QUrl::fromLocalFile(large).toString())
                          .replace(QStringLiteral("%DATA%"), data)
                          .replace(QStringLiteral("%1"), QString::number(i));
        QQmlEngine engine;
        pgr::guardQmlEngine(&engine);
        engine.rootContext()->setContextProperty(QStringLiteral("markup"), markup);
        const HangGuard hang(QString::fromLatin1(QTest::currentDataTag()));
        pgr::test::WorkClock time;
        time.start();
        const auto text = make(engine, "import QtQuick\nText { width: 400; textFormat: Text.RichText; "
                                       "text: TextGuard.rich(markup) }\n");
        QVERIFY(text);
        text->implicitHeight();
        QVERIFY2(time.elapsed() < hostileTextBoundMs(), qPrintable(QString::number(time.elapsed())));
    }

    // Every text of the shared table of deep markup in a QML text item in rich format,
    // through the text guard: one nested too deep for Qt to lay out in time shows its
    // words alone, one that is not as it is (its first characters, as a title shows them),
    // and the item is made and laid out at once.
    void deepTextsShowAtOnce_data() { addDeepHtmlRows(); }
    void deepTextsShowAtOnce()
    {
        QFETCH(QString, html);
        QFETCH(bool, shown);
        QQmlEngine engine;
        pgr::guardQmlEngine(&engine);
        engine.rootContext()->setContextProperty(QStringLiteral("markup"), html);
        QString text;
        {
            const HangGuard hang(QString::fromLatin1(QTest::currentDataTag()));
            pgr::test::WorkClock time;
            time.start();
            const auto item = make(engine, "import QtQuick\nText { width: 400; wrapMode: Text.Wrap; "
                                           "textFormat: Text.RichText; text: TextGuard.rich(markup) }\n");
            QVERIFY(item);
            item->implicitHeight();
            QVERIFY2(time.elapsed() < hostileTextBoundMs(), qPrintable(QString::number(time.elapsed())));
            text = item->property("text").toString();
        }
        // A text that names nothing is handed on as it is, or refused as its words; past a
        // title's length, its start.
        // A title lays out a table of a row or two at most.
        const qsizetype most = pgr::GuardedTextDocument::kMaxTitleLength;
        shown = shown && !pgr::htmlNestsTooDeep(html, pgr::kMaxHtmlTitleCells);
        if (shown)
            QVERIFY(handedOnWithin(text, html, most));
        else
            QVERIFY(holdsWordsOnly(text));
        QTextDocument read;
        read.setHtml(text);
        // A title cut before the first words shows none of them.
        if (html.left(most).contains(QLatin1String("parola")))
            QVERIFY(read.toPlainText().contains(QLatin1String("parola")));
    }

    // A word too long for any line in a QML text item in rich format, through the text
    // guard: it shows with a place to break it every so often, its start as a title shows
    // it, and the item is made and laid out at once.
    void longWordsShowAtOnce_data()
    {
        QTest::addColumn<QString>("html");
        for (const DeepHtmlRow& row : longWordRows())
            QTest::newRow(qPrintable(row.name)) << row.html;
    }
    void longWordsShowAtOnce()
    {
        QFETCH(QString, html);
        QQmlEngine engine;
        pgr::guardQmlEngine(&engine);
        engine.rootContext()->setContextProperty(QStringLiteral("markup"), html);
        QString text;
        {
            const HangGuard hang(QString::fromLatin1(QTest::currentDataTag()));
            pgr::test::WorkClock time;
            time.start();
            const auto item = make(engine, "import QtQuick\nText { width: 400; wrapMode: Text.Wrap; "
                                           "textFormat: Text.RichText; text: TextGuard.rich(markup) }\n");
            QVERIFY(item);
            item->implicitHeight();
            QVERIFY2(time.elapsed() < hostileTextBoundMs(), qPrintable(QString::number(time.elapsed())));
            text = item->property("text").toString();
        }
        QTextDocument read;
        read.setHtml(text);
        QString raw = read.toRawText();
        QVERIFY2(longestWord(raw) <= pgr::GuardedTextDocument::kMaxWordLength,
                 qPrintable(QString::number(longestWord(raw))));
        QVERIFY2(wordsWithin(raw, html, pgr::GuardedTextDocument::kMaxTitleLength), qPrintable(raw.left(200)));
    }

    // Texts whose layout costs more than their length, each a quarter of a megabyte long,
    // in a QML text item in rich, in styled and in plain format (each item breaking a word
    // anywhere) through the text guard: the item is made, laid out and drawn in a moment,
    // within a bound of memory, and shows the text's first word.
    void costlyTextsShowAtOnce_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("html");
        static const QList<QPair<QString, QString>> rows = costlyTextRows(256 * 1024);
        for (const QString& format : {QStringLiteral("rich"), QStringLiteral("styled"), QStringLiteral("plain")}) {
            for (const auto& [name, html] : rows)
                QTest::addRow("%s, %s", qPrintable(format), qPrintable(name)) << format << html;
        }
    }
    void costlyTextsShowAtOnce()
    {
        QFETCH(QString, format);
        QFETCH(QString, html);
        QQmlEngine engine;
        pgr::guardQmlEngine(&engine);
        engine.rootContext()->setContextProperty(QStringLiteral("markup"), html);
        const QByteArray qml =
            format == QLatin1String("rich")     ? "textFormat: Text.RichText; text: TextGuard.rich(markup)"
            : format == QLatin1String("styled") ? "textFormat: Text.StyledText; text: TextGuard.styled(markup)"
                                                : "textFormat: Text.PlainText; text: TextGuard.plain(markup)";
        const HangGuard hang(QString::fromLatin1(QTest::currentDataTag()));
        StepMemory memory;
        pgr::test::WorkClock time;
        const auto item = make(engine, "import QtQuick\nText { width: 400; wrapMode: Text.Wrap; " + qml + " }\n");
        QVERIFY(item);
        item->implicitHeight();
        QVERIFY2(time.elapsed() < hostileTextBoundMs(), qPrintable(QString::number(time.elapsed())));
        QVERIFY2(memory.peakMb() < memoryBoundMb(), qPrintable(QString::number(memory.peakMb())));
        QTextDocument read;
        if (format == QLatin1String("plain"))
            read.setPlainText(item->property("text").toString());
        else
            read.setHtml(item->property("text").toString());
        QVERIFY(read.toPlainText().startsWith(QLatin1String("parola")));
    }

    // Texts that held a QML text item in rich format for minutes, or for good, when it was
    // given them as written (a block past the height where Qt's layout loops, costly
    // selectors, long lists), through TextGuard.rich(), as the table of contents, the
    // bookshelf's notification bar, the index and the thumbnails show a title: the item is
    // made and laid out in a moment, within a bound of memory, no taller than a title may
    // be, and shows the text's word.
    void rewrittenTextsShowAtOnce_data()
    {
        QTest::addColumn<QString>("html");
        for (const auto& [name, html] : rewrittenTextRows())
            QTest::newRow(qPrintable(name)) << html;
    }
    void rewrittenTextsShowAtOnce()
    {
        QFETCH(QString, html);
        QQmlEngine engine;
        pgr::guardQmlEngine(&engine);
        engine.rootContext()->setContextProperty(QStringLiteral("markup"), html);
        const HangGuard hang(QString::fromLatin1(QTest::currentDataTag()));
        StepMemory memory;
        pgr::test::WorkClock time;
        const auto item = make(engine, "import QtQuick\nText { width: 400; wrapMode: Text.Wrap; textFormat: "
                                       "Text.RichText; text: TextGuard.rich(markup) }\n");
        QVERIFY(item);
        const qreal height = item->implicitHeight();
        QVERIFY2(time.elapsed() < hostileTextBoundMs(), qPrintable(QString::number(time.elapsed())));
        QVERIFY2(memory.peakMb() < memoryBoundMb(), qPrintable(QString::number(memory.peakMb())));
        QVERIFY2(height < (1 << 22), qPrintable(QString::number(height)));
        QTextDocument read;
        read.setHtml(item->property("text").toString());
        // A title shows its first kMaxTitleLength characters.
        if (html.left(pgr::GuardedTextDocument::kMaxTitleLength).contains(QLatin1String("parola")))
            QVERIFY(read.toPlainText().contains(QLatin1String("parola")));
    }

    // Every place of the program that makes a QML view or engine makes it guarded:
    // through makeGuardedQuickWidget(), or with guardQmlEngine() beside it.
    void everyEngineIsGuarded()
    {
        const QDir root(dataPath(QStringLiteral("../..")));
        QVERIFY(root.exists(QStringLiteral("guards/qmlguard.cpp")));
        static const QRegularExpression made(
            QStringLiteral("new\\s+(QQuickWidget|QQuickView|QQmlApplicationEngine|QQmlEngine)\\b|"
                           "\\b(QQuickWidget|QQuickView|QQmlApplicationEngine|QQmlEngine)\\s+\\w+\\s*[({;]"));
        QStringList unguarded;
        int seen = 0;
        for (const QString& folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            // The benchmarks' references are minimal programs of Qt's, not the program.
            if (folder == QLatin1String("bench") || folder.startsWith(QLatin1String("build")) ||
                folder.startsWith(QLatin1Char('.')))
                continue;
            QDirIterator it(root.filePath(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                QFile file(path);
                QVERIFY(file.open(QIODevice::ReadOnly));
                const QString text = QString::fromUtf8(file.readAll());
                if (!made.match(text).hasMatch())
                    continue;
                ++seen;
                if (!text.contains(QLatin1String("guardQmlEngine(")) && !path.endsWith(QLatin1String("qmlguard.cpp")))
                    unguarded.append(root.relativeFilePath(path));
            }
        }
        QVERIFY(seen > 0);
        QVERIFY2(unguarded.isEmpty(), qPrintable(unguarded.join(QLatin1Char(' '))));
    }

private:
    QStringList m_shownFolders;
};

QTEST_MAIN(TestQmlGuard)
#include "tst_qmlguard.moc"
