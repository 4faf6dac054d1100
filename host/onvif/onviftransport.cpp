#include "onviftransport.h"

#include "onvifhttpexchange.h"
#include "onviflog.h"
#include "soapanswer.h"
#include "soapenvelope.h"
#include "xmlnode.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

#include <algorithm>

// The messages keep the translation context they have always had, the client's: hence
// QCoreApplication::translate("OnvifClient", ...) rather than tr().

struct OnvifTransport::Call {
    QString action;
    QString soapAction;
    QUrl url;
    BodyWriter body;
    bool secured = true;
    Answered done;
    OnvifHttpExchange *exchange = nullptr;
    qint64 sentMs = 0;
    bool timedOut = false;
    bool digestTried = false;
    QString digestRefused; // why the NVR's HTTP login could not be answered
};

OnvifTransport::OnvifTransport(const QUrl &deviceUrl, const QString &user, const QString &password, QObject *parent)
    : QObject(parent)
    , m_deviceUrl(deviceUrl)
    , m_user(user)
    , m_password(password)
{
}

OnvifTransport::~OnvifTransport()
{
    m_queue.clear();
    const auto running = std::move(m_running);
    for (const std::shared_ptr<Call> &c : running)
        delete c->exchange;
}

void OnvifTransport::setLimits(const Limits &limits)
{
    m_limits = limits;
    m_limits.maxConcurrent = std::max(1, m_limits.maxConcurrent);
}

void OnvifTransport::setClockOffsetMs(qint64 ms)
{
    m_clockOffsetMs = ms;
}

QString OnvifTransport::nvrName() const
{
    const int port = m_deviceUrl.port(m_deviceUrl.scheme() == QLatin1String("https") ? 443 : 80);
    const QString host = m_deviceUrl.host().contains(QLatin1Char(':'))
        ? QLatin1Char('[') + m_deviceUrl.host() + QLatin1Char(']') : m_deviceUrl.host();
    return host + QLatin1Char(':') + QString::number(port);
}

OnvifError OnvifTransport::error(OnvifError::Kind kind, const QString &action, const QString &why) const
{
    OnvifError e;
    e.kind = kind;
    e.message = QCoreApplication::translate("OnvifClient", "NVR %1, %2: %3").arg(nvrName(), action, why);
    return e;
}

void OnvifTransport::call(const QString &action, const char *serviceNs, const QUrl &url, const BodyWriter &body,
                          bool secured, const Answered &done)
{
    auto c = std::make_shared<Call>();
    c->action = action;
    c->soapAction = QLatin1String(serviceNs) + QLatin1Char('/') + action;
    c->url = url;
    c->body = body;
    c->secured = secured;
    c->done = done;
    m_queue.push_back(c);
    startQueued();
}

void OnvifTransport::startQueued()
{
    while (!m_queue.empty() && int(m_running.size()) < m_limits.maxConcurrent) {
        std::shared_ptr<Call> c = m_queue.front();
        m_queue.pop_front();
        m_running.push_back(c);
        send(c);
    }
}

void OnvifTransport::send(const std::shared_ptr<Call> &c)
{
    const QDateTime nvrNow = QDateTime::currentDateTimeUtc().addMSecs(m_clockOffsetMs);
    const QByteArray document = SoapEnvelope::build(c->body, c->secured ? m_user : QString(), m_password, nvrNow);
    OnvifHttpExchange::Headers headers{
        {"Content-Type", QByteArray("application/soap+xml; charset=utf-8; action=\"") + c->soapAction.toUtf8() + '"'}};
    if (!m_user.isEmpty() && m_digest.hasChallenge()) {
        QByteArray target = c->url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        if (target.isEmpty())
            target = "/";
        headers.append({"Authorization", m_digest.authorization("POST", target, m_user, m_password)});
    }
    c->sentMs = QDateTime::currentMSecsSinceEpoch();
    auto *exchange = new OnvifHttpExchange(c->url, headers, document, m_limits.maxDocumentBytes, this);
    c->exchange = exchange;
    auto *timer = new QTimer(exchange);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, c, exchange] {
        if (c->exchange != exchange)
            return;
        c->timedOut = true;
        exchange->abort();
        onFinished(c, exchange);
    });
    timer->start(m_limits.timeoutMs);
    connect(exchange, &OnvifHttpExchange::finished, this, [this, c, exchange] { onFinished(c, exchange); });
}

void OnvifTransport::onFinished(const std::shared_ptr<Call> &c, OnvifHttpExchange *exchange)
{
    if (c->exchange != exchange)
        return;
    c->exchange = nullptr;
    exchange->deleteLater();
    if (retryWithDigest(c, *exchange))
        return;
    XmlNode answer;
    OnvifError e;
    switch (c->timedOut ? OnvifHttpExchange::NoFailure : exchange->failure()) {
    case OnvifHttpExchange::NoFailure:
        if (c->timedOut)
            e = error(OnvifError::TimedOut, c->action,
                      QCoreApplication::translate("OnvifClient", "no answer within %1 ms").arg(m_limits.timeoutMs));
        else
            e = answerError(*c, *exchange, &answer);
        break;
    case OnvifHttpExchange::Oversized:
        e = error(OnvifError::Oversized, c->action,
                  QCoreApplication::translate("OnvifClient", "the answer is larger than %1 bytes").arg(m_limits.maxDocumentBytes));
        break;
    case OnvifHttpExchange::Compressed:
        e = error(OnvifError::Malformed, c->action,
                  QStringLiteral("the answer is compressed (%1) though asked for uncompressed")
                      .arg(QString::fromLatin1(exchange->contentCoding())));
        break;
    case OnvifHttpExchange::Malformed:
        e = error(OnvifError::Malformed, c->action,
                  QCoreApplication::translate("OnvifClient", "malformed answer: %1").arg(exchange->failureText()));
        break;
    case OnvifHttpExchange::Refused:
        e = error(OnvifError::Unreachable, c->action, QCoreApplication::translate("OnvifClient", "the connection is refused"));
        break;
    case OnvifHttpExchange::HostNotFound:
        e = error(OnvifError::Unreachable, c->action, QCoreApplication::translate("OnvifClient", "the host is not found"));
        break;
    case OnvifHttpExchange::ConnectionTimedOut:
        e = error(OnvifError::TimedOut, c->action, QCoreApplication::translate("OnvifClient", "the connection timed out"));
        break;
    case OnvifHttpExchange::ClosedEarly:
        e = error(OnvifError::Unreachable, c->action, QCoreApplication::translate("OnvifClient", "the NVR closed the connection without an answer"));
        break;
    case OnvifHttpExchange::OtherFailure:
        e = error(OnvifError::Unreachable, c->action,
                  QCoreApplication::translate("OnvifClient", "no connection (%1)").arg(exchange->failureText()));
        break;
    }
    complete(c, std::move(answer), e);
}

bool OnvifTransport::retryWithDigest(const std::shared_ptr<Call> &c, const OnvifHttpExchange &exchange)
{
    if (c->timedOut || exchange.failure() != OnvifHttpExchange::NoFailure || c->digestTried || m_user.isEmpty()
        || exchange.status() != 401)
        return false;
    QList<QByteArray> challenges;
    for (const auto &header : exchange.headers()) {
        if (header.first.compare("WWW-Authenticate", Qt::CaseInsensitive) == 0)
            challenges << header.second;
    }
    if (!m_digest.setChallenge(challenges, &c->digestRefused))
        return false;
    c->digestTried = true;
    send(c);
    return true;
}

OnvifError OnvifTransport::answerError(const Call &c, const OnvifHttpExchange &exchange, XmlNode *answerOut)
{
    const int status = exchange.status();
    if (status == 401) {
        QString why = QCoreApplication::translate("OnvifClient", "the NVR refuses the login (HTTP 401)");
        if (m_user.isEmpty())
            why = QCoreApplication::translate("OnvifClient", "the NVR asks for a login and none is given");
        else if (!c.digestRefused.isEmpty())
            why = c.digestRefused;
        return error(OnvifError::LoginRefused, c.action, why);
    }
    const QByteArray answerName = c.action.toUtf8() + "Response";
    const QByteArray ns = c.soapAction.left(c.soapAction.lastIndexOf(QLatin1Char('/'))).toUtf8();
    SoapAnswer answer;
    switch (answer.read(exchange.body(), ns.constData(), answerName.constData())) {
    case SoapAnswer::Answer:
        if (status >= 300)
            break;
        *answerOut = answer.takeAnswer();
        return OnvifError();
    case SoapAnswer::Fault:
        return error(answer.notAuthorized() ? OnvifError::LoginRefused : OnvifError::SoapFault, c.action,
                     answer.notAuthorized() ? QCoreApplication::translate("OnvifClient", "the NVR refuses the login (%1: %2)").arg(answer.faultCodes(), answer.why())
                                            : QCoreApplication::translate("OnvifClient", "SOAP fault %1: %2").arg(answer.faultCodes(), answer.why()));
    case SoapAnswer::Unexpected:
        if (status >= 300)
            break;
        return error(OnvifError::Malformed, c.action, answer.why());
    case SoapAnswer::Malformed:
        if (status >= 300)
            break;
        return error(OnvifError::Malformed, c.action, QCoreApplication::translate("OnvifClient", "malformed answer: %1").arg(answer.why()));
    }
    const bool missing = status == 404 || status == 405 || status == 501;
    return error(missing ? OnvifError::Unsupported : OnvifError::SoapFault, c.action,
                 QCoreApplication::translate("OnvifClient", "the NVR answers HTTP %1 without a SOAP fault").arg(status));
}

void OnvifTransport::complete(const std::shared_ptr<Call> &c, XmlNode &&answer, const OnvifError &e)
{
    m_running.erase(std::remove(m_running.begin(), m_running.end(), c), m_running.end());
    startQueued();
    if (e.isError())
        qCDebug(lcOnvif).noquote() << e.message; // names the NVR and the action, no login
    // Called back from the event loop, not from inside the exchange's signal: the callback may
    // destroy the client, and with it this transport and its exchanges.
    auto result = std::make_shared<XmlNode>(std::move(answer));
    QTimer::singleShot(0, this, [c, result, e] { c->done(*result, e, c->sentMs); });
}
