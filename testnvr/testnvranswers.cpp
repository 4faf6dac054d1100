#include "testnvranswers.h"

#include "onvifnamespaces.h"

#include <QDateTime>
#include <QTimeZone>
#include <QXmlStreamWriter>

namespace {

const char *tt = OnvifNs::Schema;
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
    w.writeNamespace(OnvifNs::Soap, QStringLiteral("SOAP-ENV"));
    w.writeNamespace(OnvifNs::Schema, QStringLiteral("tt"));
    w.writeNamespace(OnvifNs::Device, QStringLiteral("tds"));
    w.writeNamespace(OnvifNs::Search, QStringLiteral("tse"));
    w.writeNamespace(OnvifNs::Replay, QStringLiteral("trp"));
    w.writeNamespace(OnvifNs::Topics, QStringLiteral("tns1"));
    w.writeNamespace(OnvifNs::Wsnt, QStringLiteral("wsnt"));
    w.writeNamespace(OnvifNs::Error, QStringLiteral("ter"));
    w.writeStartElement(OnvifNs::Soap, QStringLiteral("Envelope"));
    w.writeStartElement(OnvifNs::Soap, QStringLiteral("Body"));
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
        w.writeStartElement(OnvifNs::Soap, QStringLiteral("Fault"));
        w.writeStartElement(OnvifNs::Soap, QStringLiteral("Code"));
        w.writeTextElement(OnvifNs::Soap, QStringLiteral("Value"), QStringLiteral("SOAP-ENV:") + code);
        for (const QString &subcode : subcodes) {
            w.writeStartElement(OnvifNs::Soap, QStringLiteral("Subcode"));
            w.writeTextElement(OnvifNs::Soap, QStringLiteral("Value"), subcode);
        }
        for (int i = 0; i < subcodes.size(); ++i)
            w.writeEndElement();
        w.writeEndElement();
        w.writeStartElement(OnvifNs::Soap, QStringLiteral("Reason"));
        w.writeStartElement(OnvifNs::Soap, QStringLiteral("Text"));
        w.writeAttribute(QStringLiteral("http://www.w3.org/XML/1998/namespace"), QStringLiteral("lang"), QStringLiteral("en"));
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
    w.writeStartElement(OnvifNs::Device, QStringLiteral("GetSystemDateAndTimeResponse"));
    w.writeStartElement(OnvifNs::Device, QStringLiteral("SystemDateAndTime"));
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
        {OnvifNs::Device, "/onvif/device_service", 60},
        {OnvifNs::Search, "/onvif/search_service", 42},
        {OnvifNs::Replay, "/onvif/replay_service", 21},
    };
    w.writeStartElement(OnvifNs::Device, QStringLiteral("GetServicesResponse"));
    for (const Service &s : list) {
        QUrl xaddr = base;
        xaddr.setPath(QLatin1String(s.path));
        w.writeStartElement(OnvifNs::Device, QStringLiteral("Service"));
        w.writeTextElement(OnvifNs::Device, QStringLiteral("Namespace"), QLatin1String(s.ns));
        w.writeTextElement(OnvifNs::Device, QStringLiteral("XAddr"), xaddr.toString());
        w.writeStartElement(OnvifNs::Device, QStringLiteral("Version"));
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
    w.writeStartElement(OnvifNs::Search, answer);
    w.writeTextElement(OnvifNs::Search, QStringLiteral("SearchToken"), token);
    w.writeEndElement();
}

// ONVIF Recording Search Service, "GetRecordingSearchResults" (tt:FindRecordingResultList).
void TestNvrAnswers::recordingResults(QXmlStreamWriter &w, const TestNvrSearches::Page &page)
{
    w.writeStartElement(OnvifNs::Search, QStringLiteral("GetRecordingSearchResultsResponse"));
    w.writeStartElement(OnvifNs::Search, QStringLiteral("ResultList"));
    w.writeTextElement(tt, QStringLiteral("SearchState"), page.completed ? QStringLiteral("Completed") : QStringLiteral("Searching"));
    for (const TestNvrRecording *r : page.recordings)
        recordingInformation(w, tt, *r);
    w.writeEndElement();
    w.writeEndElement();
}

// ONVIF Recording Search Service, "GetRecordingInformation".
void TestNvrAnswers::recordingInformationAnswer(QXmlStreamWriter &w, const TestNvrRecording &recording)
{
    w.writeStartElement(OnvifNs::Search, QStringLiteral("GetRecordingInformationResponse"));
    recordingInformation(w, OnvifNs::Search, recording);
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
    w.writeStartElement(OnvifNs::Search, QStringLiteral("GetEventSearchResultsResponse"));
    w.writeStartElement(OnvifNs::Search, QStringLiteral("ResultList"));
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
    w.writeStartElement(OnvifNs::Wsnt, QStringLiteral("Topic"));
    w.writeAttribute(QStringLiteral("Dialect"), QLatin1String(OnvifNs::ConcreteSetDialect));
    w.writeCharacters(QLatin1String(topics[e.topic]));
    w.writeEndElement();
    w.writeStartElement(OnvifNs::Wsnt, QStringLiteral("Message"));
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
    w.writeStartElement(OnvifNs::Search, QStringLiteral("EndSearchResponse"));
    w.writeTextElement(OnvifNs::Search, QStringLiteral("Endpoint"), xsTime(nvrNowMs));
    w.writeEndElement();
}

// ONVIF Replay Control Service, "GetReplayUri" (replay.wsdl).
void TestNvrAnswers::replayUri(QXmlStreamWriter &w, const QString &uri)
{
    w.writeStartElement(OnvifNs::Replay, QStringLiteral("GetReplayUriResponse"));
    w.writeTextElement(OnvifNs::Replay, QStringLiteral("Uri"), uri);
    w.writeEndElement();
}
