#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QLoggingCategory>
#include <QString>
#include <QTimer>

// The log lines of what a listener that any process of the computer may reach refuses.
// Another account can make a listener refuse as often as it connects, and each line
// would go into the user's log, which problem reports attach whole and which keeps
// only its newest half past its size: the first refusals of each kind are logged in
// full, the rest only counted, and every period a line tells how many more of that
// kind there were and since when. A kind that was refused nothing for a period has
// its lines in full again. So a flood writes a few lines of each kind a period,
// however many connections it opens.
//
//     RefusalLog refusals(lcServer);
//     refusals.note(QtInfoMsg, "refused a request without the key of this run", path);
//
// The kinds are the texts of the lines; a line in full is the text, ": " and the detail.
class RefusalLog
{
public:
    explicit RefusalLog(QMessageLogger::CategoryFunction category);
    // Tells what it has counted and not told yet.
    ~RefusalLog();
    RefusalLog(const RefusalLog&) = delete;
    RefusalLog& operator=(const RefusalLog&) = delete;

    // How many refusals of a kind are logged in full, and how often at most the
    // count of the others is told.
    void setBudget(int inFull, int periodMs);

    // A refusal of the kind `what` (a fixed text), logged at `type` with `detail` after
    // it while the kind has lines in full left, and counted otherwise; `times` such
    // refusals at once.
    void note(QtMsgType type, const char* what, const QString& detail = QString(), qint64 times = 1);
    // Whether the next refusal of the kind `what` is logged in full (its detail is
    // worth making).
    bool logsInFull(const char* what) const;

    // Writes a line for each kind with refusals counted since the last time, and gives
    // back their lines in full to the kinds that had none (what the timer of each
    // period does).
    void tell();

    // The category the lines go to.
    QMessageLogger::CategoryFunction category() const { return m_category; }

    // The text of the line that tells `count` more refusals of `what` since `since`.
    static QString summaryLine(const char* what, qint64 count, const QDateTime& since);

private:
    struct Kind
    {
        QtMsgType type = QtInfoMsg;
        int logged = 0;
        qint64 counted = 0;
        QDateTime since;
    };

    void write(QtMsgType type, const QString& line) const;
    // Writes the line of the refusals of `kind` counted since the last one, if any.
    void tellCounted(Kind& kind, const QByteArray& what) const;

    QMessageLogger::CategoryFunction m_category;
    int m_inFull = 3;
    QHash<QByteArray, Kind> m_kinds;
    QTimer m_period;
};
