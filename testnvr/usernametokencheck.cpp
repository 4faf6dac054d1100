#include "usernametokencheck.h"

#include "soaprequest.h"
#include "testnvrnamespaces.h"

#include <QCryptographicHash>
#include <QDateTime>

void UsernameTokenCheck::setCredentials(const QString &user, const QString &password)
{
    m_user = user;
    m_password = password;
}

bool UsernameTokenCheck::check(const SoapRequest &request, qint64 nvrNowMs, QString *why)
{
    using Element = SoapRequest::Element;
    const Element *header = request.header();
    const Element *security = header ? header->find(TestNvrNs::WsSecurity, "Security") : nullptr;
    const Element *token = security ? security->find(TestNvrNs::WsSecurity, "UsernameToken") : nullptr;
    if (!token) {
        *why = QStringLiteral("no UsernameToken");
        return false;
    }
    const Element *password = token->find(TestNvrNs::WsSecurity, "Password");
    const QByteArray nonce = QByteArray::fromBase64(token->textOf(TestNvrNs::WsSecurity, "Nonce").toLatin1());
    const QString created = token->textOf(TestNvrNs::WsUtility, "Created");
    if (token->textOf(TestNvrNs::WsSecurity, "Username") != m_user || !password
        || password->attribute("Type") != QLatin1String(TestNvrNs::PasswordDigest) || nonce.isEmpty()) {
        *why = QStringLiteral("unknown user or no password digest");
        return false;
    }
    const QByteArray expected = QCryptographicHash::hash(nonce + created.toUtf8() + m_password.toUtf8(),
                                                         QCryptographicHash::Sha1).toBase64();
    if (password->text.toLatin1() != expected) {
        *why = QStringLiteral("wrong password digest");
        return false;
    }
    const QDateTime createdTime = QDateTime::fromString(created, Qt::ISODateWithMs);
    if (!createdTime.isValid() || qAbs(createdTime.toMSecsSinceEpoch() - nvrNowMs) > MaxClockSkewMs) {
        *why = QStringLiteral("created time too far from the clock");
        return false;
    }
    if (m_nonces.contains(nonce)) {
        *why = QStringLiteral("nonce used before");
        return false;
    }
    m_nonces.insert(nonce);
    m_nonceOrder.push_back(nonce);
    if (int(m_nonceOrder.size()) > RememberedNonces) {
        m_nonces.remove(m_nonceOrder.front());
        m_nonceOrder.pop_front();
    }
    return true;
}
