#pragma once

#include <QImage>
#include <QtGlobal>

#include <condition_variable>
#include <mutex>

class FrameHandOver;

// Which of a replay's decoded frames reach the hand-over. The recorder starts at the key
// frame before the time asked for, so frames before it are dropped, except, where asked,
// the newest of them once a newer one shows it was the frame of that time. A budget limits
// how many more may be shown (-1: any), so that a paused picture stays while frames in
// flight arrive. A seek arms the settings a flush then restores. In step with other windows
// a frame waits on its streaming thread for its time on the shared clock, which holds the
// recorder back; a frame after its time is shown at once and its lateness kept.
//
// Backwards the recorder sends groups of pictures whole, newest group first, and the
// decoder hands each group's frames on at once, newest first: frames after the time asked
// for are dropped, and even alone frames wait for their time, on a clock that starts with
// the first one shown.
class ReplayGate
{
public:
    explicit ReplayGate(FrameHandOver *frames);

    // Streaming threads.
    bool admits() const;
    // Shows image where the settings let it; true where a frame was handed over.
    bool offer(QImage image, qint64 wallMs);
    void flushed();

    // GUI thread.
    void setBudget(int budget);
    // A seek under way shows its frame and no more, unless it is played on.
    void limitSeekToItsFrame();
    // backward: the first frame shown is the first at or before wallMs.
    void showFrom(qint64 wallMs, bool containing, bool backward = false);
    // Frames of the old position may still come until the seek's flush.
    void awaitFlush();
    // The wall time of the last frame shown, -1 before the first.
    qint64 lastShownMs() const;
    // Frames wait until wall time wallMs is due at clockNs on the shared clock, at rate;
    // clockNs -1: they are shown as they come.
    void pace(qint64 clockNs, qint64 wallMs, double rate);
    // Frames wait for their time at rate from the next one shown on, which is shown at once.
    void paceFromNextShown(double rate);
    // Ends every wait and lets none begin until the next pace(): for a stop or a pause.
    void cancelWaits();
    // How late the last paced frame came for its time (ns; 0 where on time or unpaced).
    qint64 lateNs() const;

private:
    // Waits for wallMs's time; false where the frame is no longer wanted meanwhile.
    bool waitForTurn(std::unique_lock<std::mutex> &lock, qint64 wallMs);
    void publish(QImage image, qint64 wallMs);

    FrameHandOver *m_frames;
    mutable std::mutex m_mutex;
    qint64 m_showFromMs = 0;
    bool m_showContaining = false;
    bool m_showBackward = false;
    QImage m_pendingImage;
    qint64 m_pendingWallMs = -1;
    int m_budget = -1;
    int m_armedBudget = -1;
    qint64 m_armedShowFromMs = 0;
    bool m_awaitFlush = false;
    qint64 m_lastShownMs = -1;
    qint64 m_paceClockNs = -1;
    qint64 m_paceWallMs = 0;
    double m_paceRate = 1.0;
    bool m_paceFromNext = false;
    qint64 m_lateNs = 0;
    quint64 m_generation = 0; // moves on with each flush, seek and cancel: waits end
    std::condition_variable m_wake;
};
