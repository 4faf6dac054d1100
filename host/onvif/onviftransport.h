#pragma once

#include "httpdigest.h"
#include "onviftypes.h"

#include <QObject>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class OnvifHttpExchange;
class QXmlStreamWriter;
class XmlNode;

// The request and answer plumbing under OnvifClient: SOAP requests posted to one NVR, queued so
// that only a few are in flight, each bounded in time and in the bytes its answer may have,
// sent once more with HTTP Digest where the NVR asks for it, and their answers or faults read.
class OnvifTransport : public QObject // used from the one thread it lives in
{
    Q_OBJECT

public:
    struct Limits {
        int timeoutMs = 10000;
        int maxConcurrent = 2;
        qint64 maxDocumentBytes = 8 * 1024 * 1024;
    };
    using BodyWriter = std::function<void(QXmlStreamWriter &)>;
    // answer: the expected element, valid during the call only; sentMs: when the request left.
    using Answered = std::function<void(const XmlNode &answer, const OnvifError &error, qint64 sentMs)>;

    // deviceUrl: without user info; it names the NVR in messages.
    OnvifTransport(const QUrl &deviceUrl, const QString &user, const QString &password, QObject *parent = nullptr);
    ~OnvifTransport() override;

    void setLimits(const Limits &limits);
    const Limits &limits() const { return m_limits; }
    void setClockOffsetMs(qint64 ms); // the NVR's clock minus ours, for the login's Created
    QString nvrName() const; // host:port
    OnvifError error(OnvifError::Kind kind, const QString &action, const QString &why) const;
    // Queues action of the service serviceNs at url; secured: with the UsernameToken. done is
    // called from the event loop, never from inside call().
    void call(const QString &action, const char *serviceNs, const QUrl &url, const BodyWriter &body,
              bool secured, const Answered &done);

private:
    struct Call;

    void startQueued();
    void send(const std::shared_ptr<Call> &c);
    void onFinished(const std::shared_ptr<Call> &c, OnvifHttpExchange *exchange);
    bool retryWithDigest(const std::shared_ptr<Call> &c, const OnvifHttpExchange &exchange);
    OnvifError answerError(const Call &c, const OnvifHttpExchange &exchange, XmlNode *answerOut);
    void complete(const std::shared_ptr<Call> &c, XmlNode &&answer, const OnvifError &error);

    QUrl m_deviceUrl;
    QString m_user;
    QString m_password;
    Limits m_limits;
    qint64 m_clockOffsetMs = 0;
    HttpDigest m_digest;
    std::deque<std::shared_ptr<Call>> m_queue;
    std::vector<std::shared_ptr<Call>> m_running;
};
