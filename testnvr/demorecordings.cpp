#include "demorecordings.h"

#include <QDir>
#include <QFile>

#include <gst/gst.h>

bool DemoRecordings::make(const QString &root, const QDateTime &end, QString *error)
{
    // Clips of an earlier start would overlap the new ones.
    if (!QDir(root).removeRecursively()) {
        *error = root + QStringLiteral(": cannot be emptied");
        return false;
    }
    const QStringList cameras{QStringLiteral("gate"), QStringLiteral("yard")};
    for (int c = 0; c < cameras.size(); ++c) {
        // Clips with a minute's gap between them, so that the timeline shows gaps too.
        for (int i = 0; i < kClipsPerCamera; ++i) {
            const QDateTime start = end.addSecs(-qint64(kClipsPerCamera - i) * 2 * kClipSeconds).toLocalTime();
            const QString dir = QStringLiteral("%1/%2/%3").arg(root, cameras.at(c), start.toString(QStringLiteral("yyyy-MM-dd")));
            const QString path = dir + start.toString(QStringLiteral("/HH-mm-ss")) + QStringLiteral(".mp4");
            if (!QDir().mkpath(dir)) {
                *error = dir + QStringLiteral(": cannot be created");
                return false;
            }
            if (!encode(path, c, error))
                return false;
        }
    }
    return true;
}

bool DemoRecordings::encode(const QString &path, int pattern, QString *error)
{
    GError *parseError = nullptr;
    const QByteArray description = QByteArray(
        "videotestsrc name=src pattern=ball ! video/x-raw,width=320,height=180,framerate=10/1 ! "
        "timeoverlay ! videoconvert ! video/x-raw,format=I420 ! x264enc speed-preset=ultrafast key-int-max=10 ! "
        "h264parse ! "
        "mp4mux ! filesink name=sink");
    GstElement *pipeline = gst_parse_launch(description.constData(), &parseError);
    if (!pipeline) {
        *error = QStringLiteral("cannot encode the demo clips: %1").arg(QString::fromUtf8(parseError->message));
        g_error_free(parseError);
        return false;
    }
    GstElement *src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    // The ball moves differently per camera; the clip is kClipSeconds long.
    g_object_set(src, "num-buffers", kClipSeconds * 10, "foreground-color", pattern ? 0xffffd700u : 0xff40c0ffu, nullptr);
    const QString part = path + QStringLiteral(".part");
    g_object_set(sink, "location", QFile::encodeName(part).constData(), nullptr);
    gst_object_unref(src);
    gst_object_unref(sink);

    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *message = gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE,
                                                     GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (!ok) {
        GError *failure = nullptr;
        if (message)
            gst_message_parse_error(message, &failure, nullptr);
        *error = QStringLiteral("%1: %2").arg(path, failure ? QString::fromUtf8(failure->message) : QStringLiteral("not written"));
        if (failure)
            g_error_free(failure);
    }
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    if (ok && !QFile::rename(part, path)) {
        *error = path + QStringLiteral(": cannot be written");
        ok = false;
    }
    if (!ok)
        QFile::remove(part);
    return ok;
}
