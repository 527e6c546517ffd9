#include "tests/reader/readerfixture.h"

#include "content/contentreference.h"
#include "foundation/globals.h"
#include "library/library.h"
#include "library/librarysync.h"
#include "tests/support/samplebookinstall.h"

#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace pgr::test {

FakeWindow::FakeWindow(const QString& name, QWidget* parent) : ContentWidget(parent)
{
    setObjectName(name);
}

FakeWindow& FakeWindow::withPgrid(const QString& pgrid)
{
    setProperty("contentMap", QVariantMap{{QStringLiteral("type"), QStringLiteral("fake")},
                                          {QStringLiteral("pgrid"), pgrid}});
    return *this;
}

void FakeWindow::storeWithoutAsking()
{
    ++storeRequests;
    if (log)
        log->append(objectName() + QStringLiteral(" stores"));
}

void FakeWindow::saveContentAndCloseWidget()
{
    // Counted before the tests below, so the first request is number 1. With silentCloses 1 and
    // declinedCloses 2, request 1 gets no answer, 2 and 3 are declined, and 4 is answered as
    // closeDelay says.
    ++closeRequests;
    if (log)
        log->append(objectName() + QStringLiteral(" is asked to close"));
    // Runs before the answer is chosen, so a silent or declined request asks too.
    if (asking)
        asking();
    if (closeRequests <= silentCloses)
        return;
    if (closeRequests <= silentCloses + declinedCloses) {
        Q_EMIT closeDeclined();
        return;
    }
    if (closeDelay == 0)
        Q_EMIT contentSaved();
    else if (closeDelay > 0)
        QTimer::singleShot(closeDelay, this, [this] { Q_EMIT contentSaved(); });
}

void FakeWindow::saveContent()
{
    ++saveRequests;
    if (saveDelay == 0)
        Q_EMIT contentSaveComplete();
    else if (saveDelay > 0)
        QTimer::singleShot(saveDelay, this, [this] { Q_EMIT contentSaveComplete(); });
}

ReaderFixture::ReaderFixture() : m_user(std::make_unique<TempUser>())
{
    // The user is tested first, so the book is installed only into an opened one. On failure m_ok
    // stays false, which tests must check through ok().
    if (!m_user->opened() || !installSampleBook(&m_volume))
        return;
    m_units = m_volume.getUnits();
    ContentReference::getInstance().setSelectedBook(m_volume.getIsbn());
    Globals::library = new Library();
    Globals::library->generateBooks();
    // Past the first library sync, as the program is once it runs.
    LibrarySyncEvents::instance()->notifySyncLibraryComplete();
    m_ok = !m_units.isEmpty();
}

ReaderFixture::~ReaderFixture()
{
    delete Globals::library;
    Globals::library = nullptr;
    ContentReference::getInstance().setSelectedBook(QString());
    m_user.reset();
}

QString ReaderFixture::unitFolder(int index) const
{
    return unit(index).getAssetsBaseDir().absolutePath();
}

QString ReaderFixture::copySamplePdf(int unitIndex, const QString& relative) const
{
    QDirIterator pdfs(unitFolder(unitIndex), {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
    if (!pdfs.hasNext())
        return {};
    const QString target = QDir(unitFolder(unitIndex)).filePath(relative);
    QDir().mkpath(QFileInfo(target).absolutePath());
    // QFile::copy does not overwrite, so a copy left by an earlier call has to go first.
    QFile::remove(target);
    return QFile::copy(pdfs.next(), target) ? target : QString();
}

void ReaderFixture::setVolumeVersion(double version)
{
    m_volume.setVersion(version);
    m_volume.save();
}

void ReaderFixture::setVolumePlusBook(const QString& level)
{
    m_volume.setPlusBook(level);
    m_volume.save();
}

void ReaderFixture::resetVolume()
{
    m_volume.setVersion(3.1);
    m_volume.setPlusBook(QString());
    m_volume.save();
    Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
}

UrlCatcher::UrlCatcher()
{
    // Qt calls the handler by its name, so `open` must stay a slot taking one QUrl.
    for (const QString& scheme : {QStringLiteral("file"), QStringLiteral("http"), QStringLiteral("https")})
        QDesktopServices::setUrlHandler(scheme, this, "open");
}

UrlCatcher::~UrlCatcher()
{
    // A handler left registered would have Qt call an object that is gone.
    for (const QString& scheme : {QStringLiteral("file"), QStringLiteral("http"), QStringLiteral("https")})
        QDesktopServices::unsetUrlHandler(scheme);
}

} // namespace pgr::test
