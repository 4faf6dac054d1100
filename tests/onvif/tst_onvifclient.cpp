/*
 * Exercises an ONVIF client over real HTTP on the loopback interface, against a test NVR that runs
 * in the same process and thread, and checks the parsers and helpers beneath it directly. Before
 * each test and data row a new service is started with the same credentials, three recordings and
 * one replay address; a test then bends its clock, paging, framing or faults. Small helpers turn
 * the client's callbacks into waits that run the event loop and return an Outcome, which client
 * and service both need to make progress. Times are written on the NVR's clock and converted with
 * the offset the client measured, so connecting comes before any conversion. Request counts kept
 * by the service show how a result was reached, not just that it was.
 */
#include "httpdigest.h"
#include "onvifanswers.h"
#include "onvifclient.h"
#include "onvifnamespaces.h"
#include "onvifsoapservice.h"
#include "onviftext.h"
#include "soapanswer.h"
#include "soaprequest.h"
#include "wssecurity.h"
#include "xmlnode.h"
#include "xsdatetime.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimeZone>
#include <QtTest>

#include <memory>

namespace {

const QString User = QStringLiteral("operator");
const QString Password = QStringLiteral("s3cret-Pa55");
// An upper bound for waits, not an expected duration. It lies far above the 200 and 300 ms
// time-outs the tests give the client, so the client's own time-out is reported long before a wait
// gives up.
const int WaitMs = 10000;

// 22 December 2026 on the NVR's clock.
qint64 nvrTime(int hour, int minute, int second = 0, int ms = 0)
{
    // Built in UTC so that the values do not depend on the time zone of the machine running the
    // tests. For example nvrTime(8, 10, 0, 500) is 08:10:00.500 UTC.
    return QDateTime(QDate(2026, 12, 22), QTime(hour, minute, second, ms), QTimeZone::utc()).toMSecsSinceEpoch();
}

qint64 dayStart()
{
    return nvrTime(0, 0);
}

// The product is worked out in int before it is widened: 86,400,000 fits, but the same expression
// for 25 days or more would overflow.
const qint64 DayMs = 24 * 3600 * 1000;

// Entrance: two touching clips (0.5 s apart) and, after a gap, a third; motion and an alarm.
// Yard: one clip. Garage: a clip across midnight, so the day starts with data present.
std::vector<TestNvrRecording> fixture()
{
    TestNvrRecording entrance;
    entrance.token = QStringLiteral("rec-cam1");
    entrance.sourceName = QStringLiteral("Entrance");
    // The 500 ms between a.mp4 and b.mp4 is below the 1 s gap that the service's spans bridge (see
    // serviceSpans), so these three clips give two stretches of data, 08:00 to 08:20 and 09:00 to
    // 09:30.
    entrance.clips = {{QStringLiteral("a.mp4"), nvrTime(8, 0), nvrTime(8, 10)},
                      {QStringLiteral("b.mp4"), nvrTime(8, 10, 0, 500), nvrTime(8, 20)},
                      {QStringLiteral("c.mp4"), nvrTime(9, 0), nvrTime(9, 30)}};
    // Each state that goes on also goes off, and nothing is on at midnight. eventsOfADay lists
    // these four with the changes of data presence, so a time changed here must be changed there
    // too.
    entrance.events = {{nvrTime(8, 5), TestNvrEvent::Motion, true},
                       {nvrTime(8, 5, 30), TestNvrEvent::Motion, false},
                       {nvrTime(9, 10), TestNvrEvent::Alarm, true},
                       {nvrTime(9, 10, 5), TestNvrEvent::Alarm, false}};
    TestNvrRecording yard;
    yard.token = QStringLiteral("rec-cam2");
    yard.sourceName = QStringLiteral("Yard");
    yard.clips = {{QStringLiteral("d.mp4"), nvrTime(7, 0), nvrTime(7, 30)}};
    TestNvrRecording garage;
    garage.token = QStringLiteral("rec-cam3");
    garage.sourceName = QStringLiteral("Garage");
    // From 23:50 on the day before to 00:20. A search of the day must report this recording as
    // having data at its start, and only the end of the clip as a change.
    garage.clips = {{QStringLiteral("e.mp4"), dayStart() - 600000, dayStart() + 1200000}};
    // The order matters: the tests expect rec-cam1, rec-cam2 and rec-cam3 at indexes 0, 1 and 2,
    // and recordingInformationAsked changes Yard by its index.
    return {entrance, yard, garage};
}

// One result type for the four calls below. Each helper fills the error and at most one of the
// other results, and the rest keep their defaults. done is what tells an answered call from a wait
// that ran out.
struct Outcome {
    bool done = false;
    OnvifError error;
    QVector<OnvifRecording> recordings;
    QVector<OnvifEvent> events;
    QUrl uri;
};

// Turns the asynchronous connect into a blocking call. The callback shares ownership of the
// Outcome, so one that comes after the wait has given up writes to live memory and not to a stack
// frame that is gone. The wait runs the event loop, without which neither the client nor the
// service in this thread could read its socket.
Outcome connectClient(OnvifClient &client)
{
    auto o = std::make_shared<Outcome>();
    client.connectToDevice([o](const OnvifError &e) { o->error = e; o->done = true; });
    // The predicate is looked at before the first wait and again after each round of events, so
    // done ends up true exactly when the callback ran within WaitMs.
    o->done = QTest::qWaitFor([o] { return o->done; }, WaitMs);
    return *o;
}

// Works as connectClient does. The tests call it on a client that has connected, since connecting
// is what finds the search service's address.
Outcome findRecordings(OnvifClient &client)
{
    auto o = std::make_shared<Outcome>();
    client.findRecordings([o](const QVector<OnvifRecording> &r, const OnvifError &e) { o->recordings = r; o->error = e; o->done = true; });
    o->done = QTest::qWaitFor([o] { return o->done; }, WaitMs);
    return *o;
}

// start and end are on our clock; callers make them from NVR times with ours(). The client shifts
// them by its offset when it sends the search, and shifts the event times back.
Outcome findEvents(OnvifClient &client, const QDateTime &start, const QDateTime &end, const QStringList &tokens)
{
    auto o = std::make_shared<Outcome>();
    client.findEvents(start, end, tokens, [o](const QVector<OnvifEvent> &ev, const OnvifError &e) { o->events = ev; o->error = e; o->done = true; });
    o->done = QTest::qWaitFor([o] { return o->done; }, WaitMs);
    return *o;
}

Outcome replayUri(OnvifClient &client, const QString &token)
{
    auto o = std::make_shared<Outcome>();
    client.getReplayUri(token, [o](const QUrl &u, const OnvifError &e) { o->uri = u; o->error = e; o->done = true; });
    o->done = QTest::qWaitFor([o] { return o->done; }, WaitMs);
    return *o;
}

// Our day: the NVR's day less the clock offset the client found.
QDateTime ours(const OnvifClient &client, qint64 nvrMs)
{
    // The offset is the NVR's clock less ours, so it is subtracted: with the NVR 90 s ahead, its
    // 08:00:00 is our 07:58:30. Taking the offset the client measured, not the one a test set,
    // allows exact comparison even where the measurement is a fraction of a second off. It needs a
    // connected client.
    return QDateTime::fromMSecsSinceEpoch(nvrMs - client.clockOffsetMs(), QTimeZone::utc());
}

// A peer on 127.0.0.1 that answers each SOAP action with the file of tests/onvif/data named
// after it ("FindRecordings" with findrecordings.xml), and with HTTP 500 where there is none.
class AnswerFiles
{
public:
    static constexpr int MaxRequestBytes = 1024 * 1024;

    // Takes connections in a loop until the queue is empty, since more than one may be waiting
    // when the signal is handled. The socket is the context object of its own connections, so they
    // end with it.
    AnswerFiles()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { onData(socket); });
                // Deletion is put off to the event loop because the socket is still emitting a
                // signal at this point and must not be destroyed under it.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    // No port is given, so the system picks a free one and test runs side by side do not collide.
    // deviceUrl() and port() are of use only after this has returned true.
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    QUrl deviceUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/onvif/device_service").arg(m_server.serverPort())); }
    quint16 port() const { return m_server.serverPort(); }
    // Holds an action only where a file was found and sent, so a test can tell an answer read from
    // the data directory from a 500.
    const QStringList &served() const { return m_served; }

private:
    // Runs each time bytes arrive, and a request may come in several pieces. It collects them per
    // socket and returns until the header and the announced body are complete; only then does it
    // look up the action and answer.
    void onData(QTcpSocket *socket)
    {
        // The first piece creates an empty entry, later ones append to it. request refers into the
        // hash, so it is valid only until the entry is removed below.
        QByteArray &request = m_requests[socket];
        request += socket->readAll();
        const int headerEnd = request.indexOf("\r\n\r\n");
        if (request.size() > MaxRequestBytes) {
            socket->abort();
            return;
        }
        if (headerEnd < 0)
            return;
        // Lower case makes the search independent of how the header names are written. The length
        // does not change, so a position found in header also holds in request, where the action
        // keeps its capitals.
        const QByteArray header = request.left(headerEnd).toLower();
        const int lengthAt = header.indexOf("content-length:");
        // 15 is the length of "content-length:". From "content-length: 812" the text after the
        // colon is trimmed and read as 812. A request without the header counts as having no body.
        const int length = lengthAt < 0 ? 0 : header.mid(lengthAt + 15, header.indexOf('\r', lengthAt) - lengthAt - 15).trimmed().toInt();
        // The 4 is the blank line's CR LF CR LF. With headerEnd 300 and a length of 812, nothing
        // is answered before 1116 bytes are in.
        if (request.size() < headerEnd + 4 + length)
            return;
        // Content-Type: application/soap+xml; ...; action="<service namespace>/<action>"
        const int actionAt = header.indexOf("action=\"");
        // 8 is the length of the text searched for, so the cut starts just after the opening quote
        // and ends at the closing one. It is taken from request and not from the lowered header
        // because served() must list the name as the client wrote it. Without an action the cut
        // means nothing, and actionAt is tested before a file is opened.
        const QByteArray soapAction = request.mid(actionAt + 8, request.indexOf('"', actionAt + 8) - actionAt - 8);
        const QString action = QString::fromLatin1(soapAction.mid(soapAction.lastIndexOf('/') + 1));
        // Must come after the action has been copied out, since request points at the entry
        // removed here.
        m_requests.remove(socket);
        QFile file(QString::fromUtf8(ONVIF_ANSWERS_DIR) + QLatin1Char('/') + action.toLower() + QStringLiteral(".xml"));
        QByteArray status = "200 OK";
        QByteArray body;
        if (actionAt >= 0 && file.open(QIODevice::ReadOnly)) {
            body = file.readAll();
            m_served << action;
        } else {
            status = "500 Internal Server Error";
        }
        // The length is taken from the bytes read, so the files may be edited freely. Closing
        // after the one answer means a connection carries a single request, and bytes of a second
        // one need no handling. disconnectFromHost still sends what has been written before it
        // closes.
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: application/soap+xml; charset=utf-8\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    // What has arrived of each request that is not yet complete.
    QHash<QTcpSocket *, QByteArray> m_requests;
    QStringList m_served;
};

// The reverse of ours(): adds the measured offset, so that a time read by the client is shown as
// the NVR wrote it. Qt::ISODate leaves out milliseconds, which gives the form 2026-12-22T06:00:00Z
// used in the expected texts.
QString nvrClock(const OnvifClient &client, const QDateTime &ours)
{
    return ours.toUTC().addMSecs(client.clockOffsetMs()).toString(Qt::ISODate);
}

// Global because a Qt message handler is a plain function pointer and cannot carry state. While
// captureMessage is installed messages are collected here and not printed. loginRefused empties
// the list before each row.
QStringList capturedMessages;
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedMessages << message;
}

} // namespace

// These let the enums travel in a QVariant, which is how QTest stores table columns. They must
// stand outside a namespace and before the first addColumn or QFETCH with the type.
Q_DECLARE_METATYPE(OnvifSoapService::Fault)
Q_DECLARE_METATYPE(OnvifSoapService::Framing)
Q_DECLARE_METATYPE(OnvifError::Kind)

class TestOnvifClient : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs init and cleanup around each test function and around each row of its table, so
    // request counts start from zero and no setting leaks into the next row. The functions ending
    // in _data run before init, when there is no service yet, and so must not use m_service.
    void init();
    void cleanup();

    void servicesFound();
    void serviceAddressOnAnotherHost();
    void clockOffset_data();
    void clockOffset();
    void clockFarOffRefused_data();
    void clockFarOffRefused();
    void findsRecordings();
    void recordingInformationAsked();
    void eventsOfADay_data();
    void eventsOfADay();
    void eventsOnTheNvrClock();
    void pollAnsweredAsResultsCome();
    void replayUriFound();
    void answerFramings_data();
    void answerFramings();
    void sequentialRequestsAreQuick_data();
    void sequentialRequestsAreQuick();
    void loginRefused_data();
    void loginRefused();
    void httpDigest();
    void openNvr();
    void passwordInAddressRefused();
    void timeOutAndGoOn();
    void faults_data();
    void faults();
    void unreachable();
    void concurrentRequests_data();
    void concurrentRequests();
    void destroyedWhilePending();
    void destroyedInCallback_data();
    void destroyedInCallback();

    void answerFiles_data();
    void answerFiles();
    void topicsByNamespace();
    void replayCapabilities_data();
    void replayCapabilities();
    void digestChallenges_data();
    void digestChallenges();
    void xsDateTime_data();
    void shownText_data();
    void shownText();
    void hostileNamespaces_data();
    void hostileNamespaces();
    void sharedNamesAndValues_data();
    void sharedNamesAndValues();
    void xsDateTime();

    void serviceSpans_data();
    void serviceSpans();
    void serviceStartState();
    void serviceChecksToken_data();
    void serviceChecksToken();
    void serviceRefusesReplayedNonce();
    void serviceRefusesLargeRequest();
    void serviceReadsRequest_data();
    void serviceReadsRequest();
    void serviceBoundsConnections();

private:
    // Sends a document straight to the device service, without OnvifClient, and returns the
    // answer's body. This is how the tests of the service reach cases the client would not
    // produce.
    QByteArray post(const QByteArray &document, int *status);

    // Set only between init and cleanup. Clients made on a test's stack are gone by the time
    // cleanup destroys it.
    std::unique_ptr<OnvifSoapService> m_service;
};

// Listening comes first because deviceUrl() needs the port. If it fails, QTest does not run the
// test function. Only rec-cam1 gets a replay address, so tests that ask for one use that token.
void TestOnvifClient::init()
{
    m_service.reset(new OnvifSoapService);
    QVERIFY(m_service->listen());
    m_service->setCredentials(User, Password);
    m_service->setRecordings(fixture());
    m_service->setReplayUri(QStringLiteral("rec-cam1"), QStringLiteral("rtsp://127.0.0.1:8554/replay/rec-cam1"));
}

void TestOnvifClient::cleanup()
{
    m_service.reset();
}

// Before connecting, the client knows of no search service; afterwards both services have
// addresses. The two counts show that connecting takes one request for the clock and one for the
// services when nothing has to be repeated.
void TestOnvifClient::servicesFound()
{
    OnvifClient client(m_service->deviceUrl(), User, Password);
    QCOMPARE(client.nvrName(), QStringLiteral("127.0.0.1:%1").arg(m_service->port()));
    QVERIFY(!client.hasSearch());
    const Outcome o = connectClient(client);
    QVERIFY(o.done);
    QVERIFY2(!o.error.isError(), qPrintable(o.error.message));
    QVERIFY(client.hasSearch());
    QVERIFY(client.hasReplay());
    QCOMPARE(client.searchServiceUrl(), QUrl(QStringLiteral("http://127.0.0.1:%1/onvif/search_service").arg(m_service->port())));
    QCOMPARE(client.replayServiceUrl(), QUrl(QStringLiteral("http://127.0.0.1:%1/onvif/replay_service").arg(m_service->port())));
    QCOMPARE(m_service->requestCount(QStringLiteral("GetSystemDateAndTime")), 1);
    QCOMPARE(m_service->requestCount(QStringLiteral("GetServices")), 1);
}

// The NVR names itself 127.0.0.1 while we reach it as "localhost", as through NAT: the
// services are reached through the device URL's host and port.
void TestOnvifClient::serviceAddressOnAnotherHost()
{
    QUrl device = m_service->deviceUrl();
    device.setHost(QStringLiteral("localhost"));
    OnvifClient client(device, User, Password);
    const Outcome o = connectClient(client);
    QVERIFY2(o.done && !o.error.isError(), qPrintable(o.error.message));
    QCOMPARE(client.searchServiceUrl().host(), QStringLiteral("localhost"));
    QCOMPARE(client.searchServiceUrl().port(), int(m_service->port()));
    QCOMPARE(client.searchServiceUrl().path(), QStringLiteral("/onvif/search_service"));
    // Comparing the address is not enough: a search through it shows that the rewritten host and
    // port lead to the service.
    const Outcome r = findRecordings(client);
    QVERIFY2(r.done && !r.error.isError(), qPrintable(r.error.message));
    QCOMPARE(r.recordings.size(), 3);
}

// Covers both directions, since a wrong sign would go unnoticed with equal clocks. The 2.5 s row
// has a fraction of a second, which ONVIF's date and time answer cannot express.
void TestOnvifClient::clockOffset_data()
{
    QTest::addColumn<qint64>("offsetMs");
    QTest::newRow("same clock") << qint64(0);
    QTest::newRow("NVR 90 s ahead") << qint64(90000);
    QTest::newRow("NVR an hour behind") << qint64(-3600000);
    QTest::newRow("NVR 2.5 s ahead") << qint64(2500);
}

// The offset is found, the login's Created follows the NVR's clock (an hour off would be refused
// otherwise) and the times read come back on our clock.
void TestOnvifClient::clockOffset()
{
    QFETCH(qint64, offsetMs);
    m_service->setClockOffsetMs(offsetMs);
    OnvifClient client(m_service->deviceUrl(), User, Password);
    const Outcome o = connectClient(client);
    QVERIFY2(o.done && !o.error.isError(), qPrintable(o.error.message));
    // The NVR's clock is read in whole seconds, so the offset found may differ from the one set by
    // up to a second.
    QVERIFY2(qAbs(client.clockOffsetMs() - offsetMs) <= 1000, qPrintable(QString::number(client.clockOffsetMs())));
    const Outcome r = findRecordings(client);
    QVERIFY2(r.done && !r.error.isError(), qPrintable(r.error.message));
    QCOMPARE(r.recordings.size(), 3);
    // These two are exact because ours() applies the same measured offset as the client did. They
    // would hold even with a wrong offset, which is why the next check compares with the offset
    // that was set.
    QCOMPARE(r.recordings.at(0).earliest, ours(client, nvrTime(8, 0)));
    QCOMPARE(r.recordings.at(0).latest, ours(client, nvrTime(9, 30)));
    // With the NVR 90 s ahead, the earliest time must be within a second of 07:58:30 on our clock.
    QVERIFY(qAbs(r.recordings.at(0).earliest.toMSecsSinceEpoch() - (nvrTime(8, 0) - offsetMs)) <= 1000);
}

void TestOnvifClient::clockFarOffRefused_data()
{
    QTest::addColumn<QDateTime>("nvrClock");
    QTest::addColumn<bool>("refused");
    // The rows relative to today lie a year on either side of the ten-year bound, so leap days or
    // the time the test takes cannot move them across it.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QTest::newRow("year 2600") << QDateTime(QDate(2600, 1, 1), QTime(0, 0), QTimeZone::utc()) << true;
    QTest::newRow("year 9999") << QDateTime(QDate(9999, 12, 31), QTime(23, 0), QTimeZone::utc()) << true;
    QTest::newRow("11 years behind") << now.addYears(-11) << true;
    QTest::newRow("9 years ahead") << now.addYears(9) << false;
}

// A clock more than ten years from ours is refused, naming the NVR, before any time is shifted.
void TestOnvifClient::clockFarOffRefused()
{
    QFETCH(QDateTime, nvrClock);
    QFETCH(bool, refused);
    // The service takes an offset and not a date, so the wanted date is turned into its distance
    // from now.
    m_service->setClockOffsetMs(nvrClock.toMSecsSinceEpoch() - QDateTime::currentMSecsSinceEpoch());
    OnvifClient client(m_service->deviceUrl(), User, Password);
    const Outcome o = connectClient(client);
    QVERIFY(o.done);
    QCOMPARE(o.error.isError(), refused);
    if (refused) {
        // Counts as an answer that cannot be used, not as a failure to reach the NVR or to log in.
        QCOMPARE(o.error.kind, OnvifError::Malformed);
        QVERIFY2(o.error.message.contains(client.nvrName()) && o.error.message.contains(QLatin1String("10 years")),
                 qPrintable(o.error.message));
    }
}

// Reads the fixture back through a complete search: start it, fetch results page by page, end it.
// Names, tokens, tracks and times must match recording by recording, in the fixture's order.
void TestOnvifClient::findsRecordings()
{
    OnvifClient client(m_service->deviceUrl(), User, Password);
    QVERIFY(!connectClient(client).error.isError());
    const Outcome r = findRecordings(client);
    QVERIFY2(r.done && !r.error.isError(), qPrintable(r.error.message));
    QCOMPARE(r.recordings.size(), 3);
    const QStringList names = {QStringLiteral("Entrance"), QStringLiteral("Yard"), QStringLiteral("Garage")};
    for (int i = 0; i < 3; ++i) {
        const OnvifRecording &rec = r.recordings.at(i);
        QCOMPARE(rec.token, QStringLiteral("rec-cam%1").arg(i + 1));
        QCOMPARE(rec.sourceName, names.at(i));
        // The source's id and the description are not in the fixture; the test service builds them
        // from the token and the name.
        QCOMPARE(rec.sourceId, QStringLiteral("urn:testnvr:source:rec-cam%1").arg(i + 1));
        QCOMPARE(rec.description, QStringLiteral("Recording of ") + names.at(i));
        QCOMPARE(rec.videoTracks, QStringList{QStringLiteral("VIDEO001")});
    }
    QCOMPARE(r.recordings.at(1).earliest, ours(client, nvrTime(7, 0)));
    // Ten minutes before the day starts: a recording's range is reported as it is, not trimmed to
    // a day.
    QCOMPARE(r.recordings.at(2).earliest, ours(client, dayStart() - 600000));
    // Two recordings a page: the results were polled until complete, and the search ended.
    QCOMPARE(m_service->requestCount(QStringLiteral("GetRecordingSearchResults")), 2);
    QCOMPARE(m_service->requestCount(QStringLiteral("EndSearch")), 1);
}

// A search result without the source's name sends the client to GetRecordingInformation for
// that recording alone.
void TestOnvifClient::recordingInformationAsked()
{
    std::vector<TestNvrRecording> recordings = fixture();
    // Only Yard loses its name, so exactly one of the three recordings sends the client back for
    // more.
    recordings.at(1).sourceName.clear();
    m_service->setRecordings(recordings);
    OnvifClient client(m_service->deviceUrl(), User, Password);
    QVERIFY(!connectClient(client).error.isError());
    const Outcome r = findRecordings(client);
    QVERIFY2(r.done && !r.error.isError(), qPrintable(r.error.message));
    QCOMPARE(r.recordings.size(), 3);
    // One request for three recordings: the two that came with a name must not be asked about. The
    // checks below show that Yard still has its token, times and track.
    QCOMPARE(m_service->requestCount(QStringLiteral("GetRecordingInformation")), 1);
    QCOMPARE(r.recordings.at(1).token, QStringLiteral("rec-cam2"));
    QCOMPARE(r.recordings.at(1).earliest, ours(client, nvrTime(7, 0)));
    QCOMPARE(r.recordings.at(1).videoTracks, QStringList{QStringLiteral("VIDEO001")});
    QCOMPARE(r.recordings.at(2).sourceName, QStringLiteral("Garage"));
}

// The day has 11 events for the two recordings asked for. With at most 8 in an answer they come as
// 8 and then 3, hence two polls.
void TestOnvifClient::eventsOfADay_data()
{
    QTest::addColumn<int>("pageCap");
    QTest::addColumn<int>("polls");
    QTest::newRow("all in one answer") << 1000 << 1;
    QTest::newRow("NVR pages by 8") << 8 << 2;
}

// Compares a whole day's events one by one, in order, with the NVR's clock 90 s ahead so that a
// conversion left out would show in each time.
void TestOnvifClient::eventsOfADay()
{
    QFETCH(int, pageCap);
    QFETCH(int, polls);
    m_service->setEventPageCap(pageCap);
    m_service->setClockOffsetMs(90000);
    OnvifClient client(m_service->deviceUrl(), User, Password);
    QVERIFY(!connectClient(client).error.isError());
    // Yard is not asked for, so its clip from 07:00 to 07:30 must leave no trace in the result.
    const Outcome o = findEvents(client, ours(client, dayStart()), ours(client, dayStart() + DayMs),
                                 {QStringLiteral("rec-cam1"), QStringLiteral("rec-cam3")});
    QVERIFY2(o.done && !o.error.isError(), qPrintable(o.error.message));
    struct Expected { qint64 nvrMs; const char *token; OnvifEvent::Kind kind; bool state; bool startState; };
    // Sorted by time, with the two start states first. At midnight rec-cam1 has no data and
    // rec-cam3 is inside its clip, which ends 1,200,000 ms later at 00:20. No change is expected
    // around 08:10, where the 0.5 s gap is bridged. There is no start state for motion or alarm,
    // as neither has an event before the day.
    const Expected expected[] = {
        {dayStart(), "rec-cam1", OnvifEvent::DataPresent, false, true},
        {dayStart(), "rec-cam3", OnvifEvent::DataPresent, true, true},
        {dayStart() + 1200000, "rec-cam3", OnvifEvent::DataPresent, false, false},
        {nvrTime(8, 0), "rec-cam1", OnvifEvent::DataPresent, true, false},
        {nvrTime(8, 5), "rec-cam1", OnvifEvent::Motion, true, false},
        {nvrTime(8, 5, 30), "rec-cam1", OnvifEvent::Motion, false, false},
        {nvrTime(8, 20), "rec-cam1", OnvifEvent::DataPresent, false, false},
        {nvrTime(9, 0), "rec-cam1", OnvifEvent::DataPresent, true, false},
        {nvrTime(9, 10), "rec-cam1", OnvifEvent::Alarm, true, false},
        {nvrTime(9, 10, 5), "rec-cam1", OnvifEvent::Alarm, false, false},
        {nvrTime(9, 30), "rec-cam1", OnvifEvent::DataPresent, false, false},
    };
    // Must come before the loop, which goes by the number of events received and uses it to index
    // expected.
    QCOMPARE(o.events.size(), int(std::size(expected)));
    for (int i = 0; i < o.events.size(); ++i) {
        const OnvifEvent &e = o.events.at(i);
        const Expected &x = expected[i];
        QCOMPARE(e.time, ours(client, x.nvrMs));
        QCOMPARE(e.recordingToken, QLatin1String(x.token));
        QCOMPARE(e.kind, x.kind);
        QCOMPARE(e.state, x.state);
        QCOMPARE(e.startState, x.startState);
        QCOMPARE(e.trackToken, QStringLiteral("VIDEO001"));
    }
    // Indexes into the table above: 4 is motion on at 08:05, 8 the alarm at 09:10 and 3 the data
    // starting at 08:00.
    QCOMPARE(o.events.at(4).topic, QStringLiteral("tns1:VideoSource/MotionAlarm"));
    QCOMPARE(o.events.at(8).topic, QStringLiteral("tns1:Device/Trigger/DigitalInput"));
    QCOMPARE(o.events.at(3).topic, QStringLiteral("tns1:RecordingHistory/Track/State"));
    // Each poll asks for as many results as the NVR will give, and the next one goes at once.
    QCOMPARE(m_service->requestCount(QStringLiteral("GetEventSearchResults")), polls);
    // One search is ended once, however many polls it took to read it.
    QCOMPARE(m_service->requestCount(QStringLiteral("EndSearch")), 1);
}

// The window sent is on the NVR's clock: a window ending just after 08:00 on our clock
// catches the start of data only if the offset is added on the way out.
void TestOnvifClient::eventsOnTheNvrClock()
{
    // With the NVR an hour behind, its window of 07:59 to 08:01 is 08:59 to 09:01 on our clock.
    // Sent without the shift, that would reach the NVR as 08:59 to 09:01 of its own day.
    m_service->setClockOffsetMs(-3600000);
    OnvifClient client(m_service->deviceUrl(), User, Password);
    QVERIFY(!connectClient(client).error.isError());
    const Outcome o = findEvents(client, ours(client, nvrTime(7, 59)), ours(client, nvrTime(8, 1)),
                                 {QStringLiteral("rec-cam1")});
    QVERIFY2(o.done && !o.error.isError(), qPrintable(o.error.message));
    QCOMPARE(o.events.size(), 2);
    QVERIFY(o.events.at(0).startState);
    QVERIFY(!o.events.at(0).state);
    // The check that decides. The unshifted window would also give two events, as data starts
    // again at 09:00 on the NVR, but this one would then be an hour later.
    QCOMPARE(o.events.at(1).time, ours(client, nvrTime(8, 0)));
    QVERIFY(o.events.at(1).state);
}

// An NVR still searching holds each poll until a result is ready, and the client asks again
// as soon as an answer comes: the day is in soon after the NVR has found its last event.
void TestOnvifClient::pollAnsweredAsResultsCome()
{
    const qint64 searchMs = 300;
    m_service->setEventSearchMs(searchMs);
    OnvifClient client(m_service->deviceUrl(), User, Password);
    QVERIFY(!connectClient(client).error.isError());
    // An event loop that waits for the sockets: QTest's waits sleep between their rounds.
    Outcome o;
    // The timer bounds the wait: if no answer comes the loop ends after WaitMs, done is still
    // false and the check below reports it. As the loop is the timer's receiver, the timer is
    // dropped when the loop goes.
    QEventLoop loop;
    QTimer::singleShot(WaitMs, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    // The callback may refer to locals, unlike the helpers above: events run only inside
    // loop.exec(), and a client that is destroyed calls nothing back.
    client.findEvents(ours(client, dayStart()), ours(client, dayStart() + DayMs), {QStringLiteral("rec-cam1"), QStringLiteral("rec-cam3")},
                      [&](const QVector<OnvifEvent> &events, const OnvifError &e) {
                          o.events = events;
                          o.error = e;
                          o.done = true;
                          loop.quit();
                      });
    loop.exec();
    const qint64 elapsedMs = clock.elapsed();
    QVERIFY2(o.done && !o.error.isError(), qPrintable(o.error.message));
    // The same two recordings and the same day as in eventsOfADay, so the same 11 events, here
    // found bit by bit.
    QCOMPARE(o.events.size(), 11);
    // A poll held for its whole WaitTime (1 s) would end it after a second.
    QVERIFY2(elapsedMs >= searchMs && elapsedMs < searchMs + 500, qPrintable(QStringLiteral("%1 ms").arg(elapsedMs)));
    // Each poll was held until a result was ready: none came back empty.
    const int polls = m_service->requestCount(QStringLiteral("GetEventSearchResults"));
    // If each answer carries at least one of the 11 events there can be no more than 11 polls.
    // Fewer than two would mean that the first poll was held until the whole search was over.
    QVERIFY2(polls >= 2 && polls <= 11, qPrintable(QString::number(polls)));
}

void TestOnvifClient::replayUriFound()
{
    OnvifClient client(m_service->deviceUrl(), User, Password);
    QVERIFY(!connectClient(client).error.isError());
    const Outcome o = replayUri(client, QStringLiteral("rec-cam1"));
    QVERIFY2(o.done && !o.error.isError(), qPrintable(o.error.message));
    QCOMPARE(o.uri, QUrl(QStringLiteral("rtsp://127.0.0.1:8554/replay/rec-cam1")));
    // A recording the NVR does not know brings a SOAP fault. The NVR's own words must reach the
    // caller, as they say more than the kind of error does.
    const Outcome missing = replayUri(client, QStringLiteral("rec-none"));
    QVERIFY(missing.done);
    QCOMPARE(missing.error.kind, OnvifError::SoapFault);
    QVERIFY2(missing.error.message.contains(QStringLiteral("No such recording")), qPrintable(missing.error.message));
}

// The three ways differ in how the end of the body is known: from a length in the header, from a
// final empty chunk, or from the connection closing.
void TestOnvifClient::answerFramings_data()
{
    QTest::addColumn<OnvifSoapService::Framing>("framing");
    QTest::newRow("Content-Length") << OnvifSoapService::ContentLength;
    QTest::newRow("chunked") << OnvifSoapService::Chunked;
    QTest::newRow("until the connection ends") << OnvifSoapService::UntilClose;
}

// Answers framed in any of HTTP/1.1's ways are read whole.
void TestOnvifClient::answerFramings()
{
    QFETCH(OnvifSoapService::Framing, framing);
    m_service->setFraming(framing);
    OnvifClient client(m_service->deviceUrl(), User, Password);
    const Outcome c = connectClient(client);
    QVERIFY2(c.done && !c.error.isError(), qPrintable(c.error.message));
    const Outcome r = findRecordings(client);
    QVERIFY2(r.done && !r.error.isError(), qPrintable(r.error.message));
    QCOMPARE(r.recordings.size(), 3);
    QCOMPARE(r.recordings.at(0).sourceName, QStringLiteral("Entrance"));
}

void TestOnvifClient::sequentialRequestsAreQuick_data()
{
    QTest::addColumn<bool>("httpDigest");
    QTest::newRow("WS-Security") << false;
    QTest::newRow("HTTP Digest") << true;
}

// One request after the other on 127.0.0.1: each goes out in one write, so none waits for a
// delayed acknowledgement (about 40 ms) before its body leaves.
void TestOnvifClient::sequentialRequestsAreQuick()
{
    QFETCH(bool, httpDigest);
    // Set before connecting, so the challenge and the repeated request fall into connectClient and
    // not into the measured run.
    m_service->setHttpDigest(httpDigest);
    OnvifClient client(m_service->deviceUrl(), User, Password);
    QVERIFY(!connectClient(client).error.isError());
    // Each request is asked from the answer to the one before, in an event loop that waits for
    // the sockets (QTest's waits sleep between their rounds).
    const int count = 40;
    int answered = 0;
    QString failure;
    QEventLoop loop;
    // Sends one request; its answer calls next again, so there is never more than one on the way.
    // The function refers to itself and to the locals, so it has to stay in scope until the loop
    // has ended.
    std::function<void()> next = [&] {
        client.getReplayUri(QStringLiteral("rec-cam1"), [&](const QUrl &, const OnvifError &e) {
            if (e.isError() && failure.isEmpty())
                failure = e.message;
            // answered is counted up before either condition ends the run, so a failing request is
            // counted too. The text in failure is therefore checked before the count.
            if (++answered == count || e.isError())
                loop.quit();
            else
                next();
        });
    };
    QTimer::singleShot(WaitMs, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    next();
    loop.exec();
    // Division of whole numbers: 399 ms for 40 requests gives 9 and passes a limit of 10, 400 ms
    // gives 10 and fails. Delayed acknowledgements alone would add up to 1600 ms.
    const qint64 averageMs = clock.elapsed() / count;
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(answered, count);
    // A request that waits for a delayed acknowledgement takes 40 ms or more, whatever the
    // build; sanitized code takes a few times longer for its own work.
#ifdef ZEL_SANITIZED
    const qint64 limitMs = 30;
#else
    const qint64 limitMs = 10;
#endif
    QVERIFY2(averageMs < limitMs, qPrintable(QStringLiteral("%1 ms a request").arg(averageMs)));
}

// Covers each way in which a login can fail: through the WS-Security header, through HTTP Digest,
// and through a server that offers only HTTP Basic, which the client declines. The last column is
// a reason the message must contain.
void TestOnvifClient::loginRefused_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("httpDigest");
    QTest::addColumn<bool>("httpBasic");
    QTest::addColumn<QString>("why");
    QTest::newRow("wrong password") << User << QStringLiteral("wrong-Pa55word") << false << false << QString();
    QTest::newRow("wrong user") << QStringLiteral("intruder") << Password << false << false << QString();
    QTest::newRow("no login") << QString() << QString() << false << false << QString();
    QTest::newRow("wrong password, HTTP Digest") << User << QStringLiteral("wrong-Pa55word") << true << false << QString();
    QTest::newRow("no login, HTTP Digest") << QString() << QString() << true << false << QString();
    // The right password, never sent in the clear.
    QTest::newRow("HTTP Basic only") << User << Password << false << true << QStringLiteral("HTTP Basic");
}

// The message names the NVR and the action and carries no password, neither does any log line.
void TestOnvifClient::loginRefused()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, httpDigest);
    QFETCH(bool, httpBasic);
    QFETCH(QString, why);
    m_service->setHttpDigest(httpDigest);
    m_service->setHttpBasic(httpBasic);
    capturedMessages.clear();
    // Installed only around the client's work and put back before the first check. A failing check
    // returns at once, which would otherwise leave the handler in place and swallow the output of
    // later tests.
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    OnvifClient client(m_service->deviceUrl(), user, password);
    const Outcome o = connectClient(client);
    qInstallMessageHandler(previous);
    QVERIFY(o.done);
    QCOMPARE(o.error.kind, OnvifError::LoginRefused);
    QVERIFY2(o.error.message.contains(client.nvrName()), qPrintable(o.error.message));
    // The action named depends on where the login is checked. HTTP authentication covers each
    // request, so the very first one, for the clock, is refused. With WS-Security the clock can be
    // read without a login, and GetServices is the first to be refused.
    QVERIFY2(o.error.message.contains(httpDigest || httpBasic ? QStringLiteral("GetSystemDateAndTime") : QStringLiteral("GetServices")),
             qPrintable(o.error.message));
    QVERIFY2(o.error.message.contains(why), qPrintable(o.error.message));
    // Even when the server asks for Basic and nothing else, the last request it saw must not carry
    // such a header.
    QVERIFY(!m_service->lastRequestHeader("authorization").startsWith("Basic"));
    // Looks for the password the row used and also for the right one. An empty password is passed
    // over, because each text contains the empty string and the check would fail for no reason.
    for (const QString &secret : {password, Password}) {
        if (secret.isEmpty())
            continue;
        QVERIFY(!o.error.message.contains(secret));
        for (const QString &line : capturedMessages)
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }
    // The computed digest response must not be shown either, in whatever case it is written.
    QVERIFY(!o.error.message.contains(QStringLiteral("response="), Qt::CaseInsensitive));
}

// The same calls with the login moved from the SOAP header to HTTP. GetSystemDateAndTime is
// counted twice because the first try is refused with the challenge and then repeated with an
// answer to it.
void TestOnvifClient::httpDigest()
{
    m_service->setHttpDigest(true);
    OnvifClient client(m_service->deviceUrl(), User, Password);
    const Outcome o = connectClient(client);
    QVERIFY2(o.done && !o.error.isError(), qPrintable(o.error.message));
    const Outcome r = findRecordings(client);
    QVERIFY2(r.done && !r.error.isError(), qPrintable(r.error.message));
    QCOMPARE(r.recordings.size(), 3);
    const Outcome u = replayUri(client, QStringLiteral("rec-cam1"));
    QVERIFY2(u.done && !u.error.isError(), qPrintable(u.error.message));
    // Only the first request met a challenge; the later ones answered it from the start.
    QCOMPARE(m_service->requestCount(QStringLiteral("GetSystemDateAndTime")), 2);
    QCOMPARE(m_service->requestCount(QStringLiteral("GetServices")), 1);
    QCOMPARE(m_service->requestCount(QStringLiteral("GetReplayUri")), 1);
}

// An NVR whose services are open, reached without a login: no WS-Security header at all.
void TestOnvifClient::openNvr()
{
    // Both sides have no login here: the service asks for none and the client is given none.
    m_service->setCredentials(QString(), QString());
    OnvifClient client(m_service->deviceUrl(), QString(), QString());
    QVERIFY(!connectClient(client).error.isError());
    const Outcome r = findRecordings(client);
    QVERIFY2(r.done && !r.error.isError(), qPrintable(r.error.message));
    QCOMPARE(r.recordings.size(), 3);
}

// A login inside the device address is refused before anything goes out, which the count of zero
// at the end shows. nvrName() must leave that part of the address out, since it appears in
// messages.
void TestOnvifClient::passwordInAddressRefused()
{
    QUrl device = m_service->deviceUrl();
    device.setUserName(User);
    device.setPassword(Password);
    OnvifClient client(device, User, Password);
    QCOMPARE(client.nvrName(), QStringLiteral("127.0.0.1:%1").arg(m_service->port()));
    const Outcome o = connectClient(client);
    QVERIFY(o.done);
    QCOMPARE(o.error.kind, OnvifError::Unsupported);
    QVERIFY(!o.error.message.contains(Password));
    QVERIFY2(o.error.message.contains(client.nvrName()), qPrintable(o.error.message));
    QCOMPARE(m_service->requestCount(QStringLiteral("GetSystemDateAndTime")), 0);
}

void TestOnvifClient::timeOutAndGoOn()
{
    OnvifClient client(m_service->deviceUrl(), User, Password);
    QVERIFY(!connectClient(client).error.isError());
    OnvifClient::Options options;
    options.timeoutMs = 300;
    // Set after connecting, so the short time-out applies only to the calls under test.
    client.setOptions(options);
    m_service->setFault(QStringLiteral("GetReplayUri"), OnvifSoapService::NoAnswer);
    QElapsedTimer clock;
    clock.start();
    const Outcome o = replayUri(client, QStringLiteral("rec-cam1"));
    QVERIFY(o.done);
    QCOMPARE(o.error.kind, OnvifError::TimedOut);
    // Allows 10 ms less than the time-out, as timer and clock may round differently. An answer
    // much sooner would mean that the request failed for another reason.
    QVERIFY(clock.elapsed() >= 290);
    QVERIFY2(o.error.message.contains(client.nvrName()) && o.error.message.contains(QStringLiteral("GetReplayUri")),
             qPrintable(o.error.message));
    // The fault is set for GetReplayUri alone, so this shows that a request given up on does not
    // block those that come after it.
    const Outcome r = findRecordings(client);
    QVERIFY2(r.done && !r.error.isError(), qPrintable(r.error.message));
    QCOMPARE(r.recordings.size(), 3);
}

// Each row names the action that goes wrong, how it goes wrong, the size bound the client is
// given, and the kind and part of the message the caller must get. An empty action puts the fault
// on each action of the service.
void TestOnvifClient::faults_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<OnvifSoapService::Fault>("fault");
    QTest::addColumn<qint64>("maxDocumentBytes");
    QTest::addColumn<OnvifError::Kind>("kind");
    QTest::addColumn<QString>("why");
    // 8,388,608 bytes, the number the message of the row over 8 MB must name. In the same way 64 *
    // 1024 appears as 65536 further down.
    const qint64 normal = 8 * 1024 * 1024;
    QTest::newRow("SOAP fault") << QStringLiteral("FindRecordings") << OnvifSoapService::SoapFaultAnswer << normal
                                << OnvifError::SoapFault << QStringLiteral("The recorder cannot do FindRecordings now");
    QTest::newRow("malformed") << QStringLiteral("GetRecordingSearchResults") << OnvifSoapService::MalformedAnswer << normal
                               << OnvifError::Malformed << QStringLiteral("malformed answer");
    QTest::newRow("unexpected") << QStringLiteral("FindEvents") << OnvifSoapService::UnexpectedAnswer << normal
                                << OnvifError::Malformed << QStringLiteral("unexpected answer GetDeviceInformationResponse");
    QTest::newRow("over 8 MB") << QStringLiteral("GetReplayUri") << OnvifSoapService::OversizedAnswer << normal
                               << OnvifError::Oversized << QStringLiteral("larger than 8388608 bytes");
    QTest::newRow("over a small bound") << QStringLiteral("FindEvents") << OnvifSoapService::NoFault
                                                   << qint64(300) << OnvifError::Oversized << QStringLiteral("larger than 300 bytes");
    QTest::newRow("over a small bound, no length") << QStringLiteral("GetReplayUri") << OnvifSoapService::OversizedAnswer
                                              << qint64(64 * 1024) << OnvifError::Oversized << QStringLiteral("larger than 65536 bytes");
    // Malformed and not Oversized is expected: the answer is refused for being compressed, not for
    // the size it would have once unpacked.
    QTest::newRow("9 MB compressed into a few kB") << QStringLiteral("GetReplayUri") << OnvifSoapService::CompressedAnswer << normal
                                                   << OnvifError::Malformed << QStringLiteral("compressed (deflate)");
    QTest::newRow("connection closed") << QStringLiteral("GetServices") << OnvifSoapService::CloseConnection << normal
                                       << OnvifError::Unreachable << QStringLiteral("closed the connection");
    QTest::newRow("no answer") << QStringLiteral("GetEventSearchResults") << OnvifSoapService::NoAnswer << normal
                               << OnvifError::TimedOut << QStringLiteral("no answer within 300 ms");
    // With the fault on each action, the client fails at the first one it sends when connecting,
    // which is GetSystemDateAndTime.
    QTest::newRow("every action") << QString() << OnvifSoapService::SoapFaultAnswer << normal
                                  << OnvifError::SoapFault << QStringLiteral("Receiver/Action/NotSupported");
}

// Each fault reaches the caller with the NVR and the action named, and once the NVR behaves
// again the same client goes on.
void TestOnvifClient::faults()
{
    QFETCH(QString, action);
    QFETCH(OnvifSoapService::Fault, fault);
    QFETCH(qint64, maxDocumentBytes);
    QFETCH(OnvifError::Kind, kind);
    QFETCH(QString, why);
    OnvifClient client(m_service->deviceUrl(), User, Password);
    OnvifClient::Options options;
    options.timeoutMs = 300;
    options.maxDocumentBytes = maxDocumentBytes;
    // These actions belong to connecting itself, so the client must not be connected beforehand:
    // the connect is the call under test.
    const bool device = action == QLatin1String("GetServices") || action.isEmpty();
    if (!device)
        QVERIFY(!connectClient(client).error.isError());
    // Set after connecting so that a bound as small as 300 bytes does not already stop the answers
    // to the clock and services requests.
    client.setOptions(options);
    m_service->setFault(action, fault);
    QElapsedTimer clock;
    clock.start();
    // Picks the call that makes the client send the row's action. FindRecordings and
    // GetRecordingSearchResults both come from a search for recordings, FindEvents and
    // GetEventSearchResults from one for events. It is a function because it runs twice, with the
    // fault and without.
    const auto run = [&]() -> Outcome {
        if (device)
            return connectClient(client);
        if (action == QLatin1String("GetReplayUri"))
            return replayUri(client, QStringLiteral("rec-cam1"));
        if (action.startsWith(QLatin1String("Find")) && action != QLatin1String("FindEvents"))
            return findRecordings(client);
        if (action.contains(QLatin1String("Recording")))
            return findRecordings(client);
        return findEvents(client, ours(client, dayStart()), ours(client, dayStart() + DayMs), {});
    };
    const Outcome o = run();
    QVERIFY(o.done);
    QVERIFY2(o.error.kind == kind, qPrintable(QStringLiteral("kind %1: %2").arg(o.error.kind).arg(o.error.message)));
    QVERIFY2(o.error.message.contains(why), qPrintable(o.error.message));
    QVERIFY2(o.error.message.contains(client.nvrName()), qPrintable(o.error.message));
    QVERIFY2(o.error.message.contains(action.isEmpty() ? QStringLiteral("GetSystemDateAndTime") : action), qPrintable(o.error.message));
    // Ten times the client's time-out: enough for a slow machine, yet it fails if the client waits
    // or repeats without end.
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    // The client asks for uncompressed answers, so the bytes received are the bytes parsed and the
    // size bound applies to both.
    QCOMPARE(m_service->lastRequestHeader("accept-encoding"), QByteArray("identity"));

    // The same key clears the fault, and the normal size bound is put back. The time-out stays at
    // 300 ms. For the rows about connecting, the second run is the client's first successful
    // connect.
    m_service->setFault(action, OnvifSoapService::NoFault);
    options.maxDocumentBytes = 8 * 1024 * 1024;
    client.setOptions(options);
    const Outcome again = run();
    QVERIFY2(again.done && !again.error.isError(), qPrintable(again.error.message));
}

// Listens for a moment to learn a free port, then closes it, so that the connection is refused and
// not left to time out. The reason given by the system must show in the message.
void TestOnvifClient::unreachable()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    OnvifClient client(QUrl(QStringLiteral("http://127.0.0.1:%1/onvif/device_service").arg(port)), User, Password);
    const Outcome o = connectClient(client);
    QVERIFY(o.done);
    QCOMPARE(o.error.kind, OnvifError::Unreachable);
    QVERIFY2(o.error.message.contains(QStringLiteral("127.0.0.1:%1").arg(port)), qPrintable(o.error.message));
    QVERIFY2(o.error.message.contains(QStringLiteral("refused")), qPrintable(o.error.message));
}

void TestOnvifClient::concurrentRequests_data()
{
    QTest::addColumn<int>("maxConcurrent");
    QTest::newRow("one") << 1;
    QTest::newRow("two") << 2;
    QTest::newRow("three") << 3;
}

// Requests the NVR holds on to: never more than maxConcurrent on the wire, and each one queued
// behind them is sent once one times out.
void TestOnvifClient::concurrentRequests()
{
    QFETCH(int, maxConcurrent);
    OnvifClient client(m_service->deviceUrl(), User, Password);
    QVERIFY(!connectClient(client).error.isError());
    OnvifClient::Options options;
    options.timeoutMs = 200;
    options.maxConcurrent = maxConcurrent;
    client.setOptions(options);
    m_service->setFault(QStringLiteral("GetReplayUri"), OnvifSoapService::NoAnswer);
    auto timedOut = std::make_shared<int>(0);
    // One more than two full rounds: with three at a time, seven requests go out as 3, 3 and 1.
    // Each must therefore wait its turn and then be sent, and the last round is not a full one.
    const int requests = 2 * maxConcurrent + 1;
    for (int i = 0; i < requests; ++i) {
        client.getReplayUri(QStringLiteral("rec-cam1"), [timedOut](const QUrl &, const OnvifError &e) {
            if (e.kind == OnvifError::TimedOut)
                ++*timedOut;
        });
    }
    QTRY_COMPARE_WITH_TIMEOUT(*timedOut, requests, WaitMs);
    // Each request was really sent, and none ran out of time while it was queued.
    QCOMPARE(m_service->requestCount(QStringLiteral("GetReplayUri")), requests);
    // Equality checks both sides: no more than allowed at once, and the allowance is in fact used.
    QCOMPARE(m_service->peakConcurrentRequests(), maxConcurrent);
}

// Destroying the client aborts what is in flight and calls nothing back.
void TestOnvifClient::destroyedWhilePending()
{
    auto *client = new OnvifClient(m_service->deviceUrl(), User, Password);
    QVERIFY(!connectClient(*client).error.isError());
    m_service->setFault(QStringLiteral("GetReplayUri"), OnvifSoapService::NoAnswer);
    auto called = std::make_shared<bool>(false);
    // Four requests with the default options, of which two reach the service. So the client is
    // destroyed with two in flight and two still queued, and neither pair may call back.
    for (int i = 0; i < 4; ++i)
        client->getReplayUri(QStringLiteral("rec-cam1"), [called](const QUrl &, const OnvifError &) { *called = true; });
    QTRY_COMPARE(m_service->requestCount(QStringLiteral("GetReplayUri")), 2);
    delete client;
    // The service sees the connections go; nothing is called back meanwhile.
    QTRY_COMPARE(m_service->peakConcurrentRequests(), 2);
    // Lets the events already pending run once, so that a callback posted late would have its
    // chance to show up.
    QTest::qWait(0);
    QVERIFY(!*called);
}

// Three ways to arrive at the callback: an answer that was read, a timer that ran out, and a
// transfer broken off for its size. In each the client has to cope with being deleted from there.
void TestOnvifClient::destroyedInCallback_data()
{
    QTest::addColumn<OnvifSoapService::Fault>("fault");
    QTest::newRow("answer") << OnvifSoapService::NoFault;
    QTest::newRow("time-out") << OnvifSoapService::NoAnswer;
    QTest::newRow("oversized") << OnvifSoapService::OversizedAnswer;
}

// A caller may drop the client in its callback, with other requests still in flight.
void TestOnvifClient::destroyedInCallback()
{
    QFETCH(OnvifSoapService::Fault, fault);
    // A guarded pointer, which turns null when the client is deleted; the wait below relies on
    // that.
    QPointer<OnvifClient> client = new OnvifClient(m_service->deviceUrl(), User, Password);
    QVERIFY(!connectClient(*client).error.isError());
    OnvifClient::Options options;
    options.timeoutMs = 300;
    client->setOptions(options);
    m_service->setFault(QStringLiteral("GetReplayUri"), fault);
    auto calls = std::make_shared<int>(0);
    for (int i = 0; i < 3; ++i) {
        // The client is deleted while it is still calling this function, so it must not touch its
        // own members once the call returns. The count comes first because nothing captured may be
        // used after the delete.
        client->getReplayUri(QStringLiteral("rec-cam1"), [client, calls](const QUrl &, const OnvifError &) {
            ++*calls;
            delete client.data();
        });
    }
    QTRY_VERIFY_WITH_TIMEOUT(client.isNull(), WaitMs);
    QTest::qWait(0);
    // The first callback destroys the client, so the other two requests must end without one.
    QCOMPARE(*calls, 1);
}

// The expected lines are in the format that answerFiles builds from what the client read. PORT
// replaces the peer's port, which is chosen anew in each run.
void TestOnvifClient::answerFiles_data()
{
    QTest::addColumn<QString>("action"); // what the client is asked for after connecting
    QTest::addColumn<QStringList>("read");
    QTest::newRow("GetSystemDateAndTime, GetServices")
        << QStringLiteral("GetServices")
        << QStringList{QStringLiteral("clock 2026-12-22T08:30:00Z"), QStringLiteral("search http://127.0.0.1:PORT/onvif/search_service"),
                       QStringLiteral("replay http://127.0.0.1:PORT/onvif/replay_service")};
    // The action named is the last one needed: these texts come only from a search whose results
    // sent the client on to GetRecordingInformation.
    QTest::newRow("FindRecordings, GetRecordingSearchResults, GetRecordingInformation")
        << QStringLiteral("GetRecordingInformation")
        << QStringList{QStringLiteral("Recording-1 Entrance (Entrance, continuous) VIDEO001 2026-12-22T06:00:00Z 2026-12-22T08:29:58Z"),
                       QStringLiteral("Recording-2 Yard (Yard) VIDEO001 2026-12-21T22:00:00Z 2026-12-22T07:15:00Z")};
    QTest::newRow("FindEvents, GetEventSearchResults")
        << QStringLiteral("GetEventSearchResults")
        << QStringList{QStringLiteral("2026-12-22T06:00:00Z Recording-1 VIDEO001 tns1:RecordingHistory/Track/State data present, true, start state"),
                       QStringLiteral("2026-12-22T07:12:30Z Recording-1 VIDEO001 tns1:RuleEngine/CellMotionDetector/Motion motion, true")};
    QTest::newRow("GetReplayUri") << QStringLiteral("GetReplayUri")
                                  << QStringList{QStringLiteral("rtsp://192.168.0.10:554/onvif/replay/Recording-1")};
}

// The answers of tests/onvif/data, from a peer that is not our test NVR: what the client reads
// from each. Times are shown on the NVR's clock, the one the answers are written in.
void TestOnvifClient::answerFiles()
{
    QFETCH(QString, action);
    QFETCH(QStringList, read);
    AnswerFiles peer;
    QVERIFY(peer.listen());
    OnvifClient client(peer.deviceUrl(), User, Password);
    const Outcome connected = connectClient(client);
    QVERIFY2(connected.done && !connected.error.isError(), qPrintable(connected.error.message));
    QStringList found;
    const QString port = QString::number(peer.port());
    // The answer holds a fixed time, so it is the client's offset added to our present time that
    // gives it back, a little later by the time that has passed. Adding 30 s before dividing
    // rounds to the nearest minute: 08:29:59 and 08:30:02 both become 08:30:00.
    const qint64 nvrNow = QDateTime::currentMSecsSinceEpoch() + client.clockOffsetMs();
    // The answer's whole minute: the test runs well within half a minute of it.
    found << QStringLiteral("clock ") + QDateTime::fromMSecsSinceEpoch((nvrNow + 30000) / 60000 * 60000, QTimeZone::utc()).toUTC().toString(Qt::ISODate)
          << QStringLiteral("search ") + client.searchServiceUrl().toString().replace(port, QStringLiteral("PORT"))
          << QStringLiteral("replay ") + client.replayServiceUrl().toString().replace(port, QStringLiteral("PORT"));
    // The clock and the two addresses stay in found only for the GetServices row. The other
    // branches replace them with what their own call returns.
    if (action == QLatin1String("GetRecordingInformation")) {
        const Outcome o = findRecordings(client);
        QVERIFY2(o.done && !o.error.isError(), qPrintable(o.error.message));
        found.clear();
        for (const OnvifRecording &r : o.recordings)
            found << QStringLiteral("%1 %2 (%3) %4 %5 %6").arg(r.token, r.sourceName, r.description, r.videoTracks.join(QLatin1Char(',')),
                                                                nvrClock(client, r.earliest), nvrClock(client, r.latest));
    } else if (action == QLatin1String("GetEventSearchResults")) {
        // Midnight on the NVR's clock, taken back to ours. The client adds its offset again when
        // it sends the window.
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(dayStart() - client.clockOffsetMs(), QTimeZone::utc());
        const Outcome o = findEvents(client, start, start.addDays(1), {QStringLiteral("Recording-1")});
        QVERIFY2(o.done && !o.error.isError(), qPrintable(o.error.message));
        // Indexed by the event's kind, so the order here must follow the values of
        // OnvifEvent::Kind.
        static const char *const kinds[] = {"data present", "motion", "alarm", "other"};
        found.clear();
        for (const OnvifEvent &e : o.events)
            found << QStringLiteral("%1 %2 %3 %4 %5, %6%7").arg(nvrClock(client, e.time), e.recordingToken, e.trackToken, e.topic,
                                                               QLatin1String(kinds[e.kind]), e.state ? QStringLiteral("true") : QStringLiteral("false"),
                                                               e.startState ? QStringLiteral(", start state") : QString());
    } else if (action == QLatin1String("GetReplayUri")) {
        const Outcome o = replayUri(client, QStringLiteral("Recording-1"));
        QVERIFY2(o.done && !o.error.isError(), qPrintable(o.error.message));
        found = QStringList{o.uri.toString()};
    }
    QCOMPARE(found, read);
    // Shows that the client really asked for the row's action and was answered from its file, not
    // that it got the same texts by another route.
    QVERIFY2(peer.served().contains(action), qPrintable(peer.served().join(QLatin1Char(' '))));
}

// read says whether the answer is accepted at all, reverse what it then says. Leaving the
// attribute out is a valid no, while a value that is not a boolean makes the answer unusable. A 1
// with blanks around it counts, as xs:boolean allows it.
void TestOnvifClient::replayCapabilities_data()
{
    QTest::addColumn<QByteArray>("capabilities"); // inside the answer, trp bound
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("reverse");
    QTest::newRow("true") << QByteArray("<trp:Capabilities ReversePlayback=\"true\" RTP_RTSP_TCP=\"true\"/>") << true << true;
    QTest::newRow("1") << QByteArray("<trp:Capabilities ReversePlayback=\" 1 \"/>") << true << true;
    QTest::newRow("false") << QByteArray("<trp:Capabilities ReversePlayback=\"false\"/>") << true << false;
    QTest::newRow("left out") << QByteArray("<trp:Capabilities SessionTimeoutRange=\"10 60\"/>") << true << false;
    QTest::newRow("not a boolean") << QByteArray("<trp:Capabilities ReversePlayback=\"yes\"/>") << false << false;
    QTest::newRow("no Capabilities") << QByteArray("<trp:Other ReversePlayback=\"true\"/>") << false << false;
    QTest::newRow("another namespace")
        << QByteArray("<x:Capabilities xmlns:x=\"urn:other\" ReversePlayback=\"true\"/>") << false << false;
}

// ReversePlayback is an xs:boolean of the replay service's Capabilities; anything else is
// not a yes.
void TestOnvifClient::replayCapabilities()
{
    QFETCH(QByteArray, capabilities);
    QFETCH(bool, read);
    QFETCH(bool, reverse);
    const QByteArray document = QByteArray("<e:Envelope xmlns:e=\"") + OnvifNs::Soap + "\"><e:Body>"
        "<trp:GetServiceCapabilitiesResponse xmlns:trp=\"" + OnvifNs::Replay + "\">" + capabilities
        + "</trp:GetServiceCapabilitiesResponse></e:Body></e:Envelope>";
    SoapAnswer answer;
    QCOMPARE(answer.read(document, OnvifNs::Replay, "GetServiceCapabilitiesResponse"), SoapAnswer::Answer);
    // Starts as the opposite of the expected value, so the comparison passes only if the function
    // has written the result.
    bool reversePlayback = !reverse;
    QString why;
    QCOMPARE(OnvifAnswers::replayCapabilities(answer.answer(), &reversePlayback, &why), read);
    if (read)
        QCOMPARE(reversePlayback, reverse);
    else
        QVERIFY(!why.isEmpty());
}

// Topics and elements are matched by namespace: other prefixes are fine, a "tns1" bound to
// another namespace is not the ONVIF topic.
void TestOnvifClient::topicsByNamespace()
{
    // Builds an answer with prefixes of its own choice, s, a and n. Only the namespace bound to
    // tns1 changes between the calls, while the topic's text stays the same, so a reader that
    // compares text alone would take both for motion.
    const auto document = [](const char *topicsNs) {
        return QByteArray("<e:Envelope xmlns:e=\"") + OnvifNs::Soap + "\"><e:Body>"
            "<s:GetEventSearchResultsResponse xmlns:s=\"" + OnvifNs::Search + "\" xmlns:a=\"" + OnvifNs::Schema
            + "\" xmlns:n=\"" + OnvifNs::Wsnt + "\"><s:ResultList><a:SearchState>Completed</a:SearchState>"
            "<a:Result><a:RecordingToken>r</a:RecordingToken><a:TrackToken>t</a:TrackToken>"
            "<a:Time>2026-12-22T08:30:00.25+01:00</a:Time><a:Event><n:Topic xmlns:tns1=\"" + topicsNs
            + "\" Dialect=\"x\">tns1:RuleEngine/CellMotionDetector/Motion</n:Topic><n:Message><a:Message UtcTime=\"x\">"
            "<a:Data><a:SimpleItem Name=\"IsMotion\" Value=\"true\"/></a:Data></a:Message></n:Message></a:Event>"
            "<a:StartStateEvent>false</a:StartStateEvent></a:Result></s:ResultList></s:GetEventSearchResultsResponse>"
            "</e:Body></e:Envelope>";
    };
    for (const bool onvifTopics : {true, false}) {
        SoapAnswer answer;
        QCOMPARE(answer.read(document(onvifTopics ? OnvifNs::Topics : "urn:other"), OnvifNs::Search, "GetEventSearchResultsResponse"),
                 SoapAnswer::Answer);
        QVector<OnvifEvent> events;
        bool completed = false;
        QString why;
        QVERIFY2(OnvifAnswers::eventResults(answer.answer(), &events, &completed, &why), qPrintable(why));
        QVERIFY(completed);
        QCOMPARE(events.size(), 1);
        QCOMPARE(int(events.at(0).kind), int(onvifTopics ? OnvifEvent::Motion : OnvifEvent::Other));
        QCOMPARE(events.at(0).kind, onvifTopics ? OnvifEvent::Motion : OnvifEvent::Other);
        // 08:30:00.25 at +01:00 is 07:30:00.250 UTC. No clock offset is involved, because the
        // answer is parsed here without a client.
        QCOMPARE(events.at(0).time, QDateTime(QDate(2026, 12, 22), QTime(7, 30, 0, 250), QTimeZone::utc()));
    }
    // The same document with the envelope's namespace changed to that of SOAP 1.1. It is
    // well-formed XML and still has to be refused.
    SoapAnswer wrongEnvelope;
    QCOMPARE(wrongEnvelope.read(QByteArray(document(OnvifNs::Topics)).replace(OnvifNs::Soap, "http://schemas.xmlsoap.org/soap/envelope/"),
                                OnvifNs::Search, "GetEventSearchResultsResponse"),
             SoapAnswer::Malformed);
}

void TestOnvifClient::digestChallenges_data()
{
    // challenge: the WWW-Authenticate headers, one a line; refusal: what the reason names.
    QTest::addColumn<QByteArray>("challenge");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<bool>("qop");
    QTest::addColumn<QByteArray>("algorithm");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("RFC 2617") << QByteArray("Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
                                            "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"")
                              << true << true << QByteArray("MD5") << QString();
    // Both schemes share one header line here, so the reader has to find where Digest begins among
    // comma-separated parameters. Where no algorithm is named, MD5 is expected.
    QTest::newRow("after Basic") << QByteArray("Basic realm=\"nvr\", Digest realm=\"nvr\", nonce=\"abc\", qop=\"auth\"") << true << true
                                 << QByteArray("MD5") << QString();
    QTest::newRow("without qop") << QByteArray("Digest realm=\"nvr\", nonce=\"abc\"") << true << false << QByteArray("MD5") << QString();
    // The stronger algorithm is to be chosen although it comes second. The next row asks for the
    // same with both challenges in a single header.
    QTest::newRow("MD5 then SHA-256: SHA-256") << QByteArray("Digest realm=\"nvr\", nonce=\"abc\", qop=\"auth\", algorithm=MD5\n"
                                                             "Digest realm=\"nvr\", nonce=\"abc\", qop=\"auth\", algorithm=SHA-256")
                                               << true << true << QByteArray("SHA-256") << QString();
    QTest::newRow("MD5 and SHA-256 in one header: SHA-256")
        << QByteArray("Digest realm=\"nvr\", nonce=\"abc\", qop=\"auth\", Digest realm=\"nvr\", nonce=\"abc\", qop=\"auth\", algorithm=SHA-256")
        << true << true << QByteArray("SHA-256") << QString();
    QTest::newRow("Basic only") << QByteArray("Basic realm=\"nvr\"") << false << false << QByteArray() << QStringLiteral("HTTP Basic");
    QTest::newRow("auth-int only") << QByteArray("Digest realm=\"nvr\", nonce=\"abc\", qop=\"auth-int\"") << false << false << QByteArray()
                                   << QStringLiteral("not usable");
    QTest::newRow("unknown algorithm") << QByteArray("Digest realm=\"nvr\", nonce=\"abc\", algorithm=SHA-512-256") << false << false
                                       << QByteArray() << QStringLiteral("SHA-512-256");
    QTest::newRow("no nonce") << QByteArray("Digest realm=\"nvr\", qop=\"auth\"") << false << false << QByteArray() << QStringLiteral("not usable");
    // The nonce is sent back in the Authorization header, where a CR could end the line and begin
    // another header. The challenge is therefore refused as a whole.
    QTest::newRow("CR in the nonce") << QByteArray("Digest realm=\"nvr\", nonce=\"abc\rX-Injected: 1\", qop=\"auth\"") << false << false
                                     << QByteArray() << QStringLiteral("control characters");
    // The length of 44 is given because the text holds a NUL; without it the array would end at
    // that byte and the row would test a shorter challenge.
    QTest::newRow("NUL in the realm") << QByteArray("Digest realm=\"n\0vr\", nonce=\"abc\", qop=\"auth\"", 44) << false << false
                                      << QByteArray() << QStringLiteral("control characters");
    QTest::newRow("escape in the opaque") << QByteArray("Digest realm=\"nvr\", nonce=\"abc\", opaque=\"\x1b[2J\"") << false << false
                                          << QByteArray() << QStringLiteral("control characters");
}

// The answer to each challenge, checked by working out the response from its own parts.
void TestOnvifClient::digestChallenges()
{
    QFETCH(QByteArray, challenge);
    QFETCH(bool, usable);
    QFETCH(bool, qop);
    QFETCH(QByteArray, algorithm);
    QFETCH(QString, refusal);
    HttpDigest digest;
    QString why;
    // Each line stands for one WWW-Authenticate header. A reason must be given exactly when the
    // challenge is refused.
    QCOMPARE(digest.setChallenge(challenge.split('\n'), &why), usable);
    QCOMPARE(why.isEmpty(), usable);
    if (!usable) {
        QVERIFY2(why.contains(refusal), qPrintable(why));
        return;
    }
    const QString user = QStringLiteral("Mufasa");
    const QString password = QStringLiteral("Circle Of Life");
    const QByteArray header = digest.authorization("POST", "/dir/index.html", user, password);
    QVERIFY(header.startsWith("Digest "));
    QHash<QByteArray, QByteArray> p;
    // Skips the 7 characters of "Digest " and splits at commas, which works because the realms,
    // nonces and opaque values of the usable rows contain none. Only the first equals sign
    // separates name and value, so later ones stay in the value.
    for (const QByteArray &part : header.mid(7).split(',')) {
        const int eq = part.indexOf('=');
        QByteArray value = part.mid(eq + 1).trimmed();
        if (value.startsWith('"'))
            value = value.mid(1, value.size() - 2);
        p.insert(part.left(eq).trimmed(), value);
    }
    QCOMPARE(p.value("algorithm"), algorithm);
    // Despite its name it uses SHA-256 when the row expects that algorithm. The result is in hex,
    // the form in which it enters the next hash.
    const auto md5 = [algorithm](const QByteArray &d) {
        return QCryptographicHash::hash(d, algorithm == "SHA-256" ? QCryptographicHash::Sha256 : QCryptographicHash::Md5).toHex();
    };
    const QByteArray ha1 = md5(user.toUtf8() + ':' + p.value("realm") + ':' + password.toUtf8());
    const QByteArray ha2 = md5("POST:/dir/index.html");
    QCOMPARE(p.value("uri"), QByteArray("/dir/index.html"));
    QCOMPARE(p.value("username"), user.toUtf8());
    if (qop) {
        QCOMPARE(p.value("qop"), QByteArray("auth"));
        QCOMPARE(p.value("nc"), QByteArray("00000001"));
        QVERIFY(!p.value("cnonce").isEmpty());
        // Worked out from the nonce, count and cnonce in the header itself, since the cnonce is
        // the client's own choice and cannot be known beforehand.
        QCOMPARE(p.value("response"), md5(ha1 + ':' + p.value("nonce") + ':' + p.value("nc") + ':' + p.value("cnonce") + ":auth:" + ha2));
        // A second request under the same nonce must count up, or a server could take it for a
        // repetition of the first.
        QCOMPARE(digest.authorization("POST", "/dir/index.html", user, password).contains("nc=00000002"), true);
    } else {
        QVERIFY(!p.contains("qop"));
        // Without qop the count and cnonce do not enter the response, only the nonce stands
        // between the two hashes.
        QCOMPARE(p.value("response"), md5(ha1 + ':' + p.value("nonce") + ':' + ha2));
    }
}

void TestOnvifClient::xsDateTime_data()
{
    QTest::addColumn<QString>("text");
    // No row is earlier than 1970, so a negative number is free to mark a text that must be
    // refused.
    QTest::addColumn<qint64>("ms"); // -1: not a time
    QTest::newRow("UTC") << QStringLiteral("2026-12-22T08:30:00Z") << nvrTime(8, 30);
    QTest::newRow("fraction") << QStringLiteral("2026-12-22T08:30:00.5Z") << nvrTime(8, 30, 0, 500);
    QTest::newRow("long fraction") << QStringLiteral("2026-12-22T08:30:00.123456Z") << nvrTime(8, 30, 0, 123);
    // 09:30 an hour ahead of UTC is 08:30 UTC; the next row gets there from the other side, as
    // 03:00 plus 5 h 30 min. A time without a zone is taken as UTC.
    QTest::newRow("offset") << QStringLiteral("2026-12-22T09:30:00+01:00") << nvrTime(8, 30);
    QTest::newRow("negative offset") << QStringLiteral("2026-12-22T03:00:00-05:30") << nvrTime(8, 30);
    QTest::newRow("no zone") << QStringLiteral("2026-12-22T08:30:00") << nvrTime(8, 30);
    QTest::newRow("no time") << QStringLiteral("2026-12-22") << qint64(-1);
    QTest::newRow("bad month") << QStringLiteral("2026-13-22T08:30:00Z") << qint64(-1);
    QTest::newRow("text") << QStringLiteral("yesterday") << qint64(-1);
}

void TestOnvifClient::xsDateTime()
{
    QFETCH(QString, text);
    QFETCH(qint64, ms);
    const QDateTime t = parseXsDateTime(text);
    QCOMPARE(t.isValid(), ms >= 0);
    if (ms >= 0) {
        QCOMPARE(t.toMSecsSinceEpoch(), ms);
        // Writing a time and reading it again must lose nothing down to the millisecond, since the
        // login's Created and the search windows are sent as such text.
        QCOMPARE(parseXsDateTime(formatXsDateTime(t)), t);
    }
}

void TestOnvifClient::shownText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // One character outside the basic plane, so it takes two QChars. 256 of them are 512 QChars
    // and must still pass as 256 characters.
    const QString face = QString::fromUcs4(U"\U0001F600");
    QTest::newRow("256 characters stay") << QString(256, QLatin1Char('a')) << QString(256, QLatin1Char('a'));
    // The bound of 256 includes the ellipsis: a longer text keeps 255 characters and gets one more
    // to show the cut.
    QTest::newRow("257 are cut") << QString(257, QLatin1Char('a')) << QString(255, QLatin1Char('a')) + QChar(0x2026);
    QTest::newRow("a pair counts once") << face.repeated(256) << face.repeated(256);
    QTest::newRow("a pair is not cut in two") << face.repeated(300) << face.repeated(255) + QChar(0x2026);
    // Half of a surrogate pair is not a character and becomes U+FFFD, so what follows gets valid
    // text.
    QTest::newRow("lone surrogate") << QStringLiteral("Gate") + QChar(0xdc00) << QStringLiteral("Gate") + QChar(QChar::ReplacementCharacter);
    // Characters that change the writing direction are dropped without a trace, while the control
    // characters in the next row turn into blanks. There DEL and the blank after it merge into
    // one.
    QTest::newRow("overrides and embeddings") << QStringLiteral("\u202Aa\u202Bb\u202Cc\u202Dd\u202Ee") << QStringLiteral("abcde");
    QTest::newRow("tabs, NUL, DEL and C1") << QStringLiteral("a\tb") + QChar(0) + QStringLiteral("c\x7f d\u0085e") << QStringLiteral("a b c d e");
    QTest::newRow("blanks collapsed") << QStringLiteral("  Gate \n\n  2 ") << QStringLiteral("Gate 2");
}

// Text from an NVR, as the tree, captions and messages get it.
void TestOnvifClient::shownText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(OnvifText::shown(text), shown);
}

void TestOnvifClient::hostileNamespaces_data()
{
    QTest::addColumn<int>("prefixes");
    QTest::addColumn<bool>("perElement"); // each element declares a prefix of its own
    QTest::addColumn<bool>("parsed");
    // A declaration is costly when it is carried along to each element below it. The rows show 100
    // on the root accepted, 2000 on the root refused, and one on each of 100,000 elements refused
    // as well, although no single element has many.
    QTest::newRow("2000 prefixes around 100,000 elements") << 2000 << false << false;
    QTest::newRow("2000 prefixes around 100,000 elements that declare one each") << 2000 << true << false;
    QTest::newRow("a prefix declared on each of 100,000 elements") << 0 << true << false;
    QTest::newRow("100 prefixes around 100,000 elements") << 100 << false << true;
}

// A generated answer of about 1.6 MB: refused or parsed at once, its scopes shared.
void TestOnvifClient::hostileNamespaces()
{
    QFETCH(int, prefixes);
    QFETCH(bool, perElement);
    QFETCH(bool, parsed);
    QByteArray declarations;
    // For i = 7 this adds xmlns:p7="urn:n7", so each prefix has a namespace that can be told from
    // the others.
    for (int i = 0; i < prefixes; ++i)
        declarations += " xmlns:p" + QByteArray::number(i) + "=\"urn:n" + QByteArray::number(i) + '"';
    QByteArray document = "<r" + declarations + '>';
    for (int i = 0; i < 100000; ++i)
        document += "<e" + (perElement ? " xmlns:q=\"urn:q\"" : QByteArray()) + ">p0:x</e>";
    document += "</r>";
    QElapsedTimer timer;
    // Started after the document is built, so that only the parsing is measured.
    timer.start();
    XmlNode root;
    QString error;
    QCOMPARE(XmlNode::parse(document, &root, &error), parsed);
    const qint64 elapsedMs = timer.elapsed();
    QVERIFY2(elapsedMs < 3000, qPrintable(QStringLiteral("%1 ms").arg(elapsedMs)));
    if (!parsed) {
        QVERIFY2(error.contains(QLatin1String("namespace declarations")), qPrintable(error));
        return;
    }
    // The last element declares nothing itself, so its text p0:x can be resolved only through the
    // declaration on the root. That shows the inherited scope still works after 100,000 elements.
    QString ns, local;
    QVERIFY(root.children.back().resolveQName(root.children.back().text, &ns, &local));
    QCOMPARE(ns, QStringLiteral("urn:n0"));
}

QByteArray TestOnvifClient::post(const QByteArray &document, int *status)
{
    QNetworkAccessManager network;
    QNetworkRequest request(m_service->deviceUrl());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/soap+xml; charset=utf-8"));
    QNetworkReply *reply = network.post(request, document);
    // No events run between post() and this line, so the signal cannot have been emitted before
    // the spy listens.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // QVERIFY contains a return without a value, which would not compile in a function returning a
    // QByteArray, hence the lambda. A failed wait is recorded, but post() goes on and reports
    // status 0.
    [&] { QVERIFY(finished.wait(WaitMs)); }();
    *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    delete reply;
    return body;
}

namespace {
// Builds a GetServices request with a UsernameToken from parts that can each be wrong on their
// own. The digest is made from the raw nonce and the same created text that is sent, while the
// element carries the nonce in base64. passwordType changes only the label; what is sent stays a
// digest.
QByteArray servicesRequest(const QString &user, const QString &digestPassword, const QByteArray &nonce,
                           const QString &created, const QString &passwordType = QLatin1String(OnvifNs::PasswordDigestType))
{
    const QByteArray digest = WsSecurity::passwordDigest(nonce, created, digestPassword);
    return QByteArray("<s:Envelope xmlns:s=\"") + OnvifNs::Soap + "\" xmlns:wsse=\"" + OnvifNs::Wsse + "\" xmlns:wsu=\""
        + OnvifNs::Wsu + "\" xmlns:tds=\"" + OnvifNs::Device + "\"><s:Header><wsse:Security><wsse:UsernameToken>"
        "<wsse:Username>" + user.toUtf8() + "</wsse:Username><wsse:Password Type=\"" + passwordType.toUtf8() + "\">"
        + digest + "</wsse:Password><wsse:Nonce>" + nonce.toBase64() + "</wsse:Nonce><wsu:Created>" + created.toUtf8()
        + "</wsu:Created></wsse:UsernameToken></wsse:Security></s:Header><s:Body><tds:GetServices>"
        "<tds:IncludeCapability>false</tds:IncludeCapability></tds:GetServices></s:Body></s:Envelope>";
}
} // namespace

// With 5 names nearly each element finds its name in use already; with 300 the parser has to
// handle names it does not share.
void TestOnvifClient::sharedNamesAndValues_data()
{
    QTest::addColumn<int>("names");
    QTest::newRow("a page's few") << 5;
    QTest::newRow("more than are shared") << 300;
}

// Elements share names and values they have in common; each keeps its own, also where the
// document has more names than are kept for sharing and values change from one to the next.
void TestOnvifClient::sharedNamesAndValues()
{
    QFETCH(int, names);
    QByteArray document = "<r xmlns:a=\"urn:a\">";
    for (int i = 0; i < 2000; ++i) {
        // The periods differ, so neighbouring elements agree in some parts and not in others. With
        // 5 names, i = 4 gives element e4 with a:k4 = 1, v = 4, the text 1, a child i holding 2,
        // and the text t1.
        const QByteArray name = "e" + QByteArray::number(i % names);
        const QByteArray value = QByteArray::number(i % 3);
        document += "<" + name + " a:k" + QByteArray::number(i % 7) + "=\"" + value + "\" v=\"" + QByteArray::number(i) + "\">"
            + value + "<i>" + QByteArray::number(i / 2) + "</i> t" + value + "</" + name + ">";
    }
    document += "</r>";
    XmlNode root;
    QString error;
    QVERIFY2(XmlNode::parse(document, &root, &error), qPrintable(error));
    QCOMPARE(int(root.children.size()), 2000);
    for (int i = 0; i < 2000; ++i) {
        const XmlNode &e = root.children[size_t(i)];
        const QString value = QString::number(i % 3);
        QCOMPARE(e.name, QStringLiteral("e%1").arg(i % names));
        // The text before and after the child is joined, with the blank between them kept: for i =
        // 4 it is "1 t1".
        QCOMPARE(e.text, value + QStringLiteral(" t") + value);
        // Looked up by local name and namespace, not by the prefix a. The plain v below has no
        // namespace.
        QCOMPARE(e.attribute(QStringLiteral("k%1").arg(i % 7), QStringLiteral("urn:a")), value);
        QCOMPARE(e.attribute(QStringLiteral("v")), QString::number(i));
        QCOMPARE(e.childText("", "i"), QString::number(i / 2));
    }
}

void TestOnvifClient::serviceSpans_data()
{
    QTest::addColumn<qint64>("gapMs");
    QTest::addColumn<int>("spans");
    QTest::newRow("touching") << qint64(0) << 1;
    QTest::newRow("1 s apart") << qint64(1000) << 1;
    QTest::newRow("just over 1 s apart") << qint64(1001) << 2;
    QTest::newRow("overlapping") << qint64(-5000) << 1;
}

void TestOnvifClient::serviceSpans()
{
    QFETCH(qint64, gapMs);
    QFETCH(int, spans);
    TestNvrRecording r;
    // The first clip ends at 60,000 ms and the second starts gapMs later. A gap of 1000 still
    // joins them, 1001 starts the second at 61,001 and leaves two spans, and -5000 makes them
    // overlap by 5 s.
    r.clips = {{QString(), 0, 60000}, {QString(), 60000 + gapMs, 120000}};
    const std::vector<TestNvrSearches::Span> found = TestNvrSearches::spans(r);
    QCOMPARE(int(found.size()), spans);
    // However the middle is joined, the outer ends must stay those of the first and last clip.
    QCOMPARE(found.front().startMs, qint64(0));
    QCOMPARE(found.back().stopMs, qint64(120000));
}

// Without IncludeStartState a span starting at the window's start is an ordinary event; with
// it, the start state says so instead.
void TestOnvifClient::serviceStartState()
{
    TestNvrRecording r;
    r.clips = {{QString(), 1000, 5000}};
    r.events = {{1000, TestNvrEvent::Motion, true}};
    const auto plain = TestNvrSearches::events(r, 1000, 10000, false);
    // Data and motion both start at 1000 and the data ends at 5000: three events, the window's
    // first millisecond included.
    QCOMPARE(int(plain.size()), 3);
    QVERIFY(!plain[0].startState);
    QVERIFY(plain[0].state);
    QCOMPARE(plain[2].timeMs, qint64(5000));
    const auto withStart = TestNvrSearches::events(r, 1000, 10000, true);
    // Still three: the two states at 1000 are given once, as start states, and not repeated as
    // ordinary events.
    QCOMPARE(int(withStart.size()), 3);
    QVERIFY(withStart[0].startState && withStart[0].state && withStart[0].topic == TestNvrSearches::EventResult::DataPresent);
    QVERIFY(withStart[1].startState && withStart[1].state && withStart[1].topic == TestNvrSearches::EventResult::Motion);
    QCOMPARE(withStart[2].timeMs, qint64(5000));
    QVERIFY(!withStart[2].state);
}

// createdOffMs is counted from the NVR's clock. The accepted 4 min and the refused 6 min enclose
// the limit, and it holds for a clock ahead as well as behind. In the row for another user the
// digest is right and only the name differs; in the last row only the declared password type does.
void TestOnvifClient::serviceChecksToken_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("digestPassword");
    QTest::addColumn<qint64>("createdOffMs");
    QTest::addColumn<bool>("plainType");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("good") << User << Password << qint64(0) << false << true;
    QTest::newRow("created 4 min behind") << User << Password << qint64(-240000) << false << true;
    QTest::newRow("created 6 min behind") << User << Password << qint64(-360000) << false << false;
    QTest::newRow("created 6 min ahead") << User << Password << qint64(360000) << false << false;
    QTest::newRow("bad digest") << User << QStringLiteral("guess") << qint64(0) << false << false;
    QTest::newRow("other user") << QStringLiteral("admin") << Password << qint64(0) << false << false;
    QTest::newRow("not a digest") << User << Password << qint64(0) << true << false;
}

// The service's own checks of the UsernameToken, against the NVR's clock (here 90 s ahead).
void TestOnvifClient::serviceChecksToken()
{
    QFETCH(QString, user);
    QFETCH(QString, digestPassword);
    QFETCH(qint64, createdOffMs);
    QFETCH(bool, plainType);
    QFETCH(bool, accepted);
    m_service->setClockOffsetMs(90000);
    // For the row 6 min behind this is our time less 270 s. A service that judged by our clock
    // instead of the NVR's would find it only 4.5 min old.
    const QString created = formatXsDateTime(QDateTime::currentDateTimeUtc().addMSecs(90000 + createdOffMs));
    const QByteArray request = servicesRequest(user, digestPassword, "nonce-" + QByteArray(QTest::currentDataTag()), created,
                                               plainType ? QStringLiteral("http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordText")
                                                         : QLatin1String(OnvifNs::PasswordDigestType));
    int status = 0;
    const QByteArray answer = post(request, &status);
    // A refused token is answered with a SOAP fault under status 400, not with HTTP's 401.
    QCOMPARE(status, accepted ? 200 : 400);
    QCOMPARE(answer.contains("GetServicesResponse"), accepted);
    QCOMPARE(answer.contains("ter:NotAuthorized"), !accepted);
}

void TestOnvifClient::serviceRefusesReplayedNonce()
{
    const QString created = formatXsDateTime(QDateTime::currentDateTimeUtc());
    // The same bytes are posted twice, so time, digest and user are as good the second time as the
    // first. Only the nonce having been seen can refuse it.
    const QByteArray request = servicesRequest(User, Password, "the-same-nonce", created);
    int status = 0;
    post(request, &status);
    QCOMPARE(status, 200);
    const QByteArray answer = post(request, &status);
    QCOMPARE(status, 400);
    QVERIFY(answer.contains("ter:NotAuthorized"));
    // A new nonce with the same created time passes, which shows that the refusal was not about
    // the time.
    post(servicesRequest(User, Password, "another-nonce", created), &status);
    QCOMPARE(status, 200);
}

// Told of a body over the bound, the service answers 413 at once and reads no further.
void TestOnvifClient::serviceRefusesLargeRequest()
{
    // A bare socket, because an HTTP library would go on to send the body it announced. Here 2 MiB
    // are announced and only a few bytes follow, so the answer has to come from the header alone.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_service->port());
    QVERIFY(socket.waitForConnected(WaitMs));
    socket.write("POST /onvif/device_service HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/soap+xml\r\n"
                 "Content-Length: 2097152\r\n\r\n<s:Envelope");
    QByteArray answer;
    // The condition is evaluated again in each round and appends what has arrived, so an answer in
    // several pieces is put together.
    QTRY_VERIFY_WITH_TIMEOUT((answer += socket.readAll()).contains("\r\n\r\n"), WaitMs);
    QVERIFY2(answer.startsWith("HTTP/1.1 413 "), answer.constData());
    QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, WaitMs);
    QCOMPARE(m_service->requestCount(QStringLiteral("GetServices")), 0);
}

void TestOnvifClient::serviceReadsRequest_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("operation"); // empty: refused
    const QByteArray open = "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body>";
    const QByteArray close = "</s:Body></s:Envelope>";
    const QByteArray device = "xmlns:d=\"http://www.onvif.org/ver10/device/wsdl\"";
    // For depth 2 this gives two X elements, one inside the other, in the namespace bound on
    // GetServices.
    const auto nested = [](int depth) {
        return QByteArray("<d:X>").repeated(depth) + QByteArray("</d:X>").repeated(depth);
    };
    QTest::newRow("operation") << open + "<d:GetServices " + device + "/>" + close << QStringLiteral("GetServices");
    // Envelope, Body and GetServices are three levels, so with MaxDepth - 4 inside them the
    // deepest element is at MaxDepth - 1. The next row ends three levels beyond the bound.
    QTest::newRow("nested within the bound") << open + "<d:GetServices " + device + ">" + nested(SoapRequest::MaxDepth - 4)
            + "</d:GetServices>" + close << QStringLiteral("GetServices");
    QTest::newRow("nested too deep") << open + "<d:GetServices " + device + ">" + nested(SoapRequest::MaxDepth)
            + "</d:GetServices>" + close << QString();
    // Refused for having a document type at all; the entity it declares is not even used.
    QTest::newRow("DTD") << "<!DOCTYPE s:Envelope [<!ENTITY e \"x\">]>" + open + "<d:GetServices " + device + "/>" + close
                         << QString();
    QTest::newRow("SOAP 1.1 envelope") << QByteArray("<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>")
            + "<d:GetServices " + device + "/>" + close << QString();
    QTest::newRow("empty Body") << open + close << QString();
    QTest::newRow("not well-formed") << open + "<d:GetServices " + device + ">" + close << QString();
    // The filler alone is as large as the bound, so the envelope around it takes the document
    // over.
    QTest::newRow("too large") << open + "<d:GetServices " + device + ">" + QByteArray(SoapRequest::MaxBytes, 'x')
            + "</d:GetServices>" + close << QString();
}

// The test NVR's own reader: the operation of a SOAP 1.2 envelope, and nothing unbounded.
void TestOnvifClient::serviceReadsRequest()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, operation);
    SoapRequest request;
    QString why;
    QCOMPARE(request.read(document, &why), !operation.isEmpty());
    QCOMPARE(why.isEmpty(), !operation.isEmpty());
    if (!operation.isEmpty()) {
        QCOMPARE(request.operation().name, operation);
        QCOMPARE(request.operation().ns, QStringLiteral("http://www.onvif.org/ver10/device/wsdl"));
    }
}

// Connections beyond the bound are closed at once; those within it are still served.
void TestOnvifClient::serviceBoundsConnections()
{
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    // Runs up to and including MaxConnections, which makes one connection more than the service
    // accepts.
    for (int i = 0; i <= OnvifSoapService::MaxConnections; ++i) {
        sockets.emplace_back(new QTcpSocket);
        sockets.back()->connectToHost(QHostAddress::LocalHost, m_service->port());
    }
    const auto count = [&](QAbstractSocket::SocketState state) {
        return int(std::count_if(sockets.begin(), sockets.end(), [state](const auto &s) { return s->state() == state; }));
    };
    // Waits for exactly one socket to be turned away; by then the remaining ones must be
    // connected.
    QTRY_COMPARE_WITH_TIMEOUT(count(QAbstractSocket::UnconnectedState), 1, WaitMs);
    QCOMPARE(count(QAbstractSocket::ConnectedState), OnvifSoapService::MaxConnections);
    // Which connection comes last at the service is not certain. If it was the first socket that
    // was closed, it changes places with the last, which must be open since only one was closed.
    if (sockets.front()->state() != QAbstractSocket::ConnectedState)
        std::swap(sockets.front(), sockets.back());
    // A path the service does not have is enough here: a 404 shows that the request was read and
    // answered, without needing a login or a document.
    sockets.front()->write("POST /nowhere HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
    QByteArray answer;
    QTRY_VERIFY_WITH_TIMEOUT((answer += sockets.front()->readAll()).contains("\r\n\r\n"), WaitMs);
    QVERIFY2(answer.startsWith("HTTP/1.1 404 "), answer.constData());
}

// Runs the tests with a QCoreApplication, so they get the event loop that sockets need but no
// display. The .moc file is included below because the class with Q_OBJECT is defined in this
// source and not in a header.
QTEST_GUILESS_MAIN(TestOnvifClient)
#include "tst_onvifclient.moc"
