// The pictures of the concept maps an export file carries: read only as the raster
// pictures their bytes are, whatever else they claim to be, and never a file they name.
#include "foundation/resourcemanager.h"
#include "tests/support/hostiletext.h"
#include "tests/support/testsupport.h"
#include "tests/support/userdataseed.h"
#include "userdata/map.h"
#include "userdata/pgdformat.h"

#include <QBuffer>
#include <QDataStream>
#include <QGuiApplication>
#include <QImage>
#include <QTest>

using namespace pgr;
using namespace pgr::test;

namespace {

QByteArray jpegBytes()
{
    QImage image(6, 6, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// An export file of the running version whose only content is one map with one
// picture of `bytes`.
QByteArray fileWithMapPicture(const QByteArray& bytes)
{
    QBuffer written;
    written.open(QIODevice::WriteOnly);
    if (!pgdFormat(&written).writeAll())
        return {};
    QDataStream in(written.data());
    in.setVersion(pgdFormat::streamVersion);
    QVariant read;
    in >> read;
    QVariantMap content = read.toMap();
    content.insert(QStringLiteral("maps"),
                   QVariantList{QVariantMap{{"id", "M9"},
                                            {"content", QVariantMap{}},
                                            {"resources", QVariantList{QVariantMap{{"mapId", "n1"}, {"data", bytes}}}}}});
    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    out.setVersion(pgdFormat::streamVersion);
    out << QVariant(content);
    return file;
}

bool importBytes(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return pgdFormat(&buffer).readAll();
}

} // namespace

class TestPgdPictures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_user = std::make_unique<TempUser>();
        QVERIFY(m_user->opened());
    }
    void cleanup() { m_user.reset(); }

    // A map's picture is imported as the PNG, JPEG, GIF or BMP its bytes are, saved as
    // the map's PNG; an SVG drawing (naming a picture outside, a terminal device, a
    // FIFO) is left out, reads nothing and the import goes on at once.
    void mapPicturesAreRasterOnly_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("kept");
        QTest::newRow("PNG") << QStringLiteral("png") << true;
        QTest::newRow("JPEG") << QStringLiteral("jpeg") << true;
        QTest::newRow("SVG naming a picture outside") << QStringLiteral("svg outside") << false;
        QTest::newRow("SVG naming a terminal device") << QStringLiteral("svg device") << false;
        QTest::newRow("SVG naming a FIFO") << QStringLiteral("svg fifo") << false;
        QTest::newRow("compressed SVG") << QStringLiteral("svgz") << false;
        QTest::newRow("SVG after a PNG's name") << QStringLiteral("svg named png") << false;
        QTest::newRow("no picture") << QStringLiteral("text") << false;
    }
    void mapPicturesAreRasterOnly()
    {
        QFETCH(QString, kind);
        QFETCH(bool, kept);
        HostilePictures pictures;
        QByteArray bytes;
        if (kind == QLatin1String("png"))
            bytes = pngBytes(Qt::green);
        else if (kind == QLatin1String("jpeg"))
            bytes = jpegBytes();
        else if (kind == QLatin1String("svg outside") || kind == QLatin1String("svg named png"))
            bytes = HostilePictures::svgNaming(pictures.outside());
        else if (kind == QLatin1String("svg device"))
            bytes = HostilePictures::svgNaming(QStringLiteral("/dev/ptmx"));
        else if (kind == QLatin1String("svg fifo"))
            bytes = HostilePictures::svgNaming(pictures.fifoOutside());
        else if (kind == QLatin1String("svgz"))
            bytes = qCompress(HostilePictures::svgNaming(pictures.outside()));
        else
            bytes = "<p>niente</p>";
        if (kind == QLatin1String("svg named png"))
            bytes.prepend("\x89PNG");
        const QByteArray file = fileWithMapPicture(bytes);
        QVERIFY(!file.isEmpty());
        OutsideWatch watch(pictures);
        {
            const HangGuard guard(QString::fromLatin1(QTest::currentDataTag()));
            QVERIFY(importBytes(file));
        }
        const QStringList read = watch.reads();
        QVERIFY2(read.isEmpty(), qPrintable(read.join(QLatin1Char(','))));
        QVERIFY2(watch.elapsed() < hostileTextBoundMs(), qPrintable(QString::number(watch.elapsed())));
        QCOMPARE(Map().findAll().size(), 1);
        const QString saved = ResourceManager().getMapsDir().absoluteFilePath(QStringLiteral("M9/resources/n1/image.png"));
        QCOMPARE(QFileInfo::exists(saved), kept);
        if (kept) {
            const QImage image(saved, "PNG");
            QVERIFY(!image.isNull());
            QVERIFY(!showsPictureOutside(image));
        }
    }

private:
    std::unique_ptr<TempUser> m_user;
};

QTEST_MAIN(TestPgdPictures)
#include "tst_pgdpictures.moc"
