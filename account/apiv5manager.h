#pragma once

#include "account/apisettings.h"
#include "account/bookinfo.h"
#include "library/apiclient.h"

#include <QHash>
#include <QJsonDocument>
#include <QList>
#include <QMimeType>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QFile;
class QIODevice;
class QNetworkAccessManager;
class Session;
class TimeIt;

// The one client of the publisher's REST API (version 5), built at start-up and
// reached through Globals::apiManager. It builds every API request (the fast or
// the main host, headers, authorisation), dispatches the answers of the JSON
// endpoints to their handlers by endpoint name, holds the session and the online
// flag, and keeps the server configuration, the book metadata (with its cache
// file), the user's book list and the bookshelf messages. Resource, cover and
// signed-in address downloads hand their live reply to the caller.
//
// The members are spread over files by topic: apiv5manager.cpp (requests and
// dispatch), apionline.cpp, apisignin.cpp, apiconfig.cpp, apimetadata.cpp,
// apibooks.cpp, apimessages.cpp, apidownloads.cpp and apireports.cpp.
class ApiV5Manager : public ApiClient
{
    Q_OBJECT

public:
    // One book's entry of the API metadata.
    struct MetadataInfo
    {
        QString isbn;
        QString publisher;
        QString author;
        QString title;
        QString publisherGroup;
        QString level;
        QString cover;
        // `cover` with ".png" made "@2x.png" (derived, never stored).
        QString cover2x;
        QString topic;
        QString year;
        QString idBookO;
        int publishTimestamp = 0;
        int publisherID = 0;
    };
    using MetadataTable = QHash<QString, MetadataInfo>;

private:
    Q_PROPERTY(QObject* userSession READ userSession NOTIFY userSessionChanged)
    Q_PROPERTY(QUrl serverURL READ serverURL WRITE setServerURL NOTIFY serverURLChanged)
    Q_PROPERTY(bool online READ online NOTIFY onlineChanged)
    Q_PROPERTY(QVariantMap config READ config NOTIFY configChanged)
    Q_PROPERTY(MetadataTable metadata READ metadata NOTIFY metadataChanged)
    Q_PROPERTY(MetadataTable lastMetadata READ lastMetadata NOTIFY lastMetadataChanged)
    Q_PROPERTY(bool metadataReady READ metadataReady NOTIFY metadataChanged)
    Q_PROPERTY(QUrl vorsaDigitaleURL READ vorsaDigitaleURL NOTIFY vorsaDigitaleURLChanged)
    Q_PROPERTY(QUrl vorsaDigitaleRedirectURL READ vorsaDigitaleRedirectURL NOTIFY configChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)

public:
    // The text of a failed sign-in without a usable answer.
    static const QString CONNECTION_ERROR_MESSAGE;
    // The text that asks the user to sign in again: the server no longer knows
    // the stored session.
    static const QString SESSION_EXPIRED_MESSAGE;

    // The build's addresses.
    explicit ApiV5Manager(QObject* parent = nullptr);
    // The build's addresses, every endpoint sent to `serverUrl` (not signalled).
    ApiV5Manager(QUrl serverUrl, QObject* parent);
    ApiV5Manager(const ApiSettings& settings, QObject* parent = nullptr);
    ~ApiV5Manager() override;

    const ApiSettings& settings() const { return m_settings; }
    // How long a request sent from now on may receive nothing before it fails.
    void setTransferTimeout(int ms) { m_settings.transferTimeout = ms; }
    QUrl serverURL() const { return m_serverURL; }
    void setServerURL(const QUrl& url);
    bool online() const override { return m_online; }
    void setOnline(bool online);
    QObject* userSession() const;
    Session* session() const { return m_session; }
    // {"config", "metadata", "books"}: the last request time of each family in
    // milliseconds, positive after a success, negative after a failure, 0 before.
    QVariantMap getTiming() const;

    // Request building.
    QString getServerUrlFromEndPoint(const QString& endpoint) const;
    QNetworkRequest generateRequest(const QString& endpoint, bool authorised, int since) const;
    QNetworkRequest generateRequest(const QUrl& address, bool authorised) const;
    // Whether `address` is one of the API's own hosts (scheme, host and port of
    // the fast or main root, or of serverURL): only they see the session token.
    bool isApiHost(const QUrl& address) const;

    // Sign-in, resume and sign-out.
    void loginUser(const QString& username, const QString& password);
    // Exchanges an authorization code for an id token; `codeVerifier` is the PKCE
    // verifier of the authorization that gave the code.
    void retrieveGoogleTokenFromCode(const QString& code, const QString& clientId, const QString& redirectUri,
                                     const QString& codeVerifier);
    void loginUserFromGoogle(const QString& idToken);
    // Adopts a session token from the school platform and confirms it with
    // "users/me"; a refusal puts the previous token back.
    void loginSession(const QString& token);
    // Takes a sign-in answer; false (and a session error) when it cannot sign in. When
    // it signs in another user than the one whose database is open, that user's
    // session ends first (pgr::SessionEnd: the open windows save and close): false
    // then, and the sign-in is taken (the configuration asked) once they have; a
    // window that stays open cancels it (a session error without a text).
    bool parseUserSession(const QVariantMap& answer);
    // Opens the session user's database and writes the user row and "app_state";
    // false (and the previous database open again) when that fails. The current session
    // stays as it is: `session` names the user (a session not yet current).
    bool createUser(const Session& session);
    // Writes the session user's name (or `name`) into "app_state".
    void saveUser();
    void saveUser(const QString& name);
    QString lastUser() const;
    bool userIsLoggedIn() const;
    // Whether an e-mail or Google sign-in waits for its answer (which its own
    // transfer time-out bounds).
    bool signInPending() const;
    bool userIsTeacher() const override;
    void loginOffline();
    void logout();

    // Online state.
    void checkOnlineStatus();

    // Server configuration.
    void downloadConfig();
    void parseConfig(const QVariantMap& map);
    QVariantMap config() const { return m_config; }

    // Book metadata and its cache file.
    void downloadMetadata();
    void parseMetadata(const QVariantMap& map);
    static MetadataInfo parseMetadataEntry(const QVariantMap& map);
    void writeMetadataToFile();
    // A cache file larger than maximumMetadataCacheSize is refused like a broken
    // one (parsed as an empty document); one whose books name no publication time
    // is deleted unread.
    void loadMetadataFromFile();
    // "metadata.json" of the working folder.
    static QString metadataCachePath();
    // The largest cache file read: tens of thousands of books, while a hostile
    // file cannot fill the memory (a JSON document takes many times its size).
    static constexpr qint64 maximumMetadataCacheSize = 8 * 1024 * 1024;
    MetadataTable metadata() const { return m_metadata; }
    MetadataTable lastMetadata() const { return m_lastMetadata; }
    MetadataInfo metadata(const QString& isbn) const { return m_metadata.value(isbn); }
    bool metadataReady() const { return !m_metadata.isEmpty(); }
    int metadataTimestamp() const { return m_metadataTimestamp; }
    bool hasMetadata(const QString& isbn) const override { return m_metadata.contains(isbn); }
    QVariantMap metadataEntry(const QString& isbn) const override;

    // The user's book list.
    void parseBooks(const QVariantMap& map);
    QList<BookInfo> books() const { return m_bookList; }
    // The last list answered a request without "since": it names every book of
    // the account, so a book it leaves out has left the account. A list asked
    // with "since" names only the books changed since then.
    bool booksListWhole() const { return m_booksListWhole; }

    // Bookshelf messages.
    void parseMessages(const QVariantMap& map);
    QString message() const;

    // Resources, covers and signed-in addresses. A resource whose ISBN or name
    // holds a "." or ".." path segment is not requested (null).
    QNetworkReply* downloadResource(QString isbn, QString name) override;
    QNetworkReply* downloadCover(const QString& path);
    QNetworkReply* generateTokenedUrl(const QString& encodedUrl);
    void tryForAutologgingLinkFromUrl(const QString& address);
    QUrl vorsaDigitaleRedirectURL() const;
    QUrl vorsaDigitaleURL() const;

    // Problem reports.
    void sendReport(const QString& id, const QJsonDocument& document);
    QNetworkReply* sendReportAttachment(const QString& id, const QString& name, QIODevice* device,
                                        const QMimeType& type);
    QNetworkReply* sendReportAttachment(const QString& id, QFile* file);
    void sendReportScreenshot(const QString& id, const QString& path);
    void sendReportDebugLog(const QString& id, const QString& path);

    // Seams for the tests: the online re-check interval (5000 ms), the ping's
    // transfer time-out and the clock of the messages (seconds since 1970, UTC).
    void setRecheckInterval(int milliseconds) { m_recheckInterval = milliseconds; }
    void setPingTimeout(int milliseconds) { m_pingTimeout = milliseconds; }
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    // The transfer time-out of the ping: a site that accepts the connection but
    // never answers must not hold start-up.
    static constexpr int defaultPingTimeout = 4000;
    static constexpr int defaultRecheckInterval = 5000;
    static constexpr int maximumRechecks = 23;

public Q_SLOTS:
    void clearMessage();
    // Resume with the token stored for the last user.
    void loginUser();
    void downloadBooks();
    // A change of the network's reachability (callable without one).
    void
    notifyNetworkChanged(QNetworkInformation::Reachability reachability = QNetworkInformation::Reachability::Unknown);

Q_SIGNALS:
    void configChanged();
    void configAchieved();
    void lastMetadataChanged();
    void userSessionChanged();
    void booksChanged();
    void serverURLChanged();
    void vorsaDigitaleURLChanged();
    void sessionError(QString message);
    void sessionRequireSignup(QString url);
    // The resume with the stored token (loginUser()) ended without a session: its
    // "users/me" failed, or was refused (`expired`: HTTP 401 or 403, the server no
    // longer knows the session). No userSessionChanged() follows it.
    void resumeFailed(bool expired);
    // Bytes of an answer arrived, on any request of the client: the server is
    // still sending (the sync overlay's watchdog waits on silence, not on time).
    void dataReceived();
    void resourceError(QNetworkReply::NetworkError error);
    void messageChanged();
    void sendReportError(QString error);
    void reportSentSuccessfully();
    void reportScreenshotUploadedSuccessfully();
    void reportScreenshotUploadFailed();
    void reportDebugLogUploadedSuccessfully();
    void reportDebugLogUploadFailed();
    // The same outcomes, naming the report they concern (several reports may be in
    // flight): the document was accepted or refused with the server's message, and
    // an attachment (by its file path) went through or not.
    void reportAnswered(QString id, bool accepted, QString message);
    void reportAttachmentFinished(QString id, QString path, bool ok);
    void autologgingLinkRequestFinished(QString url);

private Q_SLOTS:
    void networkRequestFinished(QNetworkReply* reply);
    void downloadMessages();

private:
    enum class Family { Config, Metadata, Books };

    void init();
    // Sends a request; authorised requests (those carrying "Authorization")
    // follow their redirects through ApiReply. With `dispatch`, the answer goes
    // through networkRequestFinished.
    QNetworkReply* send(const QByteArray& verb, const QNetworkRequest& request, const QByteArray& body = QByteArray(),
                        QIODevice* device = nullptr, bool dispatch = true);
    QString endpointName(const QUrl& address) const;
    // The report id of a "reports/<id>[/...]" endpoint name.
    static QString reportIdOf(const QString& name);
    void startTiming(Family family, const QString& name);
    void endTiming(Family family, bool success);
    void dispatchJson(const QString& name, QNetworkReply* reply, const QByteArray& body);
    // Asks "users/me" with `token`: a resume (without `restoreOnRefusal`) takes it into
    // the session at once; a token that signs someone in takes it once the answer is
    // applied, and a refused or nameless answer reports a session error.
    void adoptSession(const QString& token, bool restoreOnRefusal);
    // The "users/me" request signed with `token` instead of the session's.
    QNetworkRequest usersMeRequest(const QString& token) const;
    // The "users/me" answer of the request `request`; false (and a session error)
    // when it names no user, false and nothing else when the session it was asked
    // for is no longer the current one with that token.
    bool parseUserMe(const QVariantMap& answer, quint64 request);
    // `status`: the HTTP status of the refusal, 0 when none came.
    void refuseUsersMe(quint64 request, int status);
    // parseUserMe() once the session of another user has ended (or when none had to).
    bool applyUserMe(const QVariantMap& answer, quint64 request);
    // After a "users/me" answer taken: the school sign-in asks for the configuration.
    void usersMeApplied();
    // A window stayed open: the token awaited goes, the previous one comes back.
    void cancelUsersMe(quint64 request);
    // Signing in `name` ends the session of the user whose database is open.
    bool signInEndsAnotherSession(const QString& name) const;
    // The sign-in answer's session becomes the current one (parseUserSession's end).
    bool adoptUserSession(Session* fresh);
    void signInCancelled();
    // A refused sign-in ("sessions" or "sessions-google") with the server's answer.
    void signInRefused(const QString& endpoint, const QByteArray& answer);
    // True (and a session error) while downloads of the open database run: a
    // sign-in from a form waits for them.
    bool signInWaitsForDownloads();
    void onlineRecheckTick(QTimer* timer);
    void replaceSession(Session* session);
    qint64 now() const;
    // The text of a path built from `segments`, each percent-encoded ("/" in a
    // segment stays a separator); empty when a segment is "." or "..".
    static QString pathText(const QStringList& segments);

    ApiSettings m_settings;
    QList<BookInfo> m_bookList;
    QNetworkAccessManager* m_network = nullptr;
    QUrl m_serverURL;
    QVariantMap m_config;
    MetadataTable m_metadata;
    MetadataTable m_lastMetadata;
    int m_metadataTimestamp = 0;
    int m_booksTimestamp = 0;
    bool m_booksListWhole = false;
    Session* m_session = nullptr;
    QTimer m_messagesTimer;
    bool m_online = true;
    int m_recheckCounter = 1;
    std::unique_ptr<TimeIt> m_stopwatches[3];
    float m_times[3] = {0, 0, 0};
    bool m_pingRunning = false;
    bool m_backOnlineSyncStarted = false;

    // The token waiting for "users/me" (a school-platform token or the resumed
    // one): its request, the session it is for and the token that session had
    // before, and whether the session took it at once (a resume). The answer applies
    // only to that session while it still holds the token it had then.
    struct PendingUsersMe
    {
        quint64 request = 0;
        QPointer<Session> session;
        QString token;
        QString previousToken;
        bool restoreOnRefusal = false;
        bool adopted = false;
    };
    // Whether the session the pending answer was asked for is still current with
    // its token: a sign-in or sign-out since made another one current.
    bool usersMeStillCurrent(const PendingUsersMe& pending) const;
    std::optional<PendingUsersMe> m_usersMe;
    quint64 m_usersMeRequests = 0;
    // The reply property naming the "users/me" request it answers.
    static constexpr const char* usersMeRequestProperty = "pgrUsersMeRequest";
    // The request of the e-mail or Google sign-in under way.
    QPointer<QNetworkReply> m_signInReply;

    int m_recheckInterval = defaultRecheckInterval;
    int m_pingTimeout = defaultPingTimeout;
    std::function<qint64()> m_clock;
};

Q_DECLARE_METATYPE(ApiV5Manager::MetadataInfo)
