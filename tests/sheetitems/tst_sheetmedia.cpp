// The links, audio icons and video placeholders of a sheet: a link's content map is
// the page item map of its element, worked out once; a press on an audio icon asks the
// sheet view once for its audio; a placeholder opens its video's ".mp4" copy with the
// desktop's application, and nothing else.
#include "catalog/volume.h"
#include "content/contentreference.h"
#include "content/pageitem.h"
#include "content/unitconfig.h"
#include "sheetitems/sheetaudio.h"
#include "sheetitems/sheetitemrows.h"
#include "sheetitems/sheetlink.h"
#include "sheetitems/videoplaceholder.h"
#include "sheets/sheetkinds.h"
#include "sheets/sheetview.h"
#include "tests/sheets/sheetbench.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/sheetfixture.h"
#include "tests/support/testsupport.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QLabel>
#include <QLayout>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

using namespace pgr;
using pgr::test::SheetFixture;

namespace {

// Takes what the desktop is asked to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // In the order of the requests. Tests compare the whole list, so a second opening shows up as
    // well as a wrong one.
    QList<QUrl> opened;
public Q_SLOTS:
    // Called by Qt through its name, as given to setUrlHandler(). It therefore has to remain a
    // slot called "open" that takes a QUrl.
    void open(const QUrl& url) { opened.append(url); }
};

// The first link of the main sheet, or a null element if the sheet has none.
QDomElement linkElement(SheetFixture& fixture)
{
    return fixture.sheet(SheetFixture::mainSheet()).firstChildElement(QStringLiteral("link"));
}

} // namespace

// The tests share one temporary user, one installed unit and two pieces of global state: the
// selected book, by which a link finds its volume, and the desktop's handler for file URLs. A test
// that selects another book has to select the fixture's again, since the following tests build
// their links with it.
class TestSheetMedia : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempUser> user;
    SheetFixture fixture;
    UrlCatcher catcher;
    QString folder;

private Q_SLOTS:
    void initTestCase()
    {
        // Held by pointer so that the user is set up here and ended in cleanupTestCase(), after
        // the rest has been put back.
        user = std::make_unique<test::TempUser>();
        QVERIFY(user->opened());
        QVERIFY(fixture.install());
        ContentReference::getInstance().setSelectedBook(SheetFixture::isbn());
        // From here on file URLs go to the catcher instead of a desktop application, which lets
        // the tests see what would have been opened.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        folder = QDir::temp().filePath(QStringLiteral("sheetmedia"));
        // Files left by an earlier run are removed first; the "missing copy" row depends on its
        // file not being there.
        QVERIFY(QDir(folder).removeRecursively() && QDir().mkpath(folder));
    }
    void cleanupTestCase()
    {
        // The handler is a member of this object, so Qt must not keep pointing to it after the
        // tests.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        ContentReference::getInstance().setSelectedBook(QString());
        QDir(folder).removeRecursively();
        user.reset();
    }
    // Runs before each data row too, so an expected empty list is not spoilt by the row before.
    void init() { catcher.opened.clear(); }

    void linkMapIsThePageItemMap();
    void linkPlusBook_data();
    void linkPlusBook();
    void linkWithoutVolumeOpensNothing();
    void audioAsksOnce_data();
    void audioAsksOnce();
    void placeholderLooks();
    void placeholderOpensTheCopy();
    void placeholderOpensNothingElse_data();
    void placeholderOpensNothingElse();
};

void TestSheetMedia::linkMapIsThePageItemMap()
{
    const QDomElement element = linkElement(fixture);
    QVERIFY(!element.isNull());
    SheetLink link(element, &fixture.config(), this);
    // The expected map is built from the same element, volume and unit. The volume is found by
    // ISBN, and first() needs the fixture's book to be on record.
    const PageItem item(element, Volume().findByIsbn(SheetFixture::isbn()).first(), fixture.config().getUnit(),
                        PageInfo(), {});
    const QVariantMap expected = item.getQMap();
    QVERIFY(!expected.isEmpty());
    QCOMPARE(link.getQmap(), expected);
    // Two presses, two equal maps, the one worked out when the link was built.
    ContentReference::getInstance().setSelectedBook(QStringLiteral("9780000000000"));
    const QVariantMap first = link.getMousePressEvent();
    QCOMPARE(first, expected);
    QCOMPARE(link.getMousePressEvent(), first);
    ContentReference::getInstance().setSelectedBook(SheetFixture::isbn());
    QCOMPARE(link.parent(), this);
    // Not in a scene yet: the link belongs to its QObject parent, passed to the constructor.
    QVERIFY(!link.scene());
    QCOMPARE(link.cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(link.getSvgIcon(), QStringLiteral(":/images/icons/open.svg"));
    QVERIFY(!link.getIcon().isNull());
    QCOMPARE(link.pixmap().size(), link.getIcon().size());
}

void TestSheetMedia::linkPlusBook_data()
{
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QStringList>("values");
    // Empty parts between commas are dropped: ",a,,b," leaves just "a" and "b".
    QTest::newRow("doubled, leading and trailing commas") << ",a,,b," << QStringList{"a", "b"};
    QTest::newRow("one") << "12" << QStringList{"12"};
    QTest::newRow("absent") << QString() << QStringList();
}

void TestSheetMedia::linkPlusBook()
{
    QFETCH(QString, attribute);
    QFETCH(QStringList, values);
    // A QDomElement is a handle to a shared node, so setting the attribute directly would alter
    // the fixture's own element. The deep clone keeps the change within this row.
    QDomElement element = linkElement(fixture).cloneNode(true).toElement();
    // A null string means that the attribute is not set at all, which is the "absent" row.
    if (!attribute.isNull())
        element.setAttribute(QStringLiteral("plusbook"), attribute);
    SheetLink link(element, &fixture.config());
    QCOMPARE(link.getPlusBook(), values);
}

void TestSheetMedia::linkWithoutVolumeOpensNothing()
{
    // The unknown book needs to be selected only while the link is built. Choosing the right one
    // again before the press does not help: the map stays empty.
    ContentReference::getInstance().setSelectedBook(QStringLiteral("9780000000000"));
    SheetLink link(linkElement(fixture), &fixture.config());
    ContentReference::getInstance().setSelectedBook(SheetFixture::isbn());
    QVERIFY(link.getMousePressEvent().isEmpty());

    // Pressed on its sheet, such a link sends no request at all.
    installSheetItemRows();
    // The registered kinds and the selected book are global, and a failing QVERIFY returns at
    // once; the guard puts them back either way. It is declared before the view, so it runs after
    // the view is destroyed.
    const auto rows = qScopeGuard([] {
        SheetItemKinds::clear();
        SheetMediaKinds::clear();
        ContentReference::getInstance().setSelectedBook(SheetFixture::isbn());
    });
    test::BenchSheetView view;
    view.standIn = true;
    view.resize(800, 1100);
    // Selected before the sheet opens, because opening is when the sheet's link is built.
    ContentReference::getInstance().setSelectedBook(QStringLiteral("9780000000000"));
    QVERIFY(view.openSheet(fixture.unit, SheetFixture::mainSheet(), PageInfo()));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The link is there even without a volume, so the silent click below is not due to a missing
    // icon.
    QCOMPARE(view.getSheetLinkIds().size(), 1);
    QSignalSpy requests(&view, &SheetView::openSheetItemRequested);
    // A point of the page on the link's icon: Doc2Widget() turns it into a scene position and
    // mapFromScene() into one of the viewport, where the click is sent.
    const QPoint icon = view.mapFromScene(view.Doc2Widget(QPointF(505, 305)));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, icon);
    QCOMPARE(requests.count(), 0);
    // With its book's record, the same link drawn again opens its target.
    ContentReference::getInstance().setSelectedBook(SheetFixture::isbn());
    // The redraw builds the link again, now with the book's record. The first link would have kept
    // its empty map.
    view.refreshCurrentPage(true);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, icon);
    QCOMPARE(requests.count(), 1);
    QCOMPARE(requests.first().at(1).toMap().value(QStringLiteral("type")).toString(), QStringLiteral("external"));
}

void TestSheetMedia::audioAsksOnce_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("left") << Qt::LeftButton;
    QTest::newRow("right") << Qt::RightButton;
}

void TestSheetMedia::audioAsksOnce()
{
    QFETCH(Qt::MouseButton, button);
    test::BenchSheetView view;
    view.standIn = true;
    QVERIFY(view.openSheet(fixture.unit, SheetFixture::mainSheet(), PageInfo()));
    const QDomElement element = fixture.sheet(SheetFixture::mainSheet()).firstChildElement(QStringLiteral("audio"));
    const QString path = fixture.unitFolder() + QStringLiteral("/audio/lettura.mp3");
    // Built by hand and added to the scene, so the test knows the exact path that the request has
    // to carry.
    auto* audio = new SheetAudio(element, path, QStringLiteral("audio-1"), &view);
    view.scene()->addItem(audio);
    QCOMPARE(audio->property("assetPath").toString(), path);
    QVERIFY(audio->flags().testFlag(QGraphicsItem::ItemIsSelectable));
    QCOMPARE(audio->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(!audio->parentItem());

    QSignalSpy asked(&view, &SheetView::openAudioRequested);
    // Sent straight to the item, without a search for what lies under the mouse; the event
    // therefore needs a button but no position.
    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    press.setButton(button);
    press.setButtons(button);
    view.scene()->sendEvent(audio, &press);
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.first().at(0).toString(), path);
    // The release must not ask again, or one click would request the audio twice.
    QGraphicsSceneMouseEvent release(QEvent::GraphicsSceneMouseRelease);
    release.setButton(button);
    view.scene()->sendEvent(audio, &release);
    QCOMPARE(asked.count(), 1);
}

void TestSheetMedia::placeholderLooks()
{
    // The file does not exist: building and painting the panel do not need it.
    VideoPlaceHolder panel(QStringLiteral("/nowhere/filmato.mp4"));
    QCOMPARE(panel.objectName(), QStringLiteral("VideoPlaceHolder"));
    QCOMPARE(panel.size(), QSize(773, 437));
    QCOMPARE(panel.styleSheet(), QStringLiteral("background-color:#000000"));
    QCOMPARE(panel.windowTitle(), QStringLiteral("Form"));
    auto* label = panel.findChild<QLabel*>(QStringLiteral("label"));
    QVERIFY(label);
    QVERIFY(label->hasScaledContents());
    QVERIFY(!label->pixmap().isNull());
    QVERIFY(label->text().isEmpty());
    QCOMPARE(label->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(label->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(panel.layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    // The picture fills the label whatever the panel's size.
    panel.resize(320, 180);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // The layout has no margins, so the label takes the panel's full width, 320 instead of the
    // first 773.
    QCOMPARE(label->width(), 320);
    const QImage shot = panel.grab().toImage();
    test::keepPicture(shot, QStringLiteral("sheetmedia_placeholder"));
    // The panel's background is black, so bright pixels in the middle row can come only from the
    // label's picture.
    int white = 0;
    for (int x = 0; x < shot.width(); ++x)
        white += qGray(shot.pixel(x, shot.height() / 2)) > 200;
    QVERIFY(white > 0);
}

void TestSheetMedia::placeholderOpensTheCopy()
{
    const QString copy = QDir(folder).filePath(QStringLiteral("copia.mp4"));
    QFile file(copy);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The content is no real video. The file's name, its existence and its not being a program are
    // enough for it to be opened.
    file.write(QByteArray(64, '\0'));
    file.close();
    VideoPlaceHolder panel(copy);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // The right button opens the copy as well; the other placeholder test presses the left one.
    QTest::mouseClick(&panel, Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    QCOMPARE(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(copy)});
    // The unit has a video of its own. The placeholder has to open the path it was given and not
    // that one.
    QVERIFY(catcher.opened.first() != QUrl::fromLocalFile(fixture.unitFolder() + QStringLiteral("/video/filmato.mp4")));
}

void TestSheetMedia::placeholderOpensNothingElse_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("executable");
    // Three reasons to open nothing: no file, another suffix, and a program behind the right
    // suffix. Only the last one also brings up a message.
    QTest::newRow("missing copy") << "manca.mp4" << false;
    QTest::newRow("not an mp4") << "copia.flv" << false;
    QTest::newRow("a program named .mp4") << "programma.mp4" << true;
}

void TestSheetMedia::placeholderOpensNothingElse()
{
    QFETCH(QString, name);
    QFETCH(bool, executable);
    const QString path = QDir(folder).filePath(name);
    // For the missing copy no file is written; the other two rows create theirs, so that existence
    // is not what stops them.
    if (name != QLatin1String("manca.mp4")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The program row gets both a script's first line and the owner's execute permission. The
        // test does not tell which of the two leads to the refusal.
        file.write(executable ? QByteArray("#!/bin/sh\necho no\n") : QByteArray(64, '\0'));
        file.close();
        if (executable)
            QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
    }
    // In place before the panel is pressed, so that it records the message instead of a box
    // waiting for the user.
    test::ScriptedResponder answers;
    VideoPlaceHolder panel(path);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QTest::mouseClick(&panel, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QVERIFY(catcher.opened.isEmpty());
    // A program is refused with the message that the content cannot be opened.
    QCOMPARE(answers.operations(), executable ? QStringList{QStringLiteral("openUnsupportedContent")} : QStringList{});
}

QTEST_MAIN(TestSheetMedia)
#include "tst_sheetmedia.moc"
