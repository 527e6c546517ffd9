#include "sheets/pdfconverter.h"

#include "catalog/volume.h"
#include "docview/plugins/pdflib.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "sheets/sheetslog.h"
#include "sheets/sheetview.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

using namespace pgr;

PdfConverter::PdfConverter(SheetView* view, QString path, QString id)
    : imagePath(std::move(path)), pgrid(std::move(id)), sheetView(view)
{
}

bool PdfConverter::isPictureCachePlace(const QString& path)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const ResourceManager folders;
    if (Globals::dvdMode)
        return clean.startsWith(folders.getTmpDir().absolutePath() + QLatin1Char('/'));
    const QString home = folders.getPagoraCurrentUserHome().absolutePath() + QLatin1Char('/');
    if (!clean.startsWith(home))
        return false;
    // Inside the folder of a book the user has: its first segment is a stored ISBN.
    const QString inside = clean.mid(home.size());
    const QString book = inside.section(QLatin1Char('/'), 0, 0);
    return inside.contains(QLatin1Char('/')) && !Volume().findByIsbn(book).isEmpty();
}

PdfConverter::Outcome PdfConverter::run(SheetView* view, const QString& imagePath)
{
    Outcome outcome;
    const int zoom = view->getZoom();
    const qreal ratio = view->devicePixelRatioF();
    QString base = imagePath;
    if (Globals::dvdMode) {
        const QString tmp = ResourceManager().getTmpDir().absolutePath();
        QDir().mkpath(tmp);
        base = tmp + QLatin1Char('/') + imagePath.section(QLatin1Char('/'), -1);
    }
    QString pdfPath = imagePath;
    pdfPath.remove(QStringLiteral(".pixmap"));

    std::shared_ptr<pdflib::Document> document;
    int pw = 0;
    int ph = 0;
    try {
        document = pdflib::Document::open(pdfPath);
        const QSizeF page = document->pageSize(1);
        const int factor = ratio > 1 ? 2 : 1;
        pw = int(page.width() * factor);
        ph = int(page.height() * factor);
    } catch (const pdflib::Error& e) {
        outcome.message = e.message();
        outcome.fullMessage = e.fullMessage();
        return outcome;
    }

    int width = 0;
    int height = 0;
    if (zoom > 1) {
        const QSizeF onScreen = view->Doc2Widget(QSizeF(pw, ph));
        width = int(onScreen.width());
        height = int(onScreen.height());
    } else {
        const double pageWidth = view->getCurrentPageSize().width();
        width = pageWidth > 0 ? int(view->width() * double(pw) / pageWidth) : 0;
        height = pw > 0 ? ph * width / pw : 0;
    }
    width = std::max(width, 1);
    height = std::max(height, 1);
    outcome.file = base + QStringLiteral("_%1_%2").arg(width).arg(height);

    if (!isPictureCachePlace(outcome.file)) {
        outcome.message = QStringLiteral("not below the book folders: %1").arg(outcome.file);
        outcome.fullMessage = outcome.message;
        outcome.file.clear();
        return outcome;
    }
    if (QFileInfo::exists(outcome.file)) {
        outcome.existed = true;
        return outcome;
    }
    // The page keeps its shape inside the size asked for, on transparent paper.
    const QSize pixels = QSizeF(pw, ph).scaled(width, height, Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
    const QImage picture = document->renderPageOnClearPaper(1, pixels);
    if (picture.isNull()) {
        outcome.message = QStringLiteral("page 1 of %1 was not rendered").arg(pdfPath);
    } else if (!picture.save(outcome.file, "PNG")) {
        QFile::remove(outcome.file);
        outcome.message = QStringLiteral("cannot write %1").arg(outcome.file);
    }
    outcome.fullMessage = outcome.message;
    return outcome;
}

void PdfConverter::convert()
{
    const Outcome outcome = run(sheetView, imagePath);
    if (outcome.failed()) {
        qCInfo(lcSheets) << "Error PdfConverter" << outcome.fullMessage;
        qCInfo(lcSheets) << outcome.message;
        Q_EMIT error(imagePath, pgrid);
        return;
    }
    if (outcome.existed)
        qCInfo(lcSheets) << "PIXMAP EXIST";
    Q_EMIT complete(outcome.file, pgrid);
}
