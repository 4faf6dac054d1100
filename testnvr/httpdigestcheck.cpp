#include "httpdigestcheck.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace {

QByteArray md5(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

// name=value and name="quoted value" pairs after "Digest ".
QHash<QByteArray, QByteArray> authParams(const QByteArray &header)
{
    QHash<QByteArray, QByteArray> params;
    int at = 7;
    while (at < header.size()) {
        const int eq = header.indexOf('=', at);
        if (eq < 0)
            break;
        const QByteArray name = header.mid(at, eq - at).trimmed().toLower();
        at = eq + 1;
        QByteArray value;
        if (at < header.size() && header.at(at) == '"') {
            for (++at; at < header.size() && header.at(at) != '"'; ++at) {
                if (header.at(at) == '\\')
                    ++at;
                if (at < header.size())
                    value += header.at(at);
            }
            ++at;
        } else {
            const int comma = header.indexOf(',', at);
            value = header.mid(at, comma < 0 ? -1 : comma - at).trimmed();
            at = comma < 0 ? header.size() : comma;
        }
        params.insert(name, value);
        const int comma = header.indexOf(',', at);
        if (comma < 0)
            break;
        at = comma + 1;
    }
    return params;
}

} // namespace

HttpDigestCheck::HttpDigestCheck(const QByteArray &realm)
    : m_realm(realm)
{
}

QByteArray HttpDigestCheck::challenge()
{
    quint32 random[4];
    QRandomGenerator::system()->fillRange(random);
    const QByteArray nonce = QByteArray(reinterpret_cast<const char *>(random), sizeof random).toHex();
    m_nonceCounts.insert(nonce, {});
    m_nonceOrder.push_back(nonce);
    if (int(m_nonceOrder.size()) > RememberedNonces) {
        m_nonceCounts.remove(m_nonceOrder.front());
        m_nonceOrder.pop_front();
    }
    return "Digest realm=\"" + m_realm + "\", qop=\"auth\", algorithm=MD5, nonce=\"" + nonce + "\", opaque=\"zel\"";
}

bool HttpDigestCheck::check(const QByteArray &authorization, const QByteArray &method, const QByteArray &target, const QString &user,
                            const QString &password, QString *why)
{
    if (!authorization.startsWith("Digest ")) {
        *why = QStringLiteral("no HTTP Digest answer");
        return false;
    }
    const QHash<QByteArray, QByteArray> p = authParams(authorization);
    const QByteArray nonce = p.value("nonce");
    const auto count = m_nonceCounts.find(nonce);
    if (count == m_nonceCounts.end() || p.value("realm") != m_realm || p.value("qop") != "auth"
        || p.value("username") != user.toUtf8() || p.value("uri") != target) {
        *why = QStringLiteral("HTTP Digest answer to another challenge or user");
        return false;
    }
    bool ok = false;
    const quint32 nc = p.value("nc").toUInt(&ok, 16);
    if (!ok || count.value().contains(nc) || count.value().size() >= MaxCountsPerNonce) {
        *why = QStringLiteral("HTTP Digest nonce count used before");
        return false;
    }
    const QByteArray ha1 = md5(user.toUtf8() + ':' + m_realm + ':' + password.toUtf8());
    const QByteArray ha2 = md5(method + ':' + p.value("uri"));
    const QByteArray expected = md5(ha1 + ':' + nonce + ':' + p.value("nc") + ':' + p.value("cnonce") + ":auth:" + ha2);
    if (p.value("response") != expected) {
        *why = QStringLiteral("wrong HTTP Digest response");
        return false;
    }
    count.value().insert(nc);
    return true;
}
