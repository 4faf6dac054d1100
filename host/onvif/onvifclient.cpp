/*
 * Finds out an NVR's clock and service addresses, then searches its recordings and events and asks
 * for replay addresses, each as a chain of asynchronous SOAP calls that ends in one callback.
 * connectToDevice must succeed first: it sets the clock offset and the search and replay
 * addresses, without which the other requests are refused as Unsupported. A search gets a token,
 * then pollSearch loops over its result pages until they are complete, failed or out of time, and
 * ends the search on the NVR. Its state lives in a shared object held by the pending callbacks
 * alone, so searches do not disturb each other. Times gathered stay on the NVR's clock until just
 * before the results are handed over.
 */
#include "onvifclient.h"

#include "onvifanswers.h"
#include "onvifnamespaces.h"
#include "xmlnode.h"
#include "xsdatetime.h"

#include <QSet>
#include <QTimer>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>

namespace {
// Bounds what one search may gather, whatever the NVR keeps sending.
const int MaxRecordings = 10000;
// Going over this keeps the first 200000 events and reports Incomplete, whereas going over
// MaxRecordings fails the whole listing.
const int MaxEvents = 200000;
// As many results an answer as NVRs give: each poll is a round trip, and a day of busy cameras
// holds tens of thousands of events. An NVR that pages smaller gives what it can.
const int ResultsPerPoll = 1000;
// An XML duration of 60 seconds. It is above the default searchTimeMs of 50 s; two polls must not
// lie further apart than this, or the NVR may drop the search.
const char KeepAlive[] = "PT60S";
// One second, which has to stay well under timeoutMs: an NVR that waits it out in full with
// nothing to report must still answer before the request times out.
const char PollWait[] = "PT1S";
// A clock further off than this is broken, not set to another zone; the times it would shift
// overflow the replay's ranges.
const qint64 MaxClockOffsetMs = qint64(10) * 365 * 24 * 3600 * 1000;
}

// One findRecordings call from its first request to done. The callbacks pass it along by shared
// pointer, and it is freed with the last of them.
struct OnvifClient::RecordingSearch {
    std::function<void(const QVector<OnvifRecording> &, const OnvifError &)> done;
    QString token;
    // The times in these are the NVR's until completeRecordings has no more to ask; it then
    // converts them all together.
    QVector<OnvifRecording> recordings;
    // On our clock, fixed when the search starts, so time spent queued in the transport counts
    // too.
    qint64 deadlineMs = 0;
    int next = 0; // the recording GetRecordingInformation completes next
};

// The counterpart of RecordingSearch for one findEvents call. It also keeps the tokens asked for,
// since each page is filtered against them.
struct OnvifClient::EventSearch {
    std::function<void(const QVector<OnvifEvent> &, const OnvifError &)> done;
    QSet<QString> recordings; // those searched; empty: all
    QString token;
    // In the order received and on the NVR's clock; finishEvents converts and sorts them.
    QVector<OnvifEvent> events;
    qint64 deadlineMs = 0;
};

// Whether the address held a password is read from the argument, before the user info is stripped
// from the member. connectToDevice reports it, as a constructor has no callback to do so.
OnvifClient::OnvifClient(const QUrl &deviceUrl, const QString &user, const QString &password, QObject *parent)
    : QObject(parent)
    , m_deviceUrl(deviceUrl)
    , m_urlHasPassword(!deviceUrl.password().isEmpty())
{
    // The login travels in the SOAP header and the Authorization header we build, never in
    // the address.
    m_deviceUrl.setUserInfo(QString());
    // Made after the stripping, so the transport is given the bare address and gets the login as
    // separate arguments.
    m_transport = new OnvifTransport(m_deviceUrl, user, password, this);
}

OnvifClient::~OnvifClient() = default;

void OnvifClient::setOptions(const Options &options)
{
    // The poll interval and search time are used by this class, the other three by the transport.
    // A new searchTimeMs moves the deadline of later searches only, since a running one has its
    // deadline already fixed.
    m_options = options;
    OnvifTransport::Limits limits;
    limits.timeoutMs = options.timeoutMs;
    limits.maxConcurrent = options.maxConcurrent;
    limits.maxDocumentBytes = options.maxDocumentBytes;
    m_transport->setLimits(limits);
}

QString OnvifClient::nvrName() const
{
    return m_transport->nvrName();
}

qint64 OnvifClient::clockOffsetMs() const
{
    return m_clockOffsetMs;
}

// False until connectToDevice has read the services, and afterwards if the NVR listed no usable
// search address.
bool OnvifClient::hasSearch() const
{
    return m_searchUrl.isValid();
}

bool OnvifClient::hasReplay() const
{
    return m_replayUrl.isValid();
}

// Goes through the transport so that failures found here are built in the same way as its own.
OnvifError OnvifClient::error(OnvifError::Kind kind, const QString &action, const QString &why) const
{
    return m_transport->error(kind, action, why);
}

QDateTime OnvifClient::nvrNow() const
{
    return toNvr(QDateTime::currentDateTimeUtc());
}

// With an offset of 3600000, an NVR one hour ahead, 12:00 UTC here becomes 13:00 UTC there. toOurs
// is the inverse.
QDateTime OnvifClient::toNvr(const QDateTime &ours) const
{
    return ours.toUTC().addMSecs(m_clockOffsetMs);
}

// An invalid time, such as one the answer did not give, is passed through unchanged, so callers
// can still test it with isValid().
QDateTime OnvifClient::toOurs(const QDateTime &nvr) const
{
    return nvr.isValid() ? nvr.toUTC().addMSecs(-m_clockOffsetMs) : nvr;
}

// Turns an address the NVR names into one we can reach. On the device's own host, compared without
// regard to case, the XAddr keeps its scheme and port, since a service may listen on another port
// than the device service.
QUrl OnvifClient::serviceUrl(const QUrl &xaddr) const
{
    QUrl url = xaddr;
    url.setUserInfo(QString());
    if (xaddr.host().compare(m_deviceUrl.host(), Qt::CaseInsensitive) == 0)
        return url;
    // NVRs behind NAT name their inner address in XAddr: an address on another host is reached
    // through the device URL's host and port, with the XAddr's path.
    url.setScheme(m_deviceUrl.scheme());
    url.setHost(m_deviceUrl.host());
    // If the device URL names no port, port() is -1 and this clears the XAddr's port, leaving the
    // scheme's default. With device port 8080 and an XAddr on port 80, the result uses 8080.
    url.setPort(m_deviceUrl.port());
    return url;
}

// Runs f from the event loop, after the caller has returned, so that a request refused at once
// still answers asynchronously like one that was sent. The timer is bound to this client: if the
// client is destroyed first, f does not run.
void OnvifClient::later(const std::function<void()> &f)
{
    QTimer::singleShot(0, this, f);
}

// The single way out to the transport. Only GetSystemDateAndTime passes secured as false; the
// other requests carry the login.
void OnvifClient::call(const QString &action, const char *serviceNs, const QUrl &url, const BodyWriter &body,
                       bool secured, const Answered &done)
{
    m_transport->call(action, serviceNs, url, body, secured, done);
}

// --- device service ----------------------------------------------------------------------------

void OnvifClient::connectToDevice(std::function<void(const OnvifError &)> done)
{
    // Two requests in a fixed order: the clock first, since the login of the second depends on it.
    // Each path calls done once.
    const QString action = QStringLiteral("GetSystemDateAndTime");
    if (m_urlHasPassword) {
        const OnvifError e = error(OnvifError::Unsupported, action,
                                   tr("the device address carries a password; it is not used from there"));
        // Both are captured by value, because the locals are gone by the time the lambda runs.
        later([done, e] { done(e); });
        return;
    }
    // Sent without a login: devices answer it to anyone, and its Created could not be on the
    // NVR's clock before this answer.
    const auto body = [](QXmlStreamWriter &w) { w.writeEmptyElement(OnvifNs::Device, QStringLiteral("GetSystemDateAndTime")); };
    call(action, OnvifNs::Device, m_deviceUrl, body, false, [this, done, action](const XmlNode &answer, const OnvifError &e, qint64 sentMs) {
        if (e.isError()) {
            done(e);
            return;
        }
        QDateTime utc;
        QString why;
        if (!OnvifAnswers::systemDateAndTime(answer, &utc, &why)) {
            done(error(OnvifError::Malformed, action, why));
            return;
        }
        // The answer has whole seconds, cut off: its middle against the middle of the round trip,
        // rounded to whole seconds, so that an NVR on our clock gets no offset at all.
        const qint64 ourMiddle = sentMs + (QDateTime::currentMSecsSinceEpoch() - sentMs) / 2;
        // The 500 puts the cut-off second at its middle. Sent at 10000 and answered at 10200, our
        // middle is 10100; an NVR on our clock says 10000, so raw is 400 and rounds to an offset
        // of 0. One an hour ahead says 3610000, giving 3600400, rounded to 3600000.
        const qint64 raw = utc.toMSecsSinceEpoch() + 500 - ourMiddle;
        // Tested before anything is stored, so a broken clock leaves the present offset as it was.
        if (raw > MaxClockOffsetMs || raw < -MaxClockOffsetMs) {
            done(error(OnvifError::Malformed, action,
                       QStringLiteral("the NVR's clock says %1, more than 10 years from ours").arg(utc.toString(Qt::ISODate))));
            return;
        }
        m_clockOffsetMs = qint64(std::llround(double(raw) / 1000.0)) * 1000;
        // Must come before GetServices, the first request with a login: its Created time has to be
        // on the NVR's clock.
        m_transport->setClockOffsetMs(m_clockOffsetMs);
        const auto servicesBody = [](QXmlStreamWriter &w) {
            w.writeStartElement(OnvifNs::Device, QStringLiteral("GetServices"));
            w.writeTextElement(OnvifNs::Device, QStringLiteral("IncludeCapability"), QStringLiteral("false"));
            w.writeEndElement();
        };
        call(QStringLiteral("GetServices"), OnvifNs::Device, m_deviceUrl, servicesBody, true,
             [this, done](const XmlNode &services, const OnvifError &servicesError, qint64) {
                 if (servicesError.isError())
                     done(servicesError);
                 else
                     readServices(services, done);
             });
    });
}

// Last step of connecting. A missing search or replay service is no error here: it leaves that
// address invalid, and the requests that need it are refused later.
void OnvifClient::readServices(const XmlNode &answer, const std::function<void(const OnvifError &)> &done)
{
    QHash<QString, QUrl> addresses;
    QString why;
    if (!OnvifAnswers::services(answer, &addresses, &why)) {
        done(error(OnvifError::Malformed, QStringLiteral("GetServices"), why));
        return;
    }
    const QUrl search = addresses.value(QLatin1String(OnvifNs::Search));
    const QUrl replay = addresses.value(QLatin1String(OnvifNs::Replay));
    // Both addresses are set anew each time, so a service the answer does not list also clears
    // what an earlier connect had found.
    m_searchUrl = search.isValid() ? serviceUrl(search) : QUrl();
    m_replayUrl = replay.isValid() ? serviceUrl(replay) : QUrl();
    done(OnvifError());
}

// --- search service: recordings ------------------------------------------------------------------

void OnvifClient::findRecordings(std::function<void(const QVector<OnvifRecording> &, const OnvifError &)> done)
{
    const QString action = QStringLiteral("FindRecordings");
    if (!hasSearch()) {
        const OnvifError e = error(OnvifError::Unsupported, action, tr("the NVR has no search service"));
        later([done, e] { done({}, e); });
        return;
    }
    // No member refers to this object; the callbacks' copies of the pointer keep it alive from one
    // request to the next.
    auto search = std::make_shared<RecordingSearch>();
    search->done = done;
    search->deadlineMs = QDateTime::currentMSecsSinceEpoch() + m_options.searchTimeMs;
    const auto body = [](QXmlStreamWriter &w) {
        w.writeStartElement(OnvifNs::Search, QStringLiteral("FindRecordings"));
        w.writeEmptyElement(OnvifNs::Search, QStringLiteral("Scope"));
        // Asks the NVR to stop at the bound; pollRecordings still checks the count, as an NVR may
        // ignore it.
        w.writeTextElement(OnvifNs::Search, QStringLiteral("MaxMatches"), QString::number(MaxRecordings));
        w.writeTextElement(OnvifNs::Search, QStringLiteral("KeepAliveTime"), QLatin1String(KeepAlive));
        w.writeEndElement();
    };
    call(action, OnvifNs::Search, m_searchUrl, body, true, [this, search, action](const XmlNode &answer, const OnvifError &e, qint64) {
        QString why;
        if (e.isError())
            search->done({}, e);
        else if (!OnvifAnswers::searchToken(answer, &search->token, &why))
            search->done({}, error(OnvifError::Malformed, action, why));
        else
            pollRecordings(search);
    });
}

// One poll of a search's results; read adds the answer's results and says whether there are
// more now. Then again: at once after results, since more are likely waiting; after nothing, as
// soon as the NVR has waited the WaitTime asked for. Once complete, finished, after EndSearch.
void OnvifClient::pollSearch(const QString &action, const QString &token, qint64 deadlineMs, const ReadResults &read,
                             const std::function<void()> &again, const std::function<void()> &finished,
                             const std::function<void(const OnvifError &)> &failed)
{
    // The action doubles as the name of the request element, which is how one function serves both
    // recording and event results: their requests differ in nothing else.
    const auto body = [action, token](QXmlStreamWriter &w) {
        w.writeStartElement(OnvifNs::Search, action);
        w.writeTextElement(OnvifNs::Search, QStringLiteral("SearchToken"), token);
        w.writeTextElement(OnvifNs::Search, QStringLiteral("MinResults"), QStringLiteral("1"));
        w.writeTextElement(OnvifNs::Search, QStringLiteral("MaxResults"), QString::number(ResultsPerPoll));
        w.writeTextElement(OnvifNs::Search, QStringLiteral("WaitTime"), QLatin1String(PollWait));
        w.writeEndElement();
    };
    call(action, OnvifNs::Search, m_searchUrl, body, true,
         [this, action, token, deadlineMs, read, again, finished, failed](const XmlNode &answer, const OnvifError &e, qint64 sentMs) {
             bool completed = false;
             bool more = false;
             // The order of these checks matters. The page is read before the clock is looked at,
             // so a page that arrives late still counts, and a search that completes with it
             // succeeds even past its deadline.
             OnvifError failure = e;
             if (!failure.isError())
                 failure = read(answer, &completed, &more);
             const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
             // The seconds are rounded up for the message: 50000 ms gives 50, 1500 ms gives 2.
             if (!failure.isError() && !completed && nowMs >= deadlineMs)
                 failure = error(OnvifError::Incomplete, action,
                                 tr("the search did not complete within %1 s").arg((m_options.searchTimeMs + 999) / 1000));
             if (failure.isError()) {
                 // The failure is reported without waiting for EndSearch, which is sent just to
                 // release the search on the NVR.
                 endSearch(token, [] {});
                 failed(failure);
             } else if (completed) {
                 // Here finished waits for the answer to EndSearch, but runs whether or not that
                 // succeeded.
                 endSearch(token, finished);
             } else if (more) {
                 again();
             } else {
                 // The interval counts from when the request was sent. With 200 ms, an answer
                 // after 50 ms leaves a pause of 150; one after the full second of WaitTime gives
                 // -800, which becomes 0. The second bound keeps the pause from running past the
                 // deadline.
                 const qint64 pauseMs = std::min<qint64>(m_options.pollIntervalMs - (nowMs - sentMs), deadlineMs - nowMs);
                 // Bound to this client, so no further poll starts once it is destroyed.
                 QTimer::singleShot(int(std::max<qint64>(0, pauseMs)), this, again);
             }
         });
}

// Supplies pollSearch with what is particular to recordings, and passes itself as the next round.
void OnvifClient::pollRecordings(const std::shared_ptr<RecordingSearch> &search)
{
    const QString action = QStringLiteral("GetRecordingSearchResults");
    const auto read = [this, search, action](const XmlNode &answer, bool *completed, bool *more) {
        // Pages are appended to one list, so growth over this size tells whether the page brought
        // anything.
        const int before = search->recordings.size();
        QString why;
        if (!OnvifAnswers::recordingResults(answer, &search->recordings, completed, &why))
            return error(OnvifError::Malformed, action, why);
        // Exactly 10000 recordings are accepted; one more fails the search, and done gets an empty
        // list.
        if (search->recordings.size() > MaxRecordings)
            return error(OnvifError::Oversized, action, tr("more than %1 recordings").arg(MaxRecordings));
        *more = search->recordings.size() > before;
        return OnvifError();
    };
    pollSearch(action, search->token, search->deadlineMs, read, [this, search] { pollRecordings(search); },
               [this, search] { completeRecordings(search); },
               [search](const OnvifError &failure) { search->done({}, failure); });
}

// Fills gaps one recording at a time, calling itself after each answer with next as its place in
// the list. If only the second of three lacks a source name, it passes index 0, asks for 1, then
// passes 2 and finishes. An empty list finishes at once.
void OnvifClient::completeRecordings(const std::shared_ptr<RecordingSearch> &search)
{
    // FindRecordings' results may leave out the tracks or the source; the recording's own
    // information has them.
    while (search->next < search->recordings.size()) {
        const OnvifRecording &r = search->recordings.at(search->next);
        if (r.videoTracks.isEmpty() || r.sourceName.isEmpty())
            break;
        ++search->next;
    }
    if (search->next >= search->recordings.size()) {
        // Converted only here, after the last replacement: the entries from
        // GetRecordingInformation are on the NVR's clock too, and converting earlier would mix the
        // two clocks.
        for (OnvifRecording &r : search->recordings) {
            r.earliest = toOurs(r.earliest);
            r.latest = toOurs(r.latest);
        }
        search->done(search->recordings, OnvifError());
        return;
    }
    const QString action = QStringLiteral("GetRecordingInformation");
    const QString token = search->recordings.at(search->next).token;
    const auto body = [token](QXmlStreamWriter &w) {
        w.writeStartElement(OnvifNs::Search, QStringLiteral("GetRecordingInformation"));
        w.writeTextElement(OnvifNs::Search, QStringLiteral("RecordingToken"), token);
        w.writeEndElement();
    };
    call(action, OnvifNs::Search, m_searchUrl, body, true, [this, search, action](const XmlNode &answer, const OnvifError &e, qint64) {
        // Stays null on a failed call as well as on an answer without the element; the text preset
        // in why serves the second case, where no reader runs to set it.
        const XmlNode *information = e.isError() ? nullptr : answer.child(OnvifNs::Search, "RecordingInformation");
        OnvifRecording recording;
        QString why = tr("the answer has no RecordingInformation");
        if (e.isError())
            search->done({}, e);
        else if (!information || !OnvifAnswers::recordingInformation(*information, &recording, &why))
            search->done({}, error(OnvifError::Malformed, action, why));
        else {
            // Replaces the whole entry and steps on even if the new one still lacks tracks or a
            // source. So a recording is asked about at most once, and the chain must end.
            search->recordings[search->next++] = recording;
            completeRecordings(search);
        }
    });
}

// Calls then once the request is answered, with its error ignored.
void OnvifClient::endSearch(const QString &token, const std::function<void()> &then)
{
    const auto body = [token](QXmlStreamWriter &w) {
        w.writeStartElement(OnvifNs::Search, QStringLiteral("EndSearch"));
        w.writeTextElement(OnvifNs::Search, QStringLiteral("SearchToken"), token);
        w.writeEndElement();
    };
    // The results are in hand: a search that fails to end only lingers until its keep-alive.
    call(QStringLiteral("EndSearch"), OnvifNs::Search, m_searchUrl, body, true,
         [then](const XmlNode &, const OnvifError &, qint64) { then(); });
}

// --- search service: events -----------------------------------------------------------------------

void OnvifClient::findEvents(const QDateTime &start, const QDateTime &end, const QStringList &recordingTokens,
                             std::function<void(const QVector<OnvifEvent> &, const OnvifError &)> done)
{
    const QString action = QStringLiteral("FindEvents");
    if (!hasSearch()) {
        const OnvifError e = error(OnvifError::Unsupported, action, tr("the NVR has no search service"));
        later([done, e] { done({}, e); });
        return;
    }
    auto search = std::make_shared<EventSearch>();
    search->done = done;
    search->deadlineMs = QDateTime::currentMSecsSinceEpoch() + m_options.searchTimeMs;
    // For quick lookup when filtering pages. The request itself is written from the list as given.
    search->recordings = QSet<QString>(recordingTokens.begin(), recordingTokens.end());
    // The caller's times are on our clock, but the NVR compares these with its own.
    const QString startPoint = formatXsDateTime(toNvr(start));
    const QString endPoint = formatXsDateTime(toNvr(end));
    // No filter: the topics are told apart here, since NVRs differ in the filters they take.
    const auto body = [startPoint, endPoint, recordingTokens](QXmlStreamWriter &w) {
        // The elements follow the order of the ONVIF schema, which is a sequence; a new one has to
        // go in its proper place.
        w.writeStartElement(OnvifNs::Search, QStringLiteral("FindEvents"));
        w.writeTextElement(OnvifNs::Search, QStringLiteral("StartPoint"), startPoint);
        w.writeTextElement(OnvifNs::Search, QStringLiteral("EndPoint"), endPoint);
        w.writeStartElement(OnvifNs::Search, QStringLiteral("Scope"));
        // An empty list leaves the Scope empty, which asks for all recordings; pollEvents then
        // skips its filter as well.
        for (const QString &token : recordingTokens)
            w.writeTextElement(OnvifNs::Schema, QStringLiteral("IncludedRecordings"), token);
        w.writeEndElement();
        w.writeEmptyElement(OnvifNs::Search, QStringLiteral("SearchFilter"));
        // Asks for the state at the start point too, so that a recording already running then is
        // known to have data although its change came earlier.
        w.writeTextElement(OnvifNs::Search, QStringLiteral("IncludeStartState"), QStringLiteral("true"));
        w.writeTextElement(OnvifNs::Search, QStringLiteral("KeepAliveTime"), QLatin1String(KeepAlive));
        w.writeEndElement();
    };
    call(action, OnvifNs::Search, m_searchUrl, body, true, [this, search, action](const XmlNode &answer, const OnvifError &e, qint64) {
        QString why;
        if (e.isError())
            search->done({}, e);
        else if (!OnvifAnswers::searchToken(answer, &search->token, &why))
            search->done({}, error(OnvifError::Malformed, action, why));
        else
            pollEvents(search);
    });
}

// As pollRecordings, but it also filters each page and treats reaching a bound as a partial
// result.
void OnvifClient::pollEvents(const std::shared_ptr<EventSearch> &search)
{
    const QString action = QStringLiteral("GetEventSearchResults");
    const auto read = [this, search, action](const XmlNode &answer, bool *completed, bool *more) {
        const int before = search->events.size();
        QString why;
        if (!OnvifAnswers::eventResults(answer, &search->events, completed, &why))
            return error(OnvifError::Malformed, action, why);
        // Some NVRs ignore IncludedRecordings: another recording's events would be this one's gaps.
        if (!search->recordings.isEmpty()) {
            // Only this page's events are looked at, from before onwards; earlier pages have been
            // filtered already. The events kept stay in their order.
            const auto foreign = std::remove_if(search->events.begin() + before, search->events.end(), [&](const OnvifEvent &e) {
                return !search->recordings.contains(e.recordingToken);
            });
            // What counts as more is measured after this. From 40 events, a page of 10 with 4
            // foreign ones leaves 46 and polls again at once; a page of 10 foreign ones leaves 40
            // and so waits out the poll interval.
            search->events.erase(foreign, search->events.end());
        }
        if (search->events.size() > MaxEvents) {
            // Keeps the events received first, which need not be the earliest. With 199500 in
            // hand, a page of 1000 makes 200500, and the last 500 are dropped.
            search->events.resize(MaxEvents);
            return error(OnvifError::Incomplete, action, tr("more than %1 events").arg(MaxEvents));
        }
        *more = search->events.size() > before;
        return OnvifError();
    };
    pollSearch(action, search->token, search->deadlineMs, read, [this, search] { pollEvents(search); },
               [this, search] { finishEvents(search, OnvifError()); },
               [this, search](const OnvifError &failure) {
                   // The deadline in pollSearch and the size bound above both report Incomplete,
                   // and what was found is still delivered. Other failures deliver an empty list,
                   // even after pages that were read well.
                   if (failure.kind == OnvifError::Incomplete)
                       finishEvents(search, failure);
                   else
                       search->done({}, failure);
               });
}

// The common end of complete and partial searches. The parameter hides the method of the same name
// here and goes to done unchanged.
void OnvifClient::finishEvents(const std::shared_ptr<EventSearch> &search, const OnvifError &error)
{
    for (OnvifEvent &event : search->events)
        event.time = toOurs(event.time);
    // Pages need not arrive in time order. The sort is stable so that events with equal times keep
    // the order in which the NVR gave them, which can matter for two state changes at the same
    // time.
    std::stable_sort(search->events.begin(), search->events.end(),
                     [](const OnvifEvent &a, const OnvifEvent &b) { return a.time < b.time; });
    search->done(search->events, error);
}

// --- replay service ---------------------------------------------------------------------------------

void OnvifClient::getReplayUri(const QString &recordingToken, std::function<void(const QUrl &, const OnvifError &)> done)
{
    const QString action = QStringLiteral("GetReplayUri");
    if (!hasReplay()) {
        const OnvifError e = error(OnvifError::Unsupported, action, tr("the NVR has no replay service"));
        later([done, e] { done(QUrl(), e); });
        return;
    }
    const auto body = [recordingToken](QXmlStreamWriter &w) {
        // The request and StreamSetup are in the replay namespace, but the content of StreamSetup
        // is in the common schema's; swapping them makes elements the NVR does not recognise.
        w.writeStartElement(OnvifNs::Replay, QStringLiteral("GetReplayUri"));
        w.writeStartElement(OnvifNs::Replay, QStringLiteral("StreamSetup"));
        w.writeTextElement(OnvifNs::Schema, QStringLiteral("Stream"), QStringLiteral("RTP-Unicast"));
        w.writeStartElement(OnvifNs::Schema, QStringLiteral("Transport"));
        w.writeTextElement(OnvifNs::Schema, QStringLiteral("Protocol"), QStringLiteral("RTSP"));
        w.writeEndElement();
        w.writeEndElement();
        w.writeTextElement(OnvifNs::Replay, QStringLiteral("RecordingToken"), recordingToken);
        w.writeEndElement();
    };
    call(action, OnvifNs::Replay, m_replayUrl, body, true, [this, done, action](const XmlNode &answer, const OnvifError &e, qint64) {
        QUrl uri;
        QString why;
        if (e.isError())
            done(QUrl(), e);
        else if (!OnvifAnswers::replayUri(answer, &uri, &why))
            done(QUrl(), error(OnvifError::Malformed, action, why));
        else
            done(uri, OnvifError());
    });
}

// Failures also pass false, so the callback has to look at the error to tell an NVR that cannot
// replay backwards from one that did not say.
void OnvifClient::getReplayCapabilities(std::function<void(bool, const OnvifError &)> done)
{
    const QString action = QStringLiteral("GetServiceCapabilities");
    if (!hasReplay()) {
        const OnvifError e = error(OnvifError::Unsupported, action, tr("the NVR has no replay service"));
        later([done, e] { done(false, e); });
        return;
    }
    const auto body = [](QXmlStreamWriter &w) { w.writeEmptyElement(OnvifNs::Replay, QStringLiteral("GetServiceCapabilities")); };
    call(action, OnvifNs::Replay, m_replayUrl, body, true, [this, done, action](const XmlNode &answer, const OnvifError &e, qint64) {
        bool reverse = false;
        QString why;
        if (e.isError())
            done(false, e);
        else if (!OnvifAnswers::replayCapabilities(answer, &reverse, &why))
            done(false, error(OnvifError::Malformed, action, why));
        else
            done(reverse, OnvifError());
    });
}
