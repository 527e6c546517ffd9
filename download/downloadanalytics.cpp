#include "download/downloadanalytics.h"

#include "foundation/globals.h"

namespace pgr::download {

namespace {
ChapterPackageReporter& installedChapterPackageReporter()
{
    static ChapterPackageReporter reporter;
    return reporter;
}
} // namespace

void setChapterPackageReporter(ChapterPackageReporter reporter)
{
    installedChapterPackageReporter() = std::move(reporter);
}

void reportChapterPackageDownload(const QString& isbn, const QString& unitTitle, const QString& chapterCaption,
                                  const QString& resourceName)
{
    if (Globals::dvdMode || !Globals::listener || !installedChapterPackageReporter())
        return;
    installedChapterPackageReporter()(isbn, unitTitle, chapterCaption, resourceName);
}

} // namespace pgr::download
