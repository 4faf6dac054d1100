#include "motionsearch.h"

#include "clipheader.h"
#include "gststartup.h"
#include "motionregions.h"
#include "onvifreplaybranch.h"
#include "onvifrtsp.h"
#include "rtsploginprobe.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <climits>
#include <cstring>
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
const int kCancelPollMs = 100;
// The recorder's times of frames an interval apart, rounded to its clock's ticks.
const qint64 kTimeToleranceMs = 5;
const int kReplaysAtOnce = 2;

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

// How a pipeline decodes: the state its probes share, each holding a reference.
struct Decoding
{
    int workers = 1;
    bool keyFramesOnly = false;
    GstClockTime intervalNs = 0;
    GstClockTime keyGapNs = 0;
    std::mutex mutex;
    GstClockTime lastKeyNs = GST_CLOCK_TIME_NONE; // the last key frame let through
};
using DecodingRef = std::shared_ptr<Decoding>;

void releaseDecoding(gpointer data)
{
    delete static_cast<DecodingRef *>(data);
}

void releaseDecodingClosure(gpointer data, GClosure *)
{
    releaseDecoding(data);
}

// Frame threads pay off on large pictures only: small ones decode faster on one thread each,
// the workers filling the cores.
GstPadProbeReturn setDecoderThreads(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
        return GST_PAD_PROBE_OK;
    GstCaps *caps = nullptr;
    gst_event_parse_caps(event, &caps);
    const GstStructure *structure = caps ? gst_caps_get_structure(caps, 0) : nullptr;
    int width = 0, height = 0;
    if (structure && gst_structure_get_int(structure, "width", &width) && gst_structure_get_int(structure, "height", &height)) {
        Decoding &decoding = **static_cast<DecodingRef *>(data);
        std::unique_lock<std::mutex> lock(decoding.mutex);
        const int workers = decoding.workers;
        lock.unlock();
        const qint64 pixels = qint64(width) * height;
        const int threads = qBound(1, int(pixels / 400000), qMax(1, QThread::idealThreadCount() / qMax(1, workers)));
        GstElement *decoder = gst_pad_get_parent_element(pad);
        if (decoder) {
            g_object_set(decoder, "max-threads", threads, nullptr);
            gst_object_unref(decoder);
        }
    }
    return GST_PAD_PROBE_OK;
}

void decoderAdded(GstBin *, GstBin *, GstElement *element, gpointer data)
{
    GstElementFactory *factory = gst_element_get_factory(element);
    const char *klass = factory ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS) : nullptr;
    if (!klass || !strstr(klass, "Decoder") || !g_object_class_find_property(G_OBJECT_GET_CLASS(element), "max-threads"))
        return;
    GstPad *sinkPad = gst_element_get_static_pad(element, "sink");
    if (!sinkPad)
        return;
    gst_pad_add_probe(sinkPad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, setDecoderThreads,
                      new DecodingRef(*static_cast<DecodingRef *>(data)), releaseDecoding);
    gst_object_unref(sinkPad);
}

// Lets key frames through, as few as keep them at most a sample interval apart: one is let
// through once the next could come later than an interval after the last let through.
GstPadProbeReturn pickKeyFrames(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT))
        return GST_PAD_PROBE_DROP;
    if (!GST_BUFFER_PTS_IS_VALID(buffer))
        return GST_PAD_PROBE_OK;
    Decoding &decoding = **static_cast<DecodingRef *>(data);
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    std::lock_guard<std::mutex> lock(decoding.mutex);
    if (decoding.lastKeyNs != GST_CLOCK_TIME_NONE && pts + decoding.keyGapNs <= decoding.lastKeyNs + decoding.intervalNs)
        return GST_PAD_PROBE_DROP;
    decoding.lastKeyNs = pts;
    return GST_PAD_PROBE_OK;
}

// A replay on its way to the detector: its frames count from the first one the recorder
// sends, as a clip's from its start; one at or past the span's end ends it.
struct ReplayFrames
{
    // Guards all of it, between the streaming threads and the search.
    std::mutex mutex;
    qint64 stopNs = 0; // since 1900
    qint64 firstNs = -1;
    bool past = false;
};

bool replayFrame(GstBuffer **frame, void *data)
{
    auto *replay = static_cast<ReplayFrames *>(data);
    if (!GST_BUFFER_PTS_IS_VALID(*frame))
        return false;
    const qint64 ns = qint64(GST_BUFFER_PTS(*frame));
    qint64 firstNs;
    {
        std::lock_guard<std::mutex> lock(replay->mutex);
        if (replay->past)
            return false;
        if (ns >= replay->stopNs) {
            replay->past = true;
            return false;
        }
        if (replay->firstNs < 0)
            replay->firstNs = ns;
        // Frames come in decoding order: one may be shown before the first.
        if (ns < replay->firstNs)
            return false;
        firstNs = replay->firstNs;
    }
    *frame = gst_buffer_make_writable(*frame);
    GST_BUFFER_PTS(*frame) = GstClockTime(ns - firstNs);
    return true;
}

// Asks the recorder which login its replay wants, on this worker's thread; false with why
// where the replay cannot log in, and without one on a cancel.
bool probeLogin(const PlayItem &item, RtspLoginProbe *probe, const std::function<bool()> &stopped, QString *error)
{
    if (item.user.isEmpty())
        return true;
    QEventLoop loop;
    QObject::connect(probe, SIGNAL(finished()), &loop, SLOT(quit()));
    // A recorder slow to answer must not hold a cancel up for the probe's whole time.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (stopped())
            loop.quit();
    });
    poll.start(kCancelPollMs);
    probe->start();
    loop.exec();
    switch (probe->outcome()) {
    case RtspLoginProbe::Open:
    case RtspLoginProbe::Digest:
        return true;
    case RtspLoginProbe::Pending:
        break;
    case RtspLoginProbe::BasicOnly:
        *error = QCoreApplication::translate("MotionSearch", "the NVR asks for a Basic login, which plain RTSP would carry readable; it is refused");
        break;
    case RtspLoginProbe::Unknown:
        *error = QCoreApplication::translate("MotionSearch", "the NVR asks for a login of a kind the replay does not answer");
        break;
    case RtspLoginProbe::Failed:
        *error = probe->errorString();
        break;
    }
    return false;
}

GstElement *launch(const QByteArray &description, QString *error)
{
    GError *parseError = nullptr;
    GstElement *pipeline = gst_parse_launch(description.constData(), &parseError);
    if (!pipeline)
        *error = QString::fromUtf8(parseError ? parseError->message : "no pipeline");
    g_clear_error(&parseError);
    return pipeline;
}

QByteArray analysedPicture()
{
    return "videoscale name=scale ! videoconvert ! video/x-raw,format=GRAY8,width=" + QByteArray::number(kAnalysisWidth)
        + ",pixel-aspect-ratio=1/1";
}

void shareDecoderThreads(GstElement *pipeline, int workers)
{
    DecodingRef decoding = std::make_shared<Decoding>();
    {
        std::lock_guard<std::mutex> lock(decoding->mutex);
        decoding->workers = workers;
    }
    g_signal_connect_data(pipeline, "deep-element-added", G_CALLBACK(decoderAdded), new DecodingRef(decoding),
                          releaseDecodingClosure, GConnectFlags(0));
}

// The replay's pipeline: rtspsrc "source", whose video OnvifReplayBranch links into
// decodebin "decode". The decoded frames are picked to a few a second as a file's; key frames
// sent alone, an interval apart, all pass.
GstElement *replayPipeline(int samplesPerSecond, int workers, const QByteArray &sink, QString *error)
{
    GstElement *pipeline = launch("rtspsrc name=source decodebin name=decode ! videorate drop-only=true ! "
                                      + analysedPicture() + ",framerate=" + QByteArray::number(qMax(1, samplesPerSecond))
                                      + "/1 ! " + sink,
                                  error);
    if (pipeline)
        shareDecoderThreads(pipeline, workers);
    return pipeline;
}

QString timeText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// What one clip gave, before the hits of touching clips are joined and the span applied.
struct ClipResult
{
    QVector<MotionDetector::Hit> hits;
    QString error; // empty where a picture was read
    qint64 firstSampleMs = LLONG_MIN;
    qint64 firstComparedMs = LLONG_MIN; // the first sample past the detector's warm-up
    bool openAtEnd = false;             // the last hit ran to the clip's last sample
    bool keyFramesOnly = false;
    // A replay on key frames alone whose key frames came further apart than a sample
    // interval: its samples would be too, and it is searched again on every frame.
    bool sparseKeyFrames = false;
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

ClipResult searchClip(const MotionSearch::Clip &clip, const MotionSearch::Options &options, int workers,
                      qint64 toMs, const std::function<bool()> &stopped, bool intraWhereOffered)
{
    ClipResult result;
    const qint64 intervalMs = 1000 / qMax(1, options.samplesPerSecond);
    const QByteArray sinkDescription = "appsink name=sink sync=false max-buffers=8";
    const PlayItem &replay = clip.replay;
    const bool replayed = replay.kind == PlayItem::Replay;
    RtspLoginProbe probe{QUrl(replay.uri)};
    if (replayed && !probeLogin(replay, &probe, stopped, &result.error))
        return result;
    // The streaming threads use these until the pipeline has stopped.
    RecordedSize recorded;
    ReplayFrames frames;
    std::unique_ptr<OnvifReplayBranch> branch;
    QString pipelineError;
    Pipeline pipeline(replayed ? replayPipeline(options.samplesPerSecond, workers, sinkDescription, &pipelineError)
                               : MotionSearch::decodePipeline(clip.path, options.samplesPerSecond, workers, sinkDescription,
                                                              &result.keyFramesOnly, &pipelineError));
    if (!pipeline) {
        result.error = pipelineError;
        return result;
    }
    const qint64 stopNs = replayed ? OnvifRtsp::rangeNs(replay.stop.toMSecsSinceEpoch(), replay.clockOffsetMs) : 0;
    if (replayed) {
        {
            std::lock_guard<std::mutex> lock(frames.mutex);
            frames.stopNs = stopNs;
        }
        GstElement *source = gst_bin_get_by_name(GST_BIN(pipeline.get()), "source");
        GstElement *decode = gst_bin_get_by_name(GST_BIN(pipeline.get()), "decode");
        OnvifReplayBranch::Options replayOptions;
        replayOptions.rateControl = false;
        replayOptions.parse = true;
        replayOptions.discardOthers = true;
        replayOptions.intraWhereOffered = intraWhereOffered;
        replayOptions.filter = replayFrame;
        replayOptions.filterData = &frames;
        branch.reset(new OnvifReplayBranch(pipeline.get(), source, decode, replay, replayOptions));
        if (probe.outcome() == RtspLoginProbe::Digest)
            branch->setDigest(replay, probe.realm(), probe.nonce(), probe.opaque());
        // In ONVIF mode a seek is the recording's time since 1900: "Range: clock=".
        const qint64 startNs = OnvifRtsp::rangeNs(replay.start.toMSecsSinceEpoch(), replay.clockOffsetMs);
        gst_element_send_event(source, gst_event_new_seek(1.0, GST_FORMAT_TIME,
                                                          GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                                          GST_SEEK_TYPE_SET, startNs, GST_SEEK_TYPE_SET, stopNs));
        gst_object_unref(decode);
        gst_object_unref(source);
    }
    // Its construction reaches the streaming thread through its lock.
    recorded.get();
    GstElement *scale = gst_bin_get_by_name(GST_BIN(pipeline.get()), "scale");
    GstPad *scaleSink = gst_element_get_static_pad(scale, "sink");
    gst_pad_add_probe(scaleSink, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, noteSize, &recorded, nullptr);
    gst_object_unref(scaleSink);
    gst_object_unref(scale);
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
    bool endSent = false;
    bool missed = false; // the frame regions lie outside the recorded picture
    qint64 lastMs = LLONG_MIN;
    while (!stopped()) {
        GstSample *sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), kPollInterval);
        if (!sample) {
            // The end, an error (which never reaches the sink) or a clip that stalls.
            waitedNs += kPollInterval;
            error = errorOn(bus);
            ended = gst_app_sink_is_eos(GST_APP_SINK(sink));
            if (ended || waitedNs >= qint64(kStallTimeout) || !error.isEmpty())
                break;
            // Past the span's end the replay ends as if the recorder had ended it.
            if (replayed && !endSent) {
                bool past;
                {
                    std::lock_guard<std::mutex> lock(frames.mutex);
                    past = frames.past;
                }
                if (past || branch->recorderEnded(stopNs))
                    endSent = branch->endStream();
            }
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
            if (replayed) {
                qint64 firstNs;
                {
                    std::lock_guard<std::mutex> lock(frames.mutex);
                    firstNs = frames.firstNs;
                }
                ms = OnvifRtsp::wallMs(firstNs + qint64(GST_BUFFER_PTS(buffer)), replay.clockOffsetMs);
            } else {
                ms = clipStartMs + qint64(GST_BUFFER_PTS(buffer) / GST_MSECOND);
            }
            if (replayed && branch->intraAsked()
                && branch->keyFrames().intervalNs > (intervalMs + kTimeToleranceMs) * qint64(GST_MSECOND)) {
                result.sparseKeyFrames = true;
                gst_buffer_unmap(buffer, &map);
                gst_sample_unref(sample);
                break;
            }
            lastMs = ms;
            if (result.firstSampleMs == LLONG_MIN)
                result.firstSampleMs = ms;
            if (!detector) {
                const QSize size = recorded.get();
                const QVector<QRect> regions = options.frameRegions.isEmpty()
                    ? options.regions
                    : MotionRegions::toRecorded(options.frameRegions, options.frameSize, size);
                if (regions.isEmpty() && !options.frameRegions.isEmpty()) {
                    missed = true;
                    gst_buffer_unmap(buffer, &map);
                    gst_sample_unref(sample);
                    break;
                }
                detector.reset(new MotionDetector(normalised(regions, size), options.sensitivity));
            }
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
    if (missed)
        result.error = QCoreApplication::translate("MotionSearch", "the regions lie outside the recorded picture");
    if (result.sparseKeyFrames || missed)
        return result;
    if (replayed && !stopped() && (read || error.isEmpty())) {
        result.keyFramesOnly = branch->intraAsked();
        bool past;
        {
            std::lock_guard<std::mutex> lock(frames.mutex);
            past = frames.past;
        }
        // A recorder that drops the replay half-way leaves the rest of the span unsearched.
        const bool whole = read && error.isEmpty() && (past || lastMs >= toMs || branch->recorderEnded(stopNs));
        const QString after = timeText(read ? lastMs : replay.start.toMSecsSinceEpoch());
        if (!whole && error.isEmpty())
            result.error = QCoreApplication::translate("MotionSearch", "the NVR ended the replay after %1, before the span's end at %2")
                               .arg(after, timeText(replay.stop.toMSecsSinceEpoch()));
        else if (!whole)
            result.error = QCoreApplication::translate("MotionSearch", "the NVR broke the replay off after %1: %2").arg(after, error);
        return result;
    }
    if (!read)
        result.error = error.isEmpty() ? QStringLiteral("no picture could be read") : error;
    return result;
}

int threadsFor(const MotionSearch::Options &options, const QVector<MotionSearch::Clip> &clips)
{
    // Recorders serve few replays at once; the network, not the cores, bounds theirs.
    const bool replays = std::any_of(clips.begin(), clips.end(), [](const MotionSearch::Clip &clip) {
        return clip.replay.kind == PlayItem::Replay;
    });
    const int wanted = options.threads > 0 ? options.threads
        : replays                          ? kReplaysAtOnce
                                           : qMax(4, QThread::idealThreadCount());
    return qBound(1, wanted, qMax(1, int(clips.size())));
}

} // namespace

GstElement *MotionSearch::decodePipeline(const QString &path, int samplesPerSecond, int workers, const QByteArray &sink,
                                         bool *keyFramesOnly, QString *error)
{
    DecodingRef decoding = std::make_shared<Decoding>();
    // Only the sample tables of MP4 say how far apart all key frames are.
    const ClipHeader::Info header = ClipHeader::read(path);
    {
        // Read by the streaming threads' probes under the same lock.
        std::lock_guard<std::mutex> lock(decoding->mutex);
        decoding->workers = workers;
        decoding->intervalNs = GST_SECOND / GstClockTime(qMax(1, samplesPerSecond));
        decoding->keyFramesOnly = header.container == ClipHeader::IsoMedia && header.keyFrameGapMs > 0
            && GstClockTime(header.keyFrameGapMs) * GST_MSECOND <= decoding->intervalNs;
        decoding->keyGapNs = GstClockTime(qMax<qint64>(0, header.keyFrameGapMs)) * GST_MSECOND;
        *keyFramesOnly = decoding->keyFramesOnly;
    }
    const QByteArray picture = analysedPicture();
    // The samples are picked, and scaled down, before any picture is converted: the frames
    // dropped cost their decoding alone, and the luma is turned to gray at the small size.
    const QByteArray description = *keyFramesOnly
        ? "filesrc name=source ! qtdemux name=demux demux.video_0 ! identity name=keys ! decodebin ! " + picture
        : "filesrc name=source ! decodebin ! videorate drop-only=true ! " + picture
            + ",framerate=" + QByteArray::number(qMax(1, samplesPerSecond)) + "/1";
    GstElement *pipeline = launch(description + " ! " + sink, error);
    if (!pipeline)
        return nullptr;
    GstElement *source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
    g_object_set(source, "location", QFile::encodeName(path).constData(), nullptr);
    gst_object_unref(source);
    if (*keyFramesOnly) {
        GstElement *keys = gst_bin_get_by_name(GST_BIN(pipeline), "keys");
        GstPad *keysSink = gst_element_get_static_pad(keys, "sink");
        gst_pad_add_probe(keysSink, GST_PAD_PROBE_TYPE_BUFFER, pickKeyFrames, new DecodingRef(decoding), releaseDecoding);
        gst_object_unref(keysSink);
        gst_object_unref(keys);
    }
    g_signal_connect_data(pipeline, "deep-element-added", G_CALLBACK(decoderAdded), new DecodingRef(decoding),
                          releaseDecodingClosure, GConnectFlags(0));
    return pipeline;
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
    const int threads = threadsFor(options, clips);
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back([&] {
            for (int index = next++; index < clips.size() && !stopped(); index = next++) {
                std::unique_ptr<ClipResult> clipResult(
                    new ClipResult(searchClip(clips[index], options, threads, toMs, stopped, true)));
                if (clipResult->sparseKeyFrames && !stopped())
                    *clipResult = searchClip(clips[index], options, threads, toMs, stopped, false);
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
        result.keyFrameClips += clipResult->keyFramesOnly ? 1 : 0;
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
