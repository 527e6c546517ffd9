#include "guards/qmlpictures.h"

#include "foundation/foundationlog.h"
#include "guards/outsidepicture.h"
#include "guards/outsidepicturebudget.h"

#include <QDebug>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QQuickImageProvider>
#include <QQuickTextureFactory>
#include <QQuickWindow>
#include <QSet>
#include <QUrl>

#include <cmath>

namespace pgr {

namespace {

// The picture files the gate handed to its image provider.
struct QmlPictureTickets
{
    QMutex mutex;
    QSet<QString> paths;
};

QmlPictureTickets& qmlPictureTickets()
{
    static QmlPictureTickets tickets;
    return tickets;
}

bool qmlPictureTicketed(const QString& path)
{
    QmlPictureTickets& tickets = qmlPictureTickets();
    const QMutexLocker locked(&tickets.mutex);
    return tickets.paths.contains(path);
}

// A decoded picture as Qt keeps it. Its pixels count against the process's budget of
// outside pictures for as long as Qt holds them (readShownOutsidePicture()), in the
// view's items, Qt's cache of pictures and the textures made of it.
class ShownPicture : public QQuickTextureFactory
{
public:
    explicit ShownPicture(QImage picture) : m_picture(std::move(picture)) {}

    QSGTexture* createTexture(QQuickWindow* window) const override { return window->createTextureFromImage(m_picture); }
    QSize textureSize() const override { return m_picture.size(); }
    int textureByteCount() const override { return int(m_picture.sizeInBytes()); }
    QImage image() const override { return m_picture; }

private:
    const QImage m_picture;
};

// The size a picture of `declared` pixels is decoded at for a view that asks for
// `requested` (a side of 0 or less asks nothing of it), within `bound` when it asks
// nothing: never larger than the picture, in proportion, covering what was asked.
QSize shownSize(QSize declared, QSize requested, QSize bound)
{
    const bool width = requested.width() > 0;
    const bool height = requested.height() > 0;
    if (!width && !height)
        return declared.scaled(declared.boundedTo(bound), Qt::KeepAspectRatio).boundedTo(declared);
    QSize asked = requested;
    if (!width)
        asked.setWidth(int(std::ceil(double(declared.width()) * requested.height() / declared.height())));
    if (!height)
        asked.setHeight(int(std::ceil(double(declared.height()) * requested.width() / declared.width())));
    return outsideShownSize(declared, asked);
}

// The pictures the views of every engine hold, by file and size: a view that shows one
// again (the same picture a thousand times, a view that keeps no cache of its own) gets
// the same pixels, held once. A picture only this holds goes.
class ShownPictures
{
public:
    // The picture of `key` a view holds; those no view holds any more go first.
    QImage find(const QString& key)
    {
        const QMutexLocker locked(&m_mutex);
        dropUnshown();
        const auto found = m_shown.constFind(key);
        return found == m_shown.cend() ? QImage() : *found;
    }
    void keep(const QString& key, const QImage& picture)
    {
        const QMutexLocker locked(&m_mutex);
        m_shown.insert(key, picture);
    }
    void drop()
    {
        const QMutexLocker locked(&m_mutex);
        dropUnshown();
    }

private:
    void dropUnshown()
    {
        for (auto it = m_shown.begin(); it != m_shown.end();) {
            if (it->isDetached())
                it = m_shown.erase(it);
            else
                ++it;
        }
    }

    QMutex m_mutex;
    QHash<QString, QImage> m_shown;
};

ShownPictures& shownPictures()
{
    static ShownPictures pictures;
    static const bool keeper = [] {
        // What no QML view shows any more makes room for any view's picture, a widget's
        // too.
        addOutsidePictureKeeper([](qint64) { pictures.drop(); });
        return true;
    }();
    Q_UNUSED(keeper)
    return pictures;
}

QImage clearPicture()
{
    QImage clear(1, 1, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    return clear;
}

class OutsidePictureProvider : public QQuickImageProvider
{
public:
    explicit OutsidePictureProvider(QSize shownBound)
        : QQuickImageProvider(QQuickImageProvider::Texture), m_bound(shownBound)
    {
    }

    QQuickTextureFactory* requestTexture(const QString& id, QSize* size, const QSize& requestedSize) override
    {
        if (id == refusedQmlPictureId())
            return clear(size);
        const QString path = QUrl::fromPercentEncoding(id.toUtf8());
        if (!qmlPictureTicketed(path)) {
            qCWarning(lcFoundation) << "QML view: picture not handed out by the view, not read:" << path;
            return nullptr;
        }
        const QSize declared = readOutsidePictureSize(path);
        if (declared.isEmpty() || declared.width() > kMaxOutsidePictureSide ||
            declared.height() > kMaxOutsidePictureSide) {
            qCWarning(lcFoundation) << "QML view: picture not read:" << path;
            return clear(size);
        }
        // Decoded at that size from the file as it is now, whatever its header said;
        // smaller, or not at all, when the process's pictures hold their budget.
        const QSize shown = shownSize(declared, requestedSize, m_bound);
        const QString key =
            QStringLiteral("%1x%2|").arg(shown.width()).arg(shown.height()) + outsidePictureIdentity(path);
        QImage picture = shownPictures().find(key);
        if (picture.isNull()) {
            picture = readShownOutsidePicture(path, shown);
            if (picture.isNull()) {
                qCWarning(lcFoundation) << "QML view: picture not shown:" << path;
                return clear(size);
            }
            shownPictures().keep(key, picture);
        }
        if (size)
            *size = declared;
        return new ShownPicture(std::move(picture));
    }

private:
    // The clear picture of one pixel: what a view shows, without a warning, of a picture
    // it may not or cannot show.
    static QQuickTextureFactory* clear(QSize* size)
    {
        const QImage picture = clearPicture();
        if (size)
            *size = picture.size();
        return new ShownPicture(picture);
    }

    const QSize m_bound;
};

} // namespace

QQuickImageProvider* makeOutsidePictureProvider(QSize shownBound)
{
    return new OutsidePictureProvider(shownBound);
}

void dropUnshownQmlPictures()
{
    shownPictures().drop();
}

void ticketQmlPicture(const QString& path)
{
    QmlPictureTickets& tickets = qmlPictureTickets();
    const QMutexLocker locked(&tickets.mutex);
    tickets.paths.insert(path);
}

QString refusedQmlPictureId()
{
    return QStringLiteral("refused");
}

} // namespace pgr
