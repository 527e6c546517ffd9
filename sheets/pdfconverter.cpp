#include "sheets/pdfconverter.h"

#include "catalog/volume.h"
#include "docview/plugins/pdflib.h"
#include "docview/plugins/pdflibview.h"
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

#include <algorithm>
#include <cmath>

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

// A size in pixels as a whole number, truncated; what no picture could be is kept from
// overflowing.
qint64 wholePixels(double pixels)
{
    return pixels > 0 ? qint64(std::min(pixels, 1e9)) : 0;
}

// A sheet's picture is at most a few views large, zoomed in and on a long page: bounded
// on each side and in area by the view (`view`, in pixels), and never beyond what a page
// render may be.
constexpr qint64 kViewSidesPerPictureSide = 8;
constexpr qint64 kViewAreasPerPicture = 16;

// Scales `width` x `height` down, keeping its proportions, until it lies within those
// bounds: a picture larger than the sheet can hold is shown smaller rather than not at all.
void fitWithinView(QSize view, qint64& width, qint64& height)
{
    const qint64 side = std::min<qint64>(kViewSidesPerPictureSide * std::max({view.width(), view.height(), 1}),
                                         pdflib::View::kMaxBufferSide);
    const qint64 area = kViewAreasPerPicture * std::max<qint64>(qint64(view.width()) * view.height(), 1);
    if (width <= side && height <= side && width * height <= area)
        return;
    const double scale = std::min({double(side) / double(width), double(side) / double(height),
                                   std::sqrt(double(area) / (double(width) * double(height)))});
    // Rounded down, so that neither bound is passed by a rounding.
    width = std::max<qint64>(qint64(double(width) * scale), 1);
    height = std::max<qint64>(qint64(double(height) * scale), 1);
}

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
    // In 64 bits: a page box of tens of thousands of points, twice that on a dense
    // screen, times a view's width overflows an int.
    const qint64 pw = wholePixels(page.width() * factor);
    const qint64 ph = wholePixels(page.height() * factor);

    qint64 width = 0;
    qint64 height = 0;
    if (zoom > 1) {
        const QSizeF onScreen = view->Doc2Widget(QSizeF(pw, ph));
        width = wholePixels(onScreen.width());
        height = wholePixels(onScreen.height());
    } else {
        const double pageWidth = view->getCurrentPageSize().width();
        width = pageWidth > 0 ? wholePixels(view->width() * double(pw) / pageWidth) : 0;
        height = pw > 0 ? ph * width / pw : 0;
    }
    width = std::max<qint64>(width, 1);
    height = std::max<qint64>(height, 1);
    fitWithinView(QSize(view->width(), view->height()) * factor, width, height);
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
