#pragma once

#include <QString>

#include <functional>

// The book downloads tell analytics which chapter packages are fetched. Analytics
// is built after them, so the program installs the reporter at start-up; until
// then (and in the disc edition, or without a listener) nothing is reported.
namespace pgr::download {

using ChapterPackageReporter = std::function<void(const QString& isbn, const QString& unitTitle,
                                                  const QString& chapterCaption, const QString& resourceName)>;

void setChapterPackageReporter(ChapterPackageReporter reporter);
void reportChapterPackageDownload(const QString& isbn, const QString& unitTitle, const QString& chapterCaption,
                                  const QString& resourceName);

} // namespace pgr::download
