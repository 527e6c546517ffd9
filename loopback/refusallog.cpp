/*
 * Tallies refusals by their text, so that repeats end up as one summary line. note() finds or
 * creates the record of a text, spends its lines in full and counts the remainder, then makes sure
 * the single-shot timer is running. The timer calls tell(), which writes the counts, drops idle
 * records and rearms while records remain.
 */
#include "loopback/refusallog.h"

#include <QDebug>

#include <algorithm>

RefusalLog::RefusalLog(QMessageLogger::CategoryFunction category) : m_category(category)
{
    m_period.setSingleShot(true);
    m_period.setInterval(60 * 1000);
    QObject::connect(&m_period, &QTimer::timeout, &m_period, [this] { tell(); });
}

RefusalLog::~RefusalLog()
{
    for (auto it = m_kinds.begin(); it != m_kinds.end(); ++it)
        tellCounted(*it, it.key());
}

void RefusalLog::setBudget(int inFull, int periodMs)
{
    m_inFull = std::max(0, inFull);
    m_period.setInterval(std::max(1, periodMs));
}

bool RefusalLog::logsInFull(const char* what) const
{
    const auto it = m_kinds.constFind(QByteArray::fromRawData(what, qstrlen(what)));
    return it == m_kinds.cend() || it->logged < m_inFull;
}

void RefusalLog::note(QtMsgType type, const char* what, const QString& detail, qint64 times)
{
    if (times <= 0)
        return;
    // Looked up without a copy of the text: a flood of refusals takes no memory.
    auto it = m_kinds.find(QByteArray::fromRawData(what, qstrlen(what)));
    // The key is a deep copy here, since it outlives the call, unlike the raw view used for the
    // lookup.
    if (it == m_kinds.end())
        it = m_kinds.insert(QByteArray(what), Kind());
    Kind& kind = *it;
    kind.type = type;
    // With 3 lines in full and 2 already logged, times = 5 writes one line and leaves 4 to count.
    for (; times > 0 && kind.logged < m_inFull; --times) {
        ++kind.logged;
        const QString text = QString::fromLatin1(what);
        write(type, detail.isEmpty() ? text : text + QLatin1String(": ") + detail);
    }
    if (times > 0) {
        if (kind.counted == 0)
            kind.since = QDateTime::currentDateTime();
        kind.counted += times;
    }
    // A running period is not restarted, or steady refusals would put off the summary for ever.
    if (!m_period.isActive())
        m_period.start();
}

void RefusalLog::tell()
{
    for (auto it = m_kinds.begin(); it != m_kinds.end();) {
        if (it->counted == 0) {
            // Nothing past its lines in full since the last time: the next refusals of
            // the kind are logged in full again.
            it = m_kinds.erase(it);
            continue;
        }
        // `logged` stays as it is, so a kind still being refused gets no new lines in full.
        tellCounted(*it, it.key());
        ++it;
    }
    if (!m_kinds.isEmpty())
        m_period.start();
}

void RefusalLog::tellCounted(Kind& kind, const QByteArray& what) const
{
    if (kind.counted == 0)
        return;
    write(kind.type, summaryLine(what.constData(), kind.counted, kind.since));
    kind.counted = 0;
}

QString RefusalLog::summaryLine(const char* what, qint64 count, const QDateTime& since)
{
    // The texts are filled in together, so a "%2" inside `what` is not replaced.
    return QStringLiteral("%1 (%2 more since %3, not logged one by one)")
        .arg(QString::fromLatin1(what), QString::number(count), since.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
}

void RefusalLog::write(QtMsgType type, const QString& line) const
{
    switch (type) {
    case QtDebugMsg:
        qCDebug(m_category).noquote() << line;
        break;
    case QtInfoMsg:
        qCInfo(m_category).noquote() << line;
        break;
    default:
        qCWarning(m_category).noquote() << line;
        break;
    }
}
