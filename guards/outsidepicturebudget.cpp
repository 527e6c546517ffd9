#include "guards/outsidepicturebudget.h"

#include "foundation/foundationlog.h"

#include <QDebug>

#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

namespace pgr {

namespace {

// Plain atomics, not objects: a picture may let go of its pixels on any thread, as late
// as the end of the process.
std::atomic<qint64> heldBytes{0};
std::atomic<qint64> budgetBytes{kOutsidePictureBudgetBytes};

// The decoded picture a held one shows, kept until the last copy of its pixels goes.
struct KeptPixels
{
    QImage decoded;
    qint64 bytes = 0;
};

void releaseKeptPixels(void* kept)
{
    auto* pixels = static_cast<KeptPixels*>(kept);
    heldBytes.fetch_sub(pixels->bytes);
    delete pixels;
}

struct Keepers
{
    std::mutex mutex;
    std::vector<std::function<void(qint64)>> letGo;
};

Keepers& keepers()
{
    static Keepers registered;
    return registered;
}

qint64 shareOf(qint64 budget)
{
    return qMax(kOutsidePictureLeastBytes, qMin(kOutsidePictureShareBytes, budget / 2));
}

} // namespace

qint64 outsidePicturesHeld()
{
    return heldBytes.load();
}

qint64 outsidePictureBudget()
{
    return budgetBytes.load();
}

qint64 setOutsidePictureBudget(qint64 bytes)
{
    return budgetBytes.exchange(bytes);
}

void addOutsidePictureKeeper(std::function<void(qint64 bytes)> letGo)
{
    Keepers& all = keepers();
    const std::lock_guard<std::mutex> locked(all.mutex);
    all.letGo.push_back(std::move(letGo));
}

void makeOutsidePictureRoom(qint64 bytes)
{
    std::vector<std::function<void(qint64)>> letGo;
    {
        Keepers& all = keepers();
        const std::lock_guard<std::mutex> locked(all.mutex);
        letGo = all.letGo;
    }
    // Each keeper lets go under its own lock; what it lets go comes back to the budget
    // as the last copy of its pixels goes, at once.
    for (const auto& keeper : letGo) {
        if (bytes <= 0)
            return;
        const qint64 before = heldBytes.load();
        keeper(bytes);
        bytes -= before - heldBytes.load();
    }
}

QSize outsidePictureFitting(QSize size, qint64 bytes)
{
    const qint64 pixels = qint64(size.width()) * size.height() * 4;
    if (size.isEmpty() || pixels <= bytes)
        return size;
    const double factor = std::sqrt(double(qMax<qint64>(bytes, 4)) / double(pixels));
    return QSize(qMax(1, int(size.width() * factor)), qMax(1, int(size.height() * factor)));
}

OutsidePictureShare::OutsidePictureShare(qint64 wanted)
{
    const qint64 budget = budgetBytes.load();
    const qint64 asked = qBound(kOutsidePictureLeastBytes, wanted, shareOf(budget));
    qint64 held = heldBytes.load();
    // Too little left: what the views let go makes room first, whichever kind of view
    // let it go.
    if (budget - held < asked) {
        makeOutsidePictureRoom(asked - (budget - held));
        held = heldBytes.load();
    }
    for (;;) {
        const qint64 granted = qMin(asked, budget - held);
        if (granted < kOutsidePictureLeastBytes)
            return;
        if (heldBytes.compare_exchange_weak(held, held + granted)) {
            m_bytes = granted;
            return;
        }
    }
}

OutsidePictureShare::~OutsidePictureShare()
{
    if (m_bytes > 0)
        heldBytes.fetch_sub(m_bytes);
}

OutsidePictureShare::OutsidePictureShare(OutsidePictureShare&& other) noexcept : m_bytes(other.m_bytes)
{
    other.m_bytes = 0;
}

QImage OutsidePictureShare::hold(QImage decoded)
{
    if (decoded.isNull() || m_bytes == 0)
        return {};
    const QImage::Format kept = decoded.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (decoded.format() != kept)
        decoded.convertTo(kept);
    if (decoded.isNull())
        return {};
    const qint64 bytes = qMax<qint64>(decoded.sizeInBytes(), kOutsidePictureLeastBytes);
    if (bytes > m_bytes)
        qCDebug(lcFoundation) << "picture of" << decoded.size() << "holds" << bytes << "bytes, its share was"
                              << m_bytes;
    heldBytes.fetch_add(bytes - m_bytes);
    m_bytes = 0;
    auto* pixels = new KeptPixels{std::move(decoded), bytes};
    QImage& image = pixels->decoded;
    return QImage(image.bits(), image.width(), image.height(), image.bytesPerLine(), image.format(), &releaseKeptPixels,
                  pixels);
}

} // namespace pgr
