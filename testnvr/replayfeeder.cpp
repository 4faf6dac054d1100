#include "replayfeeder.h"

#include "clipreader.h"

#include <QDebug>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <algorithm>
#include <chrono>

namespace {

// From 1900-01-01, where RTSP clock ranges and NTP count, to 1970-01-01.
const qint64 kPrimeEpochNs = qint64(2208988800) * GST_SECOND;
const qint64 kNsPerMs = 1000000;
// The event the ONVIF timestamp element takes a new ntp-offset from.
const char kOnvifTimestampEvent[] = "GstOnvifTimestamp";
// The frames the feeder keeps queued in the appsrc ahead of the media.
const guint64 kQueueBytes = 256 * 1024;

qint64 wallNs(qint64 ms)
{
    return kPrimeEpochNs + ms * kNsPerMs;
}

// Backwards, the first frame of each group of pictures: a flag no element downstream of the
// source reads, turned into the discontinuity as the buffer leaves it.
const GstBufferFlags kGroupStart = GST_BUFFER_FLAG_RESYNC;
// What one clip's groups read for a backward replay may take.
const gsize kBackwardBytes = 64 * 1024 * 1024;

// The wall time of a frame's decoding time; its presentation time where it has none.
qint64 decodingWallNs(GstSample *sample, qint64 clipStartNs, qint64 presentationNs)
{
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    if (!GST_BUFFER_DTS_IS_VALID(buffer))
        return presentationNs;
    guint64 time = 0;
    const int sign = gst_segment_to_stream_time_full(gst_sample_get_segment(sample),
                                                     GST_FORMAT_TIME, GST_BUFFER_DTS(buffer), &time);
    if (sign == 0)
        return presentationNs;
    return sign > 0 ? clipStartNs + qint64(time) : clipStartNs - qint64(time);
}

} // namespace

struct ReplayFeederCallbacks
{
    static void needData(GstAppSrc *, guint, gpointer self)
    {
        static_cast<ReplayFeeder *>(self)->needData();
    }

    static gboolean seekData(GstAppSrc *, guint64 offset, gpointer self)
    {
        static_cast<ReplayFeeder *>(self)->seekRequested(qint64(offset));
        return TRUE;
    }

    static GstPadProbeReturn upstream(GstPad *, GstPadProbeInfo *info, gpointer self)
    {
        GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) != GST_EVENT_SEEK)
            return GST_PAD_PROBE_OK;
        double rate;
        GstFormat format;
        GstSeekFlags flags;
        GstSeekType startType, stopType;
        gint64 start, stop;
        gst_event_parse_seek(event, &rate, &format, &flags, &startType, &start, &stopType, &stop);
        static_cast<ReplayFeeder *>(self)->seekEvent(rate, flags, startType == GST_SEEK_TYPE_SET ? start : 0,
                                                     stopType == GST_SEEK_TYPE_SET ? stop : -1);
        if (rate >= 0 || startType != GST_SEEK_TYPE_SET || start <= 0)
            return GST_PAD_PROBE_OK;
        // Backwards the source would end the stream at the first frame before the seek's
        // start, where the group that holds it begins: the feeder ends it itself.
        GstEvent *open = gst_event_new_seek(rate, format, flags, GST_SEEK_TYPE_SET, 0, stopType, stop);
        gst_event_set_seqnum(open, gst_event_get_seqnum(event));
        gst_event_unref(event);
        GST_PAD_PROBE_INFO_DATA(info) = open;
        return GST_PAD_PROBE_OK;
    }

    static GstPadProbeReturn buffer(GstPad *pad, GstPadProbeInfo *info, gpointer self)
    {
        auto *feeder = static_cast<ReplayFeeder *>(self);
        if (feeder->m_backward.load()) {
            GstBuffer *buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
            if (GST_BUFFER_FLAG_IS_SET(buffer, kGroupStart))
                GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
            else
                GST_BUFFER_FLAG_UNSET(buffer, GST_BUFFER_FLAG_DISCONT);
            GST_BUFFER_FLAG_UNSET(buffer, kGroupStart);
            GST_PAD_PROBE_INFO_DATA(info) = buffer;
        }
        feeder->probeBuffer(pad, GST_PAD_PROBE_INFO_BUFFER(info));
        return GST_PAD_PROBE_OK;
    }
};

ReplayFeeder::ReplayFeeder(GstElement *appsrc, const std::vector<TestNvrClip> &clips, int startDelayMs)
    : m_appsrc(GST_ELEMENT(gst_object_ref(appsrc)))
    , m_clips(clips)
    , m_startDelayMs(startDelayMs)
{
    std::sort(m_clips.begin(), m_clips.end(),
              [](const TestNvrClip &a, const TestNvrClip &b) { return a.startMs < b.startMs; });
    // Until the first seek the media prerolls from the recording's start.
    m_pending.generation = 1;
    m_pending.startNs = m_clips.empty() ? 0 : wallNs(m_clips.front().startMs);

    // The appsrc never blocks a push: the feeder waits for room itself, without holding the
    // lock a seek's seek-data needs (a blocking push would wait for a queue that the seek
    // stopped draining and drops only after its seek-data). Need-data at half full wakes it.
    g_object_set(appsrc, "format", GST_FORMAT_TIME, "stream-type", GST_APP_STREAM_TYPE_SEEKABLE,
                 "is-live", FALSE, "block", FALSE, "max-bytes", kQueueBytes, "min-percent", 50u,
                 "handle-segment-change", TRUE, nullptr);
    GstAppSrcCallbacks callbacks{};
    callbacks.need_data = ReplayFeederCallbacks::needData;
    callbacks.seek_data = ReplayFeederCallbacks::seekData;
    gst_app_src_set_callbacks(GST_APP_SRC(appsrc), &callbacks, this, nullptr);
    GstPad *pad = gst_element_get_static_pad(appsrc, "src");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, ReplayFeederCallbacks::upstream, this,
                      nullptr);
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, ReplayFeederCallbacks::buffer, this, nullptr);
    gst_object_unref(pad);
    m_thread = std::thread([this] { run(); });
}

ReplayFeeder::~ReplayFeeder()
{
    stop();
    gst_object_unref(m_appsrc);
}

void ReplayFeeder::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void ReplayFeeder::seekEvent(double rate, int flags, qint64 startNs, qint64 stopNs)
{
    std::lock_guard<std::mutex> lock(m_seekMutex);
    m_seekRate = rate;
    m_seekFlags = flags;
    m_seekStartNs = startNs;
    m_seekStopNs = stopNs;
}

void ReplayFeeder::seekRequested(qint64 positionNs)
{
    Job job;
    {
        std::lock_guard<std::mutex> lock(m_seekMutex);
        job.rate = m_seekRate;
        job.flags = m_seekFlags;
        job.stopNs = m_seekStopNs;
        job.seekStartNs = m_seekStartNs;
    }
    job.startNs = positionNs;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        job.generation = std::max(m_pending.generation, m_playing) + 1;
        m_pending = job;
        // Frames for the new position wait until the appsrc has dropped the old ones.
        m_needData = false;
    }
    m_wake.notify_all();
}

void ReplayFeeder::needData()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_needData = true;
    }
    m_wake.notify_all();
}

void ReplayFeeder::probeBuffer(GstPad *pad, GstBuffer *buffer)
{
    qint64 offset = -1;
    {
        // The feeder wrote the buffer's times before it let go of this lock.
        std::lock_guard<std::mutex> lock(m_offsetMutex);
        if (!GST_BUFFER_PTS_IS_VALID(buffer))
            return;
        const qint64 ptsNs = qint64(GST_BUFFER_PTS(buffer));
        while (!m_offsets.empty() && m_offsets.begin()->first <= ptsNs) {
            offset = m_offsets.begin()->second;
            m_offsets.erase(m_offsets.begin());
        }
    }
    if (offset < 0)
        return;
    GstStructure *s = gst_structure_new(kOnvifTimestampEvent, "ntp-offset", G_TYPE_UINT64,
                                        guint64(offset), "discont", G_TYPE_BOOLEAN, TRUE, nullptr);
    gst_pad_push_event(pad, gst_event_new_custom(GST_EVENT_CUSTOM_DOWNSTREAM, s));
}

bool ReplayFeeder::waitToStart(int generation)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(m_startDelayMs),
                    [this, generation] { return m_quit || m_pending.generation != generation; });
    return !m_quit && m_pending.generation == generation;
}

bool ReplayFeeder::current(int generation)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_quit && m_pending.generation == generation;
}

void ReplayFeeder::run()
{
    ClipReader reader;
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || (m_pending.generation != m_playing && m_needData); });
            if (m_quit)
                return;
            job = m_pending;
            m_playing = job.generation;
        }
        m_backward = job.rate < 0;
        if (job.rate < 0)
            playBackward(job, reader);
        else
            play(job, reader);
        reader.close();
    }
}

bool ReplayFeeder::push(GstSample *sample, int generation)
{
    // Under the lock, so that no frame of an older seek follows a seek-data; the push
    // itself never waits.
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_quit || m_pending.generation != generation)
            return false;
        if (gst_app_src_get_current_level_bytes(GST_APP_SRC(m_appsrc)) < kQueueBytes
            && gst_app_src_push_sample(GST_APP_SRC(m_appsrc), sample) == GST_FLOW_OK)
            return true;
        // Full, or flushing for a seek or a state change (its seek-data decides): need-data
        // or the seek wakes the feeder; a flush without a seek does not.
        m_wake.wait_for(lock, std::chrono::milliseconds(20));
    }
}

void ReplayFeeder::play(const Job &job, ClipReader &reader)
{
    if (m_startDelayMs > 0 && !waitToStart(job.generation))
        return;
    const bool keyFramesOnly = job.flags & GST_SEEK_FLAG_TRICKMODE_KEY_UNITS;
    auto clip = std::find_if(m_clips.begin(), m_clips.end(), [&job](const TestNvrClip &c) {
        return wallNs(c.stopMs) > job.startNs;
    });
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    bool first = true;
    qint64 offset = 0;     // wall time minus buffer time
    qint64 playoutEnd = 0; // end of the latest frame on the buffer timeline
    qint64 lastDts = -1;
    bool atStop = false;
    for (; job.rate > 0 && !atStop && clip != m_clips.end(); ++clip) {
        const qint64 clipStart = wallNs(clip->startMs);
        QString error;
        if (!reader.open(clip->path, first ? std::max<qint64>(0, job.startNs - clipStart) : 0,
                         &error)) {
            qWarning("Test NVR: %s", qPrintable(error));
            continue;
        }
        bool clipFirst = true;
        while (GstSample *sample = reader.next()) {
            GstBuffer *in = gst_sample_get_buffer(sample);
            if (!in || !GST_BUFFER_PTS_IS_VALID(in) || !gst_sample_get_segment(sample)
                || (keyFramesOnly && GST_BUFFER_FLAG_IS_SET(in, GST_BUFFER_FLAG_DELTA_UNIT))) {
                gst_sample_unref(sample);
                continue;
            }
            // Stream time: the clip's own time, after its edit list.
            const guint64 streamTime = gst_segment_to_stream_time(
                gst_sample_get_segment(sample), GST_FORMAT_TIME, GST_BUFFER_PTS(in));
            if (!GST_CLOCK_TIME_IS_VALID(streamTime)) {
                gst_sample_unref(sample);
                continue;
            }
            const qint64 wall = clipStart + qint64(streamTime);
            if (job.stopNs >= 0 && wall >= job.stopNs) {
                gst_sample_unref(sample);
                atStop = true;
                break;
            }
            bool discont = false;
            if (first) {
                segment.rate = job.rate;
                segment.flags = GstSegmentFlags(job.flags & GST_SEEK_FLAG_TRICKMODE_KEY_UNITS ? GST_SEGMENT_FLAG_TRICKMODE_KEY_UNITS : 0);
                segment.start = segment.time = segment.position = guint64(wall);
                std::lock_guard<std::mutex> lock(m_offsetMutex);
                m_offsets.clear();
                m_offsets[wall] = 0;
            } else if (clipFirst) {
                // The gap to this clip is left out of the buffer timeline.
                offset = std::max<qint64>(offset, wall - playoutEnd);
                discont = true;
                std::lock_guard<std::mutex> lock(m_offsetMutex);
                m_offsets[wall - offset] = offset;
            }
            first = clipFirst = false;
            GstBuffer *out = gst_buffer_copy(in);
            GST_BUFFER_PTS(out) = GstClockTime(wall - offset);
            // The media's sinks send by decoding time: frames leave evenly, not in bursts
            // behind each reordered frame. It rises, and never goes before the segment
            // (the parser takes a repeated decoding time for a missing one).
            lastDts = std::max({lastDts + 1, decodingWallNs(sample, clipStart, wall) - offset,
                                qint64(segment.start)});
            GST_BUFFER_DTS(out) = GstClockTime(lastDts);
            if (discont)
                GST_BUFFER_FLAG_SET(out, GST_BUFFER_FLAG_DISCONT);
            const qint64 duration =
                GST_BUFFER_DURATION_IS_VALID(in) ? qint64(GST_BUFFER_DURATION(in)) : 0;
            playoutEnd = std::max(playoutEnd, wall - offset + duration);
            {
                // Hands the buffer's times over to the streaming thread (the appsrc's own
                // locking is invisible to the thread sanitizer).
                std::lock_guard<std::mutex> lock(m_offsetMutex);
            }
            GstSample *outSample = gst_sample_new(out, gst_sample_get_caps(sample), &segment, nullptr);
            gst_buffer_unref(out);
            gst_sample_unref(sample);
            const bool pushed = push(outSample, job.generation);
            gst_sample_unref(outSample);
            if (!pushed)
                return;
        }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_quit && m_pending.generation == job.generation)
        gst_app_src_end_of_stream(GST_APP_SRC(m_appsrc));
}

void ReplayFeeder::playBackward(const Job &job, ClipReader &reader)
{
    if (m_startDelayMs > 0 && !waitToStart(job.generation))
        return;
    struct Frame
    {
        GstSample *sample;
        qint64 wallNs;
        qint64 durationNs;
    };
    using Group = std::vector<Frame>;
    const auto release = [](std::vector<Group> &groups) {
        for (Group &group : groups)
            for (Frame &frame : group)
                gst_sample_unref(frame.sample);
        groups.clear();
    };
    const bool keyFramesOnly = job.flags & GST_SEEK_FLAG_TRICKMODE_KEY_UNITS;
    // The seek's stop is where the replay goes back from; without one, its position.
    const qint64 fromNs = job.stopNs >= 0 ? job.stopNs : job.startNs;
    const qint64 downToNs = job.seekStartNs;
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    bool first = true;
    for (auto clip = m_clips.rbegin(); clip != m_clips.rend(); ++clip) {
        const qint64 clipStart = wallNs(clip->startMs);
        if (clipStart > fromNs || wallNs(clip->stopMs) <= downToNs)
            continue;
        QString error;
        if (!reader.open(clip->path, std::max<qint64>(0, downToNs - clipStart), &error)) {
            qWarning("Test NVR: %s", qPrintable(error));
            continue;
        }
        // The clip's groups up to the one that holds the time gone back from.
        std::vector<Group> groups;
        gsize bytes = 0;
        while (GstSample *sample = reader.next()) {
            GstBuffer *in = gst_sample_get_buffer(sample);
            const guint64 streamTime = in && GST_BUFFER_PTS_IS_VALID(in) && gst_sample_get_segment(sample)
                ? gst_segment_to_stream_time(gst_sample_get_segment(sample), GST_FORMAT_TIME, GST_BUFFER_PTS(in))
                : GST_CLOCK_TIME_NONE;
            const bool key = in && !GST_BUFFER_FLAG_IS_SET(in, GST_BUFFER_FLAG_DELTA_UNIT);
            if (!GST_CLOCK_TIME_IS_VALID(streamTime) || (groups.empty() && !key) || (keyFramesOnly && !key)) {
                gst_sample_unref(sample);
                continue;
            }
            const qint64 wall = clipStart + qint64(streamTime);
            if (key && wall > fromNs) {
                gst_sample_unref(sample);
                break;
            }
            bytes += gst_buffer_get_size(in);
            if (bytes > kBackwardBytes) {
                qWarning("Test NVR: %s holds more than %d MB before the time asked for; the replay goes back from there",
                         qPrintable(clip->path), int(kBackwardBytes >> 20));
                gst_sample_unref(sample);
                break;
            }
            if (key)
                groups.emplace_back();
            groups.back().push_back({sample, wall, GST_BUFFER_DURATION_IS_VALID(in) ? qint64(GST_BUFFER_DURATION(in)) : 0});
        }
        reader.close();
        for (auto group = groups.rbegin(); group != groups.rend(); ++group) {
            qint64 startNs = group->front().wallNs;
            qint64 endNs = startNs;
            for (const Frame &frame : *group) {
                startNs = std::min(startNs, frame.wallNs);
                endNs = std::max(endNs, frame.wallNs + frame.durationNs);
            }
            if (endNs <= downToNs)
                break;
            if (first) {
                // Buffer times are wall times; the segment holds every frame before them.
                segment.rate = job.rate;
                segment.flags = GstSegmentFlags(keyFramesOnly ? GST_SEGMENT_FLAG_TRICKMODE_KEY_UNITS : 0);
                segment.start = segment.time = guint64(std::max<qint64>(0, wallNs(m_clips.front().startMs) - GST_SECOND));
                segment.stop = segment.position = guint64(endNs);
                std::lock_guard<std::mutex> lock(m_offsetMutex);
                m_offsets.clear();
                m_offsets[startNs] = 0;
            }
            bool groupFirst = true;
            for (const Frame &frame : *group) {
                GstBuffer *out = gst_buffer_copy(gst_sample_get_buffer(frame.sample));
                GST_BUFFER_PTS(out) = GST_BUFFER_DTS(out) = GstClockTime(frame.wallNs);
                GST_BUFFER_FLAG_UNSET(out, GST_BUFFER_FLAG_DISCONT);
                if (groupFirst)
                    GST_BUFFER_FLAG_SET(out, kGroupStart);
                groupFirst = false;
                {
                    std::lock_guard<std::mutex> lock(m_offsetMutex);
                }
                GstSample *outSample = gst_sample_new(out, gst_sample_get_caps(frame.sample), &segment, nullptr);
                gst_buffer_unref(out);
                const bool pushed = push(outSample, job.generation);
                gst_sample_unref(outSample);
                if (!pushed) {
                    release(groups);
                    return;
                }
            }
            first = false;
        }
        release(groups);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_quit && m_pending.generation == job.generation)
        gst_app_src_end_of_stream(GST_APP_SRC(m_appsrc));
}
