#pragma once

#include <QByteArray>

class QDateTime;
class QString;
class QXmlStreamWriter;

// WS-Security UsernameToken with a password digest (OASIS Web Services Security, UsernameToken
// Profile 1.0, 3.1), as ONVIF devices check it: Base64(SHA-1(nonce + created + password)).
class WsSecurity
{
public:
    static QByteArray passwordDigest(const QByteArray &nonce, const QString &created, const QString &password);
    // The wsse:Security header with a fresh random nonce; created is the NVR's present time.
    static void writeHeader(QXmlStreamWriter &writer, const QString &user, const QString &password,
                            const QDateTime &created);
};
