#pragma once

#include "recordsource.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class OnvifClient;
struct OnvifError;
struct OnvifEvent;
class OnvifTaskQueue;
class QObject;
class QThread;
class CTreeNodeInfo;

// Recordings of network video recorders over ONVIF Profile G. Each recording an NVR holds
// becomes a channel under its NVR; a day's search asks the NVR's search service for the events
// that tell when the recording has data, and for motion and alarm events.
//
// The clients live on a thread of their own with its own event loop: the GUI thread never
// waits on the network, and a search worker waits only for its own answers.
class OnvifSource : public RecordSource
{
public:
    struct Nvr
    {
        QUrl url;         // the device service; carries no password
        QString user;     // empty: the NVR's services are used without a login
        QString password;
    };

    struct Options
    {
        int timeoutMs = 10000;
        int maxConcurrent = 2; // requests in flight per NVR
        // All of one NVR's start-up (clock, services, recordings, replay addresses): an NVR
        // that takes longer is left out, named in the tree with why.
        int startupTimeoutMs = 30000;
        // One day's event search, polls and all: one that takes longer shows what it found
        // until then, and says so.
        int searchTimeMs = 50000;
        // NVRs whose start-up runs at once; the others wait their turn, and their start-up time
        // counts from it. Each one starting holds up to maxConcurrent connections.
        int maxStartingNvrs = 32;
    };

    explicit OnvifSource(const std::vector<Nvr> &nvrs);
    OnvifSource(const std::vector<Nvr> &nvrs, const Options &options);
    ~OnvifSource() override;

    // Connects to every NVR and lists its recordings, on the client thread, starting at most
    // Options::maxStartingNvrs at once, in the order given. done is called on the caller's
    // thread once every NVR has answered or failed, unless receiver, an object of that thread,
    // has gone by then.
    void discover(QObject *receiver, const std::function<void()> &done);
    // Ends the waiting of discover() at once: the NVRs that have not answered yet, and those
    // still waiting for their turn, are left out, named in the tree as cancelled. Callable from
    // any thread.
    void cancelDiscovery();
    // How many NVRs have ended their start-up, answered or failed.
    int startedNvrs() const;

    // What the tree shows of one NVR, by its place in the list given.
    struct Status
    {
        QUrl url;
        QString user;
        bool failed = false;       // its start-up ended without its recordings
        bool loginRefused = false; // failed for its login
        bool starting = false;     // discover() or reconnect() has not ended for it
    };
    size_t nvrCount() const;
    Status status(size_t nvr) const;
    // Whether password is the one the NVR's last start-up was tried with.
    bool triedWith(size_t nvr, const QString &password) const;
    // Starts a failed NVR again, with the password it has; its device in the tree says so
    // meanwhile. done as for discover(). False, doing nothing, where the NVR has not failed or
    // is starting.
    bool reconnect(size_t nvr, QObject *receiver, const std::function<void()> &done);
    // The same with another password for its user.
    bool reconnect(size_t nvr, const QString &password, QObject *receiver, const std::function<void()> &done);

    // What discover() found: the channels of every NVR that answered.
    std::vector<__tagVxChannelParam> channels() const;
    // One device per NVR, failed ones included with why in their name.
    std::unique_ptr<CTreeNodeInfo> deviceTree() const;
    // Per NVR that failed: which one and why.
    QStringList errors() const;
    // The clock of the NVR that holds the channel, less ours, as found at discovery.
    qint64 clockOffsetMs(const QByteArray &channelKey) const;

    std::vector<VxRecordElementParam> recordings(const __tagVxChannelParam &channel,
                                                 const QDateTime &dayStart,
                                                 __enumVxRecordMode mode) override;
    // The NVRs at once, each one's channels one after the other.
    bool recordingsOfAll(const std::vector<__tagVxChannelParam> &channels, const QDateTime &dayStart,
                         __enumVxRecordMode mode, const std::function<bool()> &interrupted,
                         std::vector<std::vector<VxRecordElementParam>> *found) override;
    // Replays the span with data that holds time, or the next one of the last search.
    PlayItem playItem(const QByteArray &channelKey, const QDateTime &time) override;
    // The span with data that holds time, else the last one of its day to end before it.
    PlayItem previousPlayItem(const QByteArray &channelKey, const QDateTime &time) override;

    // The replays of the channel's spans with data in [from - leadMs, to), cut to it, from the
    // days searched (those not searched give none), by start.
    std::vector<PlayItem> replaysBetween(const QByteArray &channelKey, const QDateTime &from, const QDateTime &to,
                                         qint64 leadMs);

    // The replay of the recording's time on the camera whose name it carries.
    PlayItem exportItem(const VxRecordElementParam &record, __tagVxChannelParam *channel) override;

    // From the spans of the day where it was searched, else from the recording's data range
    // as the NVR gave it at discovery (which days inside it hold no data it does not tell).
    bool hasRecordingsOn(const QByteArray &channelKey, const QDate &day) override;

    // Whether the last search of the channel's day stopped before the NVR had given all of it:
    // its spans are those found until then.
    bool dayIncomplete(const QByteArray &channelKey, const QDateTime &dayStart) const;

    // The clock the searches end at; tests set their own.
    void setClock(const std::function<qint64()> &nowMs);

private:
    struct Recording
    {
        QString token;
        QString replayUri;
        QDateTime earliest;
        QDateTime latest;
        struct Day
        {
            qint64 endMs = 0;
            bool incomplete = false;
            std::vector<std::pair<qint64, qint64>> spans; // with data, on our clock
        };
        // Per searched day, by its start: a search that ends after another day's was asked for
        // leaves its own day, not the one shown.
        std::map<qint64, Day> days;
        const Day *dayOf(qint64 ms) const;
    };
    struct NvrState
    {
        Nvr nvr;
        QString name;  // host:port
        QString error; // of discovery; empty while the NVR answers
        bool loginRefused = false;
        bool starting = false;
        bool counted = false; // in m_started
        qint64 clockOffsetMs = 0;
        bool reversePlayback = false; // its replay service says so
        OnvifClient *client = nullptr; // lives on the client thread
        std::vector<__tagVxChannelParam> channels;
    };

    // Queues the NVR's start-up; done once it has ended. On the client thread.
    void queueStartup(size_t index, const std::function<void()> &done);
    // Starts queued NVRs while fewer than the bound are starting. On the client thread.
    void startQueued();
    void discoverNvr(size_t index, const std::function<void()> &done);
    // The day's spans of one channel from what its NVR answered, kept for play and export.
    std::vector<VxRecordElementParam> daySpans(const __tagVxChannelParam &channel, const QDateTime &dayStart,
                                               const QDateTime &dayEnd, __enumVxRecordMode mode,
                                               const QDateTime &earliest, const QDateTime &latest,
                                               const QVector<OnvifEvent> &events, const OnvifError &failure,
                                               qint64 nowMs);
    // Ends a queued NVR's start-up before it began, with why.
    void leaveOut(size_t index, const QString &reason);
    bool startAgain(size_t nvr, const QString *password, QObject *receiver, const std::function<void()> &done);
    // Calls done on receiver's thread while receiver lives.
    static std::function<void()> reportTo(QObject *receiver, const std::function<void()> &done);
    // Runs call on the client thread and waits for it to report, at most waitMs.
    bool runOnClientThread(const std::function<void(std::function<void()>)> &call, int waitMs);
    bool lookUp(const QByteArray &key, size_t *nvr, Recording **recording);
    // "Gate 10:00:00", "Gate motion 10:00:00", "Gate alarm 10:00:00": a span may be listed
    // both as a normal and as an alarm recording.
    static QString recordName(const QString &channelName, const QDateTime &start, int recordType, int recordSubType);
    PlayItem replayOf(size_t nvr, const Recording &recording, qint64 startMs, qint64 stopMs) const;

    Options m_options;
    std::function<qint64()> m_nowMs;
    std::unique_ptr<QThread> m_thread;
    OnvifTaskQueue *m_context = nullptr; // the clients' parent, on the client thread
    // Per NVR still starting: ends its start-up with why. Used on the client thread only.
    std::map<size_t, std::function<void(const QString &)>> m_startups;
    // NVRs waiting for their start-up, with what to call once it has ended; and how many are
    // starting. Used on the client thread only.
    std::deque<std::pair<size_t, std::function<void()>>> m_queued;
    int m_startingNow = 0;

    mutable std::mutex m_mutex; // guards what follows
    std::vector<NvrState> m_nvrs;
    std::map<QByteArray, Recording> m_recordings;
    int m_started = 0;
};
