#pragma once

#include "httpconnection.h"
#include "httpdigestcheck.h"
#include "testnvrrecording.h"
#include "testnvrsearches.h"
#include "usernametokencheck.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QUrl>

#include <vector>

class QTcpServer;
class SoapRequest;

// The test NVR's ONVIF device, search and replay services over HTTP/1.1 on 127.0.0.1, answering
// from fixture recordings as a Profile G recorder does, with WS-Security UsernameToken or HTTP
// Digest logins checked, and faults to order for the client's tests.
class OnvifSoapService : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxConnections = 64;

    explicit OnvifSoapService(QObject *parent = nullptr);
    bool listen(quint16 port = 0); // 127.0.0.1 only
    quint16 port() const;
    QUrl deviceUrl() const; // http://127.0.0.1:<port>/onvif/device_service
    void setCredentials(const QString &user, const QString &password); // empty user: open
    void setHttpDigest(bool required); // answers 401 with a Digest challenge until HTTP Digest is used
    // Answers 401 with a Basic challenge alone until HTTP Basic with the right login is used.
    void setHttpBasic(bool required);
    void setClockOffsetMs(qint64 ms); // the NVR's clock = ours + ms (GetSystemDateAndTime)
    void setRecordings(const std::vector<TestNvrRecording> &recordings);
    void setReplayUri(const QString &token, const QString &rtspUri); // what GetReplayUri answers
    // As some NVRs do: FindEvents reports the events of every recording, whatever it includes.
    void setIgnoreIncludedRecordings(bool ignore);
    // GetReplayUri names this host instead of the replay server's, as an NVR behind NAT may.
    void setReplayHost(const QString &host);
    // What the replay service's capabilities say of reverse replay (offered unless set off).
    void setReversePlayback(bool offered) { m_reversePlayback = offered; }
    // GetRecordingSearchResults answers "Searching" without results, for ever.
    void setAlwaysSearching(bool always);
    // GetEventSearchResults gives at most cap events an answer, whatever MaxResults asks for
    // (1000 at most, the default).
    void setEventPageCap(int cap);
    // Event searches find their results evenly over this time and say "Searching" until then;
    // a poll with nothing ready is held for its WaitTime or until results are ready.
    void setEventSearchMs(qint64 ms);
    // Each request is taken up this long after it has arrived, as over a link of that round trip.
    void setAnswerDelayMs(int ms);
    // How answers are framed: by Content-Length, in chunks, or ended by closing the connection.
    enum Framing { ContentLength, Chunked, UntilClose };
    void setFraming(Framing framing);
    enum Fault { NoFault, SoapFaultAnswer, MalformedAnswer, UnexpectedAnswer, OversizedAnswer, NoAnswer, CloseConnection,
                 CompressedAnswer /* deflate, whatever the client accepts */ };
    void setFault(const QString &action, Fault fault); // action e.g. "FindRecordings"; empty = every action
    int requestCount(const QString &action) const;
    // A header (name in lower case) of the last request received, as the client sent it.
    QByteArray lastRequestHeader(const QByteArray &name) const;
    int peakConcurrentRequests() const;

private:
    void onNewConnection();
    void onRequest(HttpConnection *connection, const HttpConnection::Request &request);
    void takeUp(HttpConnection *connection, const HttpConnection::Request &request);
    void onClosed(HttpConnection *connection);
    bool loginAccepted(HttpConnection *connection, const HttpConnection::Request &request, const SoapRequest &soap);
    bool answerFault(HttpConnection *connection, const QString &action);
    void answer(HttpConnection *connection, const SoapRequest &soap, const QByteArray &path);
    void answerSearch(HttpConnection *connection, const SoapRequest &soap);
    // The next page of a search, or once results are ready or waitUntilMs is reached.
    void answerResults(HttpConnection *connection, const QString &token, bool events, int maxResults, qint64 waitUntilMs);
    void answerReplay(HttpConnection *connection, const SoapRequest &soap);
    void send(HttpConnection *connection, const QByteArray &document);
    void sendFault(HttpConnection *connection, bool sender, const QStringList &subcodes, const QString &reason);
    void finish(HttpConnection *connection);
    qint64 nvrNowMs() const;

    QTcpServer *m_server;
    QString m_user;
    QString m_password;
    bool m_httpDigest = false;
    bool m_httpBasic = false;
    bool m_reversePlayback = true;
    bool m_ignoreIncluded = false;
    QString m_replayHost;
    bool m_alwaysSearching = false;
    int m_answerDelayMs = 0;
    Framing m_framing = ContentLength;
    qint64 m_clockOffsetMs = 0;
    UsernameTokenCheck m_tokenCheck;
    HttpDigestCheck m_digestCheck;
    TestNvrSearches m_searches;
    QHash<QString, QString> m_replayUris;
    QHash<QString, Fault> m_faults;
    QHash<QString, int> m_requestCounts;
    QHash<QByteArray, QByteArray> m_lastHeaders;
    QSet<HttpConnection *> m_connections;
    QSet<HttpConnection *> m_answering;
    int m_peakConcurrent = 0;
};
