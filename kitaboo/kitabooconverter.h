#pragma once

#include "panels/thumbnailsviewqml.h"

#include <QHash>
#include <QString>
#include <QVariant>

// Makes the thumbnail of one page pair of a Kitaboo-format book for the page thumbnails
// screen: the package's small pictures of the two pages side by side, scaled to half
// their size (their full size on a high-density screen) and written as a PNG file in
// the user's temporary folder, where a later request finds it again. Runs on the GUI
// thread and answers inside convert().
class KitabooPageThumbConverter : public KitabooThumbConverter
{
    Q_OBJECT
public:
    using KitabooThumbConverter::KitabooThumbConverter;

    // "pageinfo": the pair's page ids joined by "_"; "unitId"; "pageNumber" (the file
    // name takes its absolute value). Emits converted() once: the file's path, or an
    // empty path when no picture of the pair could be read (nothing is written then, so
    // a later request tries again).
    void convert(QHash<QString, QVariant> info) override;

    // The thumbnail file of a request: "<unit>_<page>.png" in the temporary folder,
    // "@2x.png" on a high-density screen.
    static QString thumbnailPath(int unitId, int pageNumber, bool highDensity);
};

namespace pgr {
// Makes the thumbnails screen use the Kitaboo page thumbnails.
void installKitabooThumbs();
} // namespace pgr
