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
    if (!isJournalPath(path) || !isInside(home, path) || !noLinkBelow(home, QFileInfo(path).path(), plain))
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

bool facts(const QString& path, struct stat* out)
{
    return ::lstat(native(path).constData(), out) == 0;
}

bool isThere(const QString& path)
{
    struct stat st = {};
    return facts(path, &st);
}

// Removes what is at `path`, a link or file itself (never what a link points to) or
// a folder with what it holds; true when nothing is there any more.
bool removeEntry(const QString& path)
{
    struct stat st = {};
    if (!facts(path, &st))
        return errno == ENOENT;
    if (S_ISDIR(st.st_mode))
        return QDir(path).removeRecursively();
    return ::unlink(native(path).constData()) == 0;
}

// Removes the file or link at `path`, never a folder; true when no file is there any more.
bool removeFile(const QString& path)
{
    struct stat st = {};
    if (!facts(path, &st))
        return errno == ENOENT;
    return !S_ISDIR(st.st_mode) && ::unlink(native(path).constData()) == 0;
}

bool renameEntry(const QString& from, const QString& to)
{
    return ::rename(native(from).constData(), native(to).constData()) == 0;
}

qint64 mtimeOf(const struct stat& st)
{
    return qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// `path` is still the very file the journal's operation put there.
bool isTheFileWritten(const QString& path, const AsideJournal::Record& record)
{
    struct stat st = {};
    return record.stamped && facts(path, &st) && S_ISREG(st.st_mode) && qint64(st.st_size) == record.size &&
           mtimeOf(st) == record.mtime && quint64(st.st_ino) == record.inode;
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

// Opens `path` to read without following a link or waiting for a writer (a FIFO);
// -1 when it cannot be opened so.
int openToRead(const QString& path)
{
    return ::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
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

bool AsideJournal::isTheFileKept(const Record& record) const
{
    struct stat st = {};
    if (!record.stamped || !facts(record.kept, &st) || S_ISDIR(st.st_mode))
        return false;
    // The journals of earlier builds stamp the written file just before they keep the
    // one it replaces: without a stamp that file was never moved; with one, nothing more
    // is known of it.
    if (m_legacy)
        return true;
    return record.keptKnown && qint64(st.st_size) == record.keptSize && mtimeOf(st) == record.keptMtime &&
           quint64(st.st_ino) == record.keptInode;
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
    m_blocked = settleLeftovers(m_home);
    // A token of its own: two operations may start in the same millisecond.
    qint64 token = m_token.toLongLong();
    for (int attempt = 0; attempt < 100; ++attempt, ++token) {
        const QString name = m_home + QLatin1Char('/') + m_kind + kJournalInfix + QString::number(token);
        const QString starting = name + kStartingSuffix;
        if (isThere(name + kJournalSuffix))
            continue;
        const int fd = ::open(native(starting).constData(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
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
                             !isThere(name + kJournalSuffix) && renameEntry(starting, name + kJournalSuffix);
        if (!started) {
            qCWarning(lcFoundation).noquote()
                << "cannot start the journal" << name + kJournalSuffix << qt_error_string(errno);
            ::unlink(native(starting).constData());
            ::close(fd);
            return false;
        }
        m_fd = fd;
        m_path = name + kJournalSuffix;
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
    if (!m_begun || m_blocked.contains(folder) || isThere(aside)) {
        qCWarning(lcFoundation).noquote() << "cannot set" << folder << "aside: an earlier operation's copy of it"
                                          << "is still there";
        return false;
    }
    QString named;
    const Named where = nameOf(folder, &named);
    if (where == Named::Refused)
        return false;
    Record record;
    record.type = Record::Aside;
    record.path = folder;
    record.made = !isThere(folder);
    record.onDisk = where == Named::OnDisk;
    if (record.onDisk && !append(line({{QStringLiteral("aside"), named}, {QStringLiteral("made"), record.made}})))
        return false;
    m_records.push_back(record);
    const bool moved = record.made ? QDir().mkdir(aside) : renameEntry(folder, aside);
    if (!moved)
        qCWarning(lcFoundation).noquote() << "cannot set" << folder << "aside";
    return moved;
}

bool AsideJournal::putBack(const QString& path)
{
    const QString place = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const auto known = std::find_if(m_records.cbegin(), m_records.cend(), [&place](const Record& record) {
        return record.type == Record::Aside && record.path == place && !record.made;
    });
    if (!m_begun || m_settled || known == m_records.cend() || isThere(place) || !isThere(asideName(place)))
        return false;
    return renameEntry(asideName(place), place);
}

std::unique_ptr<AsideJournal::Write> AsideJournal::startWrite(const QString& target, bool keep)
{
    QString named;
    const Named where = m_begun && isJournalPath(target) ? nameOf(target, &named) : Named::Refused;
    if (where == Named::Refused)
        return nullptr;
    const bool replaces = keep && isThere(target);
    for (int attempt = 0; attempt < 16; ++attempt) {
        Record record;
        record.type = Record::Write;
        record.path = target;
        record.partial = besideName(target, QStringLiteral("part"));
        record.kept = replaces ? besideName(target, QStringLiteral("kept")) : QString();
        if (isThere(record.partial) || (!record.kept.isEmpty() && isThere(record.kept)))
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
        auto file = std::make_unique<QFile>(record.partial);
        if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Not made here: the name is not this operation's to undo.
            m_records.pop_back();
            if (file->exists())
                continue;
            return nullptr;
        }
        std::unique_ptr<Write> write(new Write);
        write->m_file = std::move(file);
        write->m_target = target;
        write->m_record = m_records.size() - 1;
        return write;
    }
    return nullptr;
}

void AsideJournal::dropWrite(Write& write)
{
    if (!write.m_file)
        return;
    write.m_file->close();
    write.m_file->remove();
}

bool AsideJournal::finishWrite(Write& write)
{
    QFile& file = *write.m_file;
    file.close();
    struct stat st = {};
    if (file.error() != QFileDevice::NoError || !facts(file.fileName(), &st)) {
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
    // The file about to be kept aside, as it is: only that very file is the
    // operation's to drop or to put back.
    struct stat was = {};
    if (!record.kept.isEmpty()) {
        if (!facts(record.path, &was) || S_ISDIR(was.st_mode)) {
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
    if (!record.kept.isEmpty() && !renameEntry(record.path, record.kept)) {
        dropWrite(write);
        return false;
    }
    if (!renameEntry(file.fileName(), record.path)) {
        dropWrite(write);
        if (!record.kept.isEmpty())
            renameEntry(record.kept, record.path);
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
    Record record;
    record.type = Record::Folder;
    record.path = path;
    record.onDisk = where == Named::OnDisk;
    if (record.onDisk && !append(line({{QStringLiteral("folder"), named}})))
        return false;
    m_records.push_back(record);
    return QDir().mkdir(path) || QFileInfo(path).isDir();
}

bool AsideJournal::changeMode(const QString& path, QFileDevice::Permissions permissions)
{
    struct stat st = {};
    if (!m_begun || !isJournalPath(path) || !facts(path, &st) || !S_ISDIR(st.st_mode))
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
    return QFile::setPermissions(path, permissions);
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
    if (committed) {
        for (const Record& record : m_records) {
            if (record.type == Record::Aside) {
                settled = removeEntry(asideName(record.path)) && settled;
            } else if (record.type == Record::Write) {
                if (isBesideName(record.partial, record.path, QStringLiteral("part")))
                    removeFile(record.partial);
                // A file under the kept name that the operation did not move there is not its to drop.
                if (isBesideName(record.kept, record.path, QStringLiteral("kept")) && isTheFileKept(record))
                    settled = removeFile(record.kept) && settled;
            }
            reached();
        }
    } else {
        for (auto it = m_records.crbegin(); it != m_records.crend(); ++it) {
            const Record& record = *it;
            switch (record.type) {
            case Record::Aside: {
                const QString aside = asideName(record.path);
                if (!isThere(aside))
                    break; // never set aside, or back already
                // What stands in the folder's place was made by the operation.
                bool back = removeEntry(record.path);
                if (record.made)
                    ::rmdir(native(aside).constData());
                if (isThere(aside))
                    back = back && renameEntry(aside, record.path);
                settled = back && settled;
                break;
            }
            case Record::Write: {
                if (isBesideName(record.partial, record.path, QStringLiteral("part")))
                    removeFile(record.partial);
                if (isTheFileWritten(record.path, record))
                    settled = removeFile(record.path) && settled;
                if (isBesideName(record.kept, record.path, QStringLiteral("kept")) && isTheFileKept(record)) {
                    // A file in the target's place that is not the one written is
                    // not the operation's: the original stays kept, for a person to look at.
                    settled = !isThere(record.path) && renameEntry(record.kept, record.path) && settled;
                }
                break;
            }
            case Record::Folder:
                // Only an empty folder goes: what is still in it is not the operation's.
                ::rmdir(native(record.path).constData());
                break;
            case Record::Mode: {
                struct stat st = {};
                if (facts(record.path, &st) && S_ISDIR(st.st_mode) && int(st.st_mode & 07777) == record.setMode)
                    ::chmod(native(record.path).constData(), mode_t(record.mode & 07777));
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
        ::unlink(native(m_path).constData());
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

// The whole of the journal file `path`, read as recoverOne() reads a journal; false
// (the reason logged) when it is not a plain file within the bound.
bool readJournalFile(const QString& path, QByteArray* content)
{
    const int fd = openToRead(path);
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
// with it); the journal goes once what it lists is settled. Answers the folders it
// still holds aside when it cannot be settled.
QStringList settleEarlierImportJournal(const QString& home)
{
    const QString path = home + QStringLiteral("/import-journal.json");
    if (!isThere(path))
        return {};
    QByteArray bytes;
    if (!readJournalFile(path, &bytes))
        return {};
    const QJsonObject content = QJsonDocument::fromJson(bytes).object();
    const QString token = content.value(QStringLiteral("token")).toString();
    if (!isToken(token)) {
        refuseJournal(path, QStringLiteral("no token"));
        return {};
    }
    const QString tag = QStringLiteral(".before-import-") + token;
    const bool committed = PgConfig::getInstance()->findOne(committedKey(QStringLiteral("import")), QString()) == token;
    bool settled = true;
    QStringList held;
    for (const QString& name : {QStringLiteral("maps"), QStringLiteral("boards")}) {
        const QString folder = home + QLatin1Char('/') + name;
        if (!isThere(folder + tag))
            continue;
        held << folder;
        if (committed)
            settled = removeEntry(folder + tag) && settled;
        else
            settled = removeEntry(folder) && renameEntry(folder + tag, folder) && settled;
    }
    const QString clips = home + QStringLiteral("/clips");
    const QString kept = clips + tag;
    struct stat st = {};
    // The originals' folder and the clips folder are the user's own folders, no links.
    const bool plain = facts(kept, &st) && S_ISDIR(st.st_mode) && (!facts(clips, &st) || S_ISDIR(st.st_mode));
    if (plain) {
        held << clips;
        for (const QJsonValue& value : content.value(QStringLiteral("existing")).toArray()) {
            const QString name = value.toString();
            const QString original = kept + QLatin1Char('/') + name;
            if (!isSafeName(name) || name.startsWith(QLatin1Char('.')) || !isThere(original))
                continue;
            const QString target = clips + QLatin1Char('/') + name;
            if (committed)
                settled = removeFile(original) && settled;
            else
                settled = removeFile(target) && renameEntry(original, target) && settled;
        }
    }
    if (!settled) {
        qCWarning(lcFoundation).noquote()
            << "an import cut short could not be settled in full; its journal" << path << "stays for the next start";
        return held;
    }
    if (plain && ::rmdir(native(kept).constData()) != 0)
        qCWarning(lcFoundation).noquote()
            << "files that the journal of an import cut short does not list stay in" << kept;
    ::unlink(native(path).constData());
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
    QStringList blocked = settleEarlierImportJournal(home);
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
        blocked += recoverOne(home, home + QLatin1Char('/') + name);
    return blocked;
}

void AsideJournal::recoverAll(const QString& home)
{
    const QString folder = home.isEmpty() ? defaultHome() : home;
    if (!folder.isEmpty())
        settleLeftovers(QDir::cleanPath(folder));
}

QStringList AsideJournal::recoverOne(const QString& home, const QString& file)
{
    // Never a link followed, never a wait (a FIFO put under a journal's name), never
    // more than a journal may hold: such a "journal" is no operation's.
    const int fd = openToRead(file);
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
        ::unlink(native(file).constData());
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
            auto it = std::find_if(journal.m_records.rbegin(), journal.m_records.rend(),
                                   [&path](const Record& r) { return r.type == Record::Write && r.path == path; });
            if (!named || it == journal.m_records.rend()) {
                damage = QStringLiteral("line %1 stamps no file written below the user's folder").arg(i + 1);
                break;
            }
            it->stamped = true;
            it->size = entry.value(QStringLiteral("size")).toString().toLongLong();
            it->mtime = entry.value(QStringLiteral("mtime")).toString().toLongLong();
            it->inode = entry.value(QStringLiteral("inode")).toString().toULongLong();
            if (entry.contains(QStringLiteral("keptInode"))) {
                it->keptKnown = true;
                it->keptSize = entry.value(QStringLiteral("keptSize")).toString().toLongLong();
                it->keptMtime = entry.value(QStringLiteral("keptMtime")).toString().toLongLong();
                it->keptInode = entry.value(QStringLiteral("keptInode")).toString().toULongLong();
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
        journal.m_records.push_back(record);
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
