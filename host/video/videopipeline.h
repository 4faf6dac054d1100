#pragma once

#include "onvifrtsp.h"
#include "playitem.h"

#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

#include <mutex>

typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;
typedef struct _GstPad GstPad;
typedef struct _GstBuffer GstBuffer;
typedef struct _GstSample GstSample;

// The GStreamer pipeline of one video window: the item's source, decoding, conversion and
// scaling towards the window's size, and an appsink. Its streaming threads only fill a
// one-frame slot (the newest frame wins) and wake the GUI thread; every other member is
// used on the GUI thread alone.
//
// All pipelines run on the system clock and set their base time themselves, so that
// windows playing "in step" share one anchor: the frame of wall time anchorWallMs is on
// screen at clock time anchorClockNs, and every other frame at its distance from it
// divided by the rate.
//
// A Replay item plays a recorder's ONVIF replay through rtspsrc, a live source: the
// recorder paces the stream, frames are shown as they arrive, and each frame's wall time
// is the recorder's ONVIF timestamp (less the clock offset). Seeks, speeds, pause and step
// become RTSP requests; see the Replay section of the source file.
class VideoPipeline : public QObject
{
    Q_OBJECT

public:
    struct Frame
    {
        QImage image;
        qint64 wallMs = 0; // wall-clock time of the frame, ms since 1970
    };

    struct Counters
    {
        quint64 decoded = 0; // frames that reached the sink
        quint64 taken = 0;   // frames the GUI thread took
    };

    // Builds the pipeline and prerolls it at wallMs; failures arrive as failed().
    explicit VideoPipeline(const PlayItem &item, qint64 wallMs, QObject *parent = nullptr);
    ~VideoPipeline() override;

    const PlayItem &item() const { return m_item; }
    bool hasFailed() const { return m_phase == Failed; }
    bool hasEnded() const { return m_phase == Ended; }
    // A seek is under way; the frame it asked for has not arrived yet.
    bool isSeeking() const { return m_phase == Opening || m_phase == Seeking; }
    QString errorString() const { return m_error; }
    // Paused with the frame of the last command on screen: no seek, pause or step is under
    // way and no frame waits for the GUI thread.
    bool isSettled() const;

    // Shows the frame at wallMs, paused. Seeks asked for while one runs are merged.
    void seekTo(qint64 wallMs, double rate);
    void play(qint64 anchorClockNs, qint64 anchorWallMs, double rate);
    void pause();
    // Paused: exactly one frame forward.
    void step();
    void setTargetSize(const QSize &size);
    // Ends playback and joins the streaming threads; nothing is signalled afterwards.
    void stop();

    // The newest frame since the last call, if there is one.
    bool takeFrame(Frame *frame);
    Counters counters() const;

    // The clock every pipeline runs on, in nanoseconds.
    static qint64 clockTimeNs();
    // False, with the reason, where GStreamer cannot be started.
    static bool initialize(QString *error = nullptr);

signals:
    void frameReady();
    void finished();
    void failed(const QString &message);

private slots:
    void deliver();

private:
    enum Phase { Opening, Seeking, Paused, Playing, Ended, Failed, Stopped };

    struct Slot
    {
        QImage image;
        qint64 streamNs = -1;
        bool fresh = false;
        // Stream and running time of the newest frame since the last flush: what the base
        // time is computed from.
        qint64 refStreamNs = -1;
        qint64 refRunningNs = -1;
        quint64 decoded = 0;
        quint64 taken = 0;
        // Replay: the wall time of the frame in the slot. Frames before showFromMs are not
        // shown, except, where showContaining, the newest of them once a newer one shows
        // it was the frame of that time. budget: how many more may be shown (-1: any).
        qint64 wallMs = 0;
        qint64 showFromMs = 0;
        bool showContaining = false;
        QImage pendingImage;
        qint64 pendingWallMs = -1;
        int budget = -1;
        // What a flush restores: frames before it do not count.
        int armedBudget = -1;
        qint64 armedShowFromMs = 0;
        bool awaitFlush = false; // frames are of an older position until the seek's flush
        qint64 lastShownMs = -1;
        // Replay: the ONVIF timestamp and RTP time of the latest frame.
        OnvifRtsp::PacketClock rtpClock;
    };

    bool build();
    void dropPipeline();
    GstElement *makeElement(const char *factory);
    void fail(const QString &message);
    void handleMessage(GstMessage *message);
    void startSeek();
    void seekDone();
    void startPlaying();
    qint64 durationNs() const;
    qint64 referenceWallMs() const;

    // Replay
    bool buildReplay(GstElement *convert);
    void openReplay();
    void startReplaySeek();
    void setReplayPlaying(bool playing);
    void setBudget(int budget);
    void showFrom(qint64 wallMs, bool containing);
    void playReplay(double rate);
    void publishReplayFrame(QImage image, qint64 wallMs);
    bool replayError(const QString &why);
    void retryReplay();
    QString nvrName() const;
    QString sourceName() const;

    // Called on streaming threads, through the callbacks in the source file.
    friend struct VideoPipelineCallbacks;
    bool store(GstSample *sample);
    void flushed();
    void stampRtp(GstBuffer *buffer);
    qint64 replayFrameWallMs(quint64 ntpNs);
    bool storeReplay(QImage image, qint64 wallMs);
    void wake();

    PlayItem m_item;
    qint64 m_startMs = 0;
    GstElement *m_pipeline = nullptr;
    GstElement *m_capsFilter = nullptr;
    Phase m_phase = Opening;
    QString m_error;
    QSet<QString> m_warned;
    QSize m_targetSize;

    qint64 m_seekWallMs = 0;
    double m_seekRate = 1.0;
    bool m_seekQueued = false;
    double m_rate = 1.0; // of the current segment

    bool m_settling = false; // a pause or step waits for its frame
    bool m_playWanted = false;
    qint64 m_anchorClockNs = 0;
    qint64 m_anchorWallMs = 0;

    GstElement *m_rtspSource = nullptr; // Replay
    int m_retries = 0;          // reconnections since the last frame shown
    bool m_connectionLost = false;
    bool m_replayOpened = false; // rtspsrc has been set playing once
    bool m_seekStrict = false;  // the seek wants the first frame after m_seekWallMs

    // Guards m_slot and m_wakePending. Streaming threads take it before they touch anything
    // of this object, so everything the GUI thread set up before is visible to them.
    mutable std::mutex m_mutex;
    Slot m_slot;
    bool m_wakePending = false;
};
