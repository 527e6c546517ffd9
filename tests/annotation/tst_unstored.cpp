// The user's work on the layer that its records cannot take (a full disk, a database
// that refuses writes): strokes, shapes, notes, text areas, links and what was typed into
// the editors stay on show, also when the page is drawn again; the user is told once,
// and again by the end that meets it (which does not go on); once there is room the
// work is stored, at the next press on the layer or the next store, and a new one is
// announced then. A kept drawing the eraser takes is never stored.
//
// What a hostile or unlucky run was tried with, in the table: each kind of work, work
// made twice while refused (told once), work edited again while refused (the last
// state is what is stored), the page drawn again meanwhile, the eraser over a kept
// drawing, and a store that fails again after one that worked (told again).

#include "annotation/editortexts.h"
#include "annotation/iconitem.h"
#include "annotation/linkeditorwidget.h"
#include "annotation/noteeditorwidget.h"
#include "annotation/texteditorwidget.h"
#include "layerfixture.h"
#include "tests/support/fulldisk.h"

#include <QApplication>
#include <QGraphicsItem>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

using namespace pgr;

namespace {

ToolConfig namedTool(const QString& name)
{
    ToolConfig config;
    config.setName(name);
    config.setupConfig();
    return config;
}

// The live rows of that type.
QList<Annotation> rowsOf(const QString& type)
{
    return Annotation().findAll(QStringLiteral("ZANNOTATIONTYPE=:T AND ZRECSTATUS<>'D'"),
                                {{QStringLiteral(":T"), type}});
}

// The pgrids of the items on the layer, from the lowest drawn to the topmost.
QStringList stackedOn(ToolsView& view)
{
    QList<QGraphicsItem*> items = view.getItems();
    std::stable_sort(items.begin(), items.end(),
                     [](const QGraphicsItem* a, const QGraphicsItem* b) { return a->zValue() < b->zValue(); });
    QStringList pgrids;
    for (const QGraphicsItem* item : std::as_const(items))
        pgrids.append(item->data(0).toString());
    return pgrids;
}

QSet<QString> pgridsOn(ToolsView& view)
{
    QSet<QString> pgrids;
    const QList<QGraphicsItem*> items = view.getItems();
    for (const QGraphicsItem* item : items)
        pgrids.insert(item->data(0).toString());
    return pgrids;
}

void enter(QWidget* widget)
{
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(widget, &event);
}

void leave(QWidget* widget)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &event);
}

QTextEdit* textOf(QWidget* editor)
{
    if (auto* note = qobject_cast<NoteEditorWidget*>(editor))
        return note->textEdit();
    if (auto* area = qobject_cast<TextEditorWidget*>(editor))
        return area->textEdit();
    return nullptr;
}

const QString notStored = QStringLiteral("annotationsNotSaved");

} // namespace

class TestUnstored : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void workKeptToldAndStoredOnceThereIsRoom_data();
    void workKeptToldAndStoredOnceThereIsRoom();
    void textTypedIntoAnOpenNoteIsKept();
    void aKeptStrokeEditedAgainIsStoredAsLastDrawn();
    void theEraserTakesAKeptDrawing();
    void aLaterFailureIsToldAgain();
    void keptStrokesComeBackInTheOrderDrawn();
    void theRealBoxSaysWhy();

private:
    // Makes `kind` of work on the layer; the pgrid of the annotation it is about.
    QString makeWork(const QString& kind);
    // The work is on show: its item, or its editor with `text`.
    bool onShow(const QString& kind, const QString& pgrid) const;
    void click(QPoint at);
    void redraw();

    std::unique_ptr<test::LayerFixture> fixture;
    std::unique_ptr<test::RecordingAnalytics> analytics;
    std::unique_ptr<QWidget> window;
    test::LayerView* view = nullptr;
};

void TestUnstored::init()
{
    fixture = std::make_unique<test::LayerFixture>();
    fixture->offerShapes();
    analytics = std::make_unique<test::RecordingAnalytics>();
    window = std::make_unique<QWidget>();
    window->resize(800, 500);
    view = new test::LayerView(window.get());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    view->openSpread();
}

void TestUnstored::cleanup()
{
    Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
    window.reset();
    view = nullptr;
    analytics.reset();
    fixture.reset();
}

void TestUnstored::click(QPoint at)
{
    view->press(at);
    view->release(at);
}

void TestUnstored::redraw()
{
    view->forceReloadAnnotations();
    view->refreshCurrentPage(true);
}

QString TestUnstored::makeWork(const QString& kind)
{
    const QSet<QString> before = pgridsOn(*view);
    const auto made = [this, &before]() -> QString {
        const QSet<QString> now = pgridsOn(*view) - before;
        return now.size() == 1 ? *now.cbegin() : QString();
    };
    if (kind == QLatin1String("pen stroke")) {
        Globals::getInstance()->setCurrentTool(fixture->tool(QStringLiteral("pen"), QStringLiteral("0000ff")));
        view->stroke({{60, 60}, {90, 70}, {120, 90}, {150, 80}});
        return made();
    }
    if (kind == QLatin1String("line") || kind == QLatin1String("rectangle")) {
        Globals::getInstance()->setCurrentTool(
            fixture->tool(kind == QLatin1String("line") ? QStringLiteral("line") : QStringLiteral("box")));
        view->stroke({{60, 60}, {100, 90}, {140, 120}});
        return made();
    }
    if (kind == QLatin1String("note") || kind == QLatin1String("text area") || kind == QLatin1String("link")) {
        const QString tool = kind == QLatin1String("note")        ? QStringLiteral("note")
                             : kind == QLatin1String("text area") ? QStringLiteral("textarea")
                                                                  : QStringLiteral("linker");
        Globals::getInstance()->setCurrentTool(namedTool(tool));
        click(QPoint(100, 60));
        const QString pgrid = made();
        if (kind == QLatin1String("link")) {
            auto* editor = qobject_cast<LinkEditorWidget*>(view->overlayFor(pgrid));
            if (!editor)
                return QString();
            editor->urlEdit()->setText(QStringLiteral("www.example.org"));
            editor->saveButton()->click();
        } else if (QTextEdit* text = textOf(view->overlayFor(pgrid))) {
            QTest::keyClicks(text, QStringLiteral("a disco pieno"));
            leave(view->overlayFor(pgrid));
        }
        return pgrid;
    }
    return QString();
}

bool TestUnstored::onShow(const QString& kind, const QString& pgrid) const
{
    if (pgrid.isEmpty())
        return false;
    if (kind == QLatin1String("note") || kind == QLatin1String("text area")) {
        QWidget* editor = view->overlayFor(pgrid);
        return editor && editor->isVisible() && textOf(editor) &&
               textOf(editor)->toPlainText().contains(QLatin1String("a disco pieno"));
    }
    const QList<QGraphicsItem*> items = view->getItems();
    for (const QGraphicsItem* item : items) {
        if (item->data(0).toString() == pgrid && item->isVisible())
            return true;
    }
    return false;
}

void TestUnstored::workKeptToldAndStoredOnceThereIsRoom_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("type");
    QTest::newRow("a pen stroke") << "pen stroke"
                                  << "pen";
    QTest::newRow("a line") << "line"
                            << "line";
    QTest::newRow("a rectangle") << "rectangle"
                                 << "box";
    QTest::newRow("a note typed on") << "note"
                                     << "note";
    QTest::newRow("a text area typed on") << "text area"
                                          << "textarea";
    QTest::newRow("a link with its address") << "link"
                                             << "linker";
}

void TestUnstored::workKeptToldAndStoredOnceThereIsRoom()
{
    QFETCH(QString, kind);
    QFETCH(QString, type);
    test::WritesRefused refused;
    QVERIFY(refused.isValid());
    const QString pgrid = makeWork(kind);
    QVERIFY2(!pgrid.isEmpty(), "no work was made");
    QVERIFY(rowsOf(type).isEmpty());
    QVERIFY(onShow(kind, pgrid));
    QVERIFY(view->holdsUnstoredWork());
    // Told once, and not again for more work while it lasts.
    QTRY_COMPARE(fixture->answers.operations(), QStringList{notStored});
    QVERIFY2(fixture->answers.boxes.first().text.contains(QStringLiteral("Restano sulla pagina")),
             qPrintable(fixture->answers.boxes.first().text));
    QCOMPARE(fixture->answers.boxes.first().parent, view);
    Globals::getInstance()->setCurrentTool(fixture->tool(QStringLiteral("pen")));
    view->stroke({{400, 300}, {450, 320}});
    QTest::qWait(0);
    QCOMPARE(fixture->answers.operations(), QStringList{notStored});
    // The page drawn again keeps it on show.
    redraw();
    QVERIFY(onShow(kind, pgrid));
    // The end that meets it says why, and is told it cannot go on.
    QVERIFY(!view->storePendingWorkOrTell());
    QCOMPARE(fixture->answers.operations(), (QStringList{notStored, notStored}));
    QVERIFY(onShow(kind, pgrid));
    QVERIFY(rowsOf(type).isEmpty());

    refused.lift();
    QVERIFY(view->storePendingWork());
    QVERIFY(!view->holdsUnstoredWork());
    // Both pieces of work, the second a pen stroke of its own.
    QCOMPARE(Annotation().findAll().size(), 2);
    const QList<Annotation> rows = Annotation().findByPgrId(pgrid);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().getAnnotationType(), type);
    QCOMPARE(rows.first().getRef(), QStringLiteral("L1"));
    if (type == QLatin1String("linker"))
        QCOMPARE(rows.first().internalGetLink(), QStringLiteral("http://www.example.org"));
    if (type == QLatin1String("note") || type == QLatin1String("textarea"))
        QVERIFY2(rows.first().getText().contains(QLatin1String("a disco pieno")), qPrintable(rows.first().getText()));
    int announced = 0;
    for (const Annotation& created : std::as_const(analytics->created))
        announced += created.getPgrId() == pgrid ? 1 : 0;
    QCOMPARE(announced, 1);
    // From the records now, as after a restart.
    redraw();
    QVERIFY(onShow(kind, pgrid));
    QCOMPARE(fixture->answers.operations(), (QStringList{notStored, notStored}));
}

// Text typed into an open note that cannot be stored (at a page change, at the end of
// the session, or by the editor's own report as the pointer leaves): kept, on show, told.
void TestUnstored::textTypedIntoAnOpenNoteIsKept()
{
    const Annotation note = [] {
        Annotation record;
        record.setPgrId(QStringLiteral("nota"));
        record.setAnnotationType(QStringLiteral("note"));
        record.setVolumeIsbn(test::LayerFixture::kIsbn);
        record.setUnitPgrId(QStringLiteral("unit-1"));
        record.setRef(QStringLiteral("L1"));
        record.setPoints({{200, 120}, {200, 200}});
        record.setFlag(QStringLiteral("false"));
        record.setText(QStringLiteral("prima"));
        record.save();
        return record;
    }();
    redraw();
    QWidget* editor = view->overlayFor(note.getPgrId());
    QVERIFY(editor && editor->isVisible());
    test::WritesRefused refused;
    QVERIFY(refused.isValid());
    enter(editor);
    textOf(editor)->selectAll();
    QTest::keyClicks(textOf(editor), QStringLiteral("scritta a disco pieno"));
    // A page change stores the editors' texts first: it cannot.
    redraw();
    editor = view->overlayFor(note.getPgrId());
    QVERIFY(editor && editor->isVisible());
    QCOMPARE(textOf(editor)->toPlainText(), QStringLiteral("scritta a disco pieno"));
    QTRY_COMPARE(fixture->answers.operations(), QStringList{notStored});
    QCOMPARE(Annotation().findByPgrId(note.getPgrId()).first().getText(), QStringLiteral("prima"));
    // The editor reports as the pointer leaves: kept with the place it reports.
    enter(editor);
    textOf(editor)->moveCursor(QTextCursor::End);
    QTest::keyClicks(textOf(editor), QStringLiteral(" ancora"));
    leave(editor);
    QCOMPARE(Annotation().findByPgrId(note.getPgrId()).first().getText(), QStringLiteral("prima"));
    QCOMPARE(fixture->answers.operations(), QStringList{notStored});
    // Room again: the next press on the layer stores it.
    refused.lift();
    Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
    click(QPoint(500, 350));
    QCOMPARE(Annotation().findByPgrId(note.getPgrId()).first().getText(),
             QStringLiteral("scritta a disco pieno ancora"));
    QVERIFY(!view->holdsUnstoredWork());
    QVERIFY(view->storePendingWorkOrTell());
    QCOMPARE(fixture->answers.operations(), QStringList{notStored});
}

// A kept stroke moved while writes are still refused: what is stored once there is
// room is where the user left it.
void TestUnstored::aKeptStrokeEditedAgainIsStoredAsLastDrawn()
{
    test::WritesRefused refused;
    QVERIFY(refused.isValid());
    const QString pgrid = makeWork(QStringLiteral("pen stroke"));
    QVERIFY(!pgrid.isEmpty());
    QVERIFY(test::strokeItem(*view, pgrid));
    // A press with the select tool takes the stroke up, the drag moves it.
    Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
    view->press({90, 70});
    QCOMPARE(view->getToolName(), QStringLiteral("pen"));
    view->move({90, 110});
    view->release({90, 110});
    QVERIFY(rowsOf(QStringLiteral("pen")).isEmpty());
    QTRY_COMPARE(fixture->answers.operations(), QStringList{notStored});
    refused.lift();
    QVERIFY(view->storePendingWork());
    const QList<Annotation> rows = rowsOf(QStringLiteral("pen"));
    QCOMPARE(rows.size(), 1);
    // Scene (60, 60) moved 40 down, in document units (twice the scene's).
    QCOMPARE(rows.first().getPoints().first(), QPointF(120, 200));
    QCOMPARE(fixture->answers.operations(), QStringList{notStored});
}

void TestUnstored::theEraserTakesAKeptDrawing()
{
    test::WritesRefused refused;
    QVERIFY(refused.isValid());
    const QString pgrid = makeWork(QStringLiteral("pen stroke"));
    QVERIFY(!pgrid.isEmpty());
    Globals::getInstance()->setCurrentTool(namedTool(QStringLiteral("gum")));
    view->stroke({{50, 50}, {160, 100}});
    QVERIFY(!onShow(QStringLiteral("pen stroke"), pgrid));
    QVERIFY(!view->holdsUnstoredWork());
    refused.lift();
    QVERIFY(view->storePendingWork());
    QVERIFY(rowsOf(QStringLiteral("pen")).isEmpty());
    redraw();
    QVERIFY(!onShow(QStringLiteral("pen stroke"), pgrid));
}

// Once all was stored, a later failure is told again.
void TestUnstored::aLaterFailureIsToldAgain()
{
    auto refused = std::make_unique<test::WritesRefused>();
    QVERIFY(refused->isValid());
    QVERIFY(!makeWork(QStringLiteral("pen stroke")).isEmpty());
    QTRY_COMPARE(fixture->answers.operations(), QStringList{notStored});
    refused.reset();
    QVERIFY(view->storePendingWork());
    refused = std::make_unique<test::WritesRefused>();
    QVERIFY(refused->isValid());
    QVERIFY(!makeWork(QStringLiteral("rectangle")).isEmpty());
    QTRY_COMPARE(fixture->answers.operations(), (QStringList{notStored, notStored}));
    refused.reset();
    QVERIFY(view->storePendingWork());
    QCOMPARE(rowsOf(QStringLiteral("pen")).size(), 1);
    QCOMPARE(rowsOf(QStringLiteral("box")).size(), 1);
}

// Twelve strokes drawn while writes are refused, pen lines and highlighters over them
// in turn: on show in the order drawn, also when the page is drawn again meanwhile;
// stored in that order once there is room, and so drawn again from the records.
void TestUnstored::keptStrokesComeBackInTheOrderDrawn()
{
    test::WritesRefused refused;
    QVERIFY(refused.isValid());
    QStringList drawn;
    for (int i = 0; i < 12; ++i) {
        const bool pen = i % 2 == 0;
        Globals::getInstance()->setCurrentTool(
            fixture->tool(pen ? QStringLiteral("pen") : QStringLiteral("hiliter"),
                          pen ? QStringLiteral("0000ff") : QStringLiteral("ffff00")));
        const QSet<QString> before = pgridsOn(*view);
        const qreal y = 40 + 20 * (i / 2);
        view->stroke({{60, y}, {120, y + 10}, {180, y}, {240, y + 10}});
        const QSet<QString> made = pgridsOn(*view) - before;
        QCOMPARE(made.size(), 1);
        drawn.append(*made.cbegin());
    }
    QCOMPARE(stackedOn(*view), drawn);
    QTRY_COMPARE(fixture->answers.operations(), QStringList{notStored});
    redraw();
    QCOMPARE(stackedOn(*view), drawn);

    refused.lift();
    QVERIFY(view->storePendingWork());
    QStringList stored;
    for (const Annotation& row : Annotation().findAll())
        stored.append(row.getPgrId());
    QCOMPARE(stored, drawn);
    // From the records, as after a restart.
    redraw();
    QCOMPARE(stackedOn(*view), drawn);
}

// The box the user meets, shown for real over the reading window: its whole text, as
// the program gives it, and one button that closes it.
void TestUnstored::theRealBoxSaysWhy()
{
    // Without the layer's fixture and its scripted answers the box is the real one.
    cleanup();
    QWidget reading;
    reading.resize(800, 500);
    reading.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reading));
    QString shown;
    int buttons = -1;
    bool answered = false;
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        shown = box->text();
        buttons = int(box->buttons().size());
        test::keepPicture(box->grab().toImage(), QStringLiteral("unstored_box"));
        QTest::keyClick(box, Qt::Key_Escape);
        answered = true;
    });
    tellAnnotationsNotStored(&reading);
    QVERIFY(answered);
    QCOMPARE(shown, QStringLiteral("Non è stato possibile salvare le tue annotazioni (il disco potrebbe essere pieno). "
                                   "Restano sulla pagina come le hai fatte: libera spazio e riprova per salvarle."));
    QCOMPARE(buttons, 1);
}

QTEST_MAIN(TestUnstored)
#include "tst_unstored.moc"
