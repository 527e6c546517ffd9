// Books placed by hand in "Local" of the working folder, and the books of the
// disc edition: copied into the user's folder, registered as local volumes and
// read as after a download.

#include "sync/dbsync.h"
#include "catalog/volumeresource.h"

#include "catalog/unitresource.h"
#include "content/bookxml.h"
#include "foundation/bookfoldername.h"
#include "foundation/dbconfig.h"
#include "foundation/dbwork.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "foundation/resourcemanager.h"
#include "foundation/settingskeys.h"
#include "library/library.h"
#include "sync/downloadhooks.h"
#include "sync/synclog.h"
#include "sync/volumesync.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDomDocument>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

namespace pgr {

namespace {
const QStringList kPgridElements = QStringLiteral(
                                       "page,checkbox,link,browser,audio,sheet,hidden,item,box,extra_draggable,memory,"
                                       "card,hotspot,state,video,tickable,selectable,select,target,clock,inputable,"
                                       "input,toggle,pdf,slot_machine,solution,arrows,external,draggable,img,label,"
                                       "bottom,top,left,right,map,qti")
                                       .split(QLatin1Char(','));

QDir localBooksFolder()
{
    return QDir(ResourceManager().getPagoraWorkingDir(false).absoluteFilePath(QStringLiteral("Local")));
}

// Copies the files of `source` that `target` lacks, folder by folder. A file
// already there is never overwritten, and one that cannot be copied does not
// stop the others: a copy interrupted before is completed by the next one.
// Symbolic links are left out, to files and to folders alike: a copy follows a
// link, and what it points to (anything the user may read) is no part of the book.
void localCopyMissing(const QString& source, const QString& target)
{
    const QDir from(source);
    QDir().mkpath(target);
    for (const QString& name : from.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        const QString destination = QDir(target).filePath(name);
        if (QFileInfo::exists(destination) || QFileInfo(destination).isSymLink())
            continue;
        // Beside the target first, so that an interrupted copy leaves no half file
        // under the real name.
        const QString partial = destination + QStringLiteral(".part");
        QFile::remove(partial);
        if (!QFile::copy(from.filePath(name), partial) || !QFile::rename(partial, destination)) {
            QFile::remove(partial);
            qCWarning(lcSync) << "Cannot copy" << from.filePath(name) << "to" << destination;
        }
    }
    for (const QString& name : from.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks))
        localCopyMissing(from.filePath(name), QDir(target).filePath(name));
}
} // namespace

void DbSync::doSync()
{
    testBookSync();
    localSync();
    if (Globals::dvdMode) {
        checkCdVolumesOrder();
        if (Globals::library)
            Globals::library->generateBooks();
    }
}

void DbSync::testBookSync()
{
    const QDir local = localBooksFolder();
    const QString user = DbConfig::getInstance()->getBaseDirectory().absolutePath();
    // A book folder that is a link is no book placed here: it may point anywhere. Nor
    // is a folder whose name is no book's (the user's own maps, a folder set aside).
    for (const QString& name : local.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if (!isBookFolderName(name)) {
            qCWarning(lcSync) << "not a book of \"Local\", not copied:" << name;
            continue;
        }
        const QString book = QDir(user).filePath(name);
        localCopyMissing(local.filePath(name), book);
        for (const QString& unit : QDir(book).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
            const QString config = QDir(book).filePath(unit + QStringLiteral("/config.xml"));
            if (QFileInfo::exists(config))
                generateConfigXmlPgrId(config);
        }
    }
}

void DbSync::generateConfigXmlPgrId(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcSync) << "cannot open " << path;
        return;
    }
    QDomDocument document;
    BookXmlError error;
    if (!parseBookXml(document, file.readAll(), &error)) {
        // Rewritten only from a whole document: a broken file stays as it is.
        qCWarning(lcSync) << "cannot read" << path << error.message;
        return;
    }
    file.close();
    bool changed = false;
    for (const QString& name : kPgridElements) {
        const QDomNodeList elements = document.elementsByTagName(name);
        for (int i = 0; i < elements.size(); ++i) {
            QDomElement element = elements.item(i).toElement();
            if (element.attribute(QStringLiteral("pgrid")).isEmpty()) {
                element.setAttribute(QStringLiteral("pgrid"), Model::newPgrId());
                changed = true;
            }
        }
    }
    if (!changed)
        return;
    QSaveFile out(path);
    const QByteArray bytes = document.toString(2).toUtf8();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        qCWarning(lcSync) << "cannot write to " << path;
}

void DbSync::localSync()
{
    QDir source = localBooksFolder();
    if (Globals::dvdMode) {
        source = QDir(QCoreApplication::instance()->property("cdModePath").toString());
        for (const QString& step : {QStringLiteral("cdWorkingDir"), QStringLiteral("YW5vbnltb3Vz")}) {
            if (source.exists(step))
                source.cd(step);
        }
    }
    if (!source.exists())
        return;
    QHash<QString, Volume> volumes;
    for (const Volume& volume : Volume().findAll())
        volumes.insert(volume.getIsbn(), volume);
    const BookImportHooks& hooks = bookImportHooks();
    // Events run inside each book's import and sync: once this database closes,
    // nothing more is registered (into whatever database is open then).
    const DbGeneration generation;
    for (const QString& name : source.entryList(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if (!generation.current())
            return;
        if (!QFileInfo(source.filePath(name)).isDir())
            continue;
        const BookInfo info = BookInfo::fromFileSystem(QDir(source.filePath(name)));
        if (!isBookFolderName(info.isbn)) {
            qCWarning(lcSync) << "not a book of \"Local\", not imported:" << info.isbn;
            continue;
        }
        Volume volume = volumes.value(info.isbn);
        volume.setBook(QStringLiteral("local"));
        volume.setIsInvalid(false);
        volume.save();
        if (hooks.importBook)
            hooks.importBook(info, volume, false);
        else
            qCWarning(lcSync) << "No book importer for" << info.isbn;
        volume.reload();
        if (volume.getBookFormat() == QLatin1String("pagora")) {
            VolumeSync sync(volume);
            sync.doSyncVolumeFull();
        }
        if (!generation.current())
            return;
        volume.reload();
        if (hooks.parseBook)
            hooks.parseBook(volume);
        if (!generation.current())
            return;
        // A local book never needs a download.
        for (UnitResource resource : UnitResource().findByVolumeIsbn(volume.getIsbn())) {
            resource.setReady(true);
            resource.setUpdated(false);
            resource.setEnabled(true);
            resource.save();
        }
        // Nor do its glossaries: they come unpacked with it.
        for (VolumeResource resource : VolumeResource().findByVolumeId(volume.getId())) {
            resource.setReady(true);
            resource.setUpdated(false);
            resource.save();
        }
    }
}

void DbSync::checkCdVolumesOrder()
{
    QFile file(ResourceManager().getPagoraCurrentUserHome().absoluteFilePath(QStringLiteral("order.csv")));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QStringList order;
    for (const QString& entry : QString::fromUtf8(file.readAll()).split(QLatin1Char(','))) {
        // A line break after the last entry is no part of its ISBN.
        const QList<Volume> volumes = Volume().findByIsbn(entry.trimmed());
        if (!volumes.isEmpty())
            order.append(QString::number(volumes.first().getId()));
    }
    if (!order.isEmpty())
        PgConfig::getInstance()->setConfig(QString::fromLatin1(keys::bookshelfBooklist), order.join(QLatin1Char(',')));
}

} // namespace pgr
