#include "fileplayer.h"

#include "gststartup.h"

#include <QCoreApplication>

#include <gst/gst.h>

#include <algorithm>
#include <cmath>

namespace {

// Generated pictures: big enough to look like video, small enough for 16 windows.
const int kGeneratedWidth = 480;
const int kGeneratedHeight = 270;
const int kGeneratedFps = 25;
const qint64 kNsPerMs = 1000000;

// One background colour per generated pattern (ARGB), so that channels look different.
const guint kBackgrounds[] = {0xff1f3b66, 0xff66202f, 0xff1f5c37, 0xff665420,
                              0xff3d2166, 0xff1f5f60, 0xff4d4d4d, 0xff66401f};

} // namespace

FilePlayer::FilePlayer(const PlayItem &item, qint64 wallMs, QObject *parent)
    : PipelinePlayer(item, parent)
    , m_startMs(item.start.toMSecsSinceEpoch())
    , m_seekWallMs(wallMs)
{
    QString error;
    if (!GstStartup::ensure(&error)) {
        fail(error);
        return;
    }
    if (!build())
        return;
    publish();
    if (gst_element_set_state(m_pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE && m_phase != Failed)
        fail(QCoreApplication::translate("VideoPipeline", "The video could not be started."));
}

FilePlayer::~FilePlayer()
{
    stop();
    dropPipeline();
}

bool FilePlayer::build()
{
    GstElement *convert = buildPipeline(false);
    if (!convert)
        return false;
    if (m_item.kind == PlayItem::Generated)
        return buildGenerated(convert);
    GstElement *decode = makeElement("uridecodebin");
    if (!decode)
        return false;
    g_object_set(decode, "uri", m_item.uri.toUtf8().constData(), nullptr);
    linkVideo(decode, convert);
    return true;
}

bool FilePlayer::buildGenerated(GstElement *convert)
{
    GstElement *source = makeElement("videotestsrc");
    GstElement *rawCaps = source ? makeElement("capsfilter") : nullptr;
    GstElement *overlay = rawCaps ? makeElement("timeoverlay") : nullptr;
    if (!overlay)
        return false;
    const int pattern = qBound(0, m_item.pattern, int(std::size(kBackgrounds)) - 1);
    gst_util_set_object_arg(G_OBJECT(source), "pattern", "ball");
    g_object_set(source, "background-color", kBackgrounds[pattern], "foreground-color", guint(0xffe8e8e8),
                 nullptr);
    GstCaps *caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, kGeneratedWidth, "height",
                                        G_TYPE_INT, kGeneratedHeight, "framerate", GST_TYPE_FRACTION,
                                        kGeneratedFps, 1, nullptr);
    g_object_set(rawCaps, "caps", caps, nullptr);
    gst_caps_unref(caps);
    // The recording's own wall-clock time, burnt into the picture.
    GDateTime *epoch = g_date_time_new_from_unix_local(m_startMs / 1000);
    gst_util_set_object_arg(G_OBJECT(overlay), "time-mode", "stream-time");
    gst_util_set_object_arg(G_OBJECT(overlay), "halignment", "center");
    gst_util_set_object_arg(G_OBJECT(overlay), "valignment", "center");
    g_object_set(overlay, "show-times-as-dates", TRUE, "datetime-epoch", epoch, "datetime-format",
                 "%Y-%m-%d %H:%M:%S", "font-desc", "Sans Bold 18", nullptr);
    g_date_time_unref(epoch);
    gst_element_link_many(source, rawCaps, overlay, convert, nullptr);
    return true;
}

bool FilePlayer::isSettled() const
{
    if (m_phase != Paused && m_phase != Ended && m_phase != Failed)
        return false;
    return !m_settling && !m_frames.hasFresh();
}

qint64 FilePlayer::durationNs() const
{
    return (m_item.stop.toMSecsSinceEpoch() - m_startMs) * kNsPerMs;
}

void FilePlayer::seekTo(qint64 wallMs, double rate)
{
    if (!isActive())
        return;
    m_seekWallMs = wallMs;
    m_seekRate = rate;
    m_playWanted = false;
    if (isSeeking()) {
        m_seekQueued = true;
        return;
    }
    startSeek();
}

void FilePlayer::startSeek()
{
    m_seekQueued = false;
    m_settling = false;
    if (m_phase == Playing)
        gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    m_phase = Seeking;
    const qint64 duration = durationNs();
    const qint64 position =
        qBound<qint64>(0, (m_seekWallMs - m_startMs) * kNsPerMs, std::max<qint64>(0, duration - kNsPerMs));
    int flags = GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE;
    // Fast playback of coded video shows key frames only; decoding every frame at 4x and
    // more costs too much with many windows.
    if (m_seekRate > 2.0 && m_item.kind == PlayItem::Uri)
        flags |= GST_SEEK_FLAG_TRICKMODE | GST_SEEK_FLAG_TRICKMODE_KEY_UNITS;
    m_rate = m_seekRate;
    if (!gst_element_seek(m_pipeline, m_seekRate, GST_FORMAT_TIME, GstSeekFlags(flags), GST_SEEK_TYPE_SET,
                          position, GST_SEEK_TYPE_SET, duration)) {
        // Not seekable: play on from where the stream is.
        warnOnce(m_item.uri, QCoreApplication::translate("VideoPipeline", "The video cannot seek."));
        seekDone();
    }
}

void FilePlayer::seekDone()
{
    if (m_seekQueued) {
        startSeek();
        return;
    }
    m_phase = Paused;
    if (m_playWanted)
        startPlaying();
}

void FilePlayer::play(qint64 anchorClockNs, qint64 anchorWallMs, double rate)
{
    if (!isActive() || m_phase == Ended)
        return;
    m_anchorClockNs = anchorClockNs;
    m_anchorWallMs = anchorWallMs;
    if (isSeeking()) {
        if (rate != m_seekRate) {
            m_seekRate = rate;
            m_seekQueued = true;
        }
        m_playWanted = true;
        return;
    }
    if (rate != m_rate) {
        // A new rate needs a segment of its own, from the frame the pipeline is at.
        m_seekWallMs = referenceWallMs();
        m_seekRate = rate;
        startSeek();
    }
    m_playWanted = true;
    if (!isSeeking())
        startPlaying();
}

qint64 FilePlayer::referenceWallMs() const
{
    qint64 wallNs;
    return m_frames.newest(&wallNs) ? wallNs / kNsPerMs : m_seekWallMs;
}

void FilePlayer::startPlaying()
{
    qint64 refWallNs;
    qint64 refRunningNs;
    if (!m_frames.newest(&refWallNs, &refRunningNs) || refRunningNs < 0)
        return; // no frame yet; started once the seek's frame is there
    m_playWanted = false;
    if (m_phase == Playing)
        gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    // The reference frame goes on screen at its distance from the anchor, divided by rate;
    // without an anchor, now.
    qint64 base = clockTimeNs() - refRunningNs;
    if (m_anchorClockNs >= 0) {
        const double fromAnchorNs = double(refWallNs - m_anchorWallMs * kNsPerMs) / m_rate;
        base = m_anchorClockNs + qint64(std::llround(fromAnchorNs)) - refRunningNs;
    }
    gst_element_set_base_time(m_pipeline, GstClockTime(std::max<qint64>(0, base)));
    gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    m_phase = Playing;
}

void FilePlayer::pause()
{
    m_playWanted = false;
    if (m_phase != Playing)
        return;
    gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    m_phase = Paused;
    m_settling = true;
}

void FilePlayer::step()
{
    if (m_phase != Paused)
        return;
    if (gst_element_send_event(m_pipeline, gst_event_new_step(GST_FORMAT_BUFFERS, 1, 1.0, TRUE, FALSE)))
        m_settling = true;
}

void FilePlayer::store(GstSample *sample)
{
    if (!sample)
        return;
    QImage image;
    const bool mapped = imageOf(sample, &image);
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    const GstSegment *segment = gst_sample_get_segment(sample);
    guint64 stream = GST_CLOCK_TIME_NONE;
    guint64 running = GST_CLOCK_TIME_NONE;
    if (mapped) {
        const GstClockTime pts = GST_BUFFER_PTS(buffer);
        stream = gst_segment_to_stream_time(segment, GST_FORMAT_TIME, pts);
        running = gst_segment_to_running_time(segment, GST_FORMAT_TIME, pts);
    }
    gst_sample_unref(sample);
    if (!GST_CLOCK_TIME_IS_VALID(stream) || !GST_CLOCK_TIME_IS_VALID(running))
        return;
    m_frames.countDecoded();
    m_frames.put(std::move(image), m_startMs * kNsPerMs + qint64(stream), qint64(running));
    wake();
}

void FilePlayer::flushed()
{
    m_frames.clear();
}

void FilePlayer::onError(const QString &text)
{
    fail(text);
}

void FilePlayer::onEos()
{
    if (m_phase == Playing || m_phase == Paused) {
        m_phase = Ended;
        emit finished();
    }
}

void FilePlayer::onAsyncDone()
{
    // A pause or step has its frame; after the first preroll the pipeline can seek.
    m_settling = false;
    if (m_phase == Opening)
        startSeek();
}

void FilePlayer::onFrames()
{
    // The first frame after the flush is the one the seek asked for.
    qint64 wallNs;
    if (m_phase == Seeking && m_frames.newest(&wallNs))
        seekDone();
}
