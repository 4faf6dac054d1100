#include "testnvranswers.h"

#include "testnvrnamespaces.h"

#include <QDateTime>
#include <QTimeZone>
#include <QXmlStreamWriter>

namespace {

const char *tt = TestNvrNs::OnvifSchema;
const char VideoTrack[] = "VIDEO001";

QString xsTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

void simpleItem(QXmlStreamWriter &w, const QString &name, const QString &value)
{
    w.writeEmptyElement(tt, QStringLiteral("SimpleItem"));
    w.writeAttribute(QStringLiteral("Name"), name);
    w.writeAttribute(QStringLiteral("Value"), value);
}

} // namespace

QByteArray TestNvrAnswers::envelope(const BodyWriter &body)
{
    QByteArray document;
    QXmlStreamWriter w(&document);
    w.writeStartDocument();
    w.writeNamespace(TestNvrNs::SoapEnvelope, QStringLiteral("SOAP-ENV"));
    w.writeNamespace(TestNvrNs::OnvifSchema, QStringLiteral("tt"));
    w.writeNamespace(TestNvrNs::DeviceService, QStringLiteral("tds"));
    w.writeNamespace(TestNvrNs::SearchService, QStringLiteral("tse"));
    w.writeNamespace(TestNvrNs::ReplayService, QStringLiteral("trp"));
    w.writeNamespace(TestNvrNs::OnvifTopics, QStringLiteral("tns1"));
    w.writeNamespace(TestNvrNs::BaseNotification, QStringLiteral("wsnt"));
    w.writeNamespace(TestNvrNs::OnvifErrors, QStringLiteral("ter"));
    w.writeStartElement(TestNvrNs::SoapEnvelope, QStringLiteral("Envelope"));
    w.writeStartElement(TestNvrNs::SoapEnvelope, QStringLiteral("Body"));
    body(w);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return document;
}

// SOAP 1.2 Messaging Framework, 5.4 SOAP Fault, with the ONVIF subcodes of the ONVIF Core
// document, "Error Handling" (ter:NotAuthorized, ter:InvalidArgVal, ...).
QByteArray TestNvrAnswers::fault(const QString &code, const QStringList &subcodes, const QString &reason)
{
    return envelope([&](QXmlStreamWriter &w) {
        w.writeStartElement(TestNvrNs::SoapEnvelope, QStringLiteral("Fault"));
        w.writeStartElement(TestNvrNs::SoapEnvelope, QStringLiteral("Code"));
        w.writeTextElement(TestNvrNs::SoapEnvelope, QStringLiteral("Value"), QStringLiteral("SOAP-ENV:") + code);
        for (const QString &subcode : subcodes) {
            w.writeStartElement(TestNvrNs::SoapEnvelope, QStringLiteral("Subcode"));
            w.writeTextElement(TestNvrNs::SoapEnvelope, QStringLiteral("Value"), subcode);
        }
        for (int i = 0; i < subcodes.size(); ++i)
            w.writeEndElement();
        w.writeEndElement();
        w.writeStartElement(TestNvrNs::SoapEnvelope, QStringLiteral("Reason"));
        w.writeStartElement(TestNvrNs::SoapEnvelope, QStringLiteral("Text"));
        w.writeAttribute(QLatin1String(TestNvrNs::Xml), QStringLiteral("lang"), QStringLiteral("en"));
        w.writeCharacters(reason);
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
    });
}

// ONVIF Core, "GetSystemDateAndTime" (devicemgmt.wsdl, tt:SystemDateTime).
void TestNvrAnswers::systemDateAndTime(QXmlStreamWriter &w, qint64 nvrNowMs)
{
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(nvrNowMs, QTimeZone::utc());
    w.writeStartElement(TestNvrNs::DeviceService, QStringLiteral("GetSystemDateAndTimeResponse"));
    w.writeStartElement(TestNvrNs::DeviceService, QStringLiteral("SystemDateAndTime"));
    w.writeTextElement(tt, QStringLiteral("DateTimeType"), QStringLiteral("NTP"));
    w.writeTextElement(tt, QStringLiteral("DaylightSavings"), QStringLiteral("false"));
    w.writeStartElement(tt, QStringLiteral("TimeZone"));
    w.writeTextElement(tt, QStringLiteral("TZ"), QStringLiteral("UTC0"));
    w.writeEndElement();
    for (const char *which : {"UTCDateTime", "LocalDateTime"}) {
        w.writeStartElement(tt, QLatin1String(which));
        w.writeStartElement(tt, QStringLiteral("Time"));
        w.writeTextElement(tt, QStringLiteral("Hour"), QString::number(utc.time().hour()));
        w.writeTextElement(tt, QStringLiteral("Minute"), QString::number(utc.time().minute()));
        w.writeTextElement(tt, QStringLiteral("Second"), QString::number(utc.time().second()));
        w.writeEndElement();
        w.writeStartElement(tt, QStringLiteral("Date"));
        w.writeTextElement(tt, QStringLiteral("Year"), QString::number(utc.date().year()));
        w.writeTextElement(tt, QStringLiteral("Month"), QString::number(utc.date().month()));
        w.writeTextElement(tt, QStringLiteral("Day"), QString::number(utc.date().day()));
        w.writeEndElement();
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
}

// ONVIF Core, "GetServices" (devicemgmt.wsdl, tds:Service).
void TestNvrAnswers::services(QXmlStreamWriter &w, const QUrl &base)
{
    struct Service { const char *ns; const char *path; int minor; };
    static const Service list[] = {
        {TestNvrNs::DeviceService, "/onvif/device_service", 60},
        {TestNvrNs::SearchService, "/onvif/search_service", 42},
        {TestNvrNs::ReplayService, "/onvif/replay_service", 21},
    };
    w.writeStartElement(TestNvrNs::DeviceService, QStringLiteral("GetServicesResponse"));
    for (const Service &s : list) {
        QUrl xaddr = base;
        xaddr.setPath(QLatin1String(s.path));
        w.writeStartElement(TestNvrNs::DeviceService, QStringLiteral("Service"));
        w.writeTextElement(TestNvrNs::DeviceService, QStringLiteral("Namespace"), QLatin1String(s.ns));
        w.writeTextElement(TestNvrNs::DeviceService, QStringLiteral("XAddr"), xaddr.toString());
        w.writeStartElement(TestNvrNs::DeviceService, QStringLiteral("Version"));
        w.writeTextElement(tt, QStringLiteral("Major"), QStringLiteral("2"));
        w.writeTextElement(tt, QStringLiteral("Minor"), QString::number(s.minor));
        w.writeEndElement();
        w.writeEndElement();
    }
    w.writeEndElement();
}

// ONVIF Recording Search Service, "FindRecordings" and "FindEvents" (search.wsdl,
// tse:FindRecordingsResponse and tse:FindEventsResponse: the SearchToken).
void TestNvrAnswers::searchToken(QXmlStreamWriter &w, const QString &answer, const QString &token)
{
    w.writeStartElement(TestNvrNs::SearchService, answer);
    w.writeTextElement(TestNvrNs::SearchService, QStringLiteral("SearchToken"), token);
    w.writeEndElement();
}

// ONVIF Recording Search Service, "GetRecordingSearchResults" (tt:FindRecordingResultList).
void TestNvrAnswers::recordingResults(QXmlStreamWriter &w, const TestNvrSearches::Page &page)
{
    w.writeStartElement(TestNvrNs::SearchService, QStringLiteral("GetRecordingSearchResultsResponse"));
    w.writeStartElement(TestNvrNs::SearchService, QStringLiteral("ResultList"));
    w.writeTextElement(tt, QStringLiteral("SearchState"), page.completed ? QStringLiteral("Completed") : QStringLiteral("Searching"));
    for (const TestNvrRecording *r : page.recordings)
        recordingInformation(w, tt, *r);
    w.writeEndElement();
    w.writeEndElement();
}

// ONVIF Recording Search Service, "GetRecordingInformation".
void TestNvrAnswers::recordingInformationAnswer(QXmlStreamWriter &w, const TestNvrRecording &recording)
{
    w.writeStartElement(TestNvrNs::SearchService, QStringLiteral("GetRecordingInformationResponse"));
    recordingInformation(w, TestNvrNs::SearchService, recording);
    w.writeEndElement();
}

// tt:RecordingInformation of the ONVIF schema (onvif.xsd), as the Search Service returns it.
void TestNvrAnswers::recordingInformation(QXmlStreamWriter &w, const char *ns, const TestNvrRecording &recording)
{
    const std::vector<TestNvrSearches::Span> spans = TestNvrSearches::spans(recording);
    w.writeStartElement(ns, QStringLiteral("RecordingInformation"));
    w.writeTextElement(tt, QStringLiteral("RecordingToken"), recording.token);
    w.writeStartElement(tt, QStringLiteral("Source"));
    w.writeTextElement(tt, QStringLiteral("SourceId"), QStringLiteral("urn:testnvr:source:") + recording.token);
    w.writeTextElement(tt, QStringLiteral("Name"), recording.sourceName);
    w.writeTextElement(tt, QStringLiteral("Location"), QString());
    w.writeTextElement(tt, QStringLiteral("Description"), QStringLiteral("Camera %1").arg(recording.sourceName));
    w.writeTextElement(tt, QStringLiteral("Address"), QStringLiteral("urn:testnvr:camera:") + recording.token);
    w.writeEndElement();
    if (!spans.empty()) {
        w.writeTextElement(tt, QStringLiteral("EarliestRecording"), xsTime(spans.front().startMs));
        w.writeTextElement(tt, QStringLiteral("LatestRecording"), xsTime(spans.back().stopMs));
    }
    w.writeTextElement(tt, QStringLiteral("Content"), QStringLiteral("Recording of %1").arg(recording.sourceName));
    w.writeStartElement(tt, QStringLiteral("Track"));
    w.writeTextElement(tt, QStringLiteral("TrackToken"), QLatin1String(VideoTrack));
    w.writeTextElement(tt, QStringLiteral("TrackType"), QStringLiteral("Video"));
    w.writeTextElement(tt, QStringLiteral("Description"), QStringLiteral("H.264 video"));
    if (!spans.empty()) {
        w.writeTextElement(tt, QStringLiteral("DataFrom"), xsTime(spans.front().startMs));
        w.writeTextElement(tt, QStringLiteral("DataTo"), xsTime(spans.back().stopMs));
    }
    w.writeEndElement();
    w.writeTextElement(tt, QStringLiteral("RecordingStatus"), QStringLiteral("Stopped"));
    w.writeEndElement();
}

// ONVIF Recording Search Service, "GetEventSearchResults" (tt:FindEventResultList).
void TestNvrAnswers::eventResults(QXmlStreamWriter &w, const TestNvrSearches::Page &page)
{
    w.writeStartElement(TestNvrNs::SearchService, QStringLiteral("GetEventSearchResultsResponse"));
    w.writeStartElement(TestNvrNs::SearchService, QStringLiteral("ResultList"));
    w.writeTextElement(tt, QStringLiteral("SearchState"), page.completed ? QStringLiteral("Completed") : QStringLiteral("Searching"));
    for (const TestNvrSearches::EventResult &e : page.events)
        eventResult(w, e);
    w.writeEndElement();
    w.writeEndElement();
}

// tt:FindEventResult with a wsnt:NotificationMessageHolderType, the topics of the ONVIF Core
// document (tns1:RecordingHistory/Track/State, tns1:VideoSource/MotionAlarm,
// tns1:Device/Trigger/DigitalInput) and their message descriptions.
void TestNvrAnswers::eventResult(QXmlStreamWriter &w, const TestNvrSearches::EventResult &e)
{
    static const char *const topics[] = {"tns1:RecordingHistory/Track/State", "tns1:VideoSource/MotionAlarm",
                                         "tns1:Device/Trigger/DigitalInput"};
    w.writeStartElement(tt, QStringLiteral("Result"));
    w.writeTextElement(tt, QStringLiteral("RecordingToken"), e.recording->token);
    w.writeTextElement(tt, QStringLiteral("TrackToken"), QLatin1String(VideoTrack));
    w.writeTextElement(tt, QStringLiteral("Time"), xsTime(e.timeMs));
    w.writeStartElement(tt, QStringLiteral("Event"));
    w.writeStartElement(TestNvrNs::BaseNotification, QStringLiteral("Topic"));
    w.writeAttribute(QStringLiteral("Dialect"), QLatin1String(TestNvrNs::ConcreteSetDialect));
    w.writeCharacters(QLatin1String(topics[e.topic]));
    w.writeEndElement();
    w.writeStartElement(TestNvrNs::BaseNotification, QStringLiteral("Message"));
    w.writeStartElement(tt, QStringLiteral("Message"));
    w.writeAttribute(QStringLiteral("UtcTime"), xsTime(e.timeMs));
    w.writeAttribute(QStringLiteral("PropertyOperation"), e.startState ? QStringLiteral("Initialized") : QStringLiteral("Changed"));
    w.writeStartElement(tt, QStringLiteral("Source"));
    const QString value = e.state ? QStringLiteral("true") : QStringLiteral("false");
    switch (e.topic) {
    case TestNvrSearches::EventResult::DataPresent:
        simpleItem(w, QStringLiteral("RecordingToken"), e.recording->token);
        simpleItem(w, QStringLiteral("Track"), QLatin1String(VideoTrack));
        w.writeEndElement();
        w.writeStartElement(tt, QStringLiteral("Data"));
        simpleItem(w, QStringLiteral("IsDataPresent"), value);
        break;
    case TestNvrSearches::EventResult::Motion:
        simpleItem(w, QStringLiteral("Source"), QStringLiteral("vs-") + e.recording->token);
        w.writeEndElement();
        w.writeStartElement(tt, QStringLiteral("Data"));
        simpleItem(w, QStringLiteral("State"), value);
        break;
    case TestNvrSearches::EventResult::Alarm:
        simpleItem(w, QStringLiteral("InputToken"), QStringLiteral("di-") + e.recording->token);
        w.writeEndElement();
        w.writeStartElement(tt, QStringLiteral("Data"));
        simpleItem(w, QStringLiteral("LogicalState"), value);
        break;
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeTextElement(tt, QStringLiteral("StartStateEvent"), e.startState ? QStringLiteral("true") : QStringLiteral("false"));
    w.writeEndElement();
}

// ONVIF Recording Search Service, "EndSearch".
void TestNvrAnswers::endSearch(QXmlStreamWriter &w, qint64 nvrNowMs)
{
    w.writeStartElement(TestNvrNs::SearchService, QStringLiteral("EndSearchResponse"));
    w.writeTextElement(TestNvrNs::SearchService, QStringLiteral("Endpoint"), xsTime(nvrNowMs));
    w.writeEndElement();
}

// ONVIF Replay Control Service, "GetReplayUri" (replay.wsdl).
void TestNvrAnswers::replayUri(QXmlStreamWriter &w, const QString &uri)
{
    w.writeStartElement(TestNvrNs::ReplayService, QStringLiteral("GetReplayUriResponse"));
    w.writeTextElement(TestNvrNs::ReplayService, QStringLiteral("Uri"), uri);
    w.writeEndElement();
}

// ONVIF Replay Control Service, "GetServiceCapabilities" (replay.wsdl, trp:Capabilities).
void TestNvrAnswers::replayCapabilities(QXmlStreamWriter &w, bool reversePlayback)
{
    w.writeStartElement(TestNvrNs::ReplayService, QStringLiteral("GetServiceCapabilitiesResponse"));
    w.writeStartElement(TestNvrNs::ReplayService, QStringLiteral("Capabilities"));
    w.writeAttribute(QStringLiteral("ReversePlayback"), reversePlayback ? QStringLiteral("true") : QStringLiteral("false"));
    w.writeAttribute(QStringLiteral("SessionTimeoutRange"), QStringLiteral("10 600"));
    w.writeAttribute(QStringLiteral("RTP_RTSP_TCP"), QStringLiteral("true"));
    w.writeEndElement();
    w.writeEndElement();
}
