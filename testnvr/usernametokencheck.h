#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <deque>

class SoapRequest;

// The test NVR's check of a request's WS-Security UsernameToken: the user, the password digest
// over nonce, created time and password, a created time near the NVR's clock and a nonce not
// seen before.
class UsernameTokenCheck
{
public:
    static constexpr qint64 MaxClockSkewMs = 5 * 60 * 1000;
    static constexpr int RememberedNonces = 4096;

    void setCredentials(const QString &user, const QString &password);
    // False with the reason where the request's token is missing or does not hold.
    bool check(const SoapRequest &request, qint64 nvrNowMs, QString *why);

private:
    QString m_user;
    QString m_password;
    std::deque<QByteArray> m_nonceOrder;
    QSet<QByteArray> m_nonces;
};
