#pragma once

#include "loopback/answerqueue.h"
#include "loopback/requesthead.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <functional>

class QTcpSocket;
class RefusalLog;

// How much one connection of a loopback listener may make the program hold, and for
// how long: the limits every HTTP server in production sets, since any process of the
// computer, of any account, may connect to the port.
struct LoopbackLimits
{
    // The bytes of one request head (request line and fields); the clients only GET
    // and HEAD, and send no body.
    qsizetype headBytes = 8 * 1024;
    // The connections open at once: a few dozen serve every view of the program.
    int connections = 48;
    // How long a connection may take to send a whole request head, from the moment it
    // waits for one (opened, or its last answer gone): an idle connection, or one that
    // sends a byte now and then, is closed then.
    int headTimeoutMs = 5000;
    // How long an answer may go without the client taking a byte of it.
    int stallTimeoutMs = 30000;
    // The requests one connection may make; the last answer says "Connection: close".
    int requestsPerConnection = 100;
    // The refusals of each kind logged in full, and how often at most the log tells
    // how many more there were (RefusalLog): the lines another account can make the
    // program write into the user's log.
    int refusalsInFull = 3;
    int refusalPeriodMs = 60 * 1000;
};

// One connection of a loopback listener. It reads at most one request head at a
// time, within the bound, from a socket whose buffer holds no more than that; reads
// nothing more until the answer has gone to the system whole (a client that never
// reads its answers makes the program hold one of them at most); and closes the
// connection past any bound: a head too large or too slow, a body, a malformed head,
// a stalled answer, the last request it may make, a request its answerer refuses.
// Each refusal goes to the listener's log of refusals.
class LoopbackConnection : public QObject
{
    Q_OBJECT

public:
    // The answer to a head; `closeAfter` set when the connection must end after it (a
    // request that is not one of the program's own).
    using Answerer = std::function<AnswerQueue::Answer(const RequestHead& head, bool* closeAfter)>;

    // Takes `socket` (it becomes the connection's child); `refusals` outlives it.
    LoopbackConnection(QTcpSocket* socket, const LoopbackLimits& limits, Answerer answerer, RefusalLog* refusals,
                       QObject* parent);
    ~LoopbackConnection() override;

    // Ends the connection at once, whatever it was doing.
    void abort();

Q_SIGNALS:
    // The connection is over: what it held is let go of at once, and the object
    // itself goes on the event loop's next pass.
    void finished(LoopbackConnection* connection);

private:
    enum class State { WaitingForHead, Answering, Closing, Closed };

    void readHead();
    void answerHead(const RequestHead& head, qsizetype length);
    // Sends a short refusal of the whole connection, then closes it.
    void refuse(int status, const QByteArray& body);
    void answerSent();
    void waitForHead();
    void closeAfterSending();
    void finish();

    QTcpSocket* m_socket;
    LoopbackLimits m_limits;
    Answerer m_answerer;
    RefusalLog* m_refusals;
    AnswerQueue* m_queue;
    State m_state = State::WaitingForHead;
    // What has come of the head waited for (and of a request sent after it), never
    // more than the bound.
    QByteArray m_head;
    qsizetype m_scanned = 0;
    int m_requests = 0;
    bool m_closeAfterAnswer = false;
    QTimer m_deadline;
};
