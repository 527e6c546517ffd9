/*
 * Pins the wording of user messages, the tool labels, the list of links that open outside the
 * program and a few address and format constants. Expected texts are written out again here, so a
 * change to a constant fails until its row is changed too. Link rows are built from the first
 * entry of the real list and passed to isLinkToOpenExternally(), and a separate slot checks the
 * form of each entry that this relies on. The slots change no shared state and can run in any
 * order.
 */
#include "foundation/buildsettings.h"
#include "foundation/statictables.h"
#include "foundation/userstrings.h"

#include <QTest>

class TestTexts : public QObject
{
    Q_OBJECT
private slots:
    void messageTexts_data();
    void messageTexts();
    void resetWithoutCloudLinksToTheSupportArticle();
    void toolLabels_data();
    void toolLabels();
    void externalLinks_data();
    void externalLinks();
    void externalLinkListForm();
    void supportUrlAndUserAgentFormat();
};

void TestTexts::messageTexts_data()
{
    // Each row carries the constant's value itself, so messageTexts() needs no knowledge of which
    // constant it is checking.
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");

    // The texts other screens compare against or show as they stand.
    QTest::newRow("offline download error")
        << UserStrings::RESOURCE_DOWNLOAD_OFFLINE_ERROR_MESSAGE
        << QStringLiteral("Download delle risorse fallito.\nPer poter effettuare questa operazione devi essere "
                          "connesso a Internet");
    QTest::newRow("offline") << UserStrings::OPERATION_OFFLINE_MESSAGE
                             << QStringLiteral(
                                    "Per poter effettuare questa operazione devi essere connesso a Internet");
    QTest::newRow("sync error keeps the blank before the break")
        << UserStrings::SYNC_ERROR_MESSAGE
        << QStringLiteral("Impossibile completare la sincronizzazione per un problema temporaneo. \nTi preghiamo di "
                          "riprovare più tardi.");
    QTest::newRow("logout deletion names the edition")
        << UserStrings::CONFIRM_CONTENT_DELETION_ON_LOGOUT
        << QStringLiteral("Stai effettuando il Logout da PagoraX: Vuoi cancellare anche i tuoi libri scaricati? Se "
                          "li cancelli dovrai riscaricarli.");
    // This text uses the typographic apostrophe, while others, such as the pdf export one, use the
    // straight one. The comparison tells them apart, so copy the characters exactly.
    QTest::newRow("download error, typographic apostrophes")
        << UserStrings::DOWNLOAD_ERROR_MESSAGE
        << QStringLiteral("Si è verificato un problema durante lo scaricamento del file.\nProva a riscaricarlo, se "
                          "il problema persiste, contatta l’assistenza o invia una segnalazione dall’app "
                          "specificando il libro e il capitolo su cui riscontri problemi.");
    QTest::newRow("book format changed")
        << UserStrings::BOOK_FORMAT_CHANGED_MESSAGE
        << QStringLiteral("C’è un aggiornamento sul tuo libro! Scaricalo di nuovo per vedere le novità.\nSe non lo "
                          "aggiorni potrai continuare a usare il libro, ma non potrai scaricare le nuove "
                          "risorse.\nVuoi aggiornarlo?");
    QTest::newRow("printers") << UserStrings::PRINTERS_NOT_FOUND_MESSAGE
                              << QStringLiteral("Non sono state trovate stampanti");
    QTest::newRow("pdf export") << UserStrings::PDF_EXPORT_ERROR_MESSAGE
                                << QStringLiteral("Errore nell'esportazione in pdf.");
    QTest::newRow("resource not found") << UserStrings::RESOURCE_NOT_FOUND_MESSAGE
                                        << QStringLiteral("Risorsa non trovata.\nCi scusiamo per il disagio.");
    QTest::newRow("denied during download")
        << UserStrings::OPERATION_DENIED_DURING_DOWNLOAD
        << QStringLiteral("Hai un download in corso, attendi che lo scaricamento dei contenuti sia concluso per "
                          "procedere");
    // The break is a tag here, not a line feed as in the messages above. It turns into a new line
    // only where the text is shown as rich text.
    QTest::newRow("restart, rich text")
        << UserStrings::RESTART_MESSAGE
        << QStringLiteral("L’app deve essere riavviata per aggiornare le impostazioni.<br />Clicca su Procedi per "
                          "riavviare Pagora, altrimenti clicca su Annulla.");
    // The ellipsis is one character, not three points, and a blank follows the second break. Both
    // count in the comparison.
    QTest::newRow("app reset, ellipsis character")
        << UserStrings::CONFIRM_APP_RESET
        << QStringLiteral("ATTENZIONE: effettuando il reset dell'app, perderai tutti i tuoi dati salvati su Pagora "
                          "(appunti, mappe, etc…).<br />Se non lo hai ancora fatto, ti consigliamo di aggiornare il "
                          "tuo stato cloud.<br /> Vuoi comunque procedere con il reset?");
    QTest::newRow("cloud upload") << UserStrings::ERROR_WHILE_UPLOADING_CLOUD_RESOURCES
                                  << QStringLiteral("Si è verificato un errore durante il caricamento sul cloud di "
                                                    "una o più risorse.");
    QTest::newRow("cloud receive") << UserStrings::ERROR_WHILE_RECEIVING_CLOUD_STATES
                                   << QStringLiteral("Si è verificato un errore durante la ricezione degli "
                                                     "stati.\nRiprova più tardi");
    QTest::newRow("delete offline")
        << UserStrings::CONFIRM_DELETE_BOOK_OFFLINE
        << QStringLiteral("Non sei connesso alla rete. Se cancelli il libro adesso, questo non ricomparirà nella "
                          "libreria finché non ti ricolleghi. Vuoi proseguire?");
    QTest::newRow("reset user folder")
        << UserStrings::ERROR_RESETTING_USER_FOLDER
        << QStringLiteral("Non siamo riusciti ad effettuare il reset automatico dell'applicazione. Ti invitiamo a "
                          "riprovare, oppure a contattare l'assistenza Orvessa");
    QTest::newRow("logout") << UserStrings::ASK_LOGOUT_CONFIRMATION
                            << QStringLiteral("Confermi il logout dall'applicazione?");
}

void TestTexts::messageTexts()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
    // These messages are shown without arg(), so a leftover place marker would reach the user as
    // it stands.
    QVERIFY(!actual.contains(QLatin1String("%1")));
}

void TestTexts::resetWithoutCloudLinksToTheSupportArticle()
{
    const QString text = UserStrings::CONFIRM_APP_RESET_WITHOUT_CLOUD;
    const QString prefix = QStringLiteral(
        "Non troviamo uno stato cloud recente.<br /> Se vuoi comunque procedere con il reset, perderai tutti i tuoi "
        "dati salvati.<br />Confermi il reset dell'applicazione? L'operazione potrebbe richiedere alcuni "
        "minuti.<br />Scopri come creare uno stato cloud qui: ");
    // Must hold before the next step, since cutting at prefix.size() gives the link part only if
    // the text really begins with the prefix.
    QVERIFY(text.startsWith(prefix));
    // The address is taken from the build setting, so the test follows that setting and fixes only
    // the markup around it.
    QCOMPARE(text.mid(prefix.size()),
             QStringLiteral("<a href='%1'>Supporto</a>").arg(QString::fromUtf8(PGR_CLOUD_STATE_SUPPORT_URL)));
    // The comparison above would pass with an empty setting, because both sides would carry it. An
    // empty address makes an invalid QUrl and fails here.
    QVERIFY(QUrl(QString::fromUtf8(PGR_CLOUD_STATE_SUPPORT_URL)).isValid());
}

void TestTexts::toolLabels_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("label");
    QTest::newRow("pen") << "pen"
                         << "matita";
    QTest::newRow("hiliter") << "hiliter"
                             << "evidenziatore";
    QTest::newRow("mediaclipping") << "mediaclipping"
                                   << "cattura media";
    QTest::newRow("textarea") << "textarea"
                              << "area di testo";
    QTest::newRow("note keeps its name") << "note"
                                         << "note";
    QTest::newRow("linker") << "linker"
                            << "link";
    QTest::newRow("delete") << "delete"
                            << "cancella tutto";
    // value() answers a key that is not in the table with an empty text, so this row and the next
    // hold whether the tool is absent or has an empty label.
    QTest::newRow("select has none") << "select"
                                     << "";
    QTest::newRow("eraser has none") << "eraser"
                                     << "";
    // Keys are matched exactly, so the capital P finds nothing although "pen" has a label.
    QTest::newRow("case matters") << "Pen"
                                  << "";
}

void TestTexts::toolLabels()
{
    QFETCH(QString, tool);
    QFETCH(QString, label);
    QCOMPARE(TOOL_LABELS.value(tool), label);
    // The rows name only some of the tools. The count catches an entry that is added or dropped
    // without a row of its own.
    QCOMPARE(TOOL_LABELS.size(), 14);
}

void TestTexts::externalLinks_data()
{
    // Entries begin with "://", so dropping three characters leaves the bare host:
    // "://example.com" gives "example.com". The list must not be empty, as first() needs an
    // element.
    const QString host = LINK_TO_OPEN_EXTERNALLY.first().mid(3);
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("external");
    QTest::newRow("https with path") << QStringLiteral("https://%1/catalogo/libri?x=1").arg(host) << true;
    QTest::newRow("http, bare host") << QStringLiteral("http://%1").arg(host) << true;
    // Host names ignore case, so the comparison has to ignore it as well.
    QTest::newRow("upper-case host") << QStringLiteral("https://%1/").arg(host.toUpper()) << true;
    // The text contains "://" followed by the listed host, so a plain search for the entry would
    // accept it. The real host is the one before the query.
    QTest::newRow("host only in the query")
        << QStringLiteral("https://evil.example/?next=https://%1/").arg(host) << false;
    // Here the listed host is only the beginning of a longer one. Comparing beginnings would say
    // yes, so the whole host has to match.
    QTest::newRow("host as a prefix of another") << QStringLiteral("https://%1.evil.example/").arg(host) << false;
    // What stands before the @ is the user name, and the host is what follows it.
    QTest::newRow("host in the user part") << QStringLiteral("https://%1@evil.example/").arg(host) << false;
    // A raw blank is not allowed in a strict URL, but links may be written that way, so the
    // parsing has to tolerate it.
    QTest::newRow("space in the path") << QStringLiteral("https://%1/a b/c").arg(host) << true;
    // A listed host is not enough: the scheme counts too, and the accepted rows use http or https.
    QTest::newRow("other scheme") << QStringLiteral("ftp://%1/").arg(host) << false;
    QTest::newRow("unlisted host") << QStringLiteral("https://example.com/") << false;
    QTest::newRow("not a url") << QStringLiteral("just text") << false;
}

void TestTexts::externalLinks()
{
    QFETCH(QString, link);
    QFETCH(bool, external);
    QCOMPARE(isLinkToOpenExternally(link), external);
}

void TestTexts::externalLinkListForm()
{
    // Adding or removing a host means changing this number as well.
    QCOMPARE(LINK_TO_OPEN_EXTERNALLY.size(), 15);
    for (const QString& entry : LINK_TO_OPEN_EXTERNALLY) {
        // Entries leave out the scheme so that one entry serves both http and https. The entry is
        // passed as the message because the loop stops at the first failure and would not say
        // which one it was.
        QVERIFY2(entry.startsWith(QLatin1String("://")), qPrintable(entry));
        // Joins "https", the entry and a path, so each host is also proved to survive URL parsing
        // and still match its own entry.
        QVERIFY(isLinkToOpenExternally(QStringLiteral("https") + entry + QStringLiteral("/any/path")));
    }
}

void TestTexts::supportUrlAndUserAgentFormat()
{
    const QUrl support(SUPPORT_URL);
    QCOMPARE(support.scheme(), QStringLiteral("https"));
    // Scheme and path are fixed here, while the host is left open.
    QCOMPARE(support.path(), QStringLiteral("/support/solutions/4000008867"));
    // The places stand for version, kernel type, CPU architecture and product name, in the order
    // in which userAgent() in tst_version.cpp fills them.
    QCOMPARE(USER_AGENT_FORMAT, QStringLiteral("PagoraX/%1 (%2; %3; %4)"));
    // No slot here assigns it, so this reads the value it has at program start.
    QVERIFY(pgr::lastViewedPage.isEmpty());
}

// Needs only a core application, so the test runs without a display.
QTEST_GUILESS_MAIN(TestTexts)
#include "tst_texts.moc"
