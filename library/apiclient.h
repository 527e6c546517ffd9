#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QVariantMap>

// What the library needs of the REST client, which is built by a later library:
// the online state, the signed-in user's role, the book metadata, the errors of
// the start-up requests and the download of a book's resource. The REST client
// derives from this class; the most recently built client is reachable through
// instance() (it is the object Globals::apiManager points to).
class ApiClient : public QObject
{
    Q_OBJECT

public:
    explicit ApiClient(QObject* parent = nullptr);
    ~ApiClient() override;

    // The live client, or null before one is built.
    static ApiClient* instance();

    virtual bool online() const = 0;
    virtual bool userIsTeacher() const { return false; }
    // Whether the metadata table holds the ISBN, and its entry ("publisherID",
    // "topic", "level", "publish_timestamp" ...).
    virtual bool hasMetadata(const QString& isbn) const
    {
        Q_UNUSED(isbn);
        return false;
    }
    virtual QVariantMap metadataEntry(const QString& isbn) const
    {
        Q_UNUSED(isbn);
        return {};
    }
    // Starts the authorised download of the book's resource `name`; the caller
    // owns the reply. Null when the client cannot start it.
    virtual QNetworkReply* downloadResource(QString isbn, QString name)
    {
        Q_UNUSED(isbn);
        Q_UNUSED(name);
        return nullptr;
    }

    // The server refused the user's session (401, or 403 for a request the session
    // should open): the user signs in again; nothing temporary is wrong.
    static bool sessionRefused(QNetworkReply::NetworkError error);
    // The error a download ends with when the server refused the session and the fresh
    // sign-in it asked for was refused too ("session refused: http error <status>"):
    // the user has been asked to sign in again, and the download says no more.
    static QString sessionRefusedError(int status);
    // Whether a download's errors (one text, or several joined by ';') hold that one.
    static bool isSessionRefusedError(const QString& errors);

Q_SIGNALS:
    void onlineChanged();
    void metadataChanged();
    void booksError(QNetworkReply::NetworkError error);
    void metadataError(QNetworkReply::NetworkError error);
    void configError(QNetworkReply::NetworkError error);
};
