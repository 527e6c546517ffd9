#pragma once

#include <QByteArray>
#include <QString>

namespace pgr {

// Walks the one variant that `bytes` hold in Qt's data stream layout (stream
// version `version`) without building it, so that a file is checked before Qt's
// own reader, which recurses once per level of nested maps and lists, is given
// it. Empty when the variant reads whole, holds only the kinds of value an
// export holds and nests no deeper than `maxNesting` maps and lists; otherwise
// why it was refused.
QString checkVariantStream(const QByteArray& bytes, int version, int maxNesting);

} // namespace pgr
