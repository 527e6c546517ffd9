#pragma once

// Shared set-up of the shell's tests and benchmarks: the process-wide objects
// with the REST client on an address (by default one where nothing answers), and
// shelf books saved as visible volume records with their metadata.

#include "account/apiv5manager.h"
#include "catalog/volume.h"
#include "foundation/globals.h"
#include "library/library.h"
#include "media/mediafilestorage.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantList>

namespace pgr::test {

inline void setupShellGlobals(const QUrl& api = QUrl(QStringLiteral("http://127.0.0.1:9/api/v5/")))
{
    Globals::setBuilders({
        [api] { return Globals::built(new ApiV5Manager(api, nullptr)); },
        [] { return Globals::built(new Library()); },
        [] { return Globals::built(new MediaFileStorage()); },
    });
    Globals::setup();
}

struct ShelfEntry
{
    QString isbn;
    QString title;
    QString author;
    QString topic;
    QString level;
};

// Saves each book as a visible volume of the own format and hands their subjects
// and levels to the REST client as its metadata. False when a record was not saved.
inline bool saveShelfBooks(const QList<ShelfEntry>& books)
{
    QVariantList metadata;
    for (const ShelfEntry& book : books) {
        pgr::Volume volume;
        volume.setIsbn(book.isbn);
        volume.setTitle(book.title);
        volume.setAuthor(book.author);
        volume.setIsHidden(false);
        volume.setBookFormat(QStringLiteral("pagora"));
        if (!volume.save())
            return false;
        metadata << QVariantMap{{QStringLiteral("isbn"), book.isbn},
                                {QStringLiteral("title"), book.title},
                                {QStringLiteral("topic"), book.topic},
                                {QStringLiteral("level"), book.level}};
    }
    Globals::apiManager->parseMetadata({{QStringLiteral("books"), metadata}});
    return true;
}

} // namespace pgr::test
