#include "fileplayer.h"

#include "generatedpicture.h"
#include "gststartup.h"
#include "pipelinereaper.h"

#include <QCoreApplication>
#include <QDateTime>

#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace {

const qint64 kNsPerMs = 1000000;
// Enough for 1080p at 2x.
const int kDecoderThreads = 4;

QString timeText(qint64 wallMs)
{
    return QDateTime::fromMSecsSinceEpoch(wallMs).toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

// What the GUI thread, the streaming threads and the reaper's lane share about the clip
// the pipeline streams. Clips are numbered: frames and messages of an older one than the
// GUI thread plays are dropped.
struct FilePlayer::Stream
{
    std::mutex mutex; // guards the members below
    quint64 wanted = 1;  // the clip the GUI thread plays
    quint64 running = 1; // the clip the pipeline streams
    qint64 startNs = 0;  // wall time of the running clip's start
    qint64 newestStartNs = 0; // wall time the newest frame's span begins at
    GstElement *decode = nullptr;
    GstElement *convert = nullptr;
    int lane = 0;
    // The seek to the first frame, sent as soon as the file's video is linked.
    bool seekPending = false;
    double rate = 1.0;
    int flags = 0;
    qint64 segmentStart = 0;
    qint64 segmentStop = 0;
    // Frames decoded before that seek's flush go nowhere: the pipeline prerolls once.
    std::atomic<bool> dropping{false};
    // Since the last flush: a frame went on, or the stream ended without one (the seek
    // asked for a time past the file's end).
    std::atomic<bool> framed{false};
    std::atomic<bool> endedUnframed{false};

    static Stream *of(gpointer held) { return static_cast<std::shared_ptr<Stream> *>(held)->get(); }
    static void release(gpointer held) { delete static_cast<std::shared_ptr<Stream> *>(held); }

    static void padAdded(GstElement *decode, GstPad *pad, gpointer held)
    {
        Stream *stream = of(held);
        GstElement *convert;
        int lane;
        {
            std::lock_guard<std::mutex> lock(stream->mutex);
            convert = stream->convert;
            lane = stream->lane;
            if (!stream->seekPending) {
                linkIfVideo(pad, convert);
                return;
            }
        }
        if (!linkIfVideo(pad, convert))
            return;
        // Seeks run on the lane: this streaming thread must not wait for its own flush.
        GstObject *pipeline = gst_object_get_parent(GST_OBJECT(decode));
        if (!pipeline)
            return;
        std::shared_ptr<Stream> shared = *static_cast<std::shared_ptr<Stream> *>(held);
        PipelineReaper::run(lane, [pipeline, shared] {
            firstSeek(GST_ELEMENT(pipeline), shared.get());
            gst_object_unref(pipeline);
        });
    }

    // A decoder thread per core in every window would be hundreds of threads, each with
    // buffers of its own that the allocator keeps when they go.
    static void elementAdded(GstBin *, GstBin *, GstElement *element, gpointer)
    {
        GstElementFactory *factory = gst_element_get_factory(element);
        if (factory && g_str_has_prefix(GST_OBJECT_NAME(factory), "avdec_")
            && g_object_class_find_property(G_OBJECT_GET_CLASS(element), "max-threads"))
            g_object_set(element, "max-threads", kDecoderThreads, nullptr);
    }

    static void firstSeek(GstElement *pipeline, Stream *stream)
    {
        double rate;
        int flags;
        qint64 start;
        qint64 stop;
        {
            std::lock_guard<std::mutex> lock(stream->mutex);
            if (!stream->seekPending)
                return;
            stream->seekPending = false;
            rate = stream->rate;
            flags = stream->flags;
            start = stream->segmentStart;
            stop = stream->segmentStop;
        }
        // Not seekable: it prerolls where the stream is.
        if (!gst_element_seek(pipeline, rate, GST_FORMAT_TIME, GstSeekFlags(flags), GST_SEEK_TYPE_SET, start,
                              GST_SEEK_TYPE_SET, stop))
            stream->dropping = false;
    }

    static GstPadProbeReturn dropEarly(GstPad *, GstPadProbeInfo *info, gpointer held)
    {
        Stream *stream = of(held);
        if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
            if (stream->dropping)
                return GST_PAD_PROBE_DROP;
            stream->framed = true;
            return GST_PAD_PROBE_OK;
        }
        const GstEventType type = GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info));
        if (type == GST_EVENT_FLUSH_STOP) {
            stream->dropping = false;
            stream->framed = false;
            stream->endedUnframed = false;
        } else if (type == GST_EVENT_EOS && !stream->framed) {
            stream->endedUnframed = true;
        }
        return GST_PAD_PROBE_OK;
    }

    // The lane: the pipeline leaves the old clip (joining its streaming threads there) and
    // prerolls the new one at its first frame.
    static void restart(GstElement *pipeline, Stream *stream, quint64 clip, const QByteArray &uri, qint64 startNs)
    {
        {
            std::lock_guard<std::mutex> lock(stream->mutex);
            if (stream->wanted != clip)
                return; // a newer clip is queued behind
        }
        gst_element_set_state(pipeline, GST_STATE_READY);
        // The old clip's messages still queued are of no use to the new one.
        GstBus *bus = gst_element_get_bus(pipeline);
        gst_bus_set_flushing(bus, TRUE);
        gst_bus_set_flushing(bus, FALSE);
        gst_object_unref(bus);
        {
            std::lock_guard<std::mutex> lock(stream->mutex);
            if (stream->wanted != clip)
                return;
            stream->running = clip;
            stream->startNs = startNs;
            stream->seekPending = true;
        }
        stream->dropping = true;
        stream->framed = false;
        stream->endedUnframed = false;
        g_object_set(stream->decode, "uri", uri.constData(), nullptr);
        gst_element_set_state(pipeline, GST_STATE_PAUSED);
    }
};

FilePlayer::FilePlayer(const PlayItem &item, qint64 wallMs, QObject *parent)
    : PipelinePlayer(item, parent)
    , m_stream(std::make_shared<Stream>())
    , m_lane(PipelineReaper::lane())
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
    {
        std::lock_guard<std::mutex> lock(m_stream->mutex);
        m_stream->lane = m_lane;
        m_stream->startNs = m_startMs * kNsPerMs;
    }
    if (m_item.kind == PlayItem::Uri) {
        aimFirstFrame();
        std::lock_guard<std::mutex> lock(m_stream->mutex);
        m_stream->seekPending = true;
        m_stream->dropping = true;
    }
    publish();
    if (gst_element_set_state(m_pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE && m_phase != Failed)
        fail(QCoreApplication::translate("VideoPipeline", "The video could not be started."));
}

FilePlayer::~FilePlayer()
{
    stop();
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
    {
        std::lock_guard<std::mutex> lock(m_stream->mutex);
        m_stream->decode = decode;
        m_stream->convert = convert;
    }
    g_signal_connect_data(decode, "pad-added", G_CALLBACK(Stream::padAdded), new std::shared_ptr<Stream>(m_stream),
                          GClosureNotify(+[](gpointer held, GClosure *) { Stream::release(held); }),
                          GConnectFlags(0));
    g_signal_connect(decode, "deep-element-added", G_CALLBACK(Stream::elementAdded), nullptr);
    GstPad *sinkPad = gst_element_get_static_pad(convert, "sink");
    gst_pad_add_probe(sinkPad,
                      GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_FLUSH
                                      | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      Stream::dropEarly, new std::shared_ptr<Stream>(m_stream), Stream::release);
    gst_object_unref(sinkPad);
    return true;
}
bool FilePlayer::buildGenerated(GstElement *convert)
{
    // The same picture an export of the recording encodes.
    GstElement *picture = GeneratedPicture::add(m_pipeline, m_item.pattern, m_startMs, -1);
    if (!picture || !gst_element_link(picture, convert)) {
        fail(QCoreApplication::translate("VideoPipeline", "The generated picture cannot be made: GStreamer's videotestsrc or timeoverlay is missing (packages gstreamer1.0-plugins-base, gstreamer1.0-x)."));
        return false;
    }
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

int FilePlayer::seekFlags() const
{
    int flags = GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE;
    // Fast playback of coded video shows key frames only; decoding every frame at 4x and
    // more costs too much with many windows.
    if (std::abs(m_seekRate) > 2.0 && m_item.kind == PlayItem::Uri)
        flags |= GST_SEEK_FLAG_TRICKMODE | GST_SEEK_FLAG_TRICKMODE_KEY_UNITS;
    return flags;
}

bool FilePlayer::isCurrent() const
{
    std::lock_guard<std::mutex> lock(m_stream->mutex);
    return m_stream->running == m_stream->wanted;
}

void FilePlayer::seekSegment(qint64 *start, qint64 *stop) const
{
    const qint64 duration = durationNs();
    const qint64 position =
        qBound<qint64>(0, (m_seekWallMs - m_startMs) * kNsPerMs, std::max<qint64>(0, duration - kNsPerMs));
    if (m_seekRate >= 0) {
        *start = position;
        *stop = duration;
        return;
    }
    // Backwards the segment ends at the time: the frame that holds it is the last one in
    // the segment, played first.
    *start = 0;
    *stop = position + 1;
}

void FilePlayer::aimFirstFrame()
{
    m_rate = m_seekRate;
    qint64 start;
    qint64 stop;
    seekSegment(&start, &stop);
    std::lock_guard<std::mutex> lock(m_stream->mutex);
    m_stream->rate = m_seekRate;
    m_stream->flags = seekFlags();
    m_stream->segmentStart = start;
    m_stream->segmentStop = stop;
}

bool FilePlayer::reopen(const PlayItem &item, qint64 wallMs)
{
    if (item.kind != PlayItem::Uri || m_item.kind != PlayItem::Uri || !m_pipeline || m_phase == Failed)
        return false;
    m_item = item;
    m_startMs = item.start.toMSecsSinceEpoch();
    m_seekWallMs = wallMs;
    m_phase = Opening;
    m_error.clear();
    m_seekQueued = false;
    m_settling = false;
    m_stepped = false;
    m_stepAfterSeek = false;
    m_playWanted = false;
    aimFirstFrame();
    quint64 clip;
    {
        std::lock_guard<std::mutex> lock(m_stream->mutex);
        clip = ++m_stream->wanted;
    }
    // After the new number: whatever the old clip hands over from now on is dropped.
    m_frames.clear();
    gst_object_ref(m_pipeline);
    GstElement *pipeline = m_pipeline;
    std::shared_ptr<Stream> stream = m_stream;
    const QByteArray uri = item.uri.toUtf8();
    const qint64 startNs = m_startMs * kNsPerMs;
    PipelineReaper::run(m_lane, [pipeline, stream, clip, uri, startNs] {
        Stream::restart(pipeline, stream.get(), clip, uri, startNs);
        gst_object_unref(pipeline);
    });
    blockSignals(false);
    return true;
}

void FilePlayer::park()
{
    if (m_item.kind != PlayItem::Uri || !m_pipeline || m_phase == Failed) {
        stop();
        return;
    }
    blockSignals(true);
    m_phase = Stopped;
    quint64 clip;
    {
        std::lock_guard<std::mutex> lock(m_stream->mutex);
        clip = ++m_stream->wanted;
    }
    m_frames.clear();
    gst_object_ref(m_pipeline);
    GstElement *pipeline = m_pipeline;
    std::shared_ptr<Stream> stream = m_stream;
    PipelineReaper::run(m_lane, [pipeline, stream, clip] {
        bool idle;
        {
            std::lock_guard<std::mutex> lock(stream->mutex);
            idle = stream->wanted == clip;
        }
        if (idle)
            gst_element_set_state(pipeline, GST_STATE_READY);
        gst_object_unref(pipeline);
    });
}

void FilePlayer::stop()
{
    blockSignals(true);
    retirePipeline(m_lane);
    if (m_phase != Failed)
        m_phase = Stopped;
}

void FilePlayer::seekTo(qint64 wallMs, double rate)
{
    if (!isActive())
        return;
    m_seekWallMs = wallMs;
    m_seekRate = rate;
    m_playWanted = false;
    m_stepAfterSeek = false;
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
    m_stepped = false;
    if (m_phase == Playing)
        gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    m_phase = Seeking;
    qint64 start;
    qint64 stop;
    seekSegment(&start, &stop);
    m_rate = m_seekRate;
    if (!gst_element_seek(m_pipeline, m_seekRate, GST_FORMAT_TIME, GstSeekFlags(seekFlags()), GST_SEEK_TYPE_SET,
                          start, GST_SEEK_TYPE_SET, stop)) {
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
    if (m_stepAfterSeek) {
        m_stepAfterSeek = false;
        step();
    } else if (m_playWanted) {
        startPlaying();
    }
}

void FilePlayer::play(qint64 anchorClockNs, qint64 anchorWallMs, double rate)
{
    if (!isActive() || m_phase == Ended)
        return;
    m_anchorClockNs = anchorClockNs;
    m_anchorWallMs = anchorWallMs;
    m_stepAfterSeek = false;
    if (isSeeking()) {
        if (rate != m_seekRate) {
            m_seekRate = rate;
            m_seekQueued = true;
        }
        m_playWanted = true;
        return;
    }
    if (rate != m_rate || m_stepped) {
        // A new rate needs a segment of its own, and steps leave the sink's running time
        // apart from the frames': both go on from the frame the pipeline is at.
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
    // Asynchronous only where the sink must preroll anew; else no message follows.
    m_settling = gst_element_set_state(m_pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_ASYNC;
    m_phase = Paused;
}

void FilePlayer::step()
{
    if (m_phase != Paused)
        return;
    if (m_rate < 0) {
        // A step goes the segment's way: forwards from the frame on screen first.
        m_seekWallMs = referenceWallMs();
        m_seekRate = -m_rate;
        startSeek();
        m_stepAfterSeek = true;
        return;
    }
    if (gst_element_send_event(m_pipeline, gst_event_new_step(GST_FORMAT_BUFFERS, 1, 1.0, TRUE, FALSE))) {
        m_settling = true;
        m_stepped = true;
    }
}

bool FilePlayer::seeksToAnyFrame() const
{
    return m_item.kind == PlayItem::Uri;
}

bool FilePlayer::newestFrameStartNs(qint64 *wallNs) const
{
    if (!seeksToAnyFrame())
        return false;
    std::lock_guard<std::mutex> lock(m_stream->mutex);
    if (!m_frames.newest(wallNs))
        return false;
    *wallNs = m_stream->newestStartNs;
    return true;
}

namespace {

// How far the buffer's frame began before its time: an accurate seek's first frame is cut
// to the seek's time, its end kept, so its start lies a whole frame before that end.
qint64 cutOffNs(GstSample *sample, GstBuffer *buffer)
{
    const GstClockTime duration = GST_BUFFER_DURATION(buffer);
    const GstStructure *format = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
    int num = 0;
    int den = 0;
    if (!GST_CLOCK_TIME_IS_VALID(duration) || !format
        || !gst_structure_get_fraction(format, "framerate", &num, &den) || num <= 0 || den <= 0)
        return 0;
    const qint64 frameNs = qint64(gst_util_uint64_scale_int(GST_SECOND, den, num));
    return std::max<qint64>(0, frameNs - qint64(duration));
}

} // namespace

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
    qint64 cutOff = 0;
    if (mapped) {
        const GstClockTime pts = GST_BUFFER_PTS(buffer);
        stream = gst_segment_to_stream_time(segment, GST_FORMAT_TIME, pts);
        running = gst_segment_to_running_time(segment, GST_FORMAT_TIME, pts);
        // Backwards a seek cuts the end of its first frame off, not its start.
        if (gst_sample_get_caps(sample) && segment->rate > 0)
            cutOff = std::min<qint64>(cutOffNs(sample, buffer), qint64(stream));
    }
    gst_sample_unref(sample);
    if (!GST_CLOCK_TIME_IS_VALID(stream) || !GST_CLOCK_TIME_IS_VALID(running))
        return;
    {
        // Checked and handed over under one lock, so that a new clip's number set on the
        // GUI thread keeps out every frame of the old one.
        std::lock_guard<std::mutex> lock(m_stream->mutex);
        if (m_stream->running != m_stream->wanted)
            return;
        m_frames.countDecoded();
        m_stream->newestStartNs = m_stream->startNs + qint64(stream) - cutOff;
        m_frames.put(std::move(image), m_stream->startNs + qint64(stream), qint64(running));
    }
    wake();
}

void FilePlayer::flushed()
{
    m_frames.clear();
}

void FilePlayer::onError(const QString &text)
{
    if (isCurrent())
        fail(text);
}

void FilePlayer::endBeforeSeek()
{
    // Cut short since it was indexed: the frame asked for is not in the file.
    m_error = QCoreApplication::translate("VideoPipeline", "The file ends before %1: no frames from there on.")
                  .arg(timeText(m_seekWallMs));
    m_phase = Ended;
    emit finished();
}

void FilePlayer::onEos()
{
    if (!isCurrent())
        return;
    const qint64 stopMs = m_item.stop.toMSecsSinceEpoch();
    if (m_phase == Opening || m_phase == Seeking) {
        endBeforeSeek();
        return;
    }
    if (m_phase == Playing || m_phase == Paused) {
        qint64 wallNs;
        const qint64 lastMs = m_frames.newest(&wallNs) ? wallNs / kNsPerMs : m_seekWallMs;
        // More than a second short of the recording's end; backwards it ends at the start.
        if (m_rate > 0 && lastMs + 1000 < stopMs)
            m_error = QCoreApplication::translate("VideoPipeline", "The file ends early, at %1.").arg(timeText(lastMs));
    } else {
        return;
    }
    m_phase = Ended;
    emit finished();
}

void FilePlayer::onAsyncDone()
{
    if (!isCurrent())
        return;
    // A pause or step has its frame; a generated picture can seek after its first preroll.
    m_settling = false;
    if (m_phase == Opening && m_item.kind == PlayItem::Generated)
        startSeek();
}

void FilePlayer::onFrames()
{
    if (!isCurrent())
        return;
    // The first frame after the flush is the one the seek asked for.
    qint64 wallNs;
    const bool seeking = m_phase == Seeking || (m_phase == Opening && m_item.kind == PlayItem::Uri);
    if (!seeking)
        return;
    if (m_frames.newest(&wallNs))
        seekDone();
    else if (m_stream->endedUnframed && m_seekQueued)
        startSeek();
    else if (m_stream->endedUnframed)
        endBeforeSeek(); // paused, the end of the stream posts no message of its own
}
