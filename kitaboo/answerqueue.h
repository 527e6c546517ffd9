#pragma once

#include <QByteArray>
#include <QHttpServerResponder>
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
// still going out waits for its turn instead of cutting into that body.
class AnswerQueue : public QObject
{
    Q_OBJECT

public:
    struct Answer
    {
        QHttpServerResponder::StatusCode status = QHttpServerResponder::StatusCode::Ok;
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

    void send(QHttpServerResponder responder, Answer answer);

private:
    explicit AnswerQueue(QTcpSocket* socket);

    struct Pending
    {
        QHttpServerResponder responder;
        Answer answer;
    };

    void startNext();
    void writeHead(QHttpServerResponder& responder, const Answer& answer);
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
