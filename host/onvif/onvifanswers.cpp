#include "onvifanswers.h"

#include "onvifnamespaces.h"
#include "xmlnode.h"
#include "xsdatetime.h"

#include <QTimeZone>

namespace {

const char *tt = OnvifNs::Schema;

bool xsBoolean(const QString &text, bool *value)
{
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        *value = true;
    else if (text == QLatin1String("false") || text == QLatin1String("0"))
        *value = false;
    else
        return false;
    return true;
}

bool searchState(const XmlNode &list, bool *completed, QString *why)
{
    const QString state = list.childText(tt, "SearchState");
    if (state.isEmpty()) {
        *why = QStringLiteral("the result list has no SearchState");
        return false;
    }
    *completed = state == QLatin1String("Completed");
    return true;
}

// The topic with the ONVIF topic namespace written as "tns1:", the way everybody shows it; a
// topic of another namespace in Clark notation, "{namespace}path". onvif: whether it is ONVIF's.
QString topicName(const XmlNode &topic, bool *onvif)
{
    QString ns, local;
    if (!topic.resolveQName(topic.text, &ns, &local)) {
        *onvif = false;
        return topic.text.left(200);
    }
    *onvif = ns == QLatin1String(OnvifNs::Topics);
    return *onvif ? QStringLiteral("tns1:") + local : QLatin1Char('{') + ns.left(200) + QLatin1Char('}') + local.left(200);
}

// A SimpleItem's value by name under tt:Source or tt:Data of a tt:Message.
bool simpleItem(const XmlNode *items, const char *name, QString *value)
{
    if (!items)
        return false;
    for (const XmlNode *item : items->childrenNamed(tt, "SimpleItem")) {
        if (item->attribute(QStringLiteral("Name")) == QLatin1String(name)) {
            *value = item->attribute(QStringLiteral("Value"));
            return true;
        }
    }
    return false;
}

// Which kind of event a topic is and the state it carries. Motion: the video source's motion
// alarm or the cell motion detector; alarm: digital inputs and the video source's other
// alarms (signal loss, tampering and the like).
void classify(bool onvif, const QString &topic, const XmlNode *data, OnvifEvent *event)
{
    event->kind = OnvifEvent::Other;
    if (!onvif)
        return;
    struct Rule { const char *topic; const char *item; OnvifEvent::Kind kind; bool prefix; };
    static const Rule rules[] = {
        {"tns1:RecordingHistory/Track/State", "IsDataPresent", OnvifEvent::DataPresent, false},
        {"tns1:VideoSource/MotionAlarm", "State", OnvifEvent::Motion, false},
        {"tns1:RuleEngine/CellMotionDetector/Motion", "IsMotion", OnvifEvent::Motion, false},
        {"tns1:Device/Trigger/DigitalInput", "LogicalState", OnvifEvent::Alarm, false},
        {"tns1:VideoSource/", "State", OnvifEvent::Alarm, true},
    };
    for (const Rule &rule : rules) {
        const bool matches = rule.prefix ? topic.startsWith(QLatin1String(rule.topic)) : topic == QLatin1String(rule.topic);
        QString value;
        if (matches && simpleItem(data, rule.item, &value) && xsBoolean(value, &event->state)) {
            event->kind = rule.kind;
            return;
        }
    }
}

bool eventResult(const XmlNode &result, OnvifEvent *event, QString *why)
{
    event->recordingToken = result.childText(tt, "RecordingToken");
    event->trackToken = result.childText(tt, "TrackToken");
    event->time = parseXsDateTime(result.childText(tt, "Time"));
    if (event->recordingToken.isEmpty() || !event->time.isValid()) {
        *why = QStringLiteral("an event result lacks its recording or a valid time");
        return false;
    }
    const QString startState = result.childText(tt, "StartStateEvent");
    if (!startState.isEmpty() && !xsBoolean(startState, &event->startState)) {
        *why = QStringLiteral("an event result's StartStateEvent is no boolean");
        return false;
    }
    const XmlNode *holder = result.child(tt, "Event");
    const XmlNode *topic = holder ? holder->child(OnvifNs::Wsnt, "Topic") : nullptr;
    const XmlNode *message = holder ? holder->child(OnvifNs::Wsnt, "Message") : nullptr;
    message = message ? message->child(tt, "Message") : nullptr;
    if (!topic || !message) {
        *why = QStringLiteral("an event result lacks its topic or message");
        return false;
    }
    bool onvif = false;
    event->topic = topicName(*topic, &onvif);
    classify(onvif, event->topic, message->child(tt, "Data"), event);
    return true;
}

} // namespace

namespace OnvifAnswers {

bool systemDateAndTime(const XmlNode &answer, QDateTime *utc, QString *why)
{
    const XmlNode *system = answer.child(OnvifNs::Device, "SystemDateAndTime");
    const XmlNode *utcNode = system ? system->child(tt, "UTCDateTime") : nullptr;
    const XmlNode *date = utcNode ? utcNode->child(tt, "Date") : nullptr;
    const XmlNode *time = utcNode ? utcNode->child(tt, "Time") : nullptr;
    if (!date || !time) {
        *why = QStringLiteral("the answer has no UTC date and time");
        return false;
    }
    const QDate d(date->childText(tt, "Year").toInt(), date->childText(tt, "Month").toInt(),
                  date->childText(tt, "Day").toInt());
    const QTime t(time->childText(tt, "Hour").toInt(), time->childText(tt, "Minute").toInt(),
                  time->childText(tt, "Second").toInt());
    if (!d.isValid() || !t.isValid()) {
        *why = QStringLiteral("the answer's UTC date and time is not valid");
        return false;
    }
    *utc = QDateTime(d, t, QTimeZone::utc());
    return true;
}

bool services(const XmlNode &answer, QHash<QString, QUrl> *addresses, QString *why)
{
    for (const XmlNode *service : answer.childrenNamed(OnvifNs::Device, "Service")) {
        const QUrl xaddr(service->childText(OnvifNs::Device, "XAddr"), QUrl::StrictMode);
        const QString scheme = xaddr.scheme();
        if (!xaddr.isValid() || xaddr.host().isEmpty()
            || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            *why = QStringLiteral("a service's XAddr is no HTTP address");
            return false;
        }
        addresses->insert(service->childText(OnvifNs::Device, "Namespace"), xaddr);
    }
    return true;
}

bool searchToken(const XmlNode &answer, QString *token, QString *why)
{
    *token = answer.childText(OnvifNs::Search, "SearchToken");
    if (token->isEmpty()) {
        *why = QStringLiteral("the answer has no SearchToken");
        return false;
    }
    return true;
}

bool recordingInformation(const XmlNode &information, OnvifRecording *recording, QString *why)
{
    recording->token = information.childText(tt, "RecordingToken");
    if (recording->token.isEmpty()) {
        *why = QStringLiteral("a recording has no RecordingToken");
        return false;
    }
    if (const XmlNode *source = information.child(tt, "Source")) {
        recording->sourceId = source->childText(tt, "SourceId");
        recording->sourceName = source->childText(tt, "Name");
        recording->description = source->childText(tt, "Description");
    }
    const QString content = information.childText(tt, "Content");
    if (!content.isEmpty())
        recording->description = content;
    recording->earliest = parseXsDateTime(information.childText(tt, "EarliestRecording"));
    recording->latest = parseXsDateTime(information.childText(tt, "LatestRecording"));
    recording->videoTracks.clear();
    for (const XmlNode *track : information.childrenNamed(tt, "Track")) {
        if (track->childText(tt, "TrackType") == QLatin1String("Video"))
            recording->videoTracks << track->childText(tt, "TrackToken");
    }
    return true;
}

bool recordingResults(const XmlNode &answer, QVector<OnvifRecording> *recordings, bool *completed, QString *why)
{
    const XmlNode *list = answer.child(OnvifNs::Search, "ResultList");
    if (!list) {
        *why = QStringLiteral("the answer has no ResultList");
        return false;
    }
    if (!searchState(*list, completed, why))
        return false;
    for (const XmlNode *information : list->childrenNamed(tt, "RecordingInformation")) {
        OnvifRecording recording;
        if (!recordingInformation(*information, &recording, why))
            return false;
        recordings->append(recording);
    }
    return true;
}

bool eventResults(const XmlNode &answer, QVector<OnvifEvent> *events, bool *completed, QString *why)
{
    const XmlNode *list = answer.child(OnvifNs::Search, "ResultList");
    if (!list) {
        *why = QStringLiteral("the answer has no ResultList");
        return false;
    }
    if (!searchState(*list, completed, why))
        return false;
    for (const XmlNode *result : list->childrenNamed(tt, "Result")) {
        OnvifEvent event;
        if (!eventResult(*result, &event, why))
            return false;
        events->append(event);
    }
    return true;
}

bool replayUri(const XmlNode &answer, QUrl *uri, QString *why)
{
    *uri = QUrl(answer.childText(OnvifNs::Replay, "Uri"), QUrl::StrictMode);
    if (!uri->isValid() || uri->host().isEmpty()
        || (uri->scheme() != QLatin1String("rtsp") && uri->scheme() != QLatin1String("rtsps"))) {
        *why = QStringLiteral("the answer has no RTSP replay address");
        return false;
    }
    return true;
}

bool replayCapabilities(const XmlNode &answer, bool *reversePlayback, QString *why)
{
    const XmlNode *capabilities = answer.child(OnvifNs::Replay, "Capabilities");
    if (!capabilities) {
        *why = QStringLiteral("the answer has no Capabilities");
        return false;
    }
    // xs:boolean; an attribute left out is false.
    const QString reverse = capabilities->attribute(QStringLiteral("ReversePlayback")).trimmed();
    if (!reverse.isEmpty() && reverse != QLatin1String("true") && reverse != QLatin1String("false")
        && reverse != QLatin1String("1") && reverse != QLatin1String("0")) {
        *why = QStringLiteral("ReversePlayback is not a boolean");
        return false;
    }
    *reversePlayback = reverse == QLatin1String("true") || reverse == QLatin1String("1");
    return true;
}

} // namespace OnvifAnswers
