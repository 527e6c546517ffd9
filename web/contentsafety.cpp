/*
 * Decides what may leave the program for the desktop or carry a sign-in, and where copies and book
 * files lie. A file path goes through openFileWithSystem(), which tests its type, puts the
 * caller's question and then hands a file URL to openWithSystem(), the one function here that
 * calls the desktop's handler. Sign-in addresses are compared with domains compiled into the
 * build. A refusal comes back as false or an empty string, so callers have to test the result.
 */
#include "web/contentsafety.h"

#include "content/contentreference.h"
#include "dialogs/alertmanager.h"
#include "foundation/resourcemanager.h"
#include "foundation/safepath.h"
#include "foundation/statictables.h"
#include "web/weblog.h"
#include "web/websettings.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStringList>

namespace pgr::reader {

// QStringLiteral accepts nothing but a string literal, so the build has to define this macro and
// the three below as quoted text.
QString publisherDomain()
{
    return QStringLiteral(PGR_PUBLISHER_DOMAIN);
}

QString imprintDomain()
{
    return QStringLiteral(PGR_IMPRINT_DOMAIN);
}

QString mapSiteUrl()
{
    return QStringLiteral(PGR_MAP_SITE_URL);
}

QString formsUrl()
{
    return QStringLiteral(PGR_FORMS_URL);
}

namespace {

// `host` must come in lower case, as only `domain` is lowered here. The dot put before the domain
// keeps whole labels apart: "a.example.org" lies below "example.org", "myexample.org" does not. An
// empty domain matches nothing.
bool hostOnOrBelow(const QString& host, const QString& domain)
{
    const QString wanted = domain.toLower();
    return !wanted.isEmpty() && (host == wanted || host.endsWith(QLatin1Char('.') + wanted));
}

} // namespace

bool mayCarrySignIn(const QUrl& url)
{
    if (!url.isValid() || !url.userInfo().isEmpty())
        return false;
    // Asked before the scheme test, because this is the one way an http address can still get a
    // yes.
    if (isLinkToOpenExternally(url.toString()))
        return true;
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return false;
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return false;
    // The map site is configured as a full address, so its host is taken out first; an address
    // without one gives an empty domain and no match.
    return hostOnOrBelow(host, publisherDomain()) || hostOnOrBelow(host, imprintDomain()) ||
           hostOnOrBelow(host, QUrl(mapSiteUrl()).host());
}

QString loggableUrl(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

bool openWithSystem(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (url.host().isEmpty()) {
            qCWarning(lcWeb) << "Not opening an address without a host:" << url.toString();
            return false;
        }
        return QDesktopServices::openUrl(url);
    }
    // exists() is true for folders too and false for a link whose target is gone. The file's type
    // is not judged here but in openFileWithSystem().
    if (url.isLocalFile() && QFileInfo::exists(url.toLocalFile()))
        return QDesktopServices::openUrl(url);
    qCWarning(lcWeb) << "Not opening outside the program:" << url.toString();
    return false;
}

bool openFileWithSystem(const QString& path, const std::function<bool()>& agreed)
{
    if (isExecutableFile(path)) {
        // Nothing the program opens ever needs to run a program on the user's computer.
        qCWarning(lcWeb) << "Refusing to open a file the system would run:" << path;
        AlertManager::openUnsupportedContent();
        return false;
    }
    // Comes after the type test, so the user is never asked about a file that would then be
    // refused. An empty function counts as agreement.
    if (agreed && !agreed())
        return false;
    return openWithSystem(QUrl::fromLocalFile(path));
}

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    // Folders carry execute bits merely to be entered, hence isFile(). One bit is enough, even if
    // it belongs to another user's class.
    if (info.isFile() && (info.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup |
                                                QFileDevice::ExeOther)))
        return true;
    // Content types the desktop would run, or hand to something that runs them.
    static const QStringList running{
        QStringLiteral("application/x-executable"),
        QStringLiteral("application/x-pie-executable"),
        QStringLiteral("application/x-sharedlib"),
        QStringLiteral("application/x-shellscript"),
        QStringLiteral("application/x-desktop"),
        QStringLiteral("application/x-ms-dos-executable"),
        QStringLiteral("application/x-msdownload"),
        QStringLiteral("application/vnd.microsoft.portable-executable"),
        QStringLiteral("application/x-msi"),
        QStringLiteral("application/x-ms-shortcut"),
        QStringLiteral("application/x-bat"),
        QStringLiteral("application/x-perl"),
        QStringLiteral("text/x-python"),
        QStringLiteral("text/x-python3"),
        QStringLiteral("application/x-ruby"),
        QStringLiteral("application/x-java-archive"),
        QStringLiteral("application/x-java-jnlp-file"),
        QStringLiteral("application/vnd.debian.binary-package"),
        QStringLiteral("application/x-rpm"),
        QStringLiteral("application/vnd.appimage"),
    };
    const QMimeDatabase types;
    // The first guess may read the content, the second goes by the name alone, and either can mark
    // the file as one to refuse.
    const QList<QMimeType> candidates{types.mimeTypeForFile(path),
                                      types.mimeTypeForFile(path, QMimeDatabase::MatchExtension)};
    for (const QMimeType& type : candidates) {
        for (const QString& name : running) {
            // inherits() also follows parent types, so a type derived from a listed one counts.
            if (type.inherits(name))
                return true;
        }
    }
    return false;
}

QString privateTempFolder()
{
    const QString path = privateTempRoot(QStringLiteral("PagoraX"));
    if (path.isEmpty())
        qCWarning(lcWeb) << "Cannot make the folder for copies" << privateTempRootPath(QStringLiteral("PagoraX"));
    return path;
}

QString bookFolderPath(const QString& relative)
{
    const QString isbn = ContentReference::getInstance().getSelectedBook();
    const QString book = ResourceManager().getBookFolderFromIsbn(isbn);
    // Without a book folder there is nothing to confine the relative path to, so it is not joined
    // at all.
    if (book.isEmpty()) {
        qCWarning(lcWeb) << "No book folder for the selected book" << isbn;
        return {};
    }
    return safeChildPath(book, relative);
}

} // namespace pgr::reader
