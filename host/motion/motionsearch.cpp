#include "motionsearch.h"

#include "gststartup.h"

#include <QFile>
#include <QThread>
#include <QUrl>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The analysed picture: small enough to decode fast, large enough for cells of 8 pixels.
const int kAnalysisWidth = 160;
const GstClockTime kPollInterval = 100 * GST_MSECOND;
const GstClockTime kStallTimeout = 10 * GST_SECOND;

struct PipelineDeleter
{
    void operator()(GstElement *pipeline) const
    {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
};
using Pipeline = std::unique_ptr<GstElement, PipelineDeleter>;

// An error the pipeline posted, without waiting; empty for none.
QString errorOn(GstBus *bus)
{
    GstMessage *message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    if (!message)
        return QString();
    GError *error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    const QString text = QString::fromUtf8(error ? error->message : "unknown error");
    g_clear_error(&error);
    gst_message_unref(message);
    return text;
}

// The recorded picture's size, noted on a streaming thread from the decoder's caps.
struct RecordedSize
{
    std::mutex mutex;
    QSize size;

    QSize get()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return size;
    }
};

GstPadProbeReturn noteSize(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
        GstCaps *caps = nullptr;
        gst_event_parse_caps(event, &caps);
        GstVideoInfo video;
        if (caps && gst_video_info_from_caps(&video, caps)) {
            auto *recorded = static_cast<RecordedSize *>(data);
            std::lock_guard<std::mutex> lock(recorded->mutex);
            recorded->size = QSize(GST_VIDEO_INFO_WIDTH(&video), GST_VIDEO_INFO_HEIGHT(&video));
        }
    }
    return GST_PAD_PROBE_OK;
}

QVector<QRectF> normalised(const QVector<QRect> &regions, const QSize &size)
{
    QVector<QRectF> result;
    if (regions.isEmpty() || size.isEmpty()) {
        result.append(QRectF(0, 0, 1, 1));
        return result;
    }
    for (const QRect &region : regions) {
        result.append(QRectF(double(region.x()) / size.width(), double(region.y()) / size.height(),
                             double(region.width()) / size.width(), double(region.height()) / size.height()));
    }
    return result;
}

// What one clip gave, before the hits of touching clips are joined and the span applied.
struct ClipResult
{
    QVector<MotionDetector::Hit> hits;
    QString error; // empty where a picture was read
    qint64 firstSampleMs = LLONG_MIN;
    qint64 firstComparedMs = LLONG_MIN; // the first sample past the detector's warm-up
    bool openAtEnd = false;             // the last hit ran to the clip's last sample
};

// The picture of the largest share since the last hit ended: the peak of the next one.
struct PeakPicture
{
    double share = -1;
    QImage picture;
};

MotionDetector::Hit withPicture(MotionDetector::Hit hit, PeakPicture *peak)
{
    hit.peakPicture = peak->picture;
    *peak = PeakPicture();
    return hit;
}

ClipResult searchClip(const MotionSearch::Clip &clip, const MotionSearch::Options &options, qint64 toMs,
                      const std::function<bool()> &stopped)
{
    ClipResult result;
    const qint64 intervalMs = 1000 / qMax(1, options.samplesPerSecond);
    const QByteArray description = MotionSearch::decodeDescription(options.samplesPerSecond)
        + " ! appsink name=sink sync=false max-buffers=8";
    GError *parseError = nullptr;
    Pipeline pipeline(gst_parse_launch(description.constData(), &parseError));
    if (!pipeline) {
        result.error = QString::fromUtf8(parseError ? parseError->message : "no pipeline");
        g_clear_error(&parseError);
        return result;
    }
    GstElement *source = gst_bin_get_by_name(GST_BIN(pipeline.get()), "source");
    g_object_set(source, "location", QFile::encodeName(clip.path).constData(), nullptr);
    gst_object_unref(source);
    RecordedSize recorded;
    // Its construction reaches the streaming thread through its lock.
    recorded.get();
    GstElement *convert = gst_bin_get_by_name(GST_BIN(pipeline.get()), "convert");
    GstPad *convertSink = gst_element_get_static_pad(convert, "sink");
    gst_pad_add_probe(convertSink, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, noteSize, &recorded, nullptr);
    gst_object_unref(convertSink);
    gst_object_unref(convert);
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink");
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);

    std::unique_ptr<MotionDetector> detector;
    PeakPicture peak;
    const qint64 clipStartMs = clip.start.toMSecsSinceEpoch();
    bool read = false;
    bool ended = false;
    GstBus *bus = gst_element_get_bus(pipeline.get());
    QString error;
    qint64 waitedNs = 0;
    while (!stopped()) {
        GstSample *sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), kPollInterval);
        if (!sample) {
            // The end, an error (which never reaches the sink) or a clip that stalls.
            waitedNs += kPollInterval;
            error = errorOn(bus);
            ended = gst_app_sink_is_eos(GST_APP_SINK(sink));
            if (ended || waitedNs >= qint64(kStallTimeout) || !error.isEmpty())
                break;
            continue;
        }
        waitedNs = 0;
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        GstVideoInfo video;
        GstMapInfo map;
        qint64 ms = LLONG_MIN;
        if (buffer && GST_BUFFER_PTS_IS_VALID(buffer) && gst_video_info_from_caps(&video, gst_sample_get_caps(sample))
            && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            read = true;
            ms = clipStartMs + qint64(GST_BUFFER_PTS(buffer) / GST_MSECOND);
            if (result.firstSampleMs == LLONG_MIN)
                result.firstSampleMs = ms;
            if (!detector)
                detector.reset(new MotionDetector(normalised(options.regions, recorded.get()), options.sensitivity));
            const int width = GST_VIDEO_INFO_WIDTH(&video);
            const int height = GST_VIDEO_INFO_HEIGHT(&video);
            const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&video, 0);
            // Pictures before the span still build the background.
            const bool hitEnded = detector->feed(map.data, width, height, stride, ms, intervalMs);
            if (hitEnded) {
                result.hits.append(withPicture(detector->hit(), &peak));
            } else if (detector->lastShare() > peak.share) {
                // A copy of a picture 160 pixels wide, only where the share grew.
                peak.share = detector->lastShare();
                peak.picture = QImage(map.data, width, height, stride, QImage::Format_Grayscale8).copy();
            }
            if (result.firstComparedMs == LLONG_MIN && detector->warmedUp())
                result.firstComparedMs = ms;
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
        if (ms >= toMs)
            break;
    }
    if (detector && detector->finish()) {
        result.hits.append(withPicture(detector->hit(), &peak));
        result.openAtEnd = ended && error.isEmpty();
    }
    if (error.isEmpty())
        error = errorOn(bus);
    gst_object_unref(bus);
    gst_object_unref(sink);
    if (!read)
        result.error = error.isEmpty() ? QStringLiteral("no picture could be read") : error;
    return result;
}

int threadsFor(const MotionSearch::Options &options, int clips)
{
    const int wanted = options.threads > 0 ? options.threads : qMax(4, QThread::idealThreadCount());
    return qBound(1, wanted, qMax(1, clips));
}

} // namespace

QByteArray MotionSearch::decodeDescription(int samplesPerSecond)
{
    return "filesrc name=source ! decodebin ! videoconvert name=convert ! videorate drop-only=true ! "
           "videoscale ! video/x-raw,format=GRAY8,width=" + QByteArray::number(kAnalysisWidth)
        + ",pixel-aspect-ratio=1/1,framerate=" + QByteArray::number(qMax(1, samplesPerSecond)) + "/1";
}

MotionSearch::Result MotionSearch::run(const QVector<Clip> &clips, const Options &options,
                                       const std::function<void(const MotionDetector::Hit &)> &hitFound,
                                       const std::atomic<bool> *cancel,
                                       const std::function<void(int)> &clipsSearched)
{
    Result result;
    QString startError;
    if (!GstStartup::ensure(&startError)) {
        for (const Clip &clip : clips)
            result.skipped << QStringLiteral("%1: %2").arg(clip.path, startError);
        return result;
    }
    const qint64 intervalMs = 1000 / qMax(1, options.samplesPerSecond);
    const qint64 fromMs = options.from.isValid() ? options.from.toMSecsSinceEpoch() : LLONG_MIN;
    const qint64 toMs = options.to.isValid() ? options.to.toMSecsSinceEpoch() : LLONG_MAX;

    // Workers take the clips in order and leave each result in its slot; this thread reports
    // them in order as they come.
    std::mutex mutex;
    std::condition_variable done;
    std::vector<std::unique_ptr<ClipResult>> results(size_t(clips.size()));
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    const std::function<bool()> stopped = [&stop, cancel] { return stop || (cancel && *cancel); };
    std::vector<std::thread> workers;
    for (int i = 0; i < threadsFor(options, clips.size()); ++i) {
        workers.emplace_back([&] {
            for (int index = next++; index < clips.size() && !stopped(); index = next++) {
                std::unique_ptr<ClipResult> clipResult(new ClipResult(searchClip(clips[index], options, toMs, stopped)));
                std::lock_guard<std::mutex> lock(mutex);
                results[size_t(index)] = std::move(clipResult);
                done.notify_all();
            }
        });
    }

    const auto report = [&](const MotionDetector::Hit &hit) {
        if (stopped() || !(hit.endMs > fromMs && hit.startMs < toMs))
            return;
        result.hits.append(hit);
        if (hitFound)
            hitFound(hit);
    };
    // A hit that ran to its clip's end, held until the next clip says whether it goes on.
    bool pending = false;
    MotionDetector::Hit held;
    qint64 heldClipStartMs = LLONG_MIN;
    for (int index = 0; index < clips.size() && !stopped(); ++index) {
        std::unique_ptr<ClipResult> clipResult;
        {
            std::unique_lock<std::mutex> lock(mutex);
            while (!results[size_t(index)] && !stopped())
                done.wait_for(lock, std::chrono::milliseconds(kPollInterval / GST_MSECOND));
            clipResult = std::move(results[size_t(index)]);
        }
        if (!clipResult)
            break;
        if (!clipResult->error.isEmpty())
            result.skipped << QStringLiteral("%1: %2").arg(clips[index].path, clipResult->error);
        QVector<MotionDetector::Hit> &hits = clipResult->hits;
        const qint64 clipStartMs = clips[index].start.toMSecsSinceEpoch();
        if (pending) {
            // Touching: this clip's first sample follows the held hit's end within a sample
            // interval, and its motion is there from the first sample it compared.
            const bool goesOn = !hits.isEmpty() && clipStartMs > heldClipStartMs
                && qAbs(clipResult->firstSampleMs - held.endMs) <= intervalMs
                && hits.first().startMs == clipResult->firstComparedMs;
            if (goesOn) {
                hits.first().startMs = held.startMs;
                if (held.peak > hits.first().peak)
                    hits.first().peakPicture = held.peakPicture;
                hits.first().peak = qMax(hits.first().peak, held.peak);
            } else {
                report(held);
            }
            pending = false;
        }
        for (int i = 0; i < hits.size(); ++i) {
            if (i == hits.size() - 1 && clipResult->openAtEnd) {
                pending = true;
                held = hits[i];
                heldClipStartMs = clipStartMs;
            } else {
                report(hits[i]);
            }
        }
        if (clipsSearched && !stopped())
            clipsSearched(index + 1);
    }
    if (pending)
        report(held);
    stop = true;
    for (std::thread &worker : workers)
        worker.join();
    result.cancelled = cancel && *cancel;
    return result;
}
