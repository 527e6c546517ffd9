/*
 * Defines the Italian texts that the interface shows as notices, errors and questions. Most are
 * plain literals; three are assembled while the program loads: the offline download error, the
 * logout question and the reset question with its help link. Line breaks come in two forms,
 * newline characters for plain text and br tags for text shown as HTML, so a message must keep the
 * form its display expects. Because the texts are objects set up at load time, static initialisers
 * in other source files must not read them: the order between source files is not fixed.
 */
#include "foundation/userstrings.h"

#include "foundation/buildsettings.h"

// All members live in this one file and are initialised in the order written here,
// so the texts built from earlier ones (the offline download error) see them set.

const QString UserStrings::READ_ONLY_RESOURCE_MESSAGE =
    QStringLiteral("Il tuo libro non è aggiornato! Per questo non puoi scaricare le nuove risorse. Torna nella "
                   "libreria e aggiorna il libro per vedere la risorsa che ti interessa.");
// Announces two steps, a jump to the book's index and a download of the chapter's newer version,
// so it suits resources that need a chapter update; ASK_FOR_DOWNLOAD_MESSAGE is the plain
// question.
const QString UserStrings::ASK_FOR_UPDATE_RESOURCE_MESSAGE =
    QStringLiteral("Non hai ancora scaricato questa risorsa. Per scaricarla, sarai portato all'indice del libro e "
                   "dovrai scaricare anche la versione aggiornata del capitolo.");
const QString UserStrings::UNSUPPORTED_VERSION_BY_APP_MESSAGE =
    QStringLiteral("Aggiorna l'applicazione alla versione più recente per accedere a questa opera.");
// Ends in a question, so it needs a yes/no choice. Declining leaves the book usable but without
// new resources, as the text tells the user.
const QString UserStrings::BOOK_FORMAT_CHANGED_MESSAGE =
    QStringLiteral("C’è un aggiornamento sul tuo libro! Scaricalo di nuovo per vedere le novità.\nSe non lo "
                   "aggiorni potrai continuare a usare il libro, ma non potrai scaricare le nuove risorse.\nVuoi "
                   "aggiornarlo?");
// Also the tail of RESOURCE_DOWNLOAD_OFFLINE_ERROR_MESSAGE, so a change of wording here shows in
// both.
const QString UserStrings::OPERATION_OFFLINE_MESSAGE =
    QStringLiteral("Per poter effettuare questa operazione devi essere connesso a Internet");
const QString UserStrings::OPERATION_DENIED_DURING_DOWNLOAD =
    QStringLiteral("Hai un download in corso, attendi che lo scaricamento dei contenuti sia concluso per procedere");
const QString UserStrings::RESOURCE_STILL_DOWNLOADING_MESSAGE =
    QStringLiteral("Lo scaricamento di questa risorsa è già in corso.");
const QString UserStrings::APP_IS_WAITING_FOR_SYNC =
    QStringLiteral("Sincronizzazione in corso, attendi prima di effettuare nuove operazioni.");
// Must stay below OPERATION_OFFLINE_MESSAGE: moved above it, it would append a string that is not
// yet constructed.
const QString UserStrings::RESOURCE_DOWNLOAD_OFFLINE_ERROR_MESSAGE =
    QStringLiteral("Download delle risorse fallito.\n") + UserStrings::OPERATION_OFFLINE_MESSAGE;
const QString UserStrings::CONTENT_CANT_BE_OPENED_MESSAGE =
    QStringLiteral("Il contenuto desiderato non può essere aperto.");
// Softer than UNSUPPORTED_VERSION_BY_APP_MESSAGE: an update is named as a possible remedy, not as
// a sure one.
const QString UserStrings::UNSUPPORTED_CONTENT_MESSAGE =
    QStringLiteral("Il contenuto selezionato non è supportato. Potrebbe essere necessario aggiornare "
                   "l'applicazione a una versione più recente");
const QString UserStrings::RESOURCE_NOT_FOUND_MESSAGE =
    QStringLiteral("Risorsa non trovata.\nCi scusiamo per il disagio.");
const QString UserStrings::DOWNLOAD_ERROR_MESSAGE =
    QStringLiteral("Si è verificato un problema durante lo scaricamento del file.\nProva a riscaricarlo, se il "
                   "problema persiste, contatta l’assistenza o invia una segnalazione dall’app specificando il "
                   "libro e il capitolo su cui riscontri problemi.");
const QString UserStrings::SYNC_ERROR_MESSAGE =
    QStringLiteral("Impossibile completare la sincronizzazione per un problema temporaneo. \nTi preghiamo di "
                   "riprovare più tardi.");
const QString UserStrings::PRINTERS_NOT_FOUND_MESSAGE = QStringLiteral("Non sono state trovate stampanti");
const QString UserStrings::PDF_EXPORT_ERROR_MESSAGE = QStringLiteral("Errore nell'esportazione in pdf.");
const QString UserStrings::FLASH_EOL_RESOURCE_ERROR_MESSAGE =
    QStringLiteral("Il contenuto non è più disponibile perché Flash Player è stato dismesso.\nCi scusiamo per il "
                   "disagio.");
const QString UserStrings::ERROR_RESETTING_USER_FOLDER =
    QStringLiteral("Non siamo riusciti ad effettuare il reset automatico dell'applicazione. Ti invitiamo a "
                   "riprovare, oppure a contattare l'assistenza Orvessa");
const QString UserStrings::ERROR_WHILE_CREATING_NEW_CLOUD_STATE =
    QStringLiteral("Si è verificato un errore durante la creazione dello stato.\nRiprova più tardi");
// Tells users that their data stayed as they were, so it fits only a failure that leaves the local
// data unchanged.
const QString UserStrings::CLOUD_STATE_NOT_STORED =
    QStringLiteral("Non è stato possibile caricare lo stato: i dati non si possono scrivere su questo computer "
                   "(il disco potrebbe essere pieno). I tuoi dati sono rimasti come erano.");
const QString UserStrings::ERROR_WHILE_SAVING_CLOUD_STATE =
    QStringLiteral("Si è verificato un errore durante il salvataggio dello stato.\nRiprova più tardi");
const QString UserStrings::ERROR_WHILE_RECEIVING_CLOUD_STATES =
    QStringLiteral("Si è verificato un errore durante la ricezione degli stati.\nRiprova più tardi");
const QString UserStrings::ERROR_WHILE_UPLOADING_CLOUD_RESOURCES =
    QStringLiteral("Si è verificato un errore durante il caricamento sul cloud di una o più risorse.");
const QString UserStrings::ERROR_WHILE_DOWNLOADING_CLOUD_RESOURCES =
    QStringLiteral("Si è verificato un errore durante lo scaricamento dal cloud di una o più risorse.");
const QString UserStrings::ASK_FOR_DOWNLOAD_MESSAGE =
    QStringLiteral("Non hai ancora scaricato questa risorsa. Vuoi scaricarla?");
// Names bookmarks, strokes, notes and exercises; the deletion behind a yes has to match this list.
const QString UserStrings::ASK_FOR_DELETE_USERDATA_FROM_BOOK =
    QStringLiteral("Vuoi cancellare anche segnalibri, tratti, appunti e esercizi associati a questo libro?");
const QString UserStrings::ASK_DELETE_BOARD_MESSAGE = QStringLiteral("Vuoi cancellare questa schermata di lavagna?");
// Names the buttons Procedi and Annulla, so the box that shows it needs those labels.
const QString UserStrings::RESTART_MESSAGE =
    QStringLiteral("L’app deve essere riavviata per aggiornare le impostazioni.<br />Clicca su Procedi per "
                   "riavviare Pagora, altrimenti clicca su Annulla.");
const QString UserStrings::ASK_LOGOUT_CONFIRMATION = QStringLiteral("Confermi il logout dall'applicazione?");
// The %1 is filled here once, so readers get the finished text and need no arg() call of their
// own.
const QString UserStrings::CONFIRM_CONTENT_DELETION_ON_LOGOUT =
    QStringLiteral("Stai effettuando il Logout da %1: Vuoi cancellare anche i tuoi libri scaricati? Se li "
                   "cancelli dovrai riscaricarli.")
        .arg(QStringLiteral("PagoraX"));
const QString UserStrings::CONFIRM_DELETE_BOOK =
    QStringLiteral("Sei sicuro di voler cancellare il libro dal tuo dispositivo?");
// Warns that a book deleted offline stays out of the library until the next connection, which
// CONFIRM_DELETE_BOOK does not mention.
const QString UserStrings::CONFIRM_DELETE_BOOK_OFFLINE =
    QStringLiteral("Non sei connesso alla rete. Se cancelli il libro adesso, questo non ricomparirà nella libreria "
                   "finché non ti ricolleghi. Vuoi proseguire?");
const QString UserStrings::CONFIRM_APP_RESET =
    QStringLiteral("ATTENZIONE: effettuando il reset dell'app, perderai tutti i tuoi dati salvati su Pagora "
                   "(appunti, mappe, etc…).<br />Se non lo hai ancora fatto, ti consigliamo di aggiornare il tuo "
                   "stato cloud.<br /> Vuoi comunque procedere con il reset?");
// The arg() call binds tighter than the plus sign, so it fills %1 in the link literal alone, and
// the two parts are joined afterwards. The address stands in single quotes inside href, so it must
// not contain one. The text needs a display that renders HTML and opens links.
const QString UserStrings::CONFIRM_APP_RESET_WITHOUT_CLOUD =
    QStringLiteral("Non troviamo uno stato cloud recente.<br /> Se vuoi comunque procedere con il reset, perderai "
                   "tutti i tuoi dati salvati.<br />Confermi il reset dell'applicazione? L'operazione potrebbe "
                   "richiedere alcuni minuti.<br />Scopri come creare uno stato cloud qui: ") +
    QStringLiteral("<a href='%1'>Supporto</a>").arg(QString::fromUtf8(PGR_CLOUD_STATE_SUPPORT_URL));
