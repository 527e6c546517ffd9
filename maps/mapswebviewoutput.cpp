// The map window's output: the map picture for printing and PDF, the ".sme" export
// and image clips dropped on the map.
#include "maps/mapswebview.h"

#include "annotation/clipdragdata.h"
#include "dialogs/alertmanager.h"
#include "foundation/resourcemanager.h"
#include "foundation/safepath.h"
#include "foundation/savedfilemodes.h"
#include "foundation/userstrings.h"
#include "guards/outsidepicture.h"
#include "guards/pdfexport.h"
#include "maps/mapcontroller.h"
#include "maps/mapconverter.h"
#include "maps/mapslog.h"
#include "maps/pictureprinting.h"
#include "maps/savefiledialog.h"
#include "userdata/annotation.h"

#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QImage>
#include <QRandomGenerator>

namespace {

// A stored image clip (not deleted) of that pgrid.
bool isStoredImageClip(const QString& pgrid)
{
    // The pgrid comes out of dropped data and later becomes part of a file path, so an unsuitable
    // name ends here, before the records are searched.
    if (!pgr::isSafeName(pgrid))
        return false;
    for (const pgr::Annotation& record : pgr::Annotation().findByPgrId(pgrid)) {
        // One live clipping record is enough: a deleted record or one of another type under the
        // same pgrid is passed over and does not refuse the clip.
        if (record.getRecStatus() != QLatin1String("D") && record.getAnnotationType() == QLatin1String("clipping"))
            return true;
    }
    return false;
}

} // namespace

void MapsWebView::showNotice(const QString& operation, const QString& text)
{
    AlertManager::showBox(AlertManager::request(operation, text));
}

void MapsWebView::on_pdfButton_clicked()
{
    // Set before the script call, because the answer in onjs_getMapAsImage brings only the
    // picture; processMapImage reads this to choose between PDF and printer.
    imagePurpose = QStringLiteral("pdf");
    callJs(QStringLiteral("getImagePrint()"));
}

void MapsWebView::on_printButton_clicked()
{
    imagePurpose = QStringLiteral("print");
    callJs(QStringLiteral("getImagePrint()"));
}

void MapsWebView::onjs_getMapAsImage(QStringList data)
{
    // Anything but exactly one string counts as an empty text.
    QString text = data.size() == 1 ? data.first() : QString();
    // The prefix has to go before decoding: fromBase64 skips characters outside its alphabet by
    // default, but the letters of "data" or "image" belong to it and would be decoded as picture
    // bytes.
    text.remove(QStringLiteral("data:image/png;base64,"));
    const QImage picture = pgr::decodeOutsidePicture(QByteArray::fromBase64(text.toLatin1()));
    QStringList pictures;
    // The name is fixed, so each new map picture replaces the one before.
    const QString path = pgr::ResourceManager().getTmpDir().absoluteFilePath(QStringLiteral("mapprint_1.png"));
    if (!picture.isNull() && picture.save(path))
        pictures.append(path);
    else
        qCWarning(pgr::lcMaps) << "non riesco a estrarre l'immagine della mappa" << path;
    // Called with an empty list too when the picture failed, so that a PDF request can still tell
    // the user about it.
    processMapImage(pictures);
}

void MapsWebView::processMapImage(const QStringList& pictures)
{
    if (imagePurpose == QLatin1String("pdf")) {
        // Goes on even without pictures, since writePdf is what shows the failure notice.
        writePdf(pictures);
        return;
    }
    // Nothing to print without a picture: the user is not sent through the dialogs.
    if (pictures.isEmpty()) {
        qCWarning(pgr::lcMaps) << "map not printed: no picture of the map";
        return;
    }
    if (printPictures({pictures.first()}))
        Q_EMIT printEvent(volumeIsbn, ChapterEventInfo(), QStringLiteral("map"), currentMapId);
}

void MapsWebView::writePdf(const QStringList& pictures)
{
    qCInfo(pgr::lcMaps) << "Richiesta di stampa in pdf";
    // The map window may be closed while the file dialog waits.
    const QPointer<MapsWebView> alive(this);
    QString fileName =
        SaveFileDialog::choose(this, QStringLiteral("Esporta in formato pdf..."), SaveFileDialog::desktopFolder(),
                               QStringLiteral("PDF (*.pdf);;Tutti i file (*)"));
    // A cancelled dialog gives an empty name and ends quietly, with no notice.
    if (!alive || fileName.isEmpty())
        return;
    // The comparison minds upper and lower case: "plan" becomes "plan.pdf", and "plan.PDF" becomes
    // "plan.PDF.pdf".
    if (!fileName.endsWith(QLatin1String(".pdf")))
        fileName += QStringLiteral(".pdf");
    // A map whose picture could not be made gives no file rather than an empty one.
    const pgr::SavedFileModes modes(fileName);
    const bool written = !pictures.isEmpty() && printPdf(pictures, fileName);
    if (written) {
        modes.apply();
        showNotice(QStringLiteral("mapPdfExported"), QStringLiteral("Esportazione completata!"));
    } else {
        showNotice(QStringLiteral("mapPdfExportFailed"), UserStrings::PDF_EXPORT_ERROR_MESSAGE);
    }
}

void MapsWebView::on_exportButton_clicked()
{
    exportArchive();
}

bool MapsWebView::exportArchive()
{
    save();
    // Read before the dialog opens, so the archive is made from the map that was open when the
    // export was asked for.
    const QString folder = pgr::MapController::mapFolder(currentMapId);
    qCInfo(pgr::lcMaps) << "trying to export.." << folder;
    const QPointer<MapsWebView> alive(this);
    QString fileName =
        SaveFileDialog::choose(this, QStringLiteral("Esporta in formato .SME..."), SaveFileDialog::desktopFolder(),
                               QStringLiteral("SME (*.sme);;Tutti i file (*)"));
    // False also for a cancelled dialog: saveContentAndCloseWidget takes true as "archive written"
    // and declines the close otherwise.
    if (!alive || fileName.isEmpty())
        return false;
    if (!fileName.endsWith(QLatin1String(".sme")))
        fileName += QStringLiteral(".sme");
    const pgr::SavedFileModes modes(fileName);
    // A map without a folder skips the converter and ends in the failure notice.
    if (!folder.isEmpty() && MapConverter().exportSME(folder, fileName)) {
        modes.apply();
        Q_EMIT mapExportedCorrectly();
        showNotice(QStringLiteral("mapExported"), QStringLiteral("Esportazione eseguita correttamente."));
        return true;
    }
    showNotice(QStringLiteral("mapExportFailed"), QStringLiteral("Errore nell'esportazione della mappa."));
    return false;
}

void MapsWebView::on_stopClipDrag(QDataStream& stream)
{
    const std::optional<clipdrag::ClipDragData> clip = clipdrag::decode(stream.device()->readAll());
    // Emitted before the checks below, so the drag is ended for a refused drop as well.
    Q_EMIT stopClipDrag();
    if (!clip) {
        qCWarning(pgr::lcMaps) << "clip drop refused: its data does not read whole";
        return;
    }
    if (currentMapId == QLatin1String("defaultMapId"))
        return;
    // Must come before the source path is built, as the pgrid becomes its file name.
    if (!isStoredImageClip(clip->pgrid)) {
        qCWarning(pgr::lcMaps) << "clip drop refused: no stored image clip" << clip->pgrid;
        return;
    }
    const QString folder = pgr::MapController::mapFolder(currentMapId);
    if (folder.isEmpty())
        return;
    const QString source = pgr::ResourceManager().getClipDir().absoluteFilePath(clip->pgrid + QStringLiteral(".png"));
    // A fresh node folder each time: a number already used in this map is drawn again.
    QString name;
    do {
        // The upper bound is excluded, so names run from "map100" to "map10000000".
        name = QStringLiteral("map") + QString::number(QRandomGenerator::global()->bounded(100, 10000001));
    } while (QFileInfo::exists(folder + QStringLiteral("/resources/") + name));
    // Relative to the map folder, as the editor receives it, for example
    // "resources/map4711/image.png"; `target` is the same file with the folder in front.
    const QString picture = QStringLiteral("resources/") + name + QStringLiteral("/image.png");
    const QString target = folder + QLatin1Char('/') + picture;
    // QFile::copy does not create missing folders, so the node folder has to exist first.
    QDir().mkpath(QFileInfo(target).path());
    if (!QFile::copy(source, target)) {
        qCWarning(pgr::lcMaps) << "clip picture not copied:" << source << "to" << target;
        return;
    }
    // A new map's folder may exist only from now on: the editor reaches it once it does.
    showCurrentMapFolder();
    // Sent only after the copy succeeded, so the new node never names a picture that was not
    // written. Both values go through scriptString because they stand inside quoted script
    // literals.
    callJs(QStringLiteral("insertNode(null,'%1','','%2')").arg(scriptString(name), scriptString(picture)));
    // Refused and failed drops return earlier and do not count as a change by the user.
    changedByTheUser();
}
