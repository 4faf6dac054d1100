#include "framehandover.h"

namespace {

const qint64 kNsPerMs = 1000000;

} // namespace

void FrameHandOver::put(QImage image, qint64 wallNs, qint64 runningNs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_image = std::move(image);
    m_wallNs = wallNs;
    m_runningNs = runningNs;
    m_haveNewest = true;
    m_fresh = true;
}

void FrameHandOver::countDecoded()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_decoded;
}

void FrameHandOver::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_image = QImage();
    m_fresh = false;
    m_haveNewest = false;
    m_wallNs = -1;
    m_runningNs = -1;
}

bool FrameHandOver::take(QImage *image, qint64 *wallMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_fresh)
        return false;
    *image = m_image;
    *wallMs = m_wallNs / kNsPerMs;
    m_fresh = false;
    ++m_taken;
    return true;
}

bool FrameHandOver::hasFresh() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fresh;
}

bool FrameHandOver::newest(qint64 *wallNs, qint64 *runningNs) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_haveNewest)
        return false;
    *wallNs = m_wallNs;
    if (runningNs)
        *runningNs = m_runningNs;
    return true;
}

quint64 FrameHandOver::decoded() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_decoded;
}

quint64 FrameHandOver::taken() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_taken;
}
