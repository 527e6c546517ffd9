#include "sheets/pdfconverter.h"

#include "catalog/volume.h"
#include "docview/plugins/pdflib.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "sheets/sheetslog.h"
#include "sheets/sheetview.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QMutex>

using namespace pgr;

namespace {

// The size of the first page of the PDF pictures measured so far, by path, time of the
// file's last change and length: every page update draws the pictures again, and a picture
// converted already is found by its size without opening its PDF once more.
class FirstPageSizes
{
public:
    static FirstPageSizes& instance()
    {
        static FirstPageSizes sizes;
        return sizes;
    }
    QSizeF find(const QString& pdfPath, const QPair<QDateTime, qint64>& changed)
    {
        const QMutexLocker lock(&mutex);
        const auto found = sizes.constFind(pdfPath);
        return found != sizes.cend() && found->first == changed ? found->second : QSizeF();
    }
    void keep(const QString& pdfPath, const QPair<QDateTime, qint64>& changed, const QSizeF& size)
    {
        const QMutexLocker lock(&mutex);
        sizes.insert(pdfPath, {changed, size});
    }

private:
    QMutex mutex;
    QHash<QString, QPair<QPair<QDateTime, qint64>, QSizeF>> sizes;
};

} // namespace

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
    return inside.contains(QLatin1Char('/')) && Volume().hasIsbn(book);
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
    const auto openDocument = [&] {
        try {
            document = pdflib::Document::open(pdfPath);
            return true;
        } catch (const pdflib::Error& e) {
            outcome.message = e.message();
            outcome.fullMessage = e.fullMessage();
            return false;
        }
    };
    const QFileInfo file(pdfPath);
    const QPair<QDateTime, qint64> changed(file.lastModified(), file.size());
    QSizeF page = FirstPageSizes::instance().find(pdfPath, changed);
    if (page.isEmpty()) {
        if (!openDocument())
            return outcome;
        page = document->pageSize(1);
        FirstPageSizes::instance().keep(pdfPath, changed, page);
    }
    const int factor = ratio > 1 ? 2 : 1;
    const int pw = int(page.width() * factor);
    const int ph = int(page.height() * factor);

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
    if (!document && !openDocument())
        return outcome;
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
