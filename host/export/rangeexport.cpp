/*
 * Plans the export of one time range for several cameras and afterwards describes the files
 * written in a signed manifest. plan() first asks the source for clips of the range; a camera
 * without them goes to planReplay(), which looks for one recording to replay or generate. Each job
 * returned has its entry in m_planned at the same index, and writeManifest() pairs the results
 * with these entries by index. So plan() has to run first, and its jobs' results must come back in
 * the same order. The range is fixed at construction and cuts every duration and time noted here.
 */
#include "rangeexport.h"

#include "exportmanifest.h"
#include "fileexportmodel.h"
#include "installationkey.h"
#include "recordsource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QUrl>

#include <algorithm>

namespace {

// The recordings of each day are asked for one by one: a range of more days is refused.
const int kMaxRangeDays = 31;

QString localText(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

RangeExport::RangeExport(std::shared_ptr<RecordSource> source, const QDateTime &from, const QDateTime &to,
                         RecordingsOf recordingsOf)
    : m_source(std::move(source))
    , m_from(from)
    , m_to(to)
    , m_recordingsOf(std::move(recordingsOf))
{
}

QString RangeExport::rangeError() const
{
    if (!m_from.isValid() || !m_to.isValid() || !(m_from < m_to))
        return QCoreApplication::translate("RangeExport", "the range needs a start before its end");
    // daysTo() counts the midnights between the two times, not spans of 24 hours.
    if (m_from.daysTo(m_to) > kMaxRangeDays)
        return QCoreApplication::translate("RangeExport", "a range of at most %1 days can be exported").arg(kMaxRangeDays);
    // plan() uses the source without a check of its own and relies on this one.
    if (!m_source)
        return QCoreApplication::translate("RangeExport", "there are no recordings to export");
    return QString();
}

QString RangeExport::jobName() const
{
    const QString format = QStringLiteral("yyyyMMdd_HHmmss");
    return QStringLiteral("export_%1_%2").arg(m_from.toLocalTime().toString(format), m_to.toLocalTime().toString(format));
}

std::vector<ExportWorker::Job> RangeExport::plan(const std::vector<Camera> &cameras)
{
    // Each call starts afresh, so a manifest can only be written for the jobs of the latest plan.
    m_planned.clear();
    m_refused.clear();
    std::vector<ExportWorker::Job> jobs;
    const QString wrong = rangeError();
    for (const Camera &camera : cameras) {
        // A range that is wrong is wrong for all cameras: each one is listed with the same reason
        // and no job is made.
        if (!wrong.isEmpty()) {
            m_refused << QStringLiteral("%1: %2").arg(camera.name, wrong);
            continue;
        }
        ExportWorker::Job job;
        Planned planned;
        planned.camera = camera.name;
        const std::vector<RecordSource::Clip> clips = m_source->clipsBetween(camera.key, m_from, m_to);
        if (!clips.empty()) {
            // Each clip by its own start: a gap between two is no time in the file.
            for (const RecordSource::Clip &clip : clips) {
                job.clips << clip.path;
                job.recorded.starts.push_back(clip.start);
                // Sums only the recorded parts inside the range. With clips 10:00-10:10 and
                // 10:12-10:20 and a range of 10:05-10:15, this adds 5 and 3 minutes: 8, not 10.
                job.durationMs += std::max(clip.start, m_from).msecsTo(std::min(clip.stop, m_to));
            }
            job.recorded.in = m_from;
            job.recorded.out = m_to;
            planned.sourceKind = QStringLiteral("folder");
            planned.source = QFileInfo(clips.front().path).absolutePath();
            // Takes the clips to be in order of time: the first gives the start and the last the
            // end, both cut to the range.
            planned.first = std::max(clips.front().start, m_from);
            planned.last = std::min(clips.back().stop, m_to);
        } else if (!planReplay(camera, &job, &planned)) {
            // planReplay() has already noted why in m_refused, so the camera is just passed over.
            continue;
        }
        job.recorded.camera = camera.name;
        job.baseName = FileExportModel::taskFileBaseName(QStringLiteral("%1_%2").arg(jobName(), camera.name));
        job.label = camera.name;
        // Both lists grow together, after the last way out of the loop body; a refused camera
        // leaves no gap in either.
        jobs.push_back(job);
        m_planned.push_back(planned);
    }
    return jobs;
}

// A recorder's video is replayed or generated for one recording at a time: a range within
// one is that recording's video from the in to the out mark; one that reaches past a single
// recording's ends is cut to them.
bool RangeExport::planReplay(const Camera &camera, ExportWorker::Job *job, Planned *planned)
{
    __tagVxChannelParam channel;
    channel.key = camera.key;
    channel.name = camera.name;
    std::vector<VxRecordElementParam> recordings;
    if (m_recordingsOf) {
        recordings = m_recordingsOf(camera);
    } else {
        const QDate last = m_to.toLocalTime().date();
        // Goes by local calendar days, including the day on which the range ends.
        for (QDate day = m_from.toLocalTime().date(); day <= last; day = day.addDays(1)) {
            const std::vector<VxRecordElementParam> ofDay = m_source->recordings(channel, day.startOfDay(), VxRecordAll);
            recordings.insert(recordings.end(), ofDay.begin(), ofDay.end());
        }
    }
    // A recording that reaches past midnight is listed on both days.
    std::vector<VxRecordElementParam> overlapping;
    for (const VxRecordElementParam &record : recordings) {
        // Start and stop seconds together identify a recording here; two that share only the start
        // both stay.
        const bool listed = std::any_of(overlapping.begin(), overlapping.end(), [&record](const VxRecordElementParam &other) {
            return other.startSecs == record.startSecs && other.stopSecs == record.stopSecs;
        });
        // Both comparisons are strict: a recording that ends just as the range starts, or starts
        // just as it ends, does not count.
        if (!listed && record.stopTime() > m_from && record.startTime() < m_to)
            overlapping.push_back(record);
    }
    if (overlapping.empty()) {
        m_refused << QCoreApplication::translate("RangeExport", "%1: no recording between %2 and %3")
                         .arg(camera.name, localText(m_from), localText(m_to));
        return false;
    }
    // One that holds the whole range will do, also where others (an alarm within a
    // recording) overlap it.
    const auto whole = std::find_if(overlapping.begin(), overlapping.end(), [this](const VxRecordElementParam &record) {
        return record.startTime() <= m_from && record.stopTime() >= m_to;
    });
    // Several recordings are refused only if none holds the whole range. For 10:20-10:40, the pair
    // 10:00-10:30 and 10:30-11:00 is refused, but 10:00-11:00 with an alarm at 10:25-10:26 is
    // accepted.
    if (whole == overlapping.end() && overlapping.size() > 1) {
        m_refused << QCoreApplication::translate("RangeExport", "%1: a range across several of an NVR's recordings is not offered; export them one by one")
                         .arg(camera.name);
        return false;
    }
    // Without a recording that holds it all, exactly one overlapping is left at this point, so
    // front() is that one.
    PlayItem item = m_source->exportItem(whole != overlapping.end() ? *whole : overlapping.front(), &channel);
    if (item.isNull()) {
        m_refused << QCoreApplication::translate("RangeExport", "%1: its source does not offer its video for export")
                         .arg(camera.name);
        return false;
    }
    // Cuts the item to the range: an item of 10:00-10:30 with a range of 10:20-10:40 becomes
    // 10:20-10:30, and the duration below is 600000 ms.
    item.start = std::max(item.start, m_from);
    item.stop = std::min(item.stop, m_to);
    job->replay = item;
    job->durationMs = item.start.msecsTo(item.stop);
    if (item.kind == PlayItem::Generated) {
        planned->sourceKind = QStringLiteral("simulated");
    } else {
        planned->sourceKind = QStringLiteral("onvif");
        // The manifest is meant to be passed on with the files, so a user name and password in the
        // address are left out.
        planned->source = QUrl(item.uri).toString(QUrl::RemoveUserInfo);
    }
    planned->first = item.start;
    planned->last = item.stop;
    return true;
}

QString RangeExport::writeManifest(const QString &folder, const std::vector<ClipExporter::Result> &results,
                                   const QString &keyFolder, QString *error) const
{
    error->clear();
    ExportManifest manifest;
    manifest.exported = QDateTime::currentDateTimeUtc();
    manifest.program = (QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion()).trimmed();
    manifest.host = QSysInfo::machineHostName();
    manifest.rangeFrom = m_from;
    manifest.rangeTo = m_to;
    // Stops at the shorter of the two lists, so an export that ended early still gets a manifest
    // for its finished files.
    for (size_t i = 0; i < results.size() && i < m_planned.size(); ++i) {
        const ClipExporter::Result &result = results[i];
        // Skips the failed job but still counts its index, which keeps later results with their
        // own cameras.
        if (!result.ok)
            continue;
        const Planned &planned = m_planned[i];
        ExportManifest::File file;
        file.name = QFileInfo(result.file).fileName();
        file.camera = planned.camera;
        file.sourceKind = planned.sourceKind;
        file.source = planned.source;
        // What the file holds: from its first key frame to the end of the frame covering the
        // out mark, or less where the recordings hold less.
        file.firstFrame = result.firstFrame.isValid() ? result.firstFrame : planned.first;
        // The exporter's own frame times come first; the planned end stands in where it reported
        // none.
        file.lastFrame = result.lastFrame.isValid() ? result.lastFrame : planned.last;
        manifest.files.append(file);
    }
    // With no file written the result is empty and so is the error, which tells this case from a
    // failure to hash.
    if (manifest.files.isEmpty() || !ExportManifest::hashFiles(folder, &manifest.files, error))
        return QString();
    const auto key = InstallationKey::loadOrCreate(keyFolder.isEmpty() ? InstallationKey::defaultFolder() : keyFolder, error);
    if (!key || !manifest.writeNew(folder, *key, jobName(), error))
        return QString();
    // The job name is read back from the manifest only after writeNew(), as nothing here sets it
    // before.
    return QDir(folder).filePath(ExportManifest::manifestName(manifest.job));
}
