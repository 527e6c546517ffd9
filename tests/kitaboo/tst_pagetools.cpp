// The editors and clip players a Kitaboo page shows over its annotations (where
// they stand, how large, whether they start shown), and the book's files handed
// to the desktop or saved by the user.
#include "annotation/linkeditorwidget.h"
#include "annotation/noteeditorwidget.h"
#include "annotation/texteditorwidget.h"
#include "kitaboo/contenthandler.h"
#include "kitaboo/pagoragraphicsview.h"
#include "players/audioplayerwidget.h"
#include "players/mediaoverlays.h"
#include "players/videoplayer.h"
#include "reader/contentfilesaver.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/stubtoolslayer.h"
#include "tests/support/testsupport.h"
#include "userdata/annotation.h"

#include <QDir>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

namespace {

// A layer whose document maps to the widget by an offset, panned by hand.
class ShiftedLayer : public pgr::test::StubToolsLayer
{
public:
    // Doc2Widget adds this offset and Widget2Doc subtracts it, so the two stay exact inverses. The
    // pan is kept apart and enters neither mapping.
    QPointF shift;
    QPoint pan;

    QPointF Doc2Widget(QPointF point) override { return point + shift; }
    QPointF Widget2Doc(QPointF point) override { return point - shift; }
    QPoint getPanValue() override { return pan; }
};

// Builds a record in memory without saving it. Handlers that take the record inside a context can
// use it at once, while the player handlers look a clip up by id, so those tests call save()
// first. Volume, unit and page reference are the same for all records made here.
pgr::Annotation annotation(const QString& pgrid, const QString& type, const QList<QPointF>& points,
                           const QString& flag = QString(), const QString& text = QString(),
                           const QString& link = QString())
{
    pgr::Annotation record;
    record.setPgrId(pgrid);
    record.setAnnotationType(type);
    record.setVolumeIsbn(QStringLiteral("9788800000031"));
    record.setUnitPgrId(QStringLiteral("unit-1"));
    record.setRef(QStringLiteral("page-1"));
    record.setPoints(points);
    record.setFlag(flag);
    record.setText(text);
    record.setLink(link);
    return record;
}

// A file that can't be opened reads as "<missing>", so a comparison tells an absent file from an
// empty one.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Replaces whatever the file held and reports a short write as failure. The file closes when the
// local QFile goes out of scope, before the caller uses the path.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

// The user's store lasts for the whole run, while the parent widget is new for each test function
// and each data row. Handlers put their widgets under that parent, so deleting it in cleanup()
// removes them as well. The layer is a plain member and keeps its values unless init() resets
// them.
class TestPageTools : public QObject
{
    Q_OBJECT

private:
    // Nothing clears saved records between tests, so those that save annotations use ids of their
    // own, such as "a-1" and "a-5".
    std::unique_ptr<pgr::test::TempUser> m_user;
    std::unique_ptr<QWidget> m_parent;
    ShiftedLayer m_layer;

    // The context borrows the layer and the parent from the fixture, so it must not be used past
    // cleanup(). A width and height of -1 stand for a record that has no size.
    KitabooToolContext context(const pgr::Annotation& record, QPoint position, double width = -1,
                                           double height = -1)
    {
        KitabooToolContext c;
        c.annotation = record;
        c.layer = &m_layer;
        c.parent = m_parent.get();
        c.position = position;
        c.width = width;
        c.height = height;
        return c;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
    }
    void init()
    {
        // The height of 600 puts the middle at 300, which the link editor rows rely on.
        m_parent = std::make_unique<QWidget>();
        m_parent->resize(800, 600);
        // A child widget reports isVisible() only when its ancestors are shown too, so without
        // this the visibility checks would fail for editors that were shown properly.
        m_parent->show();
        m_layer.shift = {};
        m_layer.pan = {};
    }
    void cleanup()
    {
        // Deletes the editors and players the test left under the parent. The chooser and opener
        // set by tests capture locals by reference, so both are replaced with empty functions
        // before another test can call them.
        m_parent.reset();
        ContentFileSaver::setDestinationChooser({});
        ContentHandler::setExternalOpener({});
    }
    void cleanupTestCase() { m_user.reset(); }

    // --- Editors -------------------------------------------------------------------

    void linkEditorStandsAboveOrBelow_data()
    {
        QTest::addColumn<int>("y");
        QTest::addColumn<bool>("above");
        QTest::addColumn<QPoint>("anchor");
        // The anchor is the editor's top left corner, 130 to the left of the link: 500 - 130 =
        // 370. Below the link it stands 20 lower, 100 + 20 = 120. Above it, the editor's height of
        // 160 is taken off, 400 - 160 = 240, so its bottom edge meets the link's y. A link exactly
        // at the middle, 300, still gets its editor below.
        QTest::newRow("upper half") << 100 << false << QPoint(370, 120);
        QTest::newRow("the middle") << 300 << false << QPoint(370, 320);
        QTest::newRow("lower half") << 400 << true << QPoint(370, 240);
    }
    void linkEditorStandsAboveOrBelow()
    {
        QFETCH(int, y);
        QFETCH(bool, above);
        QFETCH(QPoint, anchor);
        auto* editor = ContentHandler::handleLinks(context(annotation("l-1", "linker", {{1, 1}}), QPoint(500, y)));
        QVERIFY(editor);
        QCOMPARE(editor->parentWidget(), m_parent.get());
        QCOMPARE(editor->origin(), anchor);
        // With no pan set, the widget's place in the parent equals its origin;
        // editorsFollowThePan() covers the case where they differ.
        QCOMPARE(editor->geometry(), QRect(anchor, QSize(300, 160)));
        // The triangle left points at the link: down from above, up from below.
        QCOMPARE(editor->topTriangle()->isHidden(), above);
        QCOMPARE(editor->bottomTriangle()->isHidden(), !above);
        QVERIFY(editor->isVisible());
    }

    void flagHidesTheEditors_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<bool>("shown");
        // Only the exact lower-case "true" hides an editor. An empty flag, or the same word in
        // capitals, leaves it shown.
        QTest::newRow("true") << "true" << false;
        QTest::newRow("false") << "false" << true;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("capitals") << "TRUE" << true;
    }
    void flagHidesTheEditors()
    {
        QFETCH(QString, flag);
        QFETCH(bool, shown);
        const pgr::Annotation note = annotation("n-1", "note", {{1, 1}, {2, 2}}, flag, "Ciao");
        NoteEditorWidget* noteEditor = ContentHandler::handleNotes(context(note, {50, 60}, 220.9, 180.2));
        QCOMPARE(noteEditor->isVisible(), shown);
        QCOMPARE(noteEditor->textEdit()->toPlainText(), QStringLiteral("Ciao"));
        // Sizes are cut to whole pixels.
        QCOMPARE(noteEditor->geometry(), QRect(50, 60, 220, 180));

        // The text area reads its text as markup: "<b>Testo</b>" comes back from toPlainText() as
        // "Testo".
        const pgr::Annotation area = annotation("t-1", "textarea", {{1, 1}, {2, 2}}, flag, "<b>Testo</b>");
        TextEditorWidget* textEditor = ContentHandler::handleTextAreas(context(area, {70, 80}, 300, 200));
        QCOMPARE(textEditor->isVisible(), shown);
        QCOMPARE(textEditor->textEdit()->toPlainText(), QStringLiteral("Testo"));
        QCOMPARE(textEditor->origin(), QPoint(70, 80));

        LinkEditorWidget* linkEditor =
            ContentHandler::handleLinks(context(annotation("l-1", "linker", {{1, 1}}, flag), {300, 100}));
        QCOMPARE(linkEditor->isVisible(), shown);
    }

    void editorsFollowThePan()
    {
        // The pan is subtracted from the widget's position alone: 500 - 40 = 460. origin() keeps
        // the unpanned point, so the two must not be used for one another.
        m_layer.pan = {0, 40};
        const pgr::Annotation note = annotation("n-2", "note", {{1, 1}, {2, 2}});
        NoteEditorWidget* editor = ContentHandler::handleNotes(context(note, {200, 500}, 200, 200));
        QCOMPARE(editor->pos(), QPoint(200, 460));
        QCOMPARE(editor->origin(), QPoint(200, 500));
        // The same note record goes to all three handlers here; what they build depends on the
        // handler called, not on the record's type.
        TextEditorWidget* area = ContentHandler::handleTextAreas(context(note, {200, 500}, 200, 200));
        QCOMPARE(area->pos(), QPoint(200, 460));
        LinkEditorWidget* link = ContentHandler::handleLinks(context(note, {330, 100}));
        // The link's own offset comes first, (330 - 130, 100 + 20) = (200, 120), and then the pan
        // moves the widget up to 120 - 40 = 80.
        QCOMPARE(link->origin(), QPoint(200, 120));
        QCOMPARE(link->pos(), QPoint(200, 80));
        // A hidden editor stands at the same place, ready for showing.
        NoteEditorWidget* hidden =
            ContentHandler::handleNotes(context(annotation("n-3", "note", {{1, 1}}, "true"), {200, 500}, 200, 200));
        QVERIFY(hidden->isHidden());
        QCOMPARE(hidden->pos(), QPoint(200, 460));
    }

    void editorWithoutASize()
    {
        const pgr::Annotation note = annotation("n-4", "note", {{1, 1}});
        // Width and height are both -1 here. The editor must still be made at its position, and
        // the check asks for no particular size beyond its not being negative.
        NoteEditorWidget* editor = ContentHandler::handleNotes(context(note, {10, 20}));
        QVERIFY(editor);
        QCOMPARE(editor->pos(), QPoint(10, 20));
        QVERIFY(editor->width() >= 0 && editor->height() >= 0);
        QVERIFY(ContentHandler::handleTextAreas(context(note, {10, 20})));
    }

    // --- Clip players ----------------------------------------------------------------

    void audioPlayer()
    {
        pgr::Annotation clip = annotation("a-1", "audio", {{10, 0}, {5, 5}}, {}, {}, "audio/clip.mp3");
        // The player handler receives just the id, so the record has to be in the store before the
        // call.
        QVERIFY(clip.save());
        // The first point places the player: (10, 0) + (0.5, -2.5) = (10.5, -2.5), rounded to (11,
        // -2). Subtracting the pan (1, 2) then gives the position (10, -4). The halves are chosen
        // to pin down the direction of rounding, below zero as well.
        m_layer.shift = {0.5, -2.5};
        m_layer.pan = {1, 2};
        audioPlayerWidget* player = ContentHandler::handleAudioPlayer(&m_layer, "a-1", m_parent.get());
        QVERIFY(player);
        QCOMPARE(player->parentWidget(), m_parent.get());
        QCOMPARE(player->origin(), QPoint(11, -2)); // (10.5, -2.5), halves upward
        QCOMPARE(player->size(), QSize(270, 50));
        QCOMPARE(player->pos(), QPoint(10, -4));
        // Compared with the link read back from the store, because it differs from the one set
        // above: it ends in "/audio/clip.mp3", with a slash before "audio" that the record was not
        // given.
        QCOMPARE(player->media(), pgr::Annotation().findByPgrId("a-1").first().getLink());
        QVERIFY(player->media().endsWith(QLatin1String("/audio/clip.mp3")));
        QVERIFY(player->isVisible());
        QCOMPARE(player->clipId(), QStringLiteral("a-1"));
    }

    void videoPlayer_data()
    {
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<QSize>("size");
        // With exactly two points the second is the size, rounded to whole pixels: 320.4 by 180.6
        // becomes 320 by 181, unlike the note editor's size, which is cut. With three points the
        // player takes 333 by 300 instead.
        QTest::newRow("three points") << QList<QPointF>{{40, 30}, {1, 1}, {2, 2}} << QSize(333, 300);
        QTest::newRow("a size") << QList<QPointF>{{40, 30}, {320.4, 180.6}} << QSize(320, 181);
    }
    void videoPlayer()
    {
        QFETCH(QList<QPointF>, points);
        QFETCH(QSize, size);
        // Gives "v-3" and "v-2", so the second row does not find the first row's clip in the store
        // they share.
        const QString pgrid = QStringLiteral("v-%1").arg(points.size());
        // The media clip the video was dropped from names the book.
        pgr::Annotation source = annotation("clip-source", "mediaclipping", {{0, 0}});
        QVERIFY(source.save());
        // The clip's text field carries the id of its source record, which is why the source is
        // saved first.
        pgr::Annotation clip = annotation(pgrid, "media", points, {}, "clip-source", "video/clip.mp4");
        QVERIFY(clip.save());
        m_layer.pan = {0, 10};
        VideoOverlay* player = ContentHandler::handleVideoPlayer(&m_layer, pgrid, m_parent.get());
        QVERIFY(player);
        QCOMPARE(player->parentWidget(), m_parent.get());
        QCOMPARE(player->size(), size);
        // As with an editor's origin, the zoom point ignores the pan, while the position is moved
        // by it: 30 - 10 = 20.
        QCOMPARE(player->zoomPoint(), QPoint(40, 30));
        QCOMPARE(player->pos(), QPoint(40, 20));
        QVERIFY(player->isVisible());
        // A link without a scheme is a local file.
        QVERIFY(player->player()->metadata().getVideoUrl().isLocalFile());
        QVERIFY(player->player()->metadata().getVideoUrl().toLocalFile().endsWith(QLatin1String("/video/clip.mp4")));
        QCOMPARE(player->player()->metadata().getPgrid(), pgrid);
        QCOMPARE(player->player()->metadata().getIsbn(), QStringLiteral("9788800000031"));
    }

    void playerOfAnUnknownClip()
    {
        // An unknown id gives a null player, so callers must check the result. The search for
        // children below shows that no half-made widget stays behind in the parent.
        QVERIFY(!ContentHandler::handleAudioPlayer(&m_layer, "nessuno", m_parent.get()));
        QVERIFY(!ContentHandler::handleVideoPlayer(&m_layer, "nessuno", m_parent.get()));
        QVERIFY(m_parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty());
    }

    // The editors and a player over a page of the Kitaboo sample book, as a user sees them.
    void looksRight()
    {
        const QString sample = pgr::test::KitabooSampleFacts::source();
        const QPixmap page(sample + QStringLiteral("/OPS/images/thumbnails/page0002.png"));
        const QPixmap picture(sample + QStringLiteral("/6bf4285b-99eb-567f-8cd2-530e3fb8cd82/OPS/images/fiumi.png"));
        QVERIFY(!page.isNull() && !picture.isNull());
        // The usual 800 would be too narrow: the text area reaches x = 520 + 300 = 820 and the
        // audio player 560 + 270 = 830.
        m_parent->resize(900, 700);
        QGraphicsScene scene;
        scene.addPixmap(page.scaled(480, 640, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        scene.addPixmap(picture.scaledToWidth(400))->setPos(40, 120);
        // Made before the overlays, because siblings created later are stacked on top; a view
        // added after them would cover them.
        auto* view = new PagoraGraphicsView(m_parent.get());
        view->setScene(&scene);
        view->setGeometry(m_parent->rect());
        view->show();

        ContentHandler::handleNotes(context(
            annotation("n-5", "note", {{1, 1}, {2, 2}}, "false", "Da ripassare per giovedì"), {520, 60}, 260, 200));
        ContentHandler::handleTextAreas(
            context(annotation("t-5", "textarea", {{1, 1}, {2, 2}}, "false", "<b>Il Po</b> nasce dal Monviso"),
                    {520, 300}, 300, 160));
        // At y = 520 the link is below the middle of 350, so its editor stands above, from (300 -
        // 130, 520 - 160) = (170, 360).
        ContentHandler::handleLinks(context(annotation("l-5", "linker", {{1, 1}}), {300, 520}));
        pgr::Annotation clip = annotation("a-5", "audio", {{560, 560}}, {}, {}, "audio/fiumi.mp3");
        QVERIFY(clip.save());
        ContentHandler::handleAudioPlayer(&m_layer, "a-5", m_parent.get());
        // The picture is taken once the window is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_parent.get()));
        pgr::test::keepPicture(m_parent->grab().toImage(), QStringLiteral("kitaboo-pagetools"));
        // Every overlay lies inside the page's host.
        for (QWidget* overlay : m_parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // The view is a direct child of the parent too, but it is the page itself and not an
            // overlay.
            if (overlay != view)
                QVERIFY2(m_parent->rect().contains(overlay->geometry()), overlay->metaObject()->className());
        }
    }

    // --- Files ------------------------------------------------------------------------

    void saverProposesTheDesktop_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("filter");
        QTest::newRow("ggb") << "a.ggb"
                             << "Geogebra Files (*.ggb)";
        // The match on the extension is case-sensitive: "GGB" in capitals gets the archive filter.
        QTest::newRow("GGB") << "b.GGB"
                             << "Archive Files (*.zip)";
        QTest::newRow("zip") << "c.zip"
                             << "Archive Files (*.zip)";
    }
    void saverProposesTheDesktop()
    {
        QFETCH(QString, name);
        QFETCH(QString, filter);
        QTemporaryDir book;
        QVERIFY(writeFile(book.filePath(name), "bytes"));
        pgr::test::ScriptedResponder answers;
        QStringList asked;
        ContentFileSaver::setDestinationChooser(
            [&](QWidget* parent, const QString& caption, const QString& start, const QString& filter) {
                asked << caption << start << filter;
                // An empty answer means cancelled. The chooser is expected to be called without a
                // parent: with one, "<parent>" would be taken as a destination and the saver would
                // report the outcome in a box, failing the check for no boxes.
                return parent ? QStringLiteral("<parent>") : QString(); // cancelled
            });
        ContentHandler::handleFileSaver(book.filePath(name));
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        // Comparing the whole list also shows that the chooser was asked once, since a second call
        // would add three more entries.
        QCOMPARE(asked, (QStringList{"Salva File:", QDir(desktop).filePath(name), filter}));
        // Cancelled: no copy, no box.
        QVERIFY(answers.boxes.isEmpty());
        QVERIFY(!QFile::exists(QDir(desktop).filePath(name)));
    }

    void saverReplacesOnlyWithAWholeCopy()
    {
        QTemporaryDir book;
        QTemporaryDir target;
        const QString source = book.filePath("archivio.zip");
        const QString destination = target.filePath("copia.zip");
        QVERIFY(writeFile(source, "new bytes"));
        QVERIFY(writeFile(destination, "old bytes"));
        pgr::test::ScriptedResponder answers;
        // The destination already exists, so the saver has to replace it and not merely create it.
        ContentFileSaver::setDestinationChooser(
            [&](QWidget*, const QString&, const QString&, const QString&) { return destination; });

        ContentHandler::handleFileSaver(source);
        QCOMPARE(readAll(destination), QByteArray("new bytes"));
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.last().text,
                 QStringLiteral("Il file è stato salvato in questo percorso:\n") + destination);
        QCOMPARE(answers.boxes.last().iconPath, QStringLiteral(":/images/pagora_icon_72x72.png"));

        // A copy that fails (the source went) keeps what was there.
        QVERIFY(writeFile(destination, "old bytes"));
        QVERIFY(QFile::remove(source));
        ContentHandler::handleFileSaver(source);
        QCOMPARE(readAll(destination), QByteArray("old bytes"));
        QCOMPARE(answers.boxes.size(), 2);
        QCOMPARE(answers.boxes.last().text,
                 QStringLiteral("C'è stato un problema col salvataggio del file. Assicurati di avere i permessi per "
                                "scrivere nella destinazione."));
        QCOMPARE(QDir(target.path()).entryList(QDir::Files), QStringList{"copia.zip"}); // nothing left beside it

        // The source chosen as its own destination stays as it is.
        QVERIFY(writeFile(source, "own bytes"));
        ContentFileSaver::setDestinationChooser(
            [&](QWidget*, const QString&, const QString&, const QString&) { return source; });
        ContentHandler::handleFileSaver(source);
        QCOMPARE(readAll(source), QByteArray("own bytes"));
        QCOMPARE(answers.boxes.last().text, QStringLiteral("Il file è stato salvato in questo percorso:\n") + source);
    }

    void externalApplication()
    {
        QTemporaryDir book;
        const QString document = book.filePath("scheda.odt");
        const QString script = book.filePath("avvia.sh");
        const QString desktopEntry = book.filePath("apri.desktop");
        QVERIFY(writeFile(document, "testo"));
        QVERIFY(writeFile(script, "#!/bin/sh\necho ciao\n"));
        QVERIFY(writeFile(desktopEntry, "[Desktop Entry]\nExec=sh\n"));
        // The script gets the execute bit but the desktop entry does not, so the entry must be
        // refused on other grounds than its permissions.
        QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        pgr::test::ScriptedResponder answers;
        QList<QUrl> opened;
        bool canOpen = true;
        // The opener captures canOpen by reference, so changing the variable later changes its
        // answer without installing it again.
        ContentHandler::setExternalOpener([&](const QUrl& url) {
            opened << url;
            return canOpen;
        });

        ContentHandler::openWithExternalApplication(document);
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(document)});
        QVERIFY(answers.boxes.isEmpty());

        // The opener is still called, but its false result now leads to the message box.
        canOpen = false;
        ContentHandler::openWithExternalApplication(document);
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.last().text,
                 QStringLiteral("Il computer non dispone di un programma per aprire questo tipo di file."));
        QCOMPARE(answers.boxes.last().format, Qt::RichText);
        QVERIFY(!answers.boxes.last().icon2x);

        // Nothing the system would run, and nothing that is no file, goes out.
        opened.clear();
        // The four cases are an executable script, a desktop entry, a file that doesn't exist and
        // a directory. Each adds one box to the one already there, 1 + 4 = 5, and none may reach
        // the opener.
        for (const QString& refused : {script, desktopEntry, book.filePath("manca.odt"), book.path()})
            ContentHandler::openWithExternalApplication(refused);
        QVERIFY(opened.isEmpty());
        QCOMPARE(answers.boxes.size(), 5);
        QCOMPARE(answers.boxes.last().operation, QStringLiteral("openUnsupportedContent"));
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included below for the slots to be found and run.
QTEST_MAIN(TestPageTools)
#include "tst_pagetools.moc"
