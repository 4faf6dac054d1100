#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <cstring>

// Clips whose every frame says which frame it is: frame n shows the bits of n as
// kClipBits vertical stripes, white for 1 and black for 0, lowest bit on the left.
// Encoded with H.264 (B-frames, a key frame every 16 frames unless asked otherwise) into MP4,
// as cameras record.
namespace TestClip {

const int kClipBits = 8; // up to 256 frames, unless a clip is written with more
const int kFps = 25;
const qint64 kFrameMs = 1000 / kFps;

// bits stripes count up to 2^bits frames.
inline QImage frameImage(int n, int width, int height, int bits = kClipBits)
{
    QImage image(width, height, QImage::Format_RGB32);
    const int stripe = width / bits;
    for (int bit = 0; bit < bits; ++bit) {
        const QRgb colour = (n >> bit) & 1 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
        for (int y = 0; y < height; ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = bit * stripe; x < (bit + 1) * stripe; ++x)
                line[x] = colour;
        }
    }
    return image;
}

// The frame number shown in rect of picture, read at three quarters of its height (clear
// of the text a window draws over its picture); -1 where a stripe is neither black nor white.
inline int readFrame(const QImage &picture, const QRect &rect, int bits = kClipBits)
{
    const int stripe = rect.width() / bits;
    const int y = rect.top() + rect.height() * 3 / 4;
    int n = 0;
    for (int bit = 0; bit < bits; ++bit) {
        const int gray = qGray(picture.pixel(rect.left() + bit * stripe + stripe / 2, y));
        if (gray > 200)
            n |= 1 << bit;
        else if (gray > 55)
            return -1;
    }
    return n;
}

// Fills the upper half of image with grain that changes each frame: a clip that codes to
// many bytes per frame, as a busy scene does. readFrame() reads below it.
inline void addGrain(QImage *image, int n)
{
    quint32 state = 2654435761u * quint32(n + 1);
    for (int y = 0; y < image->height() / 2; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image->scanLine(y));
        for (int x = 0; x < image->width(); ++x) {
            state = state * 1664525u + 1013904223u;
            const int gray = int(state >> 24);
            line[x] = qRgb(gray, gray, gray);
        }
    }
}

// Writes frames first .. first + count - 1 to path; an empty string on success, else why not.
inline QString write(const QString &path, int count, int width = 192, int height = 144,
                     int first = 0, bool grain = false, int keyInterval = 16, int bits = kClipBits)
{
    GError *error = nullptr;
    const QByteArray description =
        QByteArray("appsrc name=src format=time ! videoconvert ! video/x-raw,format=I420 ! "
                   "x264enc speed-preset=ultrafast key-int-max=")
        + QByteArray::number(keyInterval)
        + " bframes=2 pass=quant quantizer=18 ! h264parse ! mp4mux ! filesink name=out";
    GstElement *pipeline = gst_parse_launch(description.constData(), &error);
    if (!pipeline) {
        const QString why = QString::fromUtf8(error ? error->message : "no pipeline");
        if (error)
            g_error_free(error);
        return why;
    }
    GstElement *out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    g_object_set(out, "location", path.toUtf8().constData(), nullptr);
    gst_object_unref(out);
    GstElement *src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    GstCaps *caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width",
                                        G_TYPE_INT, width, "height", G_TYPE_INT, height,
                                        "framerate", GST_TYPE_FRACTION, kFps, 1, nullptr);
    gst_app_src_set_caps(GST_APP_SRC(src), caps);
    gst_caps_unref(caps);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    for (int i = 0; i < count; ++i) {
        QImage image = frameImage(first + i, width, height, bits);
        if (grain)
            addGrain(&image, first + i);
        GstBuffer *buffer = gst_buffer_new_allocate(nullptr, gsize(image.sizeInBytes()), nullptr);
        gst_buffer_fill(buffer, 0, image.constBits(), gsize(image.sizeInBytes()));
        GST_BUFFER_PTS(buffer) = GstClockTime(i) * GST_SECOND / kFps;
        GST_BUFFER_DURATION(buffer) = GST_SECOND / kFps;
        gst_app_src_push_buffer(GST_APP_SRC(src), buffer);
    }
    gst_app_src_end_of_stream(GST_APP_SRC(src));
    gst_object_unref(src);
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *done = gst_bus_timed_pop_filtered(
        bus, 60 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    QString why;
    if (!done)
        why = QStringLiteral("encoding timed out");
    else if (GST_MESSAGE_TYPE(done) == GST_MESSAGE_ERROR)
        why = QStringLiteral("encoding failed");
    if (done)
        gst_message_unref(done);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return why;
}

} // namespace TestClip
