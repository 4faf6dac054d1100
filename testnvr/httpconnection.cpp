#include "httpconnection.h"

#include <QTcpSocket>
#include <QTimer>

HttpConnection::HttpConnection(QTcpSocket *socket, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_idle(new QTimer(this))
{
    socket->setParent(this);
    m_idle->setSingleShot(true);
    m_idle->setInterval(IdleTimeoutMs);
    connect(m_idle, &QTimer::timeout, this, [this] {
        if (!m_waiting)
            m_socket->abort();
    });
    m_idle->start();
    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::readRequests);
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        if (m_closed)
            return;
        m_closed = true;
        emit closed(this);
        deleteLater();
    });
}

void HttpConnection::readRequests()
{
    m_idle->start();
    while (!m_waiting && !m_closed && !m_refused) {
        m_buffer += m_socket->readAll();
        if (m_bodyLength < 0) {
            const int headEnd = m_buffer.indexOf("\r\n\r\n");
            if (headEnd < 0) {
                if (m_buffer.size() > MaxHeaderBytes)
                    refuse(431, "Request Header Fields Too Large");
                return;
            }
            if (headEnd > MaxHeaderBytes) {
                refuse(431, "Request Header Fields Too Large");
                return;
            }
            if (!parseHead(headEnd))
                return;
            m_buffer.remove(0, headEnd + 4);
        }
        if (m_buffer.size() < m_bodyLength)
            return;
        m_request.body = m_buffer.left(int(m_bodyLength));
        m_buffer.remove(0, int(m_bodyLength));
        m_bodyLength = -1;
        m_waiting = true;
        emit requestReceived(this, m_request);
    }
}

bool HttpConnection::parseHead(int headEnd)
{
    const QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.")) {
        refuse(400, "Bad Request");
        return false;
    }
    m_request = Request();
    m_request.method = requestLine.at(0);
    m_request.target = requestLine.at(1);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines.at(i).indexOf(':');
        if (colon > 0)
            m_request.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
    }
    if (m_request.headers.contains("transfer-encoding")) {
        refuse(501, "Not Implemented");
        return false;
    }
    bool ok = true;
    const QByteArray length = m_request.headers.value("content-length", "0");
    m_bodyLength = length.toLongLong(&ok);
    if (!ok || m_bodyLength < 0) {
        refuse(400, "Bad Request");
        return false;
    }
    if (m_bodyLength > MaxBodyBytes) {
        refuse(413, "Payload Too Large");
        return false;
    }
    const QByteArray connection = m_request.headers.value("connection").toLower();
    m_closeAfter = connection == "close" || (requestLine.at(2) == "HTTP/1.0" && connection != "keep-alive");
    return true;
}

void HttpConnection::refuse(int status, const QByteArray &reason)
{
    m_closeAfter = true;
    m_refused = true;
    m_waiting = true;
    respond(status, reason, {}, QByteArray());
}

void HttpConnection::respond(int status, const QByteArray &reason, const Headers &headers, const QByteArray &body)
{
    if (!m_waiting || m_closed)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    for (const auto &h : headers)
        head += h.first + ": " + h.second + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (m_closeAfter)
        head += "Connection: close\r\n";
    m_socket->write(head + "\r\n" + body);
    m_waiting = false;
    m_idle->start();
    if (m_closeAfter)
        m_socket->disconnectFromHost();
    else if (!m_buffer.isEmpty() || m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &HttpConnection::readRequests, Qt::QueuedConnection);
}

void HttpConnection::respondUntilClose(const QByteArray &contentType, const QByteArray &body)
{
    if (!m_waiting || m_closed)
        return;
    m_socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nConnection: close\r\n\r\n");
    m_socket->write(body);
    m_waiting = false;
    m_closeAfter = true;
    m_socket->disconnectFromHost();
}

void HttpConnection::respondChunked(const QByteArray &contentType, const QByteArray &body, int chunkBytes)
{
    if (!m_waiting || m_closed)
        return;
    QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (int at = 0; at < body.size(); at += chunkBytes) {
        const QByteArray chunk = body.mid(at, chunkBytes);
        answer += QByteArray::number(chunk.size(), 16) + ";ext=1\r\n" + chunk + "\r\n";
    }
    m_socket->write(answer + "0\r\n\r\n");
    m_waiting = false;
    m_idle->start();
    if (!m_buffer.isEmpty() || m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &HttpConnection::readRequests, Qt::QueuedConnection);
}

void HttpConnection::abortConnection()
{
    m_socket->abort();
}
