/*
 * Makes the file changes of an import reversible by writing them to a journal on disk. The order
 * is begin(), then keepPictures() before pictures are overwritten, markCommitted() inside the
 * database transaction, and finish() after the commit or undo() after a failure. Both endings run
 * settle(), which deletes or restores what was set aside under names that carry the token. If the
 * process ends in between, recover() rebuilds the object from the journal and picks the ending by
 * comparing the journal's token with the one stored in the settings.
 */
#include "userdata/importjournal.h"

#include "foundation/pgconfig.h"
#include "foundation/resourcemanager.h"
#include "foundation/safepath.h"
#include "userdata/recordsql.h"
#include "userdata/userdatalog.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace pgr {

namespace {

const QString kJournalName = QStringLiteral("import-journal.json");
// The setting that holds the token of the last import committed.
const QString kCommittedKey = QStringLiteral("import_committed");
const QString kAsideTag = QStringLiteral(".before-import-");

// The folders an import replaces whole.
QStringList replacedFolders()
{
    const ResourceManager folders;
    return {folders.getMapsDir().absolutePath(), folders.getBoardsDir().absolutePath()};
}

QString clipsFolder()
{
    return ResourceManager().getClipDir().absolutePath();
}

// The token read back from a journal becomes part of folder names that settle() renames and
// deletes, so text such as 12/../x must not get through. The constructor's millisecond count, for
// example 1700000000000, passes.
bool isToken(const QString& token)
{
    if (token.isEmpty())
        return false;
    for (const QChar c : token) {
        if (!c.isDigit())
            return false;
    }
    return true;
}

} // namespace

ImportJournal::ImportJournal() : ImportJournal(QString::number(QDateTime::currentMSecsSinceEpoch())) {}

ImportJournal::ImportJournal(const QString& token) : m_home(records::userHomePath()), m_token(token) {}

QString ImportJournal::journalPath() const
{
    return m_home + QLatin1Char('/') + kJournalName;
}

QString ImportJournal::keptFolder() const
{
    return m_home + QStringLiteral("/clips") + kAsideTag + m_token;
}

// QSaveFile puts the new content in place at commit(), so a failed or interrupted write leaves the
// previous journal readable.
bool ImportJournal::write() const
{
    QSaveFile file(journalPath());
    const QJsonObject journal{{QStringLiteral("token"), m_token},
                              {QStringLiteral("pictures"), QJsonArray::fromStringList(m_pictures)},
                              {QStringLiteral("existing"), QJsonArray::fromStringList(m_existing)}};
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(journal).toJson()) < 0 || !file.commit()) {
        qCWarning(lcUserdata).noquote() << "cannot write the import's journal" << journalPath();
        return false;
    }
    return true;
}

bool ImportJournal::begin()
{
    recover();
    // A journal still here names folders and pictures that are not settled; overwriting it would
    // lose track of them.
    if (QFileInfo::exists(journalPath()))
        return false;
    const QStringList folders = replacedFolders();
    // A name already taken is another's: nothing is set aside or kept under it.
    if (QFileInfo::exists(keptFolder()))
        return false;
    for (const QString& folder : folders) {
        if (QFileInfo::exists(folder + kAsideTag + m_token))
            return false;
    }
    // The journal goes to disk before the first rename. If the process ends between the two,
    // settle() finds no folder set aside and leaves the originals alone.
    if (!write())
        return false;
    // Set before the renames so that undo() also puts back a half-done move, such as maps moved
    // and boards not.
    m_written = true;
    bool moved = true;
    for (const QString& folder : folders)
        moved = QDir().rename(folder, folder + kAsideTag + m_token) && moved;
    return moved;
}

bool ImportJournal::keepPictures(const QStringList& paths)
{
    if (!QDir().mkpath(keptFolder()))
        return false;
    for (const QString& path : paths) {
        const QString name = QFileInfo(path).fileName();
        // A picture named twice keeps its original, not what the import wrote first.
        if (m_pictures.contains(name) || !isSafeName(name))
            continue;
        // A name in both lists is restored by undo(); one in m_pictures alone had no file before,
        // so undo() deletes what the import wrote. If the copy fails, the name enters neither list
        // and its picture is left alone.
        if (QFileInfo::exists(path)) {
            if (!QFile::copy(path, keptFolder() + QLatin1Char('/') + name))
                return false;
            m_existing.append(name);
        }
        m_pictures.append(name);
    }
    return write();
}

bool ImportJournal::markCommitted()
{
    return PgConfig::getInstance()->setConfig(kCommittedKey, m_token);
}

void ImportJournal::finish()
{
    settle(true);
}

void ImportJournal::undo()
{
    settle(false);
}

// Can be run again after a partial failure: a folder already put back has no set-aside name left,
// and a picture already restored has no kept original, so both are skipped.
bool ImportJournal::settle(bool committed)
{
    if (!m_written)
        return true;
    bool settled = true;
    for (const QString& folder : replacedFolders()) {
        const QString aside = folder + kAsideTag + m_token;
        if (!QFileInfo::exists(aside))
            continue; // never set aside, or put back already
        if (committed) {
            settled = QDir(aside).removeRecursively() && settled;
        } else {
            // The import's own folder has to go first, since rename() does not replace an existing
            // one.
            QDir(folder).removeRecursively();
            settled = QDir().rename(aside, folder) && settled;
        }
    }
    const QString kept = keptFolder();
    if (!committed) {
        const QString clips = clipsFolder();
        for (const QString& name : std::as_const(m_pictures)) {
            if (!isSafeName(name))
                continue;
            const QString target = clips + QLatin1Char('/') + name;
            const QString original = kept + QLatin1Char('/') + name;
            if (!m_existing.contains(name)) {
                settled = (!QFileInfo::exists(target) || QFile::remove(target)) && settled;
            } else if (QFileInfo::exists(original)) {
                QFile::remove(target);
                settled = QFile::rename(original, target) && settled;
            }
        }
    }
    if (!settled) {
        // What is still set aside or kept stays, with the journal that names it.
        qCWarning(lcUserdata).noquote() << "the import's folders and pictures could not all be settled; the journal"
                                        << journalPath() << "stays for the next start";
        return false;
    }
    // The journal goes last, so a stop before its removal leaves it for recover() to finish the
    // job.
    QDir(kept).removeRecursively();
    QFile::remove(journalPath());
    m_written = false;
    return true;
}

void ImportJournal::recover()
{
    ImportJournal journal(QString{});
    QFile file(journal.journalPath());
    if (!file.exists())
        return;
    const QJsonObject content =
        file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    file.close();
    journal.m_token = content.value(QStringLiteral("token")).toString();
    if (!isToken(journal.m_token)) {
        qCWarning(lcUserdata).noquote() << "the journal of an import cut short cannot be read; left as it is:"
                                        << journal.journalPath();
        return;
    }
    for (const QJsonValue& name : content.value(QStringLiteral("pictures")).toArray())
        journal.m_pictures.append(name.toString());
    for (const QJsonValue& name : content.value(QStringLiteral("existing")).toArray())
        journal.m_existing.append(name.toString());
    journal.m_written = true;
    // The token was stored inside the transaction, so it matches here only if the commit went
    // through; a rolled-back import leaves an older token or none.
    const bool committed = PgConfig::getInstance()->findOne(kCommittedKey, QString()) == journal.m_token;
    if (!journal.settle(committed))
        return;
    if (committed)
        qCInfo(lcUserdata).noquote() << "an import cut short after its commit was completed: the folders it set aside "
                                        "are removed";
    else
        qCWarning(lcUserdata).noquote() << "an import cut short before its commit was undone: the maps and boards "
                                           "folders and the clip pictures are back as they were";
}

} // namespace pgr
