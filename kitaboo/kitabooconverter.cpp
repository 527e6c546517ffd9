/*
 * Turns a request for a page pair into a PNG file and answers with the converted signal. convert
 * first looks for a finished file under the name from thumbnailPath; failing that, it asks the
 * open book's configuration for two relative picture paths, resolves them with kitabooPicturePath,
 * paints them side by side, scales the result and saves it. The finished file is the only state
 * kept between requests. installKitabooThumbs plugs the converter into its base class through a
 * factory.
 */
#include "kitaboo/kitabooconverter.h"

#include "catalog/bookpaths.h"
#include "catalog/unit.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "guards/outsidepicture.h"
#include "kitaboo/kitaboolog.h"
#include "kitaboo/unitconfigkitaboo.h"
#include "library/book.h"
#include "library/library.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSaveFile>

#include <cstdlib>

namespace {

// The absolute picture of a package path ("OPS/...") in the unit's folder or, where
// the package keeps it, the book's folder; empty when the path names nothing there or
// leads out of the book.
QString kitabooPicturePath(const QString& relative, const pgr::Unit& unit)
{
    if (relative.isEmpty())
        return QString();
    const QString book = QFileInfo(pgr::bookFolderPath(unit.getVolumeIsbn())).canonicalFilePath();
    if (book.isEmpty())
        return QString();
    // The unit's folder is tried first, so its picture wins over one at the same place in the
    // book's folder.
    QStringList folders;
    if (!pgr::isMissingFolder(unit.getAssetsBaseDir()))
        folders.append(unit.getAssetsBaseDir().absolutePath());
    folders.append(book);
    for (const QString& folder : std::as_const(folders)) {
        // canonicalFilePath is empty for a missing file and resolves links otherwise, so one call
        // tests existence and gives the real place for the prefix check. An absolute relative path
        // is kept as it is and has to pass the same check.
        const QString file = QFileInfo(QDir(folder).absoluteFilePath(relative)).canonicalFilePath();
        if (!file.isEmpty() && file.startsWith(book + QLatin1Char('/')))
            return file;
    }
    qCWarning(lcKitaboo) << "Kitaboo thumbnail missing or outside the book:" << relative;
    return QString();
}

} // namespace

QString KitabooPageThumbConverter::thumbnailPath(int unitId, int pageNumber, bool highDensity)
{
    const QString name = QStringLiteral("%1_%2%3")
                             .arg(unitId)
                             .arg(std::abs(pageNumber))
                             .arg(highDensity ? QStringLiteral("@2x.png") : QStringLiteral(".png"));
    return pgr::ResourceManager().getTmpDir().absoluteFilePath(name);
}

void KitabooPageThumbConverter::convert(QHash<QString, QVariant> info)
{
    const int scale = Globals::hdpiScreen() ? 2 : 1;
    const QStringList ids = info.value(QStringLiteral("pageinfo")).toString().split(QLatin1Char('_'));
    const int unitId = info.value(QStringLiteral("unitId")).toInt();
    const int pageNumber = info.value(QStringLiteral("pageNumber")).toInt();
    QString path;
    try {
        path = thumbnailPath(unitId, pageNumber, scale == 2);
    } catch (const QString& error) {
        qCWarning(lcKitaboo) << "Kitaboo thumbnail: no temporary folder:" << error;
        Q_EMIT converted(QString());
        return;
    }
    qCDebug(lcKitaboo) << "ready" << ids;
    // Existence is the whole test, so a repeated request needs neither an open book nor a unit
    // record.
    if (QFileInfo::exists(path)) {
        Q_EMIT converted(path);
        return;
    }
    const QString firstId = ids.value(0);
    // "a_b" gives both ids and "a" leaves the second empty; parts after the second are ignored.
    const QString secondId = ids.size() >= 2 ? ids.at(1) : QString();

    Book* book = Globals::library ? Globals::library->currentBook() : nullptr;
    if (!book) {
        qCWarning(lcKitaboo) << "Kitaboo thumbnail" << path << ": no book open";
        Q_EMIT converted(QString());
        return;
    }
    UnitConfigKitaboo config(book->volume());
    if (!config.openVolume()) {
        Q_EMIT converted(QString());
        return;
    }
    const QPair<QString, QString> relative = config.getThumbnailPath(firstId, secondId);
    pgr::Unit unit;
    try {
        unit = pgr::Unit().findById(unitId);
    } catch (const QString& error) {
        qCWarning(lcKitaboo) << "Kitaboo thumbnail" << path << ": no unit" << unitId << error;
        Q_EMIT converted(QString());
        return;
    }
    // The book's pictures, read as raster pictures only.
    const QImage left = pgr::readOutsidePicture(kitabooPicturePath(relative.first, unit));
    const QImage right = pgr::readOutsidePicture(kitabooPicturePath(relative.second, unit));
    // The pair takes the size of the picture it has, the left one first.
    const QSize size = !left.isNull() ? left.size() : right.size();
    // Both pictures are null here, or the chosen one has no area.
    if (size.isEmpty()) {
        qCWarning(lcKitaboo) << "Kitaboo thumbnail" << path << ": no picture for" << ids;
        Q_EMIT converted(QString());
        return;
    }
    // Two equal slots: a left picture of 100 x 140 gives a canvas of 200 x 140 with the right one
    // drawn from x = 100. A missing picture leaves its slot transparent, and a larger right one is
    // cut at the edge.
    QImage canvas(2 * size.width(), size.height(), QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    {
        // The block ends the painter before the canvas is scaled.
        QPainter painter(&canvas);
        if (!left.isNull())
            painter.drawImage(QPoint(0, 0), left);
        if (!right.isNull())
            painter.drawImage(QPoint(size.width(), 0), right);
    }
    // At scale 1 the 200 x 140 canvas is fitted into 100 x 70, half of each side. An odd height
    // rounds down and can cost a pixel of width: 200 x 141 becomes 99 x 70.
    const QSize target = scale == 2 ? canvas.size() : QSize(size.width(), size.height() / 2);
    const QImage thumbnail = canvas.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // QSaveFile puts the file in place at commit, so a failed write leaves no partial picture for
    // the existence test above to accept.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !thumbnail.save(&file, "png", 100) || !file.commit()) {
        qCWarning(lcKitaboo) << "Kitaboo thumbnail: cannot write" << path << file.errorString();
        Q_EMIT converted(QString());
        return;
    }
    Q_EMIT converted(path);
}

namespace pgr {

void installKitabooThumbs()
{
    // No converter is made here; each call of the factory creates one with the parent it is given.
    KitabooThumbConverter::setFactory([](QObject* parent) { return new KitabooPageThumbConverter(parent); });
}

} // namespace pgr
