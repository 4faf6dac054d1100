#include "clipreader.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

namespace {

const GstClockTime kOpenTimeout = 10 * GST_SECOND;
const GstClockTime kFrameTimeout = 10 * GST_SECOND;

} // namespace

ClipReader::~ClipReader()
{
    close();
}

void ClipReader::close()
{
    if (!m_pipeline)
        return;
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    gst_object_unref(m_sink);
    gst_object_unref(m_pipeline);
    m_pipeline = nullptr;
    m_sink = nullptr;
}

bool ClipReader::open(const QString &path, qint64 offsetNs, QString *error)
{
    close();
    GError *parseError = nullptr;
    m_pipeline = gst_parse_launch(
        "filesrc name=file ! parsebin ! h264parse ! "
        "video/x-h264,stream-format=byte-stream,alignment=au ! "
        "appsink name=frames sync=false max-buffers=8 enable-last-sample=false",
        &parseError);
    if (!m_pipeline) {
        *error = QString::fromUtf8(parseError ? parseError->message : "no reader");
        if (parseError)
            g_error_free(parseError);
        return false;
    }
    if (parseError)
        g_error_free(parseError);
    GstElement *file = gst_bin_get_by_name(GST_BIN(m_pipeline), "file");
    g_object_set(file, "location", path.toUtf8().constData(), nullptr);
    gst_object_unref(file);
    m_sink = gst_bin_get_by_name(GST_BIN(m_pipeline), "frames");

    gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    if (gst_element_get_state(m_pipeline, nullptr, nullptr, kOpenTimeout)
        != GST_STATE_CHANGE_SUCCESS) {
        *error = QStringLiteral("%1 cannot be read").arg(path);
        close();
        return false;
    }
    if (offsetNs > 0
        && !gst_element_seek_simple(m_pipeline, GST_FORMAT_TIME,
                                    GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT
                                                 | GST_SEEK_FLAG_SNAP_BEFORE),
                                    offsetNs)) {
        *error = QStringLiteral("%1 cannot seek").arg(path);
        close();
        return false;
    }
    gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    return true;
}

GstSample *ClipReader::next()
{
    if (!m_sink)
        return nullptr;
    return gst_app_sink_try_pull_sample(GST_APP_SINK(m_sink), kFrameTimeout);
}
