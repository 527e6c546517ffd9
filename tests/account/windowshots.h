#pragma once

#include "tests/support/testsupport.h"

#include <QDebug>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QWidget>

namespace pgr::test {

// Saves a picture of `widget` as `name` when a folder is named for pictures, to
// look at a screen as a user sees it.
// With `content` (a web view), once the page has been painted in it.
inline void saveShot(QWidget& widget, const QString& name, QWidget* content = nullptr)
{
    if (picturesFolder().isEmpty())
        return;
    if (content) {
        const bool painted = QTest::qWaitFor(
            [content] {
                const QImage image = content->grab().toImage();
                for (int y = 0; y < image.height(); y += 3) {
                    for (int x = 0; x < image.width(); x += 3) {
                        if (qGray(image.pixel(x, y)) < 128)
                            return true;
                    }
                }
                return false;
            },
            5000);
        if (!painted)
            qWarning() << "no page painted for" << name;
    }
    keepPicture(widget.grab().toImage(), name);
}

} // namespace pgr::test
