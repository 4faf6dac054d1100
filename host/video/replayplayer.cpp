#include "replayplayer.h"

#include "gststartup.h"
#include "onvifreplaybranch.h"
#include "onvifrtsp.h"
#include "rtsploginprobe.h"
#include "videolog.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include <gst/gst.h>

namespace {

// A dropped replay is reopened this often, after 250, 500 and 1000 ms.
const int kRetries = 3;
const int kRetryMs = 250;
// Times this close to the recording's stop reach it: the last frame starts a frame before.
const qint64 kEndSlackMs = 1000;
const qint64 kNsPerMs = 1000000;
// In step, a replay is played this long before its first frame is due: time for PLAY to
// answer and its first frames to come.
const qint64 kPlayLeadNs = 500 * kNsPerMs;
// Frames later than this for their time are made good, this often at most per play.
const qint64 kLateNs = 60 * kNsPerMs;
const int kCatchUps = 4;
// A seek to a key frame asks for a time just after it: the recorder goes on from the key
// frame before the time asked for.
const qint64 kKeySlackNs = kNsPerMs;

} // namespace

ReplayPlayer::ReplayPlayer(const PlayItem &item, qint64 wallMs, QObject *parent)
    : PipelinePlayer(item, parent)
    , m_seekWallMs(wallMs)
    , m_playTimer(new QTimer(this))
{
    m_playTimer->setSingleShot(true);
    connect(m_playTimer, SIGNAL(timeout()), this, SLOT(playWhenDue()));
    QString error;
    if (!GstStartup::ensure(&error)) {
        fail(error);
        return;
    }
    if (!build())
        return;
    publish();
    QMetaObject::invokeMethod(
        this, [this] { openReplay(); }, Qt::QueuedConnection);
}

ReplayPlayer::~ReplayPlayer()
{
    stop();
    dropReplay();
}

bool ReplayPlayer::build()
{
    GstElement *convert = buildPipeline(true);
    m_rtspSource = convert ? makeElement("rtspsrc") : nullptr;
    GstElement *decode = m_rtspSource ? makeElement("decodebin") : nullptr;
    if (!decode)
        return false;
    m_branch.reset(new OnvifReplayBranch(m_pipeline, m_rtspSource, decode, m_item, OnvifReplayBranch::Options()));
    linkVideo(decode, convert);
    return true;
}

void ReplayPlayer::dropReplay()
{
    m_gate.cancelWaits();
    dropPipeline();
    m_branch.reset();
    m_rtspSource = nullptr;
    m_opened = false;
}

bool ReplayPlayer::isSettled() const
{
    if (m_phase != Paused && m_phase != Ended && m_phase != Failed)
        return false;
    return !m_frames.hasFresh();
}

void ReplayPlayer::seekTo(qint64 wallMs, double rate)
{
    if (!isActive())
        return;
    m_playTimer->stop();
    m_anchorClockNs = -1;
    m_gate.pace(-1, 0, rate);
    m_seekWallMs = wallMs;
    m_seekRate = rate;
    m_seekStrict = false;
    m_playWanted = false;
    if (isSeeking()) {
        m_seekQueued = true;
        return;
    }
    startSeek();
}

void ReplayPlayer::play(qint64 anchorClockNs, qint64 anchorWallMs, double rate)
{
    if (!isActive() || m_phase == Ended)
        return;
    m_playTimer->stop();
    m_anchorClockNs = anchorClockNs;
    m_anchorWallMs = anchorWallMs;
    m_anchorRate = rate;
    m_catchUps = 0;
    // Alone, forwards the recorder paces the frames; backwards its groups come whole.
    if (anchorClockNs < 0 && rate < 0)
        m_gate.paceFromNextShown(rate);
    else
        m_gate.pace(anchorClockNs, anchorWallMs, rate);
    if (anchorClockNs >= 0) {
        const qint64 from = isSeeking() ? m_seekWallMs : referenceWallMs();
        const qint64 earlyMs = (dueNs(from) - GstStartup::clockTimeNs() - kPlayLeadNs) / kNsPerMs;
        if (earlyMs > 0) {
            // Shown now, its frames would run ahead of the others' for as long.
            m_playTimer->start(int(std::min<qint64>(earlyMs, 24 * 3600 * 1000)));
            return;
        }
    }
    m_playWanted = true;
    if (isSeeking()) {
        if (rate != m_seekRate) {
            m_seekRate = rate;
            m_seekQueued = true;
        }
        m_gate.setBudget(-1);
        return;
    }
    if (m_phase == Playing && rate == m_rate)
        return;
    // Resumed or at a new rate: from just after the frame on screen (before it, backwards).
    const qint64 lastShown = referenceWallMs();
    if (rate < 0) {
        m_seekStrict = m_gate.lastShownMs() >= 0;
        m_seekWallMs = m_seekStrict ? lastShown - 1 : lastShown;
    } else {
        m_seekStrict = lastShown != m_seekWallMs;
        m_seekWallMs = m_seekStrict ? lastShown + 1 : lastShown;
    }
    m_seekRate = rate;
    startSeek();
}

void ReplayPlayer::pause()
{
    m_playTimer->stop();
    m_anchorClockNs = -1;
    m_gate.cancelWaits();
    m_playWanted = false;
    // Frames in flight when the recorder pauses are not shown: the picture stays.
    if (m_phase == Playing) {
        m_gate.setBudget(0);
        setPlaying(false);
        m_phase = Paused;
    } else if (isSeeking()) {
        m_gate.limitSeekToItsFrame();
    }
}

void ReplayPlayer::step()
{
    if (m_phase != Paused)
        return;
    m_playTimer->stop();
    m_anchorClockNs = -1;
    m_gate.pace(-1, 0, m_rate);
    // A live source cannot step: the replay goes on from just after the frame shown,
    // shows one frame and pauses again.
    m_seekWallMs = referenceWallMs() + 1;
    m_seekRate = std::abs(m_rate);
    m_seekStrict = true;
    startSeek();
}

void ReplayPlayer::stop()
{
    // A streaming thread that waits for its frame's time holds up the pipeline's stop.
    m_playTimer->stop();
    m_gate.cancelWaits();
    PipelinePlayer::stop();
}

void ReplayPlayer::playWhenDue()
{
    play(m_anchorClockNs, m_anchorWallMs, m_anchorRate);
}

qint64 ReplayPlayer::dueNs(qint64 wallMs) const
{
    return m_anchorClockNs + qint64(double(wallMs - m_anchorWallMs) * kNsPerMs / m_anchorRate);
}

void ReplayPlayer::catchUp()
{
    // The recorder paces from PLAY, from the key frame before the time asked for: frames that
    // came late stay late, by as much as the replay's start came after its first key frame's
    // time. The replay goes on from the first key frame due after that start time from now,
    // and a margin, which grows with each try; the recorder sends that key frame at once and
    // the frames then wait for their time. Until two key frames are known, where the
    // recorder would go on from is not.
    if (m_rate < 0)
        return;
    const qint64 lateNs = m_gate.lateNs();
    const OnvifReplayBranch::KeyFrames keys = m_branch ? m_branch->keyFrames() : OnvifReplayBranch::KeyFrames();
    if (lateNs <= kLateNs || keys.firstNs < 0 || keys.intervalNs <= 0)
        return;
    const qint64 nowNs = GstStartup::clockTimeNs();
    const qint64 startNs =
        std::max<qint64>(0, lateNs + dueNs(OnvifRtsp::wallMs(keys.firstNs, m_item.clockOffsetMs)) - m_seekSentNs);
    const qint64 marginNs = kPlayLeadNs << m_catchUps;
    const qint64 goalMs = m_anchorWallMs
        + qint64(double(nowNs + startNs + marginNs - m_anchorClockNs) * m_anchorRate / kNsPerMs);
    const qint64 goalNs = OnvifRtsp::rangeNs(goalMs, m_item.clockOffsetMs);
    const qint64 intervals = (goalNs - keys.newestNs + keys.intervalNs - 1) / keys.intervalNs;
    const qint64 keyNs = keys.newestNs + std::max<qint64>(intervals, 0) * keys.intervalNs;
    const qint64 keyMs = OnvifRtsp::wallMs(keyNs, m_item.clockOffsetMs);
    if (keyMs >= m_item.stop.toMSecsSinceEpoch() - kEndSlackMs)
        return;
    ++m_catchUps;
    qCDebug(lcVideo, "Video %s: frames %lld ms late, a start takes %lld ms: on from the key frame of %s",
            qPrintable(sourceName()), lateNs / kNsPerMs, startNs / kNsPerMs,
            qPrintable(QDateTime::fromMSecsSinceEpoch(keyMs).toString(Qt::ISODateWithMs)));
    m_seekWallMs = keyMs;
    m_seekRangeNs = keyNs + kKeySlackNs;
    m_seekRate = m_rate;
    m_seekStrict = false;
    m_playWanted = true;
    startSeek();
}

qint64 ReplayPlayer::referenceWallMs() const
{
    const qint64 lastShown = m_gate.lastShownMs();
    return lastShown >= 0 ? lastShown : m_seekWallMs;
}

void ReplayPlayer::openReplay()
{
    if (!isActive() || !m_pipeline)
        return;
    m_connectionLost = false;
    if (m_item.user.isEmpty()) {
        startSeek();
        return;
    }
    // Each opening answers a challenge of its own: a recorder's nonce may be bound to the
    // connection that first used it.
    delete m_probe;
    m_probe = new RtspLoginProbe(QUrl(m_item.uri), this);
    connect(m_probe, SIGNAL(finished()), this, SLOT(loginProbed()));
    m_probe->start();
}

void ReplayPlayer::loginProbed()
{
    RtspLoginProbe *probe = m_probe;
    m_probe = nullptr;
    if (!probe)
        return;
    probe->deleteLater();
    if (!isActive() || !m_pipeline)
        return;
    switch (probe->outcome()) {
    case RtspLoginProbe::Digest:
        m_branch->setDigest(m_item, probe->realm(), probe->nonce(), probe->opaque());
        break;
    case RtspLoginProbe::BasicOnly:
        refuseLogin(QCoreApplication::translate(
            "VideoPipeline", "NVR %1 asks for a Basic login, which plain RTSP would carry readable; it is refused."));
        return;
    case RtspLoginProbe::Unknown:
        refuseLogin(QCoreApplication::translate("VideoPipeline",
                                                "NVR %1 asks for a login of a kind the replay does not answer."));
        return;
    case RtspLoginProbe::Failed: {
        const QString why = probe->errorString();
        if (!reopen(why))
            failReplay(QCoreApplication::translate("VideoPipeline", "NVR %1: %2").arg(nvrName(), why));
        return;
    }
    default:
        break;
    }
    startSeek();
}

void ReplayPlayer::startSeek()
{
    m_seekQueued = false;
    m_phase = Seeking;
    m_rate = m_seekRate;
    const bool backward = m_rate < 0;
    m_gate.setBudget(m_playWanted ? -1 : 1);
    m_gate.showFrom(m_seekWallMs, !m_seekStrict, backward);
    const qint64 atNs = m_seekRangeNs >= 0 ? m_seekRangeNs : OnvifRtsp::rangeNs(m_seekWallMs, m_item.clockOffsetMs);
    m_seekRangeNs = -1;
    m_seekSentNs = GstStartup::clockTimeNs();
    const qint64 startNs = OnvifRtsp::rangeNs(m_item.start.toMSecsSinceEpoch(), m_item.clockOffsetMs);
    const qint64 stopNs = OnvifRtsp::rangeNs(m_item.stop.toMSecsSinceEpoch(), m_item.clockOffsetMs);
    int flags = GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE;
    // Above 2x the recorder sends key frames only ("Frames: intra"). Backwards rtspsrc sends
    // the rate as Scale only in a trick mode; otherwise it would ask for Scale -1 at any speed.
    if (std::abs(m_rate) > 2.0)
        flags |= GST_SEEK_FLAG_TRICKMODE | GST_SEEK_FLAG_TRICKMODE_KEY_UNITS;
    else if (backward)
        flags |= GST_SEEK_FLAG_TRICKMODE;
    // Before the first PLAY rtspsrc keeps the seek for it; later it seeks only while
    // playing (PAUSE, then PLAY with the new range).
    const bool opened = m_opened;
    if (opened) {
        m_gate.awaitFlush();
        setPlaying(true);
    }
    // Backwards the range runs from the time asked for (the seek's stop) down to the
    // recording's start: "Range: clock=<time>-<start>" with a negative Scale.
    if (!gst_element_send_event(m_rtspSource,
                                gst_event_new_seek(m_rate, GST_FORMAT_TIME, GstSeekFlags(flags), GST_SEEK_TYPE_SET,
                                                   backward ? startNs : atNs, GST_SEEK_TYPE_SET,
                                                   backward ? atNs + kKeySlackNs : stopNs)))
        warnOnce(sourceName(), QCoreApplication::translate("VideoPipeline", "The replay cannot seek."));
    if (!opened)
        setPlaying(true);
}

void ReplayPlayer::seekDone()
{
    if (m_seekQueued) {
        startSeek();
        return;
    }
    m_phase = Paused;
    if (m_playWanted) {
        // Live: no base time to set; the recorder sends at the rate asked for.
        m_playWanted = false;
        m_gate.setBudget(-1);
        m_phase = Playing;
    } else {
        // The frame asked for is shown; the recorder pauses until the next command.
        setPlaying(false);
    }
}

void ReplayPlayer::refuseLogin(const QString &why)
{
    const QString message = why.arg(nvrName());
    qCWarning(lcVideo, "Video %s: %s", qPrintable(sourceName()), qPrintable(message));
    failReplay(message);
}

void ReplayPlayer::failReplay(const QString &message)
{
    m_playTimer->stop();
    m_gate.cancelWaits();
    fail(message);
}

void ReplayPlayer::setPlaying(bool playing)
{
    m_opened = true;
    gst_element_set_state(m_pipeline, playing ? GST_STATE_PLAYING : GST_STATE_PAUSED);
}

bool ReplayPlayer::reopen(const QString &why)
{
    // A first connection that fails is tried again like a dropped replay: from the time
    // asked for, or else from just after the frame last shown (before it, backwards).
    if (m_retries >= kRetries || m_phase == Ended)
        return false;
    const qint64 lastShown = m_gate.lastShownMs();
    const int delay = kRetryMs << m_retries;
    ++m_retries;
    qCWarning(lcVideo, "Video %s: %s; reopening (%d of %d)", qPrintable(sourceName()), qPrintable(why),
              m_retries, kRetries);
    m_playWanted = m_playWanted || m_phase == Playing;
    if (!isSeeking() && lastShown >= 0) {
        m_seekWallMs = lastShown + (m_rate < 0 ? -1 : 1);
        m_seekRate = m_rate;
        m_seekStrict = true;
    }
    m_phase = Seeking;
    dropReplay();
    QTimer::singleShot(delay, this, [this] { retry(); });
    return true;
}

void ReplayPlayer::retry()
{
    if (!isActive())
        return;
    m_frames.clear();
    const QSize size = m_targetSize;
    m_targetSize = QSize();
    if (!build())
        return;
    setTargetSize(size);
    publish();
    m_gate.pace(m_anchorClockNs, m_anchorWallMs, m_anchorRate);
    openReplay();
}

void ReplayPlayer::store(GstSample *sample)
{
    if (!sample)
        return;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    const qint64 ntpNs = buffer ? OnvifReplayBranch::frameNtpNs(buffer) : -1;
    qint64 wallMs = -1;
    if (ntpNs >= 0) {
        m_frames.countDecoded();
        if (m_gate.admits())
            wallMs = OnvifRtsp::wallMs(ntpNs, m_item.clockOffsetMs);
    }
    QImage image;
    const bool mapped = wallMs >= 0 && imageOf(sample, &image);
    gst_sample_unref(sample);
    if (mapped && m_gate.offer(std::move(image), wallMs))
        wake();
}

void ReplayPlayer::flushed()
{
    m_gate.flushed();
}

void ReplayPlayer::onError(const QString &text)
{
    if (m_errorFinal || !reopen(text))
        failReplay(QCoreApplication::translate("VideoPipeline", "NVR %1: %2").arg(nvrName(), text));
}

void ReplayPlayer::onResourceWarning()
{
    // rtspsrc reports a connection the recorder closed as a warning, then ends the stream.
    m_connectionLost = true;
}

void ReplayPlayer::onEos()
{
    if (m_connectionLost) {
        if (!reopen(QCoreApplication::translate("VideoPipeline", "the connection was closed")))
            failReplay(QCoreApplication::translate("VideoPipeline", "NVR %1: the connection was closed.").arg(nvrName()));
        return;
    }
    if (m_phase != Playing && m_phase != Paused && m_phase != Seeking)
        return;
    // The recording ends where the recorder says so; an end short of that is a replay
    // dropped, whatever the range the recorder answered PLAY with.
    const bool backward = m_rate < 0;
    const qint64 boundNs = backward
        ? OnvifRtsp::rangeNs(m_item.start.toMSecsSinceEpoch() + kEndSlackMs, m_item.clockOffsetMs)
        : OnvifRtsp::rangeNs(m_item.stop.toMSecsSinceEpoch() - kEndSlackMs, m_item.clockOffsetMs);
    if (!m_branch || !m_branch->recorderEnded(boundNs, backward)) {
        if (!reopen(QCoreApplication::translate("VideoPipeline", "the replay ended before the recording")))
            failReplay(QCoreApplication::translate("VideoPipeline", "NVR %1: the replay ended before the recording.").arg(nvrName()));
        return;
    }
    m_phase = Ended;
    emit finished();
}

void ReplayPlayer::onFrames()
{
    // The first frame after the flush is the one the seek asked for; after a reopening it
    // shows the replay works again.
    qint64 wallNs;
    if (m_phase == Seeking && m_frames.newest(&wallNs)) {
        m_retries = 0;
        seekDone();
    } else if (m_phase == Playing && m_anchorClockNs >= 0 && m_catchUps < kCatchUps && m_gate.lastShownMs() >= 0) {
        catchUp();
    }
}

QString ReplayPlayer::nvrName() const
{
    const QUrl url(m_item.uri);
    return QStringLiteral("%1:%2").arg(url.host()).arg(url.port(554));
}

QString ReplayPlayer::sourceName() const
{
    return QUrl(m_item.uri).toDisplayString(QUrl::RemoveUserInfo);
}
