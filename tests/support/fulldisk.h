#pragma once

// A user's database whose writes fail part-way, as on a full disk, three ways:
//
// - SmallDisk: the user's folder on a small disk of its own (a tmpfs), filled up to
//   what the test leaves free: the database, its journal and the user's files all
//   meet the full disk. It needs root and a mount namespace (CI runs as root); where
//   either is missing it is not valid, and the rows that need it are skipped.
// - PageLimit: SQLite's own bound on the database's pages, on every machine: a
//   statement that would grow the file past it fails with "database or disk is full".
// - WritesRefused: every write of the database fails, rows updated in place too.

#include "foundation/dbconfig.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace pgr::test {

class SmallDisk
{
public:
    // Puts the folder `home` (with what it holds) on a disk of `bytes`; the database
    // must be closed meanwhile, and is opened again for `user`.
    SmallDisk(const QString& home, const QString& user, qint64 bytes) : m_home(QDir::cleanPath(home))
    {
        if (!privateMounts()) {
            m_why = QStringLiteral("no small disk here: it needs root and a mount namespace of the test's own");
            return;
        }
        DbConfig::getInstance()->close();
        const QString before = m_home + QStringLiteral(".before-disk");
        const QByteArray size = "size=" + QByteArray::number(bytes);
        if (!QDir().rename(m_home, before) || !QDir().mkpath(m_home) ||
            ::mount("tmpfs", QFile::encodeName(m_home).constData(), "tmpfs", 0, size.constData()) != 0) {
            m_why = QStringLiteral("no small disk here: tmpfs could not be mounted");
            QDir(m_home).removeRecursively();
            QDir().rename(before, m_home);
            DbConfig::getInstance()->open(user);
            return;
        }
        m_mounted = true;
        const bool copied =
            QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), before + QStringLiteral("/."), m_home}) == 0;
        QDir(before).removeRecursively();
        m_valid = copied && DbConfig::getInstance()->open(user);
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_home).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool isValid() const { return m_valid; }
    // Why it is not valid.
    QString why() const { return m_why; }

    // Fills the disk until about `bytes` are left free (a file of the test's own);
    // false when it cannot.
    bool leaveFree(qint64 bytes)
    {
        struct statvfs facts = {};
        if (::statvfs(QFile::encodeName(m_home).constData(), &facts) != 0)
            return false;
        const qint64 free = qint64(facts.f_bavail) * qint64(facts.f_frsize);
        QFile filler(m_home + QStringLiteral("/.disk-filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        const QByteArray block(64 * 1024, 'x');
        for (qint64 left = free - bytes; left > 0; left -= block.size()) {
            if (filler.write(block.constData(), std::min<qint64>(left, block.size())) <= 0)
                return false;
        }
        return filler.flush();
    }
    // Frees what leaveFree() took.
    void freeAll() { QFile::remove(m_home + QStringLiteral("/.disk-filler")); }
    // The name of the filler, which a test leaves out of what it compares.
    static QString fillerName() { return QStringLiteral(".disk-filler"); }

private:
    // A mount namespace of this process's own, made once: what it mounts goes with it.
    static bool privateMounts()
    {
        static const bool made = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
                                 ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        return made;
    }

    QString m_home;
    QString m_why;
    bool m_mounted = false;
    bool m_valid = false;
};

class PageLimit
{
public:
    // From now on the open database may grow by `pages` pages at most.
    explicit PageLimit(int pages)
    {
        QSqlQuery query(DbConfig::getInstance()->getDb());
        if (query.exec(QStringLiteral("PRAGMA max_page_count")) && query.next())
            m_before = query.value(0).toLongLong();
        qint64 count = 0;
        if (query.exec(QStringLiteral("PRAGMA page_count")) && query.next())
            count = query.value(0).toLongLong();
        m_valid = m_before > 0 && query.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(count + pages));
    }
    ~PageLimit() { lift(); }
    PageLimit(const PageLimit&) = delete;
    PageLimit& operator=(const PageLimit&) = delete;

    bool isValid() const { return m_valid; }
    void lift()
    {
        if (!std::exchange(m_valid, false))
            return;
        QSqlQuery query(DbConfig::getInstance()->getDb());
        query.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(m_before));
    }

private:
    qint64 m_before = 0;
    bool m_valid = false;
};

class WritesRefused
{
public:
    WritesRefused()
    {
        m_valid = QSqlQuery(DbConfig::getInstance()->getDb()).exec(QStringLiteral("PRAGMA query_only = 1"));
    }
    ~WritesRefused() { lift(); }
    WritesRefused(const WritesRefused&) = delete;
    WritesRefused& operator=(const WritesRefused&) = delete;

    bool isValid() const { return m_valid; }
    void lift()
    {
        if (std::exchange(m_valid, false))
            QSqlQuery(DbConfig::getInstance()->getDb()).exec(QStringLiteral("PRAGMA query_only = 0"));
    }

private:
    bool m_valid = false;
};

} // namespace pgr::test
