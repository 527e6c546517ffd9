#include "guards/largetext.h"

#include <QStringEncoder>

#include <sys/mman.h>

namespace pgr {

namespace {

// Texts below this size are encoded the ordinary way.
constexpr qsizetype kLargeText = 4 * 1024 * 1024;
constexpr size_t kLargePage = 2 * 1024 * 1024;

} // namespace

LargeUtf8::LargeUtf8(QStringView text)
{
    if (text.size() < kLargeText) {
        m_bytes = text.toUtf8();
        return;
    }
    QStringEncoder utf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    const qsizetype space = utf8.requiredSpace(text.size());
    // Room for the longest encoding, plus one large page to align the start on one.
    const size_t mapped = size_t(space) + kLargePage;
    void* mapping = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        m_bytes = text.toUtf8();
        return;
    }
    m_mapping = mapping;
    m_mapped = mapped;
    const auto start = (reinterpret_cast<quintptr>(mapping) + kLargePage - 1) & ~quintptr(kLargePage - 1);
    char* begin = reinterpret_cast<char*>(start);
    // Only a hint: without large pages the encoding is the same.
    madvise(begin, size_t(space), MADV_HUGEPAGE);
    char* end = utf8.appendToBuffer(begin, text);
    if (utf8.hasError()) {
        // A lone surrogate, which QString::toUtf8() writes in its own way.
        munmap(m_mapping, m_mapped);
        m_mapping = nullptr;
        m_bytes = text.toUtf8();
        return;
    }
    m_bytes = QByteArray::fromRawData(begin, end - begin);
}

LargeUtf8::~LargeUtf8()
{
    m_bytes = QByteArray();
    if (m_mapping)
        munmap(m_mapping, m_mapped);
}

} // namespace pgr
