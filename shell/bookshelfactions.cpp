// The bookshelf's actions on one book: a click on its card, on its last-page marker
// or ribbon, on its bin, and the whole-book download with its end. They come with
// the book downloader; until then a click is only logged.

#include "shell/qmlbookshelf.h"

#include "catalog/volume.h"

#include <QDebug>

void QmlBookshelf::setupDownloader() {}

void QmlBookshelf::bookClicked(QString isbn)
{
    qInfo() << "bookClicked" << isbn << ": not available yet";
}

void QmlBookshelf::downloadBook(const pgr::Volume& volume)
{
    qInfo() << "downloadBook" << volume.getIsbn() << ": not available yet";
}

void QmlBookshelf::on_volumeSyncFinished(int volumeId)
{
    Q_UNUSED(volumeId);
}

void QmlBookshelf::on_volumeSyncFinishedWithErrors(int volumeId, QList<QString> errors)
{
    Q_UNUSED(volumeId);
    Q_UNUSED(errors);
}

void QmlBookshelf::bookFormatChange(QString isbn)
{
    Q_UNUSED(isbn);
}

void QmlBookshelf::onLastPageVisitedClicked(QString lastViewedPage, QString isbn)
{
    qInfo() << "onLastPageVisitedClicked" << lastViewedPage << isbn << ": not available yet";
}

void QmlBookshelf::gotoLastVisitedPage(QString lastViewedPage, QString isbn)
{
    Q_UNUSED(lastViewedPage);
    Q_UNUSED(isbn);
}

void QmlBookshelf::resetBook(QString isbn)
{
    qInfo() << "resetBook" << isbn << ": not available yet";
}
