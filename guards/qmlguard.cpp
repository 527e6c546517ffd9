#include "guards/qmlguard.h"

#include "foundation/foundationlog.h"
#include "guards/guardedtextdocument.h"
#include "guards/outsidepicture.h"
#include "guards/qmlpictures.h"
#include "guards/shownfolders.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLibraryInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>
#include <QQuickImageProvider>
#include <QQuickWidget>
#include <QScreen>
#include <QThread>

#include <algorithm>

namespace pgr {

namespace {

const QString kPictureProvider = QStringLiteral("outsidepicture");

// The largest a view shows a picture it gives no size: its screen's, in device pixels.
QSize qmlShownBound()
{
    QSize bound;
    for (const QScreen* screen : QGuiApplication::screens())
        bound = bound.expandedTo(screen->size() * screen->devicePixelRatio());
    // Without a screen, a large one's.
    return bound.isEmpty() ? QSize(3840, 2160) : bound;
}

// Whether Qt's own readers would take the plain file `path` as a picture: by its bytes
// (each reader looks at as much of the file as it reads to decide) or, when none takes
// them, by its name, as Qt's loader of pictures then does.
bool qmlQtReadsAsPicture(const QString& path, QByteArray* kind)
{
    QFile file;
    if (!openPlainFile(path, &file))
        return true;
    *kind = QImageReader::imageFormat(&file);
    if (!kind->isEmpty())
        return true;
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    if (!suffix.isEmpty() && QImageReader::supportedImageFormats().contains(suffix)) {
        *kind = suffix;
        return true;
    }
    return false;
}

// A network access that answers every request with an error, without a request.
class RefusingNetworkAccess : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request, QIODevice* data) override
    {
        // An address the interceptor refused comes here empty: the view's picture
        // fails as a picture that is not there.
        if (request.url().isEmpty())
            qCDebug(lcFoundation) << "QML view: refused address answered as missing";
        else
            qCWarning(lcFoundation) << "QML view: network request refused:"
                                    << request.url().toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
        QNetworkRequest refused(request);
        refused.setUrl(QUrl(QStringLiteral("pgr-refused:")));
        return QNetworkAccessManager::createRequest(operation, refused, data);
    }
};

class RefusingNetworkFactory : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager* create(QObject* parent) override { return new RefusingNetworkAccess(parent); }
};

RefusingNetworkFactory& refusingNetworkFactory()
{
    static RefusingNetworkFactory factory;
    return factory;
}

// Keeps an engine's interceptor as long as the engine (the engine does not own it).
class QmlGuardHolder : public QObject
{
public:
    QmlGuardHolder(QmlUrlGuard* guard, QObject* engine) : QObject(engine), m_guard(guard) {}
    ~QmlGuardHolder() override { delete m_guard; }

private:
    QmlUrlGuard* m_guard;
};

bool qmlIsCodeType(QQmlAbstractUrlInterceptor::DataType type)
{
    return type == QQmlAbstractUrlInterceptor::QmlFile || type == QQmlAbstractUrlInterceptor::JavaScriptFile ||
           type == QQmlAbstractUrlInterceptor::QmldirFile;
}

bool qmlInside(const QString& canonical, const QStringList& folders)
{
    for (const QString& folder : folders) {
        if (canonical.startsWith(folder + QLatin1Char('/')))
            return true;
    }
    return false;
}

} // namespace

QmlUrlGuard::QmlUrlGuard(const QStringList& codeFolders)
{
    for (const QString& folder : codeFolders) {
        // A relative entry (the engine's plugin path ".", the folder of each qmldir
        // file) names no folder of its own: taken from here it would be whatever the
        // process's current folder is, the user's home folder or his downloads.
        if (QDir::isRelativePath(folder))
            continue;
        const QString real = QFileInfo(folder).canonicalFilePath();
        if (!real.isEmpty() && real != QLatin1String("/") && !m_codeFolders.contains(real))
            m_codeFolders.append(real);
    }
}

QUrl QmlUrlGuard::pictureAddress(const QString& path)
{
    return QUrl(QStringLiteral("image://") + kPictureProvider + QLatin1Char('/') +
                QString::fromLatin1(path.toUtf8().toPercentEncoding()));
}

QUrl QmlUrlGuard::refusedAddress()
{
    return QUrl(QStringLiteral("image://") + kPictureProvider + QLatin1Char('/') + refusedQmlPictureId());
}

QUrl QmlUrlGuard::intercept(const QUrl& url, QQmlAbstractUrlInterceptor::DataType type)
{
    return qmlIsCodeType(type) ? code(url) : shown(url);
}

QUrl QmlUrlGuard::code(const QUrl& url) const
{
    if (url.scheme() == QLatin1String("qrc"))
        return url;
    if (url.isLocalFile()) {
        const QFileInfo file(url.toLocalFile());
        // The loader looks for modules in several places: one that is not there
        // reads nothing.
        if (!file.exists() && !file.isSymLink())
            return url;
        const QString real = file.canonicalFilePath();
        if (!real.isEmpty() && QFileInfo(real).isFile() && qmlInside(real, m_codeFolders))
            return url;
    }
    qCWarning(lcFoundation) << "QML view: code outside the program's resources and Qt's modules not loaded:"
                            << url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    return {};
}

QUrl QmlUrlGuard::shown(const QUrl& url) const
{
    if (url.isEmpty() || url.scheme() == QLatin1String("qrc"))
        return url;
    if (url.scheme() == QLatin1String("image")) {
        if (url.host() == kPictureProvider)
            return url;
        qCWarning(lcFoundation) << "QML view: picture of an unknown provider not loaded:" << url.toDisplayString();
        return refusedAddress();
    }
    // A relative reference is taken in the document's own folder, among the resources.
    if (url.scheme().isEmpty() && !url.path().startsWith(QLatin1Char('/')))
        return url;
    if (!url.isLocalFile() && !url.scheme().isEmpty()) {
        qCWarning(lcFoundation) << "QML view: address not loaded:"
                                << url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery).left(200);
        return refusedAddress();
    }
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
    // The folders a view may show come from the database, which is the main thread's.
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        qCWarning(lcFoundation) << "QML view: file not loaded outside the main thread:" << path;
        return refusedAddress();
    }
    QString real;
    const QStringList folders = shownFolders();
    if (!isShownFile(path, folders, &real)) {
        // A picture of those folders that is not made yet is missing as it always was;
        // anything else is refused.
        const QFileInfo file(path);
        const QString parent = QFileInfo(file.absolutePath()).canonicalFilePath();
        const bool missingInside = !file.exists() && !file.isSymLink() && !parent.isEmpty() &&
                                   std::any_of(folders.cbegin(), folders.cend(), [&parent](const QString& folder) {
                                       return parent == folder || parent.startsWith(folder + QLatin1Char('/'));
                                   });
        // Qt's loader looks for a missing picture without a suffix under the name with
        // each picture suffix ("foto" as "foto.svg"), which the gate would not see.
        if (missingInside && !file.suffix().isEmpty()) {
            qCDebug(lcFoundation) << "QML view: missing file:" << path;
            return QUrl::fromLocalFile(path);
        }
        qCWarning(lcFoundation) << "QML view: not a plain file of the folders a view shows, not loaded:" << path;
        return refusedAddress();
    }
    // A picture the program's decoder takes, by the whole header it reads, goes to the
    // provider; anything else that Qt's readers would take as a picture, by its bytes or
    // its name, is refused (an SVG drawing reads the files it names); the rest (a video,
    // a sound) goes as it is.
    if (readOutsidePictureSize(real).isValid()) {
        ticketQmlPicture(real);
        return pictureAddress(real);
    }
    QByteArray kind;
    if (qmlQtReadsAsPicture(real, &kind)) {
        qCWarning(lcFoundation) << "QML view: picture of a kind the program does not read (" << kind
                                << "), not loaded:" << real;
        return refusedAddress();
    }
    return QUrl::fromLocalFile(real);
}

void guardQmlEngine(QQmlEngine* engine)
{
    if (!engine || engine->property("pgrGuarded").toBool())
        return;
    engine->setProperty("pgrGuarded", true);
    // Qt's own module folders, not the engine's lists: those hold the program's folder
    // and the process's working folder (".", as the plug-in path), which a book's
    // folder may lie below.
    const QStringList codeFolders{QLibraryInfo::path(QLibraryInfo::QmlImportsPath),
                                  QLibraryInfo::path(QLibraryInfo::PluginsPath)};
    auto* guard = new QmlUrlGuard(codeFolders);
    new QmlGuardHolder(guard, engine);
    engine->addUrlInterceptor(guard);
    engine->addImageProvider(kPictureProvider, makeOutsidePictureProvider(qmlShownBound()));
    engine->setNetworkAccessManagerFactory(&refusingNetworkFactory());
    QQmlContext* context = engine->rootContext();
    if (!context->contextProperty(QStringLiteral("TextGuard")).isValid())
        context->setContextProperty(QStringLiteral("TextGuard"), new QmlTextGuard(engine));
}

QQuickWidget* makeGuardedQuickWidget(QWidget* parent)
{
    auto* view = new QQuickWidget(parent);
    guardQmlEngine(view->engine());
    return view;
}

} // namespace pgr
