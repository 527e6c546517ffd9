#include "web/serverreach.h"

#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "web/loopbackgate.h"
#include "web/weblog.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInfo>

namespace pgr::web {

namespace {

// A folder's canonical path ending in "/"; empty when it is no folder.
QString folderPrefix(const QString& folder)
{
    const QString path = folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return {};
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// The path the server will open for `path`, links resolved as far as they lead (a
// missing file by its folder's real place).
QString realPath(const QString& path)
{
    const QString cleaned = QDir::cleanPath(path);
    const QString real = QFileInfo(cleaned).canonicalFilePath();
    if (!real.isEmpty())
        return real;
    const QFileInfo file(cleaned);
    const QString parent = QFileInfo(file.absolutePath()).canonicalFilePath();
    return parent.isEmpty() ? cleaned : parent + QLatin1Char('/') + file.fileName();
}

// The current user's folder, links resolved; empty without a database or a user.
QString currentUserFolder()
{
    try {
        return QFileInfo(ResourceManager().getPagoraCurrentUserHome().absolutePath()).canonicalFilePath();
    } catch (const QString&) {
        return {};
    }
}

QString loggable(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString().left(300);
}

} // namespace

ServerReach::ServerReach(QWebEnginePage* page) : QWebEngineUrlRequestInterceptor(page)
{
    if (!page)
        return;
    page->setUrlRequestInterceptor(this);
    sayWhenAddressRefused(page);
}

void ServerReach::setFolders(const QStringList& folders)
{
    m_confined = true;
    m_folders.clear();
    m_files.clear();
    for (const QString& folder : folders) {
        const QString prefix = folderPrefix(folder);
        if (!prefix.isEmpty() && !m_folders.contains(prefix))
            m_folders.append(prefix);
        // A single file of the user's (a player's copy) is reached by its own name alone.
        const QFileInfo file(folder);
        if (prefix.isEmpty() && !folder.isEmpty() && file.isFile() && !file.isSymLink() &&
            !m_files.contains(file.canonicalFilePath()))
            m_files.append(file.canonicalFilePath());
    }
}

void ServerReach::setWholeServer()
{
    m_confined = false;
    m_folders.clear();
    m_files.clear();
}

bool ServerReach::inFolders(const QString& path) const
{
    const QString real = realPath(path);
    for (const QString& folder : m_folders) {
        if (real.startsWith(folder))
            return true;
    }
    return m_files.contains(real);
}

ServerReach::Decision ServerReach::decide(const QUrl& url, const QUrl& initiator, const QUrl& firstParty,
                                          const QUrl& server, QString* why) const
{
    const auto refuse = [why](const char* reason) {
        if (why)
            *why = QString::fromLatin1(reason);
        return Decision::Refuse;
    };
    if (LoopbackGate::isServer(url, server)) {
        if (m_confined) {
            // The program's addresses carry a file name literally, and no name holds a
            // "/": an encoded one can only hide a separator.
            if (url.path(QUrl::FullyEncoded).contains(QLatin1String("%2f"), Qt::CaseInsensitive))
                return refuse("an encoded separator");
            const QString path = url.path(QUrl::FullyDecoded);
            if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
                return refuse("not a file's path");
            if (!inFolders(path))
                return refuse("a file outside the page's book");
        }
        // The page's own request, or the program's load of its top frame; not a remote
        // site shown in the page, nor a frame of one.
        const bool opaque = initiator.host().isEmpty();
        const bool own = LoopbackGate::isServerOrigin(initiator, server) ||
                         (opaque && LoopbackGate::isServerOrigin(firstParty, server));
        return own ? Decision::PassWithKey : Decision::Pass;
    }
    // The profile's gate has decided for every page already; a book's page reaches no
    // other address of this computer and no local file, whoever in it asks.
    if (m_confined && !LoopbackGate::allows(url, server, true, why))
        return Decision::Refuse;
    return Decision::Pass;
}

void ServerReach::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    QString why;
    const QUrl url = info.requestUrl();
    const Decision decision =
        decide(url, info.initiator(), info.firstPartyUrl(), Globals::getInstance()->serverAddress(), &why);
    qCDebug(lcWeb).noquote() << "page request" << loggable(url) << "from" << info.initiator().toString() << "in"
                             << loggable(info.firstPartyUrl()) << "decided" << int(decision);
    switch (decision) {
    case Decision::PassWithKey:
        info.setHttpHeader(Globals::internalServerKeyHeader(), Globals::internalServerKey().toLatin1());
        return;
    case Decision::Pass:
        return;
    case Decision::Refuse:
        // The engine asks every page's icon at the server's root by itself.
        if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeFavicon)
            qCDebug(lcWeb).noquote() << "icon of a book's page refused:" << why << loggable(url);
        else
            qCWarning(lcWeb).noquote() << "request of a book's page refused:" << why << loggable(url);
        info.block(true);
        return;
    }
}

ServerReach* serverReachOf(const QWebEnginePage* page)
{
    return page ? page->findChild<ServerReach*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

ServerReach* reachServer(QWebEnginePage* page, const QStringList& folders)
{
    if (!page)
        return nullptr;
    ServerReach* reach = serverReachOf(page);
    if (!reach)
        reach = new ServerReach(page);
    reach->setFolders(folders);
    return reach;
}

ServerReach* reachWholeServer(QWebEnginePage* page)
{
    if (!page)
        return nullptr;
    ServerReach* reach = serverReachOf(page);
    if (!reach) {
        reach = new ServerReach(page);
        reach->setWholeServer();
    }
    return reach;
}

QStringList bookReach(const QString& file)
{
    QStringList folders;
    const QString apps = ResourceManager().getWebappsFolder();
    if (!apps.isEmpty())
        folders.append(apps);
    if (file.isEmpty())
        return folders;
    const QString real = realPath(QFileInfo(file).absoluteFilePath());
    const QString home = currentUserFolder();
    if (!home.isEmpty() && real.startsWith(home + QLatin1Char('/'))) {
        const QString below = real.mid(home.size() + 1);
        folders.append(home + QLatin1Char('/') + below.section(QLatin1Char('/'), 0, 0));
    } else {
        folders.append(QFileInfo(real).isDir() ? real : QFileInfo(real).absolutePath());
    }
    return folders;
}

} // namespace pgr::web
