/*
 * Keeps one table for the whole process, from each owner to the paths lent to it, behind a single
 * mutex. lend() replaces the owner's entry and, the first time, ties it to the owner's destroyed
 * signal, which runs giveBack(). paths() merges the entries into one list for whoever asks at that
 * moment.
 */
#include "foundation/lentpaths.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QSet>

namespace pgr::lent {

namespace {

struct Loans
{
    QMutex mutex;
    QHash<const QObject*, QStringList> paths;
    // The owners whose end is watched (a loan given back keeps the watch).
    QSet<const QObject*> watched;
};

Loans& loans()
{
    static Loans all;
    return all;
}

} // namespace

void lend(QObject* owner, const QStringList& paths)
{
    if (!owner)
        return;
    QStringList kept;
    for (const QString& path : paths) {
        if (!path.isEmpty() && !kept.contains(path))
            kept.append(path);
    }
    Loans& all = loans();
    bool watch = false;
    {
        const QMutexLocker locked(&all.mutex);
        if (kept.isEmpty())
            all.paths.remove(owner);
        else
            all.paths.insert(owner, kept);
        // A second loan to the same owner finds it here and adds no second connection.
        if (!all.watched.contains(owner)) {
            all.watched.insert(owner);
            watch = true;
        }
    }
    // Ends with the owner, whichever thread deletes it: nothing is lent to a page that
    // is gone.
    if (watch) {
        // QMutex is not recursive, so giveBack() must have returned before the lambda locks again.
        // Forgetting the owner matters too: a new object at the same address would otherwise get
        // no watch.
        QObject::connect(owner, &QObject::destroyed, [owner] {
            giveBack(owner);
            Loans& every = loans();
            const QMutexLocker locked(&every.mutex);
            every.watched.remove(owner);
        });
    }
}

void giveBack(const QObject* owner)
{
    Loans& all = loans();
    const QMutexLocker locked(&all.mutex);
    all.paths.remove(owner);
}

QStringList paths()
{
    Loans& all = loans();
    const QMutexLocker locked(&all.mutex);
    QStringList every;
    for (const QStringList& owned : std::as_const(all.paths)) {
        for (const QString& path : owned) {
            if (!every.contains(path))
                every.append(path);
        }
    }
    return every;
}

} // namespace pgr::lent
