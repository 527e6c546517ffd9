#pragma once

#include <QByteArray>
#include <QStringView>

namespace pgr {

// The UTF-8 of a text, for reading it once (a received document of tens of
// megabytes handed to the JSON reader). A large text is encoded into memory
// mapped for it alone and asked of the system in large pages: touching tens of
// megabytes of fresh small pages costs more than the encoding itself. The bytes
// are those of QString::toUtf8() and live as long as this object.
class LargeUtf8
{
public:
    explicit LargeUtf8(QStringView text);
    ~LargeUtf8();
    LargeUtf8(const LargeUtf8&) = delete;
    LargeUtf8& operator=(const LargeUtf8&) = delete;

    // The bytes, without a copy: valid while this object lives.
    const QByteArray& bytes() const { return m_bytes; }

private:
    void* m_mapping = nullptr;
    size_t m_mapped = 0;
    QByteArray m_bytes;
};

} // namespace pgr
