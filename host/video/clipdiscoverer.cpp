#include "clipdiscoverer.h"

#include <QUrl>

#include <gst/pbutils/pbutils.h>

namespace {

// A file that takes longer than this to open is treated as unreadable.
const GstClockTime kDiscoverTimeout = 10 * GST_SECOND;

void readVideo(GstDiscovererInfo *info, ClipDiscoverer::Info *result)
{
    GList *streams = gst_discoverer_info_get_video_streams(info);
    result->hasVideo = streams != nullptr;
    if (streams) {
        auto *video = GST_DISCOVERER_VIDEO_INFO(streams->data);
        result->videoSize = QSize(int(gst_discoverer_video_info_get_width(video)),
                                  int(gst_discoverer_video_info_get_height(video)));
        GstCaps *caps = gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(streams->data));
        if (caps && gst_caps_get_size(caps) > 0) {
            const GstStructure *s = gst_caps_get_structure(caps, 0);
            result->videoCaps = QString::fromUtf8(gst_structure_get_name(s));
            gst_structure_get_int(s, "mpegversion", &result->mpegVersion);
        }
        if (caps)
            gst_caps_unref(caps);
    }
    gst_discoverer_stream_info_list_free(streams);
}

} // namespace

ClipDiscoverer::Info ClipDiscoverer::discover(const QString &path)
{
    Info result;
    GError *error = nullptr;
    GstDiscoverer *discoverer = gst_discoverer_new(kDiscoverTimeout, &error);
    if (!discoverer) {
        result.environmentFault = true;
        result.error = QString::fromUtf8(error ? error->message : "no discoverer");
        g_clear_error(&error);
        return result;
    }
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    GstDiscovererInfo *info = gst_discoverer_discover_uri(discoverer, uri.constData(), &error);
    const GstDiscovererResult outcome = info ? gst_discoverer_info_get_result(info) : GST_DISCOVERER_ERROR;
    result.environmentFault = outcome == GST_DISCOVERER_MISSING_PLUGINS || outcome == GST_DISCOVERER_TIMEOUT
        || outcome == GST_DISCOVERER_BUSY;
    if (outcome == GST_DISCOVERER_OK) {
        result.read = true;
        readVideo(info, &result);
        const GstClockTime duration = gst_discoverer_info_get_duration(info);
        if (duration != GST_CLOCK_TIME_NONE)
            result.durationNs = qint64(duration);
    }
    if (error)
        result.error = QString::fromUtf8(error->message);
    g_clear_error(&error);
    if (info)
        gst_discoverer_info_unref(info);
    g_object_unref(discoverer);
    return result;
}
