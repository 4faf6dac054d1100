#include "wndplayback.h"

#include "playspeed.h"
#include "recordsource.h"
#include "videoplayer.h"
#include "videoplayerfactory.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace {

// A frame's step where no video tells its length.
const qint64 kFrameMs = 40;
// A window shown again in step seeks this far ahead of the shared clock, time for its
// paused pipeline to seek and decode, so that its first frame comes on time.
const qint64 kResumeLeadNs = 150 * 1000000LL;
// Frames a pause may still let through: the one on its way and the pipeline's preroll.
const int kFramesAfterPause = 3;

} // namespace

void WndPlayback::VideoDeleter::operator()(VideoPlayer *video) const
{
    video->disconnect();
    video->stop();
    video->deleteLater();
}

WndPlayback::WndPlayback(int wndId, Clock clock, SourceOf source, StartMs startMs, QObject *parent)
    : QObject(parent)
    , m_clock(std::move(clock))
    , m_sourceOf(std::move(source))
    , m_startMs(std::move(startMs))
{
    m_info.wndId = wndId;
}

WndPlayback::~WndPlayback() = default;

void WndPlayback::open(const QByteArray &channelKey, const QString &title)
{
    stopVideo();
    m_key = channelKey;
    m_title = title.isEmpty() ? QString::fromUtf8(channelKey) : title;
    m_open = false;
    m_paused = false;
    m_speed = ZEL::PlaySpeed1;
    m_backward = false;
    m_message.clear();
    clearNotice();
    m_paintedKey = 0;
    m_framesShown = 0;
    m_frameMs = 0;
    m_posMs = m_startMs();
    m_clockAt = m_clock();
}

void WndPlayback::setClock(Clock clock)
{
    if (!clock)
        return;
    settle();
    m_clock = std::move(clock);
    m_clockAt = m_clock();
}

void WndPlayback::setPictureSize(const QSize &size)
{
    m_pictureSize = size;
    if (m_video)
        m_video->setTargetSize(size);
}

void WndPlayback::setHidden(bool hidden)
{
    if (hidden == m_hidden)
        return;
    if (hidden) {
        settle();
        m_hidden = true;
        m_framesWhileHidden = 0;
        dropNextVideo();
        if (m_video && m_open && !m_paused)
            m_video->pause();
        return;
    }
    const qint64 at = positionMs();
    m_hidden = false;
    if (!m_open || m_paused)
        return;
    if (restsAfterLastRecording(at))
        return;
    if (m_anchor.clockNs < 0) {
        playFrom(at, Anchor{-1, at});
        return;
    }
    const qint64 leadMs = qint64(double(kResumeLeadNs) / 1e6 * rate());
    playFrom(at + leadMs, m_anchor);
    // The seek's first frame comes at once, ahead of the others: it waits for its time
    // like a window joining them.
    if (m_video && m_joinAtMs < 0)
        m_joinAtMs = at + leadMs;
}

bool WndPlayback::restsAfterLastRecording(qint64 atMs)
{
    if (!m_video)
        return false;
    const PlayItem &item = m_video->item();
    // Backwards the day ends at its first recording's start.
    const QDateTime edge = m_backward ? item.start : item.stop;
    if (before(atMs, edge.toMSecsSinceEpoch()))
        return false;
    const PlayItem next = itemAfter(item);
    if (!next.isNull() && (m_backward ? next.start < edge : next.stop > edge))
        return false;
    m_paused = true;
    m_posMs = edge.toMSecsSinceEpoch();
    m_joinAtMs = -1;
    m_video->seekTo(m_posMs, ZEL::playSpeedFactor(m_speed));
    emit changed();
    return true;
}

const VideoWndInfo *WndPlayback::info()
{
    m_info.channelKey = m_key.isEmpty() ? nullptr : m_key.constData();
    m_info.playing = m_open;
    const qint64 secs = positionMs() / 1000;
    m_info.playTime = secs < 0 ? 0 : quint32(qMin<qint64>(secs, 0xffffffffLL));
    m_info.playSpeed = m_speed;
    return &m_info;
}

bool WndPlayback::awaitsFrame() const
{
    return m_open && m_video && !m_video->hasFailed() && m_joinAtMs < 0 && m_frame.isNull();
}

bool WndPlayback::needsClockRepaint() const
{
    return m_open && !m_paused && (!m_video || m_joinAtMs >= 0);
}

void WndPlayback::framePainted()
{
    if (!m_frame.isNull() && m_frame.cacheKey() != m_paintedKey) {
        m_paintedKey = m_frame.cacheKey();
        ++m_framesShown;
    }
}

qint64 WndPlayback::positionMs() const
{
    if (!m_open)
        return m_posMs;
    if (m_hidden && !m_paused && m_anchor.clockNs >= 0)
        return anchoredMs();
    if (m_video && !m_hidden) {
        const bool joining = m_joinAtMs >= 0;
        if (!joining && !m_frame.isNull())
            return m_frameMs;
        if (m_paused || m_anchor.clockNs < 0)
            return m_posMs;
        // Waiting in step for its next recording: the clock runs with the others.
        return anchoredMs();
    }
    if (m_paused)
        return m_posMs;
    const double advanced = double(m_clock() - m_clockAt) * rate();
    return m_posMs + qint64(std::floor(advanced));
}

qint64 WndPlayback::anchoredMs() const
{
    const double ns = std::max(0.0, double(VideoPlayer::clockTimeNs() - m_anchor.clockNs)) * rate();
    return m_anchor.wallMs + qint64(std::floor(ns / 1e6));
}

double WndPlayback::rate() const
{
    const double factor = ZEL::playSpeedFactor(m_speed);
    return m_backward ? -factor : factor;
}

PlayItem WndPlayback::itemAfter(const PlayItem &item) const
{
    const std::shared_ptr<RecordSource> source = m_sourceOf();
    if (!source)
        return PlayItem();
    // Backwards from the millisecond before the start: the one holding the start is item.
    return m_backward ? source->previousPlayItem(m_key, item.start.addMSecs(-1)) : source->playItem(m_key, item.stop);
}

void WndPlayback::settle()
{
    m_posMs = positionMs();
    m_clockAt = m_clock();
}

void WndPlayback::playCommand(int command, const Anchor &shared, bool inStep)
{
    // Every command changes when the next recording is due.
    dropNextVideo();
    clearNotice();
    const qint64 now = positionMs();
    settle();
    switch (command) {
    case ZEL::PlayStop:
        stopVideo();
        m_open = false;
        m_paused = false;
        m_backward = false;
        m_posMs = now;
        break;
    case ZEL::PlayPause:
        if (!m_open)
            break;
        m_paused = true;
        if (m_video)
            m_video->pause();
        break;
    case ZEL::PlayForward: {
        const bool turning = m_backward;
        m_backward = false;
        if (m_open && !m_paused && !inStep && !turning)
            break;
        if (inStep) {
            playFrom(shared.wallMs, shared);
            break;
        }
        playAlone(now);
        break;
    }
    case ZEL::PlayNextFrame:
        if (!m_open)
            break;
        m_paused = true;
        if (m_video && !m_hidden) {
            m_video->pause();
            m_video->step();
        } else {
            m_posMs += kFrameMs;
        }
        break;
    default:
        break;
    }
}

void WndPlayback::changeSpeed(int speed, const Anchor &shared, bool inStep)
{
    dropNextVideo();
    clearNotice();
    settle();
    m_speed = speed;
    if (!m_video || !m_open || m_paused)
        return;
    if (inStep) {
        playFrom(shared.wallMs, shared);
        return;
    }
    if (m_hidden) {
        // Alone from here: its clock runs from the settled time.
        m_anchor = Anchor();
        return;
    }
    m_video->play(-1, m_posMs, rate());
}

void WndPlayback::playBackward(const Anchor &shared, bool inStep)
{
    dropNextVideo();
    clearNotice();
    const qint64 now = positionMs();
    settle();
    const std::shared_ptr<RecordSource> source = m_sourceOf();
    const PlayItem item = m_video ? m_video->item()
        : source            ? source->previousPlayItem(m_key, QDateTime::fromMSecsSinceEpoch(now))
                            : PlayItem();
    if (!item.isNull() && !VideoPlayerFactory::playsBackward(item)) {
        m_notice = reverseRefused(item);
        emit changed();
        return;
    }
    const bool turning = !m_backward;
    m_backward = true;
    if (m_open && !m_paused && !inStep && !turning)
        return;
    if (inStep) {
        playFrom(shared.wallMs, shared);
        return;
    }
    playAlone(now);
}

void WndPlayback::playAlone(qint64 now)
{
    qint64 from = now;
    if (from <= 0) {
        from = m_startMs();
        if (from <= 0)
            from = QDateTime::currentMSecsSinceEpoch();
    }
    // A video that is still good goes on in the direction and speed asked; anything else opens anew.
    if (m_video && !m_hidden && m_open && m_joinAtMs < 0 && !m_video->hasEnded() && !m_video->hasFailed()) {
        m_paused = false;
        m_anchor = Anchor();
        m_video->play(-1, from, rate());
        return;
    }
    playFrom(from, Anchor{-1, from});
}

void WndPlayback::playFrom(qint64 wallMs, const Anchor &anchor)
{
    m_posMs = wallMs;
    m_clockAt = m_clock();
    m_open = true;
    m_paused = false;
    m_message.clear();
    clearNotice();
    if (!startVideo(wallMs, anchor))
        stopVideo();
}

bool WndPlayback::startVideo(qint64 wallMs, const Anchor &anchor)
{
    dropNextVideo();
    const std::shared_ptr<RecordSource> source = m_sourceOf();
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(wallMs);
    const PlayItem item =
        source ? (m_backward ? source->previousPlayItem(m_key, at) : source->playItem(m_key, at)) : PlayItem();
    if (item.isNull())
        return false;
    if (m_backward && !VideoPlayerFactory::playsBackward(item)) {
        // Joined in step with windows going backwards: this one can only go forwards.
        m_backward = false;
        m_notice = reverseRefused(item);
    }
    // Backwards from the recording's last millisecond where the time lies after it.
    const qint64 target = m_backward ? std::min(wallMs, item.stop.toMSecsSinceEpoch() - 1)
                                     : std::max(wallMs, item.start.toMSecsSinceEpoch());
    m_anchor = anchor;
    m_joinAtMs = -1;
    if (target != wallMs) {
        if (anchor.clockNs >= 0) {
            // In step: wait for the others to reach the recording.
            m_joinAtMs = target;
        } else {
            // Alone: the gap is skipped.
            m_posMs = target;
            m_anchor.wallMs = target;
        }
    }

    // Hidden, the player starts once the window is shown again.
    if (m_hidden)
        return true;
    openItem(item, target);
    m_video->play(m_anchor.clockNs, m_anchor.clockNs >= 0 ? m_anchor.wallMs : target, rate());
    return true;
}

void WndPlayback::openItem(const PlayItem &item, qint64 target)
{
    const double rate = this->rate();
    const bool sameItem = m_video && !m_video->hasFailed() && m_video->item().kind == item.kind
        && m_video->item().uri == item.uri && m_video->item().start == item.start
        && m_video->item().stop == item.stop;
    if (sameItem) {
        m_video->seekTo(target, rate);
    } else if (m_video && m_video->reopen(item, target)) {
        m_frame = QImage();
    } else {
        m_frame = QImage();
        if (!m_video && m_spareVideo && m_spareVideo->reopen(item, target))
            m_video = std::move(m_spareVideo);
        else
            m_video.reset(VideoPlayerFactory::create(item, target, this));
        m_video->setTargetSize(m_pictureSize);
        connectVideo();
    }
}

QString WndPlayback::reverseRefused(const PlayItem &item)
{
    return item.kind == PlayItem::Replay ? tr("Reverse playback is not offered by this NVR")
                                         : tr("Reverse playback is not offered for this source");
}

void WndPlayback::clearNotice()
{
    m_notice.clear();
    m_backsPending = 0;
}

void WndPlayback::frameBack()
{
    if (!m_open)
        return;
    const int pending = m_backsPending;
    dropNextVideo();
    clearNotice();
    settle();
    m_paused = true;
    if (!m_video || m_hidden) {
        m_posMs -= kFrameMs;
        emit changed();
        return;
    }
    m_video->pause();
    if (!m_video->seeksToAnyFrame()) {
        m_notice = tr("Frame back is not offered for this source");
        emit changed();
        return;
    }
    if (m_video->isSeeking()) {
        // Counted from the frame that seek brings.
        m_backsPending = pending + 1;
        return;
    }
    qint64 startNs;
    if (m_frame.isNull() || m_video->hasFailed() || !m_video->newestFrameStartNs(&startNs))
        return;
    // GStreamer shows the frame whose span holds the time: the last millisecond before this
    // frame's start lies in the one before it.
    const qint64 before = (startNs - 1) / 1000000;
    if (before < m_video->item().start.toMSecsSinceEpoch()) {
        backIntoPreviousRecording();
        return;
    }
    m_anchor = Anchor();
    m_joinAtMs = -1;
    m_video->seekTo(before, ZEL::playSpeedFactor(m_speed));
}

void WndPlayback::backIntoPreviousRecording()
{
    const QDateTime start = m_video->item().start;
    const std::shared_ptr<RecordSource> source = m_sourceOf();
    const PlayItem previous = source ? source->playItem(m_key, start.addMSecs(-1)) : PlayItem();
    if (previous.isNull() || previous.start >= start || previous.stop < start) {
        m_notice = tr("No earlier frame");
        emit changed();
        return;
    }
    const qint64 target = std::min(start.toMSecsSinceEpoch(), previous.stop.toMSecsSinceEpoch()) - 1;
    m_anchor = Anchor();
    m_joinAtMs = -1;
    m_posMs = target;
    openItem(previous, target);
}

void WndPlayback::connectVideo()
{
    VideoPlayer *video = m_video.get();
    connect(video, &VideoPlayer::frameReady, this, &WndPlayback::onVideoFrame);
    connect(video, &VideoPlayer::finished, this, &WndPlayback::onVideoFinished);
    connect(video, &VideoPlayer::failed, this, &WndPlayback::onVideoFailed);
}

void WndPlayback::prepareNextVideo()
{
    const PlayItem &item = m_video->item();
    const qint64 left = m_backward ? m_frameMs - item.start.toMSecsSinceEpoch() : item.stop.toMSecsSinceEpoch() - m_frameMs;
    // About a second of real time ahead, time for the next file to open and decode.
    if (m_nextLookedFor || m_paused || left > qint64(1000 * ZEL::playSpeedFactor(m_speed)))
        return;
    m_nextLookedFor = true;
    const PlayItem next = itemAfter(item);
    // Only a recording that touches this one (or overlaps it) follows without a pause.
    if (next.isNull())
        return;
    if (m_backward ? next.stop < item.start || next.start >= item.start
                   : next.start > item.stop || next.stop <= item.stop)
        return;
    // In step the shared anchor; alone the frame just shown, which is on screen now.
    const Anchor anchor =
        m_anchor.clockNs >= 0 ? m_anchor : Anchor{VideoPlayer::clockTimeNs(), m_frameMs};
    // Backwards from its last millisecond before this one begins.
    const qint64 from = m_backward ? std::min(item.start, next.stop).toMSecsSinceEpoch() - 1
                                   : item.stop.toMSecsSinceEpoch();
    if (m_spareVideo && m_spareVideo->reopen(next, from))
        m_nextVideo = std::move(m_spareVideo);
    else
        m_nextVideo.reset(VideoPlayerFactory::create(next, from, this));
    m_nextVideo->setTargetSize(m_pictureSize);
    m_nextVideo->play(anchor.clockNs, anchor.wallMs, rate());
}

void WndPlayback::dropNextVideo()
{
    keepAsSpare(std::move(m_nextVideo));
    m_nextLookedFor = false;
}

void WndPlayback::keepAsSpare(VideoPtr video)
{
    if (!video || video->hasFailed())
        return;
    video->disconnect(this);
    video->park();
    m_spareVideo = std::move(video);
}

void WndPlayback::stopVideo()
{
    dropNextVideo();
    keepAsSpare(std::move(m_video));
    m_frame = QImage();
    m_joinAtMs = -1;
    m_anchor = Anchor();
}

void WndPlayback::onVideoFrame()
{
    VideoPlayer::Frame frame;
    if (!m_video || !m_video->takeFrame(&frame))
        return;
    if (m_hidden) {
        // A pause lets the frames on their way through; a pipeline that goes on regardless
        // (a pause that came as it was starting to play) is dropped, and a new one opened
        // when the window is shown.
        if (++m_framesWhileHidden > kFramesAfterPause)
            m_video.reset();
        return;
    }
    // A window waiting in step shows nothing before its recording starts.
    if (m_joinAtMs >= 0) {
        if (m_paused || before(positionMs(), m_joinAtMs))
            return;
        m_joinAtMs = -1;
    }
    m_frame = frame.image;
    m_frameMs = frame.wallMs;
    if (!m_paused)
        prepareNextVideo();
    emit changed();
    if (m_paused && m_backsPending > 0 && !m_video->isSeeking()) {
        const int more = m_backsPending - 1;
        m_backsPending = 0;
        frameBack();
        if (m_video && m_video->isSeeking())
            m_backsPending += more;
    }
}

void WndPlayback::onVideoFinished()
{
    // Hidden, the window goes on from its clock's time once it is shown.
    if (!m_video || m_hidden)
        return;
    if (m_nextVideo && !m_nextVideo->hasFailed()) {
        // Its first frame is due now; it may be waiting in its slot already.
        VideoPtr done = std::move(m_video);
        m_video = std::move(m_nextVideo);
        m_nextLookedFor = false;
        keepAsSpare(std::move(done));
        connectVideo();
        onVideoFrame();
        return;
    }
    dropNextVideo();
    // Set where the file ended before its recording did.
    const QString why = m_video->errorString();
    const PlayItem &done = m_video->item();
    const qint64 end = (m_backward ? done.start : done.stop).toMSecsSinceEpoch();
    const PlayItem next = itemAfter(done);
    // A next clip may begin a little before this one ended: it goes on from the end.
    if (next.isNull()
        || (m_backward ? next.start.toMSecsSinceEpoch() >= end : next.stop.toMSecsSinceEpoch() <= end)) {
        // The day's last recording (backwards its first): keep its last frame shown.
        settle();
        m_paused = true;
        m_message = why;
        emit changed();
        return;
    }
    // In step the window keeps its anchor and joins the others at the next recording;
    // alone it skips the gap.
    // Backwards from the millisecond before the start, which the recording before holds.
    const qint64 from = m_backward ? end - 1 : end;
    m_posMs = from;
    startVideo(from, m_anchor);
    emit changed();
}

void WndPlayback::onVideoFailed(const QString &message)
{
    settle();
    stopVideo();
    m_open = false;
    m_paused = false;
    m_message = message;
    emit changed();
}

void WndPlayback::followDay(qint64 firstMs, qint64 lastMs)
{
    if (m_key.isEmpty())
        return;
    const qint64 at = positionMs();
    if (at >= firstMs && at <= lastMs)
        return;
    stopVideo();
    m_open = false;
    m_paused = false;
    m_posMs = firstMs;
    m_clockAt = m_clock();
}
