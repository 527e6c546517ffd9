/*
 * Keeps the process-wide pointers, the loopback server's address and the run's key. Start-up
 * registers the builders before it calls setup(), which publishes their results in static members;
 * the single instance also holds guarded pointers to the REST client and the library for its
 * destructor. Once setInternalServerAddress() has stored an address, resolve() places local paths
 * below it.
 */
#include "foundation/globals.h"

#include "foundation/foundationlog.h"
#include "foundation/localorigins.h"

#include <QDebug>
#include <QGuiApplication>
#include <QRandomGenerator>

bool Globals::dvdMode = false;
ApiV5Manager* Globals::apiManager = nullptr;
Library* Globals::library = nullptr;
MediaFileStorage* Globals::mediaFiles = nullptr;
analytics::IEventListener* Globals::listener = nullptr;

namespace {
// Built at first use, so registration does not depend on the order in which source files
// initialise their statics.
Globals::Builders& registeredBuilders()
{
    static Globals::Builders builders;
    return builders;
}
} // namespace

Globals::Globals(QObject* parent) : QObject(parent) {}

Globals::~Globals()
{
    // Null when nothing was built or the object was deleted elsewhere, so it is not deleted twice.
    if (m_ownedLibrary)
        m_ownedLibrary->deleteLater();
    if (m_ownedApiManager)
        m_ownedApiManager->deleteLater();
}

Globals* Globals::getInstance()
{
    static Globals instance;
    return &instance;
}

QString Globals::buildRunMode()
{
    return QStringLiteral("normal");
}

void Globals::setBuilders(Builders builders)
{
    registeredBuilders() = std::move(builders);
}

// A missing builder costs a warning and leaves its pointer as it was, possibly null.
void Globals::setup()
{
    const Builders& builders = registeredBuilders();
    Globals* self = getInstance();
    if (builders.apiManager) {
        const auto [object, qobject] = builders.apiManager();
        apiManager = object;
        self->m_ownedApiManager = qobject;
    } else {
        qCWarning(lcFoundation) << "Globals::setup: no builder for the REST client";
    }
    if (builders.library) {
        const auto [object, qobject] = builders.library();
        library = object;
        self->m_ownedLibrary = qobject;
    } else {
        qCWarning(lcFoundation) << "Globals::setup: no builder for the library";
    }
    dvdMode = buildRunMode() == QLatin1String("cd");
    // Only the typed pointer is kept, so the destructor does not release this object.
    if (builders.mediaFiles)
        mediaFiles = builders.mediaFiles().first;
    else
        qCWarning(lcFoundation) << "Globals::setup: no builder for the media-file storage";
}

void Globals::setupEventListener(analytics::IEventListener* eventListener)
{
    listener = eventListener;
}

void Globals::setInternalServerAddress(QString address, unsigned short port)
{
    // No address: no server, the URLs stay paths.
    if (address.isEmpty()) {
        m_serverAddress = QUrl();
    } else {
        m_serverAddress = QUrl(address, QUrl::TolerantMode);
        m_serverAddress.setPort(port);
    }
    // The one place of this computer every web page may reach.
    pgr::LocalOrigins::setServer(m_serverAddress);
}

QString Globals::internalServerKey()
{
    // The lambda runs at the first call only: four 32-bit words make 16 bytes, hence 32
    // hexadecimal digits.
    static const QString key = [] {
        quint32 words[4];
        QRandomGenerator::system()->fillRange(words);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
    }();
    return key;
}

QByteArray Globals::internalServerKeyHeader()
{
    return QByteArrayLiteral("X-Pagora-Key");
}

QUrl Globals::resolve(QString path) const
{
    QUrl url = m_serverAddress;
    if (!url.isEmpty()) {
        // Reference resolution against a base without a path: a relative path
        // lands below the root.
        if (!path.startsWith(QLatin1Char('/')))
            path.prepend(QLatin1Char('/'));
        url.setQuery(QString());
        url.setFragment(QString());
    }
    // Decoded mode takes a percent sign literally: "50%25.pdf" is written out as "50%2525.pdf",
    // which decodes to the same file name.
    url.setPath(path, QUrl::DecodedMode);
    return url;
}

QUrl Globals::resolveInternalUrl(QString path)
{
    return getInstance()->resolve(std::move(path));
}

bool Globals::hdpiScreen()
{
    // Null without an application object or with a non-GUI one; the answer is then false.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return app && app->devicePixelRatio() > 1.0;
}
