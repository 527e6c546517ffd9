#include "rightbar/glossaryviewwidget.h"

#include "content/bookxml.h"
#include "foundation/globals.h"
#include "foundation/safepath.h"
#include "foundation/texthelpers.h"
#include "guards/guardedtextdocument.h"
#include "rightbar/rightbarlog.h"
#include "sync/volumeresourcesync.h"
#include "ui_glossaryviewwidget.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextDocument>

namespace {

QFont plexFont(const QString& family, int points, bool bold = false)
{
    QFont font(family);
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

// A title in its label, as rich text whose pictures are taken out; none when its
// markup nests deeper than Qt lays out in time (a glossary's record and its file may
// hold any), as for an entry.
void showTitle(QLabel* label, const QString& html)
{
    if (pgr::htmlNestsTooDeep(html)) {
        qCWarning(lcRightbar) << "glossary: a title nests its HTML too deep, not shown";
        label->clear();
        return;
    }
    label->setText(pgr::GuardedTextDocument::shownHtml(html, {}));
}

} // namespace

GlossaryViewWidget::GlossaryViewWidget(QWidget* parent)
    : GlossaryWindowInterface(parent), m_ui(std::make_unique<Ui_GlossaryViewWidget>())
{
    m_ui->setupUi(this);
    // An entry's text reads its pictures only from itself and from the glossary's folder.
    m_document = new pgr::GuardedTextDocument(m_ui->textEdit);
    m_ui->textEdit->setDocument(m_document);
    // The border of the style sheet needs the styled background of a plain widget.
    setAttribute(Qt::WA_StyledBackground, true);
    const QString plex = QStringLiteral("IBM Plex Sans");
    const QString condensed = QStringLiteral("IBM Plex Sans Condensed");
    for (QWidget* widget : {static_cast<QWidget*>(m_ui->titleLabel), static_cast<QWidget*>(m_ui->innerTitleLabel),
                            static_cast<QWidget*>(m_ui->subtitleLabel), static_cast<QWidget*>(m_ui->listView)})
        widget->setFont(plexFont(plex, 14));
    for (QWidget* widget : {static_cast<QWidget*>(m_ui->enterButton), static_cast<QWidget*>(m_ui->searchEdit),
                            static_cast<QWidget*>(m_ui->itemNameLabel)})
        widget->setFont(plexFont(condensed, 14, true));
    m_ui->textEdit->setFont(plexFont(plex, 13));
    m_ui->textEdit->setReadOnly(true);
    if (parent)
        move(parent->width() - width() - 60, 50);
    m_titles = new QStringListModel(this);
    m_ui->listView->setModel(m_titles);
    m_ui->listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(m_ui->listView, &QListView::clicked, this,
            qOverload<const QModelIndex&>(&GlossaryViewWidget::fillItemPage));
}

GlossaryViewWidget::~GlossaryViewWidget() = default;

void GlossaryViewWidget::openGlossary(int volumeId, const QString& name)
{
    m_ui->spinnerLabel->hide();
    m_ui->enterButton->hide();
    m_ui->stackedWidget->setCurrentIndex(0);
    clearContent();
    const QList<pgr::VolumeResource> found =
        pgr::VolumeResource().findByVolumeIdTypeName(volumeId, QStringLiteral("glossary"), name);
    if (found.isEmpty()) {
        qCWarning(lcRightbar) << "glossary not found:" << name << "of volume" << volumeId;
        return;
    }
    m_resource = found.first();
    // The labels read what their text names themselves: the title's pictures are
    // taken out, the introduction keeps those of the glossary's folder.
    const QString title = QStringLiteral("<b>") + m_resource.getTitle() + QStringLiteral("</b>");
    showTitle(m_ui->titleLabel, title);
    showTitle(m_ui->innerTitleLabel, title);
    widenForTitle();
    if (m_resource.isReady() || Globals::dvdMode) {
        setupGlossary();
        return;
    }

    auto* spinner = new QMovie(QStringLiteral(":/images/spinner_192.gif"), QByteArray(), m_ui->spinnerLabel);
    spinner->setScaledSize(QSize(30, 30));
    m_ui->spinnerLabel->setMovie(spinner);
    spinner->start();
    m_ui->spinnerLabel->show();
    m_ui->subtitleLabel->setText(QStringLiteral("Download in corso."));

    // The download outlives the window when the user closes it: it still unpacks
    // the glossary and marks its record ready, and releases itself at its end (also
    // when it goes with its user's database).
    auto* download = new pgr::VolumeResourceSync(m_resource);
    connect(download, &pgr::VolumeResourceSync::volumeResourceSyncFinished, download, &QObject::deleteLater);
    connect(download, &pgr::VolumeResourceSync::volumeResourceSyncFinishedWithErrors, download, &QObject::deleteLater);
    connect(download, &pgr::VolumeResourceSync::volumeResourceSyncCancelled, download, &QObject::deleteLater);
    connect(download, &pgr::VolumeResourceSync::volumeResourceSyncFinished, this,
            &GlossaryViewWidget::on_downloadFinishedOk);
    connect(download, &pgr::VolumeResourceSync::volumeResourceSyncFinishedWithErrors, this,
            &GlossaryViewWidget::on_downloadFinishedErrors);
    download->startDownload();
}

// Each download reports the record key of its glossary: only the open one is set
// up, and a record is marked ready only by its own download.
void GlossaryViewWidget::on_downloadFinishedOk(int id, int volumeId, QString name)
{
    Q_UNUSED(volumeId);
    if (id != m_resource.getId()) {
        qCDebug(lcRightbar) << "glossary downloaded while another is open:" << name;
        return;
    }
    m_resource.setReady(true);
    m_resource.save();
    hideSpinner();
    setupGlossary();
}

void GlossaryViewWidget::on_downloadFinishedErrors(int id, int volumeId, QString name, QString error)
{
    Q_UNUSED(volumeId);
    if (id != m_resource.getId()) {
        qCWarning(lcRightbar) << "Errore su download di glossario " << name << error;
        return;
    }
    qCWarning(lcRightbar) << "Errore su download di glossario " << m_resource.getTitle() << error;
    hideSpinner();
    m_ui->subtitleLabel->setText(QStringLiteral("Errore in download."));
}

void GlossaryViewWidget::widenForTitle()
{
    // The header's title does not wrap: the window widens to the left, its right edge
    // staying where it is, until the title shows whole beside the drag handle and the
    // close button, as far as the reading screen leaves room for it.
    const int needed = m_ui->frame->sizeHint().width() + 2 * kTitlePadding;
    const int room = parentWidget() ? parentWidget()->width() - 2 * kTitlePadding : needed;
    const int wanted = qMin(needed, room);
    if (wanted <= width())
        return;
    const int right = x() + width();
    resize(wanted, height());
    move(qMax(0, right - wanted), y());
}

void GlossaryViewWidget::growForSplash()
{
    QWidget* screen = parentWidget();
    if (!screen || m_ui->stackedWidget->currentIndex() != 0)
        return;
    if (!isVisible()) {
        m_growPending = true;
        return;
    }
    m_growPending = false;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    layout()->activate();
    // The window grows downwards by what the introduction lacks, and moves up where the
    // reading screen ends first; past the screen's height it scrolls. It is measured at
    // the width left beside a scroll bar: shown once, the bar goes only when the text fits
    // beside it. The spaces around the introduction take back the room a small window
    // took from them first: a round more finds what is still lacking.
    QScrollArea* scroll = m_ui->subtitleScroll;
    const int width = scroll->width() - scroll->verticalScrollBar()->sizeHint().width();
    const int room = screen->height() - 2 * kScreenMargin;
    for (int round = 0; round < 3; ++round) {
        const int lacking = m_ui->subtitleContents->heightForWidth(width) - scroll->height();
        const int wanted = qMin(height() + lacking, room);
        if (lacking <= 0 || wanted <= height())
            break;
        resize(this->width(), wanted);
        const int lowest = screen->height() - kScreenMargin - wanted;
        if (y() > lowest)
            move(x(), qMax(kScreenMargin, lowest));
    }
}

void GlossaryViewWidget::showEvent(QShowEvent* event)
{
    GlossaryWindowInterface::showEvent(event);
    if (m_growPending)
        growForSplash();
}

QString GlossaryViewWidget::descriptionPath() const
{
    const QString name = m_resource.getName();
    const QString archive = m_resource.getArchiveFileName();
    if (!pgr::isSafeName(name) || !pgr::isSafeName(archive)) {
        qCWarning(lcRightbar) << "glossary with names that are not plain:" << name << archive;
        return {};
    }
    const QFileInfo place = m_resource.getArchiveAbsolutePath();
    if (place.filePath().isEmpty())
        return {};
    return place.absoluteDir().filePath(name + QStringLiteral("/glossary.xml"));
}

QString GlossaryViewWidget::audioPath(const QString& file) const
{
    QString archive = m_resource.getArchiveFileName();
    if (!pgr::isSafeName(archive) || file.isEmpty())
        return {};
    const QFileInfo place = m_resource.getArchiveAbsolutePath();
    if (place.filePath().isEmpty())
        return {};
    archive.remove(QStringLiteral(".zip"));
    if (!pgr::isSafeName(archive))
        return {};
    return pgr::safeChildPath(place.absoluteDir().filePath(archive + QStringLiteral("/assets")), file);
}

void GlossaryViewWidget::parseGlossary(const QString& path)
{
    m_file.read(path);
    m_document->setFolders({path.isEmpty() ? QString() : QFileInfo(path).absolutePath()});
}

void GlossaryViewWidget::setupGlossary()
{
    parseGlossary(descriptionPath());
    refreshList(QString());
    if (hasSplash()) {
        m_ui->enterButton->show();
        m_ui->subtitleLabel->setText(pgr::GuardedTextDocument::shownHtml(m_file.splashText(), m_document->folders()));
        m_ui->stackedWidget->setCurrentIndex(0);
        growForSplash();
    } else {
        m_ui->stackedWidget->setCurrentIndex(1);
    }
}

void GlossaryViewWidget::refreshList(const QString& filter)
{
    const QString wanted = normalizeForSearch(filter);
    QStringList kept;
    for (const QString& title : m_file.titles()) {
        if (wanted.isEmpty() || normalizeForSearch(title).startsWith(wanted, Qt::CaseInsensitive))
            kept.append(title);
    }
    m_titles->setStringList(kept);
}

void GlossaryViewWidget::clearContent()
{
    m_ui->searchEdit->clear();
    m_ui->textEdit->clear();
    m_ui->itemNameLabel->clear();
}

void GlossaryViewWidget::hideSpinner()
{
    if (QMovie* spinner = m_ui->spinnerLabel->movie()) {
        spinner->stop();
        spinner->deleteLater();
    }
    m_ui->spinnerLabel->setMovie(nullptr);
    m_ui->spinnerLabel->hide();
}

void GlossaryViewWidget::fillItemPage(const QModelIndex& index)
{
    fillItemPage(index.data(Qt::DisplayRole).toString());
}

void GlossaryViewWidget::fillItemPage(const QString& title)
{
    showTitle(m_ui->itemNameLabel, title);
    m_ui->ttsButton->setVisible(!m_file.audioFile(title).isEmpty());
    // The text of one entry at a time (its pictures go with it), through the guarded
    // document's own setter, at its start.
    m_document->setHtml(m_file.description(title));
    m_ui->textEdit->moveCursor(QTextCursor::Start);
    QTextDocument* document = m_ui->textEdit->document();
    document->setDefaultFont(QFont(QStringLiteral("IBM Plex Sans"), 13));
    document->setTextWidth(width());
    const int height = qRound(document->size().height());
    if (height > m_ui->textEdit->minimumHeight()) {
        setMaximumHeight(500);
        setMinimumHeight(height >= 421 ? 500 : height + 80);
    } else {
        setMaximumHeight(QWIDGETSIZE_MAX);
        setMinimumHeight(250);
    }
    m_ui->stackedWidget->setCurrentIndex(2);
}

void GlossaryViewWidget::on_closeButton_clicked()
{
    Q_EMIT glossaryClosed();
}

void GlossaryViewWidget::on_enterButton_clicked()
{
    m_ui->stackedWidget->setCurrentIndex(1);
}

void GlossaryViewWidget::on_backButton_clicked()
{
    m_ui->stackedWidget->setCurrentIndex(1);
}

void GlossaryViewWidget::on_searchEdit_textChanged(const QString& text)
{
    refreshList(text);
}

void GlossaryViewWidget::on_ttsButton_clicked()
{
    const QString title = m_ui->itemNameLabel->text();
    const QString file = m_file.audioFile(title);
    if (file.isEmpty())
        return;
    const QString path = audioPath(file);
    if (path.isEmpty())
        return;
    Q_EMIT openAudioPlayer(path, title);
}

void GlossaryViewWidget::mousePressEvent(QMouseEvent* event)
{
    m_pressPoint = event->position().toPoint();
    const int fromRight = width() - 1 - m_pressPoint.x();
    const int fromBottom = height() - 1 - m_pressPoint.y();
    if (fromRight + fromBottom < 24) {
        m_mode = Resizing;
        setCursor(Qt::SizeFDiagCursor);
    } else {
        m_mode = Moving;
        setCursor(Qt::ClosedHandCursor);
    }
}

void GlossaryViewWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (m_mode == Moving) {
        // A press exactly at the top left pixel reads as no press at all.
        if (m_pressPoint.isNull())
            return;
        move(mapToParent(at) - m_pressPoint);
    } else if (m_mode == Resizing) {
        resize(width() + at.x() - m_pressPoint.x(), height() + at.y() - m_pressPoint.y());
        m_pressPoint = at;
    }
}

void GlossaryViewWidget::mouseReleaseEvent(QMouseEvent* event)
{
    Q_UNUSED(event);
    m_pressPoint = QPoint();
    m_mode = NoDrag;
    setCursor(Qt::ArrowCursor);
}
