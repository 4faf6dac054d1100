#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>

class QTcpSocket;

// One HTTP/1.1 POST on a connection of its own, on Qt Network's sockets: the request, head and
// body, leaves in one write with Nagle's algorithm off, so that no request waits for a delayed
// acknowledgement. The answer is read within a byte bound, without content codings.
class OnvifHttpExchange : public QObject
{
    Q_OBJECT

public:
    enum Failure { NoFailure, Refused, HostNotFound, ConnectionTimedOut, ClosedEarly, Oversized, Compressed, Malformed, OtherFailure };
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    OnvifHttpExchange(const QUrl &url, const Headers &headers, const QByteArray &body, qint64 maxBodyBytes,
                      QObject *parent = nullptr);
    ~OnvifHttpExchange() override;

    void abort(); // no finished() after it

    Failure failure() const { return m_failure; }
    QString failureText() const { return m_failureText; } // of OtherFailure and Malformed
    QByteArray contentCoding() const { return m_coding; } // of Compressed
    int status() const { return m_status; }
    const Headers &headers() const { return m_headers; } // names as sent
    const QByteArray &body() const { return m_body; }

signals:
    void finished();

private:
    void onConnected();
    void onReadyRead();
    void onDisconnected();
    bool readHead();
    bool readBody();
    void finish(Failure failure, const QString &text = QString());

    QTcpSocket *m_socket = nullptr;
    QByteArray m_request;
    qint64 m_maxBodyBytes = 0;
    QByteArray m_buffer;
    bool m_haveHead = false;
    bool m_chunked = false;
    qint64 m_length = -1;    // Content-Length; -1: until the connection ends
    qint64 m_chunkLeft = -1; // of the chunk being read; -1: its size line comes next
    bool m_done = false;
    Failure m_failure = NoFailure;
    QString m_failureText;
    QByteArray m_coding;
    int m_status = 0;
    Headers m_headers;
    QByteArray m_body;
};
