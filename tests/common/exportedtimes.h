#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QUrl>
#include <QVector>

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

// What an exported file says about when it was recorded, read back with GStreamer.
namespace ExportedTimes {

// The file's creation time as its demuxer tells it, or an invalid time.
inline QDateTime created(const QString &path)
{
    GstDiscoverer *discoverer = gst_discoverer_new(10 * GST_SECOND, nullptr);
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    GstDiscovererInfo *info = gst_discoverer_discover_uri(discoverer, uri.constData(), nullptr);
    const GstTagList *tags = info ? gst_discoverer_info_get_tags(info) : nullptr;
    GstDateTime *date = nullptr;
    QDateTime created;
    if (tags && gst_tag_list_get_date_time(tags, GST_TAG_DATE_TIME, &date)) {
        GDateTime *utc = gst_date_time_to_g_date_time(date);
        if (utc) {
            created = QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(utc), Qt::UTC);
            g_date_time_unref(utc);
        }
        gst_date_time_unref(date);
    }
    if (info)
        gst_discoverer_info_unref(info);
    g_object_unref(discoverer);
    return created;
}

struct Text
{
    qint64 ms; // where it shows in the file
    QString text;
};

// A demuxed stream: text into texts, anything else dropped.
inline void onParsedPad(GstElement *bin, GstPad *pad, gpointer data)
{
    GstElement *sink = gst_element_factory_make("fakesink", nullptr);
    // Each stream's sink comes late and must not wait to preroll, or the demuxer stalls.
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(GST_ELEMENT_PARENT(bin)), sink);
    gst_element_sync_state_with_parent(sink);
    GstPad *sinkPad = gst_element_get_static_pad(sink, "sink");
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (caps && g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "text/")) {
        gst_pad_add_probe(sinkPad, GST_PAD_PROBE_TYPE_BUFFER, [](GstPad *, GstPadProbeInfo *info, gpointer data) {
            GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
            GstMapInfo map;
            if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                static_cast<QVector<Text> *>(data)->append(
                    {qint64(GST_BUFFER_PTS(buffer) / GST_MSECOND),
                     QString::fromUtf8(reinterpret_cast<const char *>(map.data), int(map.size))});
                gst_buffer_unmap(buffer, &map);
            }
            return GST_PAD_PROBE_OK;
        }, data, nullptr);
    }
    if (caps)
        gst_caps_unref(caps);
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
}

// The file's subtitle texts, in the file's order.
inline QVector<Text> texts(const QString &path)
{
    QVector<Text> texts;
    const QByteArray description = "filesrc location=" + QFile::encodeName(path) + " ! parsebin name=parse";
    GstElement *pipeline = gst_parse_launch(description.constData(), nullptr);
    if (!pipeline)
        return texts;
    GstElement *parse = gst_bin_get_by_name(GST_BIN(pipeline), "parse");
    g_signal_connect(parse, "pad-added", G_CALLBACK(onParsedPad), &texts);
    gst_object_unref(parse);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *done = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (done)
        gst_message_unref(done);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return texts;
}

} // namespace ExportedTimes
