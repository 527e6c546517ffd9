#include "foundation/qmlpictures.h"

#include "foundation/foundationlog.h"
#include "foundation/outsidepicture.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QQuickImageProvider>
#include <QQuickTextureFactory>
#include <QQuickWindow>
#include <QSet>
#include <QUrl>

#include <cmath>
#include <limits>
#include <memory>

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

// The bytes the pictures of one engine hold, against its budget. Shared by the provider
// and the pictures it made, which Qt may keep after the engine is gone.
class QmlPictureBudget
{
public:
    explicit QmlPictureBudget(qint64 limit) : m_limit(limit) {}

    qint64 left() const
    {
        const QMutexLocker locked(&m_mutex);
        return m_limit - m_held;
    }
    qint64 held() const
    {
        const QMutexLocker locked(&m_mutex);
        return m_held;
    }
    void hold(qint64 bytes)
    {
        const QMutexLocker locked(&m_mutex);
        m_held += bytes;
    }
    void release(qint64 bytes)
    {
        const QMutexLocker locked(&m_mutex);
        m_held -= bytes;
    }

private:
    mutable QMutex m_mutex;
    const qint64 m_limit;
    qint64 m_held = 0;
};

// A decoded picture as Qt keeps it: its bytes count against the budget as long as Qt
// holds it (the view's items and Qt's cache of pictures let go).
class BudgetedPicture : public QQuickTextureFactory
{
public:
    BudgetedPicture(QImage picture, std::shared_ptr<QmlPictureBudget> budget)
        : m_picture(std::move(picture)), m_budget(std::move(budget))
    {
        m_budget->hold(m_picture.sizeInBytes());
    }
    ~BudgetedPicture() override { m_budget->release(m_picture.sizeInBytes()); }

    QSGTexture* createTexture(QQuickWindow* window) const override { return window->createTextureFromImage(m_picture); }
    QSize textureSize() const override { return m_picture.size(); }
    int textureByteCount() const override { return int(m_picture.sizeInBytes()); }
    QImage image() const override { return m_picture; }

private:
    const QImage m_picture;
    const std::shared_ptr<QmlPictureBudget> m_budget;
};

qint64 pictureBytes(QSize size)
{
    return qint64(size.width()) * size.height() * 4;
}

// `size` made smaller in proportion, so that it fits `bytes` and its longer side `side`;
// never below a pixel a side.
QSize shrunk(QSize size, qint64 bytes, int side)
{
    double factor = 1.0;
    if (pictureBytes(size) > bytes)
        factor = std::sqrt(double(qMax<qint64>(bytes, 4)) / double(pictureBytes(size)));
    factor = qMin(factor, double(side) / qMax(size.width(), size.height()));
    if (factor >= 1.0)
        return size;
    return QSize(qMax(1, int(size.width() * factor)), qMax(1, int(size.height() * factor)));
}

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
    const QSize covering = declared.scaled(asked, Qt::KeepAspectRatioByExpanding);
    return covering.width() >= declared.width() ? declared : covering.expandedTo(QSize(1, 1));
}

class OutsidePictureProvider : public QQuickImageProvider
{
public:
    OutsidePictureProvider(QSize shownBound, qint64 budget)
        : QQuickImageProvider(QQuickImageProvider::Texture), m_bound(shownBound),
          m_budget(std::make_shared<QmlPictureBudget>(budget))
    {
    }

    QQuickTextureFactory* requestTexture(const QString& id, QSize* size, const QSize& requestedSize) override
    {
        if (id == refusedQmlPictureId()) {
            QImage clear(1, 1, QImage::Format_ARGB32_Premultiplied);
            clear.fill(Qt::transparent);
            if (size)
                *size = clear.size();
            return new BudgetedPicture(clear, m_budget);
        }
        const QString path = QUrl::fromPercentEncoding(id.toUtf8());
        if (!qmlPictureTicketed(path)) {
            qCWarning(lcFoundation) << "QML view: picture not handed out by the view, not read:" << path;
            return nullptr;
        }
        const QSize declared = readOutsidePictureSize(path);
        if (declared.isEmpty() || declared.width() > kMaxOutsidePictureSide ||
            declared.height() > kMaxOutsidePictureSide) {
            qCWarning(lcFoundation) << "QML view: picture not read:" << path;
            return nullptr;
        }
        const QSize shown = shownSize(declared, requestedSize, m_bound);
        QSize target = shown;
        const qint64 left = m_budget->left();
        if (pictureBytes(shown) > left) {
            // What is left of the budget, but never less than a small picture.
            const QSize fitting = shrunk(shown, left, std::numeric_limits<int>::max());
            const QSize least = shrunk(shown, std::numeric_limits<qint64>::max(), kQmlSpentBudgetSide);
            target = fitting.width() >= least.width() ? fitting : least;
            qCInfo(lcFoundation) << "QML view: the view's pictures hold" << m_budget->held() << "bytes, picture"
                                 << "decoded at" << target << "instead of" << shown << ":" << path;
        }
        // Decoded at that size from the file as it is now, whatever its header said.
        QImage picture = readOutsidePicture(path, kMaxOutsidePictureSide, kMaxOutsidePictureBytes, false, target);
        if (picture.isNull()) {
            qCWarning(lcFoundation) << "QML view: picture not read:" << path;
            return nullptr;
        }
        if (size)
            *size = declared;
        return new BudgetedPicture(std::move(picture), m_budget);
    }

private:
    const QSize m_bound;
    const std::shared_ptr<QmlPictureBudget> m_budget;
};

} // namespace

QQuickImageProvider* makeOutsidePictureProvider(QSize shownBound, qint64 budget)
{
    return new OutsidePictureProvider(shownBound, budget);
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
