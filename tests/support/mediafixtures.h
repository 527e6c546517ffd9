#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <cmath>

namespace pgr::test {

// Writes a WAV file of `ms` milliseconds (8 kHz, mono, 16 bits, a quiet 440 Hz
// tone) at `path`: a tiny audio fixture that Qt Multimedia's GStreamer backend
// plays with a duration, also under a ".mp3" or ".mp4" name. False when the file
// cannot be written.
inline bool writeWav(const QString& path, int ms)
{
    constexpr int rate = 8000;
    const int samples = rate * ms / 1000;
    QByteArray pcm(samples * 2, '\0');
    for (int i = 0; i < samples; ++i) {
        const auto value = qint16(2000 * std::sin(2 * M_PI * 440 * i / rate));
        qToLittleEndian(value, pcm.data() + 2 * i);
    }
    QByteArray header;
    const auto le32 = [&header](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        header.append(b, 4);
    };
    const auto le16 = [&header](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        header.append(b, 2);
    };
    header.append("RIFF");
    le32(quint32(36 + pcm.size()));
    header.append("WAVEfmt ");
    le32(16);
    le16(1);
    le16(1);
    le32(rate);
    le32(rate * 2);
    le16(2);
    le16(16);
    header.append("data");
    le32(quint32(pcm.size()));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(header + pcm) == header.size() + pcm.size();
}

} // namespace pgr::test
