#include "usernametokencheck.h"

#include "onvifnamespaces.h"
#include "xmlnode.h"

#include <QCryptographicHash>
#include <QDateTime>

void UsernameTokenCheck::setCredentials(const QString &user, const QString &password)
{
    m_user = user;
    m_password = password;
}

bool UsernameTokenCheck::check(const XmlNode &envelope, qint64 nvrNowMs, QString *why)
{
    const XmlNode *header = envelope.child(OnvifNs::Soap, "Header");
    const XmlNode *security = header ? header->child(OnvifNs::Wsse, "Security") : nullptr;
    const XmlNode *token = security ? security->child(OnvifNs::Wsse, "UsernameToken") : nullptr;
    if (!token) {
        *why = QStringLiteral("no UsernameToken");
        return false;
    }
    const XmlNode *password = token->child(OnvifNs::Wsse, "Password");
    const QByteArray nonce = QByteArray::fromBase64(token->childText(OnvifNs::Wsse, "Nonce").toLatin1());
    const QString created = token->childText(OnvifNs::Wsu, "Created");
    if (token->childText(OnvifNs::Wsse, "Username") != m_user || !password
        || password->attribute(QStringLiteral("Type")) != QLatin1String(OnvifNs::PasswordDigestType) || nonce.isEmpty()) {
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
