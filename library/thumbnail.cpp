/*
 * Looks up a unit's cover file on disk afresh at each request for its path, address or size. These
 * requests go through thumbnailPath(), which also sets the two flags that sizeOf() halves by, so
 * the path must be fetched before the flags are read. The last-viewed questions stand apart and
 * are answered from the stored settings.
 */
#include "library/thumbnail.h"

#include "catalog/bookpaths.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "foundation/safepath.h"
#include "foundation/settingskeys.h"
#include "guards/outsidepicture.h"
#include "library/book.h"
#include "library/library.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString kPlaceholder = QStringLiteral("qrc:/qml/chaptersview/icons/placeholder_unit.png");
}

Thumbnail::Thumbnail(pgr::Unit unit, QObject* parent) : QObject(parent), m_unit(std::move(unit))
{
    m_bookFolder = pgr::bookFolderPath(m_unit.getVolumeIsbn());
    if (Globals::hdpiScreen() && Globals::library) {
        if (Book* book = Globals::library->getBook(m_unit.getVolumeId())) {
            // Below version 3.0 the format decides: 2.1 with "pagora" gives false, 2.1 with
            // another format true. From 3.0 on it is true for any format.
            m_highDensity = book->version() < 3.0 ? book->format() != QLatin1String("pagora") : true;
        }
    }
}

Thumbnail::~Thumbnail() = default;

QString Thumbnail::thumbnailPath()
{
    // The name is split at its last dot: "a.b.png" is "a.b" and "png".
    const QString url = m_unit.getThumbnailUrl();
    const int dot = url.lastIndexOf(QLatin1Char('.'));
    const QString name = dot < 0 ? url : url.left(dot);
    const QString extension = dot < 0 ? QString() : url.mid(dot + 1);
    const QString suffix = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
    // The name comes from the book description: it must stay in the book folder.
    const QString high =
        m_bookFolder.isEmpty() || url.isEmpty() ? QString() : pgr::safeChildPath(m_bookFolder, name + QStringLiteral("@2x") + suffix);
    const QString plain = m_bookFolder.isEmpty() || url.isEmpty() ? QString() : pgr::safeChildPath(m_bookFolder, name + suffix);
    m_placeholderUsed = false;
    QString choice;
    if (m_highDensity && !high.isEmpty() && QFileInfo(high).isFile()) {
        choice = high;
    } else if (!plain.isEmpty() && QFileInfo(plain).isFile()) {
        // Lowered so that sizeOf() does not halve a plain picture; later calls then go straight to
        // the plain file.
        m_highDensity = false;
        choice = plain;
    } else {
        m_placeholderUsed = true;
        return kPlaceholder;
    }
    return QDir::cleanPath(choice);
}

QUrl Thumbnail::url()
{
    const QString path = thumbnailPath();
    return path.startsWith(QLatin1String("qrc:")) ? QUrl(path) : QUrl::fromLocalFile(path);
}

int Thumbnail::sizeOf(bool wantWidth)
{
    QString path = thumbnailPath();
    // Turns "qrc:/qml/x.png" into ":/qml/x.png", the form in which Qt's file classes open
    // resources.
    if (path.startsWith(QLatin1String("qrc:")))
        path = path.mid(3);
    // Only the size is read, and only of a raster picture (a cover is the book's).
    const QSize picture = pgr::readOutsidePictureSize(path).expandedTo(QSize(0, 0));
    const int size = wantWidth ? picture.width() : picture.height();
    // A double-density file counts at half its pixels, rounded down: 301 gives 150. The
    // placeholder keeps its full size.
    return m_highDensity && !m_placeholderUsed ? size / 2 : size;
}

int Thumbnail::width()
{
    return sizeOf(true);
}

int Thumbnail::height()
{
    return sizeOf(false);
}

bool Thumbnail::lastUnit() const
{
    // With nothing stored the default gives -1, which matches no unit unless its id is -1.
    return pgr::PgConfig::getInstance()->findOne(pgr::keys::lastViewedUnit, QStringLiteral("-1")).toInt() ==
           m_unit.getId();
}

bool Thumbnail::lastUnitFirstView() const
{
    // This does not look at m_unit, so the answer is the same for whichever unit asks.
    return pgr::PgConfig::getInstance()->findOne(pgr::keys::lastViewedUnitFirstView, QStringLiteral("false")) ==
           QLatin1String("true");
}
