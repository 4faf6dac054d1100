/*
 * Answers ONVIF SOAP requests over HTTP on the loopback address, from fixture recordings and with
 * faults ordered by a test. A new connection's requests come in through onRequest, which may delay
 * them, and takeUp then checks path, method and SOAP form, counts the action, applies an ordered
 * fault, checks the login and hands over to answer. The search and replay branches there take
 * their data from m_searches and m_replayUris, and replies leave through send or sendFault or
 * directly on the connection. m_answering holds the connections that still owe a reply, so a path
 * that replies must also call finish. The settings are plain members read while a request is
 * handled, so a change affects later requests too.
 */
#include "onvifsoapservice.h"

#include "soaprequest.h"
#include "testnvranswers.h"
#include "testnvrnamespaces.h"

#include <QDateTime>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QXmlStreamWriter>

#include <algorithm>
#include <limits>

namespace {

const QByteArray SoapContentType = "application/soap+xml; charset=utf-8";
// Used where a search request has no KeepAliveTime or one that durationMs cannot read.
const qint64 DefaultKeepAliveMs = 60 * 1000;
const qint64 MaxKeepAliveMs = 10 * 60 * 1000;
// The longest a results poll is held for results to come.
const qint64 MaxWaitMs = 10 * 1000;

// "PT60S", "PT1M30S", "PT2H": the keep-alive and wait times clients send (xs:duration without
// days), bounded to [minMs, maxMs]; otherwise fallbackMs.
qint64 durationMs(const QString &text, qint64 fallbackMs = DefaultKeepAliveMs, qint64 minMs = 1000,
                  qint64 maxMs = MaxKeepAliveMs)
{
    // A missing element arrives here as empty text and so gets the fallback. The fallback is
    // returned as it is, without being bounded to minMs and maxMs.
    if (!text.startsWith(QLatin1String("PT")))
        return fallbackMs;
    qint64 ms = 0;
    QString number;
    // Digits collect in number until a unit letter turns them into milliseconds. "PT1M30S" adds 1
    // * 60000 at M and 30 * 1000 at S, giving 90000. Another letter, such as the D of a day count,
    // gives up and returns the fallback.
    for (const QChar c : text.mid(2)) {
        if (c.isDigit() || c == QLatin1Char('.')) {
            number += c;
            continue;
        }
        const double value = number.toDouble();
        number.clear();
        if (c == QLatin1Char('H'))
            ms += qint64(value * 3600000);
        else if (c == QLatin1Char('M'))
            ms += qint64(value * 60000);
        else if (c == QLatin1Char('S'))
            ms += qint64(value * 1000);
        else
            return fallbackMs;
    }
    // With the default limits "PT2H" comes to 7200000 and is cut to 600000, while "PT0S" is raised
    // to 1000.
    return qBound<qint64>(minMs, ms, maxMs);
}

// The result means something only when *ok is true, so callers must test it first. A time without
// "Z" or an offset is read by Qt as local time.
qint64 xsTimeMs(const QString &text, bool *ok)
{
    const QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    *ok = t.isValid();
    return t.toMSecsSinceEpoch();
}

// A document far over the 8 MB that clients accept, made once.
const QByteArray &oversizedDocument()
{
    // Built by the lambda on the first call and kept until the program ends, so later calls and
    // the returned reference share one buffer.
    static const QByteArray document = [] {
        const QByteArray filler = "<tt:Padding>" + QByteArray(1000, 'x') + "</tt:Padding>\n";
        // The envelope is well-formed and its namespaces are declared, so a client has only the
        // size to object to.
        QByteArray d = "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"" + QByteArray(TestNvrNs::SoapEnvelope)
            + "\" xmlns:tt=\"" + TestNvrNs::OnvifSchema + "\"><SOAP-ENV:Body><tt:Padded>";
        // The loop stops at the first size of 9 MiB or more and so overshoots by less than one
        // filler of 1026 bytes. The reserve covers that, and the buffer need not grow while it is
        // filled.
        d.reserve(9 * 1024 * 1024 + 2 * filler.size());
        while (d.size() < 9 * 1024 * 1024)
            d += filler;
        return d + "</tt:Padded></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    }();
    return document;
}

} // namespace

OnvifSoapService::OnvifSoapService(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &OnvifSoapService::onNewConnection);
}

// Port 0 lets the system choose a free port, which port() then reports. False means the port could
// not be opened.
bool OnvifSoapService::listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 OnvifSoapService::port() const
{
    return m_server->serverPort();
}

// Built from the port in use, so it is of use only after listen() has succeeded. Before that the
// port is 0.
QUrl OnvifSoapService::deviceUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/onvif/device_service").arg(port()));
}

// The login is kept twice: here for the HTTP Basic and Digest checks, and in m_tokenCheck for the
// UsernameToken. Both copies must change together, or the two kinds of login would disagree.
void OnvifSoapService::setCredentials(const QString &user, const QString &password)
{
    m_user = user;
    m_password = password;
    m_tokenCheck.setCredentials(user, password);
}

void OnvifSoapService::setHttpDigest(bool required)
{
    m_httpDigest = required;
}

void OnvifSoapService::setHttpBasic(bool required)
{
    m_httpBasic = required;
}

// Shifts only what goes through nvrNowMs(): the times told to clients and the clock that
// UsernameTokens are checked against. Keep-alive and wait times run on the unshifted clock.
void OnvifSoapService::setClockOffsetMs(qint64 ms)
{
    m_clockOffsetMs = ms;
}

void OnvifSoapService::setRecordings(const std::vector<TestNvrRecording> &recordings)
{
    m_searches.setRecordings(recordings);
}

// A later URI for the same token replaces the earlier one. GetReplayUri also needs the token among
// the recordings given to setRecordings.
void OnvifSoapService::setReplayUri(const QString &token, const QString &rtspUri)
{
    m_replayUris.insert(token, rtspUri);
}

void OnvifSoapService::setIgnoreIncludedRecordings(bool ignore)
{
    m_ignoreIncluded = ignore;
}

void OnvifSoapService::setReplayHost(const QString &host)
{
    m_replayHost = host;
}

void OnvifSoapService::setAlwaysSearching(bool always)
{
    m_alwaysSearching = always;
}

// Applies to documents that go out through send(). SOAP faults, HTTP errors and the oversized and
// compressed answers choose their own form.
void OnvifSoapService::setFraming(Framing framing)
{
    m_framing = framing;
}

// The fault stays in force for each later request of that action until it is replaced. Setting
// NoFault for a named action does not exempt it from a fault set for the empty name, because
// answerFault falls back to that one.
void OnvifSoapService::setFault(const QString &action, Fault fault)
{
    m_faults.insert(action, fault);
}

// Counts requests that were readable as SOAP, including those then met with a fault or refused for
// their login. An action not seen gives 0.
int OnvifSoapService::requestCount(const QString &action) const
{
    return m_requestCounts.value(action);
}

// The headers are replaced as a whole with each request taken up, even one for an unknown path, so
// a header the last request lacked gives an empty value.
QByteArray OnvifSoapService::lastRequestHeader(const QByteArray &name) const
{
    return m_lastHeaders.value(name);
}

int OnvifSoapService::peakConcurrentRequests() const
{
    return m_peakConcurrent;
}

qint64 OnvifSoapService::nvrNowMs() const
{
    return QDateTime::currentMSecsSinceEpoch() + m_clockOffsetMs;
}

void OnvifSoapService::onNewConnection()
{
    // Takes all waiting connections, so that one over the limit is turned away without holding up
    // those behind it.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        if (m_connections.size() >= MaxConnections) {
            // No HttpConnection is made for this socket, so it has to be closed and released here.
            // Otherwise it would live on as a child of the server.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *connection = new HttpConnection(socket, this);
        m_connections.insert(connection);
        connect(connection, &HttpConnection::requestReceived, this, &OnvifSoapService::onRequest);
        connect(connection, &HttpConnection::closed, this, &OnvifSoapService::onClosed);
    }
}

// Clears both sets, because a connection can close while its request is still unanswered, and then
// finish is not called for it. A pointer left in m_answering would inflate the peak count.
void OnvifSoapService::onClosed(HttpConnection *connection)
{
    m_connections.remove(connection);
    m_answering.remove(connection);
}

void OnvifSoapService::finish(HttpConnection *connection)
{
    m_answering.remove(connection);
}

void OnvifSoapService::setAnswerDelayMs(int ms)
{
    m_answerDelayMs = ms;
}

void OnvifSoapService::onRequest(HttpConnection *connection, const HttpConnection::Request &request)
{
    // Without a delay the request is handled within the signal. With one, the timer's lambda keeps
    // its own copy of the request, since the reference is not good beyond this call.
    if (m_answerDelayMs <= 0) {
        takeUp(connection, request);
        return;
    }
    // Dropped with the connection if it closes meanwhile.
    QTimer::singleShot(m_answerDelayMs, connection, [this, connection, request] { takeUp(connection, request); });
}

void OnvifSoapService::takeUp(HttpConnection *connection, const HttpConnection::Request &request)
{
    // The request counts as being answered from here, after any delay set by setAnswerDelayMs. The
    // set holds connections, so the peak is the number of connections awaiting an answer at the
    // same time.
    m_answering.insert(connection);
    m_lastHeaders = request.headers;
    m_peakConcurrent = std::max(m_peakConcurrent, int(m_answering.size()));
    // A query is cut off for the comparison only: "/onvif/device_service?x=1" matches the device
    // path, while the digest check still gets the full target.
    const QByteArray path = request.target.split('?').constFirst();
    if (path != "/onvif/device_service" && path != "/onvif/search_service" && path != "/onvif/replay_service") {
        connection->respond(404, "Not Found", {}, QByteArray());
        finish(connection);
        return;
    }
    if (request.method != "POST") {
        connection->respond(405, "Method Not Allowed", {{"Allow", "POST"}}, QByteArray());
        finish(connection);
        return;
    }
    SoapRequest soap;
    QString why;
    // The reason left in why is not passed on, and the client gets the same fault text for each
    // unreadable body. Such a request has no action, so it is neither counted nor matched with an
    // ordered fault.
    if (!soap.read(request.body, &why)) {
        sendFault(connection, true, {QStringLiteral("ter:WellFormed")}, QStringLiteral("Not a SOAP 1.2 request"));
        return;
    }
    const QString action = soap.operation().name;
    ++m_requestCounts[action];
    // An ordered fault comes first: a client may send a request again on a connection closed
    // without an answer, and that copy's nonce is one used already.
    if (answerFault(connection, action) || !loginAccepted(connection, request, soap))
        return;
    answer(connection, soap, path);
}

// False means that the refusal has been sent and finish called, so the caller must simply return.
// The HTTP login is checked first, then the UsernameToken.
bool OnvifSoapService::loginAccepted(HttpConnection *connection, const HttpConnection::Request &request, const SoapRequest &soap)
{
    if (m_user.isEmpty())
        return true;
    QString why;
    // The header must match exactly, as "Basic " and the base64 of user:password. User "a" with
    // password "b" needs "Basic YTpi". Passing this does not end the check: unless HTTP Digest is
    // also on, a UsernameToken is still needed for actions other than GetSystemDateAndTime.
    if (m_httpBasic
        && request.headers.value("authorization") != "Basic " + (m_user + QLatin1Char(':') + m_password).toUtf8().toBase64()) {
        connection->respond(401, "Unauthorized", {{"WWW-Authenticate", "Basic realm=\"testnvr\""}}, QByteArray());
        finish(connection);
        return false;
    }
    if (m_httpDigest) {
        // Method and target go in because an HTTP digest is computed over them as well as over the
        // login.
        if (!m_digestCheck.check(request.headers.value("authorization"), request.method, request.target, m_user,
                                 m_password, &why)) {
            connection->respond(401, "Unauthorized", {{"WWW-Authenticate", m_digestCheck.challenge()}}, QByteArray());
            finish(connection);
            return false;
        }
    }
    const SoapRequest::Element *header = soap.header();
    const bool hasToken = header && header->find(TestNvrNs::WsSecurity, "Security");
    // ONVIF Core, "Authentication": GetSystemDateAndTime is answered to anyone, so
    // that a client can learn the clock its UsernameToken must follow; with HTTP Digest passed,
    // a UsernameToken is checked only where one is sent.
    if ((soap.operation().name == QLatin1String("GetSystemDateAndTime") || m_httpDigest) && !hasToken)
        return true;
    // The token's time is compared with the NVR's shifted clock. With an offset of 3600000 ms, a
    // client has to stamp its token about an hour ahead of this machine's clock.
    if (m_tokenCheck.check(soap, nvrNowMs(), &why))
        return true;
    sendFault(connection, true, {QStringLiteral("ter:NotAuthorized")}, QStringLiteral("Sender not Authorized"));
    return false;
}

// True means the request has been dealt with, even where nothing was sent, and the caller must not
// answer it again. False lets it go on to the login check.
bool OnvifSoapService::answerFault(HttpConnection *connection, const QString &action)
{
    Fault fault = m_faults.value(action, NoFault);
    // A fault set for the action itself goes before the one set for every action.
    if (fault == NoFault)
        fault = m_faults.value(QString(), NoFault);
    switch (fault) {
    case NoFault:
        return false;
    case SoapFaultAnswer:
        sendFault(connection, false, {QStringLiteral("ter:Action"), QStringLiteral("ter:NotSupported")},
                  QStringLiteral("The recorder cannot do %1 now").arg(action));
        break;
    case MalformedAnswer:
        // Envelope, Body and the response element are opened and not closed, and the tse prefix is
        // not declared. It still goes out as a normal answer, so the client's XML reader has to
        // detect it.
        send(connection, "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"" + QByteArray(TestNvrNs::SoapEnvelope)
                             + "\"><SOAP-ENV:Body><tse:" + action.toUtf8() + "Response>");
        break;
    case UnexpectedAnswer:
        // A well-formed answer to a different operation, which a client finds out only by checking
        // the name of the response element.
        send(connection, TestNvrAnswers::envelope([](QXmlStreamWriter &w) {
                 w.writeStartElement(TestNvrNs::DeviceService, QStringLiteral("GetDeviceInformationResponse"));
                 w.writeTextElement(TestNvrNs::DeviceService, QStringLiteral("Manufacturer"), QStringLiteral("Zel"));
                 w.writeEndElement();
             }));
        break;
    case OversizedAnswer:
        connection->respondUntilClose(SoapContentType, oversizedDocument());
        finish(connection);
        break;
    case CompressedAnswer:
        // qCompress is a zlib stream after a 4-byte length: HTTP's "deflate".
        connection->respond(200, "OK", {{"Content-Type", SoapContentType}, {"Content-Encoding", "deflate"}},
                            qCompress(oversizedDocument()).mid(4));
        finish(connection);
        break;
    // finish is left out on purpose of the case: the connection stays in m_answering, and counts
    // towards the peak, until it closes.
    case NoAnswer:
        break;
    case CloseConnection:
        // The bookkeeping is done before the abort, so nothing here uses the connection after it.
        finish(connection);
        connection->abortConnection();
        break;
    }
    return true;
}

void OnvifSoapService::answer(HttpConnection *connection, const SoapRequest &soap, const QByteArray &path)
{
    const SoapRequest::Element &r = soap.operation();
    // An operation is served only where both path and namespace fit. GetServices posted to the
    // search path ends in ActionNotSupported, as an unknown name does.
    const bool device = path == "/onvif/device_service" && r.ns == QLatin1String(TestNvrNs::DeviceService);
    if (path == "/onvif/search_service" && r.ns == QLatin1String(TestNvrNs::SearchService))
        answerSearch(connection, soap);
    else if (path == "/onvif/replay_service" && r.ns == QLatin1String(TestNvrNs::ReplayService))
        answerReplay(connection, soap);
    else if (device && r.name == QLatin1String("GetSystemDateAndTime"))
        send(connection, TestNvrAnswers::envelope([this](QXmlStreamWriter &w) { TestNvrAnswers::systemDateAndTime(w, nvrNowMs()); }));
    else if (device && r.name == QLatin1String("GetServices"))
        send(connection, TestNvrAnswers::envelope([this](QXmlStreamWriter &w) { TestNvrAnswers::services(w, deviceUrl()); }));
    else
        sendFault(connection, false, {QStringLiteral("ter:ActionNotSupported")},
                  QStringLiteral("Optional Action Not Implemented"));
}

void OnvifSoapService::answerSearch(HttpConnection *connection, const SoapRequest &soap)
{
    const SoapRequest::Element &r = soap.operation();
    const QString &action = r.name;
    const char *tse = TestNvrNs::SearchService;
    // The unshifted clock, for keep-alive and waiting. answerResults reads the same clock, so its
    // comparison with the deadline holds whatever the NVR's offset.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const auto noToken = [&] { sendFault(connection, true, {QStringLiteral("ter:InvalidArgVal"), QStringLiteral("ter:InvalidToken")},
                                         QStringLiteral("The search token is not valid")); };
    const auto tooMany = [&] { sendFault(connection, false, {QStringLiteral("ter:Action"), QStringLiteral("ter:ResourceProblem")},
                                         QStringLiteral("Too many searches")); };
    if (action == QLatin1String("FindRecordings")) {
        // An empty token is how m_searches says that it cannot take another search.
        const QString token = m_searches.startRecordingSearch(now, durationMs(r.textOf(tse, "KeepAliveTime")));
        if (token.isEmpty())
            return tooMany();
        send(connection, TestNvrAnswers::envelope([&](QXmlStreamWriter &w) { TestNvrAnswers::searchToken(w, QStringLiteral("FindRecordingsResponse"), token); }));
    } else if (action == QLatin1String("FindEvents")) {
        // StartPoint is required and EndPoint is optional, hence the different starting values. An
        // absent StartPoint is read as empty text, fails to parse and is answered with a fault.
        bool startOk = false, endOk = true;
        const qint64 start = xsTimeMs(r.textOf(tse, "StartPoint"), &startOk);
        const QString endText = r.textOf(tse, "EndPoint");
        // Without an EndPoint the search is open towards the future. An end equal to the start is
        // accepted, and one before it is refused.
        const qint64 end = endText.isEmpty() ? std::numeric_limits<qint64>::max() : xsTimeMs(endText, &endOk);
        if (!startOk || !endOk || end < start)
            return sendFault(connection, true, {QStringLiteral("ter:InvalidArgVal")}, QStringLiteral("StartPoint or EndPoint not valid"));
        QStringList recordings;
        // When included recordings are ignored, the scope is not looked at and the list stays
        // empty, just as for a request without a Scope.
        const SoapRequest::Element *scope = m_ignoreIncluded ? nullptr : r.find(tse, "Scope");
        if (scope) {
            for (const SoapRequest::Element *included : scope->findAll(TestNvrNs::OnvifSchema, "IncludedRecordings"))
                recordings << included->text;
        }
        const QString token = m_searches.startEventSearch(recordings, start, end, r.textOf(tse, "IncludeStartState") == QLatin1String("true"),
                                                          now, durationMs(r.textOf(tse, "KeepAliveTime")));
        if (token.isEmpty())
            return tooMany();
        send(connection, TestNvrAnswers::envelope([&](QXmlStreamWriter &w) { TestNvrAnswers::searchToken(w, QStringLiteral("FindEventsResponse"), token); }));
    } else if (action == QLatin1String("GetRecordingSearchResults") || action == QLatin1String("GetEventSearchResults")) {
        const bool events = action == QLatin1String("GetEventSearchResults");
        const QString maxText = r.textOf(tse, "MaxResults");
        TestNvrSearches::Page page;
        // Answered with a fresh, empty page before the token or WaitTime is looked at, so an
        // unknown token gets this answer too. Event searches are not affected.
        if (m_alwaysSearching && !events) {
            send(connection, TestNvrAnswers::envelope([&](QXmlStreamWriter &w) { TestNvrAnswers::recordingResults(w, page); }));
            return;
        }
        // Fallback and minimum are both 0 here, so a poll without a WaitTime is not held. "PT30S"
        // is cut to 10000 ms.
        const qint64 waitMs = durationMs(r.textOf(tse, "WaitTime"), 0, 0, MaxWaitMs);
        // The deadline is passed as a point in time, not a duration, so that repeated tries share
        // it and do not start the wait anew.
        answerResults(connection, r.textOf(tse, "SearchToken"), events, maxText.isEmpty() ? 1000 : maxText.toInt(), now + waitMs);
    } else if (action == QLatin1String("EndSearch")) {
        if (!m_searches.endSearch(r.textOf(tse, "SearchToken")))
            return noToken();
        send(connection, TestNvrAnswers::envelope([this](QXmlStreamWriter &w) { TestNvrAnswers::endSearch(w, nvrNowMs()); }));
    } else if (action == QLatin1String("GetRecordingInformation")) {
        const TestNvrRecording *recording = m_searches.recording(r.textOf(tse, "RecordingToken"));
        if (!recording)
            return sendFault(connection, true, {QStringLiteral("ter:InvalidArgVal"), QStringLiteral("ter:NoRecording")},
                             QStringLiteral("No such recording"));
        send(connection, TestNvrAnswers::envelope([&](QXmlStreamWriter &w) { TestNvrAnswers::recordingInformationAnswer(w, *recording); }));
    } else {
        sendFault(connection, false, {QStringLiteral("ter:ActionNotSupported")}, QStringLiteral("Optional Action Not Implemented"));
    }
}

// Looks for a page and either answers or sets a timer that calls this method again with the same
// arguments. Nothing blocks in between, so other connections are served while a poll is held.
void OnvifSoapService::answerResults(HttpConnection *connection, const QString &token, bool events, int maxResults,
                                     qint64 waitUntilMs)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    TestNvrSearches::Page page;
    // The token is looked up again on each try, so a poll whose search has gone in the meantime
    // ends with this fault.
    if (!m_searches.nextPage(token, events, maxResults, now, &page)) {
        sendFault(connection, true, {QStringLiteral("ter:InvalidArgVal"), QStringLiteral("ter:InvalidToken")},
                  QStringLiteral("The search token is not valid"));
        return;
    }
    // Results ready are answered at once; with none, the poll waits for the first to come.
    if (page.events.empty() && page.recordings.empty() && !page.completed && page.nextReadyMs >= 0 && now < waitUntilMs) {
        // Wakes at the next result or at the deadline, whichever is first: with now at 1000,
        // results due at 1400 and a deadline of 1250, it waits 250 ms. At the deadline the
        // condition above no longer holds, and the page is sent even if it is empty. The lower
        // limit of 1 ms covers a ready time that is not after now.
        const qint64 retryMs = std::min(page.nextReadyMs, waitUntilMs) - now;
        // The connection may be deleted during the wait. The guarded pointer is then null and the
        // poll is dropped. The timer is bound to the service, so it does not fire after the
        // service is gone.
        QPointer<HttpConnection> held(connection);
        QTimer::singleShot(int(std::max<qint64>(retryMs, 1)), this, [this, held, token, events, maxResults, waitUntilMs] {
            if (held)
                answerResults(held, token, events, maxResults, waitUntilMs);
        });
        return;
    }
    send(connection, TestNvrAnswers::envelope([&](QXmlStreamWriter &w) {
             if (events)
                 TestNvrAnswers::eventResults(w, page);
             else
                 TestNvrAnswers::recordingResults(w, page);
         }));
}

void OnvifSoapService::setEventPageCap(int cap)
{
    m_searches.setEventPageCap(cap);
}

void OnvifSoapService::setEventSearchMs(qint64 ms)
{
    m_searches.setEventSearchMs(ms);
}

void OnvifSoapService::answerReplay(HttpConnection *connection, const SoapRequest &soap)
{
    const SoapRequest::Element &r = soap.operation();
    if (r.name == QLatin1String("GetServiceCapabilities")) {
        send(connection, TestNvrAnswers::envelope([this](QXmlStreamWriter &w) { TestNvrAnswers::replayCapabilities(w, m_reversePlayback); }));
        return;
    }
    if (r.name != QLatin1String("GetReplayUri")) {
        sendFault(connection, false, {QStringLiteral("ter:ActionNotSupported")}, QStringLiteral("Optional Action Not Implemented"));
        return;
    }
    const char *tt = TestNvrNs::OnvifSchema;
    const QString token = r.textOf(TestNvrNs::ReplayService, "RecordingToken");
    const SoapRequest::Element *setup = r.find(TestNvrNs::ReplayService, "StreamSetup");
    const SoapRequest::Element *transport = setup ? setup->find(tt, "Transport") : nullptr;
    // The tests for null come before the uses of each pointer, so their order matters. The setup
    // is checked before the token, and a request wrong in both gets InvalidStreamSetup.
    if (!setup || setup->textOf(tt, "Stream") != QLatin1String("RTP-Unicast") || !transport
        || transport->textOf(tt, "Protocol") != QLatin1String("RTSP")) {
        sendFault(connection, true, {QStringLiteral("ter:InvalidArgVal"), QStringLiteral("ter:InvalidStreamSetup")},
                  QStringLiteral("Only RTP unicast over RTSP is served"));
        return;
    }
    // The recording must be known and have a replay URI. If either is lacking, the client gets the
    // same NoRecording fault.
    if (!m_searches.recording(token) || !m_replayUris.contains(token)) {
        sendFault(connection, true, {QStringLiteral("ter:InvalidArgVal"), QStringLiteral("ter:NoRecording")},
                  QStringLiteral("No such recording"));
        return;
    }
    QUrl uri(m_replayUris.value(token));
    if (!m_replayHost.isEmpty())
        uri.setHost(m_replayHost);
    send(connection, TestNvrAnswers::envelope([&](QXmlStreamWriter &w) { TestNvrAnswers::replayUri(w, uri.toString()); }));
}

void OnvifSoapService::send(HttpConnection *connection, const QByteArray &document)
{
    // Each framing carries the same document and content type, so only the HTTP layer of the
    // client sees a difference.
    if (m_framing == Chunked)
        connection->respondChunked(SoapContentType, document, 100);
    else if (m_framing == UntilClose)
        connection->respondUntilClose(SoapContentType, document);
    else
        connection->respond(200, "OK", {{"Content-Type", SoapContentType}}, document);
    finish(connection);
}

// SOAP 1.2 Adjuncts, HTTP binding, 7.5.1: a Sender fault goes with HTTP 400, a Receiver fault with 500.
void OnvifSoapService::sendFault(HttpConnection *connection, bool sender, const QStringList &subcodes, const QString &reason)
{
    // The subcodes are passed on in the order given, with the general one first, such as
    // ter:InvalidArgVal before ter:NoRecording. The chosen framing is not applied to faults.
    const QByteArray document = TestNvrAnswers::fault(sender ? QStringLiteral("Sender") : QStringLiteral("Receiver"), subcodes, reason);
    if (sender)
        connection->respond(400, "Bad Request", {{"Content-Type", SoapContentType}}, document);
    else
        connection->respond(500, "Internal Server Error", {{"Content-Type", SoapContentType}}, document);
    finish(connection);
}
