#include "foundation/asidejournal.h"

#include "foundation/dbconfig.h"
#include "foundation/foundationlog.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "foundation/safepath.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pgr {

struct AsideJournal::Record
{
    enum Type { Aside, Write, Folder, Mode };
    Type type = Aside;
    // The folder set aside, the file written, the folder made or whose mode changed.
    QString path;
    // A written file: the hidden file it was written into and where the file it
    // replaced is kept (empty when nothing is kept).
    QString partial;
    QString kept;
    // A written file as it was put in place.
    bool stamped = false;
    qint64 size = 0;
    qint64 mtime = 0;
    quint64 inode = 0;
    // The file it replaced, as it was when it was kept aside (not known in the
    // journals of earlier builds).
    bool keptKnown = false;
    qint64 keptSize = 0;
    qint64 keptMtime = 0;
    quint64 keptInode = 0;
    // Written down in the journal on disk (not a path outside the user's folder).
    bool onDisk = false;
    // A folder set aside that was not there (an empty one stands for it); the mode a
    // folder had.
    bool made = false;
    int mode = 0;
    // The mode the operation gave the folder: it gets the earlier one back only
    // while it still has this one.
    int setMode = -1;
};

struct AsideJournal::Place
{
    // The folder the path lies in, opened and checked; not open when it is missing
    // (`missing`) or refused.
    FolderHandle folder;
    QByteArray name;
    bool missing = false;

    bool isOpen() const { return folder.isOpen(); }
    int fd() const { return folder.fd(); }
};

namespace {

const QString kJournalInfix = QStringLiteral("-journal-");
const QString kJournalSuffix = QStringLiteral(".jsonl");
// A journal being started: renamed to its name once it is locked and holds its first line.
const QString kStartingSuffix = QStringLiteral(".new");
// The header's mark of the journals whose records name paths relative to the user's folder.
const QString kRelativePaths = QStringLiteral("relative");

AsideJournal::StepWatcher& stepWatcher()
{
    static AsideJournal::StepWatcher watcher;
    return watcher;
}

bool isKindWord(const QString& kind)
{
    static const QRegularExpression word(QStringLiteral("^[a-z]{1,16}$"));
    return word.match(kind).hasMatch();
}

bool isToken(const QString& token)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,20}$"));
    return digits.match(token).hasMatch();
}

// A path a journal may name: absolute, clean, one text.
bool isJournalPath(const QString& path)
{
    return !path.isEmpty() && QDir::isAbsolutePath(path) && QDir::cleanPath(path) == path && !path.contains(QChar(0));
}

// `path` (clean, absolute) lies below `home` (clean, absolute), not at it.
bool isInside(const QString& home, const QString& path)
{
    return !home.isEmpty() && home != QLatin1String("/") && path.size() > home.size() + 1 && path.startsWith(home) &&
           path.at(home.size()) == QLatin1Char('/');
}

// The path a record's text names in `home`: relative to it in the journals this
// build writes, absolute in those of earlier builds; empty when it names anything
// but a path below `home` whose folders are no links.
QString resolveRecorded(const QString& home, const QString& text, bool relative, QSet<QString>* plain)
{
    if (text.isEmpty() || text.contains(QChar(0)) || QDir::isAbsolutePath(text) == relative)
        return {};
    if (relative && (QDir::cleanPath(text) != text || text == QLatin1String("..") ||
                     text.startsWith(QLatin1String("../")) || text == QLatin1String(".")))
        return {};
    const QString path = relative ? home + QLatin1Char('/') + text : text;
    if (!isJournalPath(path) || !isInside(home, path))
        return {};
    // A first look at the folders on the way (each step looks again as it acts).
    const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')));
    if (folder != home && !(plain && plain->contains(folder)) && !noLinkBelow(home, folder, plain))
        return {};
    return path;
}

// The hidden file beside `target` that a write names ("part" or "kept"):
// ".<name>.<eight hex digits>.<what>" in the target's folder.
bool isBesideName(const QString& name, const QString& target, const QString& what)
{
    if (!isJournalPath(name) || !isJournalPath(target))
        return false;
    const qsizetype slash = target.lastIndexOf(QLatin1Char('/'));
    const QStringView folder = QStringView(target).left(slash + 1);
    const QStringView fileName = QStringView(target).mid(slash + 1);
    if (!name.startsWith(folder) || name.indexOf(QLatin1Char('/'), folder.size()) >= 0)
        return false;
    QStringView rest = QStringView(name).mid(folder.size());
    if (!rest.startsWith(QLatin1Char('.')) || !rest.mid(1).startsWith(fileName))
        return false;
    rest = rest.mid(1 + fileName.size());
    if (rest.size() != 1 + 8 + 1 + what.size() || rest.at(0) != QLatin1Char('.') || rest.at(9) != QLatin1Char('.') ||
        rest.mid(10) != what)
        return false;
    for (const QChar c : rest.mid(1, 8)) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

QString besideName(const QString& target, const QString& what)
{
    const QFileInfo info(target);
    return QStringLiteral("%1/.%2.%3.%4")
        .arg(info.path(), info.fileName())
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
        .arg(what);
}

// The mode bits that QFile::setPermissions() gives for `permissions`.
int modeBits(QFileDevice::Permissions permissions)
{
    const std::pair<QFileDevice::Permissions, int> bits[] = {{QFileDevice::ReadOwner | QFileDevice::ReadUser, 0400},
                                                             {QFileDevice::WriteOwner | QFileDevice::WriteUser, 0200},
                                                             {QFileDevice::ExeOwner | QFileDevice::ExeUser, 0100},
                                                             {QFileDevice::ReadGroup, 040},
                                                             {QFileDevice::WriteGroup, 020},
                                                             {QFileDevice::ExeGroup, 010},
                                                             {QFileDevice::ReadOther, 04},
                                                             {QFileDevice::WriteOther, 02},
                                                             {QFileDevice::ExeOther, 01}};
    int mode = 0;
    for (const auto& [flags, bit] : bits) {
        if (permissions & flags)
            mode |= bit;
    }
    return mode;
}

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// The last name of `path`, as the system names it.
QByteArray leafName(const QString& path)
{
    return native(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
}

// The facts of the entry `name` of the open folder `folder` itself (a link not followed).
bool factsAt(int folder, const QByteArray& name, struct stat* out)
{
    return ::fstatat(folder, name.constData(), out, AT_SYMLINK_NOFOLLOW) == 0;
}

// Something is under `name` in `folder`, or nothing tells that nothing is.
bool isThereAt(int folder, const QByteArray& name)
{
    struct stat st = {};
    return factsAt(folder, name, &st) || errno != ENOENT;
}

bool isOwn(const struct stat& st)
{
    return st.st_uid == ::getuid();
}

// What setAside() moves away and puts back: a real folder or a plain file of this user.
bool isOwnFolderOrFile(const struct stat& st)
{
    return isOwn(st) && (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode));
}

// Why what lies under an aside name (`st`) is not what setAside() left there: it moves
// away a folder or a plain file of the user's, or makes an empty folder of theirs for
// a path that was not there (`made`). Empty when it is.
QString asideFault(const struct stat& st, bool made)
{
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("a link");
    if (!isOwn(st))
        return QStringLiteral("another account's");
    if (made && !S_ISDIR(st.st_mode))
        return QStringLiteral("not a folder");
    if (!isOwnFolderOrFile(st))
        return QStringLiteral("neither a folder nor a plain file");
    return {};
}

// Removes the file or link `name` of `folder` (never a folder, never another account's
// file); true when no file is there any more.
bool removeOwnFileAt(int folder, const QByteArray& name)
{
    struct stat st = {};
    if (!factsAt(folder, name, &st))
        return errno == ENOENT;
    return !S_ISDIR(st.st_mode) && isOwn(st) && (::unlinkat(folder, name.constData(), 0) == 0 || errno == ENOENT);
}

qint64 mtimeOf(const struct stat& st)
{
    return qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// The entry `name` of `folder` is still the very file the journal's operation put there.
bool isTheFileWritten(int folder, const QByteArray& name, const AsideJournal::Record& record)
{
    struct stat st = {};
    return record.stamped && factsAt(folder, name, &st) && S_ISREG(st.st_mode) && isOwn(st) &&
           qint64(st.st_size) == record.size && mtimeOf(st) == record.mtime && quint64(st.st_ino) == record.inode;
}

// The mode a folder gets back from a mode record read from a journal on disk: the
// earlier mode `was`, but never wider than the folder is now (`now`), except from the
// user's-alone mode the program's own writes give, and never writable by others.
mode_t readBackMode(int was, int now)
{
    constexpr int ownWrites = 0700;
    constexpr int othersWrite = 022;
    const int earlier = (was & 0777) | 0700;
    return mode_t(now == ownWrites ? earlier & ~othersWrite : earlier & now);
}

// The whole of the plain file open at `fd`, of at most AsideJournal::MaxBytes; false
// (and why in `why`) for anything else.
bool readBounded(int fd, QByteArray* out, QString* why)
{
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = QStringLiteral("not a plain file");
        return false;
    }
    if (qint64(st.st_size) > AsideJournal::MaxBytes) {
        *why = QStringLiteral("larger than a journal may be");
        return false;
    }
    QByteArray bytes;
    constexpr qsizetype chunk = 64 * 1024;
    for (;;) {
        const qsizetype done = bytes.size();
        bytes.resize(done + chunk);
        const ssize_t got = ::read(fd, bytes.data() + done, size_t(chunk));
        if (got < 0 && errno == EINTR) {
            bytes.resize(done);
            continue;
        }
        if (got < 0) {
            *why = qt_error_string(errno);
            return false;
        }
        bytes.resize(done + got);
        if (got == 0)
            break;
        if (bytes.size() > AsideJournal::MaxBytes) {
            *why = QStringLiteral("larger than a journal may be");
            return false;
        }
    }
    *out = bytes;
    return true;
}

// Opens the file `name` of `folder` to read without following a link or waiting for a
// writer (a FIFO); -1 when it cannot be opened so.
int openToRead(int folder, const QByteArray& name)
{
    return ::openat(folder, name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += wrote;
    }
    return true;
}

QByteArray line(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QString commitWord(AsideJournal::Commit commit)
{
    return commit == AsideJournal::Commit::InDatabase ? QStringLiteral("database") : QStringLiteral("journal");
}

// The setting in which an operation committed with the database stores its token.
QString committedKey(const QString& kind)
{
    return kind + QStringLiteral("_committed");
}

// What the log calls an operation of `kind`.
QString operationName(const QString& kind)
{
    if (kind == QLatin1String("import"))
        return QStringLiteral("an import");
    if (kind == QLatin1String("load"))
        return QStringLiteral("a load of a cloud state");
    if (kind == QLatin1String("unzip"))
        return QStringLiteral("an unpacking of an archive");
    if (kind == QLatin1String("sync"))
        return QStringLiteral("an update of a book");
    return QStringLiteral("an operation (%1)").arg(kind);
}

QString defaultHome()
{
    DbConfig* db = DbConfig::getInstance();
    if (Globals::dvdMode || !db->getDb().isOpen())
        return {};
    return db->getBaseDirectory().absolutePath();
}

// The kind and token a journal's file name carries; false when it is not a journal's.
bool splitJournalName(const QString& name, QString* kind, QString* token)
{
    static const QRegularExpression shape(QStringLiteral("^([a-z]{1,16})-journal-([0-9]{1,20})\\.(jsonl|new)$"));
    const QRegularExpressionMatch match = shape.match(name);
    if (!match.hasMatch())
        return false;
    *kind = match.captured(1);
    *token = match.captured(2);
    return true;
}

} // namespace

AsideJournal::Write::~Write() = default;

AsideJournal::AsideJournal(const QString& kind, Commit commit, const QString& home)
    : AsideJournal(kind, commit, home.isEmpty() ? defaultHome() : home,
                   QString::number(QDateTime::currentMSecsSinceEpoch()))
{
}

AsideJournal::AsideJournal(const QString& kind, Commit commit, const QString& home, const QString& token)
    : m_kind(kind), m_commit(commit), m_home(home.isEmpty() ? QString() : QDir::cleanPath(home)), m_token(token)
{
}

AsideJournal::~AsideJournal()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void AsideJournal::setStepWatcher(StepWatcher watcher)
{
    stepWatcher() = std::move(watcher);
}

void AsideJournal::reached()
{
    // Only an operation's own journal on disk counts its steps: a kill matters there.
    if (m_live && m_fd >= 0 && stepWatcher())
        stepWatcher()(m_kind, ++m_steps);
}

bool AsideJournal::append(const QByteArray& text)
{
    if (m_fd < 0)
        return true;
    // What the settling would refuse to read is never written.
    if (m_written + text.size() > MaxBytes) {
        qCWarning(lcFoundation).noquote() << "the journal" << m_path << "would grow past" << MaxBytes << "bytes";
        return false;
    }
    m_written += text.size();
    if (!writeAll(m_fd, text)) {
        qCWarning(lcFoundation).noquote() << "cannot write the journal" << m_path << qt_error_string(errno);
        return false;
    }
    reached();
    return true;
}

bool AsideJournal::isAsideName(const QString& name)
{
    // In any case: on a disk that ignores it, another spelling names the same folder.
    static const QRegularExpression aside(QStringLiteral("\\.before-[a-z]"), QRegularExpression::CaseInsensitiveOption);
    return aside.match(name).hasMatch();
}

bool AsideJournal::isJournalName(const QString& name)
{
    return name.contains(kJournalInfix, Qt::CaseInsensitive);
}

QString AsideJournal::asideName(const QString& path) const
{
    return path + QStringLiteral(".before-") + m_kind + QLatin1Char('-') + m_token;
}

AsideJournal::Named AsideJournal::nameOf(const QString& path, QString* text)
{
    if (m_home.isEmpty()) {
        *text = path;
        return Named::OnDisk;
    }
    if (!isJournalPath(path) || path == m_home || isInside(path, m_home)) {
        qCWarning(lcFoundation).noquote() << "refused" << path << "in a journal of" << m_home;
        return Named::Refused;
    }
    if (!isInside(m_home, path))
        return Named::InMemory;
    if (!noLinkBelow(m_home, QFileInfo(path).path(), &m_plain)) {
        qCWarning(lcFoundation).noquote() << "refused" << path << "in a journal of" << m_home << "(below a link)";
        return Named::Refused;
    }
    *text = path.mid(m_home.size() + 1);
    return Named::OnDisk;
}

AsideJournal::Place AsideJournal::placeOf(const QString& path) const
{
    Place place;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return place;
    const QString folder = slash == 0 ? QStringLiteral("/") : path.left(slash);
    place.name = native(path.mid(slash + 1));
    if (!m_home.isEmpty() && isInside(m_home, path)) {
        const QString below = folder == m_home ? QString() : folder.mid(m_home.size() + 1);
        place.folder = openOwnFolderBelow(m_homeFolder, below, &place.missing);
    } else {
        // Outside the user's folder (a journal in memory, a temporary folder of the
        // operation's own): where the operation named it.
        place.folder = openFolder(folder);
        place.missing = !place.folder.isOpen() && errno == ENOENT;
    }
    return place;
}

bool AsideJournal::isTheFileKept(const Record& record, const Place& place, bool toDrop) const
{
    struct stat st = {};
    if (!record.stamped || !place.isOpen() || !factsAt(place.fd(), leafName(record.kept), &st) || S_ISDIR(st.st_mode) ||
        !isOwn(st))
        return false;
    if (record.keptKnown)
        return qint64(st.st_size) == record.keptSize && mtimeOf(st) == record.keptMtime &&
               quint64(st.st_ino) == record.keptInode;
    // The journals of earlier builds stamp the written file just before they keep the
    // one it replaces, and know nothing more of it: without a stamp that file was never
    // moved; with one, a plain file under the kept name may go back in its place (which
    // loses nothing), never be dropped.
    return m_legacy && !toDrop && S_ISREG(st.st_mode);
}

QString AsideJournal::asideEntryFault(const Record& record) const
{
    const QString aside = asideName(record.path);
    const Place place = placeOf(aside);
    if (place.missing)
        return {};
    struct stat st = {};
    if (!place.isOpen())
        return QStringLiteral("the folder of %1 is not the user's own").arg(aside);
    if (!factsAt(place.fd(), place.name, &st))
        return errno == ENOENT ? QString() : QStringLiteral("%1 cannot be looked at").arg(aside);
    const QString fault = asideFault(st, record.made);
    return fault.isEmpty() ? QString() : QStringLiteral("what lies at %1 is %2").arg(aside, fault);
}

bool AsideJournal::begin()
{
    if (m_begun)
        return true;
    if (!isKindWord(m_kind)) {
        qCWarning(lcFoundation) << "refused a journal of the kind" << m_kind;
        return false;
    }
    m_begun = true;
    m_live = true;
    if (m_home.isEmpty())
        return true;
    m_homeFolder = openFolder(m_home);
    if (!m_homeFolder.isOpen()) {
        qCWarning(lcFoundation).noquote() << "cannot start a journal in" << m_home << qt_error_string(errno);
        return false;
    }
    m_blocked = settleLeftovers(m_home);
    // A token of its own: two operations may start in the same millisecond.
    qint64 token = m_token.toLongLong();
    for (int attempt = 0; attempt < 100; ++attempt, ++token) {
        const QString name = m_kind + kJournalInfix + QString::number(token);
        const QByteArray starting = native(name + kStartingSuffix);
        const QByteArray journal = native(name + kJournalSuffix);
        if (isThereAt(m_homeFolder.fd(), journal))
            continue;
        const int fd = ::openat(m_homeFolder.fd(), starting.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            qCWarning(lcFoundation).noquote() << "cannot start a journal in" << m_home << qt_error_string(errno);
            return false;
        }
        // Locked before anyone can find it under its name: recoverAll() passes over
        // the journal of an operation that runs.
        m_token = QString::number(token);
        const QByteArray header = line({{QStringLiteral("begin"), m_kind},
                                        {QStringLiteral("token"), m_token},
                                        {QStringLiteral("commit"), commitWord(m_commit)},
                                        {QStringLiteral("paths"), kRelativePaths}});
        m_written = header.size();
        const bool started = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && writeAll(fd, header) &&
                             renameNoReplace(m_homeFolder, starting, journal);
        if (!started) {
            qCWarning(lcFoundation).noquote()
                << "cannot start the journal" << m_home + QLatin1Char('/') + name + kJournalSuffix
                << qt_error_string(errno);
            ::unlinkat(m_homeFolder.fd(), starting.constData(), 0);
            ::close(fd);
            return false;
        }
        m_fd = fd;
        m_path = m_home + QLatin1Char('/') + name + kJournalSuffix;
        reached();
        return true;
    }
    qCWarning(lcFoundation).noquote() << "no free name for a journal in" << m_home;
    return false;
}

bool AsideJournal::setAside(const QString& path)
{
    const QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString aside = asideName(folder);
    const Place place = m_begun ? placeOf(folder) : Place();
    if (!m_begun || m_blocked.contains(folder) || !place.isOpen() || isThereAt(place.fd(), leafName(aside))) {
        qCWarning(lcFoundation).noquote() << "cannot set" << folder << "aside: an earlier operation's copy of it"
                                          << "is still there, or its folder is not the user's own";
        return false;
    }
    QString named;
    const Named where = nameOf(folder, &named);
    if (where == Named::Refused)
        return false;
    struct stat st = {};
    const bool there = factsAt(place.fd(), place.name, &st);
    // Only what undoing may put back is set aside: a link, a FIFO or another account's
    // folder under the name would make the journal one that no start can settle.
    if ((!there && errno != ENOENT) || (there && !isOwnFolderOrFile(st))) {
        qCWarning(lcFoundation).noquote() << "cannot set" << folder << "aside: not a folder or a plain file"
                                          << "of this user";
        return false;
    }
    Record record;
    record.type = Record::Aside;
    record.path = folder;
    record.made = !there;
    record.onDisk = where == Named::OnDisk;
    if (record.onDisk && !append(line({{QStringLiteral("aside"), named}, {QStringLiteral("made"), record.made}})))
        return false;
    m_records.push_back(record);
    const QByteArray asideLeaf = leafName(aside);
    const bool moved = record.made ? ::mkdirat(place.fd(), asideLeaf.constData(), 0700) == 0
                                   : renameNoReplace(place.folder, place.name, asideLeaf);
    if (!moved)
        qCWarning(lcFoundation).noquote() << "cannot set" << folder << "aside" << qt_error_string(errno);
    return moved;
}

bool AsideJournal::putBack(const QString& path)
{
    const QString place = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const auto known = std::find_if(m_records.cbegin(), m_records.cend(), [&place](const Record& record) {
        return record.type == Record::Aside && record.path == place && !record.made;
    });
    if (!m_begun || m_settled || known == m_records.cend())
        return false;
    const Place at = placeOf(place);
    const QByteArray aside = leafName(asideName(place));
    struct stat st = {};
    return at.isOpen() && factsAt(at.fd(), aside, &st) && isOwnFolderOrFile(st) &&
           renameNoReplace(at.folder, aside, at.name);
}

std::unique_ptr<AsideJournal::Write> AsideJournal::startWrite(const QString& target, bool keep)
{
    QString named;
    const Named where = m_begun && isJournalPath(target) ? nameOf(target, &named) : Named::Refused;
    if (where == Named::Refused)
        return nullptr;
    Place place = placeOf(target);
    if (!place.isOpen())
        return nullptr;
    const bool replaces = keep && isThereAt(place.fd(), place.name);
    for (int attempt = 0; attempt < 16; ++attempt) {
        Record record;
        record.type = Record::Write;
        record.path = target;
        record.partial = besideName(target, QStringLiteral("part"));
        record.kept = replaces ? besideName(target, QStringLiteral("kept")) : QString();
        const QByteArray partialName = leafName(record.partial);
        if (isThereAt(place.fd(), partialName) ||
            (!record.kept.isEmpty() && isThereAt(place.fd(), leafName(record.kept))))
            continue;
        // Beside the target: named as it is.
        const auto beside = [&named, &target](const QString& name) {
            return name.isEmpty() ? QString()
                                  : named.chopped(QFileInfo(target).fileName().size()) + QFileInfo(name).fileName();
        };
        record.onDisk = where == Named::OnDisk;
        if (record.onDisk && !append(line({{QStringLiteral("write"), named},
                                           {QStringLiteral("part"), beside(record.partial)},
                                           {QStringLiteral("kept"), beside(record.kept)}})))
            return nullptr;
        m_records.push_back(record);
        const int fd =
            ::openat(place.fd(), partialName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        struct stat made = {};
        auto file = std::make_unique<QFile>();
        if (fd < 0 || ::fstat(fd, &made) != 0 || !file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            const bool taken = fd < 0 && errno == EEXIST;
            if (fd >= 0) {
                ::unlinkat(place.fd(), partialName.constData(), 0);
                ::close(fd);
            }
            // Not made here: the name is not this operation's to undo.
            m_records.pop_back();
            if (taken)
                continue;
            return nullptr;
        }
        std::unique_ptr<Write> write(new Write);
        write->m_file = std::move(file);
        write->m_target = target;
        write->m_record = m_records.size() - 1;
        write->m_folder = std::move(place.folder);
        write->m_partialName = partialName;
        write->m_partialDevice = made.st_dev;
        write->m_partialInode = made.st_ino;
        return write;
    }
    return nullptr;
}

void AsideJournal::dropWrite(Write& write)
{
    if (!write.m_file)
        return;
    write.m_file->close();
    // Only the file this write made goes, in the folder it was made in.
    struct stat st = {};
    if (write.m_folder.isOpen() && factsAt(write.m_folder.fd(), write.m_partialName, &st) &&
        st.st_dev == write.m_partialDevice && st.st_ino == write.m_partialInode)
        ::unlinkat(write.m_folder.fd(), write.m_partialName.constData(), 0);
}

bool AsideJournal::finishWrite(Write& write)
{
    QFile& file = *write.m_file;
    struct stat st = {};
    const bool whole = file.flush() && ::fstat(file.handle(), &st) == 0;
    file.close();
    if (!whole || file.error() != QFileDevice::NoError) {
        dropWrite(write);
        return false;
    }
    Record& record = m_records[write.m_record];
    record.stamped = true;
    record.size = qint64(st.st_size);
    record.mtime = mtimeOf(st);
    record.inode = quint64(st.st_ino);
    // Named again as the line was: a folder on the way that has become a link since
    // refuses it, and a stamp without a name would leave the journal unreadable.
    QString named;
    if (nameOf(record.path, &named) == Named::Refused) {
        dropWrite(write);
        return false;
    }
    QJsonObject stamp{{QStringLiteral("stamp"), named},
                      {QStringLiteral("size"), QString::number(record.size)},
                      {QStringLiteral("mtime"), QString::number(record.mtime)},
                      {QStringLiteral("inode"), QString::number(record.inode)}};
    const int folder = write.m_folder.fd();
    const QByteArray targetName = leafName(record.path);
    const QByteArray keptName = leafName(record.kept);
    // The file about to be kept aside, as it is: only that very file is the
    // operation's to drop or to put back.
    struct stat was = {};
    if (!record.kept.isEmpty()) {
        if (!factsAt(folder, targetName, &was) || S_ISDIR(was.st_mode)) {
            dropWrite(write);
            return false;
        }
        record.keptKnown = true;
        record.keptSize = qint64(was.st_size);
        record.keptMtime = mtimeOf(was);
        record.keptInode = quint64(was.st_ino);
        stamp.insert(QStringLiteral("keptSize"), QString::number(record.keptSize));
        stamp.insert(QStringLiteral("keptMtime"), QString::number(record.keptMtime));
        stamp.insert(QStringLiteral("keptInode"), QString::number(record.keptInode));
    }
    if (record.onDisk && !append(line(stamp))) {
        dropWrite(write);
        return false;
    }
    // The file replaced is kept aside only now that the new one is whole; no event
    // runs between the two renames.
    if (!record.kept.isEmpty() && !renameNoReplace(write.m_folder, targetName, keptName)) {
        dropWrite(write);
        return false;
    }
    if (::renameat(folder, write.m_partialName.constData(), folder, targetName.constData()) != 0) {
        dropWrite(write);
        if (!record.kept.isEmpty())
            renameNoReplace(write.m_folder, keptName, targetName);
        return false;
    }
    return true;
}

bool AsideJournal::writeFile(const QString& target, const QByteArray& bytes, bool keep)
{
    const std::unique_ptr<Write> write = startWrite(target, keep);
    if (!write)
        return false;
    if (write->file().write(bytes) != bytes.size()) {
        dropWrite(*write);
        return false;
    }
    return finishWrite(*write);
}

bool AsideJournal::makeFolder(const QString& path)
{
    if (!m_begun || !isJournalPath(path))
        return false;
    QString named;
    const Named where = nameOf(path, &named);
    if (where == Named::Refused)
        return false;
    const Place place = placeOf(path);
    if (!place.isOpen())
        return false;
    Record record;
    record.type = Record::Folder;
    record.path = path;
    record.onDisk = where == Named::OnDisk;
    if (record.onDisk && !append(line({{QStringLiteral("folder"), named}})))
        return false;
    m_records.push_back(record);
    if (::mkdirat(place.fd(), place.name.constData(), 0777) == 0)
        return true;
    struct stat st = {};
    return errno == EEXIST && factsAt(place.fd(), place.name, &st) && S_ISDIR(st.st_mode) && isOwn(st);
}

bool AsideJournal::changeMode(const QString& path, QFileDevice::Permissions permissions)
{
    if (!m_begun || !isJournalPath(path))
        return false;
    const Place place = placeOf(path);
    struct stat st = {};
    const FolderHandle folder = openOwnFolderAt(place.folder, place.name, &st);
    if (!folder.isOpen())
        return false;
    QString named;
    const Named where = nameOf(path, &named);
    if (where == Named::Refused)
        return false;
    Record record;
    record.type = Record::Mode;
    record.path = path;
    record.mode = int(st.st_mode & 07777);
    record.setMode = modeBits(permissions);
    record.onDisk = where == Named::OnDisk;
    if (record.onDisk && !append(line({{QStringLiteral("mode"), named},
                                       {QStringLiteral("was"), record.mode},
                                       {QStringLiteral("set"), record.setMode}})))
        return false;
    m_records.push_back(record);
    return changeFolderMode(folder, mode_t(record.setMode));
}

bool AsideJournal::markCommitted()
{
    if (!m_begun)
        return false;
    reached();
    if (m_commit == Commit::InDatabase)
        return m_home.isEmpty() || PgConfig::getInstance()->setConfig(committedKey(m_kind), m_token);
    return append(line({{QStringLiteral("commit"), true}}));
}

bool AsideJournal::finish()
{
    if (!m_begun || m_settled)
        return true;
    reached();
    return settle(true);
}

bool AsideJournal::undo()
{
    if (!m_begun || m_settled)
        return true;
    return settle(false);
}

bool AsideJournal::settle(bool committed)
{
    bool settled = true;
    // Each record acts in the folders as they are when it acts, opened from the user's
    // folder down: one that cannot be opened so (a link on the way, another account's
    // folder) is left as it is, and so is the journal.
    const auto refused = [&settled](const Place& place) {
        if (!place.isOpen() && !place.missing)
            settled = false;
        return !place.isOpen();
    };
    if (committed) {
        for (const Record& record : m_records) {
            if (record.type == Record::Aside) {
                const Place place = placeOf(asideName(record.path));
                struct stat st = {};
                if (!refused(place) && factsAt(place.fd(), place.name, &st)) {
                    const QString fault = asideFault(st, record.made);
                    if (!fault.isEmpty())
                        qCWarning(lcFoundation).noquote()
                            << "left" << asideName(record.path) << "where it is:" << fault;
                    settled = fault.isEmpty() && removeOwnTree(place.folder, place.name) && settled;
                } else if (place.isOpen() && errno != ENOENT) {
                    settled = false;
                }
            } else if (record.type == Record::Write) {
                const Place place = placeOf(record.path);
                if (!refused(place)) {
                    if (isBesideName(record.partial, record.path, QStringLiteral("part")))
                        removeOwnFileAt(place.fd(), leafName(record.partial));
                    // A file under the kept name that the operation did not move there is not its to drop.
                    if (isBesideName(record.kept, record.path, QStringLiteral("kept")) &&
                        isTheFileKept(record, place, true))
                        settled = removeOwnFileAt(place.fd(), leafName(record.kept)) && settled;
                }
            }
            reached();
        }
    } else {
        for (auto it = m_records.crbegin(); it != m_records.crend(); ++it) {
            const Record& record = *it;
            switch (record.type) {
            case Record::Aside: {
                Place place = placeOf(record.path);
                if (refused(place))
                    break;
                const QByteArray aside = leafName(asideName(record.path));
                struct stat st = {};
                if (!factsAt(place.fd(), aside, &st)) {
                    if (errno != ENOENT)
                        settled = false;
                    break; // never set aside, or back already
                }
                // Only what setAside() left under the name comes back: anything else
                // stays, and so does what stands in the folder's place.
                const QString fault = asideFault(st, record.made);
                if (!fault.isEmpty()) {
                    qCWarning(lcFoundation).noquote() << "left" << asideName(record.path) << "where it is:" << fault;
                    settled = false;
                    break;
                }
                // What stands in the folder's place was made by the operation.
                bool back = removeOwnTree(place.folder, place.name);
                if (record.made)
                    ::unlinkat(place.fd(), aside.constData(), AT_REMOVEDIR);
                if (isThereAt(place.fd(), aside))
                    back = back && renameNoReplace(place.folder, aside, place.name);
                settled = back && settled;
                break;
            }
            case Record::Write: {
                const Place place = placeOf(record.path);
                if (refused(place))
                    break;
                if (isBesideName(record.partial, record.path, QStringLiteral("part")))
                    removeOwnFileAt(place.fd(), leafName(record.partial));
                if (isTheFileWritten(place.fd(), place.name, record))
                    settled = removeOwnFileAt(place.fd(), place.name) && settled;
                if (isBesideName(record.kept, record.path, QStringLiteral("kept")) &&
                    isTheFileKept(record, place, false)) {
                    // A file in the target's place that is not the one written is
                    // not the operation's: the original stays kept, for a person to look at.
                    settled = renameNoReplace(place.folder, leafName(record.kept), place.name) && settled;
                }
                break;
            }
            case Record::Folder: {
                // Only an empty folder of the user's goes: what is still in it is not the operation's.
                const Place place = placeOf(record.path);
                struct stat st = {};
                if (place.isOpen() && factsAt(place.fd(), place.name, &st) && S_ISDIR(st.st_mode) && isOwn(st))
                    ::unlinkat(place.fd(), place.name.constData(), AT_REMOVEDIR);
                break;
            }
            case Record::Mode: {
                const Place place = placeOf(record.path);
                struct stat st = {};
                const FolderHandle folder = openOwnFolderAt(place.folder, place.name, &st);
                const int now = int(st.st_mode & 07777);
                if (folder.isOpen() && now == record.setMode)
                    changeFolderMode(folder, m_live ? mode_t(record.mode & 07777) : readBackMode(record.mode, now));
                break;
            }
            }
            reached();
        }
    }
    if (!settled) {
        qCWarning(lcFoundation).noquote()
            << operationName(m_kind) << "could not be settled in full; what it set aside stays, with its journal"
            << (m_path.isEmpty() ? QStringLiteral("(none)") : m_path);
        return false;
    }
    if (!m_path.isEmpty())
        ::unlinkat(m_homeFolder.fd(), leafName(m_path).constData(), 0);
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_settled = true;
    return true;
}

namespace {

// A journal found on disk that cannot be settled safely: logged; it stays as it is.
void refuseJournal(const QString& file, const QString& why)
{
    qCWarning(lcFoundation).noquote() << "the journal of an operation cut short cannot be read (" + why +
                                             "); left as it is:"
                                      << file;
}

// The whole of the journal file `name` of the user's folder `home` (shown as `path`),
// read as recoverOne() reads a journal; false (the reason logged) when it is not a
// plain file within the bound.
bool readJournalFile(const FolderHandle& home, const QByteArray& name, const QString& path, QByteArray* content)
{
    const int fd = openToRead(home.fd(), name);
    if (fd < 0) {
        if (errno != ENOENT)
            refuseJournal(path, qt_error_string(errno));
        return false;
    }
    QString why;
    const bool read = readBounded(fd, content, &why);
    ::close(fd);
    if (!read)
        refuseJournal(path, why);
    return read;
}

// The import's journal of the program's earlier versions ("import-journal.json": its
// token, the names of the clip pictures it wrote and of those it replaced, whose
// originals wait in "clips.before-import-<token>"), settled as it was meant to be. A
// picture it wrote over nothing stays: that journal does not tell it from the user's.
// So does a file in the originals' folder that its list leaves out (the folder stays
// with it); the journal goes once what it lists is settled. What it set aside comes
// back (or goes) only while it is a folder of the user's. Answers the folders it still
// holds aside when it cannot be settled.
QStringList settleEarlierImportJournal(const QString& home, const FolderHandle& homeFolder)
{
    const QString path = home + QStringLiteral("/import-journal.json");
    const QByteArray journalName("import-journal.json");
    if (!isThereAt(homeFolder.fd(), journalName))
        return {};
    QByteArray bytes;
    if (!readJournalFile(homeFolder, journalName, path, &bytes))
        return {};
    const QJsonObject content = QJsonDocument::fromJson(bytes).object();
    const QString token = content.value(QStringLiteral("token")).toString();
    if (!isToken(token)) {
        refuseJournal(path, QStringLiteral("no token"));
        return {};
    }
    const QByteArray tag = native(QStringLiteral(".before-import-") + token);
    const bool committed = PgConfig::getInstance()->findOne(committedKey(QStringLiteral("import")), QString()) == token;
    // What it set aside must be folders of the user's, as it left them, and the clips
    // folder the user's own: anything else under their names is none of its making,
    // and the journal stays as it is.
    QStringList held;
    QString fault;
    for (const QString& name : {QStringLiteral("maps"), QStringLiteral("boards"), QStringLiteral("clips")}) {
        const QString aside = home + QLatin1Char('/') + name + QString::fromLatin1(tag);
        struct stat st = {};
        if (!factsAt(homeFolder.fd(), native(name) + tag, &st)) {
            if (errno != ENOENT && fault.isEmpty())
                fault = QStringLiteral("%1 cannot be looked at").arg(aside);
            continue;
        }
        held << home + QLatin1Char('/') + name;
        const QString why = asideFault(st, true);
        if (!why.isEmpty() && fault.isEmpty())
            fault = QStringLiteral("what lies at %1 is %2").arg(aside, why);
    }
    bool clipsMissing = false;
    const FolderHandle clips = openOwnFolderBelow(homeFolder, QStringLiteral("clips"), &clipsMissing);
    if (held.contains(home + QStringLiteral("/clips")) && !clips.isOpen() && !clipsMissing && fault.isEmpty())
        fault = QStringLiteral("the clips folder is not the user's own");
    if (!fault.isEmpty()) {
        refuseJournal(path, fault);
        return held;
    }
    bool settled = true;
    for (const QString& name : {QStringLiteral("maps"), QStringLiteral("boards")}) {
        const QByteArray folder = native(name);
        if (!isThereAt(homeFolder.fd(), folder + tag))
            continue;
        if (committed)
            settled = removeOwnTree(homeFolder, folder + tag) && settled;
        else
            settled = removeOwnTree(homeFolder, folder) && renameNoReplace(homeFolder, folder + tag, folder) && settled;
    }
    // Opened again as it acts: swapped for a link since, it is not the folder looked at.
    bool keptMissing = false;
    const FolderHandle kept =
        openOwnFolderBelow(homeFolder, QStringLiteral("clips") + QString::fromLatin1(tag), &keptMissing);
    if (!kept.isOpen() && !keptMissing)
        settled = false;
    const bool plain = kept.isOpen() && (clips.isOpen() || clipsMissing);
    if (plain) {
        for (const QJsonValue& value : content.value(QStringLiteral("existing")).toArray()) {
            const QString name = value.toString();
            const QByteArray file = native(name);
            if (!isSafeName(name) || name.startsWith(QLatin1Char('.')) || !isThereAt(kept.fd(), file))
                continue;
            if (committed) {
                settled = removeOwnFileAt(kept.fd(), file) && settled;
                continue;
            }
            struct stat st = {};
            settled = clips.isOpen() && factsAt(kept.fd(), file, &st) && S_ISREG(st.st_mode) && isOwn(st) &&
                      removeOwnFileAt(clips.fd(), file) && renameNoReplace(kept, file, clips, file) && settled;
        }
    }
    if (!settled) {
        qCWarning(lcFoundation).noquote()
            << "an import cut short could not be settled in full; its journal" << path << "stays for the next start";
        return held;
    }
    if (plain && ::unlinkat(homeFolder.fd(), (QByteArrayLiteral("clips") + tag).constData(), AT_REMOVEDIR) != 0)
        qCWarning(lcFoundation).noquote() << "files that the journal of an import cut short does not list stay in"
                                          << home + QStringLiteral("/clips") + QString::fromLatin1(tag);
    ::unlinkat(homeFolder.fd(), journalName.constData(), 0);
    if (committed)
        qCInfo(lcFoundation).noquote() << "an import cut short after its commit was completed: what it had set aside"
                                       << "is gone (" + path + QLatin1Char(')');
    else
        qCWarning(lcFoundation).noquote() << "an import cut short before its commit was undone: the files it changed"
                                          << "are back as they were (" + path + QLatin1Char(')');
    return {};
}

} // namespace

QStringList AsideJournal::settleLeftovers(const QString& home)
{
    const FolderHandle homeFolder = openFolder(home);
    if (!homeFolder.isOpen())
        return {};
    QStringList blocked = settleEarlierImportJournal(home, homeFolder);
    QList<std::pair<qint64, QString>> journals;
    const QStringList names =
        QDir(home).entryList({QStringLiteral("*-journal-*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        QString kind, token;
        if (splitJournalName(name, &kind, &token))
            journals.append({token.toLongLong(), name});
    }
    // The oldest first: one operation may have set aside what a later one changed.
    std::sort(journals.begin(), journals.end());
    for (const auto& [token, name] : std::as_const(journals))
        blocked += recoverOne(home, homeFolder, home + QLatin1Char('/') + name);
    return blocked;
}

void AsideJournal::recoverAll(const QString& home)
{
    const QString folder = home.isEmpty() ? defaultHome() : home;
    if (!folder.isEmpty())
        settleLeftovers(QDir::cleanPath(folder));
}

QStringList AsideJournal::recoverOne(const QString& home, const FolderHandle& homeFolder, const QString& file)
{
    // Never a link followed, never a wait (a FIFO put under a journal's name), never
    // more than a journal may hold: such a "journal" is no operation's.
    const QByteArray fileName = leafName(file);
    const int fd = openToRead(homeFolder.fd(), fileName);
    if (fd < 0) {
        if (errno != ENOENT)
            refuseJournal(file, qt_error_string(errno));
        return {};
    }
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        refuseJournal(file, QStringLiteral("not a plain file"));
        ::close(fd);
        return {};
    }
    // Held by an operation that runs (in this process or another).
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return {};
    }
    QString kind, token;
    splitJournalName(QFileInfo(file).fileName(), &kind, &token);
    if (file.endsWith(kStartingSuffix)) {
        // Ended before it held its first line: nothing was done under it.
        ::unlinkat(homeFolder.fd(), fileName.constData(), 0);
        ::close(fd);
        return {};
    }
    QByteArray content;
    QString why;
    if (!readBounded(fd, &content, &why)) {
        refuseJournal(file, why);
        ::close(fd);
        return {};
    }
    const QList<QByteArray> lines = content.split('\n');
    const QJsonObject header = QJsonDocument::fromJson(lines.value(0)).object();
    const QString commit = header.value(QStringLiteral("commit")).toString();
    if (header.value(QStringLiteral("begin")).toString() != kind ||
        header.value(QStringLiteral("token")).toString() != token || !isToken(token) ||
        (commit != QLatin1String("database") && commit != QLatin1String("journal"))) {
        refuseJournal(file, QStringLiteral("its first line is not a journal's"));
        ::close(fd);
        return {};
    }
    AsideJournal journal(kind, commit == QLatin1String("database") ? Commit::InDatabase : Commit::InJournal, home,
                         token);
    journal.m_fd = fd;
    journal.m_path = file;
    journal.m_homeFolder = openOwnFolderBelow(homeFolder, QString());
    journal.m_begun = true;
    // The journals of earlier builds name absolute paths, and know nothing of the
    // files they keep aside.
    const QJsonValue paths = header.value(QStringLiteral("paths"));
    journal.m_legacy = paths.isUndefined();
    const bool relative = paths.toString() == kRelativePaths;
    QString damage;
    if (!journal.m_legacy && !relative)
        damage = QStringLiteral("its paths are of an unknown kind");
    const auto resolve = [&](const QJsonObject& entry, const QString& key, bool mayBeEmpty, QString* out) {
        const QJsonValue value = entry.value(key);
        if (!value.isString())
            return false;
        if (value.toString().isEmpty())
            return mayBeEmpty;
        *out = resolveRecorded(home, value.toString(), relative, &journal.m_plain);
        return !out->isEmpty();
    };
    // The latest write of each path, which a stamp line completes.
    QHash<QString, std::size_t> writes;
    bool committedInJournal = false;
    for (qsizetype i = 1; i < lines.size() && damage.isEmpty(); ++i) {
        const bool last = i == lines.size() - 1;
        // A whole journal ends with its last line's end.
        if (last && lines.at(i).isEmpty())
            break;
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(lines.at(i), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            // The last line may have been cut by the end of the process: the step it
            // announces was not begun. A line cut anywhere else is damage.
            if (!last)
                damage = QStringLiteral("line %1 is damaged").arg(i + 1);
            break;
        }
        const QJsonObject entry = document.object();
        Record record;
        bool named = true;
        if (entry.contains(QStringLiteral("aside"))) {
            record.type = Record::Aside;
            named = resolve(entry, QStringLiteral("aside"), false, &record.path);
            record.made = entry.value(QStringLiteral("made")).toBool();
        } else if (entry.contains(QStringLiteral("write"))) {
            record.type = Record::Write;
            named = resolve(entry, QStringLiteral("write"), false, &record.path) &&
                    resolve(entry, QStringLiteral("part"), true, &record.partial) &&
                    resolve(entry, QStringLiteral("kept"), true, &record.kept);
        } else if (entry.contains(QStringLiteral("stamp"))) {
            QString path;
            named = resolve(entry, QStringLiteral("stamp"), false, &path);
            const auto written = named ? writes.constFind(path) : writes.constEnd();
            if (written == writes.constEnd()) {
                damage = QStringLiteral("line %1 stamps no file written below the user's folder").arg(i + 1);
                break;
            }
            Record& stamped = journal.m_records[*written];
            stamped.stamped = true;
            stamped.size = entry.value(QStringLiteral("size")).toString().toLongLong();
            stamped.mtime = entry.value(QStringLiteral("mtime")).toString().toLongLong();
            stamped.inode = entry.value(QStringLiteral("inode")).toString().toULongLong();
            if (entry.contains(QStringLiteral("keptInode"))) {
                stamped.keptKnown = true;
                stamped.keptSize = entry.value(QStringLiteral("keptSize")).toString().toLongLong();
                stamped.keptMtime = entry.value(QStringLiteral("keptMtime")).toString().toLongLong();
                stamped.keptInode = entry.value(QStringLiteral("keptInode")).toString().toULongLong();
            }
            continue;
        } else if (entry.contains(QStringLiteral("folder"))) {
            record.type = Record::Folder;
            named = resolve(entry, QStringLiteral("folder"), false, &record.path);
        } else if (entry.contains(QStringLiteral("mode"))) {
            record.type = Record::Mode;
            named = resolve(entry, QStringLiteral("mode"), false, &record.path);
            record.mode = entry.value(QStringLiteral("was")).toInt() & 0777;
            record.setMode = entry.value(QStringLiteral("set")).toInt(-1);
            // Never narrower than the owner's own use.
            record.mode |= 0700;
        } else if (entry.value(QStringLiteral("commit")).toBool()) {
            committedInJournal = true;
            continue;
        } else {
            damage = QStringLiteral("line %1 is no record").arg(i + 1);
            break;
        }
        if (!named) {
            damage = QStringLiteral("line %1 names a path outside the user's folder").arg(i + 1);
            break;
        }
        if (record.type == Record::Write)
            writes.insert(record.path, journal.m_records.size());
        journal.m_records.push_back(record);
    }
    // What it set aside must be what setAside() left under the aside names: a link,
    // another account's folder or a FIFO there is none of its making.
    for (const Record& record : journal.m_records) {
        if (!damage.isEmpty())
            break;
        if (record.type == Record::Aside)
            damage = journal.asideEntryFault(record);
    }
    // A journal left as it is keeps what it set aside (as far as it can be read) from
    // being set aside again by a later operation.
    const auto heldAside = [&journal] {
        QStringList blocked;
        for (const Record& record : journal.m_records) {
            if (record.type == Record::Aside)
                blocked.append(record.path);
        }
        return blocked;
    };
    if (!damage.isEmpty()) {
        refuseJournal(file, damage);
        return heldAside();
    }
    const bool committed = journal.m_commit == Commit::InJournal
                               ? committedInJournal
                               : PgConfig::getInstance()->findOne(committedKey(kind), QString()) == journal.m_token;
    if (!journal.settle(committed))
        return heldAside();
    if (committed)
        qCInfo(lcFoundation).noquote() << operationName(kind)
                                       << "cut short after its commit was completed: what it had set aside is gone (" +
                                              file + QLatin1Char(')');
    else
        qCWarning(lcFoundation).noquote()
            << operationName(kind)
            << "cut short before its commit was undone: the files it changed are back as they were (" + file +
                   QLatin1Char(')');
    return {};
}

} // namespace pgr
