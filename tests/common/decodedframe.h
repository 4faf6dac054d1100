#pragma once

#include <QImage>
#include <QString>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

// Frame n of a test clip, found by counting the decoder's frames from the start: another way
// to the same frame than a seek.
namespace DecodedFrame {

inline QImage nth(const QString &path, int n, int width, int height)
{
    GstElement *pipeline = gst_parse_launch(
        "filesrc name=src ! qtdemux ! h264parse ! avdec_h264 ! videoconvert ! video/x-raw,format=BGRx ! "
        "appsink name=sink sync=false",
        nullptr);
    GstElement *src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    g_object_set(src, "location", path.toUtf8().constData(), nullptr);
    gst_object_unref(src);
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    QImage image;
    for (int i = 0; i <= n; ++i) {
        GstSample *sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND);
        if (!sample)
            break;
        if (i == n) {
            GstMapInfo map;
            GstBuffer *buffer = gst_sample_get_buffer(sample);
            gst_buffer_map(buffer, &map, GST_MAP_READ);
            image = QImage(map.data, width, height, width * 4, QImage::Format_RGB32).copy();
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return image;
}

} // namespace DecodedFrame
