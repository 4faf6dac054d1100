#include "pipelineplayer.h"

#include "gststartup.h"
#include "pipelinereaper.h"
#include "videolog.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

// The size a window has before it tells its own.
const int kDefaultWidth = 240;
const int kDefaultHeight = 134;
// Of streaming threads: below the GUI thread's, as a desktop's background work.
const int kStreamingNice = 5;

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

namespace {

// Each callback holds a reference to the target, dropped when the pipeline lets go of it.
// The flag hands the reference over to the streaming threads: GStreamer's own locking is
// invisible to thread sanitizers.
template<typename T>
struct HeldTarget
{
    std::shared_ptr<T> target;
    std::atomic<bool> ready{false};
};

template<typename T>
gpointer holdTarget(const std::shared_ptr<T> &target)
{
    auto *held = new HeldTarget<T>{target};
    held->ready.store(true, std::memory_order_release);
    return held;
}

template<typename T>
void releaseTarget(gpointer held)
{
    delete static_cast<HeldTarget<T> *>(held);
}

} // namespace

struct PipelinePlayer::Callbacks
{
    static Target *target(gpointer held)
    {
        auto *from = static_cast<HeldTarget<Target> *>(held);
        from->ready.load(std::memory_order_acquire);
        return from->target.get();
    }

    // The player takes the sample; one cut off from its pipeline lets it go.
    static GstFlowReturn deliver(GstSample *sample, gpointer held)
    {
        Target *to = target(held);
        std::lock_guard<std::mutex> lock(to->mutex);
        if (to->player)
            to->player->store(sample);
        else if (sample)
            gst_sample_unref(sample);
        return GST_FLOW_OK;
    }

    static GstFlowReturn newSample(GstAppSink *sink, gpointer held)
    {
        return deliver(gst_app_sink_pull_sample(sink), held);
    }

    static GstFlowReturn newPreroll(GstAppSink *sink, gpointer held)
    {
        return deliver(gst_app_sink_pull_preroll(sink), held);
    }

    static GstBusSyncReply syncMessage(GstBus *, GstMessage *message, gpointer held)
    {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_STREAM_STATUS)
            lowerStreamingPriority(message);
        Target *to = target(held);
        std::lock_guard<std::mutex> lock(to->mutex);
        if (!to->player)
            return GST_BUS_DROP;
        to->player->wake();
        return GST_BUS_PASS;
    }

    // A streaming thread tells of itself as it starts, from itself: it and the decoder's
    // threads it goes on to start yield to the GUI thread where the cores cannot do all of
    // it, so that the window stays responsive while video drops frames.
    static void lowerStreamingPriority(GstMessage *message)
    {
        GstStreamStatusType type;
        gst_message_parse_stream_status(message, &type, nullptr);
        if (type == GST_STREAM_STATUS_TYPE_ENTER)
            setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), kStreamingNice);
    }

    // Runs in the thread that seeks, between the end of the old stream and the start of
    // the new one: nothing older than the seek can be handed over afterwards.
    static GstPadProbeReturn flushEvent(GstPad *, GstPadProbeInfo *info, gpointer held)
    {
        if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != GST_EVENT_FLUSH_STOP)
            return GST_PAD_PROBE_OK;
        Target *to = target(held);
        std::lock_guard<std::mutex> lock(to->mutex);
        if (to->player)
            to->player->flushed();
        return GST_PAD_PROBE_OK;
    }

    // The converter is passed in rather than read from the player, which belongs to the
    // GUI thread.
    static void padAdded(GstElement *, GstPad *pad, gpointer convert)
    {
        linkIfVideo(pad, GST_ELEMENT(convert));
    }
};

PipelinePlayer::PipelinePlayer(const PlayItem &item, QObject *parent)
    : VideoPlayer(parent)
    , m_item(item)
{
}

PipelinePlayer::~PipelinePlayer()
{
    stop();
    dropPipeline();
}

void PipelinePlayer::dropPipeline()
{
    if (!m_pipeline)
        return;
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    cutOff();
    gst_object_unref(m_pipeline);
    m_pipeline = nullptr;
    m_capsFilter = nullptr;
}

void PipelinePlayer::retirePipeline(int lane)
{
    if (!m_pipeline)
        return;
    cutOff();
    PipelineReaper::retire(lane, m_pipeline);
    m_pipeline = nullptr;
    m_capsFilter = nullptr;
}

void PipelinePlayer::cutOff()
{
    if (!m_target)
        return;
    // Waits at most for a callback under way, which copies one frame.
    std::lock_guard<std::mutex> lock(m_target->mutex);
    m_target->player = nullptr;
}

void PipelinePlayer::stop()
{
    blockSignals(true);
    // Joins the streaming threads: no callback runs after this.
    if (m_pipeline)
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
    if (m_phase != Failed)
        m_phase = Stopped;
}

GstElement *PipelinePlayer::makeElement(const char *factory)
{
    GstElement *element = gst_element_factory_make(factory, nullptr);
    if (!element) {
        const QString package = elementPackage(factory);
        fail(package.isEmpty()
                 ? QCoreApplication::translate("VideoPipeline", "GStreamer element \"%1\" is missing.")
                       .arg(QLatin1String(factory))
                 : QCoreApplication::translate("VideoPipeline", "GStreamer element \"%1\" is missing (package %2).")
                       .arg(QLatin1String(factory), package));
        return nullptr;
    }
    gst_bin_add(GST_BIN(m_pipeline), element);
    return element;
}

GstElement *PipelinePlayer::buildPipeline(bool live)
{
    m_pipeline = gst_pipeline_new(nullptr);
    m_target = std::make_shared<Target>();
    GstElement *convert = makeElement("videoconvert");
    GstElement *scale = convert ? makeElement("videoscale") : nullptr;
    m_capsFilter = scale ? makeElement("capsfilter") : nullptr;
    GstElement *sink = m_capsFilter ? makeElement("appsink") : nullptr;
    if (!sink)
        return nullptr;
    if (!gst_element_link_many(convert, scale, m_capsFilter, sink, nullptr)) {
        fail(QCoreApplication::translate("VideoPipeline", "The video converter cannot be linked to the window's sink."));
        return nullptr;
    }
    setTargetSize(QSize(kDefaultWidth, kDefaultHeight));

    GstCaps *sinkCaps = gst_caps_from_string("video/x-raw,format=BGRx");
    // One frame at most waits in the sink: the newest wins.
    g_object_set(sink, "caps", sinkCaps, "max-buffers", 1, "drop", TRUE, "sync", !live,
                 "enable-last-sample", FALSE, nullptr);
    gst_caps_unref(sinkCaps);
    if (live)
        g_object_set(sink, "async", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_preroll = Callbacks::newPreroll;
    callbacks.new_sample = Callbacks::newSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, holdTarget(m_target), releaseTarget<Target>);
    GstPad *sinkPad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(sinkPad, GST_PAD_PROBE_TYPE_EVENT_FLUSH, Callbacks::flushEvent, holdTarget(m_target),
                      releaseTarget<Target>);
    gst_object_unref(sinkPad);

    // Every pipeline on the same clock, and base times set by the player.
    gst_pipeline_use_clock(GST_PIPELINE(m_pipeline), GstStartup::clock());
    gst_element_set_start_time(m_pipeline, GST_CLOCK_TIME_NONE);
    GstBus *bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, Callbacks::syncMessage, holdTarget(m_target), releaseTarget<Target>);
    gst_object_unref(bus);
    return convert;
}

void PipelinePlayer::linkVideo(GstElement *decode, GstElement *convert)
{
    g_signal_connect(decode, "pad-added", G_CALLBACK(Callbacks::padAdded), convert);
}

bool PipelinePlayer::linkIfVideo(GstPad *pad, GstElement *convert)
{
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const bool video = caps && !gst_caps_is_empty(caps)
        && g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "video/");
    if (caps)
        gst_caps_unref(caps);
    GstPad *sinkPad = gst_element_get_static_pad(convert, "sink");
    if (!video || gst_pad_is_linked(sinkPad)) {
        gst_object_unref(sinkPad);
        return false;
    }
    const GstPadLinkReturn linked = gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
    if (GST_PAD_LINK_SUCCESSFUL(linked))
        return true;
    // A streaming thread cannot fail the player: the failure goes to the bus.
    const QString text = QCoreApplication::translate("VideoPipeline", "The decoded video cannot be linked to %1 (%2).")
                             .arg(QLatin1String("videoconvert"), QLatin1String(gst_pad_link_get_name(linked)));
    GError *error = g_error_new_literal(GST_CORE_ERROR, GST_CORE_ERROR_PAD, text.toUtf8().constData());
    gst_element_post_message(convert, gst_message_new_error(GST_OBJECT(convert), error, nullptr));
    g_error_free(error);
    return false;
}

void PipelinePlayer::setTargetSize(const QSize &size)
{
    if (!m_capsFilter || size.isEmpty())
        return;
    // Even sizes keep the converters on their fast paths.
    const QSize target(qBound(16, size.width(), 3840) & ~1, qBound(16, size.height(), 2160) & ~1);
    if (target == m_targetSize)
        return;
    m_targetSize = target;
    GstCaps *caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, target.width(), "height",
                                        G_TYPE_INT, target.height(), "pixel-aspect-ratio",
                                        GST_TYPE_FRACTION, 1, 1, nullptr);
    g_object_set(m_capsFilter, "caps", caps, nullptr);
    gst_caps_unref(caps);
}

void PipelinePlayer::fail(const QString &message)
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

void PipelinePlayer::warnOnce(const QString &where, const QString &warning)
{
    if (m_warned.contains(warning))
        return;
    m_warned.insert(warning);
    qCWarning(lcVideo, "%s: %s", qPrintable(where), qPrintable(warning));
}

bool PipelinePlayer::takeFrame(Frame *frame)
{
    return m_frames.take(&frame->image, &frame->wallMs);
}

VideoPlayer::Counters PipelinePlayer::counters() const
{
    return Counters{m_frames.decoded(), m_frames.taken()};
}

bool PipelinePlayer::imageOf(GstSample *sample, QImage *image)
{
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstCaps *caps = gst_sample_get_caps(sample);
    GstVideoInfo info;
    GstVideoFrame mapped;
    if (!buffer || !caps || !gst_sample_get_segment(sample) || !gst_video_info_from_caps(&info, caps)
        || !GST_BUFFER_PTS_IS_VALID(buffer) || !gst_video_frame_map(&mapped, &info, buffer, GST_MAP_READ))
        return false;
    const int width = GST_VIDEO_FRAME_WIDTH(&mapped);
    const int height = GST_VIDEO_FRAME_HEIGHT(&mapped);
    const auto *pixels = static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, 0));
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, 0);
    // BGRx in memory is RGB32 on a little-endian machine.
    *image = QImage(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        std::memcpy(image->scanLine(y), pixels + y * stride, size_t(width) * 4);
    gst_video_frame_unmap(&mapped);
    return true;
}

void PipelinePlayer::publish()
{
    std::lock_guard<std::mutex> lock(m_target->mutex);
    m_target->player = this;
}

void PipelinePlayer::wake()
{
    // One wake-up waits at most; the GUI thread then takes whatever is newest.
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    if (m_wakePending)
        return;
    m_wakePending = true;
    // By name: a functor would be built here and read on the GUI thread, through Qt's
    // event queue, which the thread sanitizer cannot see.
    QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
}

void PipelinePlayer::deliver()
{
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_wakePending = false;
    }
    if (!m_pipeline || !isActive())
        return;
    const GstElement *pipeline = m_pipeline;
    GstBus *bus = gst_element_get_bus(m_pipeline);
    while (GstMessage *message = gst_bus_pop(bus)) {
        handleMessage(message);
        gst_message_unref(message);
        // A failure, or a pipeline that is being rebuilt: the rest is of no use.
        if (!isActive() || m_pipeline != pipeline)
            break;
    }
    gst_object_unref(bus);
    if (!isActive() || m_pipeline != pipeline)
        return;
    const bool fresh = m_frames.hasFresh();
    onFrames();
    if (fresh)
        emit frameReady();
}

QString PipelinePlayer::logName() const
{
    return m_item.uri.isEmpty() ? QStringLiteral("generated") : m_item.uri;
}

void PipelinePlayer::handleMessage(GstMessage *message)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
        GError *error = nullptr;
        gchar *debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        const QString text = QString::fromUtf8(error ? error->message : "unknown error");
        qCWarning(lcVideo, "Video %s: %s (%s)", qPrintable(logName()), qPrintable(text), debug ? debug : "");
        m_errorFinal = error
            && (error->domain == GST_CORE_ERROR
                || (error->domain == GST_RESOURCE_ERROR && error->code == GST_RESOURCE_ERROR_NOT_AUTHORIZED));
        if (error)
            g_error_free(error);
        g_free(debug);
        onError(text);
        break;
    }
    case GST_MESSAGE_WARNING: {
        GError *error = nullptr;
        gst_message_parse_warning(message, &error, nullptr);
        const QString text = QString::fromUtf8(error ? error->message : "unknown warning");
        const bool resource = error && error->domain == GST_RESOURCE_ERROR;
        if (error)
            g_error_free(error);
        if (resource)
            onResourceWarning();
        // Once per cause, not once per frame.
        warnOnce(QStringLiteral("Video %1").arg(logName()), text);
        break;
    }
    case GST_MESSAGE_EOS:
        onEos();
        break;
    case GST_MESSAGE_ASYNC_DONE:
        if (GST_MESSAGE_SRC(message) == GST_OBJECT(m_pipeline))
            onAsyncDone();
        break;
    default:
        break;
    }
}
