#pragma once

#include "onvifrtsp.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <mutex>

typedef struct _GstBuffer GstBuffer;
typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;
struct PlayItem;

// The video of a recorder's ONVIF replay, for play and export alike: rtspsrc in ONVIF mode
// and, for its first H.264 or H.265 video stream, a depayloader (and a parser, if asked)
// linked into downstream. Each RTP packet gets its ONVIF time as buffer time and as a
// reference timestamp, which decoders keep with the frame; the depayloaded stream's segment
// starts at zero, so that nothing downstream clips the frames the recorder sends from the
// key frame before the time asked for. Lives as long as its pipeline runs.
class OnvifReplayBranch
{
public:
    // Called on a streaming thread with each depayloaded frame; returns false to drop it.
    using FrameFilter = bool (*)(GstBuffer **frame, void *data);

    struct Options
    {
        bool rateControl = true; // false: "Rate-Control: no", as fast as the recorder sends
        bool parse = false;      // a parser after the depayloader, for muxers
        bool discardOthers = false; // other streams to sinks of their own
        bool intraWhereOffered = false; // "Frames: intra" where the recorder's SDP offers it
        FrameFilter filter = nullptr;
        void *filterData = nullptr;
    };

    // rtspsrc is in pipeline; downstream takes the depayloaded video.
    OnvifReplayBranch(GstElement *pipeline, GstElement *rtspsrc, GstElement *downstream,
                      const PlayItem &item, const Options &options);

    // The Digest login to the challenge the recorder gave, before the replay is opened.
    void setDigest(const PlayItem &item, const QByteArray &realm, const QByteArray &nonce, const QByteArray &opaque);

    // Whether PLAY asks for key frames alone; known once the recorder's SDP is read.
    bool intraAsked();

    // Ends the video stream as if the recorder had; false before its parser is linked.
    bool endStream();
    // Since the last flush the recorder has marked its last packet, or sent times up to
    // boundNs (ns since 1900), or backwards down to it: an end of stream now is the
    // recording's end (its start, backwards).
    bool recorderEnded(qint64 boundNs, bool backward = false);

    // The key frames the recorder has sent (ns since 1900, -1 where none): the first and
    // the newest since the last flush, and the time between the last two seen, which a flush
    // keeps. Where the recorder goes on from, asked for a time: the key frame before it.
    struct KeyFrames
    {
        qint64 firstNs = -1;
        qint64 newestNs = -1;
        qint64 intervalNs = -1;
    };
    KeyFrames keyFrames();

    // The recorder's time of a decoded frame (ns since 1900), -1 where it has none.
    static qint64 frameNtpNs(GstBuffer *frame);

private:
    struct Callbacks;
    // A streaming thread's way in: it sees the set-up from here on.
    static OnvifReplayBranch *entered(void *self);
    void padAdded(GstPad *pad);
    void discard(GstPad *pad);
    bool link(GstElement *from, GstElement *to);
    bool link(GstPad *from, GstPad *to);
    void linkFailed(const QString &from, const QString &to, const char *why);
    void stamp(GstBuffer *buffer);
    void noteKeyFrame(GstBuffer *frame);
    void resetClock();

    GstElement *m_pipeline;
    GstElement *m_downstream;
    Options m_options;
    OnvifRtsp::Login m_login;
    std::atomic<bool> m_ready{false};
    // Guards the rest, between the streaming threads and the owner.
    std::mutex m_mutex;
    OnvifRtsp::PacketClock m_clock;
    qint64 m_newestNtpNs = -1; // since the last flush
    qint64 m_oldestNtpNs = -1;
    KeyFrames m_keyFrames;
    bool m_claimed = false;        // a stream is on its way downstream
    GstElement *m_parser = nullptr; // once linked
};
