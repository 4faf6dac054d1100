#include "replaygate.h"

#include "framehandover.h"

namespace {

const qint64 kNsPerMs = 1000000;

} // namespace

ReplayGate::ReplayGate(FrameHandOver *frames)
    : m_frames(frames)
{
}

bool ReplayGate::admits() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_budget != 0;
}

bool ReplayGate::offer(QImage image, qint64 wallMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_budget == 0 || m_awaitFlush)
        return false;
    if (wallMs < m_showFromMs) {
        if (m_showContaining) {
            m_pendingImage = std::move(image);
            m_pendingWallMs = wallMs;
        }
        return false;
    }
    // A frame after the time asked for: the one before it was the frame of that time.
    if (wallMs > m_showFromMs && m_pendingWallMs >= 0) {
        publish(std::move(m_pendingImage), m_pendingWallMs);
        if (m_budget != 0)
            publish(std::move(image), wallMs);
    } else {
        publish(std::move(image), wallMs);
    }
    m_pendingImage = QImage();
    m_pendingWallMs = -1;
    m_showFromMs = 0;
    return true;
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
    m_budget = m_armedBudget = budget;
}

void ReplayGate::limitSeekToItsFrame()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_armedBudget < 0)
        m_budget = m_armedBudget = 1;
}

void ReplayGate::showFrom(qint64 wallMs, bool containing)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_showFromMs = m_armedShowFromMs = wallMs;
    m_showContaining = containing;
    m_pendingImage = QImage();
    m_pendingWallMs = -1;
}

void ReplayGate::awaitFlush()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_awaitFlush = true;
}

qint64 ReplayGate::lastShownMs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastShownMs;
}
