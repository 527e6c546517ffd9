#pragma once

#include <QtGlobal>

class QIODevice;

namespace pgr {

// What the JPEG decoder will do with a picture, read from its markers before anything
// is decoded. A picture of several scans (progressive, or one scan per component) is
// decoded scan by scan over a store of all its coefficients: each scan visits every
// block of the components it carries, whatever the size the picture is decoded at. Its
// cost is the blocks its scans visit, its memory the coefficients kept; neither shows
// in its side or its bytes (a scan over a picture of one colour is a few bytes long).
struct JpegScans
{
    // The markers were read up to the picture's end (a cut file ends early).
    bool whole = false;
    // A frame header was read before the first scan, and no second one.
    bool framed = false;
    int scans = 0;
    // The 8 x 8 blocks of the picture's components, all together.
    qint64 blocks = 0;
    // The blocks the scans visit, all together.
    qint64 visited = 0;
    // The coefficients the decoder keeps for a picture of several scans, in bytes; 0 for
    // a picture of one scan, decoded as it is read.
    qint64 coefficientBytes = 0;
};

// A real picture has at most 18 scans (a CMYK picture of libjpeg's progressive script;
// a colour one has 10) and its scans visit each block about 4 to 6 times: these bounds
// leave a wide margin over that, and stop a picture whose scans repeat (each costs a
// pass over the whole picture) long before its decoding takes seconds.
inline constexpr int kMaxJpegScans = 64;
inline constexpr int kMaxJpegScanPasses = 16;
// The coefficients of the largest picture read (8192 x 8192) in the usual sampling of
// colour pictures (the colours at half the resolution): a picture of full-resolution
// colours that large is refused.
inline constexpr qint64 kMaxJpegCoefficientBytes = qint64(192) * 1024 * 1024;

// The scans of the JPEG stream `device` holds from where it stands, read without
// decoding; the device is put back where it was.
JpegScans readJpegScans(QIODevice* device);

// Whether a picture of those scans is decoded: within the bounds above.
bool jpegScansAllowed(const JpegScans& scans);

} // namespace pgr
