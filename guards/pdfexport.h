#pragma once

#include <QSizeF>
#include <QString>
#include <QStringList>

// Builds a PDF at `output` with one A4 portrait page (595 × 842 points) per image,
// each fitted with its proportions kept (small images are enlarged) and centred.
// Paths that do not exist are skipped. Returns false, and leaves `output` untouched,
// when an existing file cannot be read as an image, when no page could be made at
// all, or when the document cannot be written.
bool printPdf(const QStringList& images, const QString& output);

// The factor that fits `image` into `box` with its proportions kept.
double fitScale(const QSizeF& image, const QSizeF& box);
