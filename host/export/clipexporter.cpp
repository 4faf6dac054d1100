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

// How one clip is cut: from its key frame stamped fromPts on (-1: from its start) up to the
// frame that covers untilNs after its first frame (-1: to its end). The streaming thread
// notes how far the video it lets through goes.
struct ClipCut
{
    std::mutex mutex; // between the streaming thread and the writer
    qint64 fromPts = -1;
    qint64 untilNs = -1;
    qint64 segmentStart = -1; // the demuxer's stamp of the clip's first frame
    bool started = false;
    bool ended = false;
    qint64 endNs = 0;      // after the first frame
    qint64 coverEndNs = 0; // the end of the frame that covers untilNs
};

struct Branch
{
    GstElement *pipeline = nullptr;
    GstPad *target = nullptr; // the concat pad the clip's video goes to
    std::shared_ptr<ClipCut> cut;
};

// A clip's first segment tells the stamp of its first frame; a cut one starts at its key
// frame, so that the file's video begins there rather than after a gap.
void cutSegment(GstPadProbeInfo *info, ClipCut *cut)
{
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT)
        return;
    const GstSegment *segment = nullptr;
    gst_event_parse_segment(event, &segment);
    if (segment->format != GST_FORMAT_TIME)
        return;
    if (cut->segmentStart < 0)
        cut->segmentStart = qint64(segment->start);
    if (cut->fromPts < 0 || qint64(segment->start) >= cut->fromPts)
        return;
    GstSegment moved;
    gst_segment_copy_into(segment, &moved);
    moved.time += guint64(cut->fromPts) - moved.start;
    moved.position = guint64(cut->fromPts);
    moved.start = guint64(cut->fromPts);
    GstEvent *replaced = gst_event_new_segment(&moved);
    gst_event_set_seqnum(replaced, gst_event_get_seqnum(event));
    gst_event_unref(event);
    GST_PAD_PROBE_INFO_DATA(info) = replaced;
}

// Lets through a clip's video from the cut's key frame to the frame that covers its end.
// Frames before the key frame in decoding order, or shown before it, belong to the group
// before. At the end every frame decoded by then goes: the frame covering the end and those
// it refers to, perhaps one or two shown after it. Without decoding times the end is the
// next key frame after it, the first frame that refers to nothing before.
GstPadProbeReturn cutClip(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    auto *cut = static_cast<ClipCut *>(data);
    std::lock_guard<std::mutex> lock(cut->mutex);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        cutSegment(info, cut);
        return GST_PAD_PROBE_OK;
    }
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!GST_BUFFER_PTS_IS_VALID(buffer))
        return cut->fromPts >= 0 && !cut->started ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
    const qint64 pts = qint64(GST_BUFFER_PTS(buffer));
    const bool key = !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
    if (cut->fromPts >= 0) {
        if (!cut->started && (!key || pts != cut->fromPts))
            return GST_PAD_PROBE_DROP;
        cut->started = true;
        if (pts < cut->fromPts)
            return GST_PAD_PROBE_DROP;
    }
    const qint64 first = std::max<qint64>(cut->segmentStart, 0);
    if (cut->untilNs >= 0 && !cut->ended) {
        if (GST_BUFFER_DTS_IS_VALID(buffer))
            cut->ended = qint64(GST_BUFFER_DTS(buffer)) - first > cut->untilNs;
        else
            cut->ended = key && pts - first > cut->untilNs;
    }
    if (cut->ended)
        return GST_PAD_PROBE_DROP;
    const qint64 duration = GST_BUFFER_DURATION_IS_VALID(buffer) ? qint64(GST_BUFFER_DURATION(buffer)) : 0;
    cut->endNs = std::max(cut->endNs, pts - first + duration);
    if (pts - first <= cut->untilNs)
        cut->coverEndNs = std::max(cut->coverEndNs, pts - first + duration);
    return GST_PAD_PROBE_OK;
}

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
    if (video && !gst_pad_is_linked(branch->target)) {
        gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                          cutClip, branch->cut.get(), nullptr);
        gst_pad_link(pad, branch->target);
    } else {
        discard(branch->pipeline, pad);
    }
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
           const QString &camera, const std::vector<std::shared_ptr<ClipCut>> &cuts, VideoEnd *videoEnd,
           std::vector<Branch> *branches, QString *error)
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
        branch.cut = cuts[size_t(i)];
        branch.target = gst_element_request_pad_simple(concat, "sink_%u");
        g_signal_connect(parse, "pad-added", G_CALLBACK(onDemuxedPad), &branch);
    }
    return true;
}

// The reading of a clip up to a time, for the key frame at or before it.
struct KeyScan
{
    std::mutex mutex; // between the streaming thread and the writer
    qint64 inNs = 0;
    qint64 segmentStart = -1;
    qint64 keyPts = -1;
    qint64 buffers = 0;
    bool done = false;
    bool linked = false;
};

// Key frames come in the order they are shown, so once a frame decoded after the time has
// come (or, without decoding times, a key frame shown after it) no later one can be earlier.
GstPadProbeReturn scanKeys(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    auto *scan = static_cast<KeyScan *>(data);
    std::lock_guard<std::mutex> lock(scan->mutex);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT && scan->segmentStart < 0) {
            const GstSegment *segment = nullptr;
            gst_event_parse_segment(event, &segment);
            if (segment->format == GST_FORMAT_TIME)
                scan->segmentStart = qint64(segment->start);
        }
        return GST_PAD_PROBE_OK;
    }
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    ++scan->buffers;
    if (scan->done || !GST_BUFFER_PTS_IS_VALID(buffer))
        return GST_PAD_PROBE_DROP;
    const qint64 first = std::max<qint64>(scan->segmentStart, 0);
    const qint64 pts = qint64(GST_BUFFER_PTS(buffer));
    const bool key = !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
    if (GST_BUFFER_DTS_IS_VALID(buffer) ? qint64(GST_BUFFER_DTS(buffer)) - first > scan->inNs
                                        : key && pts - first > scan->inNs) {
        scan->done = true;
        return GST_PAD_PROBE_DROP;
    }
    if (key && (pts - first <= scan->inNs || scan->keyPts < 0))
        scan->keyPts = pts;
    return GST_PAD_PROBE_DROP;
}

void onScannedPad(GstElement *demuxer, GstPad *pad, gpointer data)
{
    auto *scan = static_cast<KeyScan *>(data);
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const bool video = caps && gst_caps_get_size(caps) > 0
        && g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "video/");
    if (caps)
        gst_caps_unref(caps);
    bool first;
    {
        std::lock_guard<std::mutex> lock(scan->mutex);
        first = video && !scan->linked;
        scan->linked = scan->linked || first;
    }
    if (first)
        gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                          scanKeys, scan, nullptr);
    discard(GST_ELEMENT(GST_ELEMENT_PARENT(demuxer)), pad);
}

// The stamp of clip's last key frame at or before inNs after its first frame, and in offsetNs
// how long after the first frame it is shown, found by reading the clip's video (no decoding)
// up to there; -1 with why, or on a cancel.
qint64 keyFrameBefore(const QString &clip, ClipHeader::Container container, qint64 inNs,
                      const std::function<bool(qint64)> &progress, qint64 *offsetNs, bool *cancelled,
                      QString *error)
{
    KeyScan scan;
    scan.inNs = inNs;
    GstElement *pipeline = gst_pipeline_new(nullptr);
    GstElement *source = add(pipeline, "filesrc", error);
    GstElement *demuxer = source ? add(pipeline, container == ClipHeader::IsoMedia ? "qtdemux" : "matroskademux", error)
                                 : nullptr;
    qint64 found = -1;
    if (demuxer) {
        g_object_set(source, "location", QFile::encodeName(clip).constData(), nullptr);
        gst_element_link(source, demuxer);
        g_signal_connect(demuxer, "pad-added", G_CALLBACK(onScannedPad), &scan);
        if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            *error = QCoreApplication::translate("ClipExporter", "the export could not be started");
    }
    GstBus *bus = gst_element_get_bus(pipeline);
    QElapsedTimer stalled;
    stalled.start();
    qint64 seen = 0;
    while (demuxer && error->isEmpty()) {
        if (progress && !progress(0)) {
            *cancelled = true;
            *error = QCoreApplication::translate("ClipExporter", "cancelled");
            break;
        }
        GstMessage *message = gst_bus_timed_pop_filtered(bus, kPollInterval,
                                                         GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        bool ended = false;
        if (message) {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                GError *gerror = nullptr;
                gst_message_parse_error(message, &gerror, nullptr);
                *error = QString::fromUtf8(gerror ? gerror->message : "unknown error");
                g_clear_error(&gerror);
            }
            ended = true;
            gst_message_unref(message);
        }
        std::lock_guard<std::mutex> lock(scan.mutex);
        if (error->isEmpty() && (ended || scan.done)) {
            found = scan.keyPts;
            *offsetNs = found - std::max<qint64>(scan.segmentStart, 0);
            break;
        }
        if (scan.buffers != seen) {
            seen = scan.buffers;
            stalled.restart();
        } else if (stalled.hasExpired(kStallMs)) {
            *error = QCoreApplication::translate("ClipExporter", "the export came to a standstill");
        }
    }
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    if (found < 0 && error->isEmpty())
        *error = QCoreApplication::translate("ClipExporter", "its video has no key frame");
    if (!error->isEmpty() && !*cancelled)
        *error = QStringLiteral("%1: %2").arg(clip, *error);
    return found;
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
    // Without a window nothing else may have set GStreamer up.
    if (!GstStartup::ensure(&result.error))
        return result;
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
    if (!GstStartup::ensure(&result.error))
        return result;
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
    const bool timed = recorded.starts.size() == size_t(clips.size()) && recorded.starts.front().isValid();
    const QDateTime &in = recorded.in;
    const QDateTime &out = recorded.out;
    const bool cutting = in.isValid() || out.isValid();
    if (cutting && (!timed || (in.isValid() && out.isValid() && !(in < out)))) {
        result.error = QCoreApplication::translate("ClipExporter", "a time range needs its clips' recorded times and an end after its start");
        return result;
    }
    // The clips that reach into the range, each with when it was recorded: right after the
    // one before where nobody says otherwise.
    struct Piece
    {
        QString path;
        ClipHeader::Info info;
        QDateTime start;
        bool told = false; // its start is known rather than taken from the one before
    };
    std::vector<Piece> pieces;
    QDateTime next;
    for (int i = 0; i < clips.size(); ++i) {
        const ClipHeader::Info info = ClipHeader::read(clips[i]);
        if (!info.error.isEmpty()) {
            result.error = QStringLiteral("%1: %2").arg(clips[i], info.error);
            return result;
        }
        const bool told = timed && recorded.starts[size_t(i)].isValid();
        const QDateTime start = told ? recorded.starts[size_t(i)] : next;
        next = start.addMSecs(info.durationMs);
        if ((in.isValid() && !(next > in)) || (out.isValid() && start > out))
            continue;
        pieces.push_back({clips[i], info, start, told || pieces.empty()});
    }
    if (pieces.empty()) {
        result.error = QCoreApplication::translate("ClipExporter", "no recording between %1 and %2")
                           .arg(in.toLocalTime().toString(Qt::ISODate), out.toLocalTime().toString(Qt::ISODate));
        return result;
    }
    // Every clip must hold video of the same codec, or the clips cannot follow each other.
    // MP4 takes decoding times, which only MP4 clips carry: Matroska keeps presentation
    // times alone, so its B-frames would come out of order in MP4 and go to Matroska.
    const QString codec = pieces.front().info.codec;
    QStringList paths;
    std::vector<ClipHeader::Container> containers;
    bool mp4 = true;
    for (const Piece &piece : pieces) {
        if (piece.info.codec != codec) {
            result.error = QStringLiteral("%1: %2").arg(
                piece.path, QCoreApplication::translate("ClipExporter", "its video is not of the first clip's codec"));
            return result;
        }
        paths << piece.path;
        containers.push_back(piece.info.container);
        mp4 = mp4 && piece.info.container == ClipHeader::IsoMedia && mp4Codec(codec);
    }
    if (!GstStartup::ensure(&result.error))
        return result;
    std::vector<std::shared_ptr<ClipCut>> cuts;
    for (size_t i = 0; i < pieces.size(); ++i)
        cuts.push_back(std::make_shared<ClipCut>());
    qint64 fromMs = 0; // where the first clip's key frame is shown
    if (in.isValid() && in > pieces.front().start) {
        qint64 offsetNs = 0;
        const qint64 keyPts = keyFrameBefore(pieces.front().path, containers.front(),
                                             pieces.front().start.msecsTo(in) * qint64(GST_MSECOND), progress,
                                             &offsetNs, &result.cancelled, &result.error);
        if (keyPts < 0)
            return result;
        cuts.front()->fromPts = keyPts;
        fromMs = offsetNs / qint64(GST_MSECOND);
    }
    const Piece &last = pieces.back();
    const bool cutEnd = out.isValid() && out < last.start.addMSecs(last.info.durationMs);
    if (cutEnd)
        cuts.back()->untilNs = last.start.msecsTo(out) * qint64(GST_MSECOND);
    // concat puts each clip right after the one before: a clip starts in the file where the
    // ones before it end.
    std::vector<Stretch> stretches;
    qint64 fileMs = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const qint64 skipped = i == 0 ? fromMs : 0;
        const qint64 endMs = i + 1 == pieces.size() && cutEnd ? cuts.back()->untilNs / qint64(GST_MSECOND)
                                                               : pieces[i].info.durationMs;
        const qint64 lengthMs = std::max<qint64>(endMs - skipped, 0);
        if (timed && pieces[i].told)
            stretches.push_back({fileMs, lengthMs, pieces[i].start.addMSecs(skipped)});
        else if (timed)
            stretches.back().lengthMs += lengthMs;
        fileMs += lengthMs;
    }
    PartFile part;
    if (!reservePart(folder, baseName, &part)) {
        result.error = QStringLiteral("%1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return result;
    }
    GstElement *pipeline = gst_pipeline_new(nullptr);
    std::vector<Branch> branches;
    VideoEnd videoEnd;
    // The pipeline's own position stays at the first clip's end once concat goes on to the
    // next: the video that reached the muxer tells how far the file has come.
    bool ok = build(pipeline, paths, containers, codec, mp4, part, stretches, recorded.camera, cuts, &videoEnd,
                    &branches, &result.error)
        && run(pipeline, progress, &result.cancelled, &result.error, [&videoEnd](gint64 *position) {
               std::lock_guard<std::mutex> lock(videoEnd.mutex);
               *position = videoEnd.endNs;
               return true;
           });
    for (Branch &branch : branches) {
        if (branch.target)
            gst_object_unref(branch.target);
    }
    gst_object_unref(pipeline);
    // A cut clip's video ends where the last frame let through ends; the range ends with the
    // frame that covers its end, which a player may show a frame or two after.
    qint64 lastEndMs = last.info.durationMs;
    qint64 coverEndMs = last.info.durationMs;
    if (cutEnd) {
        std::lock_guard<std::mutex> lock(cuts.back()->mutex);
        lastEndMs = cuts.back()->endNs / qint64(GST_MSECOND);
        coverEndMs = cuts.back()->coverEndNs / qint64(GST_MSECOND);
    }
    const qint64 expectedMs = fileMs - (cutEnd ? cuts.back()->untilNs / qint64(GST_MSECOND) : last.info.durationMs)
        + lastEndMs;
    const QString extension = mp4 ? QStringLiteral("mp4") : QStringLiteral("mkv");
    const QString name = QDir(folder).filePath(QStringLiteral("%1.%2").arg(baseName, extension));
    if (ok && cutEnd && last.start.addMSecs(coverEndMs) <= out) {
        result.error = QCoreApplication::translate("ClipExporter", "%1: its video ends before %2")
                           .arg(last.path, out.toLocalTime().toString(Qt::ISODateWithMs));
        ok = false;
    }
    if (ok && mp4 && !stretches.empty())
        ok = stampMp4(part, name, stretches.front().start, &result.error);
    const qint64 toleranceMs = kDurationToleranceMs + kJoinToleranceMs * qint64(pieces.size());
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
    if (ok && timed) {
        result.firstFrame = pieces.front().start.addMSecs(fromMs);
        result.lastFrame = last.start.addMSecs(coverEndMs);
    }
    result.ok = ok;
    return result;
}
