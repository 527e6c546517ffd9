#include "download/externaldocdownloader.h"

#include "download/downloadlog.h"
#include "foundation/namsingleton.h"
#include "foundation/replyfilewriter.h"
#include "foundation/savedfilemodes.h"
#include "foundation/userstrings.h"
#include "dialogs/alertmanager.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace {
ExternalDocDownloader::SaveDialog& externalDocSaveDialog()
{
    static ExternalDocDownloader::SaveDialog dialog;
    return dialog;
}
} // namespace

void ExternalDocDownloader::setSaveDialog(SaveDialog dialog)
{
    externalDocSaveDialog() = std::move(dialog);
}

ExternalDocDownloader::ExternalDocDownloader(QWidget* parent) : QWidget(parent) {}

ExternalDocDownloader::~ExternalDocDownloader()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

QString ExternalDocDownloader::proposedName(const QString& address, const QByteArray& disposition)
{
    const qsizetype end = disposition.indexOf('\0');
    const QString header = QString::fromLatin1(end < 0 ? disposition : disposition.left(end));
    QString fromHeader;
    if (!header.isEmpty()) {
        static const QRegularExpression named(QStringLiteral("filename=\"(.*\\.[a-z]{2,4})\""));
        const QRegularExpressionMatch match = named.match(header);
        if (match.hasMatch())
            fromHeader = match.captured(1);
    }
    const QString last = address.split(QLatin1Char('/')).last();
    static const QRegularExpression extension(QStringLiteral(".*\\.[a-z]{2,4}$"));
    const QString name = extension.match(last).hasMatch() ? last : fromHeader;
    // Only a file name: the server does not choose the folder.
    return name.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
}

void ExternalDocDownloader::downloadExternalDocument(QString url, QString asset)
{
    // The address carries the user's token: it is never logged.
    qCInfo(lcDownload) << "user is trying to download an external_documents resource";
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = pgr::NAMSingleton::getInstance()->get()->get(request);
    if (m_folder.isValid()) {
        m_writer = std::make_unique<ReplyFileWriter>(m_folder.filePath(QStringLiteral("document")));
        if (!m_writer->start(m_reply))
            m_writer.reset();
    }
    connect(m_reply, &QNetworkReply::finished, this, [this, asset] { replyFinished(asset); },
            Qt::SingleShotConnection);
}

void ExternalDocDownloader::replyFinished(const QString& asset)
{
    if (!m_reply)
        return;
    if (m_reply->error() == QNetworkReply::NoError &&
        m_reply->url().toString().contains(QLatin1String("wp-content"))) {
        if (m_writer)
            m_writer->discard();
        Q_EMIT triggerOldDownloadFlow({{QStringLiteral("type"), QStringLiteral("external_documents")},
                                       {QStringLiteral("asset"), asset},
                                       {QStringLiteral("assetabsolutepath"), QString()},
                                       {QStringLiteral("query"), QString()}});
        release();
        return;
    }
    saveExternalDocument();
}

void ExternalDocDownloader::saveExternalDocument()
{
    if (!m_reply)
        return;
    const bool complete = m_writer && m_writer->finish() == ReplyFileWriter::Saved;
    if (m_reply->error() == QNetworkReply::OperationCanceledError) {
        qCInfo(lcDownload) << "user cancelled external_documents download";
    } else if (m_reply->error() != QNetworkReply::NoError || !complete) {
        // A cut body or a failed write is no document either.
        qCWarning(lcDownload) << "external_documents download reply error" << m_reply->error();
        AlertManager::showCustomError(UserStrings::DOWNLOAD_ERROR_MESSAGE);
    } else {
        qCInfo(lcDownload) << "external_documents download reply success";
        const QString name = proposedName(m_reply->url().toString(), m_reply->rawHeader("Content-Disposition"));
        const QString proposed =
            QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)).absoluteFilePath(name);
        const QString caption = QStringLiteral("Salva");
        const QString filter = QStringLiteral("Tutti i file (*.*)");
        const SaveDialog& dialog = externalDocSaveDialog();
        // The dialog and the boxes run their own event loops: the content stack may go
        // meanwhile and take this downloader with it, and nothing of it may be touched then.
        m_asking = true;
        const QPointer<ExternalDocDownloader> alive(this);
        QString offered = proposed;
        for (;;) {
            const QString path =
                dialog ? dialog(this, caption, offered, filter) : pgr::askSavePath(this, caption, offered, filter);
            if (!alive)
                return;
            if (path.isEmpty() || moveDocument(path))
                break;
            // The document is still here: the user picks another place for it.
            qCWarning(lcDownload) << "external_documents cannot be written to" << path;
            AlertManager::showBox(
                AlertManager::request(QStringLiteral("externalDocumentNotSaved"), notSavedText(path)));
            if (!alive)
                return;
            offered = QDir(pgr::dialogStartFolder()).filePath(QFileInfo(path).fileName());
        }
        m_asking = false;
        Q_EMIT closeDownloadModal();
    }
    release();
}

QString ExternalDocDownloader::notSavedText(const QString& path)
{
    return QStringLiteral("C'è stato un problema col salvataggio del documento in questo percorso:\n%1\n"
                          "Il documento scaricato non è andato perso: scegli un'altra cartella in cui salvarlo.")
        .arg(QDir::toNativeSeparators(path));
}

bool ExternalDocDownloader::moveDocument(const QString& path)
{
    const QString document = m_writer->target();
    // The document was downloaded into the program's own folder, for the user alone:
    // where the user saves it, it gets the modes of his session.
    const pgr::SavedFileModes modes(path);
    // Where nothing stands yet the document moves there at once (the same file system).
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink() && QFile::rename(document, path)) {
        modes.apply();
        return true;
    }
    // Otherwise it is copied beside the destination, which it replaces only once it is
    // whole (the dialog asked before replacing a file): a failed copy leaves the file
    // that was there as it was, and the downloaded document where it is.
    QFile in(document);
    QSaveFile out(path);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk;
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        if (out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            break;
        }
    }
    if (in.error() != QFileDevice::NoError)
        out.cancelWriting();
    if (!out.commit())
        return false;
    modes.apply();
    QFile::remove(document);
    return true;
}

void ExternalDocDownloader::abortDownload()
{
    // Once the save dialog asks, the document is here: there is no transfer left to
    // stop, and the user's answer decides what becomes of it.
    if (!m_reply || m_asking)
        return;
    // The reply finishes at once as cancelled, which releases this downloader.
    m_reply->abort();
    release();
}

void ExternalDocDownloader::release()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    m_writer.reset();
    deleteLater();
}
