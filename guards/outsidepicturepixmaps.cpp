#include "guards/outsidepicturepixmaps.h"

#include "foundation/foundationlog.h"
#include "guards/outsidepicture.h"
#include "guards/outsidepicturebudget.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QRunnable>
#include <QThreadPool>

#include <mutex>
#include <utility>

namespace pgr {

namespace {

// What the views let go of and stays kept, ready for the next view that asks.
constexpr qint64 kSpareBytes = 16 * 1024 * 1024;

qint64 pixmapBytes(const QPixmap& pixmap)
{
    return qint64(pixmap.width()) * pixmap.height() * 4;
}

// The pictures kept, the latest used last. A picture about to be decoded for any view,
// on any thread, may ask for the room those no view shows take (the budget's keepers):
// the list is looked at under a lock. A pixmap here is plain pixels (the raster pixmaps
// of the platforms the program runs on, which Qt lets any thread hold and let go), and
// one that only this holds can gain no other holder but through find(), under the lock.
class KeptPixmaps
{
public:
    QPixmap find(const QString& key)
    {
        const std::lock_guard<std::mutex> locked(m_mutex);
        for (qsizetype i = m_kept.size() - 1; i >= 0; --i) {
            if (m_kept.at(i).first == key) {
                m_kept.append(m_kept.takeAt(i));
                return m_kept.last().second;
            }
        }
        return {};
    }
    void keep(const QString& key, const QPixmap& pixmap)
    {
        QList<QPixmap> gone;
        const std::lock_guard<std::mutex> locked(m_mutex);
        m_kept.append({key, pixmap});
        trimLocked(kSpareBytes, &gone);
    }
    // The bytes of the pictures only this keeps.
    qint64 spare()
    {
        const std::lock_guard<std::mutex> locked(m_mutex);
        return spareLocked();
    }
    // Lets go of the oldest pictures only this keeps, until those left take `bytes`.
    void trim(qint64 bytes)
    {
        QList<QPixmap> gone;
        const std::lock_guard<std::mutex> locked(m_mutex);
        trimLocked(bytes, &gone);
    }
    // Lets go of at least `bytes` of the pictures only this keeps, the oldest first.
    void letGo(qint64 bytes)
    {
        QList<QPixmap> gone;
        {
            const std::lock_guard<std::mutex> locked(m_mutex);
            trimLocked(qMax<qint64>(0, spareLocked() - bytes), &gone);
        }
        // The pixels go here, outside the lock.
    }

    void clear()
    {
        const std::lock_guard<std::mutex> locked(m_mutex);
        m_kept.clear();
    }

private:
    qint64 spareLocked() const
    {
        qint64 bytes = 0;
        for (const auto& [key, pixmap] : m_kept) {
            if (pixmap.isDetached())
                bytes += pixmapBytes(pixmap);
        }
        return bytes;
    }
    void trimLocked(qint64 bytes, QList<QPixmap>* gone)
    {
        qint64 spareBytes = spareLocked();
        for (qsizetype i = 0; i < m_kept.size() && spareBytes > bytes;) {
            if (m_kept.at(i).second.isDetached()) {
                spareBytes -= pixmapBytes(m_kept.at(i).second);
                gone->append(m_kept.takeAt(i).second);
            } else {
                ++i;
            }
        }
    }

    std::mutex m_mutex;
    QList<std::pair<QString, QPixmap>> m_kept;
};

void endOfApplication();

// Registers, once, what is done before the application goes.
void beforeTheEnd()
{
    static const bool registered = [] {
        qAddPostRoutine(endOfApplication);
        return true;
    }();
    Q_UNUSED(registered)
}

KeptPixmaps& keptPixmaps()
{
    static KeptPixmaps kept;
    static const bool keeper = [] {
        // Static, as the list: it lives as long as the budget may ask it.
        addOutsidePictureKeeper([](qint64 bytes) { kept.letGo(bytes); });
        return true;
    }();
    Q_UNUSED(keeper)
    beforeTheEnd();
    return kept;
}

// A picture as a view asks for it: the file as it is now, the size it is decoded at,
// the part kept.
struct AskedPicture
{
    QString key;
    QSize target;
    QRect part;
};

bool askedPicture(const QString& path, QSize shown, const QRect& part, AskedPicture* asked)
{
    const QString identity = outsidePictureIdentity(path);
    const QSize declared = identity.isEmpty() ? QSize() : readOutsidePictureSize(path);
    if (!declared.isValid() || declared.isEmpty())
        return false;
    asked->target = outsideShownSize(declared, shown);
    asked->part = part;
    asked->key = QStringLiteral("%1x%2|%3,%4,%5x%6|")
                     .arg(asked->target.width())
                     .arg(asked->target.height())
                     .arg(part.x())
                     .arg(part.y())
                     .arg(part.width())
                     .arg(part.height()) +
                 identity;
    return true;
}

QPixmap pixmapOf(const QImage& picture)
{
    if (picture.isNull())
        return {};
    QPixmap pixmap = QPixmap::fromImage(picture);
    // A pixmap of another format than the picture's copies its pixels, which then count
    // against no budget.
    if (pixmap.toImage().constBits() != picture.constBits())
        qCDebug(lcFoundation) << "picture of" << picture.size() << "copied into a pixmap of another format";
    return pixmap;
}

// The views waiting for a picture being decoded.
struct Waiting
{
    QPointer<QObject> receiver;
    std::function<void(const QPixmap&)> done;
};

QHash<QString, QList<Waiting>>& waiting()
{
    static QHash<QString, QList<Waiting>> views;
    return views;
}

QThreadPool* pixmapWorker = nullptr;

// Before the application goes: no decoding runs on, nor hands a picture to it, and no
// pixmap outlives it.
void endOfApplication()
{
    if (pixmapWorker) {
        pixmapWorker->clear();
        pixmapWorker->waitForDone();
        delete pixmapWorker;
        pixmapWorker = nullptr;
    }
    waiting().clear();
    keptPixmaps().clear();
}

QThreadPool* worker()
{
    if (!pixmapWorker) {
        pixmapWorker = new QThreadPool;
        // One picture decoded at a time: each may take much memory while it is decoded.
        pixmapWorker->setMaxThreadCount(1);
        beforeTheEnd();
    }
    return pixmapWorker;
}

void deliver(const QString& key, const QImage& picture)
{
    const QPixmap pixmap = pixmapOf(picture);
    if (!pixmap.isNull())
        keptPixmaps().keep(key, pixmap);
    const QList<Waiting> views = waiting().take(key);
    for (const Waiting& view : views) {
        if (view.receiver)
            view.done(pixmap);
    }
}

} // namespace

QPixmap readOutsidePixmap(const QString& path, QSize shown, const QRect& part)
{
    AskedPicture asked;
    if (!askedPicture(path, shown, part, &asked)) {
        qCDebug(lcFoundation) << "picture not read (no PNG, JPEG, GIF or BMP that is a plain file):" << path;
        return {};
    }
    QPixmap pixmap = keptPixmaps().find(asked.key);
    if (!pixmap.isNull())
        return pixmap;
    pixmap = pixmapOf(readShownOutsidePicture(path, asked.target, asked.part));
    if (!pixmap.isNull())
        keptPixmaps().keep(asked.key, pixmap);
    return pixmap;
}

void requestOutsidePixmap(const QString& path, QSize shown, QObject* receiver, std::function<void(const QPixmap&)> done,
                          const QRect& part)
{
    AskedPicture asked;
    if (!askedPicture(path, shown, part, &asked)) {
        qCDebug(lcFoundation) << "picture not read (no PNG, JPEG, GIF or BMP that is a plain file):" << path;
        done({});
        return;
    }
    const QPixmap kept = keptPixmaps().find(asked.key);
    if (!kept.isNull()) {
        done(kept);
        return;
    }
    QList<Waiting>& views = waiting()[asked.key];
    views.append({receiver, std::move(done)});
    if (views.size() > 1)
        return;
    worker()->start(QRunnable::create([path, asked] {
        const QImage picture = readShownOutsidePicture(path, asked.target, asked.part);
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application, [key = asked.key, picture] { deliver(key, picture); }, Qt::QueuedConnection);
    }));
}

int outsidePixmapsComing()
{
    return int(waiting().size());
}

qint64 outsidePixmapsSpare()
{
    return keptPixmaps().spare();
}

void dropSpareOutsidePixmaps()
{
    keptPixmaps().trim(0);
}

} // namespace pgr
