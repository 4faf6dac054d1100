#pragma once

#include <QByteArray>
#include <QString>

// HTTP Digest access authentication as a client (RFC 7616, and RFC 2617 servers without qop):
// MD5 or SHA-256, qop "auth". Holds the server's last challenge so that later requests carry an
// answer from the start, each with the next nonce count.
class HttpDigest
{
public:
    // Takes the Digest challenge among the values of the WWW-Authenticate headers of a 401.
    // False where there is none or it asks for what is not supported (reason in why).
    bool setChallenge(const QList<QByteArray> &wwwAuthenticate, QString *why);
    bool hasChallenge() const { return !m_nonce.isEmpty(); }
    // The Authorization header's value for a request; uri is the request target (path and query).
    QByteArray authorization(const QByteArray &method, const QByteArray &uri, const QString &user,
                             const QString &password);

private:
    QByteArray hash(const QByteArray &data) const;

    QByteArray m_realm, m_nonce, m_opaque, m_algorithm;
    bool m_qopAuth = false;
    bool m_sha256 = false;
    quint32 m_nonceCount = 0;
};
