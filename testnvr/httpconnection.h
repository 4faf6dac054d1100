#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>

class QTcpSocket;
class QTimer;

// One client connection of the test NVR's HTTP/1.1 server: requests with a Content-Length body
// (bounded), answered one at a time, the connection kept open unless the client says otherwise.
class HttpConnection : public QObject
{
    Q_OBJECT

public:
    struct Request {
        QByteArray method;
        QByteArray target;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    static constexpr int MaxHeaderBytes = 64 * 1024;
    static constexpr int MaxBodyBytes = 1024 * 1024;
    // A connection that sends nothing for this long, while not waiting for an answer, is closed.
    static constexpr int IdleTimeoutMs = 60 * 1000;

    explicit HttpConnection(QTcpSocket *socket, QObject *parent = nullptr);

    void respond(int status, const QByteArray &reason, const Headers &headers, const QByteArray &body);
    // An answer whose end is the end of the connection, without Content-Length.
    void respondUntilClose(const QByteArray &contentType, const QByteArray &body);
    // A 200 answer in chunks of chunkBytes (Transfer-Encoding: chunked), the connection kept.
    void respondChunked(const QByteArray &contentType, const QByteArray &body, int chunkBytes);
    void abortConnection();

signals:
    void requestReceived(HttpConnection *connection, const HttpConnection::Request &request);
    void closed(HttpConnection *connection);

private:
    void readRequests();
    bool parseHead(int headEnd);
    void refuse(int status, const QByteArray &reason);

    QTcpSocket *m_socket;
    QTimer *m_idle;
    QByteArray m_buffer;
    Request m_request;
    qint64 m_bodyLength = -1; // -1: the head is not read yet
    bool m_waiting = false;
    bool m_closeAfter = false;
    bool m_closed = false;
    bool m_refused = false; // answered with an error; what follows is not read
};
