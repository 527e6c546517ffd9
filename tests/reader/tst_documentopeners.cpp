#include "content/contentreference.h"
#include "content/unitconfig.h"
#include "foundation/safepath.h"
#include "reader/contentfilesaver.h"
#include "reader/contentstack.h"
#include "reader/sheetalertwidget.h"
#include "contentwindows/sheetviewinterface.h"
#include "reader/toolsviewwidget.h"
#include "reader/webviewwidget.h"
#include "annotation/toolsview.h"
#include "tests/reader/readerfixture.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/userdataseed.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

namespace {

// An exercise-sheet window that opens whatever it is given at once.
class FakeSheetView : public SheetViewInterface
{
    Q_OBJECT

public:
    using SheetViewInterface::SheetViewInterface;

    // Raised by the factories that want a count, not by the constructor, so it tells how often the
    // stack asked for a new window. It outlives a case, and those that read it set it to 0 first.
    static inline int built = 0;

    // The single pair is stored as a one-element list, which is what turns opened() true.
    // openDocumentOk is emitted before the call returns, so a caller must have its connections
    // made beforehand.
    void openContent(const pgr::Unit& unit, const QPair<QString, QString>& content, QString path) override
    {
        openedUnit = unit;
        contents = {content};
        lastPath = path;
        sheetType = content.second;
        Q_EMIT openDocumentOk();
    }
    // The type is set to "sheet" whatever the pairs say. An empty list still emits openDocumentOk
    // but leaves opened() false.
    void openContents(const pgr::Unit& unit, const QList<QPair<QString, QString>>& list) override
    {
        openedUnit = unit;
        contents = list;
        sheetType = QStringLiteral("sheet");
        Q_EMIT openDocumentOk();
    }
    // Forwards to the two-argument overload and leaves the caller's index as it was.
    void openContents(const pgr::Unit& unit, const QList<QPair<QString, QString>>& list, int& index) override
    {
        Q_UNUSED(index);
        openContents(unit, list);
    }
    // Records nothing and emits nothing, so a window opened this way keeps opened() false.
    void openInfopopup(pgr::Volume, InfoPopup, int) override {}
    // Derived from the stored contents rather than from a flag, so it cannot disagree with what
    // was last opened.
    bool opened() const override { return !contents.isEmpty(); }
    QString getSheetType() const override { return sheetType; }
    void setPageInfo(pgr::PageInfo page) override { pageInfo = page; }
    void handlePDFButton(bool hide) override { pdfButtonHidden = hide; }
    // The count lets a case tell a window shown again from one that was rebuilt: a rebuilt window
    // starts from 0.
    void on_currentPage_clicked() override { ++shownAgain; }

    pgr::Unit openedUnit;
    QList<QPair<QString, QString>> contents;
    QString lastPath;
    QString sheetType;
    pgr::PageInfo pageInfo;
    bool pdfButtonHidden = false;
    int shownAgain = 0;
};

} // namespace

// The document and sheet openers of the content stack over the sample book: which
// window opens for which file, what goes outside the program and what is refused.
class TestDocumentOpeners : public QObject
{
    Q_OBJECT

private:
    // Shared by all cases, and rebuilt by none: init() resets the book's settings through it
    // instead.
    std::unique_ptr<pgr::test::ReaderFixture> m_fixture;

    // Searches the stack's children recursively by object name and gives null when there is no
    // match.
    static QPushButton* button(ContentStack& stack, const char* name)
    {
        return stack.findChild<QPushButton*>(QLatin1String(name));
    }
    // Places the file below the folder of unit 0, creating the folders in between and replacing an
    // earlier file of the same name. Returns the absolute path, or an empty string if the file
    // cannot be opened for writing. The local QFile closes on return, so the bytes are on disk
    // when the caller uses the path.
    QString writeFile(const QString& relative, const QByteArray& bytes = "contenuto")
    {
        const QString path = QDir(m_fixture->unitFolder(0)).filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(bytes);
        return path;
    }
    // Builds the map of an item of type "external". The asset is the name as the book gives it and
    // the absolute path is what it resolved to; passing "" for the latter stands for an asset that
    // did not resolve.
    QVariantMap external(const QString& asset, const QString& absolute) const
    {
        return {{"type", "external"}, {"pgrid", "ext-1"}, {"asset", asset}, {"assetAbsolutePath", absolute}};
    }

private Q_SLOTS:
    // One user with the sample book for all the cases: opening a database costs
    // about a second. Each case starts from the book's own settings.
    void initTestCase()
    {
        // Test mode redirects Qt's standard writable locations, so it has to be on before the
        // fixture creates anything that might use them.
        QStandardPaths::setTestModeEnabled(true);
        m_fixture = std::make_unique<pgr::test::ReaderFixture>();
        // A failed check here makes Qt Test skip the cases, so they can use the fixture without
        // testing it again.
        QVERIFY(m_fixture->ok());
    }
    void cleanupTestCase() { m_fixture.reset(); }
    // Qt Test calls this before each case, and for a data-driven case before each row.
    void init()
    {
        m_fixture->resetVolume();
    }
    // Runs even when a check has ended the case early. Clearing the chooser matters because the
    // one installed by otherFilesGoOutsideTheProgram() holds references to that case's locals, and
    // sheetsWithoutTheirFolderAreTold() relies on finding no factory.
    void cleanup()
    {
        SheetViewInterface::setFactory({});
        ContentFileSaver::setDestinationChooser({});
    }

    void anExternalPdfOpensInADocumentWindow()
    {
        // The extension is in capitals on purpose: it must still be recognised as a PDF, unlike
        // ".ZIP", which the saver does not take.
        const QString guide = m_fixture->copySamplePdf(0, "doc/Guida.PDF");
        QVERIFY(!guide.isEmpty());
        ContentStack stack;
        // The width set here is what the notice bar is measured against further down.
        stack.resize(640, 480);
        stack.setup(nullptr, m_fixture->unit(0));
        // The stack must be shown, because isVisible() on the button below is false while an
        // ancestor is hidden.
        stack.show();
        QSignalSpy loaded(&stack, &ContentStack::contentLoaded);
        QSignalSpy expand(&stack, &ContentStack::requestExpandSplit);
        QSignalSpy viewed(&stack, &ContentStack::PDFView);
        stack.openContent({}, {{"type", "external"}, {"asset", "doc/Guida.PDF"}, {"assetAbsolutePath", guide},
                               {"linkPgrid", "link-7"}});
        // The counts are read straight after the call, with no event loop in between, so the three
        // signals must be emitted while openContent() runs.
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(expand.count(), 1);
        QCOMPARE(viewed.count(), 1);
        // The fourth argument of PDFView carries the "linkPgrid" of the content map.
        QCOMPARE(viewed.first().at(3).toString(), QStringLiteral("link-7"));
        QCOMPARE(stack.stackedWidget()->count(), 1);
        auto* window = qobject_cast<ToolsViewWidget*>(stack.stackedWidget()->currentWidget());
        QVERIFY(window);
        QCOMPARE(window->toolsView()->getPluginType(), QStringLiteral("pdf"));
        QVERIFY(window->property("contentMap").isNull()); // never found by the lookup
        // Its offer: the file in the system's reader.
        const QVariantMap offer = stack.externalOffer(window);
        QCOMPARE(offer.value("type").toString(), QStringLiteral("external"));
        QCOMPARE(QUrl(offer.value("url").toString()), QUrl::fromLocalFile(guide));
        QPushButton* open = button(stack, "openExternalButton");
        QVERIFY(open->isVisible());
        // Its first page is on show, alone, and named in the page field.
        QVERIFY(window->toolsView()->isSinglePageMode());
        QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("pageLineEdit"))->text(), QStringLiteral("1"));
        // The notice bar exists, hidden, as wide as the stack.
        QVERIFY(stack.toolsNotice());
        // isVisible() alone could not tell a hidden bar from a missing one by crashing less
        // obviously, so existence is checked first.
        QVERIFY(!stack.toolsNotice()->isVisible());
        QCOMPARE(stack.toolsNotice()->size(), QSize(640, 60));
        // The open-externally button hands the file to the system.
        pgr::test::UrlCatcher catcher;
        open->click();
        // Comparing the whole list also proves that opening the document had not already sent a
        // URL during the click.
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(guide)});
    }

    void aDocumentThatCannotOpenStaysOut()
    {
        // Flash activities have no plugin in this build: the window never enters.
        const QString swf = writeFile("attivita/gioco.swf", "FWS");
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        QSignalSpy loaded(&stack, &ContentStack::contentLoaded);
        stack.openContent({}, external("attivita/gioco.swf", swf));
        QCOMPARE(loaded.count(), 0);
        QCOMPARE(stack.stackedWidget()->count(), 0);
        // The window is looked up among the stack's children because the stacked widget is empty.
        // externalOffer() gets whatever findChild() returns, which may be null, and must answer
        // with an empty map.
        QVERIFY(stack.externalOffer(stack.findChild<ToolsViewWidget*>()).isEmpty()); // nothing recorded for SWF
    }

    void aMissingPdfIsReportedWithoutWindow()
    {
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        // qOverload picks the form of the signal that carries a list of names and the unit.
        QSignalSpy missing(&stack, qOverload<QList<QString>, pgr::Unit>(&ContentStack::resource404NotFound));
        const QString path = m_fixture->unitFolder(0) + "/schede/assente.pdf";
        stack.openContent({}, {{"type", "pdf"}, {"asset", "schede/assente.pdf"}, {"assetAbsolutePath", path}});
        QCOMPARE(missing.count(), 1);
        // With a resolved path in the map, the signal names that absolute path and not the book's
        // relative asset.
        QCOMPARE(missing.first().first().value<QList<QString>>(), QList<QString>{path});
        QCOMPARE(stack.stackedWidget()->count(), 0);
        // Checked besides the stacked widget's count, since a window could exist as a child of the
        // stack without having been added to it.
        QVERIFY(!stack.findChild<ToolsViewWidget*>());
        QVERIFY(!stack.toolsNotice());
    }

    void anEmptyPathIsTold()
    {
        pgr::test::ScriptedResponder answers;
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        // Both the asset and its path are empty, so there is no name to ask for and the user gets
        // a message. An asset with a name but no path takes another route, shown in
        // anOrdinaryAssetWithoutPathIsAskedFor().
        stack.openContent({}, {{"type", "pdf"}, {"asset", ""}, {"assetAbsolutePath", ""}});
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().text,
                 QStringLiteral("Siamo spiacenti ma il file non è presente.\nCi scusiamo per il disagio."));
    }

    void otherFilesGoOutsideTheProgram()
    {
        pgr::test::ScriptedResponder answers;
        pgr::test::UrlCatcher catcher;
        QStringList saved;
        QTemporaryDir destinations;
        // Takes the place of the save dialog: it notes the caption, the suggested file name and
        // the filter, then answers with a fixed destination. Each call adds three strings to the
        // list.
        ContentFileSaver::setDestinationChooser(
            [&](QWidget*, const QString& caption, const QString& start, const QString& filter) {
                saved << caption << QFileInfo(start).fileName() << filter;
                return destinations.filePath("copia.zip");
            });
        const QString upper = writeFile("doc/Archivio.ZIP");
        const QString lower = writeFile("doc/a.zip", "zip bytes");
        const QString script = writeFile("doc/x.sh", "#!/bin/sh\necho ciao\n");
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        // Upper-case ".ZIP" is not the saver's: the system opens it.
        stack.openContent({}, external("doc/Archivio.ZIP", upper));
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(upper)});
        QVERIFY(answers.boxes.isEmpty());
        // ".zip" is offered for saving.
        stack.openContent({}, external("doc/a.zip", lower));
        // Exactly three strings after two archives means the chooser ran once, for "a.zip", and
        // was not consulted for "Archivio.ZIP".
        QCOMPARE(saved, (QStringList{"Salva File:", "a.zip", "Archive Files (*.zip)"}));
        QFile copy(destinations.filePath("copia.zip"));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("zip bytes"));
        // The responder's boxes add up over the case: none after the first archive, one after the
        // saved copy, two after the script.
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.last().text,
                 QStringLiteral("Il file è stato salvato in questo percorso:\n") + destinations.filePath("copia.zip"));
        // A script is never handed to the system.
        stack.openContent({}, external("doc/x.sh", script));
        // The one URL is still that of "Archivio.ZIP", so neither the saved archive nor the script
        // reached the system.
        QCOMPARE(catcher.urls.size(), 1);
        QCOMPARE(answers.boxes.size(), 2);
        QCOMPARE(answers.boxes.last().operation, QStringLiteral("openUnsupportedContent"));
        QCOMPARE(stack.stackedWidget()->count(), 0);
    }

    void executableFilesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        // The "program" row passes its length, 20, because its bytes contain zeros and would
        // otherwise be cut at the first one. Its literal is split after \x7f because E is a
        // hexadecimal digit and would be read as part of the escape.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("executeBit");
        // Harmless name and content, so the permission bit alone has to cause the refusal. The
        // other rows leave the bit off and must be refused all the same.
        QTest::newRow("execute bit") << "doc/leggimi.txt" << QByteArray("testo") << true;
        // An ELF header of an x86-64 executable (type 2 at offset 16).
        QTest::newRow("program") << "doc/prog.bin"
                                 << QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x02\0\x3e\0", 20) << false;
        QTest::newRow("desktop entry") << "doc/apri.desktop" << QByteArray("[Desktop Entry]\nExec=sh\n") << false;
        QTest::newRow("python") << "doc/s.py" << QByteArray("print(1)\n") << false;
    }
    void executableFilesAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, executeBit);
        const QString path = writeFile(name, bytes);
        // Adds the owner's execute bit to the permissions the file already has, so it stays
        // readable.
        if (executeBit)
            QVERIFY(QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner));
        pgr::test::ScriptedResponder answers;
        pgr::test::UrlCatcher catcher;
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        stack.openContent({}, external(name, path));
        QVERIFY(catcher.urls.isEmpty());
        // The exact list means one refusal and no other message.
        QCOMPARE(answers.operations(), QStringList{"openUnsupportedContent"});
    }

    // The page finds no file of the book for an absolute asset or one that leads out
    // of the unit's folder: its "assetAbsolutePath" is empty. The bare "asset" names a
    // file outside the book, which is never opened.
    void assetsOutsideTheBookAreNotFound_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("name");
        // True gives the asset as an absolute path, false as a relative one that climbs out of the
        // unit's folder.
        QTest::addColumn<bool>("absolute");
        QTest::newRow("pdf item, absolute") << "pdf"
                                            << "fuori.pdf" << true;
        QTest::newRow("pdf item, up and out") << "pdf"
                                              << "fuori.pdf" << false;
        QTest::newRow("external pdf, absolute") << "external"
                                                << "fuori.pdf" << true;
        QTest::newRow("external pdf, up and out") << "external"
                                                  << "fuori.pdf" << false;
        QTest::newRow("external page, absolute") << "external"
                                                 << "fuori.html" << true;
        QTest::newRow("external page, up and out") << "external"
                                                   << "fuori.html" << false;
        QTest::newRow("other file, absolute") << "external"
                                              << "fuori.txt" << true;
        QTest::newRow("other file, up and out") << "external"
                                                << "fuori.txt" << false;
    }
    void assetsOutsideTheBookAreNotFound()
    {
        QFETCH(QString, type);
        QFETCH(QString, name);
        QFETCH(bool, absolute);
        // A file outside the book.
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        const QString file = outside.filePath(name);
        // The PDF rows need a real document, so that a window would open if the stack used the
        // path. The sample is first made inside the unit and then copied out. For the other rows,
        // opening a temporary QFile for writing is enough to leave an empty file behind.
        if (name.endsWith(".pdf"))
            QVERIFY(QFile::copy(m_fixture->copySamplePdf(0, "tmp/" + name), file));
        else
            QVERIFY(QFile(file).open(QIODevice::WriteOnly));
        // The relative form is computed from the unit's folder: from /a/book/unit, the file
        // /b/fuori.pdf becomes "../../../b/fuori.pdf".
        const QString asset = absolute ? file : QDir(m_fixture->unitFolder(0)).relativeFilePath(file);
        // Makes sure the relative rows really lead upwards; otherwise they would not exercise the
        // rule.
        QVERIFY(absolute || asset.startsWith("../"));
        // What the page builds for the item.
        const QString checked = pgr::UnitConfig(m_fixture->unit(0)).getAssetAbsolutePath(asset).first;
        // Establishes the starting point: the lookup yields no path although the file exists, and
        // that empty result goes into the map.
        QCOMPARE(checked, QString());
        pgr::test::ScriptedResponder answers;
        pgr::test::UrlCatcher catcher;
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        QSignalSpy missing(&stack, qOverload<QList<QString>, pgr::Unit>(&ContentStack::resource404NotFound));
        stack.openContent({}, {{"type", type}, {"pgrid", "fuori"}, {"asset", asset}, {"assetAbsolutePath", checked}});
        // No event loop runs here, so windows released with deleteLater() would still be children
        // of the stack. Delivering the deferred deletions first leaves those that would really
        // remain.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(stack.findChildren<ToolsViewWidget*>().isEmpty());
        QVERIFY(stack.findChildren<WebViewWidget*>().isEmpty());
        QCOMPARE(stack.stackedWidget()->count(), 0);
        QVERIFY(catcher.urls.isEmpty());
        // The asset is not reported through resource404NotFound, the signal that asks for a
        // missing file; the user just gets the "resourceNotFound" message.
        QCOMPARE(missing.count(), 0);
        QCOMPARE(answers.operations(), QStringList{"resourceNotFound"});
    }

    // A page without chapter, or a book of another format, leaves "assetAbsolutePath"
    // empty for an ordinary asset of the unit: it is asked for as missing, not refused.
    void anOrdinaryAssetWithoutPathIsAskedFor_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("asset");
        QTest::newRow("pdf item") << "pdf"
                                  << "doc/assente.pdf";
        QTest::newRow("external pdf") << "external"
                                      << "doc/assente.pdf";
        QTest::newRow("other file") << "external"
                                    << "doc/assente.docx";
    }
    // The path is as empty as in assetsOutsideTheBookAreNotFound(), but the asset stays within the
    // unit's folder, and the outcome is reversed: the signal is emitted and no message appears.
    void anOrdinaryAssetWithoutPathIsAskedFor()
    {
        QFETCH(QString, type);
        QFETCH(QString, asset);
        pgr::test::ScriptedResponder answers;
        pgr::test::UrlCatcher catcher;
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        QSignalSpy missing(&stack, qOverload<QList<QString>, pgr::Unit>(&ContentStack::resource404NotFound));
        stack.openContent({}, {{"type", type}, {"pgrid", "ord"}, {"asset", asset}, {"assetAbsolutePath", ""}});
        QCOMPARE(answers.operations(), QStringList{});
        QVERIFY(catcher.urls.isEmpty());
        QCOMPARE(missing.count(), 1);
        // With no absolute path to name, the signal carries the asset as the book writes it.
        QCOMPARE(missing.first().first().value<QList<QString>>(), QList<QString>{asset});
    }

    // Here the path did resolve but no file is there, so the signal names the absolute path, as it
    // does for a missing PDF.
    void missingOtherFilesAreReported()
    {
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        QSignalSpy missing(&stack, qOverload<QList<QString>, pgr::Unit>(&ContentStack::resource404NotFound));
        const QString path = m_fixture->unitFolder(0) + "/doc/assente.docx";
        stack.openContent({}, external("doc/assente.docx", path));
        QCOMPARE(missing.count(), 1);
        QCOMPARE(missing.first().first().value<QList<QString>>(), QList<QString>{path});
    }

    void internalAssetsStayInTheBookFolder()
    {
        pgr::test::ScriptedResponder answers;
        pgr::test::UrlCatcher catcher;
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        QSignalSpy missing(&stack, qOverload<QList<QString>, pgr::Unit>(&ContentStack::resource404NotFound));
        // The first ".." cancels "internalAssets" and the rest climb above the book. It is treated
        // like other assets that lead outside: a message, no URL and no request for the file.
        stack.openContent({}, external("internalAssets/../../../../etc/passwd", ""));
        QVERIFY(catcher.urls.isEmpty());
        QCOMPARE(missing.count(), 0);
        QCOMPARE(answers.operations(), QStringList{"resourceNotFound"});
        // Inside the book folder it is found.
        const QString inside =
            QDir::cleanPath(QDir(m_fixture->unitFolder(0) + "/..").absoluteFilePath("internalAssets/nota.txt"));
        // An "internalAssets/" name is resolved against the parent of the unit's folder, so the
        // file is made there and not in the unit. The path was cleaned of its ".." because it is
        // later compared as a URL.
        QDir().mkpath(QFileInfo(inside).absolutePath());
        QFile note(inside);
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.close();
        stack.openContent({}, external("internalAssets/nota.txt", ""));
        // The file opens although "assetAbsolutePath" was empty: for this prefix the stack finds
        // the path itself.
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(inside)});
    }

    void sheetsOpenInTheirWindowAndComeBack()
    {
        FakeSheetView::built = 0;
        SheetViewInterface::setFactory([](QWidget* parent) {
            ++FakeSheetView::built;
            return new FakeSheetView(parent);
        });
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        QSignalSpy loaded(&stack, &ContentStack::contentLoaded);
        // Each inner list becomes one pair of the window's contents, so two are expected there.
        // "disableSavePDF" is the string "true", which must reach handlePDFButton() as a true
        // value.
        const QVariantMap sheet{{"type", "sheet"}, {"pgrid", "sheet-1"}, {"disableSavePDF", "true"},
                                {"contents", QVariantList{QVariantList{"s1", "sheet"}, QVariantList{"s2", "sheet"}}}};
        stack.openContent({}, sheet);
        QCOMPARE(FakeSheetView::built, 1);
        QCOMPARE(loaded.count(), 1);
        auto* window = qobject_cast<FakeSheetView*>(stack.stackedWidget()->currentWidget());
        QVERIFY(window);
        QCOMPARE(window->contents.size(), 2);
        QVERIFY(window->pdfButtonHidden);
        QCOMPARE(window->openedUnit.getId(), m_fixture->unit(0).getId());
        // The stack keeps the whole content map on the window as a property. The steps below blank
        // it to rule out a match by that route.
        QCOMPARE(window->property("contentMap").toMap(), sheet);
        // The same sheet again (asked by another window's item): the same window shows it again.
        auto* other = new pgr::test::FakeWindow("other");
        // With another window current, the sheet's return has to change the current widget to
        // pass. The stacked widget takes ownership of the added window.
        stack.stackedWidget()->addWidget(other);
        stack.stackedWidget()->setCurrentWidget(other);
        QVariantMap again = sheet;
        again["pgrid"] = "sheet-1";
        stack.stackedWidget()->currentWidget()->setProperty("contentMap", QVariant());
        window->setProperty("contentMap", QVariant()); // found by its sheet pgrid, not by the lookup
        stack.openContent({}, again);
        // Three signs of reuse go together: no further window was built, the first one is current
        // again, and it was told once to show itself.
        QCOMPARE(FakeSheetView::built, 1);
        QCOMPARE(stack.stackedWidget()->currentWidget(), window);
        QCOMPARE(window->shownAgain, 1);
        // A repeat after a download rebuilds it; the old window saves before it goes.
        QPointer<FakeSheetView> old = window;
        // The third argument asks for a repeat, which replaces the window even though one with the
        // same pgrid exists.
        stack.openContent({}, again, true);
        QCOMPARE(FakeSheetView::built, 2);
        // The old window leaves the stacked widget at once, but its deletion is deferred, so the
        // QPointer becomes null only after the events are delivered below.
        QCOMPARE(stack.stackedWidget()->indexOf(old), -1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(old.isNull());
    }

    void qtiTestsStartAfresh()
    {
        FakeSheetView::built = 0;
        SheetViewInterface::setFactory([](QWidget* parent) {
            ++FakeSheetView::built;
            return new FakeSheetView(parent);
        });
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        const QVariantMap qti{{"type", "qti"}, {"pgrid", "qti-1"}};
        stack.openContent({}, qti);
        stack.stackedWidget()->currentWidget()->setProperty("contentMap", QVariant());
        // The same steps made a sheet reuse its window. A "qti" item gets a second window instead,
        // and the count of 1 shows that the first was taken out.
        stack.openContent({}, qti);
        QCOMPARE(FakeSheetView::built, 2);
        QCOMPARE(stack.stackedWidget()->count(), 1);
    }

    void aSheetOfAnUnknownUnitIsNotFound()
    {
        // A factory is installed so that the message can come only from the unknown unit, not from
        // the lack of a sheet window.
        SheetViewInterface::setFactory([](QWidget* parent) { return new FakeSheetView(parent); });
        pgr::test::ScriptedResponder answers;
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        stack.openContent({}, {{"type", "sheet"}, {"pgrid", "s"}, {"unitPgrid", "no-such-unit"}});
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().text, QStringLiteral("Risorsa non trovata.\nCi scusiamo per il disagio."));
        QCOMPARE(stack.stackedWidget()->count(), 0);
        // A unit of the selected book is used.
        stack.openContent({}, {{"type", "sheet"}, {"pgrid", "s"}, {"unitPgrid", m_fixture->unit(2).getPgrid()}});
        auto* window = qobject_cast<FakeSheetView*>(stack.stackedWidget()->currentWidget());
        QVERIFY(window);
        // The unit named in the map wins over the one the stack was set up with, which is unit 0.
        QCOMPARE(window->openedUnit.getId(), m_fixture->unit(2).getId());
    }

    // Each kind of sheet window has its own requests passed on: a sheet all of them, an
    // exercise popup no unit to open and no offer outside the program, an info popup no
    // automatic index and no offer outside the program.
    void sheetWindowsPassOnTheirOwnRequests_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("index");
        QTest::addColumn<bool>("unit");
        QTest::addColumn<bool>("offer");
        QTest::newRow("sheet") << "sheet" << true << true << true;
        QTest::newRow("exercise popup") << "exercise popup" << true << false << false;
        QTest::newRow("info popup") << "info popup" << false << true << false;
    }
    void sheetWindowsPassOnTheirOwnRequests()
    {
        QFETCH(QString, kind);
        QFETCH(bool, index);
        QFETCH(bool, unit);
        QFETCH(bool, offer);
        SheetViewInterface::setFactory([](QWidget* parent) { return new FakeSheetView(parent); });
        const QString path = m_fixture->unitFolder(0) + "/config.xml";
        // Kept for the guard below, which writes it back on any exit, including a failed check.
        // Later cases share this file, and an empty read must stop the case before the guard could
        // write it out.
        const QByteArray original = pgr::test::readFile(path);
        QVERIFY(!original.isEmpty());
        // The unit's own configuration comes back when the case ends.
        const auto restore = qScopeGuard([&] { pgr::test::writeFile(path, original); });
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        if (kind == "sheet") {
            stack.openContent({}, {{"type", "sheet"}, {"pgrid", "s"}});
        } else if (kind == "exercise popup") {
            // The first item of the first page of the first unit, a link to two sheets.
            QByteArray changed = original;
            // Starts at "<links>" so that a "<page " earlier in the file is not taken. If either
            // text is missing the result is -1, which the check below rejects.
            const qsizetype page = changed.indexOf("<page ", changed.indexOf("<links>"));
            // Points just past the end of the page's opening tag: a tag whose '>' is at 52 gives
            // 53. The new link thus becomes the page's first child, which is what item 0 refers
            // to. A missing '>' gives 0 and fails the check.
            const qsizetype inside = changed.indexOf('>', page) + 1;
            QVERIFY(page > 0 && inside > page);
            changed.insert(inside, "<link pgrid=\"popup-link\" x=\"10\" y=\"10\"><sheet pgrid=\"popup-1\">a</sheet>"
                                   "<sheet pgrid=\"popup-2\">b</sheet></link>");
            QVERIFY(pgr::test::writeFile(path, changed));
            // The popup is addressed by position and not by pgrid, so the changed configuration
            // must be on disk before this call.
            stack.openContent({}, {{"type", "openpopup"}, {"u", 0}, {"p", 0}, {"item", 0}, {"subitem", 1}});
        } else {
            stack.infopopupAction(InfoPopup(), 0, 0);
        }
        // Searches all children because a popup need not be the stacked widget's current window.
        // Each of the three kinds must create exactly one.
        const QList<FakeSheetView*> windows = stack.findChildren<FakeSheetView*>();
        QCOMPARE(windows.size(), 1);
        FakeSheetView* window = windows.first();
        // Attached after the window has opened, so that the counts cover just the signals emitted
        // below.
        QSignalSpy indexes(&stack, &ContentStack::automaticIndexActionRequested);
        QSignalSpy units(&stack, &ContentStack::requestOpenUnit);
        QSignalSpy missing(&stack, qOverload<QList<QString>, pgr::Unit>(&ContentStack::resource404NotFound));
        QSignalSpy notFound(&stack, &ContentStack::resourceNotFound);
        Q_EMIT window->automaticIndexRequest(QStringLiteral("audio"), QStringLiteral("AUDIO"));
        Q_EMIT window->openPageContentReady(m_fixture->unit(1).getId(), 3);
        Q_EMIT window->setupExternal(QUrl(QStringLiteral("https://www.example.org/scheda")), QStringLiteral("browser"));
        QCOMPARE(indexes.count(), index ? 1 : 0);
        QCOMPARE(units.count(), unit ? 1 : 0);
        // The offer is recorded per window and read back with the window as key; for kinds without
        // one the map must be empty.
        QCOMPARE(stack.externalOffer(window).isEmpty(), !offer);
        // Every kind reports what it cannot find.
        Q_EMIT window->resource404NotFound({QStringLiteral("base")}, m_fixture->unit(0));
        Q_EMIT window->sheetNotFoundError(QStringLiteral("scheda.xml"));
        QCOMPARE(missing.count(), 1);
        // The window's sheetNotFoundError arrives as the stack's resourceNotFound, a different
        // signal from the one that names missing files.
        QCOMPARE(notFound.count(), 1);
    }

    void sheetsWithoutTheirFolderAreTold()
    {
        pgr::test::ScriptedResponder answers;
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        // No factory is set at this point, so no sheet window can be built and the message names
        // the content's type.
        stack.openContent({}, {{"type", "sheet"}, {"pgrid", "s"}});
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().text,
                 QStringLiteral("Questa feature (sheet) non è ancora stata implementata.\nCi scusiamo per il disagio."));
    }

    void copiesGoToAPrivateFolder()
    {
        ContentStack stack;
        QTemporaryDir source;
        QDir(source.path()).mkpath("b/c");
        QFile one(source.filePath("b/c/uno.txt"));
        QVERIFY(one.open(QIODevice::WriteOnly));
        one.write("1");
        // Closing writes out the buffered byte, so the copy made below finds the complete file.
        one.close();
        // The user's own folder, where no other account can make the name first.
        const QDir copies(pgr::privateTempRootPath(QStringLiteral("PagoraX")));
        // A folder is copied with its subfolders under its own name; the trailing slash must not
        // lose the "b".
        const QString folderCopy = stack.copyFile(source.filePath("b") + "/");
        QCOMPARE(folderCopy, copies.filePath("b"));
        QVERIFY(QFile::exists(folderCopy + "/c/uno.txt"));
        const QFileDevice::Permissions permissions = QFile::permissions(copies.absolutePath());
        QCOMPARE(permissions & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
                                | QFileDevice::ExeOther | QFileDevice::ExeGroup),
                 QFileDevice::Permissions());
        // With false as second argument a single file is copied. It lands directly in the private
        // folder under its bare name, without "b/c".
        const QString fileCopy = stack.copyFile(source.filePath("b/c/uno.txt"), false);
        QCOMPARE(fileCopy, copies.filePath("uno.txt"));
        // A second copy keeps the first.
        QVERIFY(one.open(QIODevice::WriteOnly));
        one.write("2");
        one.close();
        // The source now holds "2", yet the call returns the same path and the copy still reads
        // "1": an existing copy is returned and not overwritten.
        QCOMPARE(stack.copyFile(source.filePath("b/c/uno.txt"), false), fileCopy);
        QFile copied(fileCopy);
        QVERIFY(copied.open(QIODevice::ReadOnly));
        QCOMPARE(copied.readAll(), QByteArray("1"));
    }
};

// Supplies main() with the application object that widgets need. The .moc include has to follow
// because classes with Q_OBJECT are defined in a .cpp file.
QTEST_MAIN(TestDocumentOpeners)
#include "tst_documentopeners.moc"
