#include "clipprobe.h"

#include "clipdiscoverer.h"
#include "clipheader.h"
#include "cliplength.h"
#include "gststartup.h"

#include <QFile>
#include <QtEndian>

#include <gst/gst.h>

#include <map>
#include <mutex>
#include <utility>

namespace {

const qint64 kNsPerMs = 1000000;

// Whether this GStreamer can demux and decode what the header names: a clip is only taken
// from its header where it would also play. Asked once per demuxer and codec.
bool playsHere(const char *demuxerName, const QString &codec)
{
    static std::mutex mutex;
    static std::map<std::pair<QByteArray, QString>, bool> known;
    std::lock_guard<std::mutex> lock(mutex);
    const auto key = std::make_pair(QByteArray(demuxerName), codec);
    const auto found = known.find(key);
    if (found != known.end())
        return found->second;

    bool plays = false;
    GstElementFactory *demuxer = gst_element_factory_find(demuxerName);
    if (demuxer) {
        plays = gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(demuxer)) > GST_RANK_NONE;
        gst_object_unref(demuxer);
    }
    if (plays) {
        GstCaps *caps = gst_caps_from_string(codec.toUtf8().constData());
        GList *decoders = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DECODER, GST_RANK_MARGINAL);
        GList *fitting = caps ? gst_element_factory_list_filter(decoders, caps, GST_PAD_SINK, FALSE) : nullptr;
        plays = fitting != nullptr;
        gst_plugin_feature_list_free(fitting);
        gst_plugin_feature_list_free(decoders);
        if (caps)
            gst_caps_unref(caps);
    }
    known[key] = plays;
    return plays;
}

// An MP4 whose boxes all end within the file, one of them the media data: a file cut short
// says more in its header than its data holds and is measured by its data instead.
bool isoBoxesFit(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    qint64 at = 0;
    bool media = false;
    for (int boxes = 0; at < size && boxes < 1000; ++boxes) {
        if (!file.seek(at))
            return false;
        const QByteArray head = file.read(16);
        if (head.size() < 8)
            return false;
        qint64 length = qFromBigEndian<quint32>(head.constData());
        if (length == 1 && head.size() == 16)
            length = qint64(qFromBigEndian<quint64>(head.constData() + 8));
        else if (length == 0)
            length = size - at;
        if (length < 8 || length > size - at)
            return false;
        media = media || head.mid(4, 4) == "mdat";
        at += length;
    }
    return media && at == size;
}

} // namespace

ClipProbe::Result ClipProbe::probe(const QString &path)
{
    Result result;
    if (!GstStartup::ensure(&result.error)) {
        result.aboutTheFile = false;
        return result;
    }
    const ClipHeader::Info header = ClipHeader::read(path);
    if (header.error.isEmpty() && !header.codec.isEmpty() && header.durationMs > 0
        && (header.container != ClipHeader::IsoMedia || isoBoxesFit(path))
        && playsHere(header.container == ClipHeader::IsoMedia ? "qtdemux" : "matroskademux", header.codec)) {
        result.durationMs = header.durationMs;
        return result;
    }
    const ClipLength::Info length = ClipLength::read(path);
    if (length.error.isEmpty() && length.durationMs > 0
        && playsHere(length.container == ClipLength::Avi ? "avidemux" : "tsdemux", length.codec)) {
        result.durationMs = length.durationMs;
        return result;
    }
    const ClipDiscoverer::Info info = ClipDiscoverer::discover(path);
    result.aboutTheFile = !info.environmentFault;
    if (!info.read)
        result.error = info.error.isEmpty() ? QStringLiteral("cannot be read") : info.error;
    else if (!info.hasVideo)
        result.error = QStringLiteral("holds no video");
    else if (info.durationNs < 0)
        result.error = QStringLiteral("has no known duration");
    else
        result.durationMs = info.durationNs / kNsPerMs;
    return result;
}
