#pragma once

#include "framehandover.h"
#include "playitem.h"
#include "videoplayer.h"

#include <QSet>
#include <QSize>
#include <QString>

#include <memory>
#include <mutex>

typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;
typedef struct _GstPad GstPad;
typedef struct _GstSample GstSample;

// What the file and replay players share: a GStreamer pipeline from the item's source
// through decoding, conversion and scaling towards the window's size into an appsink, on
// the clock all players run on, with base times set by the player. Its streaming threads
// only hand frames over (FrameHandOver) and wake the GUI thread; everything else is used on
// the GUI thread alone.
class PipelinePlayer : public VideoPlayer
{
    Q_OBJECT

public:
    ~PipelinePlayer() override;

    const PlayItem &item() const override { return m_item; }
    bool hasFailed() const override { return m_phase == Failed; }
    bool hasEnded() const override { return m_phase == Ended; }
    bool isSeeking() const override { return m_phase == Opening || m_phase == Seeking; }
    QString errorString() const override { return m_error; }
    void setTargetSize(const QSize &size) override;
    void stop() override;
    bool takeFrame(Frame *frame) override;
    Counters counters() const override;

protected:
    enum Phase { Opening, Seeking, Paused, Playing, Ended, Failed, Stopped };

    PipelinePlayer(const PlayItem &item, QObject *parent);

    // The pipeline from the converter on; returns the converter for the source to link
    // into, or null after fail(). live: frames are shown as they arrive, and a paused
    // pipeline has none to preroll.
    GstElement *buildPipeline(bool live);
    // The first video stream of decode goes to convert; others stay unlinked.
    static void linkVideo(GstElement *decode, GstElement *convert);
    // Streaming threads: links pad to convert if it is video and convert has no stream yet;
    // a link that fails is posted as an error. True where it linked.
    static bool linkIfVideo(GstPad *pad, GstElement *convert);
    GstElement *makeElement(const char *factory);
    // Derived players stop the pipeline before their members go.
    void dropPipeline();
    // Cuts the streaming threads off the player and hands the pipeline to the reaper's
    // lane, which sets it to NULL there: the GUI thread waits for no thread to end.
    void retirePipeline(int lane);
    void fail(const QString &message);
    void warnOnce(const QString &where, const QString &warning);
    bool isActive() const { return m_phase != Failed && m_phase != Stopped; }
    // The sample's picture as RGB32, copied so that its buffer goes back to its pool.
    static bool imageOf(GstSample *sample, QImage *image);

    // Streaming threads; store() takes the sample.
    virtual void store(GstSample *sample) = 0;
    virtual void flushed() = 0;
    void wake();
    // Once the pipeline is built: what the GUI thread set up reaches the streaming threads,
    // which take the lock this takes before they touch anything of the player.
    void publish();

    // GUI thread: the bus's messages, then the frames that came.
    virtual void onError(const QString &text) = 0;
    virtual void onResourceWarning() {}
    virtual void onEos() = 0;
    virtual void onAsyncDone() {}
    virtual void onFrames() = 0;

    PlayItem m_item;
    GstElement *m_pipeline = nullptr;
    GstElement *m_capsFilter = nullptr;
    Phase m_phase = Opening;
    QString m_error;
    // The error onError() is given cannot pass by trying again: a login refused, or the
    // pipeline's own (an element that cannot be linked).
    bool m_errorFinal = false;
    QSet<QString> m_warned;
    QSize m_targetSize;
    FrameHandOver m_frames;

private slots:
    void deliver();

private:
    struct Callbacks;
    // What the pipeline's callbacks reach the player through. It lives as long as the
    // pipeline; once cut off, callbacks still running or to come find no player.
    struct Target
    {
        std::mutex mutex; // guards player, and is held while a callback uses it
        PipelinePlayer *player = nullptr;
    };
    void handleMessage(GstMessage *message);
    QString logName() const;
    void cutOff();

    std::shared_ptr<Target> m_target;
    std::mutex m_wakeMutex; // guards m_wakePending
    bool m_wakePending = false;
};
