#include "motionsearchrun.h"

#include "clipdiscoverer.h"
#include "gststartup.h"
#include "motionregions.h"

#include <QMetaObject>

#include <algorithm>

MotionSearchRun::MotionSearchRun(QObject *parent)
    : QObject(parent)
{
}

MotionSearchRun::~MotionSearchRun()
{
    m_cancel = true;
    if (m_thread.joinable())
        m_thread.join();
}

bool MotionSearchRun::start(const Request &request)
{
    if (m_thread.joinable())
        return false;
    QString error;
    if (!GstStartup::ensure(&error)) {
        QStringList skipped;
        for (const MotionSearch::Clip &clip : request.clips)
            skipped << QStringLiteral("%1: %2").arg(clip.path, error);
        QMetaObject::invokeMethod(this, "finished", Qt::QueuedConnection, Q_ARG(bool, false),
                                  Q_ARG(QStringList, skipped));
        return true;
    }
    m_cancel = false;
    m_total = int(request.clips.size());
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hits.clear();
        m_searched = 0;
        m_done = false;
        m_cancelled = false;
        m_skipped.clear();
    }
    m_thread = std::thread([this, request] { work(request); });
    return true;
}

void MotionSearchRun::cancel()
{
    m_cancel = true;
}

void MotionSearchRun::work(const Request &request)
{
    MotionSearch::Options options = request.options;
    options.regions.clear();
    QStringList unusable;
    const bool replays = std::any_of(request.clips.begin(), request.clips.end(), [](const MotionSearch::Clip &clip) {
        return clip.replay.kind == PlayItem::Replay;
    });
    if (!request.frameRegions.isEmpty() && replays) {
        // A replay tells its picture's size only once it decodes.
        options.frameRegions = request.frameRegions;
        options.frameSize = request.frameSize;
    } else if (!request.frameRegions.isEmpty()) {
        QSize recorded;
        for (int i = 0; i < request.clips.size() && recorded.isEmpty() && !m_cancel; ++i) {
            const ClipDiscoverer::Info info = ClipDiscoverer::discover(request.clips[i].path);
            if (info.read)
                recorded = info.videoSize;
        }
        options.regions = MotionRegions::toRecorded(request.frameRegions, request.frameSize, recorded);
        if (recorded.isEmpty() && !m_cancel)
            unusable << tr("No clip tells the size of its picture; nothing was searched.");
        else if (options.regions.isEmpty() && !m_cancel)
            unusable << tr("The regions lie outside the recorded picture; nothing was searched.");
    }
    MotionSearch::Result result;
    if (unusable.isEmpty() && !m_cancel) {
        result = MotionSearch::run(
            request.clips, options,
            [this](const MotionDetector::Hit &hit) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_hits.append(hit);
                queueDelivery();
            },
            &m_cancel,
            [this](int searched) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_searched = searched;
                queueDelivery();
            });
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_done = true;
    m_cancelled = m_cancel;
    m_skipped = result.skipped + unusable;
    queueDelivery();
}

void MotionSearchRun::queueDelivery()
{
    if (m_deliveryQueued)
        return;
    m_deliveryQueued = true;
    QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
}

void MotionSearchRun::deliver()
{
    QVector<MotionDetector::Hit> hits;
    int searched = 0;
    bool done = false;
    bool cancelled = false;
    QStringList skipped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_deliveryQueued = false;
        hits.swap(m_hits);
        searched = m_searched;
        done = m_done;
        cancelled = m_cancelled;
        skipped = m_skipped;
    }
    // A cancelled search reports nothing more.
    if (!m_cancel) {
        for (const MotionDetector::Hit &hit : std::as_const(hits))
            emit hitFound(hit.startMs, hit.endMs, hit.peak, hit.peakPicture);
        emit progress(searched, m_total);
    }
    if (!done)
        return;
    // The thread has handed over its last: it is ending, if not gone already.
    if (m_thread.joinable())
        m_thread.join();
    emit finished(cancelled, skipped);
}
