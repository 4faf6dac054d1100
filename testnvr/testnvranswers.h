#pragma once

#include "testnvrsearches.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

class QXmlStreamWriter;

// The documents the test NVR answers with, shaped as the ONVIF WSDL and XSD files define them
// and with the prefixes real devices use (SOAP-ENV, tt, tds, tse, trp, tns1, wsnt, ter).
class TestNvrAnswers
{
public:
    using BodyWriter = std::function<void(QXmlStreamWriter &)>;

    static QByteArray envelope(const BodyWriter &body);
    // A SOAP 1.2 fault: code "Sender" or "Receiver", ONVIF subcodes ("ter:NotAuthorized").
    static QByteArray fault(const QString &code, const QStringList &subcodes, const QString &reason);

    static void systemDateAndTime(QXmlStreamWriter &w, qint64 nvrNowMs);
    static void services(QXmlStreamWriter &w, const QUrl &base);
    static void searchToken(QXmlStreamWriter &w, const QString &answer, const QString &token);
    static void recordingResults(QXmlStreamWriter &w, const TestNvrSearches::Page &page);
    static void recordingInformationAnswer(QXmlStreamWriter &w, const TestNvrRecording &recording);
    static void eventResults(QXmlStreamWriter &w, const TestNvrSearches::Page &page);
    static void endSearch(QXmlStreamWriter &w, qint64 nvrNowMs);
    static void replayUri(QXmlStreamWriter &w, const QString &uri);
    static void replayCapabilities(QXmlStreamWriter &w, bool reversePlayback);

private:
    static void recordingInformation(QXmlStreamWriter &w, const char *ns, const TestNvrRecording &recording);
    static void eventResult(QXmlStreamWriter &w, const TestNvrSearches::EventResult &event);
};
