#include "clipprobe.h"

#include "videopipeline.h"

#include <QUrl>

#include <gst/pbutils/pbutils.h>

namespace {

// A file that takes longer than this to open is treated as unreadable.
const GstClockTime kProbeTimeout = 10 * GST_SECOND;

bool hasVideo(GstDiscovererInfo *info)
{
    GList *streams = gst_discoverer_info_get_video_streams(info);
    const bool found = streams != nullptr;
    gst_discoverer_stream_info_list_free(streams);
    return found;
}

} // namespace

ClipProbe::Result ClipProbe::probe(const QString &path)
{
    Result result;
    QString why;
    if (!VideoPipeline::initialize(&why)) {
        result.error = why;
        return result;
    }
    GError *error = nullptr;
    GstDiscoverer *discoverer = gst_discoverer_new(kProbeTimeout, &error);
    if (!discoverer) {
        result.error = QString::fromUtf8(error ? error->message : "no discoverer");
        g_clear_error(&error);
        return result;
    }
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    GstDiscovererInfo *info = gst_discoverer_discover_uri(discoverer, uri.constData(), &error);
    if (!info || gst_discoverer_info_get_result(info) != GST_DISCOVERER_OK) {
        result.error = error ? QString::fromUtf8(error->message) : QStringLiteral("cannot be read");
    } else if (!hasVideo(info)) {
        result.error = QStringLiteral("holds no video");
    } else {
        const GstClockTime duration = gst_discoverer_info_get_duration(info);
        if (duration == GST_CLOCK_TIME_NONE)
            result.error = QStringLiteral("has no known duration");
        else
            result.durationMs = qint64(duration / GST_MSECOND);
    }
    g_clear_error(&error);
    if (info)
        gst_discoverer_info_unref(info);
    g_object_unref(discoverer);
    return result;
}
