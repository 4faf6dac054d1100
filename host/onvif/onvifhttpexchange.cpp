#include "onvifhttpexchange.h"

#include <QSslSocket>
#include <QTcpSocket>

namespace {
// Bounds the status line and header fields of an answer.
const int MaxHeadBytes = 64 * 1024;
}

OnvifHttpExchange::OnvifHttpExchange(const QUrl &url, const Headers &headers, const QByteArray &body,
                                     qint64 maxBodyBytes, QObject *parent)
    : QObject(parent)
    , m_maxBodyBytes(maxBodyBytes)
{
    const bool https = url.scheme() == QLatin1String("https");
    const int port = url.port(https ? 443 : 80);
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty())
        target = "/";
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() >= 0)
        host += ':' + QByteArray::number(port);
    m_request = "POST " + target + " HTTP/1.1\r\nHost: " + host + "\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nAccept-Encoding: identity\r\nConnection: close\r\n";
    for (const auto &h : headers)
        m_request += h.first + ": " + h.second + "\r\n";
    m_request += "\r\n" + body;

    QSslSocket *ssl = https ? new QSslSocket(this) : nullptr;
    m_socket = ssl ? ssl : new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &OnvifHttpExchange::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &OnvifHttpExchange::onDisconnected);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            return finish(Refused);
        case QAbstractSocket::HostNotFoundError:
            return finish(HostNotFound);
        case QAbstractSocket::SocketTimeoutError:
            return finish(ConnectionTimedOut);
        case QAbstractSocket::RemoteHostClosedError:
            return onDisconnected();
        default:
            return finish(OtherFailure, m_socket->errorString());
        }
    });
    if (ssl) {
        connect(ssl, &QSslSocket::encrypted, this, &OnvifHttpExchange::onConnected);
        ssl->connectToHostEncrypted(url.host(), quint16(port));
    } else {
        connect(m_socket, &QTcpSocket::connected, this, &OnvifHttpExchange::onConnected);
        m_socket->connectToHost(url.host(), quint16(port));
    }
}

OnvifHttpExchange::~OnvifHttpExchange()
{
    abort();
}

void OnvifHttpExchange::abort()
{
    m_done = true;
    if (m_socket) {
        disconnect(m_socket, nullptr, this, nullptr);
        m_socket->abort();
    }
}

void OnvifHttpExchange::onConnected()
{
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket->write(m_request);
    m_request.clear();
}

void OnvifHttpExchange::onReadyRead()
{
    if (m_done)
        return;
    m_buffer += m_socket->readAll();
    if (!m_haveHead && !readHead())
        return;
    if (m_haveHead && readBody())
        finish(NoFailure);
}

void OnvifHttpExchange::onDisconnected()
{
    if (m_done)
        return;
    onReadyRead();
    if (m_done)
        return;
    if (!m_haveHead)
        return finish(ClosedEarly);
    if (m_length < 0 && !m_chunked)
        return finish(NoFailure); // the answer ends with the connection
    finish(Malformed, QStringLiteral("the connection ended within the answer"));
}

// True once the head is read; a refused head ends the exchange.
bool OnvifHttpExchange::readHead()
{
    for (;;) {
        const int end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_buffer.size() > MaxHeadBytes)
                finish(Malformed, QStringLiteral("the HTTP header is larger than %1 bytes").arg(MaxHeadBytes));
            return false;
        }
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        m_buffer.remove(0, end + 4);
        const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
        bool ok = false;
        m_status = statusLine.value(1).toInt(&ok);
        if (!statusLine.value(0).startsWith("HTTP/1.") || !ok || m_status < 100 || m_status > 599) {
            finish(Malformed, QStringLiteral("not an HTTP answer"));
            return false;
        }
        if (m_status < 200)
            continue; // 100 Continue and its kind come before the answer
        m_headers.clear();
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines.at(i).indexOf(':');
            if (colon > 0)
                m_headers.append({lines.at(i).left(colon).trimmed(), lines.at(i).mid(colon + 1).trimmed()});
        }
        break;
    }
    for (const auto &h : m_headers) {
        const QByteArray name = h.first.toLower();
        const QByteArray value = h.second.toLower();
        if (name == "content-length") {
            bool ok = false;
            m_length = value.toLongLong(&ok);
            if (!ok || m_length < 0) {
                finish(Malformed, QStringLiteral("the Content-Length is not valid"));
                return false;
            }
        } else if (name == "transfer-encoding") {
            m_chunked = value.contains("chunked");
        } else if (name == "content-encoding" && !value.isEmpty() && value != "identity") {
            m_coding = value.left(32);
            finish(Compressed);
            return false;
        }
    }
    if (m_chunked)
        m_length = -1;
    if (m_length > m_maxBodyBytes) {
        finish(Oversized);
        return false;
    }
    m_haveHead = true;
    return true;
}

// True once the whole body is in; an oversized or malformed one ends the exchange.
bool OnvifHttpExchange::readBody()
{
    if (!m_chunked) {
        m_body += m_buffer;
        m_buffer.clear();
        if (m_body.size() > m_maxBodyBytes) {
            finish(Oversized);
            return false;
        }
        return m_length >= 0 && m_body.size() >= m_length;
    }
    for (;;) {
        if (m_chunkLeft < 0) {
            const int lineEnd = m_buffer.indexOf("\r\n");
            if (lineEnd < 0) {
                if (m_buffer.size() > MaxHeadBytes)
                    finish(Malformed, QStringLiteral("a chunk size line is too long"));
                return false;
            }
            bool ok = false;
            const QByteArray size = m_buffer.left(lineEnd).split(';').constFirst().trimmed();
            m_chunkLeft = size.toLongLong(&ok, 16);
            if (!ok || m_chunkLeft < 0 || size.size() > 15) {
                finish(Malformed, QStringLiteral("a chunk size is not valid"));
                return false;
            }
            m_buffer.remove(0, lineEnd + 2);
            if (m_chunkLeft == 0)
                return true; // trailers, if any, are not needed
            if (m_body.size() + m_chunkLeft > m_maxBodyBytes) {
                finish(Oversized);
                return false;
            }
        }
        if (m_buffer.size() < m_chunkLeft + 2)
            return false;
        m_body += m_buffer.left(int(m_chunkLeft));
        m_buffer.remove(0, int(m_chunkLeft) + 2);
        m_chunkLeft = -1;
    }
}

void OnvifHttpExchange::finish(Failure failure, const QString &text)
{
    if (m_done)
        return;
    m_failure = failure;
    m_failureText = text;
    if (failure != NoFailure)
        m_body.clear();
    abort();
    emit finished();
}
