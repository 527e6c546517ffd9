#pragma once

#include "tests/support/testsupport.h"

#include <QString>
#include <QWidget>

// Keeps a picture of the widget as it shows, to look at (see pgr::test::keepPicture).
inline void mediaShot(QWidget* widget, const QString& name)
{
    pgr::test::keepPicture(widget->grab().toImage(), name);
}
