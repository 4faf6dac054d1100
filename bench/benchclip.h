#pragma once

#include <QString>

#include <gst/gst.h>

namespace bench {

// Encodes seconds of busy video (videotestsrc's snow), H.264 with B-frames and a key frame
// every two seconds in MP4, as cameras record it. Empty on success, else why not.
inline QString encodeClip(const QString &path, int seconds, int width, int height, int kbits)
{
    const QByteArray description =
        QStringLiteral("videotestsrc pattern=snow num-buffers=%1 ! video/x-raw,width=%2,height=%3,framerate=25/1 ! "
                       "x264enc speed-preset=ultrafast bframes=2 b-adapt=false key-int-max=50 threads=4 bitrate=%4 ! "
                       "h264parse ! mp4mux ! filesink location=\"%5\"")
            .arg(seconds * 25).arg(width).arg(height).arg(kbits).arg(path)
            .toUtf8();
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.constData(), &error);
    if (!pipeline) {
        const QString why = QString::fromUtf8(error ? error->message : "no pipeline");
        g_clear_error(&error);
        return why;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *done = gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE,
                                                  GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const QString why = GST_MESSAGE_TYPE(done) == GST_MESSAGE_ERROR ? QStringLiteral("encoding failed") : QString();
    gst_message_unref(done);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return why;
}

} // namespace bench
