#pragma once

#include "pipelineplayer.h"

// Plays a file (or a generated picture) through GStreamer: seeks, rates, single steps and
// the end of the clip. Frames go on screen at their distance from the anchor.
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

private:
    bool build();
    bool buildGenerated(GstElement *convert);
    void startSeek();
    void seekDone();
    void startPlaying();
    qint64 durationNs() const;
    qint64 referenceWallMs() const;

    void store(GstSample *sample) override;
    void flushed() override;
    void onError(const QString &text) override;
    void onEos() override;
    void onAsyncDone() override;
    void onFrames() override;

    const qint64 m_startMs;
    qint64 m_seekWallMs = 0;
    double m_seekRate = 1.0;
    bool m_seekQueued = true;
    double m_rate = 1.0; // of the current segment
    bool m_settling = false; // a pause or step waits for its frame
    bool m_playWanted = false;
    qint64 m_anchorClockNs = 0;
    qint64 m_anchorWallMs = 0;
};
