#pragma once

#include <QDir>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QVariant>

class ApiV5Manager;
namespace pgr {
class Volume;
}

// One book of the server's book list of the signed-in user: what the account may
// read of it and in which version. Built by the REST client from each element of
// the "books" answer, or from a book folder placed by hand; the library sync
// compares it with the local volume to tell new and changed books.
class BookInfo
{
public:
    // Book formats of the "format" key.
    enum Format { PagoraFormat = 0, KitabooFormat = 1, UnknownFormat = 2 };

    // From one element of the "books" array. Missing keys give empty texts, 0
    // and false; a missing "book_revision" gives -1.
    static BookInfo fromMap(const QMap<QString, QVariant>& map);
    // The book in `folder` (named by its ISBN): revision 1, its format from the
    // folder's layout, everything else empty.
    static BookInfo fromFileSystem(const QDir& folder);
    // 0 for "pagora" or empty, 1 for "kitaboo", 2 for anything else.
    static int bookFormatFromJson(const QString& format);
    // 1 (Kitaboo) for a folder holding an "OPS" folder, else 0.
    static int bookFormatFromFolder(const QDir& folder);

    // The version text is a number other than the volume's stored version (one
    // never set, 0, counts as no change).
    bool formatChanged(const pgr::Volume& volume) const;
    // Whether the local volume must be imported again for this record.
    bool isNewVersion(const pgr::Volume& volume) const;

    QString isbn;
    // "book_revision" times 100, rounded (1.05 gives 105); -1 when missing or
    // outside 0 to maximumRevision.
    int revision = -1;
    static constexpr double maximumRevision = 1000000.0;
    QString version;
    qint64 size = 0;
    // "updated", else "plusUpdated", is the text "true".
    bool updated = false;
    // The ISBN of the edition level and whether there is one.
    QString plusbookIsbn;
    bool hasPlusbook = false;
    int format = PagoraFormat;
    // "relatedIsbns" joined with ",".
    QString relatedIsbns;
    bool hasBaseSmall = false;
    bool hasEdi = false;
    bool teacherResources = false;
    bool isPreview = false;

    // The client whose book list produced this value (its lastMetadata() tells
    // which books changed); empty until the book list sets it.
    QPointer<ApiV5Manager> api;
};
