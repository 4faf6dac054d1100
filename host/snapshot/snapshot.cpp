#include "snapshot.h"

#include "newfile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

namespace {

const GstClockTime kDecodeTimeout = 10 * GST_SECOND;

QString messageOf(GstMessage *message)
{
    GError *error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    const QString text = QString::fromUtf8(error ? error->message : "unknown error");
    if (error)
        g_error_free(error);
    return text;
}

// Waits for the pipeline to settle in PAUSED; false with the reason.
bool waitPaused(GstElement *pipeline, QString *error)
{
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *message = gst_bus_timed_pop_filtered(
        bus, kDecodeTimeout, GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR));
    gst_object_unref(bus);
    bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE;
    if (!message)
        *error = QStringLiteral("the file took too long to open");
    else if (!ok)
        *error = messageOf(message);
    if (message)
        gst_message_unref(message);
    return ok;
}

QImage imageOf(GstSample *sample)
{
    GstVideoInfo info;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) || !buffer
        || !gst_buffer_map(buffer, &map, GST_MAP_READ))
        return QImage();
    const QImage image(map.data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                       GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), QImage::Format_RGB32);
    QImage copy = image.copy();
    gst_buffer_unmap(buffer, &map);
    return copy;
}

} // namespace

QImage Snapshot::decodeFrame(const QString &uri, qint64 positionNs, QString *error)
{
    GError *parseError = nullptr;
    GstElement *pipeline = gst_parse_launch(
        "uridecodebin name=source ! videoconvert ! video/x-raw,format=BGRx ! appsink name=sink sync=false",
        &parseError);
    if (!pipeline) {
        *error = QString::fromUtf8(parseError ? parseError->message : "no pipeline");
        if (parseError)
            g_error_free(parseError);
        return QImage();
    }
    GstElement *source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
    g_object_set(source, "uri", uri.toUtf8().constData(), nullptr);
    gst_object_unref(source);
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");

    QImage image;
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    if (waitPaused(pipeline, error)
        && gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                                   GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                   qMax<qint64>(0, positionNs))
        && waitPaused(pipeline, error)) {
        GstSample *sample = gst_app_sink_try_pull_preroll(GST_APP_SINK(sink), kDecodeTimeout);
        if (sample) {
            image = imageOf(sample);
            gst_sample_unref(sample);
        }
        if (image.isNull())
            *error = QStringLiteral("no frame at that position");
    } else if (error->isEmpty()) {
        *error = QStringLiteral("the position cannot be reached");
    }
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return image;
}

QString Snapshot::defaultFolder()
{
    const QSettings settings(QCoreApplication::applicationDirPath() + QStringLiteral("/params.ini"),
                             QSettings::IniFormat);
    const QString configured = settings.value(QStringLiteral("normal/snapshotPath")).toString();
    if (!configured.isEmpty())
        return configured;
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + QStringLiteral("/nvrplayback");
}

QString Snapshot::fileName(const QString &camera, qint64 frameMs)
{
    QString name;
    for (const QChar c : camera.left(64)) {
        const bool plain = c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_')
            || c == QLatin1Char(' ');
        name += plain ? c : QLatin1Char('_');
    }
    if (name.trimmed().isEmpty())
        name = QStringLiteral("camera");
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(frameMs);
    return name + QLatin1Char('_') + time.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss.zzz")) + QStringLiteral(".png");
}

QString Snapshot::save(const Request &request, QString *error)
{
    QImage image;
    const QUrl url(request.item.uri);
    if (request.item.kind == PlayItem::Uri && url.isLocalFile()) {
        const qint64 positionMs = request.frameMs - request.item.start.toMSecsSinceEpoch();
        // Frame times are whole milliseconds: the frame began within the millisecond.
        image = decodeFrame(request.item.uri, positionMs * 1000000 + 500000, error);
        if (image.isNull()) {
            *error = QStringLiteral("%1: %2").arg(url.toLocalFile(), *error);
            return QString();
        }
    } else {
        image = request.shown.convertToFormat(QImage::Format_RGB32);
    }
    if (image.isNull()) {
        *error = QStringLiteral("the window shows no picture");
        return QString();
    }
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(request.frameMs);
    image.setText(QStringLiteral("Title"), request.camera);
    image.setText(QStringLiteral("Creation Time"), time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs));
    image.setText(QStringLiteral("Software"), QStringLiteral("nvrplayback"));

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        *error = QStringLiteral("the picture could not be encoded");
        return QString();
    }
    if (!QDir().mkpath(request.folder)) {
        *error = QStringLiteral("%1: the folder cannot be created").arg(request.folder);
        return QString();
    }
    const QString name = fileName(request.camera, request.frameMs);
    if (!NewFile::write(request.folder, name, png, NewFile::Shared, error))
        return QString();
    return request.folder + QLatin1Char('/') + name;
}
