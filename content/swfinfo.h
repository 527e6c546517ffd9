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
    // The largest stage side taken from a header, in pixels: well beyond any page,
    // background or sheet item a book holds.
    static constexpr double kMaxStageSide = 4096;
    // How much longer than wide, or wider than long, a stage is taken to be at most.
    static constexpr double kMaxStageAspect = 16;

    SWFInfo() = default;

    // Reads the file's header and fills the fields. False, with the size and frame
    // count kept as they were, for a missing file, another signature, a compressed body
    // that does not inflate and a file that ends before its frame count; never throws.
    // Only the first few kilobytes are read, and a compressed body is inflated only as
    // far as the header. The stage is taken within bounds (`boundedStage`).
    bool parseFile(const QString& path);
    // The stage a header declares, made fit to lay out: no side below 0 nor above
    // kMaxStageSide, and, when neither side is 0, the narrow side widened so that the
    // stage is at most kMaxStageAspect times longer than wide.
    static QSizeF boundedStage(const QSizeF& stage);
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
