/*
 * Decides on the streaming thread whether and when a decoded frame reaches the hand-over. offer()
 * checks the budget and the start time, may hold the frame until it is due, then publishes it. The
 * GUI thread changes the same state under one mutex, and a waiting frame looks at it again on
 * waking. For a seek, budget and start time are set first; awaitFlush() then shuts frames out
 * until flushed() lets them in under the armed values.
 */
#include "replaygate.h"

#include "framehandover.h"
#include "gststartup.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace {

const qint64 kNsPerMs = 1000000;
// A wait looks again this often, so that a change of plan is seen.
const qint64 kWaitSliceNs = 100 * kNsPerMs;

} // namespace

ReplayGate::ReplayGate(FrameHandOver *frames)
    : m_frames(frames)
{
}

bool ReplayGate::admits() const
{
    // Only a first look that can spare the caller work: the budget may change before offer(),
    // which tests it again.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_budget != 0;
}

bool ReplayGate::offer(QImage image, qint64 wallMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_budget == 0 || m_awaitFlush)
        return false;
    if (m_showBackward) {
        if (wallMs > m_showFromMs)
            return false;
        m_showFromMs = std::numeric_limits<qint64>::max();
        if (!waitForTurn(lock, wallMs))
            return false;
        publish(std::move(image), wallMs);
        return true;
    }
    if (wallMs < m_showFromMs) {
        if (m_showContaining) {
            m_pendingImage = std::move(image);
            m_pendingWallMs = wallMs;
        }
        return false;
    }
    // A frame after the time asked for: the one before it was the frame of that time.
    if (wallMs > m_showFromMs && m_pendingWallMs >= 0) {
        // Taken out before the wait, which releases the lock. With start time 10000, frame 9960 is
        // held and 10040 sends it out first; a budget of 1 is then spent and 10040 stays unshown.
        // A frame at exactly 10000 would have replaced 9960.
        QImage pending = std::move(m_pendingImage);
        const qint64 pendingWallMs = m_pendingWallMs;
        m_pendingImage = QImage();
        m_pendingWallMs = -1;
        m_showFromMs = 0;
        if (!waitForTurn(lock, pendingWallMs))
            return false;
        publish(std::move(pending), pendingWallMs);
        if (m_budget != 0 && waitForTurn(lock, wallMs))
            publish(std::move(image), wallMs);
        return true;
    }
    m_pendingImage = QImage();
    m_pendingWallMs = -1;
    m_showFromMs = 0;
    if (!waitForTurn(lock, wallMs))
        return false;
    publish(std::move(image), wallMs);
    return true;
}

bool ReplayGate::waitForTurn(std::unique_lock<std::mutex> &lock, qint64 wallMs)
{
    const quint64 generation = m_generation;
    for (;;) {
        if (m_generation != generation || m_budget == 0 || m_awaitFlush)
            return false;
        if (m_paceClockNs < 0) {
            if (m_paceFromNext) {
                m_paceFromNext = false;
                m_paceClockNs = GstStartup::clockTimeNs();
                m_paceWallMs = wallMs;
            }
            m_lateNs = 0;
            return true;
        }
        // Worked out anew each turn, as pace() may move the anchor without ending the wait. At
        // rate 2, a frame 500 ms after the anchor is due 250 ms after it; at rate -1, one 500 ms
        // before it is due 500 ms after.
        const qint64 dueNs = m_paceClockNs + qint64(double(wallMs - m_paceWallMs) * kNsPerMs / m_paceRate);
        const qint64 waitNs = dueNs - GstStartup::clockTimeNs();
        if (waitNs <= 0) {
            m_lateNs = -waitNs;
            return true;
        }
        m_wake.wait_for(lock, std::chrono::nanoseconds(std::min(waitNs, kWaitSliceNs)));
    }
}

void ReplayGate::publish(QImage image, qint64 wallMs)
{
    m_frames->put(std::move(image), wallMs * kNsPerMs, 0);
    m_lastShownMs = wallMs;
    if (m_budget > 0)
        --m_budget;
}

void ReplayGate::flushed()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_generation;
    m_wake.notify_all();
    // Frames of the old position may have spent the budget or lifted the start time before
    // awaitFlush(); the armed copies bring both back.
    m_budget = m_armedBudget;
    m_showFromMs = m_armedShowFromMs;
    m_awaitFlush = false;
    m_pendingImage = QImage();
    m_pendingWallMs = -1;
    m_frames->clear();
}

void ReplayGate::setBudget(int budget)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wake.notify_all();
    m_budget = m_armedBudget = budget;
}

void ReplayGate::limitSeekToItsFrame()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A budget of 1 may already be spent, so it is left alone: setting it again would show a
    // second frame.
    if (m_armedBudget < 0)
        m_budget = m_armedBudget = 1;
}

void ReplayGate::showFrom(qint64 wallMs, bool containing, bool backward)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_showFromMs = m_armedShowFromMs = wallMs;
    m_showContaining = containing;
    m_showBackward = backward;
    m_pendingImage = QImage();
    m_pendingWallMs = -1;
}

void ReplayGate::awaitFlush()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_awaitFlush = true;
    ++m_generation;
    m_wake.notify_all();
}

void ReplayGate::pace(qint64 clockNs, qint64 wallMs, double rate)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A rate of 0 turns pacing off and is kept as 1.0, as waitForTurn() divides by it.
    m_paceClockNs = rate != 0 ? clockNs : -1;
    m_paceWallMs = wallMs;
    m_paceRate = rate != 0 ? rate : 1.0;
    m_paceFromNext = false;
    m_lateNs = 0;
    m_wake.notify_all();
}

void ReplayGate::paceFromNextShown(double rate)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paceClockNs = -1;
    m_paceRate = rate != 0 ? rate : 1.0;
    m_paceFromNext = true;
    m_lateNs = 0;
    m_wake.notify_all();
}

void ReplayGate::cancelWaits()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // With no anchor, frames offered later pass without waiting; the budget alone can still hold
    // them back.
    m_paceClockNs = -1;
    m_paceFromNext = false;
    ++m_generation;
    m_wake.notify_all();
}

qint64 ReplayGate::lateNs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lateNs;
}

qint64 ReplayGate::lastShownMs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastShownMs;
}
