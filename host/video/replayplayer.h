#pragma once

#include "pipelineplayer.h"
#include "replaygate.h"

#include <memory>

class OnvifReplayBranch;
class QTimer;
class RtspLoginProbe;

// Plays a recorder's ONVIF replay through rtspsrc, a live source: the recorder paces the
// stream, frames are shown as they arrive, and each frame's wall time is the recorder's
// ONVIF timestamp (less the clock offset). Seeks, speeds, pause and step become RTSP
// requests ("Range: clock=", "Scale", "Frames: intra"); a replay that fails or is dropped is
// reopened a few times, from the time last shown. A login is answered with Digest alone, to
// a challenge fetched before each opening; a recorder that asks for Basic is refused.
//
// The pipeline plays (RTSP PLAY) while a seek waits for its frame, while playing and while
// a step waits for its frame; otherwise it is paused (RTSP PAUSE). In step with other
// windows each frame waits for its time on the shared anchor (the recorder is held back
// meanwhile); a replay whose first frame is due later (a recording that starts later) stays
// paused until shortly before, and one whose frames come late goes on from a key frame far
// enough ahead for the time its replays take to start, so that its frames then wait for
// their time too.
//
// A negative rate replays backwards (a negative Scale, where the recorder offers it): the
// range runs from the time asked for down to the recording's start, the recorder sends its
// groups of pictures newest first, each marked as a discontinuity, and the decoder hands
// their frames on newest first. The groups come whole, so alone too each frame waits for
// its time, on a clock that starts with the first frame after the turn.
class ReplayPlayer : public PipelinePlayer
{
    Q_OBJECT

public:
    // Connects once the caller has said at which rate it plays; failures arrive as failed().
    explicit ReplayPlayer(const PlayItem &item, qint64 wallMs, QObject *parent = nullptr);
    ~ReplayPlayer() override;

    bool isSettled() const override;
    void seekTo(qint64 wallMs, double rate) override;
    void play(qint64 anchorClockNs, qint64 anchorWallMs, double rate) override;
    void pause() override;
    void step() override;
    bool seeksToAnyFrame() const override { return false; }
    bool newestFrameStartNs(qint64 *) const override { return false; }
    void stop() override;

private slots:
    void loginProbed();
    void playWhenDue();

private:
    bool build();
    void dropReplay();
    void openReplay();
    void startSeek();
    void seekDone();
    void setPlaying(bool playing);
    void refuseLogin(const QString &why);
    void failReplay(const QString &message);
    qint64 dueNs(qint64 wallMs) const;
    void catchUp();
    qint64 referenceWallMs() const;
    bool reopen(const QString &why);
    void retry();
    QString nvrName() const;
    QString sourceName() const;

    void store(GstSample *sample) override;
    void flushed() override;
    void onError(const QString &text) override;
    void onResourceWarning() override;
    void onEos() override;
    void onFrames() override;

    qint64 m_seekWallMs = 0;
    qint64 m_seekRangeNs = -1; // where the next seek asks for another time than m_seekWallMs
    qint64 m_seekSentNs = 0;   // on the shared clock
    double m_seekRate = 1.0;
    bool m_seekQueued = true;
    double m_rate = 1.0; // of the current segment
    bool m_playWanted = false;
    bool m_seekStrict = false; // the seek wants the first frame after m_seekWallMs
    int m_retries = 0;         // reconnections since the last frame shown
    bool m_connectionLost = false;
    bool m_opened = false; // rtspsrc has been set playing once
    GstElement *m_rtspSource = nullptr;
    RtspLoginProbe *m_probe = nullptr; // while the recorder is asked for its challenge
    QTimer *m_playTimer;               // a play in step that waits for its time
    qint64 m_anchorClockNs = -1;       // in step: wall time m_anchorWallMs is due then
    qint64 m_anchorWallMs = 0;
    double m_anchorRate = 1.0;
    int m_catchUps = 0;                // late starts made good since the last play
    std::unique_ptr<OnvifReplayBranch> m_branch;
    ReplayGate m_gate{&m_frames};
};
