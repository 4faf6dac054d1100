#include "httpdigest.h"

#include <QCryptographicHash>
#include <QHash>
#include <QList>
#include <QRandomGenerator>

namespace {

// The auth-params of the Digest challenge in one header value, or false if it has none. The
// parameters end where the next scheme begins (a token not followed by "=").
bool digestParams(const QByteArray &value, QHash<QByteArray, QByteArray> *params)
{
    int at = 0;
    bool inDigest = false;
    const int n = value.size();
    while (at < n) {
        while (at < n && (value.at(at) == ' ' || value.at(at) == ',' || value.at(at) == '\t'))
            ++at;
        int end = at;
        while (end < n && value.at(end) != '=' && value.at(end) != ' ' && value.at(end) != ',')
            ++end;
        const QByteArray token = value.mid(at, end - at).toLower();
        at = end;
        while (at < n && value.at(at) == ' ')
            ++at;
        if (at >= n || value.at(at) != '=') {
            if (inDigest)
                return true; // the next scheme
            inDigest = token == "digest";
            continue;
        }
        ++at;
        while (at < n && value.at(at) == ' ')
            ++at;
        QByteArray param;
        if (at < n && value.at(at) == '"') {
            ++at;
            while (at < n && value.at(at) != '"') {
                if (value.at(at) == '\\' && at + 1 < n)
                    ++at;
                param += value.at(at++);
            }
            ++at;
        } else {
            while (at < n && value.at(at) != ',' && value.at(at) != ' ')
                param += value.at(at++);
        }
        if (inDigest)
            params->insert(token, param);
    }
    return inDigest;
}

QByteArray quoted(const QByteArray &text)
{
    QByteArray out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

} // namespace

bool HttpDigest::setChallenge(const QList<QByteArray> &wwwAuthenticate, QString *why)
{
    for (const QByteArray &value : wwwAuthenticate) {
        QHash<QByteArray, QByteArray> params;
        if (!digestParams(value, &params))
            continue;
        const QByteArray algorithm = params.value("algorithm", "MD5").toUpper();
        if (algorithm != "MD5" && algorithm != "SHA-256") {
            *why = QStringLiteral("the NVR asks for HTTP Digest with algorithm %1").arg(QString::fromLatin1(algorithm.left(32)));
            continue;
        }
        const QList<QByteArray> qops = params.value("qop").split(',');
        bool auth = false;
        for (const QByteArray &q : qops)
            auth = auth || q.trimmed() == "auth";
        if (!params.contains("qop") || auth) {
            m_realm = params.value("realm");
            m_nonce = params.value("nonce");
            m_opaque = params.value("opaque");
            m_algorithm = algorithm;
            m_sha256 = algorithm == "SHA-256";
            m_qopAuth = auth;
            m_nonceCount = 0;
            if (!m_nonce.isEmpty())
                return true;
        }
        *why = QStringLiteral("the NVR's HTTP Digest challenge is not usable");
    }
    if (why->isEmpty())
        *why = QStringLiteral("the NVR asks for an HTTP login other than Digest");
    return false;
}

QByteArray HttpDigest::hash(const QByteArray &data) const
{
    return QCryptographicHash::hash(data, m_sha256 ? QCryptographicHash::Sha256 : QCryptographicHash::Md5).toHex();
}

QByteArray HttpDigest::authorization(const QByteArray &method, const QByteArray &uri, const QString &user,
                                     const QString &password)
{
    const QByteArray ha1 = hash(user.toUtf8() + ':' + m_realm + ':' + password.toUtf8());
    const QByteArray ha2 = hash(method + ':' + uri);
    QByteArray header = "Digest username=" + quoted(user.toUtf8()) + ", realm=" + quoted(m_realm)
        + ", nonce=" + quoted(m_nonce) + ", uri=" + quoted(uri) + ", algorithm=" + m_algorithm;
    if (m_qopAuth) {
        const QByteArray nc = QByteArray::number(++m_nonceCount, 16).rightJustified(8, '0');
        const QByteArray cnonce = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
        header += ", qop=auth, nc=" + nc + ", cnonce=" + quoted(cnonce) + ", response="
            + quoted(hash(ha1 + ':' + m_nonce + ':' + nc + ':' + cnonce + ":auth:" + ha2));
    } else {
        header += ", response=" + quoted(hash(ha1 + ':' + m_nonce + ':' + ha2));
    }
    if (!m_opaque.isEmpty())
        header += ", opaque=" + quoted(m_opaque);
    return header;
}
