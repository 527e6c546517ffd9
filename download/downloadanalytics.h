#pragma once

#include <QString>

// The book downloads tell analytics which chapter packages are fetched: a queued
// call of the analytics listener's chapterPackageDownload(), which lives on the
// analytics thread. Nothing is reported in the disc edition or without a listener.
namespace pgr::download {

void reportChapterPackageDownload(const QString& isbn, const QString& unitTitle, const QString& chapterCaption,
                                  const QString& resourceName);

} // namespace pgr::download
