#include "clipexporter.h"

#include "clipheader.h"
#include "generatedpicture.h"
#include "gststartup.h"
#include "mp4dates.h"
#include "onvifreplaybranch.h"
#include "onvifrtsp.h"
#include "rtsploginprobe.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimer>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int kMaxNameSuffix = 10000;
const GstClockTime kPollInterval = 100 * GST_MSECOND;
const int kCancelPollMs = 100;
// An export whose position has not moved for this long is taken as failed.
const qint64 kStallMs = 30000;
// How far a written file's length may stray from its clips' before it is taken as wrong:
// headers round, and each clip may gain or lose a frame where it joins the next.
const qint64 kDurationToleranceMs = 200;
const qint64 kJoinToleranceMs = 50;
// A replay starts and ends at the recorder's frames, which may be a second apart.
const qint64 kReplayToleranceMs = 1000;

struct Branch
{
    GstElement *pipeline = nullptr;
    GstPad *target = nullptr; // the concat pad the clip's video goes to
};

// A stream nobody writes goes to a sink of its own, so that it does not hold up the others.
void discard(GstElement *pipeline, GstPad *pad)
{
    GstElement *sink = gst_element_factory_make("fakesink", nullptr);
    gst_bin_add(GST_BIN(pipeline), sink);
    gst_element_sync_state_with_parent(sink);
    GstPad *sinkPad = gst_element_get_static_pad(sink, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
}

// A demuxed stream of one clip: its video to the clip's concat pad, anything else discarded.
void onDemuxedPad(GstElement *, GstPad *pad, gpointer data)
{
    auto *branch = static_cast<Branch *>(data);
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const bool video = caps && gst_caps_get_size(caps) > 0
        && g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "video/");
    if (caps)
        gst_caps_unref(caps);
    if (video && !gst_pad_is_linked(branch->target))
        gst_pad_link(pad, branch->target);
    else
        discard(branch->pipeline, pad);
}

QString parserFor(const QString &codec)
{
    if (codec == QLatin1String("video/x-h264"))
        return QStringLiteral("h264parse");
    if (codec == QLatin1String("video/x-h265"))
        return QStringLiteral("h265parse");
    if (codec == QLatin1String("video/mpeg"))
        return QStringLiteral("mpeg4videoparse");
    return QString();
}

bool mp4Codec(const QString &codec)
{
    return !parserFor(codec).isEmpty();
}

QString seconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 2);
}

// The hidden file being written: created exclusively, never through a link, and written
// through this descriptor alone, so that nobody can slip another file under the muxer.
struct PartFile
{
    QString path;
    int fd = -1;

    ~PartFile()
    {
        if (fd >= 0)
            ::close(fd);
        if (!path.isEmpty())
            ::unlink(QFile::encodeName(path).constData());
    }
};

// Reserves a new hidden file in folder; false with errno.
bool reservePart(const QString &folder, const QString &base, PartFile *part)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = QDir(folder).filePath(QStringLiteral(".%1.%2.part").arg(base).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            part->path = path;
            part->fd = fd;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether path names, without a link, the file written through fd.
bool holdsWritten(const PartFile &part, const QString &path)
{
    struct stat written, named;
    return ::fstat(part.fd, &written) == 0 && ::lstat(QFile::encodeName(path).constData(), &named) == 0
        && S_ISREG(named.st_mode) && sameFile(written, named);
}

// The part on disk and still the file that was written; false with why, naming name.
bool checkWritten(const PartFile &part, const QString &name, QString *error)
{
    if (::fsync(part.fd) != 0) {
        *error = QStringLiteral("%1: %2").arg(name, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (!holdsWritten(part, part.path)) {
        *error = QCoreApplication::translate("ClipExporter", "%1: the file being written was replaced by another; nothing was published").arg(name);
        return false;
    }
    return true;
}

// The written file's header states the video's length; it must be what the clips hold.
bool checkDuration(const PartFile &part, const QString &name, qint64 expectedMs, qint64 toleranceMs, QString *error)
{
    QFile file;
    if (!file.open(part.fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        *error = QStringLiteral("%1: %2").arg(name, file.errorString());
        return false;
    }
    const ClipHeader::Info written = ClipHeader::read(&file);
    if (written.durationMs < 0) {
        *error = QCoreApplication::translate("ClipExporter", "%1: the written file states no duration (%2) where its recordings hold %3 s")
                     .arg(name, written.error, seconds(expectedMs));
        return false;
    }
    if (qAbs(written.durationMs - expectedMs) > toleranceMs) {
        *error = QCoreApplication::translate("ClipExporter", "%1: the written file holds %2 s of video where its recordings hold %3 s")
                     .arg(name, seconds(written.durationMs), seconds(expectedMs));
        return false;
    }
    return true;
}

// The written MP4's headers dated by its first frame; false with why, naming name.
bool stampMp4(const PartFile &part, const QString &name, const QDateTime &firstFrame, QString *error)
{
    QString why;
    if (Mp4Dates::stamp(part.fd, firstFrame, &why))
        return true;
    *error = QStringLiteral("%1: %2").arg(name, why);
    return false;
}

// How far the video reaching the muxer goes on the file's timeline. The muxer's own header
// takes the longest track, and the recorded times' track runs to where the video should end.
struct VideoEnd
{
    VideoEnd() { gst_segment_init(&segment, GST_FORMAT_UNDEFINED); }

    std::mutex mutex; // between the streaming thread and the writer
    GstSegment segment;
    qint64 endNs = 0;
};

GstPadProbeReturn measureVideo(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    auto *end = static_cast<VideoEnd *>(data);
    std::lock_guard<std::mutex> lock(end->mutex);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT)
            gst_event_copy_segment(event, &end->segment);
        return GST_PAD_PROBE_OK;
    }
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (end->segment.format != GST_FORMAT_TIME || !GST_BUFFER_PTS_IS_VALID(buffer))
        return GST_PAD_PROBE_OK;
    const guint64 shown = gst_segment_to_running_time(&end->segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
    if (shown != GST_CLOCK_TIME_NONE) {
        const qint64 duration = GST_BUFFER_DURATION_IS_VALID(buffer) ? qint64(GST_BUFFER_DURATION(buffer)) : 0;
        end->endNs = std::max(end->endNs, qint64(shown) + duration);
    }
    return GST_PAD_PROBE_OK;
}

// The video that reached the muxer must be what the recordings hold; false with why.
bool checkVideoLength(const QString &name, qint64 writtenMs, qint64 expectedMs, qint64 toleranceMs, QString *error)
{
    if (qAbs(writtenMs - expectedMs) <= toleranceMs)
        return true;
    *error = QCoreApplication::translate("ClipExporter", "%1: the written file holds %2 s of video where its recordings hold %3 s")
                 .arg(name, seconds(writtenMs), seconds(expectedMs));
    return false;
}

// Gives part its final name "base.ext", "base (2).ext", ... without replacing anything.
QString publish(const PartFile &part, const QString &folder, const QString &base, const QString &extension,
                QString *error)
{
    for (int n = 1; n <= kMaxNameSuffix; ++n) {
        const QString name = n == 1 ? QStringLiteral("%1.%2").arg(base, extension)
                                    : QStringLiteral("%1 (%2).%3").arg(base).arg(n).arg(extension);
        const QString target = QDir(folder).filePath(name);
        if (::link(QFile::encodeName(part.path).constData(), QFile::encodeName(target).constData()) == 0) {
            // The part's name may have changed hands between the check and the link.
            if (!holdsWritten(part, target)) {
                ::unlink(QFile::encodeName(target).constData());
                *error = QCoreApplication::translate("ClipExporter", "%1: the file being written was replaced by another; nothing was published").arg(target);
                return QString();
            }
            return target;
        }
        if (errno != EEXIST) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return QString();
        }
    }
    *error = QCoreApplication::translate("ClipExporter", "no free file name");
    return QString();
}

GstElement *add(GstElement *pipeline, const char *factory, QString *error)
{
    GstElement *element = gst_element_factory_make(factory, nullptr);
    if (!element) {
        *error = QCoreApplication::translate("ClipExporter", "the GStreamer element %1 is missing").arg(QString::fromLatin1(factory));
        return nullptr;
    }
    gst_bin_add(GST_BIN(pipeline), element);
    return element;
}

// A stretch of the file's video recorded without a break: lengthMs from fileMs on, its first
// frame recorded at start.
struct Stretch
{
    qint64 fileMs = 0;
    qint64 lengthMs = 0;
    QDateTime start;
};

// What a player shows beside the picture: the local time to the second, then the camera.
QString timeText(const QDateTime &time, const QString &camera)
{
    const QString when = time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return camera.isEmpty() ? when : QStringLiteral("%1 %2").arg(when, camera);
}

// The file's creation time is its first frame's, in UTC, not the moment of the export.
// matroskamux takes it for DateUTC; mp4mux only keeps the tag beside its own clock's time in
// the headers, which Mp4Dates corrects once the file is written.
void dateFile(GstElement *mux, const QDateTime &firstFrame)
{
    GstDateTime *date = gst_date_time_new_from_unix_epoch_utc_usecs(firstFrame.toMSecsSinceEpoch() * 1000);
    gst_tag_setter_add_tags(GST_TAG_SETTER(mux), GST_TAG_MERGE_REPLACE, GST_TAG_DATE_TIME, date, nullptr);
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(mux), "creation-time")) {
        GDateTime *utc = gst_date_time_to_g_date_time(date);
        g_object_set(mux, "creation-time", utc, nullptr);
        g_date_time_unref(utc);
    }
    gst_date_time_unref(date);
}

// A subtitle track beside the video for the recorded time: its source, fed by pushTimes().
GstElement *addTimeTrack(GstElement *pipeline, GstElement *mux, QString *error)
{
    GstElement *source = add(pipeline, "appsrc", error);
    if (!source)
        return nullptr;
    GstCaps *caps = gst_caps_new_simple("text/x-raw", "format", G_TYPE_STRING, "utf8", nullptr);
    g_object_set(source, "caps", caps, "format", GST_FORMAT_TIME, "max-bytes", guint64(0), nullptr);
    gst_caps_unref(caps);
    GstPad *target = gst_element_request_pad_simple(mux, "subtitle_%u");
    GstPad *pad = gst_element_get_static_pad(source, "src");
    const bool linked = target && gst_pad_link(pad, target) == GST_PAD_LINK_OK;
    gst_object_unref(pad);
    if (target)
        gst_object_unref(target);
    if (!linked) {
        *error = QCoreApplication::translate("ClipExporter", "the recorded times cannot be written beside the video");
        return nullptr;
    }
    return source;
}

// The recorded time once a second, each text at its moment on the video's timeline in the
// file, then the track's end. They are all queued at once: a few bytes a second of video.
void pushTimes(GstElement *source, const std::vector<Stretch> &stretches, const QString &camera)
{
    for (const Stretch &stretch : stretches) {
        for (qint64 ms = 0; ms < stretch.lengthMs; ms += 1000) {
            const QByteArray text = timeText(stretch.start.addMSecs(ms), camera).toUtf8();
            GstBuffer *buffer = gst_buffer_new_memdup(text.constData(), gsize(text.size()));
            GST_BUFFER_PTS(buffer) = GstClockTime(stretch.fileMs + ms) * GST_MSECOND;
            GST_BUFFER_DURATION(buffer) = GstClockTime(std::min<qint64>(1000, stretch.lengthMs - ms)) * GST_MSECOND;
            gst_app_src_push_buffer(GST_APP_SRC(source), buffer);
        }
    }
    gst_app_src_end_of_stream(GST_APP_SRC(source));
}

// The file dated by its first frame, with the recorded times beside its video.
bool addTimes(GstElement *pipeline, GstElement *mux, const std::vector<Stretch> &stretches, const QString &camera,
              QString *error)
{
    GstElement *source = addTimeTrack(pipeline, mux, error);
    if (!source)
        return false;
    dateFile(mux, stretches.front().start);
    pushTimes(source, stretches, camera);
    return true;
}

// Builds filesrc ! demuxer ! concat per clip, then concat ! parser ! muxer ! fdsink. The
// header told the container, so no type finding; the stream is parsed once, after concat.
bool build(GstElement *pipeline, const QStringList &clips, const std::vector<ClipHeader::Container> &containers,
           const QString &codec, bool mp4, const PartFile &part, const std::vector<Stretch> &stretches,
           const QString &camera, VideoEnd *videoEnd, std::vector<Branch> *branches, QString *error)
{
    GstElement *concat = add(pipeline, "concat", error);
    const QString parserName = parserFor(codec);
    GstElement *parser = parserName.isEmpty() ? add(pipeline, "identity", error)
                                              : add(pipeline, parserName.toLatin1().constData(), error);
    GstElement *mux = add(pipeline, mp4 ? "mp4mux" : "matroskamux", error);
    GstElement *sink = add(pipeline, "fdsink", error);
    if (!concat || !parser || !mux || !sink)
        return false;
    g_object_set(sink, "fd", part.fd, nullptr);
    if (!gst_element_link_many(concat, parser, mux, sink, nullptr)) {
        *error = QCoreApplication::translate("ClipExporter", "the video cannot be written as %1").arg(mp4 ? "MP4" : "Matroska");
        return false;
    }
    GstPad *parsed = gst_element_get_static_pad(parser, "src");
    gst_pad_add_probe(parsed, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      measureVideo, videoEnd, nullptr);
    gst_object_unref(parsed);
    if (!stretches.empty() && !addTimes(pipeline, mux, stretches, camera, error))
        return false;
    branches->resize(size_t(clips.size()));
    for (int i = 0; i < clips.size(); ++i) {
        GstElement *source = add(pipeline, "filesrc", error);
        GstElement *parse = add(pipeline, containers[size_t(i)] == ClipHeader::IsoMedia ? "qtdemux" : "matroskademux", error);
        if (!source || !parse)
            return false;
        g_object_set(source, "location", QFile::encodeName(clips[i]).constData(), nullptr);
        gst_element_link(source, parse);
        Branch &branch = (*branches)[size_t(i)];
        branch.pipeline = pipeline;
        branch.target = gst_element_request_pad_simple(concat, "sink_%u");
        g_signal_connect(parse, "pad-added", G_CALLBACK(onDemuxedPad), &branch);
    }
    return true;
}

// Runs the pipeline to its end; false with why on an error or a cancel. position(ns) says how
// far the writing has come, and may end the stream; by default the pipeline is asked.
bool run(GstElement *pipeline, const std::function<bool(qint64)> &progress, bool *cancelled, QString *error,
         const std::function<bool(gint64 *)> &positionOf = std::function<bool(gint64 *)>())
{
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        *error = QCoreApplication::translate("ClipExporter", "the export could not be started");
        gst_element_set_state(pipeline, GST_STATE_NULL);
        return false;
    }
    GstBus *bus = gst_element_get_bus(pipeline);
    bool ok = false;
    gint64 position = 0;
    QElapsedTimer stalled;
    stalled.start();
    for (;;) {
        if (progress && !progress(position / gint64(GST_MSECOND))) {
            *cancelled = true;
            *error = QCoreApplication::translate("ClipExporter", "cancelled");
            break;
        }
        GstMessage *message = gst_bus_timed_pop_filtered(bus, kPollInterval,
                                                         GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (message) {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                GError *gerror = nullptr;
                gst_message_parse_error(message, &gerror, nullptr);
                *error = QString::fromUtf8(gerror ? gerror->message : "unknown error");
                g_clear_error(&gerror);
            } else {
                ok = true;
            }
            gst_message_unref(message);
            break;
        }
        const gint64 before = position;
        const bool known = positionOf ? positionOf(&position)
                                      : gst_element_query_position(pipeline, GST_FORMAT_TIME, &position);
        if (!known)
            position = before;
        if (position != before)
            stalled.restart();
        else if (stalled.hasExpired(kStallMs)) {
            *error = QCoreApplication::translate("ClipExporter", "the export came to a standstill");
            break;
        }
    }
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    return ok;
}

// A recorder's replay on its way into a file. The depayloaded frames carry the recorder's
// ONVIF time; they count from the first one, and those past the end of the recording end
// the file.
struct Replay
{
    // Guards all of it, between the streaming threads and the writer.
    std::mutex mutex;
    qint64 stopNs = 0; // ns since 1900
    qint64 firstNs = -1;
    qint64 writtenNs = 0;
    bool ended = false;
};

bool replayFrame(GstBuffer **frame, void *data)
{
    auto *replay = static_cast<Replay *>(data);
    if (!GST_BUFFER_PTS_IS_VALID(*frame))
        return false;
    const qint64 ns = qint64(GST_BUFFER_PTS(*frame));
    qint64 firstNs;
    {
        std::lock_guard<std::mutex> lock(replay->mutex);
        if (replay->ended)
            return false;
        if (ns >= replay->stopNs) {
            replay->ended = true;
            return false;
        }
        if (replay->firstNs < 0)
            replay->firstNs = ns;
        // Frames come in decoding order: one may be shown before the first.
        if (ns < replay->firstNs)
            return false;
        replay->writtenNs = std::max(replay->writtenNs, ns - replay->firstNs);
        firstNs = replay->firstNs;
    }
    *frame = gst_buffer_make_writable(*frame);
    GST_BUFFER_PTS(*frame) = GstClockTime(ns - firstNs);
    return true;
}

} // namespace

ClipExporter::Result ClipExporter::writeReplay(const PlayItem &item, const QString &folder,
                                               const QString &baseName,
                                               const std::function<bool(qint64)> &progress,
                                               const QString &camera)
{
    Result result;
    if (item.kind != PlayItem::Replay || item.isNull()) {
        result.error = QCoreApplication::translate("ClipExporter", "nothing to write");
        return result;
    }
    // The login is Digest alone, answered to the recorder's challenge; this thread may wait.
    RtspLoginProbe probe{QUrl(item.uri)};
    if (!item.user.isEmpty()) {
        QEventLoop loop;
        QObject::connect(&probe, SIGNAL(finished()), &loop, SLOT(quit()));
        // A recorder slow to answer must not hold a cancel up for the probe's whole time.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (progress && !progress(0))
                loop.quit();
        });
        poll.start(kCancelPollMs);
        probe.start();
        loop.exec();
        if (probe.outcome() == RtspLoginProbe::Pending) {
            result.cancelled = true;
            result.error = QCoreApplication::translate("ClipExporter", "cancelled");
            return result;
        }
        QString refusal;
        if (probe.outcome() == RtspLoginProbe::BasicOnly)
            refusal = QCoreApplication::translate("ClipExporter", "the NVR asks for a Basic login, which plain RTSP would carry readable; it is refused");
        else if (probe.outcome() == RtspLoginProbe::Unknown)
            refusal = QCoreApplication::translate("ClipExporter", "the NVR asks for a login of a kind the replay does not answer");
        else if (probe.outcome() == RtspLoginProbe::Failed)
            refusal = probe.errorString();
        if (!refusal.isEmpty()) {
            result.error = refusal;
            return result;
        }
    }
    PartFile part;
    if (!reservePart(folder, baseName, &part)) {
        result.error = QStringLiteral("%1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return result;
    }
    Replay replay;
    {
        std::lock_guard<std::mutex> lock(replay.mutex);
        replay.stopNs = OnvifRtsp::rangeNs(item.stop.toMSecsSinceEpoch(), item.clockOffsetMs);
    }
    GstElement *pipeline = gst_pipeline_new(nullptr);
    GstElement *source = add(pipeline, "rtspsrc", &result.error);
    GstElement *mux = source ? add(pipeline, "matroskamux", &result.error) : nullptr;
    GstElement *sink = mux ? add(pipeline, "fdsink", &result.error) : nullptr;
    // The muxer waits for the times' first text, which waits for the first frame's time.
    GstElement *times = sink ? addTimeTrack(pipeline, mux, &result.error) : nullptr;
    bool ok = times;
    std::unique_ptr<OnvifReplayBranch> branch;
    if (ok) {
        OnvifReplayBranch::Options options;
        options.rateControl = false;
        options.parse = true;
        options.discardOthers = true;
        options.filter = replayFrame;
        options.filterData = &replay;
        branch.reset(new OnvifReplayBranch(pipeline, source, mux, item, options));
        if (probe.outcome() == RtspLoginProbe::Digest)
            branch->setDigest(item, probe.realm(), probe.nonce(), probe.opaque());
        g_object_set(sink, "fd", part.fd, nullptr);
        gst_element_link(mux, sink);
        // In ONVIF mode a seek is the recording's time since 1900: "Range: clock=".
        const qint64 startNs = OnvifRtsp::rangeNs(item.start.toMSecsSinceEpoch(), item.clockOffsetMs);
        gst_element_send_event(source, gst_event_new_seek(1.0, GST_FORMAT_TIME,
                                                          GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                                          GST_SEEK_TYPE_SET, startNs, GST_SEEK_TYPE_SET,
                                                          replay.stopNs));
        bool eosSent = false;
        bool timed = false;
        ok = run(pipeline, progress, &result.cancelled, &result.error, [&](gint64 *position) {
            bool ended;
            qint64 firstNs;
            {
                std::lock_guard<std::mutex> lock(replay.mutex);
                *position = replay.writtenNs;
                ended = replay.ended;
                firstNs = replay.firstNs;
            }
            if (!timed && firstNs >= 0) {
                const QDateTime first = QDateTime::fromMSecsSinceEpoch(OnvifRtsp::wallMs(firstNs, item.clockOffsetMs), Qt::UTC);
                dateFile(mux, first);
                pushTimes(times, {{0, first.msecsTo(item.stop), first}}, camera);
                timed = true;
            } else if (!timed && ended) {
                pushTimes(times, {}, camera);
                timed = true;
            }
            // Past the recording's end: the file is finished as if the recorder had ended it.
            if (ended && !eosSent)
                eosSent = branch->endStream();
            return true;
        });
    }
    gst_object_unref(pipeline);
    // The streaming threads' last writes to replay, which lives on this stack, are ordered
    // before its end through its lock: GStreamer's own joins are invisible to sanitizers.
    // Its last frame tells how much video the file holds: the times' track runs to the end.
    qint64 videoMs;
    {
        std::lock_guard<std::mutex> lock(replay.mutex);
        videoMs = replay.writtenNs / qint64(GST_MSECOND);
    }
    const QString name = QDir(folder).filePath(baseName + QStringLiteral(".mkv"));
    const qint64 expectedMs = item.start.msecsTo(item.stop);
    if (ok && checkWritten(part, name, &result.error)
        && checkDuration(part, name, expectedMs, kReplayToleranceMs, &result.error)
        && checkVideoLength(name, videoMs, expectedMs, kReplayToleranceMs, &result.error)) {
        result.file = publish(part, folder, baseName, QStringLiteral("mkv"), &result.error);
        ok = !result.file.isEmpty();
    } else {
        ok = false;
    }
    result.ok = ok;
    return result;
}

ClipExporter::Result ClipExporter::writeGenerated(const PlayItem &item, const QString &folder,
                                                  const QString &baseName,
                                                  const std::function<bool(qint64)> &progress,
                                                  const QString &camera)
{
    Result result;
    if (item.kind != PlayItem::Generated || item.isNull()) {
        result.error = QCoreApplication::translate("ClipExporter", "nothing to write");
        return result;
    }
    PartFile part;
    if (!reservePart(folder, baseName, &part)) {
        result.error = QStringLiteral("%1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return result;
    }
    const qint64 expectedMs = item.start.msecsTo(item.stop);
    GstElement *pipeline = gst_pipeline_new(nullptr);
    GstElement *picture = GeneratedPicture::add(pipeline, item.pattern, item.start.toMSecsSinceEpoch(),
                                                expectedMs * GeneratedPicture::kFps / 1000);
    if (!picture)
        result.error = QCoreApplication::translate("ClipExporter", "the GStreamer element %1 is missing").arg(QStringLiteral("videotestsrc"));
    GstElement *convert = picture ? add(pipeline, "videoconvert", &result.error) : nullptr;
    GstElement *encoder = convert ? add(pipeline, "x264enc", &result.error) : nullptr;
    GstElement *parser = encoder ? add(pipeline, "h264parse", &result.error) : nullptr;
    GstElement *mux = parser ? add(pipeline, "mp4mux", &result.error) : nullptr;
    GstElement *sink = mux ? add(pipeline, "fdsink", &result.error) : nullptr;
    bool ok = sink;
    if (ok) {
        gst_util_set_object_arg(G_OBJECT(encoder), "speed-preset", "veryfast");
        g_object_set(encoder, "key-int-max", guint(2 * GeneratedPicture::kFps), nullptr);
        g_object_set(sink, "fd", part.fd, nullptr);
        ok = gst_element_link_many(picture, convert, encoder, parser, mux, sink, nullptr);
        if (!ok)
            result.error = QCoreApplication::translate("ClipExporter", "the video cannot be written as %1").arg(QStringLiteral("MP4"));
    }
    if (ok)
        ok = addTimes(pipeline, mux, {{0, expectedMs, item.start}}, camera, &result.error);
    if (ok)
        ok = run(pipeline, progress, &result.cancelled, &result.error);
    gst_object_unref(pipeline);
    const QString name = QDir(folder).filePath(baseName + QStringLiteral(".mp4"));
    if (ok)
        ok = stampMp4(part, name, item.start, &result.error);
    if (ok && checkWritten(part, name, &result.error)
        && checkDuration(part, name, expectedMs, kReplayToleranceMs, &result.error)) {
        result.file = publish(part, folder, baseName, QStringLiteral("mp4"), &result.error);
        ok = !result.file.isEmpty();
    } else {
        ok = false;
    }
    result.ok = ok;
    return result;
}

QString ClipExporter::containerFor(const QString &clip, QString *error)
{
    const ClipHeader::Info info = ClipHeader::read(clip);
    if (!info.error.isEmpty()) {
        *error = info.error;
        return QString();
    }
    return info.container == ClipHeader::IsoMedia && mp4Codec(info.codec) ? QStringLiteral("mp4") : QStringLiteral("mkv");
}

ClipExporter::Result ClipExporter::write(const QStringList &clips, const QString &folder,
                                         const QString &baseName, const std::function<bool(qint64)> &progress,
                                         const Recorded &recorded)
{
    Result result;
    if (clips.isEmpty()) {
        result.error = QCoreApplication::translate("ClipExporter", "nothing to write");
        return result;
    }
    // Every clip must hold video of the same codec, or the clips cannot follow each other.
    // MP4 takes decoding times, which only MP4 clips carry: Matroska keeps presentation
    // times alone, so its B-frames would come out of order in MP4 and go to Matroska.
    QString codec;
    std::vector<ClipHeader::Container> containers;
    bool mp4 = true;
    qint64 expectedMs = 0;
    // concat puts each clip right after the one before: a clip starts in the file where the
    // ones before it end.
    const bool timed = recorded.starts.size() == size_t(clips.size()) && recorded.starts.front().isValid();
    std::vector<Stretch> stretches;
    for (int i = 0; i < clips.size(); ++i) {
        const ClipHeader::Info info = ClipHeader::read(clips[i]);
        if (!info.error.isEmpty()) {
            result.error = QStringLiteral("%1: %2").arg(clips[i], info.error);
            return result;
        }
        if (i > 0 && info.codec != codec) {
            result.error = QStringLiteral("%1: %2").arg(
                clips[i], QCoreApplication::translate("ClipExporter", "its video is not of the first clip's codec"));
            return result;
        }
        codec = info.codec;
        containers.push_back(info.container);
        mp4 = mp4 && info.container == ClipHeader::IsoMedia && mp4Codec(codec);
        if (timed && recorded.starts[size_t(i)].isValid())
            stretches.push_back({expectedMs, info.durationMs, recorded.starts[size_t(i)]});
        else if (timed)
            stretches.back().lengthMs += info.durationMs;
        expectedMs += info.durationMs;
    }
    if (!GstStartup::ensure(&result.error))
        return result;
    PartFile part;
    if (!reservePart(folder, baseName, &part)) {
        result.error = QStringLiteral("%1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return result;
    }
    GstElement *pipeline = gst_pipeline_new(nullptr);
    std::vector<Branch> branches;
    VideoEnd videoEnd;
    bool ok = build(pipeline, clips, containers, codec, mp4, part, stretches, recorded.camera, &videoEnd, &branches,
                    &result.error)
        && run(pipeline, progress, &result.cancelled, &result.error);
    for (Branch &branch : branches) {
        if (branch.target)
            gst_object_unref(branch.target);
    }
    gst_object_unref(pipeline);
    const QString extension = mp4 ? QStringLiteral("mp4") : QStringLiteral("mkv");
    const QString name = QDir(folder).filePath(QStringLiteral("%1.%2").arg(baseName, extension));
    if (ok && mp4 && !stretches.empty())
        ok = stampMp4(part, name, stretches.front().start, &result.error);
    const qint64 toleranceMs = kDurationToleranceMs + kJoinToleranceMs * clips.size();
    qint64 videoMs;
    {
        std::lock_guard<std::mutex> lock(videoEnd.mutex);
        videoMs = videoEnd.endNs / qint64(GST_MSECOND);
    }
    if (ok && checkWritten(part, name, &result.error) && checkDuration(part, name, expectedMs, toleranceMs, &result.error)
        && checkVideoLength(name, videoMs, expectedMs, toleranceMs, &result.error)) {
        result.file = publish(part, folder, baseName, extension, &result.error);
        ok = !result.file.isEmpty();
    } else {
        ok = false;
    }
    result.ok = ok;
    return result;
}
