#pragma once

#include "onviftransport.h"
#include "onviftypes.h"

#include <QObject>
#include <QUrl>
#include <QVector>

#include <functional>
#include <memory>

class QXmlStreamWriter;
class XmlNode;

// The client of one NVR's ONVIF device, search and replay services (Profile G). Every request is
// asynchronous, times out and is queued so that only a few are in flight at a time (see
// OnvifTransport). Inside the
// program times are on our clock; the NVR's clock is ours plus clockOffsetMs(), added to every
// time sent and taken off every time read.
class OnvifClient : public QObject // used from the one thread it lives in
{
    Q_OBJECT

public:
    struct Options {
        int timeoutMs = 10000;
        int maxConcurrent = 2;
        qint64 maxDocumentBytes = 8 * 1024 * 1024;
        // The least time between two polls that brought nothing, for an NVR that answers at
        // once rather than waiting the WaitTime asked for.
        int pollIntervalMs = 200;
        // How long one search may take, polls and all.
        int searchTimeMs = 50000;
    };

    // user empty: no login. deviceUrl carries no password (it is refused if it does).
    OnvifClient(const QUrl &deviceUrl, const QString &user, const QString &password, QObject *parent = nullptr);
    ~OnvifClient() override;

    void setOptions(const Options &options);
    QString nvrName() const; // host:port, what messages name
    // GetSystemDateAndTime (offset) then GetServices; call first.
    void connectToDevice(std::function<void(const OnvifError &)> done);
    qint64 clockOffsetMs() const; // device clock minus ours
    bool hasSearch() const;
    bool hasReplay() const;
    QUrl searchServiceUrl() const { return m_searchUrl; }
    QUrl replayServiceUrl() const { return m_replayUrl; }
    // FindRecordings, GetRecordingSearchResults polled until complete, EndSearch; then
    // GetRecordingInformation where FindRecordings' results lack what is needed.
    void findRecordings(std::function<void(const QVector<OnvifRecording> &, const OnvifError &)> done);
    // FindEvents (IncludeStartState true) over [start, end) for these recordings, results polled,
    // EndSearch. Recording-history track events (data present), motion and alarm where reported.
    // A search that reaches its time or size bound gives what it found, in time order, with an
    // Incomplete error.
    void findEvents(const QDateTime &start, const QDateTime &end, const QStringList &recordingTokens,
                    std::function<void(const QVector<OnvifEvent> &, const OnvifError &)> done);
    void getReplayUri(const QString &recordingToken, std::function<void(const QUrl &, const OnvifError &)> done);
    // The replay service's GetServiceCapabilities: whether it replays backwards.
    void getReplayCapabilities(std::function<void(bool reversePlayback, const OnvifError &)> done);

private:
    struct RecordingSearch;
    struct EventSearch;
    using BodyWriter = OnvifTransport::BodyWriter;
    using Answered = OnvifTransport::Answered;

    void call(const QString &action, const char *serviceNs, const QUrl &url, const BodyWriter &body,
              bool secured, const Answered &done);

    // Adds an answer's results; sets whether the search is complete and whether it gave more.
    using ReadResults = std::function<OnvifError(const XmlNode &answer, bool *completed, bool *more)>;
    void pollSearch(const QString &action, const QString &token, qint64 deadlineMs, const ReadResults &read,
                    const std::function<void()> &again, const std::function<void()> &finished,
                    const std::function<void(const OnvifError &)> &failed);
    void readServices(const XmlNode &answer, const std::function<void(const OnvifError &)> &done);
    void pollRecordings(const std::shared_ptr<RecordingSearch> &search);
    void completeRecordings(const std::shared_ptr<RecordingSearch> &search);
    void pollEvents(const std::shared_ptr<EventSearch> &search);
    void finishEvents(const std::shared_ptr<EventSearch> &search, const OnvifError &error);
    void endSearch(const QString &token, const std::function<void()> &then);
    void later(const std::function<void()> &f);

    OnvifError error(OnvifError::Kind kind, const QString &action, const QString &why) const;
    QUrl serviceUrl(const QUrl &xaddr) const;
    QDateTime nvrNow() const;
    QDateTime toNvr(const QDateTime &ours) const;
    QDateTime toOurs(const QDateTime &nvr) const;

    QUrl m_deviceUrl;
    bool m_urlHasPassword = false;
    Options m_options;
    OnvifTransport *m_transport = nullptr;
    qint64 m_clockOffsetMs = 0;
    QUrl m_searchUrl;
    QUrl m_replayUrl;
};
