#include "onvifreplaybranch.h"

#include <QCoreApplication>

#include <algorithm>

#include <gst/gst.h>

namespace {

// What the ONVIF timestamp travels as from packet to picture: NTP time in nanoseconds
// since 1900. Unlike buffer times, decoders keep it with its frame.
GstCaps *ntpReference()
{
    static GstCaps *caps = gst_caps_new_empty_simple("timestamp/x-ntp");
    return caps;
}

QString nameOf(GstElement *element)
{
    GstElementFactory *factory = gst_element_get_factory(element);
    return QString::fromUtf8(factory ? gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory))
                                     : GST_ELEMENT_NAME(element));
}

QString nameOf(GstPad *pad)
{
    GstElement *parent = gst_pad_get_parent_element(pad);
    const QString name = parent ? nameOf(parent) : QString::fromUtf8(GST_PAD_NAME(pad));
    if (parent)
        gst_object_unref(parent);
    return name;
}

} // namespace

struct OnvifReplayBranch::Callbacks
{
    static void padAdded(GstElement *, GstPad *pad, gpointer self)
    {
        entered(self)->padAdded(pad);
    }

    static GstPadProbeReturn packets(GstPad *, GstPadProbeInfo *info, gpointer self)
    {
        auto *branch = entered(self);
        if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
            GstBuffer *buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
            branch->stamp(buffer);
            GST_PAD_PROBE_INFO_DATA(info) = buffer;
        } else if (GstBufferList *list = GST_PAD_PROBE_INFO_BUFFER_LIST(info)) {
            list = gst_buffer_list_make_writable(list);
            for (guint i = 0; i < gst_buffer_list_length(list); ++i)
                branch->stamp(gst_buffer_list_get_writable(list, i));
            GST_PAD_PROBE_INFO_DATA(info) = list;
        }
        return GST_PAD_PROBE_OK;
    }

    // After a flush the packets' clock starts over.
    static GstPadProbeReturn flushed(GstPad *, GstPadProbeInfo *info, gpointer self)
    {
        if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_FLUSH_STOP)
            entered(self)->resetClock();
        return GST_PAD_PROBE_OK;
    }

    static GstPadProbeReturn keyFrames(GstPad *, GstPadProbeInfo *info, gpointer self)
    {
        GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        if (buffer && !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT))
            entered(self)->noteKeyFrame(buffer);
        return GST_PAD_PROBE_OK;
    }

    static GstPadProbeReturn frames(GstPad *, GstPadProbeInfo *info, gpointer self)
    {
        const Options &options = entered(self)->m_options;
        GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        if (!options.filter(&buffer, options.filterData))
            return GST_PAD_PROBE_DROP;
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
        return GST_PAD_PROBE_OK;
    }

    // The segment starts at the time asked for and counts the recorder's time; the frames
    // are chosen by their ONVIF times instead.
    static GstPadProbeReturn openSegment(GstPad *, GstPadProbeInfo *info, gpointer)
    {
        GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT)
            return GST_PAD_PROBE_OK;
        GstSegment segment;
        gst_event_copy_segment(event, &segment);
        segment.start = segment.time = 0;
        // Backwards, running times count down from the stop, which must be known.
        segment.stop = segment.rate < 0 ? guint64(G_MAXINT64) : GST_CLOCK_TIME_NONE;
        segment.position = segment.rate < 0 ? segment.stop : 0;
        GstEvent *open = gst_event_new_segment(&segment);
        gst_event_set_seqnum(open, gst_event_get_seqnum(event));
        gst_event_unref(event);
        GST_PAD_PROBE_INFO_DATA(info) = open;
        return GST_PAD_PROBE_OK;
    }
};

OnvifReplayBranch::OnvifReplayBranch(GstElement *pipeline, GstElement *rtspsrc, GstElement *downstream,
                                     const PlayItem &item, const Options &options)
    : m_pipeline(pipeline)
    , m_downstream(downstream)
    , m_options(options)
{
    // The login as constructed reaches rtspsrc's thread through its lock, which that thread
    // takes before it reads it.
    {
        std::lock_guard<std::mutex> lock(m_login.mutex);
        m_login.intraWanted = options.intraWhereOffered;
    }
    // ONVIF mode: seeks are times since 1900 and become "Range: clock=", rates "Scale",
    // key-unit trick modes "Frames: intra".
    OnvifRtsp::configure(rtspsrc, item, options.rateControl, &m_login);
    g_signal_connect(rtspsrc, "pad-added", G_CALLBACK(Callbacks::padAdded), this);
    // The set-up reaches the streaming threads, which acquire this flag before they read it.
    m_ready.store(true, std::memory_order_release);
}

void OnvifReplayBranch::setDigest(const PlayItem &item, const QByteArray &realm, const QByteArray &nonce,
                                  const QByteArray &opaque)
{
    OnvifRtsp::setDigest(&m_login, item, realm, nonce, opaque);
}

bool OnvifReplayBranch::intraAsked()
{
    std::lock_guard<std::mutex> lock(m_login.mutex);
    return m_login.intraAsked;
}

OnvifReplayBranch *OnvifReplayBranch::entered(void *self)
{
    auto *branch = static_cast<OnvifReplayBranch *>(self);
    branch->m_ready.load(std::memory_order_acquire);
    return branch;
}

void OnvifReplayBranch::resetClock()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clock = OnvifRtsp::PacketClock();
    m_newestNtpNs = -1;
    m_oldestNtpNs = -1;
    m_keyFrames.firstNs = m_keyFrames.newestNs = -1;
}

void OnvifReplayBranch::noteKeyFrame(GstBuffer *frame)
{
    const qint64 ns = frameNtpNs(frame);
    if (ns < 0)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_keyFrames.firstNs < 0)
        m_keyFrames.firstNs = ns;
    if (m_keyFrames.newestNs >= 0 && ns > m_keyFrames.newestNs)
        m_keyFrames.intervalNs = ns - m_keyFrames.newestNs;
    m_keyFrames.newestNs = std::max(m_keyFrames.newestNs, ns);
}

OnvifReplayBranch::KeyFrames OnvifReplayBranch::keyFrames()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_keyFrames;
}

bool OnvifReplayBranch::recorderEnded(qint64 boundNs, bool backward)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_clock.ended)
        return true;
    if (backward)
        return m_oldestNtpNs >= 0 && m_oldestNtpNs <= boundNs;
    return m_newestNtpNs >= 0 && m_newestNtpNs >= boundNs;
}

bool OnvifReplayBranch::endStream()
{
    GstElement *parser;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        parser = m_parser;
    }
    if (!parser)
        return false;
    GstPad *pad = gst_element_get_static_pad(parser, "sink");
    gst_pad_send_event(pad, gst_event_new_eos());
    gst_object_unref(pad);
    return true;
}

qint64 OnvifReplayBranch::frameNtpNs(GstBuffer *frame)
{
    // The depayloader leaves the reference off a frame it rebuilds with its parameter sets
    // (key frames); those keep their buffer time.
    if (const GstReferenceTimestampMeta *ntp = gst_buffer_get_reference_timestamp_meta(frame, ntpReference()))
        return qint64(ntp->timestamp);
    return GST_BUFFER_PTS_IS_VALID(frame) ? qint64(GST_BUFFER_PTS(frame)) : -1;
}

void OnvifReplayBranch::stamp(GstBuffer *buffer)
{
    qint64 ntpNs;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ntpNs = OnvifRtsp::stamp(buffer, &m_clock);
        m_newestNtpNs = std::max(m_newestNtpNs, ntpNs);
        if (ntpNs >= 0)
            m_oldestNtpNs = m_oldestNtpNs < 0 ? ntpNs : std::min(m_oldestNtpNs, ntpNs);
    }
    if (ntpNs >= 0)
        gst_buffer_add_reference_timestamp_meta(buffer, ntpReference(), GstClockTime(ntpNs),
                                                GST_CLOCK_TIME_NONE);
}

void OnvifReplayBranch::padAdded(GstPad *pad)
{
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure *s = caps && !gst_caps_is_empty(caps) ? gst_caps_get_structure(caps, 0) : nullptr;
    const bool video = s && !g_strcmp0(gst_structure_get_string(s, "media"), "video");
    const gchar *encoding = s ? gst_structure_get_string(s, "encoding-name") : nullptr;
    const bool h264 = !g_strcmp0(encoding, "H264");
    const bool h265 = !g_strcmp0(encoding, "H265");
    if (caps)
        gst_caps_unref(caps);
    bool wanted = video && (h264 || h265);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        wanted = wanted && !m_claimed;
        m_claimed = m_claimed || wanted;
    }
    GstElement *depay = wanted ? gst_element_factory_make(h264 ? "rtph264depay" : "rtph265depay", nullptr) : nullptr;
    GstElement *parser = depay && m_options.parse
        ? gst_element_factory_make(h264 ? "h264parse" : "h265parse", nullptr)
        : nullptr;
    if (!depay || (m_options.parse && !parser)) {
        if (depay)
            gst_object_unref(depay);
        if (!wanted && m_options.discardOthers)
            discard(pad);
        return;
    }
    gst_bin_add(GST_BIN(m_pipeline), depay);
    if (parser) {
        gst_bin_add(GST_BIN(m_pipeline), parser);
        if (!link(depay, parser))
            return;
    }
    GstPad *depaySink = gst_element_get_static_pad(depay, "sink");
    GstPad *depaySrc = gst_element_get_static_pad(depay, "src");
    const auto buffers = GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST);
    gst_pad_add_probe(depaySink, buffers, Callbacks::packets, this, nullptr);
    gst_pad_add_probe(depaySink, GST_PAD_PROBE_TYPE_EVENT_FLUSH, Callbacks::flushed, this, nullptr);
    gst_pad_add_probe(depaySrc, GST_PAD_PROBE_TYPE_BUFFER, Callbacks::keyFrames, this, nullptr);
    if (m_options.filter)
        gst_pad_add_probe(depaySrc, GST_PAD_PROBE_TYPE_BUFFER, Callbacks::frames, this, nullptr);
    gst_pad_add_probe(depaySrc, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, Callbacks::openSegment, nullptr, nullptr);
    const bool linked = link(parser ? parser : depay, m_downstream);
    if (linked) {
        if (parser)
            gst_element_sync_state_with_parent(parser);
        gst_element_sync_state_with_parent(depay);
    }
    const bool fed = linked && link(pad, depaySink);
    gst_object_unref(depaySink);
    gst_object_unref(depaySrc);
    if (!fed)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_parser = parser;
}

void OnvifReplayBranch::discard(GstPad *pad)
{
    GstElement *sink = gst_element_factory_make("fakesink", nullptr);
    if (!sink) {
        linkFailed(nameOf(pad), QStringLiteral("fakesink"), "missing");
        return;
    }
    gst_bin_add(GST_BIN(m_pipeline), sink);
    gst_element_sync_state_with_parent(sink);
    GstPad *sinkPad = gst_element_get_static_pad(sink, "sink");
    link(pad, sinkPad);
    gst_object_unref(sinkPad);
}

bool OnvifReplayBranch::link(GstElement *from, GstElement *to)
{
    if (gst_element_link(from, to))
        return true;
    linkFailed(nameOf(from), nameOf(to), "refused");
    return false;
}

bool OnvifReplayBranch::link(GstPad *from, GstPad *to)
{
    const GstPadLinkReturn result = gst_pad_link(from, to);
    if (GST_PAD_LINK_SUCCESSFUL(result))
        return true;
    linkFailed(nameOf(from), nameOf(to), gst_pad_link_get_name(result));
    return false;
}

// A streaming thread cannot fail the player: the failure goes to the bus as an error.
void OnvifReplayBranch::linkFailed(const QString &from, const QString &to, const char *why)
{
    const QString text = QCoreApplication::translate("VideoPipeline", "The replay's %1 cannot be linked to %2 (%3).")
                             .arg(from, to, QString::fromUtf8(why));
    GError *error = g_error_new_literal(GST_CORE_ERROR, GST_CORE_ERROR_PAD, text.toUtf8().constData());
    gst_element_post_message(m_pipeline, gst_message_new_error(GST_OBJECT(m_pipeline), error, nullptr));
    g_error_free(error);
}
