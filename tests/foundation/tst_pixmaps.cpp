/*
 * Checks that get2xPixmap() loads the @2x neighbour of an image if there is one, and the named
 * file otherwise. The images are squares whose side reveals the choice: 10 for a plain file, 20
 * for a variant. main() must set the scale factor first, since initTestCase() requires a
 * high-density screen.
 */
#include "foundation/globals.h"
#include "foundation/uihelpers.h"

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

// Runs at a device pixel ratio of 2, as on a high-density screen.
class TestPixmaps : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void prefersTheHighDensityFile_data();
    void prefersTheHighDensityFile();

private:
    QTemporaryDir m_dir;
    void make(const QString& name, int side)
    {
        QImage image(side, side, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(m_dir.filePath(name), "PNG"));
    }
};

void TestPixmaps::initTestCase()
{
    QVERIFY(Globals::hdpiScreen());
    make(QStringLiteral("icon.png"), 10);
    make(QStringLiteral("icon@2x.png"), 20);
    make(QStringLiteral("my.icon.png"), 10);
    make(QStringLiteral("my.icon@2x.png"), 20);
    make(QStringLiteral("lonely.png"), 10);
}

void TestPixmaps::prefersTheHighDensityFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("side");
    QTest::newRow("variant present") << "icon.png" << 20;
    QTest::newRow("several points") << "my.icon.png" << 20;
    QTest::newRow("no variant") << "lonely.png" << 10;
    QTest::newRow("no extension: loaded as it is") << "noextension" << 0;
}

void TestPixmaps::prefersTheHighDensityFile()
{
    QFETCH(QString, name);
    QFETCH(int, side);
    const QPixmap pixmap = get2xPixmap(m_dir.filePath(name));
    QCOMPARE(pixmap.width(), side);
}

int main(int argc, char** argv)
{
    // Qt reads this while the application object is being built, so setting it later would have no
    // effect.
    qputenv("QT_SCALE_FACTOR", "2");
    QGuiApplication app(argc, argv);
    TestPixmaps test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pixmaps.moc"
