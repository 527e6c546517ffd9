#pragma once

#include "catalog/volume.h"
#include "content/contentreference.h"
#include "foundation/resourcemanager.h"
#include "tests/support/testsupport.h"
#include "userdata/annotation.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QUuid>

namespace pgr::test {

// A user database with three books and helpers that store clips with their pictures:
// "listed" is the reader's selected book, "other" another visible book, "hidden" a
// book hidden from the bookshelf.
class ClipsFixture
{
public:
    static inline const QString kListed = QStringLiteral("9788800000101");
    static inline const QString kOther = QStringLiteral("9788800000202");
    static inline const QString kHidden = QStringLiteral("9788800000303");

    ClipsFixture()
    {
        forgetBooksWithClips();
        addVolume(kListed, false);
        addVolume(kOther, false);
        addVolume(kHidden, true);
        ContentReference::getInstance().setSelectedBook(kListed);
    }
    ~ClipsFixture()
    {
        forgetBooksWithClips();
        ContentReference::getInstance().setSelectedBook(QString());
    }
    ClipsFixture(const ClipsFixture&) = delete;
    ClipsFixture& operator=(const ClipsFixture&) = delete;

    // The process-wide list of books that have clips starts empty in every test.
    static void forgetBooksWithClips()
    {
        ContentReference& reference = ContentReference::getInstance();
        while (!reference.isbnBooks().isEmpty()) {
            int first = 0;
            reference.removeIsbn(first);
        }
    }

    static Volume addVolume(const QString& isbn, bool hidden, const QString& cover = QString())
    {
        Volume volume;
        volume.setIsbn(isbn);
        volume.setTitle(QStringLiteral("Libro ") + isbn);
        volume.setIsHidden(hidden);
        volume.setBookFormat(QStringLiteral("pagora"));
        volume.setCoverUrl(cover);
        volume.save();
        return volume;
    }

    // A picture of `size`: its left (or top) square red, the rest blue.
    static QImage picture(QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QPainter painter(&image);
        const int side = qMin(size.width(), size.height());
        painter.fillRect(0, 0, side, side, Qt::red);
        return image;
    }

    // An image clip of `isbn` with its picture in the clips folder (none when the size
    // is empty).
    static Annotation addClip(const QString& isbn, QSize size = QSize(200, 150),
                              const QString& type = QStringLiteral("clipping"))
    {
        Annotation clip;
        clip.setPgrId(QUuid::createUuid().toString(QUuid::WithoutBraces));
        clip.setAnnotationType(type);
        clip.setVolumeIsbn(isbn);
        clip.setFill(isbn);
        clip.setUnitPgrId(QStringLiteral("unit-1"));
        clip.setRef(QStringLiteral("page-1"));
        clip.setLink(QStringLiteral("https://example.org/clip"));
        clip.save();
        if (!size.isEmpty())
            picture(size).save(ResourceManager().getClipDir().filePath(clip.getPgrId() + QStringLiteral(".png")));
        return clip;
    }

    // A media clip of `isbn`: `kind` "audio" or "video", its caption and file.
    static Annotation addMediaClip(const QString& isbn, const QString& kind, const QString& caption)
    {
        Annotation clip;
        clip.setPgrId(QUuid::createUuid().toString(QUuid::WithoutBraces));
        clip.setAnnotationType(QStringLiteral("mediaclipping"));
        clip.setVolumeIsbn(isbn);
        clip.setFill(isbn);
        clip.setUnitPgrId(QStringLiteral("unit-1"));
        clip.setRef(kind);
        clip.setText(caption);
        clip.setLink(QStringLiteral("media/") + caption + QStringLiteral(".mp3"));
        clip.save();
        if (kind != QLatin1String("audio"))
            picture(QSize(160, 90))
                .save(ResourceManager().getClipDir().filePath(clip.getPgrId() + QStringLiteral(".png")));
        return clip;
    }

    TempUser user;
};

} // namespace pgr::test
