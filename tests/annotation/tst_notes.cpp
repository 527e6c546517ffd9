// Notes, text areas and links: the icons their tool places and drags, their editors
// over the page, what the editors report into the records, links followed (only web
// addresses and the user's own files), files picked as link targets, the overlays that
// follow a pan of the zoomed page and the eraser sweeping over them.

#include "annotation/editorprompts.h"
#include "annotation/editortool.h"
#include "annotation/iconitem.h"
#include "annotation/linkeditorwidget.h"
#include "annotation/noteeditorwidget.h"
#include "annotation/texteditorwidget.h"
#include "foundation/dbconfig.h"
#include "foundation/resourcemanager.h"
#include "guards/longwordwrap.h"
#include "layerfixture.h"
#include "tests/foundation/scratchfiles.h"
#include "tests/support/deephtml.h"
#include "tests/support/hostiletext.h"
#include "tests/support/testsupport.h"
#include "userdata/intentresource.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>

using namespace pgr;

namespace {

// Records the addresses handed to the system's URL handler.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

// A layer inside a window, as the screens hold it: the editors are children of the
// window. The zoom step can be set without the debounced zoom.
class NotesLayer : public test::LayerView
{
public:
    explicit NotesLayer(QWidget* parent) : LayerView(parent) {}
    int getZoom() override { return zoomStep; }
    int zoomStep = 1;
};

ToolConfig namedTool(const QString& name)
{
    ToolConfig config;
    config.setName(name);
    config.setupConfig();
    return config;
}

Annotation onlyRecord(const QString& type)
{
    const QList<Annotation> found =
        Annotation().findAll(QStringLiteral("ZANNOTATIONTYPE=:T"), {{QStringLiteral(":T"), type}});
    return found.size() == 1 ? found.first() : Annotation();
}

Annotation storeIcon(const QString& pgrid, const QString& type, const QString& ref, QList<QPointF> points,
                     const QString& flag = QStringLiteral("true"), const QString& text = QString(),
                     const QString& link = QString())
{
    Annotation record;
    record.setPgrId(pgrid);
    record.setAnnotationType(type);
    record.setVolumeIsbn(test::LayerFixture::kIsbn);
    record.setUnitPgrId(QStringLiteral("unit-1"));
    record.setRef(ref);
    record.setPoints(points);
    record.setFlag(flag);
    record.setText(text);
    record.setLink(link);
    record.save();
    return record;
}

void sendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons = Qt::LeftButton)
{
    QMouseEvent event(type, QPointF(pos), widget->mapToGlobal(QPointF(pos)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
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

} // namespace

class TestNotes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void noteClickOpensItsEditor_data();
    void noteClickOpensItsEditor();
    void noteMovedOnePixelIsADrag();
    void openedEditorTakesTheKeys_data();
    void openedEditorTakesTheKeys();
    void noteClosedShowsItsIcon();
    void noteEditorReports();
    void notePasteIsPlain();
    void noteOfOneLongWordOpensAtOnce_data();
    void noteOfOneLongWordOpensAtOnce();
    void longWordBreaksOnlyItsParagraph();
    void noteDeletedOnlyOnYes_data();
    void noteDeletedOnlyOnYes();
    void reportOfAGoneAnnotationStoresNothing();

    void textAreaOpensAtItsDefaultSize();
    void textAreaBoldReopensChecked_data();
    void textAreaBoldReopensChecked();
    void textAreaSizeSteps();
    void textAreaCornerResizes_data();
    void textAreaCornerResizes();
    void textAreaColourCancelled();
    void textAreaDeletedWithTheEraser();
    void textFromTheUserDataReadsNothingOutside_data();
    void textFromTheUserDataReadsNothingOutside();
    void textAreaOfDeepMarkupOpensAtOnce_data();
    void textAreaOfDeepMarkupOpensAtOnce();
    void textAreaOfOneLongWordKeepsIt_data();
    void textAreaOfOneLongWordKeepsIt();

    void iconsPlacedWholeOnTheirPage_data();
    void iconsPlacedWholeOnTheirPage();
    void iconBesideAPageAloneGoesOnIt();

    void linkEditorSide_data();
    void linkEditorSide();
    void linkLeftWithoutAnAddressGoes_data();
    void linkLeftWithoutAnAddressGoes();
    void linkTypedAddressOpens();
    void linkFilePickedIsCopied();
    void linkFileCopyFails();
    void linkFileOfAnUnsafePgridNotCopied();
    void linkDeletedInItsCorner();
    void linkRecordNotFollowed_data();
    void linkRecordNotFollowed();
    void linkRecordFileInTheUserFolderOpens();

    void editorGoneWhileItsDialogIsUp_data();
    void editorGoneWhileItsDialogIsUp();
    void linkEditorResultGoesToItsOwnLink_data();
    void linkEditorResultGoesToItsOwnLink();
    void linksInARowKeepTheirOwnAddresses_data();
    void linksInARowKeepTheirOwnAddresses();
    void typedTextStoredBeforeTheEditorGoes_data();
    void typedTextStoredBeforeTheEditorGoes();
    void untypedEditorsStoreNothing();
    void typedTextStaysInItsOwnDatabase_data();
    void typedTextStaysInItsOwnDatabase();
    void linkedFileOpensOnlyOnYes_data();
    void linkedFileOpensOnlyOnYes();

    void overlaysFollowThePan();
    void noPanStepsAtZoomOne();
    void eraserOverAnEditorDeletesIt();
    void editorsShowWhole();
    void editorsOpenInsideTheView_data();
    void editorsOpenInsideTheView();
    void displacedEditorKeepsItsIcon();
    void editorsFollowTheViewSize();
    void everyPaletteToolBuilds();

private:
    void clickWith(const QString& tool, QPoint at);
    void click(QPoint at);
    // The page drawn again with the records as stored now.
    void redraw();
    NoteEditorWidget* noteEditor(const QString& pgrid) const;

    std::unique_ptr<test::LayerFixture> fixture;
    std::unique_ptr<test::RecordingAnalytics> analytics;
    std::unique_ptr<QWidget> window;
    NotesLayer* view = nullptr;
    std::unique_ptr<UrlRecorder> urls;
    QTemporaryDir outside;
};

void TestNotes::init()
{
    fixture = std::make_unique<test::LayerFixture>();
    analytics = std::make_unique<test::RecordingAnalytics>();
    window = std::make_unique<QWidget>();
    window->resize(800, 500);
    view = new NotesLayer(window.get());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    view->openSpread();
    urls = std::make_unique<UrlRecorder>();
    for (const char* scheme : {"http", "https", "file"})
        QDesktopServices::setUrlHandler(QLatin1String(scheme), urls.get(), "open");
}

void TestNotes::cleanup()
{
    for (const char* scheme : {"http", "https", "file"})
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    annotation::setFilePicker({});
    annotation::setColourPicker({});
    Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
    window.reset();
    view = nullptr;
    urls.reset();
    analytics.reset();
    fixture.reset();
}

void TestNotes::click(QPoint at)
{
    view->press(at);
    view->release(at);
}

void TestNotes::redraw()
{
    view->forceReloadAnnotations();
    view->refreshCurrentPage(true);
}

void TestNotes::clickWith(const QString& tool, QPoint at)
{
    Globals::getInstance()->setCurrentTool(namedTool(tool));
    QCOMPARE(view->getToolName(), tool);
    click(at);
}

NoteEditorWidget* TestNotes::noteEditor(const QString& pgrid) const
{
    return qobject_cast<NoteEditorWidget*>(view->overlayFor(pgrid));
}

// ---- Notes ----

void TestNotes::noteClickOpensItsEditor_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QString>("ref");
    QTest::addColumn<QPointF>("stored");
    // Document points are twice the view's; the right page starts at view x 300.
    QTest::newRow("left page") << QPoint(100, 60) << "L1" << QPointF(200, 120);
    QTest::newRow("right page") << QPoint(400, 60) << "R1" << QPointF(200, 120);
}

void TestNotes::noteClickOpensItsEditor()
{
    QFETCH(QPoint, at);
    QFETCH(QString, ref);
    QFETCH(QPointF, stored);
    clickWith(QStringLiteral("note"), at);

    const Annotation record = onlyRecord(QStringLiteral("note"));
    QCOMPARE(record.getRef(), ref);
    QCOMPARE(record.getFlag(), QStringLiteral("false"));
    QCOMPARE(record.getPoints(), (QList<QPointF>{stored, {200, 200}}));
    QCOMPARE(analytics->created.size(), 1);

    NoteEditorWidget* note = noteEditor(record.getPgrId());
    QVERIFY(note);
    QVERIFY(note->isVisible());
    QCOMPARE(note->parentWidget(), window.get());
    // In the icon's place, 200 x 200 document units at the view's half scale.
    QCOMPARE(note->geometry(), QRect(at, QSize(100, 100)));
    auto* icon = test::layerItem<IconItem>(*view, record.getPgrId());
    QVERIFY(icon);
    QVERIFY(!icon->isVisible());
}

// A note, text area or link placed with a click takes the keyboard: what is typed at
// once lands in its text or its address. Drawn again with its page (the editor still
// open), it leaves the keyboard where the user has put it since.
void TestNotes::openedEditorTakesTheKeys_data()
{
    QTest::addColumn<QString>("tool");
    QTest::newRow("note") << QStringLiteral("note");
    QTest::newRow("text area") << QStringLiteral("textarea");
    QTest::newRow("link") << QStringLiteral("linker");
}

void TestNotes::openedEditorTakesTheKeys()
{
    QFETCH(QString, tool);
    auto* elsewhere = new QLineEdit(window.get());
    elsewhere->setGeometry(700, 450, 90, 30);
    elsewhere->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    elsewhere->setFocus();
    QCOMPARE(QApplication::focusWidget(), elsewhere);
    clickWith(tool, QPoint(100, 60));
    const QString pgrid = onlyRecord(tool).getPgrId();
    QWidget* editor = view->overlayFor(pgrid);
    QVERIFY(editor && editor->isVisible());
    QWidget* field = nullptr;
    if (auto* note = qobject_cast<NoteEditorWidget*>(editor))
        field = note->textEdit();
    else if (auto* area = qobject_cast<TextEditorWidget*>(editor))
        field = area->textEdit();
    else if (auto* link = qobject_cast<LinkEditorWidget*>(editor))
        field = link->urlEdit();
    QVERIFY(field);
    QCOMPARE(QApplication::focusWidget(), field);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("acqua"));
    auto* edit = qobject_cast<QTextEdit*>(field);
    QCOMPARE(edit ? edit->toPlainText() : qobject_cast<QLineEdit*>(field)->text(), QStringLiteral("acqua"));

    elsewhere->setFocus();
    redraw();
    QVERIFY(view->overlayFor(pgrid) && view->overlayFor(pgrid)->isVisible());
    QCOMPARE(QApplication::focusWidget(), elsewhere);
}

void TestNotes::noteMovedOnePixelIsADrag()
{
    Globals::getInstance()->setCurrentTool(namedTool(QStringLiteral("note")));
    view->press(QPoint(100, 60));
    view->move(QPoint(101, 60));
    view->release(QPoint(101, 60));
    const Annotation record = onlyRecord(QStringLiteral("note"));
    QVERIFY(record.getId() != -1);
    QCOMPARE(record.getFlag(), QString());
    QCOMPARE(record.getPoints().value(1), QPointF(-1, -1));
    QVERIFY(view->overlays().isEmpty());
}

void TestNotes::noteClosedShowsItsIcon()
{
    clickWith(QStringLiteral("note"), QPoint(100, 60));
    const QString pgrid = onlyRecord(QStringLiteral("note")).getPgrId();
    NoteEditorWidget* note = noteEditor(pgrid);
    QVERIFY(note);
    QSignalSpy reports(note, &NoteEditorWidget::noteWidgetUpdated);
    note->closeButton()->click();
    QCOMPARE(reports.size(), 1);
    QVERIFY(!note->isVisible());
    QCOMPARE(onlyRecord(QStringLiteral("note")).getFlag(), QStringLiteral("true"));
    auto* icon = test::layerItem<IconItem>(*view, pgrid);
    QVERIFY(icon && icon->isVisible());
    QCOMPARE(icon->pos(), QPointF(100, 60));
    QCOMPARE(view->getToolName(), QStringLiteral("select"));
    QCOMPARE(Globals::getInstance()->getCurrentTool().getName(), QStringLiteral("select"));

    // Drawn again closed: icon only. A note stored open comes back open.
    redraw();
    QVERIFY(test::layerItem<IconItem>(*view, pgrid)->isVisible());
    QVERIFY(!noteEditor(pgrid) || !noteEditor(pgrid)->isVisible());
    Annotation open = onlyRecord(QStringLiteral("note"));
    open.setFlag(QStringLiteral("false"));
    open.save();
    redraw();
    QVERIFY(noteEditor(pgrid) && noteEditor(pgrid)->isVisible());
    QVERIFY(!test::layerItem<IconItem>(*view, pgrid)->isVisible());
}

void TestNotes::noteEditorReports()
{
    clickWith(QStringLiteral("note"), QPoint(100, 60));
    const QString pgrid = onlyRecord(QStringLiteral("note")).getPgrId();
    NoteEditorWidget* note = noteEditor(pgrid);
    QSignalSpy reports(note, &NoteEditorWidget::noteWidgetUpdated);

    enter(note);
    leave(note);
    QCOMPARE(reports.size(), 0); // in and out, nothing changed

    enter(note);
    QTest::keyClicks(note->textEdit(), QStringLiteral("ciao"));
    leave(note);
    QCOMPARE(reports.size(), 1);
    QCOMPARE(onlyRecord(QStringLiteral("note")).getText(), QStringLiteral("ciao"));

    // A drag by the bar: one report on the release, one more when the pointer leaves.
    enter(note);
    sendMouse(note, QEvent::MouseButtonPress, QPoint(100, 5));
    sendMouse(note, QEvent::MouseMove, QPoint(130, 25));
    sendMouse(note, QEvent::MouseButtonRelease, QPoint(130, 25), Qt::NoButton);
    QCOMPARE(reports.size(), 2);
    QCOMPARE(note->pos(), QPoint(130, 80));
    leave(note);
    QCOMPARE(reports.size(), 3);
    // The icon went with the note: scene (130, 80) is document (260, 160).
    QCOMPARE(onlyRecord(QStringLiteral("note")).getPoints().first(), QPointF(260, 160));

    // The release that ends a pan of the page reports nothing.
    note->setPanning(true);
    sendMouse(note, QEvent::MouseButtonPress, QPoint(100, 5));
    sendMouse(note, QEvent::MouseButtonRelease, QPoint(100, 5), Qt::NoButton);
    QCOMPARE(reports.size(), 3);
}

// A note of one long word of 400 KB, from a cloud state or an export file (stored) or
// pasted (such a word held the editor for over a minute): it opens and is laid out in a
// moment, within a bound of memory, its lines broken anywhere; what is stored after an
// edit is the text as it was with what was typed, not a character more; once the word is
// gone its lines break as before.
void TestNotes::noteOfOneLongWordOpensAtOnce_data()
{
    test::addLongEditorWordRows();
}

void TestNotes::noteOfOneLongWordOpensAtOnce()
{
    QFETCH(bool, pasted);
    const QString word = test::longEditorWord();
    storeIcon(QStringLiteral("n1"), QStringLiteral("note"), QStringLiteral("L1"), {{200, 120}, {200, 200}},
              QStringLiteral("false"), pasted ? QString() : word);
    NoteEditorWidget* note = nullptr;
    {
        const test::HangGuard hang(QString::fromLatin1(QTest::currentDataTag()));
        test::StepMemory memory;
        test::WorkClock time;
        redraw();
        note = noteEditor(QStringLiteral("n1"));
        QVERIFY(note);
        if (pasted)
            note->textEdit()->insertPlainText(word);
        note->grab();
        QVERIFY2(time.elapsed() < test::hostileTextBoundMs(), qPrintable(QString::number(time.elapsed())));
        QVERIFY2(memory.peakMb() < test::memoryBoundMb(), qPrintable(QString::number(memory.peakMb())));
    }
    QVERIFY(LongWordWrap::breaksAnywhere(*note->textEdit()->document()));
    QCOMPARE(note->getText(), word);
    test::keepPicture(note->grab().toImage(), QStringLiteral("note-long-word"));
    enter(note);
    note->textEdit()->moveCursor(QTextCursor::End);
    QTest::keyClicks(note->textEdit(), QStringLiteral(" fine"));
    leave(note);
    QCOMPARE(onlyRecord(QStringLiteral("note")).getText(), word + QStringLiteral(" fine"));
    note->textEdit()->selectAll();
    QTest::keyClicks(note->textEdit(), QStringLiteral("ciao"));
    QVERIFY(!LongWordWrap::breaksAnywhere(*note->textEdit()->document()));
    QCOMPARE(note->textEdit()->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
}

namespace {

// Whether every line of `block` but its last ends at a blank (a line that breaks at a
// word's end keeps the blank after it).
bool linesEndAtBlanks(const QTextBlock& block)
{
    const QString text = block.text();
    const QTextLayout* layout = block.layout();
    for (int i = 0; i + 1 < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const int end = line.textStart() + line.textLength();
        if (end <= 0 || end >= text.size() || !(text.at(end - 1).isSpace() || text.at(end).isSpace()))
            return false;
    }
    return true;
}

// Whether `block` is laid out in lines of at most `width` pixels, more than one.
bool brokenWithin(const QTextBlock& block, qreal width)
{
    const QTextLayout* layout = block.layout();
    for (int i = 0; i < layout->lineCount(); ++i) {
        if (layout->lineAt(i).naturalTextWidth() > width + 0.5)
            return false;
    }
    return layout->lineCount() > 1;
}

} // namespace

// A note of two ordinary sentences and a word of 1,200 characters in a paragraph of its
// own: only that paragraph breaks its lines anywhere; the sentences break at their blanks,
// line by line at the note's width. An edit that takes the long word away, or writes one
// into a sentence, takes the breaking with it; the other paragraphs stay as they were.
void TestNotes::longWordBreaksOnlyItsParagraph()
{
    const QString first = QStringLiteral("La fotosintesi clorofilliana trasforma la luce del sole in energia chimica "
                                         "che la pianta conserva nelle sue foglie verdi.");
    const QString second = QStringLiteral("Le radici assorbono acqua e sali minerali dal terreno umido e li portano "
                                          "fino alle parti alte della pianta.");
    const QString word = QStringLiteral("x").repeated(1200);
    NoteEditorWidget note(QStringLiteral("n"));
    note.setText(first + u'\n' + word + u'\n' + second);
    note.show();
    note.grab();
    QTextDocument* document = note.textEdit()->document();
    QCOMPARE(document->blockCount(), 3);
    const qreal width = document->pageSize().width();
    QVERIFY(width > 0 && width < 400);
    const auto block = [document](int n) { return document->findBlockByNumber(n); };
    QVERIFY(block(0).layout()->lineCount() > 1 && block(2).layout()->lineCount() > 1);
    QVERIFY(linesEndAtBlanks(block(0)));
    QVERIFY(linesEndAtBlanks(block(2)));
    QVERIFY(brokenWithin(block(1), width));
    QVERIFY(LongWordWrap::breaksAnywhere(*document));
    QCOMPARE(note.getText(), first + u'\n' + word + u'\n' + second);
    test::keepPicture(note.grab().toImage(), QStringLiteral("note-long-word-paragraph"));

    // The long word goes: its paragraph breaks at blanks again.
    QTextCursor edit(block(1));
    edit.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    edit.insertText(QStringLiteral("una parola breve e poi un'altra parola breve ancora"));
    note.grab();
    QVERIFY(!LongWordWrap::breaksAnywhere(*document));
    for (int n = 0; n < 3; ++n)
        QVERIFY2(linesEndAtBlanks(block(n)), qPrintable(QString::number(n)));

    // A long word comes at the end of the first sentence: that paragraph alone breaks anywhere.
    edit = QTextCursor(block(0));
    edit.movePosition(QTextCursor::EndOfBlock);
    edit.insertText(u' ' + word);
    note.grab();
    QVERIFY(LongWordWrap::breaksAnywhere(*document));
    QVERIFY(brokenWithin(block(0), width));
    QCOMPARE(block(0).layout()->textOption().wrapMode(), QTextOption::WrapAnywhere);
    QVERIFY(linesEndAtBlanks(block(1)));
    QVERIFY(linesEndAtBlanks(block(2)));
    QCOMPARE(note.textEdit()->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);

    // Two halves of a long word (joined by no-break spaces, at which no line breaks) in
    // paragraphs of their own break at blanks; joined into one paragraph they make a long
    // word, split again they do not.
    const QString half = QStringLiteral("y\u00A0").repeated(300);
    note.setText(first + u'\n' + half + u'\n' + half + u'\n' + second);
    note.grab();
    QVERIFY(!LongWordWrap::breaksAnywhere(*document));
    edit = QTextCursor(block(2));
    edit.deletePreviousChar();
    note.grab();
    QCOMPARE(document->blockCount(), 3);
    QCOMPARE(block(1).layout()->textOption().wrapMode(), QTextOption::WrapAnywhere);
    QVERIFY(brokenWithin(block(1), width));
    QVERIFY(linesEndAtBlanks(block(0)));
    QVERIFY(linesEndAtBlanks(block(2)));
    edit.insertBlock();
    note.grab();
    QCOMPARE(document->blockCount(), 4);
    QVERIFY(!LongWordWrap::breaksAnywhere(*document));
}

void TestNotes::notePasteIsPlain()
{
    NoteEditorWidget note(QStringLiteral("n"));
    auto* mime = new QMimeData;
    mime->setHtml(QStringLiteral("<b>grassetto</b> <i>corsivo</i>"));
    mime->setText(QStringLiteral("grassetto corsivo"));
    QApplication::clipboard()->setMimeData(mime);
    note.textEdit()->paste();
    QCOMPARE(note.getText(), QStringLiteral("grassetto corsivo"));
    QVERIFY(!note.textEdit()->toHtml().contains(QLatin1String("font-weight:700")));
    QVERIFY(!note.textEdit()->toHtml().contains(QLatin1String("font-style:italic")));
}

void TestNotes::noteDeletedOnlyOnYes_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("Si") << int(QMessageBox::Yes) << true;
    QTest::newRow("No") << int(QMessageBox::No) << false;
    QTest::newRow("closed") << int(QMessageBox::NoButton) << false;
}

void TestNotes::noteDeletedOnlyOnYes()
{
    QFETCH(int, answer);
    QFETCH(bool, deleted);
    clickWith(QStringLiteral("note"), QPoint(100, 60));
    const QString pgrid = onlyRecord(QStringLiteral("note")).getPgrId();
    NoteEditorWidget* note = noteEditor(pgrid);
    fixture->answers.answerNext(QMessageBox::StandardButton(answer));
    note->destroyButton()->click();
    QCOMPARE(fixture->answers.boxes.size(), 1);
    const MessageBoxRequest& box = fixture->answers.boxes.first();
    QCOMPARE(box.text, QStringLiteral("Sei sicuro di voler cancellare questa nota?"));
    QCOMPARE(box.labels.value(QMessageBox::Yes), QStringLiteral("Si"));
    QCOMPARE(box.defaultButton, QMessageBox::No);
    QCOMPARE(box.parent, window.get());
    const Annotation record = Annotation().findByPgrId(pgrid).first();
    QCOMPARE(record.getRecStatus() == QLatin1String("D"), deleted);
    QCOMPARE(test::layerItem<IconItem>(*view, pgrid) != nullptr, !deleted);
}

void TestNotes::reportOfAGoneAnnotationStoresNothing()
{
    clickWith(QStringLiteral("note"), QPoint(100, 60));
    Annotation record = onlyRecord(QStringLiteral("note"));
    NoteEditorWidget* note = noteEditor(record.getPgrId());
    // The record goes away behind the editor's back (a cloud state loaded).
    QVERIFY(record.removeAnnotation());
    QTest::keyClicks(note->textEdit(), QStringLiteral("persa"));
    note->closeButton()->click();
    QVERIFY(Annotation().findByPgrId(record.getPgrId()).isEmpty());
    // Its icon gone too: nothing stored either.
    clickWith(QStringLiteral("note"), QPoint(300, 60));
    record = onlyRecord(QStringLiteral("note"));
    note = noteEditor(record.getPgrId());
    auto* icon = test::layerItem<IconItem>(*view, record.getPgrId());
    view->delItem(icon);
    delete icon;
    QTest::keyClicks(note->textEdit(), QStringLiteral("persa"));
    note->closeButton()->click();
    QCOMPARE(onlyRecord(QStringLiteral("note")).getText(), QString());
}

// ---- Text areas ----

void TestNotes::textAreaOpensAtItsDefaultSize()
{
    clickWith(QStringLiteral("textarea"), QPoint(100, 60));
    const Annotation record = onlyRecord(QStringLiteral("textarea"));
    QCOMPARE(record.getPoints(), (QList<QPointF>{{200, 120}, {333, 300}}));
    auto* editor = qobject_cast<TextEditorWidget*>(view->overlayFor(record.getPgrId()));
    QVERIFY(editor && editor->isVisible());
    QCOMPARE(editor->geometry(), QRect(100, 60, 167, 150));

    // Stored without a size, it opens at the default size too.
    storeIcon(QStringLiteral("t2"), QStringLiteral("textarea"), QStringLiteral("L1"), {{400, 400}},
              QStringLiteral("false"));
    redraw();
    editor = qobject_cast<TextEditorWidget*>(view->overlayFor(QStringLiteral("t2")));
    QVERIFY(editor);
    QCOMPARE(editor->geometry(), QRect(200, 200, 167, 150));
}

void TestNotes::textAreaBoldReopensChecked_data()
{
    QTest::addColumn<QString>("stored"); // empty: made bold with the button
    QTest::newRow("bold button") << QString();
    QTest::newRow("stored by an older version")
        << QStringLiteral("<html><body><p><span style=\" font-weight:600;\">ciao</span></p></body></html>");
}

void TestNotes::textAreaBoldReopensChecked()
{
    QFETCH(QString, stored);
    clickWith(QStringLiteral("textarea"), QPoint(100, 60));
    const QString pgrid = onlyRecord(QStringLiteral("textarea")).getPgrId();
    auto* editor = qobject_cast<TextEditorWidget*>(view->overlayFor(pgrid));
    if (stored.isEmpty()) {
        QTest::keyClicks(editor->textEdit(), QStringLiteral("ciao"));
        editor->textEdit()->selectAll();
        editor->button(QStringLiteral("boldButton"))->click();
    } else {
        editor->setText(stored);
    }
    editor->button(QStringLiteral("closeButton"))->click();
    const Annotation record = onlyRecord(QStringLiteral("textarea"));
    QCOMPARE(record.getFlag(), QStringLiteral("true"));
    QVERIFY(!record.getText().contains(QLatin1Char('\n')));
    QVERIFY(record.getText().contains(QLatin1String("ciao")));

    // A click on its icon opens it again, the bold text still bold.
    click(QPoint(105, 65));
    editor = qobject_cast<TextEditorWidget*>(view->overlayFor(pgrid));
    QVERIFY(editor && editor->isVisible());
    QTextCursor cursor = editor->textEdit()->textCursor();
    cursor.setPosition(2);
    editor->textEdit()->setTextCursor(cursor);
    QVERIFY(editor->button(QStringLiteral("boldButton"))->isChecked());
    QVERIFY(!editor->button(QStringLiteral("italicButton"))->isChecked());
}

void TestNotes::textAreaSizeSteps()
{
    TextEditorWidget editor(QStringLiteral("t"));
    QTest::keyClicks(editor.textEdit(), QStringLiteral("testo"));
    editor.textEdit()->selectAll();
    QCOMPARE(editor.textEdit()->currentCharFormat().font().pointSizeF(), 12.0);
    for (int i = 0; i < 3; ++i)
        editor.button(QStringLiteral("incFontButton"))->click();
    QTextCursor cursor = editor.textEdit()->textCursor();
    cursor.setPosition(3);
    QCOMPARE(cursor.charFormat().font().pointSizeF(), 15.0);
    editor.textEdit()->selectAll();
    editor.button(QStringLiteral("decFontButton"))->click();
    cursor.setPosition(3);
    QCOMPARE(cursor.charFormat().font().pointSizeF(), 14.0);
    // A weight neither bold nor the older bold leaves the button unchecked.
    QTextCharFormat light;
    light.setFontWeight(QFont::Medium);
    editor.on_textEdit_currentCharFormatChanged(light);
    QVERIFY(!editor.button(QStringLiteral("boldButton"))->isChecked());
}

void TestNotes::textAreaCornerResizes_data()
{
    QTest::addColumn<QPoint>("fromCorner"); // distance from the bottom-right pixel
    QTest::addColumn<int>("mode");
    QTest::newRow("23 pixels") << QPoint(12, 11) << int(TextEditorWidget::Resizing);
    QTest::newRow("24 pixels") << QPoint(12, 12) << int(TextEditorWidget::Moving);
    QTest::newRow("on the corner") << QPoint(0, 0) << int(TextEditorWidget::Resizing);
}

void TestNotes::textAreaCornerResizes()
{
    QFETCH(QPoint, fromCorner);
    QFETCH(int, mode);
    QWidget parent;
    TextEditorWidget editor(QStringLiteral("t"), &parent);
    editor.setGeometry(10, 10, 300, 260);
    const QPoint press = QPoint(299, 259) - fromCorner;
    sendMouse(&editor, QEvent::MouseButtonPress, press);
    QCOMPARE(editor.dragMode(), mode);
    sendMouse(&editor, QEvent::MouseMove, press + QPoint(20, 10));
    if (mode == TextEditorWidget::Resizing) {
        QCOMPARE(editor.geometry(), QRect(10, 10, 320, 270));
        // Dragged far up and left it stops at what its bars and grip need.
        sendMouse(&editor, QEvent::MouseMove, press - QPoint(1000, 1000));
        QCOMPARE(editor.size(), editor.layout()->minimumSize());
        QVERIFY(editor.width() >= 140);
    } else {
        QCOMPARE(editor.geometry(), QRect(30, 20, 300, 260));
    }
}

void TestNotes::textAreaColourCancelled()
{
    TextEditorWidget editor(QStringLiteral("t"));
    QTest::keyClicks(editor.textEdit(), QStringLiteral("rosso"));
    editor.textEdit()->selectAll();
    QStringList titles;
    annotation::setColourPicker([&titles](const QColor&, QWidget*, const QString& title) {
        titles << title;
        return QColor(); // cancelled
    });
    QPushButton* swatch = editor.button(QStringLiteral("colorButton"));
    const QString before = swatch->styleSheet();
    swatch->click();
    QCOMPARE(titles, QStringList{QStringLiteral("Selezionare il colore del testo")});
    QCOMPARE(swatch->styleSheet(), before);
    QVERIFY(!editor.getText().contains(QLatin1String("color:#")));

    annotation::setColourPicker([](const QColor&, QWidget*, const QString&) { return QColor(0xcc, 0, 0); });
    editor.textEdit()->selectAll();
    swatch->click();
    QCOMPARE(swatch->styleSheet(), QStringLiteral("border: none; background-color: #cc0000"));
    QVERIFY(editor.getText().contains(QLatin1String("color:#cc0000")));
}

// A text area's or a note's text comes from the user's data, which a cloud state or
// an export file may have written: an open one shows its editor by itself as the
// page is drawn. What the text names outside the user's folder (a picture, a
// background, a style sheet, the endless device) is never read, and the program
// goes on; a picture of the book still shows in a text area. A note is plain text:
// it shows the markup as words.
void TestNotes::textFromTheUserDataReadsNothingOutside_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("inside");
    for (const QString& type : {QStringLiteral("textarea"), QStringLiteral("note")}) {
        for (const auto& [name, html] : test::HostilePictures::refusedTemplates())
            QTest::addRow("%s, %s", qPrintable(type), qPrintable(name)) << type << html << false;
        QTest::addRow("%s, picture of the book", qPrintable(type)) << type << QStringLiteral("%IN%") << true;
    }
}

void TestNotes::textFromTheUserDataReadsNothingOutside()
{
    QFETCH(QString, type);
    QFETCH(QString, html);
    QFETCH(bool, inside);
    test::HostilePictures pictures(ResourceManager().getBookFolderFromIsbn(test::LayerFixture::kIsbn));
    html = pictures.named(html).replace(QStringLiteral("%IN%"), pictures.insideText());
    storeIcon(QStringLiteral("ostile"), type, QStringLiteral("L1"), {{100, 100}, {333, 300}}, QStringLiteral("false"),
              html);
    redraw();
    QWidget* editor = view->overlayFor(QStringLiteral("ostile"));
    QVERIFY(editor && editor->isVisible());
    auto* edit = editor->findChild<QTextEdit*>(QStringLiteral("textEdit"));
    QVERIFY(edit);
    editor->grab();
    if (type == QLatin1String("note")) {
        // As words (the plain text of a document gives a no-break blank as a blank).
        QCOMPARE(edit->toPlainText(), QString(html).replace(QChar(0x00A0), QLatin1Char(' ')));
        return;
    }
    QVERIFY(test::shownPictureSize(edit->document(), pictures.outside()).width() <= 1);
    if (inside)
        QCOMPARE(test::shownPictureSize(edit->document(), pictures.inside()), test::HostilePictures::kInsideSize);
}

// A text area's markup comes from the user's data as a cloud state or an export file
// wrote it: one nested too deep for Qt to lay out in time opens as its words alone,
// one that is not as it is, either at once.
void TestNotes::textAreaOfDeepMarkupOpensAtOnce_data()
{
    test::addDeepHtmlRows();
}

void TestNotes::textAreaOfDeepMarkupOpensAtOnce()
{
    QFETCH(QString, html);
    QFETCH(bool, shown);
    TextEditorWidget editor(QStringLiteral("t"));
    editor.resize(300, 260);
    {
        const test::HangGuard hang(QString::fromLatin1(QTest::currentDataTag()));
        pgr::test::WorkClock time;
        time.start();
        editor.setText(html);
        editor.show();
        editor.grab();
        QVERIFY2(time.elapsed() < test::hostileTextBoundMs(), qPrintable(QString::number(time.elapsed())));
    }
    QTextDocument* document = editor.textEdit()->document();
    QVERIFY(shown ? test::holdsAsWritten(*document, html) : test::holdsWordsOnly(*document));
    QVERIFY(editor.textEdit()->toPlainText().contains(QLatin1String("parola")));
    // The text opens at its start, as any text set into the editor.
    QCOMPARE(editor.textEdit()->textCursor().position(), 0);
}

void TestNotes::textAreaOfOneLongWordKeepsIt_data()
{
    test::addLongEditorWordRows();
}

// A text area's text of one long word (from a cloud state or an export file, or pasted)
// opens at once, and what the text area stores again is the user's text, with no
// character of the guard's in it.
void TestNotes::textAreaOfOneLongWordKeepsIt()
{
    QFETCH(bool, pasted);
    const QString word = test::longEditorWord();
    TextEditorWidget editor(QStringLiteral("t"));
    editor.resize(300, 260);
    {
        const test::HangGuard hang(QString::fromLatin1(QTest::currentDataTag()));
        test::StepMemory memory;
        test::WorkClock time;
        if (pasted)
            editor.textEdit()->insertPlainText(word);
        else
            editor.setText(QStringLiteral("<p>") + word + QStringLiteral("</p>"));
        editor.show();
        editor.grab();
        QVERIFY2(time.elapsed() < test::hostileTextBoundMs(), qPrintable(QString::number(time.elapsed())));
        QVERIFY2(memory.peakMb() < test::memoryBoundMb(), qPrintable(QString::number(memory.peakMb())));
    }
    QVERIFY(LongWordWrap::breaksAnywhere(*editor.textEdit()->document()));
    QCOMPARE(editor.textEdit()->toPlainText(), word);
    QTextDocument stored;
    stored.setHtml(editor.getText());
    QCOMPARE(stored.toPlainText(), word);
    // Opened again from what it stored, it is the same text.
    TextEditorWidget again(QStringLiteral("t2"));
    again.setText(editor.getText());
    QCOMPARE(again.textEdit()->toPlainText(), word);
}

void TestNotes::textAreaDeletedWithTheEraser()
{
    clickWith(QStringLiteral("textarea"), QPoint(100, 60));
    const QString pgrid = onlyRecord(QStringLiteral("textarea")).getPgrId();
    QPointer<TextEditorWidget> editor = qobject_cast<TextEditorWidget*>(view->overlayFor(pgrid));
    Globals::getInstance()->setCurrentTool(QStringLiteral("gum"));
    sendMouse(editor, QEvent::MouseButtonPress, QPoint(50, 5));
    QCOMPARE(Annotation().findByPgrId(pgrid).first().getRecStatus(), QStringLiteral("D"));
    QVERIFY(!test::layerItem<IconItem>(*view, pgrid));
    QVERIFY(!view->overlays().contains(editor.data()));
    // Released once its press has been handled.
    QTRY_VERIFY(editor.isNull());
}

// ---- Where icons are placed ----

void TestNotes::iconsPlacedWholeOnTheirPage_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QString>("ref");
    // Where the icon ends up, by its size w x h: -1 keeps the pressed coordinate, else
    // the page's right or bottom edge less the icon's side.
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("bottom");
    // The spread is 600 x 400 view pixels, the fold at x 300.
    QTest::newRow("text area near the bottom") << "textarea" << QPoint(100, 395) << "L1" << -1 << 400;
    QTest::newRow("text area below the pages") << "textarea" << QPoint(100, 460) << "L1" << -1 << 400;
    QTest::newRow("link near the right edge") << "linker" << QPoint(596, 100) << "R1" << 600 << -1;
    QTest::newRow("note by the fold") << "note" << QPoint(298, 100) << "L1" << 300 << -1;
    QTest::newRow("link in the corner") << "linker" << QPoint(598, 398) << "R1" << 600 << 400;
    QTest::newRow("note with room") << "note" << QPoint(100, 100) << "L1" << -1 << -1;
}

// A new icon lies whole on the page under the press: near an edge it moves in just
// enough, and its record holds that place.
void TestNotes::iconsPlacedWholeOnTheirPage()
{
    QFETCH(QString, tool);
    QFETCH(QPoint, at);
    QFETCH(QString, ref);
    QFETCH(int, right);
    QFETCH(int, bottom);
    Globals::getInstance()->setCurrentTool(namedTool(tool));
    view->press(at);
    const QList<Annotation> created =
        Annotation().findAll(QStringLiteral("ZANNOTATIONTYPE=:T"), {{QStringLiteral(":T"), tool}});
    QVERIFY(created.isEmpty());
    view->release(at);
    const Annotation record = onlyRecord(tool);
    QVERIFY(!record.getPgrId().isEmpty());
    auto* icon = test::layerItem<IconItem>(*view, record.getPgrId());
    QVERIFY(icon);
    const QSizeF size = icon->boundingRect().size();
    const QPointF expected(right < 0 ? at.x() : right - size.width(), bottom < 0 ? at.y() : bottom - size.height());
    QCOMPARE(icon->pos(), expected);
    const QRectF page = ref == QLatin1String("L1") ? QRectF(0, 0, 300, 400) : QRectF(300, 0, 300, 400);
    QVERIFY(page.contains(icon->sceneBoundingRect()));
    QCOMPARE(record.getRef(), ref);
    QCOMPARE(record.getPoints().first(), (expected - page.topLeft()) * 2);
    test::keepPicture(window->grab().toImage(), QStringLiteral("notes_icon_") + QTest::currentDataTag());
}

// The first page of a unit alone on the right of its spread: a press in the empty half
// beside it places the icon on that page, at its left edge.
void TestNotes::iconBesideAPageAloneGoesOnIt()
{
    QList<PageInfo> pages;
    const QStringList ids{QStringLiteral("P1"), QStringLiteral("L2"), QStringLiteral("R2")};
    for (int i = 0; i < ids.size(); ++i)
        pages.append(PageInfo(i, i + 1, -1, ids.at(i), QString::number(i + 1), false, i % 2 == 0 ? Right : Left));
    view->openDocument(QStringLiteral("unit.pdf"), DocStructure({}, pages, QStringLiteral("unit-1")),
                       QStringLiteral("pdf"));
    view->goToFirst();
    QVERIFY(view->getPagePair().first.isEmpty());
    QCOMPARE(view->getPagePair().second.pgrId(), QStringLiteral("P1"));
    clickWith(QStringLiteral("linker"), QPoint(120, 150));
    const Annotation record = onlyRecord(QStringLiteral("linker"));
    QCOMPARE(record.getRef(), QStringLiteral("P1"));
    QCOMPARE(record.getPoints().first(), QPointF(0, 300));
    auto* icon = test::layerItem<IconItem>(*view, record.getPgrId());
    QVERIFY(icon);
    QCOMPARE(icon->pos(), QPointF(300, 150));
    // Its editor opens beside it.
    auto* links = qobject_cast<LinkEditorWidget*>(view->overlayFor(record.getPgrId()));
    QVERIFY(links && links->isVisible());
    test::keepPicture(window->grab().toImage(), QStringLiteral("notes_link_beside_a_page_alone"));
}

// ---- Links ----

void TestNotes::linkEditorSide_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QPoint>("editor");
    QTest::addColumn<bool>("bottomTriangle");
    // The page is 400 view pixels high: its lower half starts at y 200.
    QTest::newRow("lower half: above the icon") << QPoint(200, 300) << QPoint(70, 140) << true;
    QTest::newRow("upper half: below the icon") << QPoint(200, 100) << QPoint(70, 120) << false;
}

void TestNotes::linkEditorSide()
{
    QFETCH(QPoint, at);
    QFETCH(QPoint, editor);
    QFETCH(bool, bottomTriangle);
    clickWith(QStringLiteral("linker"), at);
    const Annotation record = onlyRecord(QStringLiteral("linker"));
    auto* links = qobject_cast<LinkEditorWidget*>(view->overlayFor(record.getPgrId()));
    QVERIFY(links && links->isVisible());
    QCOMPARE(links->geometry(), QRect(editor, QSize(300, 160)));
    QCOMPARE(links->bottomTriangle()->isVisible(), bottomTriangle);
    QCOMPARE(links->topTriangle()->isVisible(), !bottomTriangle);
    QVERIFY(urls->opened.isEmpty());
    // The link icon stays on show beside its editor.
    QVERIFY(test::layerItem<IconItem>(*view, record.getPgrId())->isVisible());
}

void TestNotes::linkLeftWithoutAnAddressGoes_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("OK on an empty line") << "ok";
    QTest::newRow("OK on blanks") << "blanks";
    QTest::newRow("the page turns") << "turn";
    QTest::newRow("the reading ends") << "teardown";
}

// A link placed and left without an address, whichever way its editor goes, goes with
// it: no record stays, and no icon is drawn when the page shows again. A link given an
// address stays (linkTypedAddressOpens).
void TestNotes::linkLeftWithoutAnAddressGoes()
{
    QFETCH(QString, how);
    clickWith(QStringLiteral("linker"), QPoint(100, 60));
    const QString pgrid = onlyRecord(QStringLiteral("linker")).getPgrId();
    QVERIFY(!pgrid.isEmpty());
    QPointer<LinkEditorWidget> links = qobject_cast<LinkEditorWidget*>(view->overlayFor(pgrid));
    QVERIFY(links && links->isVisible());
    if (how == QLatin1String("ok") || how == QLatin1String("blanks")) {
        if (how == QLatin1String("blanks"))
            links->urlEdit()->setText(QStringLiteral("   "));
        links->saveButton()->click();
        QVERIFY(!links->isVisible());
        QVERIFY(!test::layerItem<IconItem>(*view, pgrid));
    } else if (how == QLatin1String("turn")) {
        view->goToNext();
        view->goToPrev();
        QVERIFY(!links || !links->isVisible());
    } else {
        view->tearDown();
    }
    const QList<Annotation> records = Annotation().findByPgrId(pgrid);
    QVERIFY(records.isEmpty() || records.first().getRecStatus() == QLatin1String("D"));
    redraw();
    QVERIFY(!test::layerItem<IconItem>(*view, pgrid));
    // The link tool goes on placing links.
    QCOMPARE(view->getToolName(), QStringLiteral("linker"));
    click(QPoint(200, 100));
    QCOMPARE(Annotation()
                 .findAll(QStringLiteral("ZANNOTATIONTYPE=:T AND ZRECSTATUS<>'D'"),
                          {{QStringLiteral(":T"), QStringLiteral("linker")}})
                 .size(),
             1);
}

void TestNotes::linkTypedAddressOpens()
{
    clickWith(QStringLiteral("linker"), QPoint(100, 60));
    const QString pgrid = onlyRecord(QStringLiteral("linker")).getPgrId();
    auto* links = qobject_cast<LinkEditorWidget*>(view->overlayFor(pgrid));
    links->urlEdit()->setText(QStringLiteral("www.example.org"));
    links->saveButton()->click();
    QVERIFY(!links->isVisible());
    const Annotation record = onlyRecord(QStringLiteral("linker"));
    QCOMPARE(record.internalGetLink(), QStringLiteral("http://www.example.org"));
    QVERIFY(IntentResource().findById(pgrid).isEmpty());

    click(QPoint(105, 70));
    QCOMPARE(urls->opened, QList<QUrl>{QUrl(QStringLiteral("http://www.example.org"))});

    // Stored without a scheme (as older versions did), it opens the same.
    Annotation bare = record;
    bare.internalSetLink(QStringLiteral("www.example.org"));
    bare.save();
    Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
    click(QPoint(105, 70));
    QCOMPARE(urls->opened.size(), 2);
    QCOMPARE(urls->opened.last(), QUrl(QStringLiteral("http://www.example.org")));
}

void TestNotes::linkFilePickedIsCopied()
{
    QVERIFY(outside.isValid());
    const QString first = outside.filePath(QStringLiteral("scheda.pdf"));
    const QString second = outside.filePath(QStringLiteral("foto.jpeg"));
    QVERIFY(test::writeBytes(first, QByteArray(1000, 'p')));
    QVERIFY(test::writeBytes(second, QByteArray(2500, 'j')));
    QStringList asked;
    QString answer = first;
    annotation::setFilePicker([&](QWidget*, const QString& title, const QString&) {
        asked << title;
        return answer;
    });

    clickWith(QStringLiteral("linker"), QPoint(100, 60));
    const QString pgrid = onlyRecord(QStringLiteral("linker")).getPgrId();
    auto* links = qobject_cast<LinkEditorWidget*>(view->overlayFor(pgrid));
    links->fileButton()->click();
    QCOMPARE(asked, QStringList{QStringLiteral("Scegli un file")});
    const QDir tmp = ResourceManager().getTmpDir();
    Annotation record = onlyRecord(QStringLiteral("linker"));
    QCOMPARE(record.getText(), first);
    QCOMPARE(record.getLink(), tmp.absoluteFilePath(pgrid + QStringLiteral(".pdf")));
    QCOMPARE(QFileInfo(record.getLink()).size(), 1000);
    QList<IntentResource> intents = IntentResource().findById(pgrid);
    QCOMPARE(intents.size(), 1);
    QVERIFY(intents.first().isIntentToUpload());
    QCOMPARE(intents.first().getMimeType(), QStringLiteral("application/pdf"));
    QCOMPARE(intents.first().getSize(), 1000);
    QCOMPARE(intents.first().getType(), QStringLiteral("resources"));

    // The copy in the user's folder opens from the record, once the user agreed.
    Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
    fixture->answers.answerNext(QMessageBox::Yes);
    click(QPoint(105, 70));
    QCOMPARE(fixture->answers.operations(), QStringList{QStringLiteral("openLinkedFile")});
    QCOMPARE(urls->opened, QList<QUrl>{QUrl::fromLocalFile(record.getLink())});

    // A second file replaces the copy and the size.
    answer = second;
    view->showLinkerItem(pgrid);
    Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
    view->press(QPoint(105, 70)); // the link tool on the icon
    links = qobject_cast<LinkEditorWidget*>(view->overlayFor(pgrid));
    links->fileButton()->click();
    record = onlyRecord(QStringLiteral("linker"));
    QCOMPARE(record.getLink(), tmp.absoluteFilePath(pgrid + QStringLiteral(".jpeg")));
    QCOMPARE(tmp.entryList({pgrid + QStringLiteral(".*")}, QDir::Files), QStringList{pgrid + QStringLiteral(".jpeg")});
    intents = IntentResource().findById(pgrid);
    QCOMPARE(intents.size(), 1);
    QCOMPARE(intents.first().getSize(), 2500);
    QCOMPARE(intents.first().getMimeType(), QStringLiteral("image/jpeg"));
}

void TestNotes::linkFileCopyFails()
{
    annotation::setFilePicker(
        [this](QWidget*, const QString&, const QString&) { return outside.filePath(QStringLiteral("sparito.pdf")); });
    clickWith(QStringLiteral("linker"), QPoint(100, 60));
    const QString pgrid = onlyRecord(QStringLiteral("linker")).getPgrId();
    Annotation record = onlyRecord(QStringLiteral("linker"));
    record.setLink(QStringLiteral("https://www.example.org/prima"));
    record.save();
    auto* links = qobject_cast<LinkEditorWidget*>(view->overlayFor(pgrid));
    links->fileButton()->click();
    record = onlyRecord(QStringLiteral("linker"));
    QCOMPARE(record.getLink(), QStringLiteral("https://www.example.org/prima"));
    QVERIFY(IntentResource().findById(pgrid).isEmpty());
    QVERIFY(ResourceManager().getTmpDir().entryList({pgrid + QStringLiteral("*")}, QDir::Files).isEmpty());
}

// A record whose pgrid is no plain name (a cloud state may carry one) copies nothing:
// the picked file never lands outside the user's folder.
void TestNotes::linkFileOfAnUnsafePgridNotCopied()
{
    QVERIFY(outside.isValid());
    const QString picked = outside.filePath(QStringLiteral("scheda.pdf"));
    QVERIFY(test::writeBytes(picked, QByteArray(100, 'p')));
    annotation::setFilePicker([&](QWidget*, const QString&, const QString&) { return picked; });
    const QString pgrid = QStringLiteral("../fuori");
    storeIcon(pgrid, QStringLiteral("linker"), QStringLiteral("L1"), {{200, 120}});
    redraw();
    Globals::getInstance()->setCurrentTool(QStringLiteral("linker"));
    view->showLinkerItem(pgrid);
    auto* links = qobject_cast<LinkEditorWidget*>(view->overlayFor(pgrid));
    QVERIFY(links);
    links->fileButton()->click();
    const QDir tmp = ResourceManager().getTmpDir();
    QVERIFY(!QFileInfo::exists(tmp.absoluteFilePath(pgrid + QStringLiteral(".pdf"))));
    QVERIFY(!QFileInfo::exists(tmp.absoluteFilePath(pgrid + QStringLiteral(".pdf.part"))));
    QVERIFY(IntentResource().findById(pgrid).isEmpty());
    QVERIFY(Annotation().findByPgrId(pgrid).value(0).internalGetLink().isEmpty());
}

void TestNotes::linkDeletedInItsCorner()
{
    storeIcon(QStringLiteral("l1"), QStringLiteral("linker"), QStringLiteral("L1"), {{200, 120}}, QString(), QString(),
              QStringLiteral("https://www.example.org"));
    redraw();
    auto* icon = test::layerItem<IconItem>(*view, QStringLiteral("l1"));
    QVERIFY(icon);
    const int w = icon->pixmap().width();
    const auto cornerIsRed = [icon, w] {
        const QColor corner = icon->pixmap().toImage().pixelColor(w - 2, 5);
        return corner.alpha() > 200 && corner.red() > 180 && corner.green() < 120;
    };
    // With the arrow the icon shows no delete corner: a click where it would be deletes
    // nothing, and a click on the icon follows the link.
    QCOMPARE(view->getToolName(), QStringLiteral("select"));
    QVERIFY(!icon->cornerShown());
    QVERIFY(!cornerIsRed());
    click(QPoint(100 + w - 3, 62));
    QVERIFY(Annotation().findByPgrId(QStringLiteral("l1")).first().getRecStatus() != QLatin1String("D"));
    QVERIFY(urls->opened.isEmpty());
    click(QPoint(105, 75));
    QCOMPARE(urls->opened.size(), 1);
    QVERIFY(Annotation().findByPgrId(QStringLiteral("l1")).first().getRecStatus() != QLatin1String("D"));
    QVERIFY(!icon->cornerShown());
    // The link tool picked: the corner shows. Just outside it: followed, not deleted.
    Globals::getInstance()->setCurrentTool(namedTool(QStringLiteral("linker")));
    QVERIFY(icon->cornerShown());
    QVERIFY(cornerIsRed());
    click(QPoint(100 + w - 13, 65));
    QCOMPARE(urls->opened.size(), 2);
    QVERIFY(Annotation().findByPgrId(QStringLiteral("l1")).first().getRecStatus() != QLatin1String("D"));
    click(QPoint(100 + w - 3, 62));
    QCOMPARE(urls->opened.size(), 2);
    QCOMPARE(Annotation().findByPgrId(QStringLiteral("l1")).first().getRecStatus(), QStringLiteral("D"));
    QVERIFY(!test::layerItem<IconItem>(*view, QStringLiteral("l1")));
}

void TestNotes::linkRecordNotFollowed_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("outside the user's folder") << QStringLiteral("../../x.desktop");
    QTest::newRow("another scheme") << QStringLiteral("smb://h/x");
    QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)");
    QTest::newRow("empty") << QString();
}

void TestNotes::linkRecordNotFollowed()
{
    QFETCH(QString, link);
    // The file the record names exists, outside the user's folder.
    QVERIFY(test::writeBytes(QDir(fixture->user.home()).absoluteFilePath(QStringLiteral("../../x.desktop")),
                             "[Desktop Entry]"));
    QVERIFY(QFileInfo::exists(QDir(fixture->user.home()).absoluteFilePath(QStringLiteral("../../x.desktop"))));
    Annotation record = storeIcon(QStringLiteral("l1"), QStringLiteral("linker"), QStringLiteral("L1"), {{200, 120}});
    record.internalSetLink(link);
    record.save();
    redraw();
    click(QPoint(105, 70));
    QVERIFY(urls->opened.isEmpty());
    QVERIFY(qobject_cast<LinkEditorWidget*>(view->overlayFor(QStringLiteral("l1"))));
}

void TestNotes::linkRecordFileInTheUserFolderOpens()
{
    const QString copy = ResourceManager().getTmpDir().absoluteFilePath(QStringLiteral("l1.txt"));
    QVERIFY(test::writeBytes(copy, "testo"));
    storeIcon(QStringLiteral("l1"), QStringLiteral("linker"), QStringLiteral("L1"), {{200, 120}}, QString(), QString(),
              QUrl::fromLocalFile(copy).toString());
    redraw();
    fixture->answers.answerNext(QMessageBox::Yes);
    click(QPoint(105, 70));
    QCOMPARE(urls->opened, QList<QUrl>{QUrl::fromLocalFile(copy)});
    QVERIFY(!view->overlayFor(QStringLiteral("l1")));
}

// A page update while an editor's dialog waits (a zoom step, a page that finished
// rendering) releases the editor: the dialog's answer then changes nothing, and
// nothing of the editor is touched.
void TestNotes::editorGoneWhileItsDialogIsUp_data()
{
    QTest::addColumn<QString>("tool");
    QTest::newRow("note: the deletion question") << QStringLiteral("note");
    QTest::newRow("text area: the colour dialog") << QStringLiteral("textarea");
    QTest::newRow("link: the file dialog") << QStringLiteral("linker");
}

void TestNotes::editorGoneWhileItsDialogIsUp()
{
    QFETCH(QString, tool);
    QVERIFY(outside.isValid());
    const QString picked = outside.filePath(QStringLiteral("scheda.pdf"));
    QVERIFY(test::writeBytes(picked, QByteArray(100, 'p')));
    clickWith(tool, QPoint(100, 60));
    const QString pgrid = onlyRecord(tool).getPgrId();
    QPointer<QWidget> editor = view->overlayFor(pgrid);
    QVERIFY(editor);
    bool gone = false;
    const auto pageUpdate = [this, &editor, &gone] {
        view->refreshCurrentPage(true);
        gone = QTest::qWaitFor([&editor] { return editor.isNull(); });
    };
    if (tool == QLatin1String("note")) {
        // The update comes from the question's own event loop.
        fixture->answers.answerNext(QMessageBox::Yes);
        fixture->answers.whileAsked = [&](const MessageBoxRequest&) { pageUpdate(); };
        qobject_cast<NoteEditorWidget*>(editor)->destroyButton()->click();
        QCOMPARE(fixture->answers.operations(), QStringList{QStringLiteral("deleteNote")});
    } else if (tool == QLatin1String("textarea")) {
        annotation::setColourPicker([&](const QColor&, QWidget*, const QString&) {
            pageUpdate();
            return QColor(0xcc, 0, 0);
        });
        qobject_cast<TextEditorWidget*>(editor)->button(QStringLiteral("colorButton"))->click();
    } else {
        annotation::setFilePicker([&](QWidget*, const QString&, const QString&) {
            pageUpdate();
            return picked;
        });
        qobject_cast<LinkEditorWidget*>(editor)->fileButton()->click();
    }
    QVERIFY(gone);
    const Annotation record = onlyRecord(tool);
    QVERIFY(record.getRecStatus() != QLatin1String("D"));
    QVERIFY(test::layerItem<IconItem>(*view, pgrid));
    QVERIFY(!record.getText().contains(QLatin1String("color:#cc0000")));
    QVERIFY(record.internalGetLink().isEmpty());
    QVERIFY(IntentResource().findById(pgrid).isEmpty());
    // An open note or text area comes back with the page, ready for another try.
    if (tool != QLatin1String("linker"))
        QVERIFY(view->overlayFor(pgrid) && view->overlayFor(pgrid)->isVisible());
}

// Two links placed one after the other, each with its editor open: what is chosen in
// the first editor is the first link's, whatever tool is current by then.
void TestNotes::linkEditorResultGoesToItsOwnLink_data()
{
    QTest::addColumn<bool>("file");
    QTest::newRow("a typed address") << false;
    QTest::newRow("a picked file") << true;
}

void TestNotes::linkEditorResultGoesToItsOwnLink()
{
    QFETCH(bool, file);
    QVERIFY(outside.isValid());
    const QString picked = outside.filePath(QStringLiteral("scheda.pdf"));
    QVERIFY(test::writeBytes(picked, QByteArray(300, 'p')));
    annotation::setFilePicker([&](QWidget*, const QString&, const QString&) { return picked; });
    clickWith(QStringLiteral("linker"), QPoint(100, 60));
    const QString first = onlyRecord(QStringLiteral("linker")).getPgrId();
    click(QPoint(400, 300));
    const QList<Annotation> links =
        Annotation().findAll(QStringLiteral("ZANNOTATIONTYPE=:T"), {{QStringLiteral(":T"), QStringLiteral("linker")}});
    QCOMPARE(links.size(), 2);
    const QString second = links.first().getPgrId() == first ? links.last().getPgrId() : links.first().getPgrId();
    auto* firstEditor = qobject_cast<LinkEditorWidget*>(view->overlayFor(first));
    auto* secondEditor = qobject_cast<LinkEditorWidget*>(view->overlayFor(second));
    QVERIFY(firstEditor && secondEditor && firstEditor != secondEditor);
    QVERIFY(firstEditor->isVisible() && secondEditor->isVisible());

    if (file) {
        firstEditor->fileButton()->click();
    } else {
        firstEditor->urlEdit()->setText(QStringLiteral("www.example.org"));
        firstEditor->saveButton()->click();
    }
    QVERIFY(!firstEditor->isVisible());
    QVERIFY(secondEditor->isVisible());
    const Annotation mine = Annotation().findByPgrId(first).first();
    const Annotation other = Annotation().findByPgrId(second).first();
    if (file) {
        QCOMPARE(mine.getLink(), ResourceManager().getTmpDir().absoluteFilePath(first + QStringLiteral(".pdf")));
        QCOMPARE(mine.getText(), picked);
        QCOMPARE(IntentResource().findById(first).size(), 1);
    } else {
        QCOMPARE(mine.internalGetLink(), QStringLiteral("http://www.example.org"));
    }
    QVERIFY(other.internalGetLink().isEmpty());
    QVERIFY(other.getText().isEmpty());
    QVERIFY(IntentResource().findById(second).isEmpty());
    QVERIFY(ResourceManager().getTmpDir().entryList({second + QStringLiteral("*")}, QDir::Files).isEmpty());
    // The link tool the user holds stays theirs.
    QCOMPARE(view->getToolName(), QStringLiteral("linker"));
    QVERIFY(!view->getCurrentTool()->getEditMode());
}

// Two links placed one after the other with the same tool, the tool changed while the
// second one's editor is open: each keeps its own editor and its own address, and the
// second editor still stores what is typed into it afterwards.
void TestNotes::linksInARowKeepTheirOwnAddresses_data()
{
    QTest::addColumn<QString>("firstAddress"); // empty: answered without one, it goes
    QTest::addColumn<QString>("changedTo");    // the tool picked while the second editor is open
    QTest::addColumn<QString>("secondAddress");

    QTest::newRow("first with an address, then the arrow") << "www.example.org"
                                                           << "select"
                                                           << "www.example.com";
    QTest::newRow("first without one, then the arrow") << ""
                                                       << "select"
                                                       << "www.example.com";
    QTest::newRow("first with an address, then the pen") << "www.example.org"
                                                         << "pen"
                                                         << "www.example.com";
    QTest::newRow("first without one, then the hand") << ""
                                                      << "hand"
                                                      << "www.example.com";
    QTest::newRow("the second also without one") << "www.example.org"
                                                 << "select"
                                                 << "";
    QTest::newRow("the same address twice") << "www.example.org"
                                            << "select"
                                            << "www.example.org";
}

void TestNotes::linksInARowKeepTheirOwnAddresses()
{
    QFETCH(QString, firstAddress);
    QFETCH(QString, changedTo);
    QFETCH(QString, secondAddress);
    const auto links = [] {
        QList<Annotation> live;
        for (const Annotation& record : Annotation().findAll(QStringLiteral("ZANNOTATIONTYPE=:T"),
                                                             {{QStringLiteral(":T"), QStringLiteral("linker")}})) {
            if (record.getRecStatus() != QLatin1String("D"))
                live << record;
        }
        return live;
    };
    clickWith(QStringLiteral("linker"), QPoint(100, 60));
    QCOMPARE(links().size(), 1);
    const QString first = links().first().getPgrId();
    QPointer<LinkEditorWidget> firstEditor = qobject_cast<LinkEditorWidget*>(view->overlayFor(first));
    QVERIFY(firstEditor && firstEditor->isVisible());
    firstEditor->urlEdit()->setText(firstAddress);
    firstEditor->saveButton()->click();
    QVERIFY(!firstEditor || !firstEditor->isVisible());
    QCOMPARE(links().size(), firstAddress.isEmpty() ? 0 : 1);

    // The second, with the same tool, somewhere else.
    click(QPoint(400, 300));
    QString second;
    for (const Annotation& record : links()) {
        if (record.getPgrId() != first)
            second = record.getPgrId();
    }
    QVERIFY(!second.isEmpty());
    QPointer<LinkEditorWidget> secondEditor = qobject_cast<LinkEditorWidget*>(view->overlayFor(second));
    QVERIFY(secondEditor && secondEditor->isVisible());
    QVERIFY(secondEditor != firstEditor);

    // Another tool: the second link stays on the page with its editor, the first as it was.
    Globals::getInstance()->setCurrentTool(namedTool(changedTo));
    QCOMPARE(view->getToolName(), changedTo);
    QVERIFY(secondEditor && secondEditor->isVisible());
    const auto iconOf = [this](const QString& pgrid) {
        for (QGraphicsItem* item : view->scene()->items()) {
            if (auto* icon = dynamic_cast<IconItem*>(item); icon && icon->getPgrId() == pgrid && icon->isVisible())
                return true;
        }
        return false;
    };
    QVERIFY(iconOf(second));
    QCOMPARE(iconOf(first), !firstAddress.isEmpty());
    QVERIFY(Annotation().findByPgrId(second).value(0).getRecStatus() != QLatin1String("D"));
    QVERIFY(Annotation().findByPgrId(second).first().internalGetLink().isEmpty());

    // What is typed there now is the second link's address.
    secondEditor->urlEdit()->setText(secondAddress);
    secondEditor->saveButton()->click();
    QVERIFY(!secondEditor || !secondEditor->isVisible());
    QStringList addresses;
    for (const Annotation& record : links())
        addresses << record.getPgrId() + QLatin1Char('=') + record.internalGetLink();
    addresses.sort();
    QStringList expected;
    if (!firstAddress.isEmpty())
        expected << first + QStringLiteral("=http://") + firstAddress;
    if (!secondAddress.isEmpty())
        expected << second + QStringLiteral("=http://") + secondAddress;
    expected.sort();
    QCOMPARE(addresses, expected);
    QCOMPARE(view->getToolName(), changedTo);
}

// What was typed into an open editor, with the pointer still on it, stays when the
// page is drawn again or the window closes.
void TestNotes::typedTextStoredBeforeTheEditorGoes_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<bool>("closeWindow");
    QTest::newRow("note, page drawn again") << QStringLiteral("note") << false;
    QTest::newRow("text area, page drawn again") << QStringLiteral("textarea") << false;
    QTest::newRow("note, window closed") << QStringLiteral("note") << true;
    QTest::newRow("text area, window closed") << QStringLiteral("textarea") << true;
}

void TestNotes::typedTextStoredBeforeTheEditorGoes()
{
    QFETCH(QString, tool);
    QFETCH(bool, closeWindow);
    clickWith(tool, QPoint(100, 60));
    const QString pgrid = onlyRecord(tool).getPgrId();
    QWidget* editor = view->overlayFor(pgrid);
    QVERIFY(editor);
    enter(editor);
    QTest::keyClicks(editor->findChild<QTextEdit*>(QStringLiteral("textEdit")), QStringLiteral("da tenere"));
    QVERIFY(!onlyRecord(tool).getText().contains(QLatin1String("da tenere")));
    if (closeWindow) {
        window.reset();
        view = nullptr;
        QVERIFY(onlyRecord(tool).getText().contains(QLatin1String("da tenere")));
        return;
    }
    redraw();
    QVERIFY(onlyRecord(tool).getText().contains(QLatin1String("da tenere")));
    QWidget* again = view->overlayFor(pgrid);
    QVERIFY(again && again->isVisible());
    QVERIFY(
        again->findChild<QTextEdit*>(QStringLiteral("textEdit"))->toPlainText().contains(QLatin1String("da tenere")));
}

// Editors only filled from their records store nothing when the page is drawn again.
void TestNotes::untypedEditorsStoreNothing()
{
    const QString html = QStringLiteral("<p>Un'area <b>di testo</b></p>");
    storeIcon(QStringLiteral("n1"), QStringLiteral("note"), QStringLiteral("L1"), {{200, 120}, {200, 200}},
              QStringLiteral("false"), QStringLiteral("Una nota"));
    storeIcon(QStringLiteral("t1"), QStringLiteral("textarea"), QStringLiteral("R1"), {{100, 300}, {333, 300}},
              QStringLiteral("false"), html);
    redraw();
    QVERIFY(noteEditor(QStringLiteral("n1")) && view->overlayFor(QStringLiteral("t1")));
    redraw();
    for (const char* pgrid : {"n1", "t1"}) {
        const Annotation record = Annotation().findByPgrId(QLatin1String(pgrid)).first();
        QCOMPARE(record.getRecStatus(), QStringLiteral("C"));
    }
    QCOMPARE(Annotation().findByPgrId(QStringLiteral("t1")).first().getText(), html);
}

// What was typed into an editor belongs to the records it was read from. The screens
// store it before the user's session ends (the end asks them); and once another user's
// database is open, whose records share the pgrid (the two users shared the note
// through an export), nothing of the editor reaches it: not the page drawn again, not
// the layer going, not the editor's own report as the pointer leaves it, not its close.
void TestNotes::typedTextStaysInItsOwnDatabase_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<bool>("closedFirst");
    QTest::addColumn<bool>("storedBeforeTheSwitch");
    QTest::addColumn<QString>("after");
    for (const char* after : {"page drawn again", "layer goes", "pointer leaves", "close button"}) {
        const QString a = QLatin1String(after);
        QTest::addRow("note, %s", after) << "note" << false << true << a;
        QTest::addRow("note closed by its button, %s", after) << "note" << true << true << a;
        QTest::addRow("text area, %s", after) << "textarea" << false << true << a;
        QTest::addRow("note, not stored before the switch, %s", after) << "note" << false << false << a;
    }
}

void TestNotes::typedTextStaysInItsOwnDatabase()
{
    QFETCH(QString, tool);
    QFETCH(bool, closedFirst);
    QFETCH(bool, storedBeforeTheSwitch);
    QFETCH(QString, after);
    DbConfig* db = DbConfig::getInstance();
    const QString shared = QStringLiteral("condivisa");
    const QString user = fixture->user.name();
    QVERIFY(db->open(QStringLiteral("luigi")));
    storeIcon(shared, tool, QStringLiteral("L1"), {{200, 120}, {200, 200}}, QStringLiteral("false"),
              QStringLiteral("di luigi"));
    QVERIFY(db->open(user));
    storeIcon(shared, tool, QStringLiteral("L1"), {{200, 120}, {200, 200}}, QStringLiteral("false"),
              QStringLiteral("prima"));
    redraw();
    QWidget* editor = view->overlayFor(shared);
    QVERIFY(editor && editor->isVisible());
    auto* edit = editor->findChild<QTextEdit*>(QStringLiteral("textEdit"));
    QVERIFY(edit);
    enter(editor);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("di anonimo"));
    if (closedFirst) {
        QTest::mouseClick(qobject_cast<NoteEditorWidget*>(editor)->closeButton(), Qt::LeftButton);
        QVERIFY(!editor->isVisible());
        QVERIFY(Annotation().findByPgrId(shared).first().getText().contains(QLatin1String("di anonimo")));
    }
    if (storedBeforeTheSwitch) {
        view->storeOpenEditorTexts();
        QVERIFY(Annotation().findByPgrId(shared).first().getText().contains(QLatin1String("di anonimo")));
    }
    QVERIFY(db->open(QStringLiteral("luigi")));
    if (after == QLatin1String("page drawn again")) {
        view->refreshCurrentPage(true);
    } else if (after == QLatin1String("layer goes")) {
        view->tearDown();
        window.reset();
        view = nullptr;
    } else if (after == QLatin1String("pointer leaves")) {
        enter(editor);
        QTest::keyClicks(edit, QStringLiteral(" ancora"));
        leave(editor);
    } else if (auto* note = qobject_cast<NoteEditorWidget*>(editor); note && note->isVisible()) {
        QTest::mouseClick(note->closeButton(), Qt::LeftButton);
    } else if (auto* area = qobject_cast<TextEditorWidget*>(editor)) {
        QTest::mouseClick(area->findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
    }
    QCOMPARE(Annotation().findByPgrId(shared).first().getText(), QStringLiteral("di luigi"));
    QVERIFY(db->open(user));
    QCOMPARE(Annotation().findByPgrId(shared).first().getText().contains(QLatin1String("di anonimo")),
             storedBeforeTheSwitch || closedFirst);
}

// A link to a file asks before the file is handed to the desktop; a program or a
// script is never handed to it.
void TestNotes::linkedFileOpensOnlyOnYes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("typed"); // typed into the link editor, else stored with the link
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("opened");
    const QStringList asked{QStringLiteral("openLinkedFile")};
    const QStringList refused{QStringLiteral("openUnsupportedContent")};
    QTest::newRow("stored, Si") << "scheda.pdf" << QByteArray("%PDF-1.4") << false << int(QMessageBox::Yes) << asked
                                << true;
    QTest::newRow("stored, No") << "scheda.pdf" << QByteArray("%PDF-1.4") << false << int(QMessageBox::No) << asked
                                << false;
    QTest::newRow("stored, closed") << "scheda.pdf" << QByteArray("%PDF-1.4") << false << int(QMessageBox::NoButton)
                                    << asked << false;
    QTest::newRow("typed path, Si") << "appunti.txt" << QByteArray("testo") << true << int(QMessageBox::Yes) << asked
                                    << true;
    QTest::newRow("a script") << "avvia.sh" << QByteArray("#!/bin/sh\necho\n") << false << int(QMessageBox::Yes)
                              << refused << false;
    QTest::newRow("a typed desktop entry") << "lancia.desktop" << QByteArray("[Desktop Entry]\nExec=sh\n") << true
                                           << int(QMessageBox::Yes) << refused << false;
}

void TestNotes::linkedFileOpensOnlyOnYes()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, typed);
    QFETCH(int, answer);
    QFETCH(QStringList, boxes);
    QFETCH(bool, opened);
    // In the user's folder: a link read from a record opens nothing outside it.
    const QString path = ResourceManager().getTmpDir().absoluteFilePath(name);
    QVERIFY(test::writeBytes(path, content));
    storeIcon(QStringLiteral("l1"), QStringLiteral("linker"), QStringLiteral("L1"), {{200, 120}}, QString(), QString(),
              typed ? QString() : QUrl::fromLocalFile(path).toString());
    redraw();
    if (typed) {
        // A link without a target opens its editor; the path typed there is followed
        // by the next click on the icon.
        click(QPoint(105, 70));
        auto* links = qobject_cast<LinkEditorWidget*>(view->overlayFor(QStringLiteral("l1")));
        QVERIFY(links);
        links->urlEdit()->setText(path);
        links->saveButton()->click();
    }
    fixture->answers.answerNext(QMessageBox::StandardButton(answer));
    click(QPoint(105, 70));
    QCOMPARE(fixture->answers.operations(), boxes);
    if (boxes == QStringList{QStringLiteral("openLinkedFile")}) {
        const MessageBoxRequest& box = fixture->answers.boxes.first();
        QVERIFY2(box.text.contains(name), qPrintable(box.text));
        QCOMPARE(box.format, Qt::PlainText);
        QCOMPARE(box.defaultButton, QMessageBox::No);
        QCOMPARE(box.labels.value(QMessageBox::Yes), QStringLiteral("Si"));
    }
    QCOMPARE(urls->opened, opened ? QList<QUrl>{QUrl::fromLocalFile(path)} : QList<QUrl>{});
}

// ---- Overlays ----

void TestNotes::overlaysFollowThePan()
{
    // A smaller view scrolls over the 600 x 400 spread.
    window->resize(300, 200);
    view->resize(300, 200);
    view->zoomStep = 2;
    storeIcon(QStringLiteral("n1"), QStringLiteral("note"), QStringLiteral("L1"), {{200, 120}, {200, 200}},
              QStringLiteral("false"));
    storeIcon(QStringLiteral("t1"), QStringLiteral("textarea"), QStringLiteral("R1"), {{100, 300}, {333, 300}},
              QStringLiteral("false"));
    storeIcon(QStringLiteral("l1"), QStringLiteral("linker"), QStringLiteral("L1"), {{200, 600}});
    redraw();
    view->showLinkerItem(QStringLiteral("l1"));
    auto* note = noteEditor(QStringLiteral("n1"));
    auto* text = qobject_cast<TextEditorWidget*>(view->overlayFor(QStringLiteral("t1")));
    auto* links = qobject_cast<LinkEditorWidget*>(view->overlayFor(QStringLiteral("l1")));
    QVERIFY(note && text && links);
    QCOMPARE(note->origin(), QPoint(100, 60));
    QCOMPARE(text->origin(), QPoint(350, 150)); // a page width further on the right page
    const QPoint linkPlace = links->pos();

    Globals::getInstance()->setCurrentTool(QStringLiteral("hand"));
    view->press(QPoint(250, 150));
    QVERIFY(note->isPanning());
    QVERIFY(text->skipsUnchanged());
    view->horizontalScrollBar()->setValue(40);
    view->verticalScrollBar()->setValue(30);
    // The hand tool drags the page on: the pan is read after the move.
    view->move(QPoint(240, 140));
    const QPoint pan(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
    QVERIFY(pan.x() > 0 && pan.y() > 0);
    QCOMPARE(note->pos(), note->origin() - pan);
    QCOMPARE(text->pos(), text->origin() - pan);
    QSignalSpy noteReports(note, &NoteEditorWidget::noteWidgetUpdated);
    view->release(QPoint(240, 140));
    QVERIFY(!note->isPanning());
    QVERIFY(!text->skipsUnchanged());
    QCOMPARE(noteReports.size(), 0);
    // The link editor does not pan: it moved only with the vertical scroll.
    QCOMPARE(links->pos(), linkPlace - QPoint(0, pan.y()));
}

void TestNotes::noPanStepsAtZoomOne()
{
    storeIcon(QStringLiteral("n1"), QStringLiteral("note"), QStringLiteral("L1"), {{200, 120}, {200, 200}},
              QStringLiteral("false"));
    redraw();
    auto* note = noteEditor(QStringLiteral("n1"));
    QVERIFY(note);
    Globals::getInstance()->setCurrentTool(QStringLiteral("hand"));
    view->press(QPoint(250, 300));
    QVERIFY(!note->isPanning());
    view->move(QPoint(240, 290));
    view->release(QPoint(240, 290));
    QCOMPARE(note->pos(), QPoint(100, 60));
}

void TestNotes::eraserOverAnEditorDeletesIt()
{
    storeIcon(QStringLiteral("n1"), QStringLiteral("note"), QStringLiteral("L1"), {{200, 120}, {200, 200}},
              QStringLiteral("false"));
    storeIcon(QStringLiteral("n2"), QStringLiteral("note"), QStringLiteral("R1"), {{200, 120}, {200, 200}},
              QStringLiteral("false"));
    redraw();
    QVERIFY(noteEditor(QStringLiteral("n1")) && noteEditor(QStringLiteral("n2")));
    Globals::getInstance()->setCurrentTool(QStringLiteral("gum"));
    view->stroke({QPointF(80, 40), QPointF(120, 90), QPointF(130, 100)});
    QCOMPARE(Annotation().findByPgrId(QStringLiteral("n1")).first().getRecStatus(), QStringLiteral("D"));
    QCOMPARE(Annotation().findByPgrId(QStringLiteral("n2")).first().getRecStatus(), QStringLiteral("C"));
    QVERIFY(!test::layerItem<IconItem>(*view, QStringLiteral("n1")));
}

// Every control of the three editors shows whole inside its editor, at the sizes they
// open with over the page.
void TestNotes::editorsShowWhole()
{
    storeIcon(QStringLiteral("n1"), QStringLiteral("note"), QStringLiteral("L1"), {{60, 60}, {200, 200}},
              QStringLiteral("false"), QStringLiteral("Una nota"));
    storeIcon(QStringLiteral("t1"), QStringLiteral("textarea"), QStringLiteral("R1"), {{60, 60}},
              QStringLiteral("false"), QStringLiteral("<p>Un'area <b>di testo</b></p>"));
    storeIcon(QStringLiteral("l1"), QStringLiteral("linker"), QStringLiteral("L1"), {{400, 600}});
    redraw();
    view->showLinkerItem(QStringLiteral("l1"));
    for (const char* pgrid : {"n1", "t1", "l1"}) {
        QWidget* editor = view->overlayFor(QLatin1String(pgrid));
        QVERIFY(editor && editor->isVisible());
        for (QWidget* child : editor->findChildren<QWidget*>()) {
            if (!child->isVisible())
                continue;
            const QRect inEditor(child->mapTo(editor, QPoint(0, 0)), child->size());
            QVERIFY2(editor->rect().contains(inEditor),
                     qPrintable(child->objectName() + QStringLiteral(" cut off in ") + editor->objectName()));
            QVERIFY2(!inEditor.isEmpty(), qPrintable(child->objectName()));
        }
    }
    // The address field's invitation shows whole.
    auto* links = qobject_cast<LinkEditorWidget*>(view->overlayFor(QStringLiteral("l1")));
    QVERIFY(links);
    QLineEdit* address = links->urlEdit();
    QVERIFY(address->placeholderText().startsWith(QStringLiteral("Inserisci una URL (")));
    QVERIFY2(QFontMetrics(address->font()).horizontalAdvance(address->placeholderText()) <= address->width() - 4,
             qPrintable(QString::number(QFontMetrics(address->font()).horizontalAdvance(address->placeholderText()))));
    pgr::test::keepPicture(window->grab().toImage(), QStringLiteral("notes_editors"));
}

// An editor whose icon lies near the view's edge opens inside the view, as near its
// icon as it fits: over the page, not over what surrounds the view.
void TestNotes::editorsOpenInsideTheView_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("ref");
    QTest::addColumn<QPointF>("stored");
    QTest::addColumn<QRect>("editor");
    // The view shows exactly the 600 x 400 spread; document points are twice the view's.
    QTest::newRow("text area near the bottom") << "textarea"
                                               << "L1" << QPointF(200, 740) << QRect(100, 250, 167, 150);
    QTest::newRow("note near the right edge") << "note"
                                              << "R1" << QPointF(560, 100) << QRect(500, 50, 100, 100);
    QTest::newRow("note in the bottom right corner") << "note"
                                                     << "R1" << QPointF(580, 780) << QRect(500, 300, 100, 100);
    QTest::newRow("note away from the edges") << "note"
                                              << "R1" << QPointF(100, 100) << QRect(350, 50, 100, 100);
    QTest::newRow("link near the right edge") << "linker"
                                              << "R1" << QPointF(560, 100) << QRect(300, 70, 300, 160);
    QTest::newRow("link near the left edge") << "linker"
                                             << "L1" << QPointF(20, 700) << QRect(0, 190, 300, 160);
}

void TestNotes::editorsOpenInsideTheView()
{
    QFETCH(QString, type);
    QFETCH(QString, ref);
    QFETCH(QPointF, stored);
    QFETCH(QRect, editor);
    view->resize(600, 400);
    storeIcon(QStringLiteral("e1"), type, ref, {stored}, QStringLiteral("false"));
    redraw();
    if (type == QLatin1String("linker"))
        view->showLinkerItem(QStringLiteral("e1"));
    QWidget* shown = view->overlayFor(QStringLiteral("e1"));
    QVERIFY(shown && shown->isVisible());
    QCOMPARE(shown->geometry(), editor);
    QVERIFY(view->geometry().contains(shown->geometry()));
    if (auto* links = qobject_cast<LinkEditorWidget*>(shown)) {
        // Its pointer still points at the icon, as nearly as the panel allows.
        QLabel* pointer = links->topTriangle()->isVisible() ? links->topTriangle() : links->bottomTriangle();
        const auto* icon = test::layerItem<IconItem>(*view, QStringLiteral("e1"));
        const int aim = view->mapFromScene(icon->scenePos()).x() + 20;
        const int tip = links->mapTo(window.get(), pointer->geometry().center()).x();
        QVERIFY2(qAbs(tip - aim) <= 1 || pointer->x() == 0 || pointer->geometry().right() == links->width() - 1,
                 qPrintable(QStringLiteral("pointer at %1, icon at %2").arg(tip).arg(aim)));
    }
}

// A text area opened above its icon, near the bottom, leaves its icon where the user put
// it when it reports; moved by the user, it takes the icon with it.
void TestNotes::displacedEditorKeepsItsIcon()
{
    view->resize(600, 400);
    storeIcon(QStringLiteral("t1"), QStringLiteral("textarea"), QStringLiteral("L1"), {{200, 740}, {333, 300}},
              QStringLiteral("false"));
    redraw();
    auto* editor = qobject_cast<TextEditorWidget*>(view->overlayFor(QStringLiteral("t1")));
    QVERIFY(editor && editor->isVisible());
    QCOMPARE(editor->pos(), QPoint(100, 250));
    // Reports are applied while the layer has a tool: the arrow, as the user has it.
    Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
    editor->on_closeButton_clicked();
    QVERIFY(!editor->isVisible());
    const Annotation closed = Annotation().findByPgrId(QStringLiteral("t1")).first();
    QCOMPARE(closed.getFlag(), QStringLiteral("true"));
    QCOMPARE(closed.getPoints().first(), QPointF(200, 740));
    QCOMPARE(test::layerItem<IconItem>(*view, QStringLiteral("t1"))->pos(), QPointF(100, 370));

    // Opened again, then moved by its bar: the icon goes where the editor went.
    Annotation open = closed;
    open.setFlag(QStringLiteral("false"));
    open.save();
    redraw();
    editor = qobject_cast<TextEditorWidget*>(view->overlayFor(QStringLiteral("t1")));
    QVERIFY(editor && editor->isVisible());
    QCOMPARE(editor->pos(), QPoint(100, 250));
    enter(editor);
    sendMouse(editor, QEvent::MouseButtonPress, QPoint(150, 20));
    sendMouse(editor, QEvent::MouseMove, QPoint(150, 0));
    sendMouse(editor, QEvent::MouseButtonRelease, QPoint(150, 0), Qt::NoButton);
    QCOMPARE(editor->pos(), QPoint(100, 230));
    QCOMPARE(Annotation().findByPgrId(QStringLiteral("t1")).first().getPoints().first(), QPointF(200, 460));
    // The view's size changing afterwards leaves it where it went, with its icon.
    view->resize(600, 420);
    QCOMPARE(editor->pos(), QPoint(100, 230));
}

// The view narrowing (a board or a worksheet opening beside the page) takes the open
// editors with it, inside what is left of it.
void TestNotes::editorsFollowTheViewSize()
{
    storeIcon(QStringLiteral("n1"), QStringLiteral("note"), QStringLiteral("R1"), {{560, 100}, {200, 200}},
              QStringLiteral("false"));
    storeIcon(QStringLiteral("l1"), QStringLiteral("linker"), QStringLiteral("R1"), {{500, 600}});
    redraw();
    view->showLinkerItem(QStringLiteral("l1"));
    NoteEditorWidget* note = noteEditor(QStringLiteral("n1"));
    auto* links = qobject_cast<LinkEditorWidget*>(view->overlayFor(QStringLiteral("l1")));
    QVERIFY(note && note->isVisible() && links && links->isVisible());
    QCOMPARE(note->geometry(), QRect(580, 50, 100, 100));
    QCOMPARE(links->geometry(), QRect(420, 140, 300, 160));
    // Narrower, still wider than the spread: nothing scrolls, the editors move in.
    view->resize(650, 500);
    QCOMPARE(note->geometry(), QRect(550, 50, 100, 100));
    QCOMPARE(note->origin(), QPoint(550, 50));
    QCOMPARE(links->geometry(), QRect(350, 140, 300, 160));
    // Wide again, they go back to their icons.
    view->resize(800, 500);
    QCOMPARE(note->geometry(), QRect(580, 50, 100, 100));
    QCOMPARE(links->geometry(), QRect(420, 140, 300, 160));
}

// No tool of the palette is left without its class any more.
void TestNotes::everyPaletteToolBuilds()
{
    for (const char* name : {"pen", "hiliter", "box", "circle", "line", "arrow", "gum", "clipping", "mediaclipping",
                             "textarea", "note", "linker", "image", "media", "audio"}) {
        Globals::getInstance()->setCurrentTool(namedTool(QLatin1String(name)));
        QCOMPARE(view->getToolName(), QLatin1String(name));
    }
    QVERIFY2(fixture->answers.boxes.isEmpty(), qPrintable(fixture->answers.operations().join(QLatin1Char(' '))));
}

QTEST_MAIN(TestNotes)
#include "tst_notes.moc"
