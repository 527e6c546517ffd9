#include "sheets/sheetviewwidget.h"

#include "sheets/sheetcontroller.h"
#include "sheets/sheetslog.h"
#include "sheets/sheetview.h"
#include "shell/alertmanager.h"

#include <QVBoxLayout>

SheetViewWidget::SheetViewWidget(QWidget* parent) : SheetViewInterface(parent), view(new SheetView(this))
{
    setObjectName(QStringLiteral("SheetViewWidget"));
    view->setObjectName(QStringLiteral("sheetView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);

    connect(view, &SheetView::sheetNotFoundError, this, &SheetViewInterface::sheetNotFoundError);
    connect(view, &SheetView::openSheetItemRequested, this, &SheetViewInterface::openSheetItemRequested);
    connect(view, &SheetView::openPageItemRequested, this, &SheetViewInterface::openPageItemRequested);
    connect(view, &SheetView::cacheVariantMap, this, &SheetViewInterface::cacheVariantMap);
    connect(view, &SheetView::resource404NotFound, this, &SheetViewInterface::resource404NotFound);
    connect(view, &SheetView::openAudioRequested, this, &SheetViewInterface::openAudioRequested);
    connect(view, &SheetView::closeAudioRequested, this, &SheetViewInterface::closeAudioRequested);
    connect(view, &SheetView::playEvent, this, &SheetViewInterface::playEvent);
    connect(view, &ToolsView::clipsUpdated, this, &SheetViewInterface::clipsUpdated);
    connect(view, &ToolsView::performClipAnimation, this, &SheetViewInterface::performClipAnimation);
}

SheetViewWidget::~SheetViewWidget()
{
    view->tearDown();
}

void SheetViewWidget::notAvailable(const QString& type)
{
    qCInfo(lcSheets) << "contents of type" << type << "are not available yet";
    AlertManager::showBox(AlertManager::request(
        QStringLiteral("notImplemented"),
        QStringLiteral("Questa feature (%1) non è ancora stata implementata.\nCi scusiamo per il disagio.").arg(type)));
    // Nothing opened: the window is not kept.
    deleteLater();
}

void SheetViewWidget::openContent(const pgr::Unit& opened, const QPair<QString, QString>& content, QString path)
{
    unit = opened;
    contentList = {content};
    sheetType = content.second;
    if (content.second != QLatin1String("sheet")) {
        notAvailable(content.second);
        return;
    }
    if (view->openSheet(unit, content.first, pageInfo, path))
        Q_EMIT openDocumentOk();
}

void SheetViewWidget::openContents(const pgr::Unit& opened, const QList<QPair<QString, QString>>& contents)
{
    int first = 0;
    openContents(opened, contents, first);
}

void SheetViewWidget::openContents(const pgr::Unit& opened, const QList<QPair<QString, QString>>& contents, int& index)
{
    if (contents.isEmpty())
        return;
    // Paging through a list comes with the sheet window's bar: the first content shows.
    Q_UNUSED(index)
    openContent(opened, contents.first(), QString());
    contentList = contents;
}

void SheetViewWidget::openInfopopup(pgr::Volume volume, InfoPopup popup, int page)
{
    Q_UNUSED(volume)
    Q_UNUSED(popup)
    Q_UNUSED(page)
    sheetType = QStringLiteral("infopopup");
    notAvailable(sheetType);
}

void SheetViewWidget::handlePDFButton(bool hide)
{
    view->setLinkHiddenPDF(hide);
}

void SheetViewWidget::on_currentPage_clicked()
{
    show();
    view->refreshCurrentPage(true);
}

void SheetViewWidget::saveAnswers()
{
    if (SheetController* controller = view->getController())
        controller->config()->saveAnswers();
}

void SheetViewWidget::saveContentAndCloseWidget()
{
    saveAnswers();
    Q_EMIT contentSaved();
}

void SheetViewWidget::saveContent()
{
    saveAnswers();
    Q_EMIT contentSaveComplete();
}
