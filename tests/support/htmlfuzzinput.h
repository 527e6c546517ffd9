#pragma once

// The inputs and the oracle of the fuzzing of the rich-text guard (fuzz/guardedtext_fuzz.cpp
// and the generated-input test tests/guards/tst_htmlfuzz.cpp): a text of one of the shapes an
// outside text may take (htmlshapes.h), at a count, mutated, with any bytes after it; and
// what a whole view of it may cost: GuardedTextDocument::setHtml() and a layout at a page's
// width, in processor time, within a bound per kilobyte of the text and a constant.

#include "guards/guardedtextdocument.h"
#include "tests/support/hangbound.h"
#include "tests/support/htmlshapes.h"

#include <QAbstractTextDocumentLayout>
#include <QByteArray>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace pgr::test {

// The longest text an input makes, as the longest of the hostile-text tables.
constexpr qsizetype kMaxFuzzTextBytes = 256 * 1024;

// The text an input of bytes describes: its first byte picks the shape, the next two its
// count, the next one how many mutations, the next four their seed; the rest is appended
// as UTF-8 (any bytes at all). Its files are those of a ShapeFolder, and the endless device.
inline QString fuzzText(const uint8_t* data, size_t size, const QList<HtmlShape>& shapes)
{
    if (size < 8)
        return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const HtmlShape& shape = shapes.at(data[0] % shapes.size());
    const int count = 1 + ((data[1] << 8) | data[2]) % 2048;
    const int mutations = data[3] % 8;
    quint32 seed = 0;
    std::memcpy(&seed, data + 4, sizeof seed);
    QString text = shapeNamed(shape.text(count), QStringLiteral("foglio.css"), QStringLiteral("immagine.png"),
                              QStringLiteral("/dev/zero"));
    QRandomGenerator random(seed);
    for (int i = 0; i < mutations && text.size() < kMaxFuzzTextBytes; ++i)
        text = mutatedShape(text, shapes, random);
    text += QString::fromUtf8(reinterpret_cast<const char*>(data + 8), qsizetype(size - 8));
    return text.left(kMaxFuzzTextBytes);
}

// The most processor time a whole view of a text of `length` characters may take: a
// constant and a part per kilobyte, as wide as the hostile-text bound at its longest text
// (wider under the sanitizer).
inline qint64 viewCostBoundMs(qsizetype length)
{
    return widerUnderSanitizer(250 + 7 * (length / 1024), 5);
}

// The processor time a whole view of `html` takes: the guarded document of `folders` set
// and laid out 800 pixels wide. `shown` gets the document's plain text.
inline qint64 viewCostMs(const QString& html, const QStringList& folders, QString* shown = nullptr)
{
    WorkClock time;
    {
        GuardedTextDocument document(folders);
        document.setHtml(html);
        document.setTextWidth(800);
        static_cast<void>(document.documentLayout()->documentSize());
        if (shown)
            *shown = document.toPlainText();
    }
    return time.elapsed();
}

} // namespace pgr::test
