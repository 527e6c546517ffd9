/*
 * Checks which picture file a chapter's thumbnail points to, the size it reports, and how its
 * last-viewed flags follow the settings. Each test gets a temporary user and a fresh library,
 * published through a global pointer. A helper saves a book with one unit, writes the wanted
 * picture files and only then has the library build its books, so both are in place when the
 * chapter is made. What the picture test expects depends on the screen as well as on the data row.
 */
#include "fakes.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/library.h"
#include "library/thumbnail.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTest>

namespace {
// QVERIFY returns from this helper only: a failed save marks the test as failed, but the caller
// goes on.
void picture(const QString& path, int side)
{
    // QImage::save creates no folders, and a name such as covers/u1.png needs one below the
    // book's.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(path, "PNG"));
}
} // namespace

// Runs at scale 1 and, with PGR_TEST_SCALE=2, on a high-density screen.
class TestThumbnail : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pgr::test::TempUser> m_user;
    std::unique_ptr<Library> m_library;
    bool m_hidpi = false;

    Chapter* chapterFor(const QString& format, double version, const QString& thumb, bool plain, bool high)
    {
        BookFixture fx(QStringLiteral("9788800000001"), format);
        fx.volume.setVersion(version);
        fx.volume.save();
        pgr::Unit& u = fx.addUnit(QStringLiteral("u1"));
        u.setThumbnailUrl(thumb);
        u.save();
        const QString folder = QDir(m_user->home()).absoluteFilePath(QStringLiteral("9788800000001"));
        const int dot = thumb.lastIndexOf(QLatin1Char('.'));
        if (plain)
            picture(folder + QLatin1Char('/') + thumb, 40);
        if (high)
            picture(folder + QLatin1Char('/') + thumb.left(dot) + QStringLiteral("@2x") + thumb.mid(dot), 80);
        m_library->generateBooks();
        return m_library->getBook(QStringLiteral("9788800000001"))->chapters().first();
    }

private Q_SLOTS:
    void initTestCase() { m_hidpi = qEnvironmentVariableIsSet("PGR_TEST_SCALE"); }
    void init()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
        FakeDownloader::install();
        m_library = std::make_unique<Library>();
        Globals::library = m_library.get();
    }
    void cleanup()
    {
        // The global is cleared before the library dies, so code running during its destruction
        // cannot reach it that way. The user, created first, goes last.
        Globals::library = nullptr;
        m_library.reset();
        m_user.reset();
    }

    void pictures_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<double>("version");
        QTest::addColumn<QString>("thumb");
        QTest::addColumn<bool>("plain");
        QTest::addColumn<bool>("high");
        QTest::addColumn<bool>("usesHigh"); // on a high-density screen
        QTest::newRow("v4 with both") << "pagora" << 4.0 << "covers/u1.png" << true << true << true;
        QTest::newRow("v4 plain only") << "pagora" << 4.0 << "covers/u1.png" << true << false << false;
        // Both files exist, as in the first row, so the version alone rules out the @2x one; the
        // next row keeps the version and changes the format.
        QTest::newRow("pagora 2.5 never @2x") << "pagora" << 2.5 << "covers/u1.png" << true << true << false;
        QTest::newRow("kitaboo 2.5 uses @2x") << "kitaboo" << 2.5 << "covers/u1.png" << true << true << true;
        QTest::newRow("split at the last dot") << "pagora" << 4.0 << "covers/a.b.png" << true << true << true;
    }
    void pictures()
    {
        QFETCH(QString, format);
        QFETCH(double, version);
        QFETCH(QString, thumb);
        QFETCH(bool, plain);
        QFETCH(bool, high);
        QFETCH(bool, usesHigh);
        QCOMPARE(Globals::hdpiScreen(), m_hidpi);
        Chapter* chapter = chapterFor(format, version, thumb, plain, high);
        Thumbnail* t = chapter->thumbnail();
        QCOMPARE(chapter->thumbnail(), t); // one object per chapter
        // At scale 1 every row expects the plain file, even where an @2x one exists.
        const bool expectHigh = m_hidpi && usesHigh;
        const QString folder = QDir(m_user->home()).absoluteFilePath(QStringLiteral("9788800000001"));
        const int dot = thumb.lastIndexOf(QLatin1Char('.'));
        const QString expected = expectHigh
                                     ? folder + QLatin1Char('/') + thumb.left(dot) + QStringLiteral("@2x") + thumb.mid(dot)
                                     : folder + QLatin1Char('/') + thumb;
        QCOMPARE(t->url(), QUrl::fromLocalFile(expected));
        QCOMPARE(t->highDensity(), expectHigh);
        QCOMPARE(t->width(), 40);
        QCOMPARE(t->height(), 40);
    }

    void placeholderAndLastUnit()
    {
        Chapter* chapter = chapterFor(QStringLiteral("pagora"), 4.0, QStringLiteral("covers/none.png"), false, false);
        Thumbnail* t = chapter->thumbnail();
        QCOMPARE(t->url(), QUrl(QStringLiteral("qrc:/qml/chaptersview/icons/placeholder_unit.png")));
        QVERIFY(!t->lastUnit());
        // The thumbnail already exists, so the flag has to follow a setting changed after its
        // creation.
        pgr::PgConfig::getInstance()->setConfig(QStringLiteral("last_viewed_unit"), chapter->unitID());
        QVERIFY(t->lastUnit());
        // Case matters in this setting: True does not count, true does.
        pgr::PgConfig::getInstance()->setConfig(QStringLiteral("last_viewed_unit_first_view"), QStringLiteral("True"));
        QVERIFY(!t->lastUnitFirstView());
        pgr::PgConfig::getInstance()->setConfig(QStringLiteral("last_viewed_unit_first_view"), QStringLiteral("true"));
        QVERIFY(t->lastUnitFirstView());
    }

    void escapingNameRefused()
    {
        Chapter* chapter = chapterFor(QStringLiteral("pagora"), 4.0, QStringLiteral("../../evil.png"), false, false);
        picture(m_user->home() + QStringLiteral("/evil.png"), 10);
        QCOMPARE(chapter->thumbnail()->url(), QUrl(QStringLiteral("qrc:/qml/chaptersview/icons/placeholder_unit.png")));
    }
};

int main(int argc, char** argv)
{
    // Qt reads QT_SCALE_FACTOR while the application object is being built, so it must be set
    // before app.
    if (qEnvironmentVariableIsSet("PGR_TEST_SCALE"))
        qputenv("QT_SCALE_FACTOR", qgetenv("PGR_TEST_SCALE"));
    QGuiApplication app(argc, argv);
    TestThumbnail test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_thumbnail.moc"
