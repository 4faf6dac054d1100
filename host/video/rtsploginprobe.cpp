#include "rtsploginprobe.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTimer>

#include <gst/rtsp/gstrtspmessage.h>

namespace {

const int kMaxHeadBytes = 16 * 1024;
const int kTimeoutMs = 5000;

// A value copied into our requests: no control character, no quote, no backslash.
bool isPlain(const QByteArray &value)
{
    for (const char c : value) {
        if (uchar(c) < 0x20 || c == 0x7f || c == '"' || c == '\\')
            return false;
    }
    return true;
}

} // namespace

RtspLoginProbe::RtspLoginProbe(const QUrl &uri, QObject *parent)
    : QObject(parent)
    , m_uri(uri)
    , m_socket(new QTcpSocket(this))
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_socket, SIGNAL(connected()), this, SLOT(send()));
    connect(m_socket, SIGNAL(readyRead()), this, SLOT(read()));
    connect(m_socket, SIGNAL(errorOccurred(QAbstractSocket::SocketError)), this, SLOT(connectionFailed()));
    connect(m_timer, SIGNAL(timeout()), this, SLOT(timedOut()));
}

void RtspLoginProbe::start()
{
    m_timer->start(kTimeoutMs);
    m_socket->connectToHost(m_uri.host(), quint16(m_uri.port(554)));
}

void RtspLoginProbe::send()
{
    const QByteArray target = m_uri.adjusted(QUrl::RemoveUserInfo).toEncoded();
    if (!isPlain(target)) {
        finish(Failed, QCoreApplication::translate("VideoPipeline", "the replay address is malformed"));
        return;
    }
    m_socket->write("DESCRIBE " + target + " RTSP/1.0\r\nCSeq: 1\r\nAccept: application/sdp\r\n\r\n");
}

void RtspLoginProbe::read()
{
    if (m_outcome != Pending)
        return;
    m_answer += m_socket->read(kMaxHeadBytes + 1 - m_answer.size());
    const int end = m_answer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_answer.size() > kMaxHeadBytes)
            finish(Failed, QCoreApplication::translate("VideoPipeline", "its answer is too long"));
        return;
    }
    const QList<QByteArray> lines = m_answer.left(end).split('\n');
    const QList<QByteArray> status = lines.front().trimmed().split(' ');
    bool numeric = false;
    const int code = status.size() >= 2 && status.front().startsWith("RTSP/") ? status.at(1).toInt(&numeric) : 0;
    if (!numeric) {
        finish(Failed, QCoreApplication::translate("VideoPipeline", "its answer is not RTSP"));
        return;
    }
    if (code != 401) {
        // Whatever else the recorder answers, rtspsrc meets it again and tells.
        finish(Open);
        return;
    }
    QList<QByteArray> challenges;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "www-authenticate")
            challenges.push_back(line.mid(colon + 1).trimmed());
    }
    readChallenges(challenges);
}

void RtspLoginProbe::readChallenges(const QList<QByteArray> &challenges)
{
    // GStreamer's own parser reads the challenges out of a message that holds them.
    GstRTSPMessage *message = nullptr;
    gst_rtsp_message_new_response(&message, GST_RTSP_STS_UNAUTHORIZED, nullptr, nullptr);
    for (const QByteArray &challenge : challenges)
        gst_rtsp_message_add_header(message, GST_RTSP_HDR_WWW_AUTHENTICATE, challenge.constData());
    GstRTSPAuthCredential **credentials =
        gst_rtsp_message_parse_auth_credentials(message, GST_RTSP_HDR_WWW_AUTHENTICATE);
    bool basic = false;
    bool digest = false;
    for (GstRTSPAuthCredential **credential = credentials; credential && *credential && !digest; ++credential) {
        basic = basic || (*credential)->scheme == GST_RTSP_AUTH_BASIC;
        if ((*credential)->scheme != GST_RTSP_AUTH_DIGEST)
            continue;
        QByteArray realm, nonce, opaque, algorithm;
        for (GstRTSPAuthParam **param = (*credential)->params; param && *param; ++param) {
            const QByteArray name = QByteArray((*param)->name).toLower();
            const QByteArray value((*param)->value);
            if (name == "realm")
                realm = value;
            else if (name == "nonce")
                nonce = value;
            else if (name == "opaque")
                opaque = value;
            else if (name == "algorithm")
                algorithm = value.toUpper();
        }
        // MD5 only, as rtspsrc's own Digest.
        if (!nonce.isEmpty() && isPlain(realm) && isPlain(nonce) && isPlain(opaque)
            && (algorithm.isEmpty() || algorithm == "MD5")) {
            m_realm = realm;
            m_nonce = nonce;
            m_opaque = opaque;
            digest = true;
        }
    }
    if (credentials)
        gst_rtsp_auth_credentials_free(credentials);
    gst_rtsp_message_free(message);
    finish(digest ? Digest : basic ? BasicOnly : Unknown);
}

void RtspLoginProbe::connectionFailed()
{
    finish(Failed, m_socket->errorString());
}

void RtspLoginProbe::timedOut()
{
    finish(Failed, QCoreApplication::translate("VideoPipeline", "no answer within %1 s").arg(kTimeoutMs / 1000));
}

void RtspLoginProbe::finish(Outcome outcome, const QString &error)
{
    if (m_outcome != Pending)
        return;
    m_outcome = outcome;
    m_error = error;
    m_timer->stop();
    m_socket->abort();
    emit finished();
}
