#pragma once

#include "pipelineplayer.h"

#include <memory>

// Plays a file (or a generated picture) through GStreamer: seeks, rates, single steps and
// the end of the clip. Frames go on screen at their distance from the anchor. A file's
// pipeline prerolls once, at the frame asked for, and is reused for the window's next file.
class FilePlayer : public PipelinePlayer
{
    Q_OBJECT

public:
    // Prerolls at wallMs; failures arrive as failed().
    explicit FilePlayer(const PlayItem &item, qint64 wallMs, QObject *parent = nullptr);
    ~FilePlayer() override;

    bool isSettled() const override;
    void seekTo(qint64 wallMs, double rate) override;
    void play(qint64 anchorClockNs, qint64 anchorWallMs, double rate) override;
    void pause() override;
    void step() override;
    bool seeksToAnyFrame() const override;
    bool newestFrameStartNs(qint64 *wallNs) const override;
    void stop() override;
    bool reopen(const PlayItem &item, qint64 wallMs) override;
    void park() override;

private:
    struct Stream;

    bool build();
    bool buildGenerated(GstElement *convert);
    // The stream times the seek to m_seekWallMs at m_seekRate plays between.
    void seekSegment(qint64 *start, qint64 *stop) const;
    void aimFirstFrame();
    void startSeek();
    void seekDone();
    void endBeforeSeek();
    void startPlaying();
    qint64 durationNs() const;
    qint64 referenceWallMs() const;
    int seekFlags() const;
    bool isCurrent() const;

    void store(GstSample *sample) override;
    void flushed() override;
    void onError(const QString &text) override;
    void onEos() override;
    void onAsyncDone() override;
    void onFrames() override;

    std::shared_ptr<Stream> m_stream;
    const int m_lane;
    qint64 m_startMs = 0;
    qint64 m_seekWallMs = 0;
    double m_seekRate = 1.0;
    bool m_seekQueued = false;
    double m_rate = 1.0; // of the current segment
    bool m_settling = false; // a pause or step waits for its frame
    bool m_stepped = false;  // frames stepped since the last seek
    bool m_stepAfterSeek = false; // a step waits for the seek that turns the segment forwards
    bool m_playWanted = false;
    qint64 m_anchorClockNs = 0;
    qint64 m_anchorWallMs = 0;
};
