#include "httpdigest.h"

#include <QCryptographicHash>
#include <QHash>
#include <QList>
#include <QRandomGenerator>

#include <algorithm>
#include <vector>

namespace {

using Params = QHash<QByteArray, QByteArray>;

// The auth-params of each Digest challenge in one header value, and whether a Basic one is
// among them. A challenge's parameters end where the next scheme begins (a token not followed
// by "=").
void challengesIn(const QByteArray &value, std::vector<Params> *digests, bool *basic)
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
            inDigest = token == "digest";
            if (inDigest)
                digests->emplace_back();
            *basic = *basic || token == "basic";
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
            digests->back().insert(token, param);
    }
}

// CR, LF, NUL or any other control character: what is copied into the Authorization header
// must not end it or add another.
bool isSha256(const Params &params)
{
    return params.value("algorithm").toUpper() == "SHA-256";
}

bool hasControl(const QByteArray &value)
{
    return std::any_of(value.begin(), value.end(), [](char c) { return uchar(c) < 0x20 || uchar(c) == 0x7f; });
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
    std::vector<Params> digests;
    bool basic = false;
    for (const QByteArray &value : wwwAuthenticate) {
        if (hasControl(value)) {
            *why = QStringLiteral("the NVR's HTTP login challenge carries control characters");
            return false;
        }
        challengesIn(value, &digests, &basic);
    }
    // Of the usable challenges the first SHA-256 one, else the first MD5 one.
    const Params *chosen = nullptr;
    for (const Params &params : digests) {
        const QByteArray algorithm = params.value("algorithm", "MD5").toUpper();
        if (algorithm != "MD5" && algorithm != "SHA-256") {
            *why = QStringLiteral("the NVR asks for HTTP Digest with algorithm %1").arg(QString::fromLatin1(algorithm.left(32)));
            continue;
        }
        bool auth = false;
        for (const QByteArray &q : params.value("qop").split(','))
            auth = auth || q.trimmed() == "auth";
        if ((params.contains("qop") && !auth) || params.value("nonce").isEmpty()) {
            *why = QStringLiteral("the NVR's HTTP Digest challenge is not usable");
            continue;
        }
        if (!chosen || (algorithm == "SHA-256" && !isSha256(*chosen)))
            chosen = &params;
    }
    if (!chosen) {
        if (why->isEmpty()) {
            *why = basic ? QStringLiteral("the NVR asks for HTTP Basic, which would send the password in the clear; only Digest is used")
                         : QStringLiteral("the NVR asks for an HTTP login other than Digest");
        }
        return false;
    }
    why->clear();
    m_realm = chosen->value("realm");
    m_nonce = chosen->value("nonce");
    m_opaque = chosen->value("opaque");
    m_algorithm = chosen->value("algorithm", "MD5").toUpper();
    m_sha256 = m_algorithm == "SHA-256";
    m_qopAuth = chosen->contains("qop");
    m_nonceCount = 0;
    return true;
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
