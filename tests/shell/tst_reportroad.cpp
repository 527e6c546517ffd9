// The problem report in the real program: runPagora() runs in a child process of
// this test on a private data root with the sample book in "Local", signed in
// against the REST stand-in of this process. On the reading screen the left bar's
// report button opens the form over the whole window, with the picture of the page
// taken in the temporary folder; the form's messages, a report sent with both
// attachments, a report the service refuses, and the report asked for offline.

#include "account/apiv5manager.h"
#include "account/session.h"
#include "analytics/errorreporting.h"
#include "catalog/unit.h"
#include "catalog/user.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "panels/leftbarwidget.h"
#include "reader/masterwidget.h"
#include "shell/mainwindow.h"
#include "shell/startup.h"
#include "tests/shell/programchild.h"
#include "tests/shell/readingroad.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/screencheck.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/standinapi.h"
#include "tests/support/testsupport.h"

#include <QCheckBox>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

using pgr::test::ChildRoot;
using pgr::test::ChildRun;
using pgr::test::SampleBookFacts;

namespace {

// The session id that initTestCase() signs in with inside the child. The parent then searches the
// report bodies, the attachment bodies and the child's log for it. Both sides run the same
// executable, so one constant serves both, and it has to be distinctive enough not to turn up in
// those texts by chance.
const QString kReportRoadToken = QStringLiteral("T-reportroad-51ab-secret");

// The mean difference of two pictures' grey levels, at a common small size.
double pictureDifference(const QImage& a, const QImage& b)
{
    // scaled() ignores the aspect ratio by default, so both pictures become exactly 64 by 48
    // whatever their sizes were, and the loops can compare the same x and y in both. Equal
    // pictures give 0, black against white gives 255; a difference of 10 levels in a quarter of
    // the pixels gives 2.5.
    const QImage small1 = a.scaled(64, 48).convertToFormat(QImage::Format_Grayscale8);
    const QImage small2 = b.scaled(64, 48).convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x)
            sum += qAbs(int(small1.constScanLine(y)[x]) - int(small2.constScanLine(y)[x]));
    }
    return sum / (64 * 48);
}

// The steps run in the child on one window, and Qt Test calls them in the order they are declared.
// They lean on each other: formOverTheReadingScreen() leaves the form open, the next two steps use
// that same form, and sending it closes it, so refusedReport() opens a new one. A step that is
// moved or removed takes away the state its followers start from.
class ReportRoadSteps : public QObject
{
    Q_OBJECT

public:
    ReportRoadSteps(MainWindow& window, pgr::test::ScriptedResponder& answers) : m_window(window), m_answers(answers) {}

private:
    // Both references belong to the caller and must outlive this object; the steps own neither the
    // window nor the responder.
    MainWindow& m_window;
    pgr::test::ScriptedResponder& m_answers;

    MasterWidget* reading() const { return pgr::test::readingScreen(m_window); }
    // Looked up again at each call instead of being kept. Gives null when there is no reading
    // screen or its left bar has no child of that name, which is why openForm() checks the pointer
    // before it clicks.
    QPushButton* reportButton() const
    {
        return reading() ? reading()->leftBar()->findChild<QPushButton*>(QStringLiteral("reportButton")) : nullptr;
    }
    // Null once the window has no report form, because qobject_cast passes a null through. The
    // steps use this to wait for the form to go after a report was sent.
    ErrorReporting* form() const { return qobject_cast<ErrorReporting*>(m_window.reportForm()); }
    // Lists the pictures on disk, not the form's own idea of them, so the steps can tell that a
    // form takes one picture, that a second press adds none and that the file goes with the form.
    QStringList screenshots() const
    {
        return pgr::ResourceManager().getTmpDir().entryList({QStringLiteral("ErrorReportingScreenshot_*.jpg")});
    }
    // Presses the report button as a user would and waits for the form. A QVERIFY that fails in
    // here leaves this helper only, not the step that called it, so a caller must look at
    // QTest::currentTestFailed() before it touches form().
    void openForm()
    {
        // The product site's ping is not the stand-in's: the program is told it is online.
        Globals::apiManager->setOnline(true);
        QPushButton* button = reportButton();
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        // Looked at before the wait for the form: if the press brought up a message box instead,
        // the step fails at once and prints the box's operation instead of running into a timeout.
        QVERIFY2(m_answers.boxes.isEmpty(), qPrintable(m_answers.operations().join(QLatin1Char(' '))));
        QTRY_VERIFY(form() && form()->isVisible());
    }
    // The last box's text, and forgets the boxes.
    QString takeBox()
    {
        // With no box the result is an empty string, so the caller's comparison fails with a
        // readable difference instead of reading the last entry of an empty list. The clearing
        // matters too: the next step waits for the list to become non-empty, and an old box would
        // end that wait at once.
        const QString text = m_answers.boxes.isEmpty() ? QString() : m_answers.boxes.last().text;
        m_answers.boxes.clear();
        return text;
    }

private Q_SLOTS:
    // Builds the signed-in state by hand, without a sign-in request: the token goes into the
    // session and the user's name into app_state, both before userIsLoggedIn() is asked. The
    // user's record follows, and last the sample unit is opened, which gives the later steps a
    // reading screen.
    void initTestCase()
    {
        m_window.resize(1280, 800);
        Globals::apiManager->session()->setID(kReportRoadToken);
        QFile state(pgr::ResourceManager().getPagoraWorkingDir().absoluteFilePath(QStringLiteral("app_state")));
        QVERIFY(state.open(QIODevice::WriteOnly | QIODevice::Truncate));
        state.write("studente@example.org");
        state.close();
        QVERIFY(Globals::apiManager->userIsLoggedIn());
        // The user's row, as a sign-in leaves it (the left bar's report button shows).
        pgr::User user = pgr::User().findById(1);
        user.setUserName(QStringLiteral("studente@example.org"));
        user.setCredentialUserName(QStringLiteral("studente@example.org"));
        user.setUserRole(QStringLiteral("student"));
        QVERIFY(user.save());
        const pgr::Unit unit = pgr::test::sampleFirstUnit();
        QVERIFY(unit.getId() > 0);
        pgr::test::openUnitFromShelf(m_window, SampleBookFacts::isbn(), unit.getId());
    }

    void formOverTheReadingScreen()
    {
        // Taken before the form opens. It is the reference for two comparisons below: the
        // screenshot file must resemble it, and the window under the form must be a darkened copy
        // of it.
        const QImage page = m_window.grab().toImage();
        openForm();
        if (QTest::currentTestFailed())
            return;
        ErrorReporting* shown = form();
        QCOMPARE(shown->geometry(), m_window.rect());
        Ui_ErrorReporting* ui = shown->form();
        QCOMPARE(ui->label->text(), QStringLiteral("SEGNALA UN PROBLEMA"));
        QCOMPARE(ui->screenShotCheck->text(), QStringLiteral("Includi Screenshot"));
        QCOMPARE(ui->debuglogCheck->text(), QStringLiteral("Includi i log di sistema"));
        QCOMPARE(ui->sendButton->text(), QStringLiteral("INVIA"));
        // The picture of the page, taken before the form showed.
        QCOMPARE(screenshots().size(), 1);
        QImageReader reader(shown->screenshotPath());
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        const QImage picture = reader.read();
        QCOMPARE(picture.size(), page.size());
        // The screenshot is a JPEG, which is lossy, so the pixels cannot be compared for equality.
        // A mean difference below 12 of 255 grey levels passes; the same figure is printed when
        // the check fails.
        QVERIFY2(pictureDifference(picture, page) < 12, qPrintable(QString::number(pictureDifference(picture, page))));
        const QImage dimmed = m_window.grab().toImage();
        pgr::test::keepPicture(dimmed, QStringLiteral("reportroad_form"));
        // The window beside the form's panel shows through its dimming, black at 153 of
        // 255: the left bar, the page view with the page and its grey, the bottom bar.
        const QRect panel = pgr::test::rectIn(ui->verticalFrame, &m_window);
        for (const QPoint at : {QPoint(20, 300), QPoint(120, 300), QPoint(m_window.width() - 200, 100),
                                QPoint(m_window.width() / 2, m_window.height() - 20)}) {
            QVERIFY(!panel.contains(at));
            const QColor under = page.pixelColor(at);
            const QColor over = dimmed.pixelColor(at);
            // Black laid over a colour with opacity 153/255 leaves 102/255 of it, that is 40
            // percent: a channel of 200 becomes 80, and 255 becomes 102. The tolerance of 3 levels
            // takes up rounding in the painting.
            const auto dim = [](int value) { return qRound(value * (255 - 153) / 255.0); };
            QVERIFY2(qAbs(over.red() - dim(under.red())) <= 3 && qAbs(over.green() - dim(under.green())) <= 3 &&
                         qAbs(over.blue() - dim(under.blue())) <= 3,
                     qPrintable(QStringLiteral("at %1,%2: %3 under the form, %4 without it")
                                    .arg(at.x())
                                    .arg(at.y())
                                    .arg(over.name(), under.name())));
        }

        // Still the whole window once it is resized.
        m_window.resize(1100, 720);
        QTRY_COMPARE(shown->geometry(), m_window.rect());
        pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("reportroad_form_resized"));

        // A second press opens nothing more.
        reportButton()->click();
        // The same pointer shows that the open form was kept and not replaced; the two counts
        // after it show that no second form hides behind it and that no further picture was taken.
        QCOMPARE(form(), shown);
        QCOMPARE(m_window.findChildren<ErrorReporting*>().size(), 1);
        QCOMPARE(screenshots().size(), 1);
    }

    // Nothing has been typed since the form opened. The refusal must leave the form open with its
    // button enabled, since the next step sends the report from this very form.
    void emptyDescriptionIsRefused()
    {
        QVERIFY(form());
        QTest::mouseClick(form()->form()->sendButton, Qt::LeftButton);
        QCOMPARE(takeBox(), QStringLiteral("Non hai inserito la descrizione del problema che hai riscontrato.\nCompila "
                                           "il campo per facilitarne la risoluzione."));
        QVERIFY(form() && form()->form()->sendButton->isEnabled());
    }

    void reportWithBothAttachments()
    {
        QVERIFY(form());
        // Noted before sending, because the form is gone afterwards and the path is needed to see
        // that its file was deleted.
        const QString picture = form()->screenshotPath();
        form()->form()->screenShotCheck->setChecked(true);
        form()->form()->debuglogCheck->setChecked(true);
        // Three spaces count as a description: the form sends them, where the empty text was
        // refused, and it does not trim them. The parent expects the message to be exactly these
        // three spaces.
        QTest::keyClicks(form()->form()->messageText, QStringLiteral("   "));
        // What the page tells of itself goes with the report.
        std::printf("VIEW %s\n", QJsonDocument(QJsonObject::fromVariantMap(reading()->getViewInfo()))
                                     .toJson(QJsonDocument::Compact)
                                     .constData());
        // The parent reads the VIEW line from this process's output, which is a pipe and therefore
        // buffered. Compact JSON contains no line break, so the parent can take the text from the
        // marker up to the next newline.
        std::fflush(stdout);
        QTest::mouseClick(form()->form()->sendButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!m_answers.boxes.isEmpty(), 15000);
        QCOMPARE(takeBox(), QStringLiteral("La tua segnalazione è stata inviata con successo!"));
        QTRY_VERIFY(!form());
        QTRY_VERIFY(!QFile::exists(picture));
    }

    // The typed word is what the parent's route looks for to answer 500 with the message "x", and
    // that "x" comes back at the end of the box's text. The form closes and its picture is deleted
    // after a refusal just as after a success.
    void refusedReport()
    {
        openForm();
        if (QTest::currentTestFailed())
            return;
        QTest::keyClicks(form()->form()->messageText, QStringLiteral("rifiuta"));
        QTest::mouseClick(form()->form()->sendButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!m_answers.boxes.isEmpty(), 15000);
        QCOMPARE(takeBox(), QStringLiteral("Invio segnalazione non riuscito. x"));
        QTRY_VERIFY(!form());
        QTRY_COMPARE(screenshots().size(), 0);
    }

    // Presses the button directly, since openForm() would first set the program online. Neither a
    // form nor a picture may result, and the online state is put back for whatever runs
    // afterwards.
    void offlineOpensNoForm()
    {
        Globals::apiManager->setOnline(false);
        QTest::mouseClick(reportButton(), Qt::LeftButton);
        QCOMPARE(takeBox(), QStringLiteral("Per poter segnalare un errore devi essere collegato a internet."));
        QVERIFY(!form());
        QCOMPARE(screenshots().size(), 0);
        Globals::apiManager->setOnline(true);
    }
};

int runChild(char** argv)
{
    // argv: program --child <api address>
    QByteArray program(argv[0]);
    // The program's arguments are passed as writable char pointers, so the texts are copied into
    // byte arrays that stay alive until runRoadChild() returns. The count of 3 leaves out the
    // closing null. main() has already checked that argv[2] exists.
    QByteArray option("--set-api-url");
    QByteArray address(argv[2]);
    char* programArgv[] = {program.data(), option.data(), address.data(), nullptr};
    return pgr::test::runRoadChild<ReportRoadSteps>(3, programArgv);
}

} // namespace

// ---- The parent side --------------------------------------------------------

class TestReportRoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void problemReportFromTheLeftBar()
    {
        pgr::test::StandInServer api;
        pgr::test::installApiRoutes(api);
        // The service refuses the report that asks for it.
        api.route("POST", QStringLiteral("/api/v5/reports/*"), [](const pgr::test::RecordedRequest& request) {
            // The route tells the two reports apart by their message alone: the one of three
            // spaces gets 201, the word of refusedReport() gets 500.
            if (request.jsonBody().value(QStringLiteral("message")).toString() == QLatin1String("rifiuta"))
                return pgr::test::CannedAnswer::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("x")}},
                                                     500);
            return pgr::test::CannedAnswer::json(QJsonObject(), 201);
        });
        ChildRoot root;
        root.extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        QVERIFY(!pgr::test::placeSampleBookInLocal(root.workingDir()).isEmpty());
        const ChildRun run = pgr::test::runProcessServing(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--child"), api.url(QStringLiteral("/")).toString()}, root.environment());
        const bool passed = run.exitStatus == QProcess::NormalExit && run.exitCode == 0;
        if (!passed)
            qWarning().noquote() << "exit code" << run.exitCode << "\n" << run.out << run.err;
        QVERIFY2(passed, "the child failed");

        // The sent report: its document, then the page's picture and the log.
        const QList<pgr::test::RecordedRequest> reports = api.requests("POST", QStringLiteral("/api/v5/reports/*"));
        // One report from reportWithBothAttachments() and one from refusedReport(), in that order,
        // so first() below is the one that was accepted.
        QCOMPARE(reports.size(), 2);
        const QJsonObject report = reports.first().jsonBody();
        QCOMPARE(report.value("message").toString(), QStringLiteral("   "));
        const qsizetype at = run.out.indexOf(QStringLiteral("VIEW "));
        QVERIFY(at >= 0);
        // The 5 is the length of the marker "VIEW " with its space. The report must carry the same
        // view facts that the child read from its reading screen just before it sent.
        const QJsonObject view =
            QJsonDocument::fromJson(run.out.mid(at + 5).section(QLatin1Char('\n'), 0, 0).toUtf8()).object();
        QVERIFY(!view.isEmpty());
        QCOMPARE(report.value("application").toObject().value("current_view").toObject(), view);
        const QString id = report.value("id").toString();
        const QList<pgr::test::RecordedRequest> attachments =
            api.requests("POST", QStringLiteral("/api/v5/reports/%1/attachments/*").arg(id));
        QCOMPARE(attachments.size(), 2);
        QStringList names;
        for (const pgr::test::RecordedRequest& attachment : attachments) {
            names << attachment.path.section(QLatin1Char('/'), -1);
            QVERIFY(!attachment.body.contains(kReportRoadToken.toUtf8()));
        }
        // The default sort is case sensitive and puts capitals before small letters, so
        // "ErrorReportingScreenshot_..." comes first and "debuglog.zip" last, in whichever order
        // they were uploaded.
        names.sort();
        QCOMPARE(names.size(), 2);
        QVERIFY(names.first().startsWith(QStringLiteral("ErrorReportingScreenshot_")));
        QVERIFY(names.first().endsWith(QStringLiteral(".jpg")));
        QCOMPARE(names.last(), QStringLiteral("debuglog.zip"));
        for (const pgr::test::RecordedRequest& request : reports)
            QVERIFY(!request.body.contains(kReportRoadToken.toUtf8()));
        // The refused report sent no attachment.
        QCOMPARE(api.requests("POST", QStringLiteral("/api/v5/reports/*/attachments/*")).size(), 2);
        QVERIFY(!root.log().contains(kReportRoadToken));
    }
};

// The executable plays both parts. With --child it turns into the program under test before an
// application object exists here, which leaves the creation of that object to the child's own
// start-up. Otherwise it runs the parent's test, which needs no window and so only a
// QCoreApplication.
int main(int argc, char** argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argv);
    QCoreApplication app(argc, argv);
    TestReportRoad test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reportroad.moc"
