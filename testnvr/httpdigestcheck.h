#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <deque>

// The test NVR's side of HTTP Digest (RFC 7616 with MD5 and qop "auth"): challenges with nonces
// of its own, and answers checked against them with each nonce count used once (requests sent
// side by side may arrive out of their count's order).
class HttpDigestCheck
{
public:
    static constexpr int RememberedNonces = 256;
    // After this many answers a nonce is refused, and the client gets a fresh challenge.
    static constexpr int MaxCountsPerNonce = 4096;

    explicit HttpDigestCheck(const QByteArray &realm = "testnvr");
    // The value of a WWW-Authenticate header with a fresh nonce.
    QByteArray challenge();
    // target: the request's target, which the answer's uri must name.
    bool check(const QByteArray &authorization, const QByteArray &method, const QByteArray &target, const QString &user,
               const QString &password, QString *why);

private:
    QByteArray m_realm;
    QHash<QByteArray, QSet<quint32>> m_nonceCounts; // issued nonce to the counts used with it
    std::deque<QByteArray> m_nonceOrder;
};
