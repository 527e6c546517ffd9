#pragma once

#include <QMap>
#include <QPointer>
#include <QString>
#include <QVariant>

class ApiV5Manager;

// One book of the server's book list of the signed-in user: what the account may
// read of it and in which version. Built by the REST client from each element of
// the "books" answer; the book download side reads it.
class BookInfo
{
public:
    // Book formats of the "format" key.
    enum Format { PagoraFormat = 0, KitabooFormat = 1, UnknownFormat = 2 };

    // From one element of the "books" array. Missing keys give empty texts, 0
    // and false; a missing "book_revision" gives -1.
    static BookInfo fromMap(const QMap<QString, QVariant>& map);
    // 0 for "pagora" or empty, 1 for "kitaboo", 2 for anything else.
    static int bookFormatFromJson(const QString& format);

    QString isbn;
    // "book_revision" times 100 (single precision, truncated); -1 when missing.
    int revision = -1;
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
