// The description of a media clip, built here rather than with the rest of
// VideoMetadata: it reads the stored annotations and the library's books.
#include "content/videometadata.h"

#include "foundation/filehelpers.h"
#include "foundation/globals.h"
#include "library/book.h"
#include "library/library.h"
#include "media/medialog.h"
#include "userdata/annotation.h"

VideoMetadata VideoMetadata::fromAnnotation(const pgr::Annotation& annotation)
{
    VideoMetadata metadata;
    // A media annotation on a page names, in its text, the clip it was dropped from;
    // the book is that clip's.
    const QList<pgr::Annotation> clips = pgr::Annotation().findByPgrId(annotation.getText());
    if (clips.isEmpty())
        qCCritical(lcMedia) << "Not a valid Media Annotation" << annotation.getText();
    else
        metadata.m_isbn = clips.first().getIsbn();
    metadata.m_videoUrl = normalizeFileUrl(annotation.getLink());
    metadata.m_pgrid = annotation.getPgrId();
    metadata.m_mediaClipping = true;
    Book* book = Globals::library && !metadata.m_isbn.isEmpty() ? Globals::library->getBook(metadata.m_isbn) : nullptr;
    metadata.m_kitabooVideo = book && book->format() == QLatin1String("kitaboo");
    return metadata;
}
