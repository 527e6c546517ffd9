/*
 * Runs the browser's downloads in one dialog, with a row for each request. The manager hands out
 * the dialog, and adding a download pairs an item, which fixes the target path and notes the file
 * modes, with a row that accepts the request. From then on the request's signals drive the row:
 * byte counts move the bar, and an ending is relayed by the row to the dialog's own signal. The
 * order matters: path and modes first, then the connections, then the acceptance.
 */
#include "download/webdownloads.h"

#include "download/downloadlog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>

QString DownloadItem::targetPath(const QUrl& address, const QString& chosen)
{
    // The suffix of the address's file name, never of its query; an address
    // without one adds nothing.
    const QString suffix = QFileInfo(address.path()).suffix();
    // With an address path ending in "map.pdf", a choice of "notes" becomes "notes.pdf" and
    // "notes.pdf" stays as it is. Only the last suffix counts: "a.tar.gz" gives "gz". The
    // comparison is case-sensitive.
    if (!suffix.isEmpty() && !chosen.contains(QLatin1Char('.') + suffix))
        return chosen + QLatin1Char('.') + suffix;
    return chosen;
}

// Without a request the path stays as given and no modes are noted. The directory and file name
// must be set here because the web engine takes them only before the request is accepted, which
// the row does later.
DownloadItem::DownloadItem(QWebEngineDownloadRequest* download, QString path)
    : m_download(download), m_id(download ? download->id() : 0), m_path(std::move(path))
{
    if (!m_download)
        return;
    m_path = targetPath(m_download->url(), m_path);
    m_modes.emplace(m_path);
    const QFileInfo target(m_path);
    m_download->setDownloadDirectory(target.absolutePath());
    m_download->setDownloadFileName(target.fileName());
}

void DownloadItem::giveSavedModes() const
{
    // The modes are absent when the item was built without a request, and then nothing is applied.
    if (m_modes)
        m_modes->apply();
}

QString DownloadItem::url() const
{
    // The request is held by a guarded pointer, so once the engine has destroyed it this gives an
    // empty string.
    return m_download ? m_download->url().toString() : QString();
}

DownloadItemModel::DownloadItemModel(QWidget* parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("DownloadItemModel"));
    resize(379, 80);
    setWindowTitle(QCoreApplication::translate("DownloadItemModel", "Form"));

    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 4, 0, 0);
    auto* inner = new QVBoxLayout();
    inner->setObjectName(QStringLiteral("verticalLayout_2"));
    inner->setSpacing(0);
    inner->setContentsMargins(5, -1, 5, 5); // -1: the style's own margin
    outer->addLayout(inner);

    m_label = new QLabel(QCoreApplication::translate("DownloadItemModel", "Download Name"), this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    inner->addWidget(m_label);

    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setRange(0, 100);
    // A placeholder figure that stays until the first progress report with a known total.
    m_progressBar->setValue(24);
    inner->addWidget(m_progressBar);

    auto* buttons = new QHBoxLayout();
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->setContentsMargins(-1, 10, -1, 5);
    m_stopButton = new QPushButton(QCoreApplication::translate("DownloadItemModel", "Stop"), this);
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    m_stopButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    buttons->addWidget(m_stopButton, 0, Qt::AlignLeft);
    m_openButton = new QPushButton(QCoreApplication::translate("DownloadItemModel", "Apri"), this);
    m_openButton->setObjectName(QStringLiteral("openbutton"));
    m_openButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Stays disabled until the download completes, since before that there is no finished file to
    // show.
    m_openButton->setEnabled(false);
    buttons->addWidget(m_openButton);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    inner->addLayout(buttons);
}

DownloadItemModel::~DownloadItemModel()
{
    // The request is reached through the item, so it is scheduled for deletion before the item
    // goes. Deferring it to the event loop lets a signal it may be emitting return first.
    if (m_item) {
        if (QWebEngineDownloadRequest* download = m_item->getDownload())
            download->deleteLater();
        delete m_item;
    }
}

// Call this once per row. The label is whatever follows the last slash of the address, a query
// included: "docs/map.pdf?x=1" shows "map.pdf?x=1". Splitting an empty address still yields one
// empty part, so last() has an element to return.
void DownloadItemModel::setDownloadItem(DownloadItem* item)
{
    m_item = item;
    QWebEngineDownloadRequest* download = item ? item->getDownload() : nullptr;
    m_displayName = item ? item->url().split(QLatin1Char('/')).last() : QString();
    m_label->setText(m_displayName);
    m_openButton->setEnabled(false);
    if (!download)
        return;
    connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this,
            &DownloadItemModel::downloadFinishedChanged);
    connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, this,
            &DownloadItemModel::downloadProgressChanged);
    connect(download, &QWebEngineDownloadRequest::totalBytesChanged, this,
            &DownloadItemModel::downloadProgressChanged);
    // Accepted only after the connections above, so that the first byte counts and even an
    // immediate finish reach the row.
    download->accept();
    connect(m_stopButton, &QPushButton::clicked, this, &DownloadItemModel::delete_download);
}

void DownloadItemModel::downloadProgressChanged()
{
    // Both byte signals end here, and both counts are read again from the request, so the figure
    // doesn't depend on which of them changed.
    if (QWebEngineDownloadRequest* download = m_item ? m_item->getDownload() : nullptr)
        on_downloadProgress(download->receivedBytes(), download->totalBytes());
}

void DownloadItemModel::downloadFinishedChanged()
{
    QWebEngineDownloadRequest* download = m_item ? m_item->getDownload() : nullptr;
    if (download && download->isFinished())
        on_finished();
}

void DownloadItemModel::on_downloadProgress(qint64 received, qint64 total)
{
    // An unknown size (negative) shows no figure either.
    if (total <= 0)
        return;
    // Multiplying before dividing keeps the fraction: 512 of 2048 bytes gives 51200 / 2048 = 25.
    // The division rounds down, so 1999 of 2000 shows 99 and 100 appears only once all bytes are
    // in.
    const qint64 percent = received * 100 / total;
    m_progressBar->setValue(int(percent));
    m_label->setText(m_displayName + QLatin1Char(' ') + QString::number(percent) + QLatin1Char('%'));
}

void DownloadItemModel::on_finished()
{
    m_stopButton->setEnabled(false);
    QWebEngineDownloadRequest* download = m_item ? m_item->getDownload() : nullptr;
    if (!download)
        return;
    const QWebEngineDownloadRequest::DownloadState state = download->state();
    // The file has its modes before anyone hears that it is there.
    if (state == QWebEngineDownloadRequest::DownloadCompleted)
        m_item->giveSavedModes();
    // Listeners hear of each of the three endings, failures included, and the signal carries no
    // state to tell them apart.
    if (state == QWebEngineDownloadRequest::DownloadCompleted || state == QWebEngineDownloadRequest::DownloadCancelled ||
        state == QWebEngineDownloadRequest::DownloadInterrupted)
        Q_EMIT externalDocumentDownloadEnded();
    if (state == QWebEngineDownloadRequest::DownloadCompleted) {
        m_openButton->setEnabled(true);
        // This slot is public and may run again; the unique connection keeps one click from
        // opening the folder twice.
        connect(m_openButton, &QPushButton::clicked, this, &DownloadItemModel::on_openButtonClicked,
                Qt::UniqueConnection);
    }
}

void DownloadItemModel::on_openButtonClicked()
{
    // Works from the stored path alone, so the folder can be opened even after the request is
    // gone.
    if (!m_item)
        return;
    const QDir folder = QFileInfo(m_item->path()).absoluteDir();
    qCDebug(lcDownload) << "open" << folder.absolutePath();
    // The folder that holds the file, in the system's file manager.
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder.absolutePath()));
}

void DownloadItemModel::delete_download()
{
    QWebEngineDownloadRequest* download = m_item ? m_item->getDownload() : nullptr;
    if (download) {
        // Nothing more from this download reaches the row, its cancel included.
        download->disconnect(this);
        // With the row disconnected first, the cancel doesn't lead to on_finished, so a stopped
        // download sends no ended signal from here. The row stays in the list with its last
        // figure.
        download->cancel();
    }
    m_stopButton->setEnabled(false);
}

DownloadWidget::DownloadWidget(QWidget* parent) : QDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("DownloadWidget"));
    resize(400, 300);
    setStyleSheet(QStringLiteral("background-color:#FFF"));
    setWindowTitle(QCoreApplication::translate("DownloadWidget", "Downloads"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("listWidget"));
    // Rows are as wide as the dialog: the frame's few pixels need no scroll bar.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_list);
    QMetaObject::connectSlotsByName(this);
}

void DownloadWidget::addDownloadItem(QWebEngineDownloadRequest* download, QString path)
{
    auto* item = new DownloadItem(download, std::move(path));
    auto* row = new DownloadItemModel(this);
    connect(row, &DownloadItemModel::externalDocumentDownloadEnded, this,
            &DownloadWidget::externalDocumentDownloadEnded);
    auto* entry = new QListWidgetItem();
    entry->setData(Qt::SizeHintRole, QSize(width(), 80));
    // The relay to the dialog's signal is connected before this call because it accepts the
    // download. The row takes ownership of the item here.
    row->setDownloadItem(item);
    m_list->addItem(entry);
    // The entry must already belong to the list for a widget to be set on it, hence the addItem
    // just before.
    m_list->setItemWidget(entry, row);
}

DownloadManager* DownloadManager::manager()
{
    // Built on the first call; the dialog itself waits for showManager, as a widget needs the
    // running application.
    static DownloadManager instance;
    return &instance;
}

DownloadWidget* DownloadManager::showManager()
{
    // The dialog has no parent and is kept for later calls, so successive downloads gather in the
    // same list.
    if (!m_widget)
        m_widget = new DownloadWidget();
    m_widget->raise();
    return m_widget;
}
