#pragma once

#include <QByteArray>
#include <QSignalSpy>
#include <QTcpSocket>

namespace pgr::test {

// The code of the status line the peer of `socket` answers with (a request written
// already); -1 when none comes within 20 s. The program's server answers on the test's
// own thread: the event loop turns while the test waits.
inline int answeredStatus(QTcpSocket& socket)
{
    QByteArray answer;
    while (!answer.contains("\r\n")) {
        QSignalSpy ready(&socket, &QTcpSocket::readyRead);
        if (socket.bytesAvailable() == 0 && !ready.wait(20000))
            return -1;
        answer += socket.readAll();
    }
    return answer.split(' ').value(1).toInt();
}

} // namespace pgr::test
