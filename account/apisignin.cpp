// Who is signed in: e-mail, Google and school-platform sign-in, resume, offline
// sign-in and sign-out, the local user row and the last-user file "app_state".
#include "account/accountlog.h"
#include "account/apiv5manager.h"

#include "account/analyticsbridge.h"
#include "account/session.h"
#include "account/syncbridge.h"
#include "catalog/user.h"
#include "foundation/dbconfig.h"
#include "foundation/deviceid.h"
#include "foundation/pgconfig.h"
#include "foundation/resourcemanager.h"
#include "foundation/sessionend.h"
#include "foundation/userstrings.h"
#include "userdata/migrations.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include <utility>

namespace {

QString signInStatePath()
{
    return pgr::ResourceManager().getPagoraWorkingDir(false).absoluteFilePath(QStringLiteral("app_state"));
}

QJsonObject signInBody(QJsonObject body)
{
    body.insert(QStringLiteral("device_id"), getMachineId());
    body.insert(QStringLiteral("device_name"), QHostInfo::localHostName());
    return body;
}

// A request whose body carries a credential (a password, the client secret, an id
// token) follows redirects to its own host only: a 307 or 308 repeats the body,
// and no other host may receive it.
QNetworkRequest signInCredentialRequest(QNetworkRequest request)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}

// The answer for the log: the token left out.
QVariantMap signInLoggable(QVariantMap answer)
{
    if (answer.contains(QStringLiteral("token")))
        answer.insert(QStringLiteral("token"), QStringLiteral("<hidden>"));
    return answer;
}

// The name of the user whose database is open (row 1), empty when none is.
QString signInOpenDatabaseUser()
{
    if (!pgr::DbConfig::getInstance()->getDb().isOpen())
        return {};
    try {
        return pgr::User().findById(1).getUserName();
    } catch (const QString&) {
        return {};
    }
}

// The database of `name` is the open one (its user signs in again).
bool signInDatabaseOpenFor(const QString& name)
{
    const pgr::DbConfig* db = pgr::DbConfig::getInstance();
    return db->getDb().isOpen() && QDir(pgr::ResourceManager().getPagoraUserHome(name).absolutePath()) ==
                                       QDir(db->getBaseDirectory().absolutePath());
}

} // namespace

bool ApiV5Manager::signInWaitsForDownloads()
{
    // A sign-in opens the user's own database, and the downloads of the one open
    // now would go with it: a sign-in form already on show when they began is
    // refused as the user menu is, until they end.
    if (!SyncBridge::instance()->downloadsRunning())
        return false;
    qCInfo(lcAccount) << "Sign-in refused: downloads of the open database still run";
    Q_EMIT sessionError(UserStrings::OPERATION_DENIED_DURING_DOWNLOAD);
    return true;
}

void ApiV5Manager::loginUser(const QString& username, const QString& password)
{
    if (signInWaitsForDownloads())
        return;
    qCInfo(lcAccount) << "Logging user in with username and password";
    const QJsonObject body =
        signInBody(QJsonObject{{QStringLiteral("username"), username}, {QStringLiteral("password"), password}});
    // A refusal comes back through networkRequestFinished (signInRefused).
    m_signInReply = send("POST", signInCredentialRequest(generateRequest(QStringLiteral("sessions"), false, 0)),
                         QJsonDocument(body).toJson(QJsonDocument::Indented));
}

void ApiV5Manager::signInRefused(const QString& endpoint, const QByteArray& answer)
{
    // Called with the reply already released: the session error may open a box
    // whose event loop deletes it.
    const QJsonObject object = QJsonDocument::fromJson(answer).object();
    QString text = CONNECTION_ERROR_MESSAGE;
    if (endpoint == QLatin1String("sessions-google")) {
        if (object.contains(QStringLiteral("redirectUrl"))) {
            const QString address = object.value(QStringLiteral("redirectUrl")).toString();
            qCDebug(lcAccount) << "Login Error" << answer << address;
            Q_EMIT sessionRequireSignup(address);
            return;
        }
        for (const char* key : {"displayMessage", "message"}) {
            if (object.contains(QLatin1String(key))) {
                text = object.value(QLatin1String(key)).toVariant().toString();
                qCDebug(lcAccount) << "Login Error" << answer << text;
                break;
            }
        }
    } else if (object.contains(QStringLiteral("error"))) {
        qCDebug(lcAccount) << "Login Error" << answer;
        text = object.value(QStringLiteral("message")).toVariant().toString();
    }
    Q_EMIT sessionError(text);
}

void ApiV5Manager::retrieveGoogleTokenFromCode(const QString& code, const QString& clientId, const QString& redirectUri,
                                               const QString& codeVerifier)
{
    if (signInWaitsForDownloads())
        return;
    const QJsonObject body{
        {QStringLiteral("code"), code},
        {QStringLiteral("client_id"), clientId},
        {QStringLiteral("client_secret"), m_settings.googleClientSecret},
        {QStringLiteral("redirect_uri"), redirectUri},
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("code_verifier"), codeVerifier},
    };
    // The answer, or its refusal, comes back through networkRequestFinished.
    m_signInReply = send("POST", signInCredentialRequest(generateRequest(m_settings.googleTokenUrl, false)),
                         QJsonDocument(body).toJson(QJsonDocument::Indented));
}

void ApiV5Manager::loginUserFromGoogle(const QString& idToken)
{
    if (signInWaitsForDownloads())
        return;
    const QJsonObject body = signInBody(QJsonObject{{QStringLiteral("token"), idToken}});
    // A refusal comes back through networkRequestFinished (signInRefused).
    m_signInReply = send("POST", signInCredentialRequest(generateRequest(QStringLiteral("sessions-google"), false, 0)),
                         QJsonDocument(body).toJson(QJsonDocument::Indented));
}

void ApiV5Manager::loginSession(const QString& token)
{
    if (signInWaitsForDownloads())
        return;
    adoptSession(token, true);
}

void ApiV5Manager::adoptSession(const QString& token, bool restoreOnRefusal)
{
    qCInfo(lcAccount) << "Login and request a new session...";
    const quint64 request = ++m_usersMeRequests;
    // A resume takes the stored token of the user whose database is open at once. A
    // token that signs someone in (the school platform's) is only asked about: it
    // becomes the session's when its user's database opens, once the session of the
    // user before has ended; until then every request of that session is signed with
    // its own token.
    const bool adopted = !restoreOnRefusal;
    m_usersMe = PendingUsersMe{request, m_session, token, m_session->id(), restoreOnRefusal, adopted};
    if (adopted)
        m_session->setID(token);
    QNetworkReply* reply = send("GET", usersMeRequest(token));
    reply->setProperty(usersMeRequestProperty, request);
    connect(reply, &QNetworkReply::errorOccurred, this, [this, request, reply] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Queued: the session error may open a box, and the reply must not be in
        // the middle of reporting its error while that box's loop runs.
        QMetaObject::invokeMethod(
            this, [this, request, status] { refuseUsersMe(request, status); }, Qt::QueuedConnection);
    });
}

QNetworkRequest ApiV5Manager::usersMeRequest(const QString& token) const
{
    QNetworkRequest request = generateRequest(QStringLiteral("users/me"), true, 0);
    if (request.hasRawHeader("Authorization"))
        request.setRawHeader("Authorization", QStringLiteral("Bearer %1").arg(token).toUtf8());
    return request;
}

bool ApiV5Manager::usersMeStillCurrent(const PendingUsersMe& pending) const
{
    return pending.session && pending.session == m_session &&
           m_session->id() == (pending.adopted ? pending.token : pending.previousToken);
}

void ApiV5Manager::refuseUsersMe(quint64 request, int status)
{
    if (!m_usersMe || m_usersMe->request != request)
        return;
    const PendingUsersMe pending = *std::exchange(m_usersMe, std::nullopt);
    // A sign-in or sign-out since the token came made another session current:
    // that one keeps its own token, and the stale refusal has nothing to report.
    if (!usersMeStillCurrent(pending)) {
        qCInfo(lcAccount) << "A refused token: the session it went into is no longer current";
        return;
    }
    // A refused resume keeps the stored token (the network may be what failed).
    // Whoever waits for it hears of it (a download the server refused waits for a
    // fresh session): a session change will not come.
    if (!pending.restoreOnRefusal) {
        const bool expired = status == 401 || status == 403;
        qCInfo(lcAccount) << "The resumed session was refused, HTTP status" << status;
        Q_EMIT resumeFailed(expired);
        return;
    }
    // A refused school token leaves the session as it was: it never took the token.
    Q_EMIT sessionError(CONNECTION_ERROR_MESSAGE);
}

void ApiV5Manager::replaceSession(Session* session)
{
    Session* previous = m_session;
    m_session = session;
    if (previous && previous != session)
        previous->deleteLater();
}

bool ApiV5Manager::parseUserSession(const QVariantMap& answer)
{
    qCDebug(lcAccount) << "UserSession" << signInLoggable(answer);
    auto* fresh = new Session(answer, this);
    // A user name names the user's folder and database: an answer without one, or
    // with one too long for a folder, signs nobody in.
    if (!pgr::ResourceManager::isValidUserName(fresh->userName())) {
        qCWarning(lcAccount) << "Sign-in answer without a user name that can name a folder";
        delete fresh;
        Q_EMIT sessionError(CONNECTION_ERROR_MESSAGE);
        return false;
    }
    if (!signInEndsAnotherSession(fresh->userName()))
        return adoptUserSession(fresh);
    delete fresh;
    const QPointer<ApiV5Manager> self(this);
    pgr::SessionEnd::run(
        QStringLiteral("sign-in"),
        [self, answer] {
            if (self && self->adoptUserSession(new Session(answer, self)))
                self->downloadConfig();
        },
        [self] {
            if (self)
                self->signInCancelled();
        });
    return false;
}

bool ApiV5Manager::signInEndsAnotherSession(const QString& name) const
{
    // The user whose database is open signs in again (a session resumes, a refused
    // download signs in anew): nothing ends.
    return pgr::DbConfig::getInstance()->getDb().isOpen() && !signInDatabaseOpenFor(name);
}

void ApiV5Manager::signInCancelled()
{
    // A window of the user on show stays open (it told the user why): that user stays
    // signed in, and the sign-in forms unlock. No text: there is nothing more to say.
    qCInfo(lcAccount) << "Sign-in not taken: a window of the signed-in user stays open";
    Q_EMIT sessionError(QString());
}

bool ApiV5Manager::adoptUserSession(Session* fresh)
{
    // The session before stays the current one until its user's database has closed:
    // whatever runs as it closes is signed with that user's token.
    if (!createUser(*fresh)) {
        delete fresh;
        Q_EMIT sessionError(CONNECTION_ERROR_MESSAGE);
        return false;
    }
    Session* previous = std::exchange(m_session, fresh);
    if (previous)
        previous->deleteLater();
    AnalyticsBridge::sendEvents();
    AnalyticsBridge::pointDbToUser(m_session->userName());
    Q_EMIT userSessionChanged();
    return true;
}

bool ApiV5Manager::parseUserMe(const QVariantMap& answer, quint64 request)
{
    qCDebug(lcAccount) << "UserMe" << signInLoggable(answer);
    const QString name = answer.value(QStringLiteral("username")).toString();
    if (name.isEmpty() || !signInEndsAnotherSession(name) || !m_usersMe || m_usersMe->request != request ||
        !usersMeStillCurrent(*m_usersMe))
        return applyUserMe(answer, request);
    // Another user's session ends first, in the one order; the answer is taken then,
    // when it is still the one awaited.
    const QPointer<ApiV5Manager> self(this);
    pgr::SessionEnd::run(
        QStringLiteral("sign-in"),
        [self, answer, request] {
            if (self && self->applyUserMe(answer, request))
                self->usersMeApplied();
        },
        [self, request] {
            if (self)
                self->cancelUsersMe(request);
        });
    return false;
}

void ApiV5Manager::cancelUsersMe(quint64 request)
{
    if (!m_usersMe || m_usersMe->request != request)
        return;
    const PendingUsersMe pending = *std::exchange(m_usersMe, std::nullopt);
    if (!usersMeStillCurrent(pending))
        return;
    // A token taken at once goes back to the one the session had before; one only
    // asked about never reached the session.
    if (pending.adopted)
        m_session->setID(pending.previousToken);
    signInCancelled();
}

void ApiV5Manager::usersMeApplied()
{
    // A school sign-in asks for the server's configuration once its user is in.
    if (QCoreApplication::instance() &&
        QCoreApplication::instance()->property("login_origin").toString() == QLatin1String("vorsaDigitale"))
        downloadConfig();
}

bool ApiV5Manager::applyUserMe(const QVariantMap& answer, quint64 request)
{
    if (!m_usersMe || m_usersMe->request != request) {
        qCInfo(lcAccount) << "A users/me answer no longer awaited: ignored";
        return false;
    }
    // The answer belongs to the session and token it was asked for: after a
    // sign-out or another sign-in it would sign in the wrong user, or one
    // without a token.
    if (!usersMeStillCurrent(*m_usersMe)) {
        m_usersMe.reset();
        qCInfo(lcAccount) << "A users/me answer for a session no longer current: ignored";
        return false;
    }
    const bool nameless = answer.value(QStringLiteral("username")).toString().isEmpty();
    if (nameless)
        qCWarning(lcAccount) << "users/me answer without a user name";
    bool created = false;
    if (!nameless) {
        // The user row is written from a session updated aside: the current one stays
        // as it is while the database before closes, and when the user's cannot be
        // opened.
        Session updated;
        updated.setID(m_usersMe->token);
        updated.update(answer);
        created = createUser(updated);
    }
    if (!created) {
        if (m_usersMe->restoreOnRefusal) {
            refuseUsersMe(request, 0);
        } else {
            m_usersMe.reset();
            Q_EMIT resumeFailed(false);
            Q_EMIT sessionError(CONNECTION_ERROR_MESSAGE);
        }
        return false;
    }
    // The user's database is open (the one before closed): the token is the session's now.
    m_session->update(answer);
    m_session->setID(m_usersMe->token);
    m_usersMe.reset();
    Q_EMIT userSessionChanged();
    return true;
}

bool ApiV5Manager::createUser(const Session& session)
{
    const QString name = session.userName();
    const QString previousUser = signInOpenDatabaseUser();
    const auto restorePrevious = [&previousUser] {
        if (!previousUser.isEmpty() && !pgr::openDb(previousUser))
            qCWarning(lcAccount) << "Cannot open the previous database again for" << previousUser;
    };
    // The user whose database is open signs in again (a download the server
    // refused signs in anew, a session resumes): it stays open, and so does the
    // work under way in it (that download among it).
    if (!signInDatabaseOpenFor(name) && !pgr::openDb(name)) {
        qCWarning(lcAccount) << "The Db isn't open for user:" << name;
        restorePrevious();
        return false;
    }
    pgr::User row;
    try {
        row = pgr::User().findById(1);
    } catch (const QString&) {
        qCWarning(lcAccount) << "No user row in the database of" << name;
        restorePrevious();
        return false;
    }
    row.setUserName(name);
    row.setCredentialUserName(session.myoUserName());
    row.setLoggedWith(session.accountType());
    row.setCurrentSession(session.id());
    row.setUserRole(session.role());
    row.setMyoUserID(session.orvessaAccount().value(QStringLiteral("editor_user_id")).toInt());
    row.setMyoRole(session.getMyoRole());
    if (!row.save())
        qCWarning(lcAccount) << "Cannot save the user row of" << name;
    saveUser(name);
    pgr::applyMigrations(true);
    return true;
}

void ApiV5Manager::saveUser()
{
    saveUser(m_session->userName());
}

void ApiV5Manager::saveUser(const QString& name)
{
    QFile file(signInStatePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(lcAccount) << "Cannot write" << file.fileName();
        return;
    }
    file.write(name.toUtf8());
}

QString ApiV5Manager::lastUser() const
{
    QFile file(signInStatePath());
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return QStringLiteral("anonymous");
    QByteArray bytes = file.readAll();
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    const QString name = QString::fromUtf8(bytes).trimmed();
    // An empty file names no user: the user is anonymous. So does a damaged one
    // whose name cannot be a user's folder (a file name holds at most 255 bytes):
    // its database could never be opened, and no start would get past it.
    if (name.isEmpty())
        return QStringLiteral("anonymous");
    if (!pgr::ResourceManager::isValidUserName(name)) {
        // Asked often: said once.
        static bool told = false;
        if (!std::exchange(told, true))
            qCWarning(lcAccount) << "The last user's name in" << file.fileName() << "cannot name a folder: anonymous";
        return QStringLiteral("anonymous");
    }
    return name;
}

bool ApiV5Manager::signInPending() const
{
    return m_signInReply && !m_signInReply->isFinished();
}

bool ApiV5Manager::userIsLoggedIn() const
{
    return lastUser() != QLatin1String("anonymous");
}

bool ApiV5Manager::userIsTeacher() const
{
    return m_session->role() == QLatin1String("teacher");
}

void ApiV5Manager::loginUser()
{
    const QList<pgr::User> rows = pgr::User().findByUserName(lastUser());
    if (!rows.isEmpty() && rows.first().getCredentialUserName() != QLatin1String("anonymous")) {
        qCInfo(lcAccount) << "Login user from database currentSession";
        adoptSession(rows.first().getUserSession(), false);
        return;
    }
    Q_EMIT userSessionChanged();
}

void ApiV5Manager::loginOffline()
{
    qCInfo(lcAccount) << "Login offline from database...";
    const QList<pgr::User> rows = pgr::User().findByUserName(lastUser());
    // No row for the last user counts as nobody signed in.
    if (rows.isEmpty() || rows.first().getCredentialUserName() == QLatin1String("anonymous")) {
        Q_EMIT userSessionChanged();
        return;
    }
    qCInfo(lcAccount) << "Login user from database credentials";
    const pgr::User& row = rows.first();
    QVariantMap document{
        {QStringLiteral("pgrid"), row.getPgrId()},
        {QStringLiteral("username"), row.getUserName()},
        {QStringLiteral("logged_with"), row.getLoggedWith()},
        {QStringLiteral("role"), row.getUserRole()},
    };
    if (row.getMyoUserID() != 0) {
        document.insert(QStringLiteral("accounts"),
                        QVariantList{QVariantMap{{QStringLiteral("editor"), 1},
                                                 {QStringLiteral("editor_user_id"), row.getMyoUserID()},
                                                 {QStringLiteral("username"), row.getCredentialUserName()}}});
    }
    m_session->update(document);
    m_session->setID(row.getUserSession());
    Q_EMIT userSessionChanged();
}

void ApiV5Manager::logout()
{
    qCInfo(lcAccount) << "Logout and create new sessions";
    send("DELETE", generateRequest(QStringLiteral("sessions"), true, 0));
    m_bookList.clear();
    m_booksListWhole = false;
    AnalyticsBridge::sendEvents();
    AnalyticsBridge::pointDbToUser(QStringLiteral("anonymous"));
    replaceSession(new Session(this));
    saveUser();
    // The empty list is the anonymous session's: told once that session is current.
    Q_EMIT booksChanged();
    Q_EMIT userSessionChanged();
}
