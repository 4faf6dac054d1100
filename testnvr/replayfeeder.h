#pragma once

#include "testnvrrecording.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;
typedef struct _GstPadProbeInfo GstPadProbeInfo;
typedef struct _GstSample GstSample;
typedef struct _GstBuffer GstBuffer;
class ClipReader;

// Feeds the coded frames of one recording's clips into the appsrc of a replay media, on a
// thread of its own. Seeks on the appsrc are in nanoseconds since 1900 on the NVR's clock,
// as the ONVIF replay media hands a "Range: clock=" on.
//
// Buffer times run on a timeline that begins at the wall time of the first frame sent and
// leaves out the gaps between clips, so that the media's sinks never wait for a gap. The
// ONVIF timestamp element adds the ntp-offset to them: it is 0 for the first clip and
// grows by each gap skipped, announced with a discontinuity before the first frame after it.
//
// A seek with a negative rate replays backwards, as ONVIF replay does: from the group of
// pictures that holds the seek's stop down to the one that holds its start, the groups in
// reverse order, the frames within each in decoding order, the first of each marked as a
// discontinuity (the D bit). Buffer times, decoding times too, are the frames' wall times,
// gaps included (the parser going backwards takes a frame's decoding time for its
// presentation time): each group leaves when the replay's clock, running back, reaches its
// first frame.
class ReplayFeeder
{
public:
    // Each seek's first frame comes startDelayMs after it.
    ReplayFeeder(GstElement *appsrc, const std::vector<TestNvrClip> &clips, int startDelayMs = 0);
    ~ReplayFeeder();
    ReplayFeeder(const ReplayFeeder &) = delete;
    ReplayFeeder &operator=(const ReplayFeeder &) = delete;

    // Ends the thread; the appsrc is not touched afterwards.
    void stop();

private:
    struct Job
    {
        int generation = 0;
        qint64 startNs = 0; // since 1900
        qint64 stopNs = -1;
        qint64 seekStartNs = 0; // as the seek asked; backwards the lower end
        double rate = 1.0;
        int flags = 0;      // GstSeekFlags of the seek
    };

    friend struct ReplayFeederCallbacks;
    void seekRequested(qint64 positionNs);
    void seekEvent(double rate, int flags, qint64 startNs, qint64 stopNs);
    void needData();
    void probeBuffer(GstPad *pad, GstBuffer *buffer);

    void run();
    void play(const Job &job, ClipReader &reader);
    void playBackward(const Job &job, ClipReader &reader);
    bool push(GstSample *sample, int generation);
    bool current(int generation);
    bool waitToStart(int generation);

    GstElement *m_appsrc;
    std::vector<TestNvrClip> m_clips;
    int m_startDelayMs;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    Job m_pending;
    int m_playing = 0; // generation of the job under way
    bool m_needData = false;
    bool m_quit = false;

    // Rate and flags of the seek the next seek-data belongs to, written on the seeking
    // thread under a lock of their own.
    std::mutex m_seekMutex;
    double m_seekRate = 1.0;
    int m_seekFlags = 0;
    qint64 m_seekStopNs = -1;
    qint64 m_seekStartNs = 0;
    // The job under way replays backwards: the streaming thread sets each buffer's
    // discontinuity from the feeder's mark (the source marks every buffer then).
    std::atomic<bool> m_backward{false};

    // Guards m_offsets alone: taken on the streaming thread, which the feeder may wait for.
    std::mutex m_offsetMutex;
    std::map<qint64, qint64> m_offsets; // buffer time -> ntp-offset from that buffer on

    std::thread m_thread;
};
