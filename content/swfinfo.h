#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>

// Reads the header of an SWF movie: its signature, stage size and frame count. Plain
// ("FWS") and zlib-compressed ("CWS") files are understood; the movie is never played.
class SWFInfo
{
public:
    SWFInfo() = default;

    // Reads the file's header and fills the fields. False, with the size and frame
    // count kept as they were, for a missing file, another signature, a compressed body
    // that does not inflate and a file that ends before its frame count; never throws.
    bool parseFile(const QString& path);
    // Decodes the frame-size rectangle that starts at byte `offset` of `data`: xmin,
    // xmax, ymin, ymax (twips), then the raw frame rate and the frame count that follow
    // it. Bytes beyond the end of the data read as 0.
    static QList<int> parseSwfRect(const QByteArray& data, int offset);

    // The stage size in pixels, each side truncated.
    QSize getSize() const { return QSize(int(m_width), int(m_height)); }
    QSizeF getSizeF() const { return QSizeF(m_width, m_height); }
    QString getSignature() const { return m_signature; }
    int getFrameCount() const { return m_frameCount; }

private:
    double m_width = 0;
    double m_height = 0;
    int m_frameCount = 0;
    QString m_signature;
};
