#include "foundation/asidejournal.h"

#include "foundation/dbconfig.h"
#include "foundation/foundationlog.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    if (!writeAll(m_fd, text)) {
        qCWarning(lcFoundation).noquote() << "cannot write the journal" << m_path << qt_error_string(errno);
        return false;
    }
    reached();
    return true;
}

bool AsideJournal::isAsideName(const QString& name)
{
    static const QRegularExpression aside(QStringLiteral("\\.before-[A-Za-z]"));
    return aside.match(name).hasMatch();
}

QString AsideJournal::asideName(const QString& path) const
{
    return path + QStringLiteral(".before-") + m_kind + QLatin1Char('-') + m_token;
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
        const bool started = ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                             writeAll(fd, line({{QStringLiteral("begin"), m_kind},
                                                {QStringLiteral("token"), m_token},
                                                {QStringLiteral("commit"), commitWord(m_commit)}})) &&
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
    Record record;
    record.type = Record::Aside;
    record.path = folder;
    record.made = !isThere(folder);
    if (!append(line({{QStringLiteral("aside"), folder}, {QStringLiteral("made"), record.made}})))
        return false;
    m_records.push_back(record);
    const bool moved = record.made ? QDir().mkdir(aside) : renameEntry(folder, aside);
    if (!moved)
        qCWarning(lcFoundation).noquote() << "cannot set" << folder << "aside";
    return moved;
}

std::unique_ptr<AsideJournal::Write> AsideJournal::startWrite(const QString& target, bool keep)
{
    if (!m_begun || !isJournalPath(target))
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
        if (!append(line({{QStringLiteral("write"), target},
                          {QStringLiteral("part"), record.partial},
                          {QStringLiteral("kept"), record.kept}})))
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
    if (!append(line({{QStringLiteral("stamp"), record.path},
                      {QStringLiteral("size"), QString::number(record.size)},
                      {QStringLiteral("mtime"), QString::number(record.mtime)},
                      {QStringLiteral("inode"), QString::number(record.inode)}}))) {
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
    Record record;
    record.type = Record::Folder;
    record.path = path;
    if (!append(line({{QStringLiteral("folder"), path}})))
        return false;
    m_records.push_back(record);
    return QDir().mkdir(path) || QFileInfo(path).isDir();
}

bool AsideJournal::changeMode(const QString& path, QFileDevice::Permissions permissions)
{
    struct stat st = {};
    if (!m_begun || !isJournalPath(path) || !facts(path, &st) || !S_ISDIR(st.st_mode))
        return false;
    Record record;
    record.type = Record::Mode;
    record.path = path;
    record.mode = int(st.st_mode & 07777);
    record.setMode = modeBits(permissions);
    if (!append(line({{QStringLiteral("mode"), path},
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
                    removeEntry(record.partial);
                if (isBesideName(record.kept, record.path, QStringLiteral("kept")))
                    settled = removeEntry(record.kept) && settled;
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
                    removeEntry(record.partial);
                if (isTheFileWritten(record.path, record))
                    settled = removeEntry(record.path) && settled;
                if (isBesideName(record.kept, record.path, QStringLiteral("kept")) && isThere(record.kept)) {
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

// The import's journal of the program's earlier versions ("import-journal.json": its
// token, the names of the clip pictures it wrote and of those it replaced, whose
// originals wait in "clips.before-import-<token>"), settled as it was meant to be. A
// picture it wrote over nothing stays: that journal does not tell it from the user's.
void settleEarlierImportJournal(const QString& home)
{
    const QString path = home + QStringLiteral("/import-journal.json");
    QFile file(path);
    if (!file.exists())
        return;
    const QJsonObject content =
        file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    file.close();
    const QString token = content.value(QStringLiteral("token")).toString();
    if (!isToken(token)) {
        qCWarning(lcFoundation).noquote()
            << "the journal of an operation cut short cannot be read; left as it is:" << path;
        return;
    }
    const QString tag = QStringLiteral(".before-import-") + token;
    const bool committed = PgConfig::getInstance()->findOne(committedKey(QStringLiteral("import")), QString()) == token;
    bool settled = true;
    for (const QString& name : {QStringLiteral("maps"), QStringLiteral("boards")}) {
        const QString folder = home + QLatin1Char('/') + name;
        if (!isThere(folder + tag))
            continue;
        if (committed)
            settled = removeEntry(folder + tag) && settled;
        else
            settled = removeEntry(folder) && renameEntry(folder + tag, folder) && settled;
    }
    const QString kept = home + QStringLiteral("/clips") + tag;
    if (!committed) {
        for (const QJsonValue& value : content.value(QStringLiteral("existing")).toArray()) {
            const QString name = value.toString();
            const QString original = kept + QLatin1Char('/') + name;
            if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')) ||
                !isThere(original))
                continue;
            const QString target = home + QStringLiteral("/clips/") + name;
            settled = removeEntry(target) && renameEntry(original, target) && settled;
        }
    }
    if (!settled) {
        qCWarning(lcFoundation).noquote()
            << "an import cut short could not be settled in full; its journal" << path << "stays for the next start";
        return;
    }
    removeEntry(kept);
    QFile::remove(path);
    if (committed)
        qCInfo(lcFoundation).noquote() << "an import cut short after its commit was completed: what it had set aside"
                                       << "is gone (" + path + QLatin1Char(')');
    else
        qCWarning(lcFoundation).noquote() << "an import cut short before its commit was undone: the files it changed"
                                          << "are back as they were (" + path + QLatin1Char(')');
}

} // namespace

QStringList AsideJournal::settleLeftovers(const QString& home)
{
    settleEarlierImportJournal(home);
    QStringList blocked;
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
    const int fd = ::open(native(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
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
    QFile reader;
    QByteArray content;
    if (reader.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        content = reader.readAll();
    reader.close();
    const QList<QByteArray> lines = content.split('\n');
    const QJsonObject header = QJsonDocument::fromJson(lines.value(0)).object();
    const QString commit = header.value(QStringLiteral("commit")).toString();
    if (header.value(QStringLiteral("begin")).toString() != kind ||
        header.value(QStringLiteral("token")).toString() != token || !isToken(token) ||
        (commit != QLatin1String("database") && commit != QLatin1String("journal"))) {
        qCWarning(lcFoundation).noquote()
            << "the journal of an operation cut short cannot be read; left as it is:" << file;
        ::close(fd);
        return {};
    }
    AsideJournal journal(kind, commit == QLatin1String("database") ? Commit::InDatabase : Commit::InJournal, home,
                         token);
    journal.m_fd = fd;
    journal.m_path = file;
    journal.m_begun = true;
    bool committedInJournal = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // The last line may have been cut by the end of the process: the step it
        // announces was not begun.
        QJsonParseError error{};
        const QJsonObject entry = QJsonDocument::fromJson(lines.at(i), &error).object();
        if (error.error != QJsonParseError::NoError)
            break;
        Record record;
        if (entry.contains(QStringLiteral("aside"))) {
            record.type = Record::Aside;
            record.path = entry.value(QStringLiteral("aside")).toString();
            record.made = entry.value(QStringLiteral("made")).toBool();
        } else if (entry.contains(QStringLiteral("write"))) {
            record.type = Record::Write;
            record.path = entry.value(QStringLiteral("write")).toString();
            record.partial = entry.value(QStringLiteral("part")).toString();
            record.kept = entry.value(QStringLiteral("kept")).toString();
        } else if (entry.contains(QStringLiteral("stamp"))) {
            const QString path = entry.value(QStringLiteral("stamp")).toString();
            for (auto it = journal.m_records.rbegin(); it != journal.m_records.rend(); ++it) {
                if (it->type == Record::Write && it->path == path) {
                    it->stamped = true;
                    it->size = entry.value(QStringLiteral("size")).toString().toLongLong();
                    it->mtime = entry.value(QStringLiteral("mtime")).toString().toLongLong();
                    it->inode = entry.value(QStringLiteral("inode")).toString().toULongLong();
                    break;
                }
            }
            continue;
        } else if (entry.contains(QStringLiteral("folder"))) {
            record.type = Record::Folder;
            record.path = entry.value(QStringLiteral("folder")).toString();
        } else if (entry.contains(QStringLiteral("mode"))) {
            record.type = Record::Mode;
            record.path = entry.value(QStringLiteral("mode")).toString();
            record.mode = entry.value(QStringLiteral("was")).toInt() & 0777;
            record.setMode = entry.value(QStringLiteral("set")).toInt(-1);
            // Never narrower than the owner's own use.
            record.mode |= 0700;
        } else if (entry.value(QStringLiteral("commit")).toBool()) {
            committedInJournal = true;
            continue;
        } else {
            continue;
        }
        if (isJournalPath(record.path))
            journal.m_records.push_back(record);
    }
    const bool committed = journal.m_commit == Commit::InJournal
                               ? committedInJournal
                               : PgConfig::getInstance()->findOne(committedKey(kind), QString()) == journal.m_token;
    if (!journal.settle(committed)) {
        QStringList blocked;
        for (const Record& record : journal.m_records) {
            if (record.type == Record::Aside)
                blocked.append(record.path);
        }
        return blocked;
    }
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
