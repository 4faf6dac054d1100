#include "videopipeline.h"

#include <QDebug>
#include <QMetaObject>
#include <QTimer>
#include <QUrl>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Generated pictures: big enough to look like video, small enough for 16 windows.
const int kGeneratedWidth = 480;
const int kGeneratedHeight = 270;
const int kGeneratedFps = 25;
const qint64 kNsPerMs = 1000000;

// A dropped replay is reopened this often, after 250, 500 and 1000 ms.
const int kReplayRetries = 3;
const int kReplayRetryMs = 250;
const char kPipelineKey[] = "zel-video-pipeline";

// What the ONVIF timestamp travels as from packet to picture: a reference timestamp of
// NTP time in nanoseconds since 1900. Unlike buffer times, decoders keep it with its frame.
GstCaps *ntpReference()
{
    static GstCaps *caps = gst_caps_new_empty_simple("timestamp/x-ntp");
    return caps;
}

// One background colour per generated pattern (ARGB), so that channels look different.
const guint kBackgrounds[] = {0xff1f3b66, 0xff66202f, 0xff1f5c37, 0xff665420,
                              0xff3d2166, 0xff1f5f60, 0xff4d4d4d, 0xff66401f};

GstClock *systemClock()
{
    // The default system clock is monotonic, so anchors survive changes of the wall clock.
    static GstClock *clock = gst_system_clock_obtain();
    return clock;
}

QString elementPackage(const char *factory)
{
    if (!std::strcmp(factory, "timeoverlay"))
        return QStringLiteral("gstreamer1.0-x");
    if (!std::strcmp(factory, "appsink") || !std::strcmp(factory, "videoconvert")
        || !std::strcmp(factory, "videoscale") || !std::strcmp(factory, "videotestsrc")
        || !std::strcmp(factory, "uridecodebin") || !std::strcmp(factory, "decodebin"))
        return QStringLiteral("gstreamer1.0-plugins-base");
    if (!std::strcmp(factory, "rtspsrc"))
        return QStringLiteral("gstreamer1.0-plugins-good");
    return QString();
}

} // namespace

struct VideoPipelineCallbacks
{
    static GstFlowReturn newSample(GstAppSink *sink, gpointer self)
    {
        static_cast<VideoPipeline *>(self)->store(gst_app_sink_pull_sample(sink));
        return GST_FLOW_OK;
    }

    static GstFlowReturn newPreroll(GstAppSink *sink, gpointer self)
    {
        static_cast<VideoPipeline *>(self)->store(gst_app_sink_pull_preroll(sink));
        return GST_FLOW_OK;
    }

    static GstBusSyncReply syncMessage(GstBus *, GstMessage *, gpointer self)
    {
        static_cast<VideoPipeline *>(self)->wake();
        return GST_BUS_PASS;
    }

    // Runs in the thread that seeks, between the end of the old stream and the start of
    // the new one: nothing older than the seek can reach the slot afterwards.
    static GstPadProbeReturn flushEvent(GstPad *, GstPadProbeInfo *info, gpointer self)
    {
        if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_FLUSH_STOP)
            static_cast<VideoPipeline *>(self)->flushed();
        return GST_PAD_PROBE_OK;
    }

    // The converter is passed in rather than read from the pipeline object, which belongs
    // to the GUI thread.
    static void padAdded(GstElement *, GstPad *pad, gpointer convert)
    {
        // The first video stream is shown; sound and other streams stay unlinked.
        GstCaps *caps = gst_pad_get_current_caps(pad);
        if (!caps)
            caps = gst_pad_query_caps(pad, nullptr);
        const bool video = caps && !gst_caps_is_empty(caps)
            && g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "video/");
        if (caps)
            gst_caps_unref(caps);
        GstPad *sinkPad = gst_element_get_static_pad(GST_ELEMENT(convert), "sink");
        if (video && !gst_pad_is_linked(sinkPad))
            gst_pad_link(pad, sinkPad);
        gst_object_unref(sinkPad);
    }

    // Replay: rtspsrc offers one RTP pad per stream; the first H.264 or H.265 video stream
    // is depayloaded and decoded. Each packet's ONVIF timestamp is read on its way into the
    // depayloader (stampRtp()).
    static void rtpPadAdded(GstElement *, GstPad *pad, gpointer decode)
    {
        GstCaps *caps = gst_pad_get_current_caps(pad);
        if (!caps)
            caps = gst_pad_query_caps(pad, nullptr);
        const GstStructure *s =
            caps && !gst_caps_is_empty(caps) ? gst_caps_get_structure(caps, 0) : nullptr;
        const bool video = s && !g_strcmp0(gst_structure_get_string(s, "media"), "video");
        const gchar *encoding = s ? gst_structure_get_string(s, "encoding-name") : nullptr;
        const char *depayName = !g_strcmp0(encoding, "H264") ? "rtph264depay"
            : !g_strcmp0(encoding, "H265")                   ? "rtph265depay"
                                                             : nullptr;
        if (caps)
            gst_caps_unref(caps);
        GstPad *decodePad = gst_element_get_static_pad(GST_ELEMENT(decode), "sink");
        const bool wanted = video && depayName && !gst_pad_is_linked(decodePad);
        GstElement *depay = wanted ? gst_element_factory_make(depayName, nullptr) : nullptr;
        if (depay) {
            gpointer self = g_object_get_data(G_OBJECT(decode), kPipelineKey);
            gst_bin_add(GST_BIN(GST_ELEMENT_PARENT(decode)), depay);
            GstPad *depaySink = gst_element_get_static_pad(depay, "sink");
            GstPad *depaySrc = gst_element_get_static_pad(depay, "src");
            const auto buffers = GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST);
            gst_pad_add_probe(depaySink, buffers, rtpIn, self, nullptr);
            gst_pad_add_probe(depaySrc, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, openSegment, nullptr,
                              nullptr);
            gst_pad_link(depaySrc, decodePad);
            gst_element_sync_state_with_parent(depay);
            gst_pad_link(pad, depaySink);
            gst_object_unref(depaySink);
            gst_object_unref(depaySrc);
        }
        gst_object_unref(decodePad);
    }

    // The stream's segment starts at the time asked for, but the recorder starts at the
    // key frame before it: decoders would clip those frames' times to the segment. The
    // frames are chosen in store() instead.
    static GstPadProbeReturn openSegment(GstPad *, GstPadProbeInfo *info, gpointer)
    {
        GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT)
            return GST_PAD_PROBE_OK;
        GstSegment segment;
        gst_event_copy_segment(event, &segment);
        segment.start = segment.time = segment.position = 0;
        segment.stop = GST_CLOCK_TIME_NONE;
        GstEvent *open = gst_event_new_segment(&segment);
        gst_event_set_seqnum(open, gst_event_get_seqnum(event));
        gst_event_unref(event);
        GST_PAD_PROBE_INFO_DATA(info) = open;
        return GST_PAD_PROBE_OK;
    }

    static GstPadProbeReturn rtpIn(GstPad *, GstPadProbeInfo *info, gpointer self)
    {
        auto *pipeline = static_cast<VideoPipeline *>(self);
        if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
            GstBuffer *buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
            pipeline->stampRtp(buffer);
            GST_PAD_PROBE_INFO_DATA(info) = buffer;
        } else if (GstBufferList *list = GST_PAD_PROBE_INFO_BUFFER_LIST(info)) {
            list = gst_buffer_list_make_writable(list);
            for (guint i = 0; i < gst_buffer_list_length(list); ++i)
                pipeline->stampRtp(gst_buffer_list_get_writable(list, i));
            GST_PAD_PROBE_INFO_DATA(info) = list;
        }
        return GST_PAD_PROBE_OK;
    }
};

VideoPipeline::VideoPipeline(const PlayItem &item, qint64 wallMs, QObject *parent)
    : QObject(parent)
    , m_item(item)
    , m_startMs(item.start.toMSecsSinceEpoch())
    , m_seekWallMs(wallMs)
    , m_seekQueued(true)
{
    QString error;
    if (!initialize(&error)) {
        fail(error);
        return;
    }
    if (!build())
        return;
    // Publishes the set-up to the streaming threads, which start with the state change.
    m_mutex.lock();
    m_mutex.unlock();
    if (m_item.kind == PlayItem::Replay) {
        // Connects once the caller has said at which rate it plays.
        QMetaObject::invokeMethod(
            this, [this] { openReplay(); }, Qt::QueuedConnection);
        return;
    }
    if (gst_element_set_state(m_pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE
        && m_phase != Failed)
        fail(tr("The video could not be started."));
}

VideoPipeline::~VideoPipeline()
{
    stop();
    dropPipeline();
}

void VideoPipeline::dropPipeline()
{
    if (!m_pipeline)
        return;
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    GstBus *bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(m_pipeline);
    m_pipeline = nullptr;
    m_capsFilter = nullptr;
    m_rtspSource = nullptr;
    m_replayOpened = false;
}

void VideoPipeline::stop()
{
    blockSignals(true);
    // Joins the streaming threads: no callback runs after this.
    if (m_pipeline)
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
    if (m_phase != Failed)
        m_phase = Stopped;
}

bool VideoPipeline::initialize(QString *error)
{
    static const QString failure = [] {
        GError *err = nullptr;
        if (gst_init_check(nullptr, nullptr, &err))
            return QString();
        const QString text = QString::fromUtf8(err ? err->message : "unknown error");
        if (err)
            g_error_free(err);
        return text;
    }();
    if (error)
        *error = failure.isEmpty() ? QString() : tr("GStreamer cannot start: %1").arg(failure);
    return failure.isEmpty();
}

qint64 VideoPipeline::clockTimeNs()
{
    initialize();
    return qint64(gst_clock_get_time(systemClock()));
}

GstElement *VideoPipeline::makeElement(const char *factory)
{
    GstElement *element = gst_element_factory_make(factory, nullptr);
    if (!element) {
        const QString package = elementPackage(factory);
        fail(package.isEmpty()
                 ? tr("GStreamer element \"%1\" is missing.").arg(QLatin1String(factory))
                 : tr("GStreamer element \"%1\" is missing (package %2).")
                       .arg(QLatin1String(factory), package));
        return nullptr;
    }
    gst_bin_add(GST_BIN(m_pipeline), element);
    return element;
}

bool VideoPipeline::build()
{
    m_pipeline = gst_pipeline_new(nullptr);
    GstElement *convert = makeElement("videoconvert");
    GstElement *scale = convert ? makeElement("videoscale") : nullptr;
    m_capsFilter = scale ? makeElement("capsfilter") : nullptr;
    GstElement *sink = m_capsFilter ? makeElement("appsink") : nullptr;
    if (!sink)
        return false;

    if (m_item.kind == PlayItem::Replay) {
        if (!buildReplay(convert))
            return false;
    } else if (m_item.kind == PlayItem::Generated) {
        GstElement *source = makeElement("videotestsrc");
        GstElement *rawCaps = source ? makeElement("capsfilter") : nullptr;
        GstElement *overlay = rawCaps ? makeElement("timeoverlay") : nullptr;
        if (!overlay)
            return false;
        const int pattern = qBound(0, m_item.pattern, int(std::size(kBackgrounds)) - 1);
        gst_util_set_object_arg(G_OBJECT(source), "pattern", "ball");
        g_object_set(source, "background-color", kBackgrounds[pattern], "foreground-color",
                     guint(0xffe8e8e8), nullptr);
        GstCaps *caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, kGeneratedWidth,
                                            "height", G_TYPE_INT, kGeneratedHeight, "framerate",
                                            GST_TYPE_FRACTION, kGeneratedFps, 1, nullptr);
        g_object_set(rawCaps, "caps", caps, nullptr);
        gst_caps_unref(caps);
        // The recording's own wall-clock time, burnt into the picture.
        GDateTime *epoch = g_date_time_new_from_unix_local(m_startMs / 1000);
        gst_util_set_object_arg(G_OBJECT(overlay), "time-mode", "stream-time");
        gst_util_set_object_arg(G_OBJECT(overlay), "halignment", "center");
        gst_util_set_object_arg(G_OBJECT(overlay), "valignment", "center");
        g_object_set(overlay, "show-times-as-dates", TRUE, "datetime-epoch", epoch,
                     "datetime-format", "%Y-%m-%d %H:%M:%S", "font-desc", "Sans Bold 18",
                     nullptr);
        g_date_time_unref(epoch);
        gst_element_link_many(source, rawCaps, overlay, convert, nullptr);
    } else {
        GstElement *decode = makeElement("uridecodebin");
        if (!decode)
            return false;
        const QByteArray uri = m_item.uri.toUtf8();
        g_object_set(decode, "uri", uri.constData(), nullptr);
        g_signal_connect(decode, "pad-added", G_CALLBACK(VideoPipelineCallbacks::padAdded),
                         convert);
    }
    gst_element_link_many(convert, scale, m_capsFilter, sink, nullptr);
    setTargetSize(QSize(kGeneratedWidth / 2, kGeneratedHeight / 2));

    GstCaps *sinkCaps = gst_caps_from_string("video/x-raw,format=BGRx");
    // One frame at most waits in the sink: the newest wins.
    // A replay is paced by the recorder: its frames are shown as they arrive.
    g_object_set(sink, "caps", sinkCaps, "max-buffers", 1, "drop", TRUE, "sync",
                 m_item.kind != PlayItem::Replay, "enable-last-sample", FALSE, nullptr);
    gst_caps_unref(sinkCaps);
    // A paused replay gets no frame to preroll: its state changes complete at once.
    if (m_item.kind == PlayItem::Replay)
        g_object_set(sink, "async", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_preroll = VideoPipelineCallbacks::newPreroll;
    callbacks.new_sample = VideoPipelineCallbacks::newSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
    GstPad *sinkPad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(sinkPad, GST_PAD_PROBE_TYPE_EVENT_FLUSH, VideoPipelineCallbacks::flushEvent,
                      this, nullptr);
    gst_object_unref(sinkPad);

    // Every pipeline on the same clock, and base times set here rather than by the pipeline.
    gst_pipeline_use_clock(GST_PIPELINE(m_pipeline), systemClock());
    gst_element_set_start_time(m_pipeline, GST_CLOCK_TIME_NONE);
    GstBus *bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, VideoPipelineCallbacks::syncMessage, this, nullptr);
    gst_object_unref(bus);
    return true;
}

bool VideoPipeline::buildReplay(GstElement *convert)
{
    m_rtspSource = makeElement("rtspsrc");
    GstElement *decode = m_rtspSource ? makeElement("decodebin") : nullptr;
    if (!decode)
        return false;
    // ONVIF mode: seeks are times since 1900 and become "Range: clock=", rates "Scale",
    // key-unit trick modes "Frames: intra".
    OnvifRtsp::configure(m_rtspSource, m_item, true);
    g_object_set_data(G_OBJECT(decode), kPipelineKey, this);
    g_signal_connect(m_rtspSource, "pad-added", G_CALLBACK(VideoPipelineCallbacks::rtpPadAdded),
                     decode);
    g_signal_connect(decode, "pad-added", G_CALLBACK(VideoPipelineCallbacks::padAdded), convert);
    return true;
}

void VideoPipeline::setTargetSize(const QSize &size)
{
    if (!m_capsFilter || size.isEmpty())
        return;
    // Even sizes keep the converters on their fast paths.
    const QSize target(qBound(16, size.width(), 3840) & ~1, qBound(16, size.height(), 2160) & ~1);
    if (target == m_targetSize)
        return;
    m_targetSize = target;
    GstCaps *caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, target.width(),
                                        "height", G_TYPE_INT, target.height(),
                                        "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
    g_object_set(m_capsFilter, "caps", caps, nullptr);
    gst_caps_unref(caps);
}

void VideoPipeline::fail(const QString &message)
{
    if (m_phase == Failed)
        return;
    m_phase = Failed;
    m_error = message;
    if (m_pipeline)
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
    // Queued, so that a failure while the pipeline is built reaches whoever connects next.
    QMetaObject::invokeMethod(
        this, [this] { emit failed(m_error); }, Qt::QueuedConnection);
}

qint64 VideoPipeline::durationNs() const
{
    return (m_item.stop.toMSecsSinceEpoch() - m_startMs) * kNsPerMs;
}

void VideoPipeline::seekTo(qint64 wallMs, double rate)
{
    if (m_phase == Failed || m_phase == Stopped)
        return;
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

void VideoPipeline::startSeek()
{
    if (m_item.kind == PlayItem::Replay) {
        startReplaySeek();
        return;
    }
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
    if (!gst_element_seek(m_pipeline, m_seekRate, GST_FORMAT_TIME, GstSeekFlags(flags),
                          GST_SEEK_TYPE_SET, position, GST_SEEK_TYPE_SET, duration)) {
        // Not seekable: play on from where the stream is.
        const QString warning = tr("The video cannot seek.");
        if (!m_warned.contains(warning)) {
            m_warned.insert(warning);
            qWarning("%s: %s", qPrintable(m_item.uri), qPrintable(warning));
        }
        seekDone();
    }
}

void VideoPipeline::seekDone()
{
    if (m_seekQueued) {
        startSeek();
        return;
    }
    m_phase = Paused;
    if (m_playWanted) {
        startPlaying();
    } else if (m_item.kind == PlayItem::Replay) {
        // The frame asked for is shown; the recorder pauses until the next command.
        setReplayPlaying(false);
    }
}

void VideoPipeline::play(qint64 anchorClockNs, qint64 anchorWallMs, double rate)
{
    if (m_phase == Failed || m_phase == Ended || m_phase == Stopped)
        return;
    if (m_item.kind == PlayItem::Replay) {
        playReplay(rate);
        return;
    }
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

qint64 VideoPipeline::referenceWallMs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_item.kind == PlayItem::Replay)
        return m_slot.lastShownMs >= 0 ? m_slot.lastShownMs : m_seekWallMs;
    return m_slot.refStreamNs >= 0 ? m_startMs + m_slot.refStreamNs / kNsPerMs : m_seekWallMs;
}

void VideoPipeline::startPlaying()
{
    if (m_item.kind == PlayItem::Replay) {
        // Live: no base time to set; the recorder sends at the rate asked for.
        m_playWanted = false;
        setBudget(-1);
        m_phase = Playing;
        return;
    }
    qint64 refStreamNs;
    qint64 refRunningNs;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        refStreamNs = m_slot.refStreamNs;
        refRunningNs = m_slot.refRunningNs;
    }
    if (refStreamNs < 0 || refRunningNs < 0)
        return; // no frame yet; started once the seek's frame is there
    m_playWanted = false;
    if (m_phase == Playing)
        gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    // The reference frame goes on screen at its distance from the anchor, divided by rate;
    // without an anchor, now.
    const qint64 refWallNs = m_startMs * kNsPerMs + refStreamNs;
    qint64 base = VideoPipeline::clockTimeNs() - refRunningNs;
    if (m_anchorClockNs >= 0) {
        const double fromAnchorNs = double(refWallNs - m_anchorWallMs * kNsPerMs) / m_rate;
        base = m_anchorClockNs + qint64(std::llround(fromAnchorNs)) - refRunningNs;
    }
    gst_element_set_base_time(m_pipeline, GstClockTime(std::max<qint64>(0, base)));
    gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    m_phase = Playing;
}

void VideoPipeline::pause()
{
    m_playWanted = false;
    if (m_item.kind == PlayItem::Replay) {
        // Frames in flight when the recorder pauses are not shown: the picture stays.
        if (m_phase == Playing) {
            setBudget(0);
            setReplayPlaying(false);
            m_phase = Paused;
        } else if (isSeeking()) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_slot.armedBudget < 0)
                m_slot.budget = m_slot.armedBudget = 1;
        }
        return;
    }
    if (m_phase != Playing)
        return;
    gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    m_phase = Paused;
    m_settling = true;
}

void VideoPipeline::step()
{
    if (m_phase != Paused)
        return;
    if (m_item.kind == PlayItem::Replay) {
        // A live source cannot step: the replay goes on from just after the frame shown,
        // shows one frame and pauses again.
        m_seekWallMs = referenceWallMs() + 1;
        m_seekRate = m_rate;
        m_seekStrict = true;
        startReplaySeek();
        return;
    }
    if (gst_element_send_event(m_pipeline,
                               gst_event_new_step(GST_FORMAT_BUFFERS, 1, 1.0, TRUE, FALSE)))
        m_settling = true;
}

bool VideoPipeline::isSettled() const
{
    if (m_phase != Paused && m_phase != Ended && m_phase != Failed)
        return false;
    if (m_settling)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_slot.fresh;
}

bool VideoPipeline::takeFrame(Frame *frame)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_slot.fresh)
        return false;
    frame->image = m_slot.image;
    frame->wallMs = m_item.kind == PlayItem::Replay ? m_slot.wallMs : m_startMs + m_slot.streamNs / kNsPerMs;
    m_slot.fresh = false;
    ++m_slot.taken;
    return true;
}

VideoPipeline::Counters VideoPipeline::counters() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return Counters{m_slot.decoded, m_slot.taken};
}

bool VideoPipeline::store(GstSample *sample)
{
    if (!sample)
        return false;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstCaps *caps = gst_sample_get_caps(sample);
    const GstSegment *segment = gst_sample_get_segment(sample);
    GstVideoInfo info;
    GstVideoFrame mapped;
    qint64 replayWallMs = -1;
    if (m_item.kind == PlayItem::Replay && buffer) {
        // The depayloader leaves the reference off a frame it rebuilds with its parameter
        // sets (key frames); those keep their buffer time.
        const GstReferenceTimestampMeta *ntp =
            gst_buffer_get_reference_timestamp_meta(buffer, ntpReference());
        if (ntp)
            replayWallMs = replayFrameWallMs(ntp->timestamp);
        else if (GST_BUFFER_PTS_IS_VALID(buffer))
            replayWallMs = replayFrameWallMs(GST_BUFFER_PTS(buffer));
    }
    if (!buffer || !caps || !segment || !gst_video_info_from_caps(&info, caps)
        || !GST_BUFFER_PTS_IS_VALID(buffer)
        || (m_item.kind == PlayItem::Replay && replayWallMs < 0)
        || !gst_video_frame_map(&mapped, &info, buffer, GST_MAP_READ)) {
        gst_sample_unref(sample);
        return false;
    }
    const int width = GST_VIDEO_FRAME_WIDTH(&mapped);
    const int height = GST_VIDEO_FRAME_HEIGHT(&mapped);
    const auto *pixels = static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, 0));
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, 0);
    // BGRx in memory is RGB32 on a little-endian machine; copied, so the buffer goes back
    // to its pool at once.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), pixels + y * stride, size_t(width) * 4);
    gst_video_frame_unmap(&mapped);

    if (m_item.kind == PlayItem::Replay) {
        gst_sample_unref(sample);
        return storeReplay(std::move(image), replayWallMs);
    }
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    const guint64 stream = gst_segment_to_stream_time(segment, GST_FORMAT_TIME, pts);
    const guint64 running = gst_segment_to_running_time(segment, GST_FORMAT_TIME, pts);
    gst_sample_unref(sample);
    if (!GST_CLOCK_TIME_IS_VALID(stream) || !GST_CLOCK_TIME_IS_VALID(running))
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_slot.image = std::move(image);
        m_slot.streamNs = qint64(stream);
        m_slot.refStreamNs = qint64(stream);
        m_slot.refRunningNs = qint64(running);
        m_slot.fresh = true;
        ++m_slot.decoded;
    }
    wake();
    return true;
}

qint64 VideoPipeline::replayFrameWallMs(quint64 ntpNs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_slot.decoded;
    if (m_slot.budget == 0)
        return -1;
    return OnvifRtsp::wallMs(qint64(ntpNs), m_item.clockOffsetMs);
}

bool VideoPipeline::storeReplay(QImage image, qint64 wallMs)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_slot.budget == 0 || m_slot.awaitFlush)
            return false;
        if (wallMs < m_slot.showFromMs) {
            if (m_slot.showContaining) {
                m_slot.pendingImage = std::move(image);
                m_slot.pendingWallMs = wallMs;
            }
            return false;
        }
        // A frame after the time asked for: the one before it was the frame of that time.
        if (wallMs > m_slot.showFromMs && m_slot.pendingWallMs >= 0) {
            publishReplayFrame(std::move(m_slot.pendingImage), m_slot.pendingWallMs);
            if (m_slot.budget != 0)
                publishReplayFrame(std::move(image), wallMs);
        } else {
            publishReplayFrame(std::move(image), wallMs);
        }
        m_slot.pendingImage = QImage();
        m_slot.pendingWallMs = -1;
        m_slot.showFromMs = 0;
    }
    wake();
    return true;
}

void VideoPipeline::publishReplayFrame(QImage image, qint64 wallMs)
{
    m_slot.image = std::move(image);
    m_slot.wallMs = wallMs;
    m_slot.lastShownMs = wallMs;
    m_slot.refStreamNs = 0;
    m_slot.fresh = true;
    if (m_slot.budget > 0)
        --m_slot.budget;
}

void VideoPipeline::stampRtp(GstBuffer *buffer)
{
    qint64 ntpNs;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ntpNs = OnvifRtsp::stamp(buffer, &m_slot.rtpClock);
    }
    // The decoder keeps a reference timestamp with its frame; buffer times it reorders.
    if (ntpNs >= 0)
        gst_buffer_add_reference_timestamp_meta(buffer, ntpReference(), GstClockTime(ntpNs),
                                                GST_CLOCK_TIME_NONE);
}

void VideoPipeline::flushed()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_slot.rtpClock = OnvifRtsp::PacketClock();
    m_slot.budget = m_slot.armedBudget;
    m_slot.showFromMs = m_slot.armedShowFromMs;
    m_slot.awaitFlush = false;
    m_slot.pendingImage = QImage();
    m_slot.pendingWallMs = -1;
    m_slot.image = QImage();
    m_slot.fresh = false;
    m_slot.refStreamNs = -1;
    m_slot.refRunningNs = -1;
}

void VideoPipeline::wake()
{
    // One wake-up waits at most; the GUI thread then takes whatever is newest.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_wakePending)
        return;
    m_wakePending = true;
    QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
}

void VideoPipeline::deliver()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_wakePending = false;
    }
    if (!m_pipeline || m_phase == Failed || m_phase == Stopped)
        return;
    const GstElement *pipeline = m_pipeline;
    GstBus *bus = gst_element_get_bus(m_pipeline);
    while (GstMessage *message = gst_bus_pop(bus)) {
        handleMessage(message);
        gst_message_unref(message);
        // A failure, or a replay that is being reopened: the rest is of no use.
        if (m_phase == Failed || m_phase == Stopped || m_pipeline != pipeline)
            break;
    }
    gst_object_unref(bus);
    if (m_phase == Failed || m_phase == Stopped || m_pipeline != pipeline)
        return;

    bool fresh;
    bool haveFrame;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        fresh = m_slot.fresh;
        haveFrame = m_slot.refStreamNs >= 0;
    }
    // The first frame after the flush is the one the seek asked for; after a reopening it
    // shows the replay works again.
    if (m_phase == Seeking && haveFrame) {
        m_retries = 0;
        seekDone();
    }
    if (fresh)
        emit frameReady();
}

void VideoPipeline::handleMessage(GstMessage *message)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
        GError *error = nullptr;
        gchar *debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        const QString text = QString::fromUtf8(error ? error->message : "unknown error");
        qWarning("Video %s: %s (%s)", qPrintable(m_item.uri.isEmpty() ? QStringLiteral("generated") : m_item.uri),
                 qPrintable(text), debug ? debug : "");
        if (error)
            g_error_free(error);
        g_free(debug);
        if (m_item.kind != PlayItem::Replay)
            fail(text);
        else if (!replayError(text))
            fail(tr("NVR %1: %2").arg(nvrName(), text));
        break;
    }
    case GST_MESSAGE_WARNING: {
        GError *error = nullptr;
        gst_message_parse_warning(message, &error, nullptr);
        const QString text = QString::fromUtf8(error ? error->message : "unknown warning");
        // rtspsrc reports a connection the recorder closed as a warning, then ends the stream.
        if (m_item.kind == PlayItem::Replay && error && error->domain == GST_RESOURCE_ERROR)
            m_connectionLost = true;
        if (error)
            g_error_free(error);
        // Once per cause, not once per frame.
        if (!m_warned.contains(text)) {
            m_warned.insert(text);
            qWarning("Video %s: %s", qPrintable(m_item.uri.isEmpty() ? QStringLiteral("generated") : m_item.uri),
                     qPrintable(text));
        }
        break;
    }
    case GST_MESSAGE_EOS:
        if (m_item.kind == PlayItem::Replay && m_connectionLost) {
            if (!replayError(tr("the connection was closed")))
                fail(tr("NVR %1: the connection was closed.").arg(nvrName()));
            break;
        }
        if (m_phase == Playing || m_phase == Paused
            || (m_item.kind == PlayItem::Replay && m_phase == Seeking)) {
            m_phase = Ended;
            emit finished();
        }
        break;
    case GST_MESSAGE_ASYNC_DONE:
        if (GST_MESSAGE_SRC(message) != GST_OBJECT(m_pipeline) || m_item.kind == PlayItem::Replay)
            break;
        // A pause or step has its frame; after the first preroll the pipeline can seek.
        m_settling = false;
        if (m_phase == Opening)
            startSeek();
        break;
    default:
        break;
    }
}

// Replay
//
// The pipeline plays (RTSP PLAY) while a seek waits for its frame, while playing and while
// a step waits for its frame; otherwise it is paused (RTSP PAUSE). What reaches the screen
// is gated in store(): frames older than the time asked for are dropped (the recorder
// starts at the key frame before it), and a budget limits how many more may be shown, so
// that a paused picture stays while frames in flight arrive.
//
// Windows in step do not share an anchor with a live source: each replay starts at the
// same wall time and rate, and the recorders pace the streams.

void VideoPipeline::setBudget(int budget)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_slot.budget = m_slot.armedBudget = budget;
}

void VideoPipeline::showFrom(qint64 wallMs, bool containing)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_slot.showFromMs = m_slot.armedShowFromMs = wallMs;
    m_slot.showContaining = containing;
    m_slot.pendingImage = QImage();
    m_slot.pendingWallMs = -1;
}

void VideoPipeline::playReplay(double rate)
{
    m_playWanted = true;
    if (isSeeking()) {
        if (rate != m_seekRate) {
            m_seekRate = rate;
            m_seekQueued = true;
        }
        setBudget(-1);
        return;
    }
    if (m_phase == Playing && rate == m_rate)
        return;
    // Resumed or at a new rate: from just after the frame on screen.
    const qint64 lastShown = referenceWallMs();
    m_seekStrict = lastShown != m_seekWallMs;
    m_seekWallMs = m_seekStrict ? lastShown + 1 : lastShown;
    m_seekRate = rate;
    startReplaySeek();
}

void VideoPipeline::openReplay()
{
    if (m_phase == Failed || m_phase == Stopped || !m_pipeline)
        return;
    m_connectionLost = false;
    startReplaySeek();
}

void VideoPipeline::startReplaySeek()
{
    m_seekQueued = false;
    m_settling = false;
    m_phase = Seeking;
    m_rate = m_seekRate;
    setBudget(m_playWanted ? -1 : 1);
    showFrom(m_seekWallMs, !m_seekStrict);
    const qint64 startNs = OnvifRtsp::rangeNs(m_seekWallMs, m_item.clockOffsetMs);
    const qint64 stopNs = OnvifRtsp::rangeNs(m_item.stop.toMSecsSinceEpoch(), m_item.clockOffsetMs);
    int flags = GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE;
    // Above 2x the recorder sends key frames only ("Frames: intra").
    if (m_rate > 2.0)
        flags |= GST_SEEK_FLAG_TRICKMODE | GST_SEEK_FLAG_TRICKMODE_KEY_UNITS;
    // Before the first PLAY rtspsrc keeps the seek for it; later it seeks only while
    // playing (PAUSE, then PLAY with the new range).
    const bool opened = m_replayOpened;
    if (opened) {
        // Frames of the old position may still come until the seek's flush.
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_slot.awaitFlush = true;
        }
        setReplayPlaying(true);
    }
    if (!gst_element_send_event(m_rtspSource,
                                gst_event_new_seek(m_rate, GST_FORMAT_TIME, GstSeekFlags(flags),
                                                   GST_SEEK_TYPE_SET, startNs, GST_SEEK_TYPE_SET,
                                                   stopNs))) {
        const QString warning = tr("The replay cannot seek.");
        if (!m_warned.contains(warning)) {
            m_warned.insert(warning);
            qWarning("%s: %s", qPrintable(sourceName()), qPrintable(warning));
        }
    }
    if (!opened)
        setReplayPlaying(true);
}

void VideoPipeline::setReplayPlaying(bool playing)
{
    m_replayOpened = true;
    gst_element_set_state(m_pipeline, playing ? GST_STATE_PLAYING : GST_STATE_PAUSED);

}

bool VideoPipeline::replayError(const QString &why)
{
    qint64 lastShown;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        lastShown = m_slot.lastShownMs;
    }
    // Only a replay that has shown something is retried: an NVR that cannot be reached or
    // refuses it fails at once.
    if (lastShown < 0 || m_retries >= kReplayRetries || m_phase == Ended)
        return false;
    const int delay = kReplayRetryMs << m_retries;
    ++m_retries;
    qWarning("Video %s: %s; reopening (%d of %d)", qPrintable(sourceName()), qPrintable(why),
             m_retries, kReplayRetries);
    m_playWanted = m_playWanted || m_phase == Playing;
    if (!isSeeking()) {
        m_seekWallMs = lastShown + 1;
        m_seekRate = m_rate;
        m_seekStrict = true;
    }
    m_phase = Seeking;
    dropPipeline();
    QTimer::singleShot(delay, this, [this] { retryReplay(); });
    return true;
}

void VideoPipeline::retryReplay()
{
    if (m_phase == Failed || m_phase == Stopped)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_slot.rtpClock = OnvifRtsp::PacketClock();
        m_slot.fresh = false;
        m_slot.refStreamNs = -1;
    }
    const QSize size = m_targetSize;
    m_targetSize = QSize();
    if (!build())
        return;
    setTargetSize(size);
    m_mutex.lock();
    m_mutex.unlock();
    openReplay();
}

QString VideoPipeline::nvrName() const
{
    const QUrl url(m_item.uri);
    return QStringLiteral("%1:%2").arg(url.host()).arg(url.port(554));
}

QString VideoPipeline::sourceName() const
{
    return QUrl(m_item.uri).toDisplayString(QUrl::RemoveUserInfo);
}
