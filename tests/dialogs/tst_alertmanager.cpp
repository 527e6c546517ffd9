/*
 * Exercises AlertManager's message boxes through Qt Test, in two ways. With a ScriptedResponder
 * alive, answers are queued before the call, no real box is expected on screen, and the recorded
 * requests are compared with a table or literal values. Without one, the real QMessageBox opens
 * and blocks the caller, so a zero-delay timer armed beforehand inspects it and closes it from
 * inside its event loop. The two ways must not overlap, which is why responders are locals that
 * end with their scope. The main function sets the screen scale before the application object
 * exists, and the expected icon sizes follow from it.
 */
#include "dialogs/alertmanager.h"
#include "dialogs/librarymessagebox.h"
#include "foundation/userstrings.h"
#include "guards/printpage.h"
#include "library/apiclient.h"
#include "library/librarymessages.h"
#include "tests/support/hostiletext.h"
#include "tests/support/screencheck.h"
#include "tests/support/scriptedresponder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>

#include <functional>

namespace {

// Stands in for the API client so that a test can switch the connection on and off. The override
// reads the public field at each call, so a change shows at the next query. It starts offline.
class SwitchableClient : public ApiClient
{
    Q_OBJECT
public:
    bool isOnline = false;
    bool online() const override { return isOnline; }
};

using Call = std::function<bool()>;
// A call that shows the given text.
using TextCall = std::function<void(const QString&)>;

// A call of one operation; the notices answer true.
template <class F> Call alertCall(F f)
{
    // The callable is captured by copy, so the returned Call stays usable after the table function
    // that built it has ended.
    return [f] {
        // The branch is picked at compile time, because a void result could not be returned as
        // bool. Only an exact bool result is passed on; with any other return type the call runs
        // and true is reported.
        if constexpr (std::is_same_v<decltype(f()), bool>) {
            return f();
        } else {
            f();
            return true;
        }
    };
}

// The message boxes on screen (the non-blocking ones).
QList<QMessageBox*> alertOpenBoxes()
{
    // Qt also lists hidden top-level widgets, so a box that is closed but not yet deleted has to
    // be left out by its visibility.
    QList<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            boxes.append(box);
    }
    return boxes;
}

} // namespace

// Lets the test tables store these types in a QVariant, as addColumn and QFETCH need. The macro
// specialises a Qt template, so it has to stand outside the namespace above.
Q_DECLARE_METATYPE(Call)
Q_DECLARE_METATYPE(TextCall)

// Runs at scale 1 and, with PGR_TEST_SCALE=2, on a high-density screen.
class TestAlertManager : public QObject
{
    Q_OBJECT

    bool m_hidpi = false;

private Q_SLOTS:
    // Qt Test runs this once before the other tests. Only the presence of the variable counts
    // here, not its value, and the doubled icon sizes expected below fit a scale of 2.
    void initTestCase() { m_hidpi = qEnvironmentVariableIsSet("PGR_TEST_SCALE"); }

    // Qt Test runs this before operations() and then runs that test once per row. Values are
    // streamed in the order of the columns, so a new column needs a value at the same place in
    // every row. The real-box test further down reuses the table.
    void operations_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("yesLabel"); // empty: a notice with Qt's OK
        QTest::addColumn<QString>("noLabel");  // empty: Qt's own label
        QTest::addColumn<bool>("icon2x");

        const QString given = QStringLiteral("Testo <b>dato</b>");
        const QString si = QStringLiteral("Si");
        const QString procedi = QStringLiteral("Procedi");
        const QString annulla = QStringLiteral("Annulla");
        const int rich = Qt::RichText;
        const int autoText = Qt::AutoText;
        const QString none;
        // One name serves both as the row's tag and as its first column. The test compares that
        // column with the operation recorded in the request, so the name must be spelled exactly
        // as AlertManager reports it.
        auto row = [](const char* name) -> QTestData& { return QTest::newRow(name) << QString::fromLatin1(name); };
        // A Call takes no arguments, so operations that need a text are wrapped in a lambda that
        // carries it. The tags inside the text show that it reaches the request unchanged.
        row("askConfirmationToProceed") << alertCall([given] { return AlertManager::askConfirmationToProceed(given); })
                                        << given << rich << procedi << annulla << true;
        row("askForUpdateResource") << alertCall(&AlertManager::askForUpdateResource)
                                    << UserStrings::ASK_FOR_UPDATE_RESOURCE_MESSAGE << rich << procedi << annulla
                                    << true;
        row("askToRestartApplication") << alertCall(&AlertManager::askToRestartApplication)
                                       << UserStrings::RESTART_MESSAGE << rich << procedi << annulla << true;
        row("askYesOrNoQuestion") << alertCall([given] { return AlertManager::askYesOrNoQuestion(given); }) << given
                                  << autoText << si << none << true;
        row("askForDownload") << alertCall(&AlertManager::askForDownload) << UserStrings::ASK_FOR_DOWNLOAD_MESSAGE
                              << autoText << si << none << true;
        row("showBookFormatChangeMessage")
            << alertCall(&AlertManager::showBookFormatChangeMessage) << UserStrings::BOOK_FORMAT_CHANGED_MESSAGE
            << autoText << si << none << true;
        row("showCustomError") << alertCall([given] { AlertManager::showCustomError(given); }) << given << autoText
                               << none << none << true;
        row("networkIsDownMessage") << alertCall(&AlertManager::networkIsDownMessage)
                                    << UserStrings::OPERATION_OFFLINE_MESSAGE << autoText << none << none << true;
        // The last value is false here and in the next row: these two boxes are expected to keep
        // the 72 pixel icon even on a high-density screen.
        row("contentCantBeOpen") << alertCall(&AlertManager::contentCantBeOpen)
                                 << UserStrings::CONTENT_CANT_BE_OPENED_MESSAGE << rich << none << none << false;
        row("openUnsupportedContent") << alertCall(&AlertManager::openUnsupportedContent)
                                      << UserStrings::UNSUPPORTED_CONTENT_MESSAGE << rich << none << none << false;
        row("resourceIsReadOnly") << alertCall(&AlertManager::resourceIsReadOnly)
                                  << UserStrings::READ_ONLY_RESOURCE_MESSAGE << autoText << none << none << true;
        row("resourceNotFound") << alertCall(&AlertManager::resourceNotFound) << UserStrings::RESOURCE_NOT_FOUND_MESSAGE
                                << autoText << none << none << true;
        row("showWaitMessage") << alertCall(&AlertManager::showWaitMessage)
                               << UserStrings::RESOURCE_STILL_DOWNLOADING_MESSAGE << autoText << none << none << true;
        row("showFlashEOLResourceError") << alertCall(&AlertManager::showFlashEOLResourceError)
                                         << UserStrings::FLASH_EOL_RESOURCE_ERROR_MESSAGE << autoText << none << none
                                         << true;
        row("showVersionUnsupportedByAppMessage")
            << alertCall(&AlertManager::showVersionUnsupportedByAppMessage)
            << UserStrings::UNSUPPORTED_VERSION_BY_APP_MESSAGE << autoText << none << none << true;
    }

    // Each operation asks one box as the table says; a question is true only for
    // its Yes button, and Escape, Enter (No is the default) and No answer false.
    void operations()
    {
        QFETCH(QString, operation);
        QFETCH(Call, call);
        QFETCH(QString, text);
        QFETCH(int, format);
        QFETCH(QString, yesLabel);
        QFETCH(QString, noLabel);
        QFETCH(bool, icon2x);
        // The Yes label doubles as the mark of a question, so a question row can't leave it empty.
        const bool question = !yesLabel.isEmpty();

        pgr::test::ScriptedResponder answers;
        // The answer has to be queued before the call, since the call doesn't return until it has
        // one.
        answers.answerNext(question ? QMessageBox::Yes : QMessageBox::Ok);
        // True means Yes for a question; for a notice it comes from alertCall and shows only that
        // the call returned.
        QVERIFY(call());
        QCOMPARE(answers.boxes.size(), 1);
        // Kept as a copy, because the later calls add to the recorded list and could move its
        // elements.
        const MessageBoxRequest box = answers.boxes.first();
        QCOMPARE(box.operation, operation);
        QCOMPARE(box.text, text);
        QCOMPARE(int(box.format), format);
        QVERIFY(box.modal);
        QVERIFY(box.parent == nullptr);
        QCOMPARE(box.iconPath, QStringLiteral(":/images/pagora_icon_72x72.png"));
        QCOMPARE(box.icon2x, icon2x);
        const QPixmap icon = box.loadIcon();
        // On a doubled screen a box with the large icon gives 72 * 2 = 144 pixels a side; in the
        // other cases the side stays 72.
        const int side = m_hidpi && icon2x ? 144 : 72;
        QCOMPARE(icon.size(), QSize(side, side));
        if (!question) {
            // A notice names no buttons at all, and Qt then adds its own OK.
            QCOMPARE(box.buttons, QMessageBox::NoButton);
            QVERIFY(box.labels.isEmpty());
            // Escape presses OK: the call ends all the same.
            answers.answerNext(QMessageBox::NoButton);
            QVERIFY(call());
            return;
        }
        QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.defaultButton, QMessageBox::No);
        QCOMPARE(box.labels.value(QMessageBox::Yes), yesLabel);
        QCOMPARE(box.labels.value(QMessageBox::No), noLabel);
        // value() gives an empty string both for a missing label and for an empty one, so this
        // check tells them apart: without a label of its own, No must have no entry, which leaves
        // Qt's text in place.
        QCOMPARE(box.labels.contains(QMessageBox::No), !noLabel.isEmpty());

        answers.answerNext(QMessageBox::No);
        QVERIFY(!call());
        answers.answerNext(QMessageBox::NoButton); // Escape
        QVERIFY(!call());
        QVERIFY(!call()); // beyond the script: the default button, as Enter
        // Four calls, four boxes: Yes, No, Escape and the unscripted one. None of them was skipped
        // or asked twice.
        QCOMPARE(answers.boxes.size(), 4);
    }

    // The real box of every operation shows the program's own text as it is, its
    // markup (line breaks, a link) included.
    void realBoxesShowTheirTexts_data() { operations_data(); }
    // No responder is alive here, so the real box opens. Only three columns of the shared table
    // are fetched; the others are left unused.
    void realBoxesShowTheirTexts()
    {
        QFETCH(Call, call);
        QFETCH(QString, text);
        QFETCH(int, format);
        QString shown;
        // No text format has this value, so the comparison fails if the timer never met a box.
        int shownFormat = -1;
        // Armed before the call, because the call blocks in the box's own event loop. That loop
        // runs the timer once the box is up.
        QTimer::singleShot(0, this, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = box->text();
                shownFormat = box->textFormat();
                // Without this key the box would stay open and call() would never return.
                QTest::keyClick(box, Qt::Key_Escape);
            }
        });
        call();
        QCOMPARE(shown, text);
        QCOMPARE(shownFormat, format);
    }

    // A box's text may carry words from outside the program (a server's answer, a
    // book's or a package's name): whatever the box's format, what their markup
    // names is never read, neither a picture outside nor an endless device, and
    // the words show.
    void realBoxesReadNothingTheirTextNames_data()
    {
        QTest::addColumn<TextCall>("call");
        QTest::addColumn<QString>("html");
        // Each way of showing a text is paired below with each refused template, so a new entry in
        // this list is tested against all of them. Row tags join the two names, as in "error, "
        // followed by the template's name.
        const QList<QPair<QString, TextCall>> calls{
            {QStringLiteral("error"), [](const QString& text) { AlertManager::showCustomError(text); }},
            {QStringLiteral("question"), [](const QString& text) { AlertManager::askYesOrNoQuestion(text); }},
            {QStringLiteral("confirmation"),
             [](const QString& text) { AlertManager::askConfirmationToProceed(text); }},
            {QStringLiteral("own rich box"),
             [](const QString& text) {
                 // Starts from the common request and then forces rich text, to cover a caller
                 // that sets the format itself and goes straight to showBox.
                 MessageBoxRequest box = AlertManager::request(QStringLiteral("ownBox"), text);
                 box.format = Qt::RichText;
                 AlertManager::showBox(box);
             }},
        };
        for (const auto& [callName, call] : calls) {
            for (const auto& [name, html] : pgr::test::HostilePictures::refusedTemplates())
                QTest::newRow(qPrintable(callName + QStringLiteral(", ") + name)) << call << html;
        }
    }
    void realBoxesReadNothingTheirTextNames()
    {
        QFETCH(TextCall, call);
        QFETCH(QString, html);
        const pgr::test::HostilePictures pictures;
        // The table can hold only templates, since the pictures they are to name belong to this
        // one run.
        html = pictures.named(html);
        // Has to exist before the box opens, so that reads made while the text is set or laid out
        // are caught too.
        pgr::test::OutsideWatch watch(pictures);
        QString shown;
        // Starts at a count that can't occur: if no box appeared, the comparison with 0 fails
        // instead of passing by default.
        int red = -1;
        QTimer::singleShot(0, this, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = box->text();
                // Grabbing the box makes it lay out and paint its contents, so a picture that was
                // loaded would show up in the pixels. It must come before the key that closes the
                // box.
                red = pgr::test::redPixels(box->grab().toImage());
                QTest::keyClick(box, Qt::Key_Escape);
            }
        });
        call(html);
        QCOMPARE(red, 0);
        // What the box shows names nothing a view would read (its words may name anything).
        const QStringList outside = pgr::test::namedOutside(shown, QString());
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QLatin1Char(','))));
        // Guards against passing by dropping the whole text: the word must survive once the markup
        // is turned into plain text.
        QVERIFY(QTextDocumentFragment::fromHtml(shown).toPlainText().contains(QLatin1String("testo")));
        QTRY_VERIFY(alertOpenBoxes().isEmpty());
        // Asked last, after the box has gone, so that the whole life of the box is covered.
        const QStringList read = watch.reads();
        QVERIFY2(read.isEmpty(), qPrintable(read.join(QLatin1Char(','))));
    }

    // The real box: found as the active modal widget and answered by its buttons
    // and keys, with the labels, the default and the icon the table asks for.
    void realQuestionBox_data()
    {
        QTest::addColumn<int>("key"); // 0: click "Si"
        QTest::addColumn<bool>("expected");
        QTest::newRow("Si") << 0 << true;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
        // Return presses the default button, which is No, hence false.
        QTest::newRow("Enter") << int(Qt::Key_Return) << false;
    }
    void realQuestionBox()
    {
        QFETCH(int, key);
        QFETCH(bool, expected);
        // A responder left over from another test would take the question, and the real box would
        // never open.
        QVERIFY(DialogResponder::current() == nullptr);
        // A failed check inside the lambda returns only from the lambda, and one that never ran
        // reports nothing. This flag lets the test itself confirm that the box was found.
        bool seen = false;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            seen = true;
            QCOMPARE(box->text(), QStringLiteral("Vuoi continuare?"));
            QCOMPARE(box->textFormat(), Qt::AutoText);
            QVERIFY(box->parentWidget() == nullptr);
            QCOMPARE(box->button(QMessageBox::Yes)->text(), QStringLiteral("Si"));
            QVERIFY(box->button(QMessageBox::No));
            QVERIFY(box->defaultButton() == box->button(QMessageBox::No));
            const int side = m_hidpi ? 144 : 72;
            QCOMPARE(box->iconPixmap().size(), QSize(side, side));
            if (key == 0)
                QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
            else
                QTest::keyClick(box, Qt::Key(key));
        });
        // Blocks until the lambda above has clicked or typed; the result reflects the button that
        // this pressed.
        const bool answer = AlertManager::askYesOrNoQuestion(QStringLiteral("Vuoi continuare?"));
        QVERIFY(seen);
        QCOMPARE(answer, expected);
        // Retries while running the event loop, which gives the box time to disappear.
        QTRY_VERIFY(alertOpenBoxes().isEmpty());
    }

    // The text has no tags, so automatic detection would treat it as plain. The format must
    // therefore have been set to rich explicitly, whatever the text contains.
    void realConfirmationIsRichText()
    {
        QString shown;
        Qt::TextFormat format = Qt::PlainText;
        QString no;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            // The labels and the format are copied out before the click, because the click ends
            // the box.
            shown = box->button(QMessageBox::Yes)->text();
            no = box->button(QMessageBox::No)->text();
            format = box->textFormat();
            box->button(QMessageBox::Yes)->click();
        });
        QVERIFY(AlertManager::askConfirmationToProceed(QStringLiteral("Senza tag")));
        QCOMPARE(shown, QStringLiteral("Procedi"));
        QCOMPARE(no, QStringLiteral("Annulla"));
        QCOMPARE(format, Qt::RichText);
    }

    // The sync notice returns at once, stays on top, stacks with a second one and
    // is gone once closed by its button or by Escape.
    void waitingForSyncDoesNotBlock()
    {
        // No timer is needed: the calls return while their boxes are still open, so both can be
        // found on screen afterwards.
        AlertManager::appIsWaitingForSync();
        AlertManager::appIsWaitingForSync();
        const QList<QMessageBox*> boxes = alertOpenBoxes();
        QCOMPARE(boxes.size(), 2);
        // The guarded pointers turn null when their boxes are deleted. The test can thus require
        // that the boxes are destroyed and not just hidden, without touching a dead pointer.
        QPointer<QMessageBox> first = boxes.at(0);
        QPointer<QMessageBox> second = boxes.at(1);
        for (QMessageBox* box : boxes) {
            QCOMPARE(box->text(), UserStrings::APP_IS_WAITING_FOR_SYNC);
            // Masking with the flag leaves only that bit, so the other window flags don't matter.
            QCOMPARE(box->windowFlags() & Qt::WindowStaysOnTopHint, Qt::WindowStaysOnTopHint);
        }
        first->button(QMessageBox::Ok)->click();
        QTest::keyClick(second, Qt::Key_Escape);
        // Spins the event loop while waiting, so that a deletion put off until the loop runs can
        // take place.
        QTRY_VERIFY(!first && !second);
    }

    void waitingSyncOrOnline_data()
    {
        QTest::addColumn<int>("client"); // 0 none, 1 offline, 2 online
        QTest::addColumn<QString>("operation");
        QTest::newRow("no client") << 0 << QStringLiteral("networkIsDownMessage");
        QTest::newRow("offline") << 1 << QStringLiteral("networkIsDownMessage");
        QTest::newRow("online") << 2 << QStringLiteral("appIsWaitingForSync");
    }
    void waitingSyncOrOnline()
    {
        QFETCH(int, client);
        QFETCH(QString, operation);
        // The client is never passed to AlertManager; its existence alone must be enough for it to
        // be found. With value 0 the pointer stays null and the call has no client to ask, which
        // must count as offline.
        std::unique_ptr<SwitchableClient> api;
        if (client > 0) {
            api = std::make_unique<SwitchableClient>();
            api->isOnline = client == 2;
        }
        pgr::test::ScriptedResponder answers;
        AlertManager::waitingSyncOrOnline();
        QCOMPARE(answers.operations(), QStringList{operation});
        // The offline notice blocks its caller and the sync notice doesn't, so the modal flag has
        // to follow the operation.
        QCOMPARE(answers.boxes.first().modal, operation == QLatin1String("networkIsDownMessage"));
        // Asked at the moment of the call.
        if (api) {
            // Flipping the same client must change the next notice: the offline row first records
            // networkIsDownMessage, then appIsWaitingForSync. An answer remembered from the first
            // call would fail here.
            api->isOnline = !api->isOnline;
            AlertManager::waitingSyncOrOnline();
            QVERIFY(answers.operations().last() != operation);
        }
        // Both notices went to the responder, including the non-blocking one, so nothing may be
        // left on screen.
        QVERIFY(alertOpenBoxes().isEmpty());
    }

    // A screen's own box: a button it does not have counts as Escape, which on a
    // question presses No.
    void ownBox()
    {
        // The same request is shown three times. Escape gives No, a scripted Yes gives Yes, and
        // Ok, which is not among its buttons, logs a warning and falls back to No.
        MessageBoxRequest request = AlertManager::request(QStringLiteral("deleteClip"), QStringLiteral("Cancello?"));
        request.buttons = QMessageBox::Yes | QMessageBox::No;
        request.defaultButton = QMessageBox::No;
        request.labels.insert(QMessageBox::Yes, QStringLiteral("Si"));
        request.styleSheet = QStringLiteral("color:#000000;");
        pgr::test::ScriptedResponder answers;
        answers.answerNext(QMessageBox::NoButton);
        QCOMPARE(AlertManager::showBox(request), QMessageBox::No);
        answers.answerNext(QMessageBox::Yes);
        QCOMPARE(AlertManager::showBox(request), QMessageBox::Yes);
        // Must be set before the call that logs. It also makes the warning compulsory, as Qt Test
        // fails a test whose expected message never arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is not a button of the box")));
        answers.answerNext(QMessageBox::Ok);
        QCOMPARE(AlertManager::showBox(request), QMessageBox::No);
    }

    // A box that names its escape button: Escape and the close button press that one,
    // on the scripted box and on the real one.
    void ownEscapeButton()
    {
        // Yes is named as the escape button although the box also has a No, so the result shows
        // that the explicit choice wins over the usual one.
        MessageBoxRequest request = AlertManager::request(QStringLiteral("choice"), QStringLiteral("Quale?"));
        request.buttons = QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No;
        request.escapeButton = QMessageBox::Yes;
        {
            // The inner block ends the responder's life, which the real box below depends on.
            pgr::test::ScriptedResponder answers;
            answers.answerNext(QMessageBox::NoButton);
            QCOMPARE(AlertManager::showBox(request), QMessageBox::Yes);
            answers.answerNext(QMessageBox::No);
            QCOMPARE(AlertManager::showBox(request), QMessageBox::No);
        }
        QVERIFY(DialogResponder::current() == nullptr);
        bool seen = false;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            seen = true;
            // Checks the box's own setting before the key is sent, so a wrong setup is told apart
            // from a wrong answer.
            QVERIFY(box->escapeButton() == box->button(QMessageBox::Yes));
            QTest::keyClick(box, Qt::Key_Escape);
        });
        QCOMPARE(AlertManager::showBox(request), QMessageBox::Yes);
        QVERIFY(seen);
        QTRY_VERIFY(alertOpenBoxes().isEmpty());
    }

    // The library's messages open the shared error box.
    void libraryMessages()
    {
        // Connects the library's message hook to the dialogs; the text passed to show() must then
        // arrive unchanged in a showCustomError box.
        installLibraryMessageBox();
        pgr::test::ScriptedResponder answers;
        LibraryMessages::show(QStringLiteral("Spazio esaurito"));
        QCOMPARE(answers.operations(), QStringList{QStringLiteral("showCustomError")});
        QCOMPARE(answers.boxes.first().text, QStringLiteral("Spazio esaurito"));
        // The handler outlives this test unless it is cleared, and would then take messages raised
        // by later ones.
        LibraryMessages::setHandler({});
    }

    // Printing without printers says so in the shared box.
    void noPrinterMessage()
    {
        // With a printer present the call would go on to a print dialog, which the responder
        // doesn't answer, so the test is skipped.
        if (!QPrinterInfo::availablePrinterNames().isEmpty())
            QSKIP("this machine has printers; the print dialog cannot be driven here");
        installPrinterMessageBox();
        pgr::test::ScriptedResponder answers;
        QLabel page(QStringLiteral("a page"));
        printPage(&page);
        QCOMPARE(answers.operations(), QStringList{QStringLiteral("printersNotFound")});
        QCOMPARE(answers.boxes.first().text, UserStrings::PRINTERS_NOT_FOUND_MESSAGE);
        QCOMPARE(answers.boxes.first().iconPath, AlertManager::iconPath);
        // Clears the installed notice, so that it doesn't stay in place after this test.
        setPrinterNotice({});
    }
};

int main(int argc, char** argv)
{
    // Qt reads the scale factor while the application object is being built, so it has to be set
    // before that; later it would have no effect.
    if (qEnvironmentVariableIsSet("PGR_TEST_SCALE"))
        qputenv("QT_SCALE_FACTOR", qgetenv("PGR_TEST_SCALE"));
    QApplication app(argc, argv);
    TestAlertManager test;
    // The result is the number of failed tests, so the process exits with 0 only when none failed.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_alertmanager.moc"
