#include "onvifrtsp.h"

#include <gst/gst.h>
#include <gst/rtp/gstrtpbuffer.h>
#include <gst/rtsp/gstrtspmessage.h>
#include <gst/sdp/gstsdpmessage.h>

#include <QUrl>

#include <cstring>

namespace {

// The ONVIF replay RTP header extension: a 64-bit NTP time, then flags.
const guint16 kOnvifExtensionId = 0xABAC;
// In the byte after the time: C, E (the last packet of the replay), D, T.
const guint8 kEndBit = 0x40;
// The first packet after a discontinuity: backwards, each group of pictures' first.
const guint8 kDiscontinuityBit = 0x20;
const qint64 kNsPerMs = 1000000;

// A Digest answer for the request, where it goes to the login's host and port.
void authorize(GstRTSPMessage *message, GstRTSPMethod method, const char *uri, OnvifRtsp::Login *login)
{
    std::lock_guard<std::mutex> lock(login->mutex);
    const QUrl target(QString::fromUtf8(uri));
    if (login->nonce.isEmpty() || target.host() != login->host || target.port(554) != login->port)
        return;
    // The user name goes into the header as it is: nothing that would end or break it.
    for (const char c : login->user) {
        if (uchar(c) < 0x20 || c == 0x7f || c == '"' || c == '\\')
            return;
    }
    gchar *response = gst_rtsp_generate_digest_auth_response(nullptr, gst_rtsp_method_as_text(method),
                                                             login->realm.constData(), login->user.constData(),
                                                             login->password.constData(), uri,
                                                             login->nonce.constData());
    if (!response)
        return;
    QByteArray header = "Digest username=\"" + login->user + "\", realm=\"" + login->realm + "\", nonce=\""
        + login->nonce + "\", uri=\"" + QByteArray(uri) + "\", response=\"" + QByteArray(response) + '"';
    if (!login->opaque.isEmpty())
        header += ", opaque=\"" + login->opaque + '"';
    g_free(response);
    gst_rtsp_message_remove_header(message, GST_RTSP_HDR_AUTHORIZATION, -1);
    gst_rtsp_message_add_header(message, GST_RTSP_HDR_AUTHORIZATION, header.constData());
}

// rtspsrc 1.22 does not ask for ONVIF replay itself. Returning FALSE would drop the request.
gboolean beforeSend(GstElement *, GstRTSPMessage *message, gpointer login)
{
    GstRTSPMethod method = GST_RTSP_INVALID;
    const gchar *uri = nullptr;
    if (gst_rtsp_message_get_type(message) == GST_RTSP_MESSAGE_REQUEST)
        gst_rtsp_message_parse_request(message, &method, &uri, nullptr);
    if (method != GST_RTSP_INVALID && uri)
        authorize(message, method, uri, static_cast<OnvifRtsp::Login *>(login));
    if (method == GST_RTSP_PLAY) {
        auto *requests = static_cast<OnvifRtsp::Login *>(login);
        std::lock_guard<std::mutex> lock(requests->mutex);
        if (requests->intraAsked) {
            gst_rtsp_message_remove_header(message, GST_RTSP_HDR_FRAMES, -1);
            gst_rtsp_message_add_header(message, GST_RTSP_HDR_FRAMES, "intra");
        }
    }
    if (method != GST_RTSP_SETUP && method != GST_RTSP_PLAY)
        return TRUE;
    for (int i = 0;; ++i) {
        gchar *value = nullptr;
        if (gst_rtsp_message_get_header(message, GST_RTSP_HDR_REQUIRE, &value, i) != GST_RTSP_OK)
            break;
        if (std::strstr(value, "onvif-replay"))
            return TRUE;
    }
    gst_rtsp_message_add_header(message, GST_RTSP_HDR_REQUIRE, "onvif-replay");
    return TRUE;
}

// Comes after DESCRIBE, before SETUP and PLAY.
void sdpRead(GstElement *, GstSDPMessage *sdp, gpointer data)
{
    auto *login = static_cast<OnvifRtsp::Login *>(data);
    const gchar *frames = gst_sdp_message_get_attribute_val(sdp, OnvifRtsp::kIntraAttribute);
    std::lock_guard<std::mutex> lock(login->mutex);
    login->intraAsked = login->intraWanted && frames && !g_strcmp0(frames, "intra");
}

// rtspsrc gives its jitter buffer the stop of the range a recorder answers PLAY with; the
// jitter buffer then guesses the stream's end from the RTP times against the running time
// and ends it long before the recorder does. The recorder marks its end itself.
GstPadProbeReturn withoutStop(GstPad *, GstPadProbeInfo *info, gpointer)
{
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
        return GST_PAD_PROBE_OK;
    GstCaps *caps = nullptr;
    gst_event_parse_caps(event, &caps);
    bool stopped = false;
    for (guint i = 0; caps && i < gst_caps_get_size(caps); ++i)
        stopped = stopped || gst_structure_has_field(gst_caps_get_structure(caps, i), "npt-stop");
    if (!stopped)
        return GST_PAD_PROBE_OK;
    GstCaps *open = gst_caps_copy(caps);
    for (guint i = 0; i < gst_caps_get_size(open); ++i)
        gst_structure_remove_field(gst_caps_get_structure(open, i), "npt-stop");
    GstEvent *replaced = gst_event_new_caps(open);
    gst_caps_unref(open);
    gst_event_set_seqnum(replaced, gst_event_get_seqnum(event));
    gst_event_unref(event);
    GST_PAD_PROBE_INFO_DATA(info) = replaced;
    return GST_PAD_PROBE_OK;
}

void newJitterBuffer(GstElement *, GstElement *jitterBuffer, guint, guint, gpointer)
{
    GstPad *sink = gst_element_get_static_pad(jitterBuffer, "sink");
    if (!sink)
        return;
    gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, withoutStop, nullptr, nullptr);
    gst_object_unref(sink);
}

void newManager(GstElement *, GstElement *manager, gpointer)
{
    if (g_signal_lookup("new-jitterbuffer", G_OBJECT_TYPE(manager)))
        g_signal_connect(manager, "new-jitterbuffer", G_CALLBACK(newJitterBuffer), nullptr);
}

} // namespace

const char OnvifRtsp::kIntraAttribute[] = "x-replay-frames";

void OnvifRtsp::setDigest(Login *login, const PlayItem &item, const QByteArray &realm, const QByteArray &nonce,
                          const QByteArray &opaque)
{
    const QUrl uri(item.uri);
    std::lock_guard<std::mutex> lock(login->mutex);
    login->host = uri.host();
    login->port = uri.port(554);
    login->user = item.user.toUtf8();
    login->password = item.password.toUtf8();
    login->realm = realm;
    login->nonce = nonce;
    login->opaque = opaque;
}

void OnvifRtsp::configure(GstElement *rtspsrc, const PlayItem &item, bool rateControl, Login *login)
{
    g_object_set(rtspsrc, "location", item.uri.toUtf8().constData(), "onvif-mode", TRUE,
                 "onvif-rate-control", gboolean(rateControl), "is-live", TRUE, "latency", guint(200),
                 nullptr);
    // The jitter buffer's default mode held back the first packets after a PLAY, the key
    // frame among them; the times that count are the recorder's anyway.
    gst_util_set_object_arg(G_OBJECT(rtspsrc), "buffer-mode", "none");
    gst_util_set_object_arg(G_OBJECT(rtspsrc), "protocols", "tcp");
    g_signal_connect(rtspsrc, "before-send", G_CALLBACK(beforeSend), login);
    g_signal_connect(rtspsrc, "new-manager", G_CALLBACK(newManager), nullptr);
    g_signal_connect(rtspsrc, "on-sdp", G_CALLBACK(sdpRead), login);
}

qint64 OnvifRtsp::stamp(GstBuffer *buffer, PacketClock *clock)
{
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (!gst_rtp_buffer_map(buffer, GST_MAP_READ, &rtp))
        return -1;
    const quint32 rtpTime = gst_rtp_buffer_get_timestamp(&rtp);
    guint16 id = 0;
    gpointer data = nullptr;
    guint words = 0;
    qint64 ns = -1;
    bool discontinuity = false;
    if (gst_rtp_buffer_get_extension_data(&rtp, &id, &data, &words) && id == kOnvifExtensionId
        && words >= 2) {
        // 32.32 fixed point seconds since 1900.
        ns = qint64(gst_util_uint64_scale_round(GST_READ_UINT64_BE(data), GST_SECOND,
                                                G_GUINT64_CONSTANT(1) << 32));
        const guint8 flags = words >= 3 ? static_cast<const guint8 *>(data)[8] : 0;
        if (flags & kEndBit)
            clock->ended = true;
        discontinuity = flags & kDiscontinuityBit;
    }
    gst_rtp_buffer_unmap(&rtp);
    if (ns >= 0) {
        clock->ntpNs = ns;
        clock->rtpTime = rtpTime;
    } else if (clock->ntpNs >= 0 && rtpTime == clock->rtpTime) {
        ns = clock->ntpNs;
    }
    // rtspsrc's ONVIF mode leaves the packets without times; the depayloader hands these on.
    GST_BUFFER_PTS(buffer) = ns >= 0 ? GstClockTime(ns) : GST_CLOCK_TIME_NONE;
    GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
    // The depayloader marks its next frame, where the parser and decoder going backwards
    // take a group to begin.
    if (discontinuity)
        GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
    return ns;
}

qint64 OnvifRtsp::wallMs(qint64 ntpNs, qint64 clockOffsetMs)
{
    return (ntpNs + kNsPerMs / 2) / kNsPerMs - kPrimeEpochMs - clockOffsetMs;
}

qint64 OnvifRtsp::rangeNs(qint64 wallMs, qint64 clockOffsetMs)
{
    return (wallMs + clockOffsetMs + kPrimeEpochMs) * kNsPerMs;
}
