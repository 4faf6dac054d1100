#pragma once

#include "testnvrrecording.h"

#include <QString>

#include <atomic>
#include <memory>
#include <thread>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GstRTSPServer GstRTSPServer;

// The replay side of the test NVR: GStreamer's ONVIF RTSP server on 127.0.0.1, one mount
// /replay/<token> per recording, streaming its clips from a "Range: clock=" on the NVR's
// clock with ONVIF timestamps. It answers SETUP and PLAY only with "Require: onvif-replay".
// Runs its own main loop thread; the calls below may come from any one thread.
class OnvifReplayServer
{
public:
    OnvifReplayServer();
    ~OnvifReplayServer();
    OnvifReplayServer(const OnvifReplayServer &) = delete;
    OnvifReplayServer &operator=(const OnvifReplayServer &) = delete;

    bool start(QString *error, quint16 port = 0);
    quint16 port() const { return m_port; }
    // The replay URI of the recording: rtsp://127.0.0.1:<port>/replay/<token>.
    QString addRecording(const TestNvrRecording &recording);
    // The fixture's times are on the NVR's clock already; an offset shifts those of the
    // recordings added afterwards.
    void setClockOffsetMs(qint64 ms) { m_clockOffsetMs = ms; }
    // RTSP login; an empty user leaves the server open. Digest unless basic is set, as an
    // NVR that asks for Basic over plain RTSP. Call before start().
    void setCredentials(const QString &user, const QString &password, bool basic = false);
    // PLAY is answered with the closed clock range asked for, as RTSP allows, instead of an
    // open one. Call before start().
    void setClosedPlayRange(bool closed) { m_shared->closedPlayRange = closed; }
    // Whether the replays of recordings added afterwards mark their last packet (the replay
    // extension's E bit), as recorders should.
    void setEndMarked(bool marked) { m_endMarked = marked; }
    // The replays of recordings added afterwards take this long to start after each seek, as
    // a recorder that first finds the place in its storage: PLAY is answered that much later.
    void setStartDelayMs(int ms) { m_startDelayMs = ms; }
    // The SDP of each DESCRIBE offers key frames alone ("a=x-replay-frames:intra"), as a
    // recorder that honours "Frames: intra" on PLAY; without it nothing is offered, though
    // the ONVIF media honours the header anyway. Call before start().
    void setIntraOffered(bool offered) { m_shared->intraOffered = offered; }
    // PLAY requests that asked for key frames alone ("Frames: intra").
    int intraRequests() const { return m_shared->intraPlays; }
    // RTSP sessions open, their clients' and the server's own.
    int openSessions() const;
    // The most sessions open when a PLAY was answered.
    int peakPlayingSessions() const { return m_shared->peakSessions; }
    // Whether the NVR replays backwards: without, PLAY with a negative Scale is refused, as a
    // recorder without ReversePlayback would. Call before start().
    void setReversePlayback(bool offered) { m_shared->reversePlayback = offered; }
    // PLAY requests that asked for a negative Scale, refused or not.
    int reverseRequests() const { return m_shared->reverseRequests; }
    // Closes every client connection, as an NVR that drops a replay half-way.
    void dropSessions();
    // Requests (SETUP or PLAY) refused for want of "Require: onvif-replay".
    int refusedRequests() const { return m_shared->refused; }
    // PLAY requests answered.
    int playRequests() const { return m_shared->plays; }
    // Requests that carried the login's password readable (Basic).
    int passwordsSeen() const { return m_shared->passwordsSeen; }

private:
    friend struct OnvifReplayServerCallbacks;
    void invoke(void (*function)(OnvifReplayServer *));

    GMainContext *m_context = nullptr;
    GMainLoop *m_loop = nullptr;
    GstRTSPServer *m_server = nullptr;
    std::thread m_thread;
    quint16 m_port = 0;
    qint64 m_clockOffsetMs = 0;
    QString m_user;
    QString m_password;
    bool m_basic = false;
    bool m_endMarked = true;
    int m_startDelayMs = 0;
    // What the clients' handlers use: a client may still answer on a thread of the server's
    // pool after the server is gone, so each handler holds this with it.
    struct Shared
    {
        QString password; // of the login, once started
        bool closedPlayRange = false;
        bool intraOffered = false;
        std::atomic<int> intraPlays{0};
        std::atomic<int> peakSessions{0};
        bool reversePlayback = true;
        std::atomic<int> reverseRequests{0};
        std::atomic<int> refused{0};
        std::atomic<int> passwordsSeen{0};
        std::atomic<int> plays{0};
    };
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};
