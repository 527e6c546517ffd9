// The one budget of outside pictures as widget views and QML views share it: what one
// kind of view lets go comes back to every kind, and a picture shown smaller is decoded
// at that size.
#include "guards/outsidepicture.h"
#include "guards/outsidepicturebudget.h"
#include "guards/outsidepicturepixmaps.h"
#include "guards/qmlguard.h"
#include "guards/qmlpictures.h"
#include "tests/support/hangbound.h"
#include "tests/support/shownfolder.h"

#include <QBuffer>
#include <QFile>
#include <QPixmap>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>
#include <vector>

namespace {

// A picture of one colour (which compresses to little) as a PNG file.
bool writePicture(const QString& path, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    return image.save(path, "PNG");
}

constexpr qint64 kFull = 800 * 600 * 4;

} // namespace

class TestSharedPictures : public QObject
{
    Q_OBJECT

private:
    QQmlEngine* m_engine = nullptr;

    // A QML view of the picture `path`, as the covers, tiles and panels show theirs.
    std::unique_ptr<QQuickItem> qmlView(const QString& path)
    {
        QQmlComponent component(m_engine);
        const QByteArray source = QUrl::fromLocalFile(path).toString().toUtf8();
        component.setData("import QtQuick\nImage { cache: false; source: \"" + source + "\" }\n",
                          QUrl(QStringLiteral("qrc:/guardtest/Probe.qml")));
        std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem*>(component.create()));
        return item && item->property("status").toInt() == 1 ? std::move(item) : nullptr; // Image.Ready
    }
    static QSize sizeOf(const std::unique_ptr<QQuickItem>& item)
    {
        return item ? QSize(item->property("implicitWidth").toInt(), item->property("implicitHeight").toInt())
                    : QSize();
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        m_engine = new QQmlEngine;
        pgr::guardQmlEngine(m_engine);
    }
    void cleanup()
    {
        delete m_engine;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        pgr::dropSpareOutsidePixmaps();
        pgr::dropUnshownQmlPictures();
    }

    // A picture a view shows smaller than its own size is decoded at that size by the
    // reader, never whole first: a PNG or a JPEG of 5000 x 5000 pixels (100 MB decoded)
    // shown at 800 x 800 takes a few megabytes while it is read.
    void aPictureShownSmallerIsDecodedSmaller_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("PNG") << QByteArray("PNG");
        QTest::newRow("JPEG") << QByteArray("JPEG");
    }
    void aPictureShownSmallerIsDecodedSmaller()
    {
        QFETCH(QByteArray, format);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString file = folder.filePath(QStringLiteral("grande.") + QString::fromLatin1(format).toLower());
        {
            QImage image(QSize(5000, 5000), QImage::Format_RGB32);
            image.fill(QColor(30, 120, 200));
            QVERIFY(image.save(file, format.constData()));
        }
        pgr::test::StepMemory memory;
        const QImage shown = pgr::readShownOutsidePicture(file, QSize(800, 800));
        const qint64 peak = memory.peakMb();
        QCOMPARE(shown.size(), QSize(800, 800));
        QVERIFY2(peak < 40, qPrintable(QString::number(peak)));
    }

    // Views that took their part of the budget go: a sheet (a widget view) of two
    // pictures of 5700 x 5700 pixels shown at 800 x 800, or drawn at their own size (they
    // hold the whole budget), widget views or a QML view whose pictures filled a smaller
    // budget. Then a QML view's picture and a widget's of 800 x
    // 600 each come at that size, whichever kind of view let go. While the sheet is open,
    // the user's own picture of 400 x 300 comes at its size, in a widget and in a QML
    // view: the sheet holds its pictures at the size it shows them.
    void whatAViewLetsGoComesBackToEveryView_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::newRow("a sheet of two pictures of 5700 x 5700 shown at 800 x 800") << QStringLiteral("sheet");
        QTest::newRow("a sheet of two pictures of 5700 x 5700 holding the budget") << QStringLiteral("whole");
        QTest::newRow("widget views filling the budget") << QStringLiteral("widgets");
        QTest::newRow("a QML view filling the budget") << QStringLiteral("qml");
    }
    void whatAViewLetsGoComesBackToEveryView()
    {
        QFETCH(QString, holder);
        QTemporaryDir book;
        QVERIFY(book.isValid());
        const pgr::test::ShownFolder shown(book.path());
        pgr::dropSpareOutsidePixmaps();
        pgr::dropUnshownQmlPictures();
        const bool sheet = holder == QLatin1String("sheet");
        const bool large = sheet || holder == QLatin1String("whole");
        // Two pictures of 800 x 600 and half of one more, or the program's own budget.
        const qint64 before = pgr::setOutsidePictureBudget(large ? pgr::kOutsidePictureBudgetBytes
                                                                 : pgr::outsidePicturesHeld() + 2 * kFull + kFull / 2);
        const auto restore = qScopeGuard([before] { pgr::setOutsidePictureBudget(before); });
        const qint64 held = pgr::outsidePicturesHeld();
        {
            QList<QPixmap> widgets;
            std::vector<std::unique_ptr<QQuickItem>> items;
            for (int i = 0; i < 2; ++i) {
                const QString file = book.filePath(QStringLiteral("held-%1.png").arg(i));
                QVERIFY(writePicture(file, large ? QSize(5700, 5700) : QSize(800, 600)));
                if (holder == QLatin1String("qml")) {
                    items.push_back(qmlView(file));
                    QCOMPARE(sizeOf(items.back()), QSize(800, 600));
                } else {
                    widgets.append(pgr::readOutsidePixmap(file, sheet ? QSize(800, 800) : QSize()));
                    QVERIFY(!widgets.last().isNull());
                }
            }
            if (sheet) {
                const QString own = book.filePath(QStringLiteral("mia.png"));
                QVERIFY(writePicture(own, QSize(400, 300)));
                QCOMPARE(pgr::readOutsidePixmap(own).size(), QSize(400, 300));
                const QString ownInQml = book.filePath(QStringLiteral("mia-qml.png"));
                QVERIFY(QFile::copy(own, ownInQml));
                QCOMPARE(sizeOf(qmlView(ownInQml)), QSize(400, 300));
            }
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        const QString forQml = book.filePath(QStringLiteral("next-qml.png"));
        const QString forWidget = book.filePath(QStringLiteral("next-widget.png"));
        QVERIFY(writePicture(forQml, QSize(800, 600)));
        QVERIFY(QFile::copy(forQml, forWidget));
        // The other kind of view first: a view of the kind that let go would find its own.
        std::unique_ptr<QQuickItem> item;
        QPixmap widget;
        if (holder == QLatin1String("qml")) {
            widget = pgr::readOutsidePixmap(forWidget);
            item = qmlView(forQml);
        } else {
            item = qmlView(forQml);
            widget = pgr::readOutsidePixmap(forWidget);
        }
        QCOMPARE(sizeOf(item), QSize(800, 600));
        QCOMPARE(widget.size(), QSize(800, 600));
        QVERIFY(pgr::outsidePicturesHeld() <= pgr::outsidePictureBudget());
        QVERIFY(pgr::outsidePicturesHeld() >= held + 2 * kFull);
    }
};

QTEST_MAIN(TestSharedPictures)
#include "tst_sharedpictures.moc"
