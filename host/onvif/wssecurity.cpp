#include "wssecurity.h"

#include "onvifnamespaces.h"
#include "xsdatetime.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QXmlStreamWriter>

QByteArray WsSecurity::passwordDigest(const QByteArray &nonce, const QString &created, const QString &password)
{
    return QCryptographicHash::hash(nonce + created.toUtf8() + password.toUtf8(), QCryptographicHash::Sha1)
        .toBase64();
}

void WsSecurity::writeHeader(QXmlStreamWriter &writer, const QString &user, const QString &password,
                             const QDateTime &created)
{
    quint32 random[4];
    QRandomGenerator::system()->fillRange(random);
    const QByteArray nonce(reinterpret_cast<const char *>(random), sizeof random);
    const QString createdText = formatXsDateTime(created);

    writer.writeStartElement(OnvifNs::Wsse, QStringLiteral("Security"));
    writer.writeAttribute(OnvifNs::Soap, QStringLiteral("mustUnderstand"), QStringLiteral("1"));
    writer.writeStartElement(OnvifNs::Wsse, QStringLiteral("UsernameToken"));
    writer.writeTextElement(OnvifNs::Wsse, QStringLiteral("Username"), user);
    writer.writeStartElement(OnvifNs::Wsse, QStringLiteral("Password"));
    writer.writeAttribute(QStringLiteral("Type"), OnvifNs::PasswordDigestType);
    writer.writeCharacters(QString::fromLatin1(passwordDigest(nonce, createdText, password)));
    writer.writeEndElement();
    writer.writeStartElement(OnvifNs::Wsse, QStringLiteral("Nonce"));
    writer.writeAttribute(QStringLiteral("EncodingType"), OnvifNs::Base64Encoding);
    writer.writeCharacters(QString::fromLatin1(nonce.toBase64()));
    writer.writeEndElement();
    writer.writeTextElement(OnvifNs::Wsu, QStringLiteral("Created"), createdText);
    writer.writeEndElement();
    writer.writeEndElement();
}
