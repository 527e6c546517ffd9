#include "foundation/savedfilemodes.h"

#include "foundation/foundationlog.h"
#include "foundation/resourcemanager.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pgr {

namespace {

constexpr int NoUmaskRecorded = -1;
std::atomic<int> recordedUmask{NoUmaskRecorded};

// The process's umask as the kernel reports it, without changing it (another thread
// may be creating files meanwhile); 022 where the kernel does not say.
mode_t processUmask()
{
    // The kernel's files say their size is 0: read to their end.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const int mask = line.mid(6).trimmed().toInt(&ok, 8);
                if (ok)
                    return mode_t(mask) & 0777;
            }
        }
    }
    return 022;
}

// Whether the folder `folder` (canonical) is one of the program's data folders or
// lies in one.
bool inProgramData(const QString& folder)
{
    for (const QString& data : ResourceManager().getDataFolders()) {
        for (const QString& root : {QDir::cleanPath(data), QFileInfo(data).canonicalFilePath()}) {
            if (!root.isEmpty() && (folder == root || folder.startsWith(root + QLatin1Char('/'))))
                return true;
        }
    }
    return false;
}

// Closes a descriptor when it goes.
struct Descriptor
{
    int fd = -1;
    explicit Descriptor(int value) : fd(value) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

} // namespace

void recordSessionUmask(mode_t mask)
{
    recordedUmask = int(mask & 0777);
}

mode_t sessionUmask()
{
    const int recorded = recordedUmask;
    return recorded == NoUmaskRecorded ? processUmask() : mode_t(recorded);
}

void forgetSessionUmask()
{
    recordedUmask = NoUmaskRecorded;
}

SavedFileModes::SavedFileModes(const QString& path) : m_path(path)
{
    if (path.isEmpty())
        return;
    // Where the saves write: a link the user chose leads to its target, there or not
    // yet (as QSaveFile follows it).
    QFileInfo file(path);
    for (int depth = 0; depth < 128 && file.isSymLink(); ++depth)
        file.setFile(file.symLinkTarget());
    m_folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    m_name = QFile::encodeName(file.fileName());
    struct stat facts = {};
    if (!m_folder.isEmpty() && ::stat(QFile::encodeName(m_folder).constData(), &facts) == 0) {
        m_folderDevice = facts.st_dev;
        m_folderInode = facts.st_ino;
    }
    if (::stat(QFile::encodeName(file.absoluteFilePath()).constData(), &facts) == 0 && S_ISREG(facts.st_mode))
        m_earlier = facts.st_mode & 0777;
}

bool SavedFileModes::apply() const
{
    if (m_path.isEmpty())
        return true;
    if (m_folder.isEmpty() || m_name.isEmpty()) {
        qCWarning(lcFoundation) << "saved file left as it is: its folder was not there" << m_path;
        return false;
    }
    // The folder noted before the save, and no other put in its place.
    const Descriptor folder(
        ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat facts = {};
    if (folder.fd < 0 || ::fstat(folder.fd, &facts) != 0 || facts.st_dev != m_folderDevice ||
        facts.st_ino != m_folderInode) {
        qCWarning(lcFoundation) << "saved file left as it is: its folder changed" << m_path;
        return false;
    }
    // Looked at before it is opened: opening a FIFO or a device that another account
    // put in place of the file would wait, or act on the device.
    struct stat before = {};
    if (::fstatat(folder.fd, m_name.constData(), &before, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(before.st_mode) ||
        before.st_uid != ::geteuid()) {
        qCWarning(lcFoundation) << "saved file left as it is: not a plain file of the user" << m_path;
        return false;
    }
    const Descriptor file(
        ::openat(folder.fd, m_name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // The file opened is the one looked at: nothing was swapped in between.
    if (file.fd < 0 || ::fstat(file.fd, &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_dev != before.st_dev ||
        facts.st_ino != before.st_ino) {
        qCWarning(lcFoundation) << "saved file left as it is: it changed while given its modes" << m_path;
        return false;
    }
    const mode_t current = facts.st_mode & 07777;
    mode_t wanted = m_earlier ? *m_earlier : mode_t(0666) & ~sessionUmask();
    if (inProgramData(m_folder))
        wanted = current & S_IRWXU;
    // Another name of the same file may be a private one: it is never opened up.
    if (facts.st_nlink > 1)
        wanted &= current;
    if (wanted != current && ::fchmod(file.fd, wanted) != 0) {
        qCWarning(lcFoundation) << "saved file not given its modes:" << m_path << qt_error_string(errno);
        return false;
    }
    return true;
}

} // namespace pgr
