#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

#include <deque>
#include <memory>
#include <optional>
#include <utility>

class QFile;
class QTcpSocket;

// The answers of one connection, sent in the order their requests came. A file
// body goes out in pieces, read while the socket holds less than a few of them
// unsent: a large video never sits whole in memory, and the event loop (the whole
// user interface) runs between the pieces. A request that arrives while a body is
// still going out waits for its turn instead of cutting into that body. The head of
// every answer is written here ("HTTP/1.1", the status, the fields); allSent() tells
// when the system has taken everything, so that a connection hands in its next
// answer only then and a client that reads nothing holds one answer at most.
class AnswerQueue : public QObject
{
    Q_OBJECT

public:
    struct Answer
    {
        // The HTTP status code: 200, 206, 404...
        int status = 200;
        QList<std::pair<QByteArray, QByteArray>> headers;
        // A short body, or else `length` bytes of `file` from `offset`.
        QByteArray body;
        std::unique_ptr<QFile> file;
        qint64 offset = 0;
        qint64 length = 0;
        // A "HEAD" request: the headers of the answer without its body.
        bool headOnly = false;
    };

    // The queue of `socket`, made on first use as its child (so it goes with the
    // connection, and with it any file still open).
    static AnswerQueue* of(QTcpSocket* socket);
    ~AnswerQueue() override;

    void send(Answer answer);
    // Whether every answer handed in has gone to the system whole.
    bool drained() const;
    // Lets go of every answer not sent yet, with its file and pieces (the connection
    // is over).
    void drop();

    // The status line's text of `status` ("OK", "Not Found"...).
    static QByteArray reasonPhrase(int status);

Q_SIGNALS:
    // The last answer handed in has gone to the system whole.
    void allSent();

private:
    explicit AnswerQueue(QTcpSocket* socket);

    struct Pending
    {
        Answer answer;
    };

    void startNext();
    void writeHead(const Answer& answer);
    // Tells allSent() when nothing is left to send.
    void checkDrained();
    // Tops the socket's buffer up from the current file.
    void pump();
    void finishCurrent();
    // An array of `size` bytes to read the next piece into.
    QByteArray& freePiece(qint64 size);
    // Drops this connection's answers and closes it.
    void abandon();

    QTcpSocket* m_socket;
    std::deque<Pending> m_waiting;
    std::optional<Pending> m_current;
    qint64 m_left = 0;
    // The pieces of the current answer, reused once the socket has sent them.
    QList<QByteArray> m_pieces;
};
