#include "soapenvelope.h"

#include "onvifnamespaces.h"
#include "wssecurity.h"

#include <QXmlStreamWriter>

QByteArray SoapEnvelope::build(const BodyWriter &body, const QString &user, const QString &password,
                               const QDateTime &nvrNow)
{
    QByteArray document;
    QXmlStreamWriter writer(&document);
    writer.writeStartDocument();
    writer.writeNamespace(OnvifNs::Soap, QStringLiteral("s"));
    writer.writeNamespace(OnvifNs::Schema, QStringLiteral("tt"));
    writer.writeNamespace(OnvifNs::Device, QStringLiteral("tds"));
    writer.writeNamespace(OnvifNs::Search, QStringLiteral("tse"));
    writer.writeNamespace(OnvifNs::Replay, QStringLiteral("trp"));
    if (!user.isEmpty()) {
        writer.writeNamespace(OnvifNs::Wsse, QStringLiteral("wsse"));
        writer.writeNamespace(OnvifNs::Wsu, QStringLiteral("wsu"));
    }
    writer.writeStartElement(OnvifNs::Soap, QStringLiteral("Envelope"));
    if (!user.isEmpty()) {
        writer.writeStartElement(OnvifNs::Soap, QStringLiteral("Header"));
        WsSecurity::writeHeader(writer, user, password, nvrNow);
        writer.writeEndElement();
    }
    writer.writeStartElement(OnvifNs::Soap, QStringLiteral("Body"));
    body(writer);
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    return document;
}
