#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

class QXmlStreamWriter;

// A SOAP 1.2 request: the envelope with the ONVIF prefixes declared once, a WS-Security header
// where there is a user, and the body the caller writes.
class SoapEnvelope
{
public:
    using BodyWriter = std::function<void(QXmlStreamWriter &)>;
    // nvrNow: the NVR's present time, which goes into the UsernameToken's Created.
    static QByteArray build(const BodyWriter &body, const QString &user, const QString &password,
                            const QDateTime &nvrNow);
};
