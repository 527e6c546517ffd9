#pragma once

#include <QByteArray>
#include <QtGlobal>

// One "Range" request header read against a file of a known size. Only single
// byte ranges are honoured ("bytes=a-b", "a-", "-n"): the video page asks for
// nothing else, and a header this server does not understand (another unit,
// several ranges, a malformed one) is ignored, so the whole file goes out.
struct ByteRange
{
    enum class Kind {
        Whole,         // no usable "Range": answer 200 with the whole file
        Part,          // answer 206 with [first, last]
        Unsatisfiable, // answer 416
    };

    Kind kind = Kind::Whole;
    qint64 first = 0;
    qint64 last = -1;

    qint64 length() const { return last - first + 1; }

    static ByteRange parse(const QByteArray& header, qint64 size);
};
