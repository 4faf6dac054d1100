#pragma once

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QString>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <functional>

// Clips for motion search, H.264 in MP4, 320 x 180 at 25 frames a second, with sensor noise in
// every frame. The scene: a square moving inside a region (20,20 120x120) from 2 s to 4 s,
// another moving outside it from 5 s to 6 s, the light rising slowly over all 8 s. The
// crossing: a square moving inside the region from 6 s to 10 s of 16 s, recorded as two clips
// of 8 s.
namespace MotionScene {

const int kWidth = 320;
const int kHeight = 180;
const int kFps = 25;
const int kSeconds = 8;

inline void addNoise(QImage *image, QRandomGenerator &noise)
{
    for (int y = 0; y < image->height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image->scanLine(y));
        for (int x = 0; x < image->width(); ++x) {
            const int gray = qBound(0, qGray(line[x]) + int(noise.bounded(17)) - 8, 255);
            line[x] = qRgb(gray, gray, gray);
        }
    }
}

inline QImage sceneFrame(int n, QRandomGenerator &noise)
{
    const double t = double(n) / kFps;
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    const int light = 90 + int(40 * t / kSeconds);
    image.fill(qRgb(light, light, light));
    QPainter painter(&image);
    if (t >= 2.0 && t < 4.0)
        painter.fillRect(QRect(30 + int((t - 2.0) * 40), 40, 24, 24), Qt::white);
    if (t >= 5.0 && t < 6.0)
        painter.fillRect(QRect(200 + int((t - 5.0) * 60), 100, 24, 24), Qt::white);
    painter.end();
    addNoise(&image, noise);
    return image;
}

// Frame n of the crossing's 16 s.
inline QImage crossingFrame(int n, QRandomGenerator &noise)
{
    const double t = double(n) / kFps;
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(qRgb(100, 100, 100));
    QPainter painter(&image);
    if (t >= 6.0 && t < 10.0)
        painter.fillRect(QRect(30 + int((t - 6.0) * 20), 40, 24, 24), Qt::white);
    painter.end();
    addNoise(&image, noise);
    return image;
}

// keyInterval: frames from a key frame to the next, at most.
inline QString encodeFrames(const QString &path, int frames, const std::function<QImage(int, QRandomGenerator &)> &frameOf,
                            int keyInterval = 25)
{
    const QByteArray description = "appsrc name=src format=time ! videoconvert ! video/x-raw,format=I420 ! "
                                   "x264enc speed-preset=ultrafast key-int-max="
        + QByteArray::number(keyInterval) + " ! h264parse ! mp4mux ! filesink name=out";
    GstElement *pipeline = gst_parse_launch(description.constData(), nullptr);
    if (!pipeline)
        return QStringLiteral("no pipeline");
    GstElement *out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    g_object_set(out, "location", QFile::encodeName(path).constData(), nullptr);
    gst_object_unref(out);
    GstElement *src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    GstCaps *caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT, kWidth,
                                        "height", G_TYPE_INT, kHeight, "framerate", GST_TYPE_FRACTION, kFps, 1, nullptr);
    gst_app_src_set_caps(GST_APP_SRC(src), caps);
    gst_caps_unref(caps);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    QRandomGenerator noise(7);
    for (int n = 0; n < frames; ++n) {
        const QImage image = frameOf(n, noise);
        GstBuffer *buffer = gst_buffer_new_allocate(nullptr, gsize(image.sizeInBytes()), nullptr);
        gst_buffer_fill(buffer, 0, image.constBits(), gsize(image.sizeInBytes()));
        GST_BUFFER_PTS(buffer) = GstClockTime(n) * GST_SECOND / kFps;
        GST_BUFFER_DURATION(buffer) = GST_SECOND / kFps;
        gst_app_src_push_buffer(GST_APP_SRC(src), buffer);
    }
    gst_app_src_end_of_stream(GST_APP_SRC(src));
    gst_object_unref(src);
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *done = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = done && GST_MESSAGE_TYPE(done) == GST_MESSAGE_EOS;
    if (done)
        gst_message_unref(done);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok ? QString() : QStringLiteral("encoding failed");
}

inline QString encodeScene(const QString &path, int keyInterval = 25)
{
    return encodeFrames(path, kSeconds * kFps, sceneFrame, keyInterval);
}

// The crossing's first 8 s into first, the rest into second.
inline QString encodeCrossing(const QString &first, const QString &second)
{
    const int half = kSeconds * kFps;
    const QString error = encodeFrames(first, half, crossingFrame);
    if (!error.isEmpty())
        return error;
    return encodeFrames(second, half, [half](int n, QRandomGenerator &noise) { return crossingFrame(half + n, noise); });
}

} // namespace MotionScene
