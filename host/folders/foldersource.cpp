#include "foldersource.h"

#include "clipindex.h"
#include "clipprobe.h"
#include "folderslog.h"
#include "frigatedatabase.h"
#include "scanreport.h"
#include "searchday.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

// Longer clips are taken for damaged files: no recorder writes a clip of more than a day.
const qint64 kMaxClipMs = 24LL * 3600 * 1000;
// How long after a clip's end its file may last have been written.
const qint64 kEndToModificationMs = 10LL * 60 * 1000;
const QString kDatabaseName = QStringLiteral("frigate.db");

QString deviceName(const QString &root)
{
    const QString name = QDir(root).dirName();
    return name.isEmpty() || name == QLatin1String(".") ? QDir(root).absolutePath() : name;
}

// Directories a watch is kept on, in all roots together: below the limits of inotify.
const int kMaxWatchedFolders = 8000;

int threadCount(int wanted)
{
    if (wanted > 0)
        return wanted;
    // Reading headers waits on the disk more than it computes: four at least.
    return qMax(4, QThread::idealThreadCount());
}

} // namespace

FolderSource::FolderSource(const QStringList &roots)
    : m_roots(roots)
{
}

FolderSource::FolderSource(const QStringList &roots, const Options &options)
    : m_roots(roots)
    , m_options(options)
{
}

void FolderSource::cancel()
{
    m_cancel = true;
}

void FolderSource::index(const std::function<void(int, int)> &progress)
{
    m_cancel = false;
    ClipIndex cache(m_options.indexPath.isEmpty() ? ClipIndex::defaultPath() : m_options.indexPath);
    cache.load();
    ScanReport report;
    Result result;
    for (const QString &root : m_roots)
        indexRoot(root, &cache, &report, progress, &result);
    QString error;
    if (!cache.save(&error))
        qCWarning(lcFolders, "The clip index is not kept: %s", qPrintable(error));
    result.skipped = report.lines();
    for (const QString &line : result.skipped)
        qCWarning(lcFolders, "Skipped: %s", qPrintable(line));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_result = std::move(result);
}

void FolderSource::indexRoot(const QString &root, ClipIndex *cache, ScanReport *report,
                             const std::function<void(int, int)> &progress, Result *result)
{
    const QFileInfo info(root);
    if (!info.exists()) {
        result->errors << QStringLiteral("%1: no such folder").arg(root);
        return;
    }
    if (!info.isDir() || !info.isReadable() || !info.isExecutable()) {
        result->errors << QStringLiteral("%1: %2").arg(root, info.isDir() ? QStringLiteral("the folder cannot be read")
                                                                         : QStringLiteral("not a folder"));
        return;
    }
    FolderScanner::Layout layout = m_options.layout;
    if (layout == FolderScanner::AutoLayout)
        layout = FolderScanner::detect(root);
    std::vector<FolderScanner::Clip> clips = FolderScanner::scan(root, layout, report);
    addFolders(root, layout, result);
    leaveOutUnsettled(&clips, result);
    if (layout == FolderScanner::FrigateLayout)
        useFrigateDatabase(root, &clips, report);
    readDurations(&clips, cache, report, progress, result);
    resolveRepeatedTimes(&clips, report);
    const size_t before = result->channels.size();
    addChannels(deviceName(root), std::move(clips), report, result);
    if (result->channels.size() == before)
        result->errors << QStringLiteral("%1: holds no recording").arg(root);
}

void FolderSource::addFolders(const QString &root, FolderScanner::Layout layout, Result *result)
{
    // Down to the folders that hold the clips: cameras and days, or Frigate's days, hours and
    // cameras.
    const int depth = layout == FolderScanner::FrigateLayout ? 3 : 2;
    QStringList level{QDir(root).absolutePath()};
    for (int i = 0; i <= depth && !level.isEmpty(); ++i) {
        QStringList next;
        for (const QString &folder : level) {
            if (result->folders.size() >= kMaxWatchedFolders)
                return;
            result->folders.append(folder);
            if (i == depth)
                continue;
            const QDir dir(folder);
            for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                next.append(dir.filePath(name));
        }
        level = next;
    }
}

void FolderSource::leaveOutUnsettled(std::vector<FolderScanner::Clip> *clips, Result *result) const
{
    if (m_options.settleMs <= 0)
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const bool leaveOut = m_leaveOutUnsettled;
    const auto unsettled = [&](const FolderScanner::Clip &clip) {
        // A time ahead of the clock says nothing about the writer: such a clip is taken.
        if (clip.mtimeMs <= now - m_options.settleMs || clip.mtimeMs > now + 1000)
            return false;
        const qint64 settles = clip.mtimeMs + m_options.settleMs;
        result->nextSettleMs = result->nextSettleMs < 0 ? settles : qMin(result->nextSettleMs, settles);
        return leaveOut;
    };
    clips->erase(std::remove_if(clips->begin(), clips->end(), unsettled), clips->end());
}

void FolderSource::useFrigateDatabase(const QString &root, std::vector<FolderScanner::Clip> *clips,
                                      ScanReport *report)
{
    const QDir dir(root);
    QString path = dir.filePath(kDatabaseName);
    if (!QFileInfo::exists(path))
        path = QFileInfo(dir.absolutePath()).dir().filePath(kDatabaseName);
    if (!QFileInfo::exists(path))
        return;
    QHash<QString, FrigateDatabase::Row> rows;
    QString why;
    if (!FrigateDatabase::read(path, &rows, &why)) {
        report->note(path, QStringLiteral("the database is not used (%1); the clips are read instead").arg(why));
        return;
    }
    for (FolderScanner::Clip &clip : *clips) {
        const auto it = rows.constFind(FrigateDatabase::clipKey(clip.path));
        if (it == rows.constEnd() || it->camera != clip.camera)
            continue;
        clip.startMs = it->startMs;
        clip.durationMs = it->endMs - it->startMs;
    }
}

void FolderSource::readDurations(std::vector<FolderScanner::Clip> *clips, ClipIndex *cache,
                                 ScanReport *report, const std::function<void(int, int)> &progress,
                                 Result *result)
{
    std::vector<FolderScanner::Clip *> unknown;
    for (FolderScanner::Clip &clip : *clips) {
        if (clip.durationMs >= 0)
            continue;
        if (clip.size == 0) {
            clip.durationMs = 0;
            continue;
        }
        const ClipIndex::Key key{clip.path, clip.size, clip.mtimeMs};
        if (!cache->lookup(key, &clip.durationMs))
            unknown.push_back(&clip);
        else if (clip.durationMs < 0)
            report->note(QFileInfo(clip.path).absolutePath(), QStringLiteral("not a playable video (found before)"));
    }
    const int total = int(unknown.size());
    const qint64 saveIntervalMs = std::max<qint64>(0, m_options.saveIntervalMs);
    QElapsedTimer sinceStart;
    sinceStart.start();
    std::atomic<qint64> savedAtMs(0);
    std::atomic<int> next(0);
    std::atomic<int> done(0);
    std::vector<char> read(size_t(total), 0); // each entry written by the thread that read it
    auto work = [&] {
        for (int i = next++; i < total && !m_cancel; i = next++) {
            FolderScanner::Clip &clip = *unknown[size_t(i)];
            const ClipProbe::Result probed = ClipProbe::probe(clip.path);
            clip.durationMs = probed.durationMs;
            read[size_t(i)] = 1;
            // Only what the file itself says is kept: a missing plug-in must not hide a
            // good clip for good.
            if (probed.durationMs >= 0 || probed.aboutTheFile)
                cache->store({clip.path, clip.size, clip.mtimeMs}, probed.durationMs);
            if (probed.durationMs < 0 && probed.aboutTheFile)
                report->note(QFileInfo(clip.path).absolutePath(), QStringLiteral("not a playable video: %1").arg(probed.error));
            else if (probed.durationMs < 0)
                report->note(QFileInfo(clip.path).absolutePath(),
                             QStringLiteral("cannot be read now (%1); read again at the next start").arg(probed.error));
            const int finished = ++done;
            // The thread that moves the time of the last save on saves; the others go on.
            qint64 savedAt = savedAtMs;
            const qint64 nowMs = sinceStart.elapsed();
            if (finished < total && nowMs - savedAt >= saveIntervalMs
                && savedAtMs.compare_exchange_strong(savedAt, nowMs)) {
                QString error;
                if (!cache->save(&error))
                    qCWarning(lcFolders, "The clip index is not kept: %s", qPrintable(error));
            }
            if (progress)
                progress(finished, total);
        }
    };
    std::vector<std::thread> threads;
    const int count = std::min(threadCount(m_options.probeThreads), total);
    for (int i = 1; i < count; ++i)
        threads.emplace_back(work);
    work();
    for (std::thread &thread : threads)
        thread.join();
    result->probed += done;
    // Not read before a cancel: left out now, read at the next start.
    for (int i = 0; i < total; ++i) {
        if (!read[size_t(i)])
            report->note(QFileInfo(unknown[size_t(i)]->path).absolutePath(),
                         QStringLiteral("not read yet (indexing cancelled); read at the next start"));
    }
}

void FolderSource::resolveRepeatedTimes(std::vector<FolderScanner::Clip> *clips, ScanReport *report)
{
    // A recorder finishes a clip file as the clip ends: its modification time tells which of
    // the two instants the clip began at.
    for (FolderScanner::Clip &clip : *clips) {
        if (clip.laterStartMs < 0 || clip.durationMs <= 0)
            continue;
        const qint64 early = qAbs(clip.mtimeMs - (clip.startMs + clip.durationMs));
        const qint64 late = qAbs(clip.mtimeMs - (clip.laterStartMs + clip.durationMs));
        if (std::min(early, late) > kEndToModificationMs || early == late) {
            report->note(QFileInfo(clip.path).absolutePath(),
                         QStringLiteral("the local time in the name occurs twice (summer-time change) "
                                        "and the file's modification time does not tell which"));
            clip.durationMs = -1;
            continue;
        }
        if (late < early)
            clip.startMs = clip.laterStartMs;
        clip.laterStartMs = -1;
    }
}

void FolderSource::addChannels(const QString &device, std::vector<FolderScanner::Clip> clips,
                               ScanReport *report, Result *result)
{
    std::stable_sort(clips.begin(), clips.end(), [](const FolderScanner::Clip &a, const FolderScanner::Clip &b) {
        return a.camera != b.camera ? a.camera < b.camera : a.startMs < b.startMs;
    });
    QString prefix = device;
    for (int n = 2; std::any_of(result->channels.begin(), result->channels.end(), [&](const __tagVxChannelParam &c) {
             return c.key.startsWith(prefix.toUtf8() + '/');
         }); ++n)
        prefix = device + QStringLiteral("#%1").arg(n);
    for (const FolderScanner::Clip &clip : clips) {
        const QString folder = QFileInfo(clip.path).absolutePath();
        if (clip.durationMs < 0)
            continue; // told when it was read
        if (clip.durationMs == 0) {
            report->note(folder, QStringLiteral("an empty clip"));
            continue;
        }
        if (clip.durationMs > kMaxClipMs) {
            report->note(folder, QStringLiteral("a clip of more than a day"));
            continue;
        }
        const QByteArray key = prefix.toUtf8() + '/' + clip.camera.toUtf8();
        Channel &channel = result->clips[key];
        if (channel.entries.empty()) {
            result->channels.push_back({key, clip.camera, device, int(result->channels.size()) + 1});
        } else if (channel.entries.back().startMs == clip.startMs) {
            report->note(folder, QStringLiteral("a second clip of the same camera and start"));
            continue;
        }
        Entry entry;
        entry.startMs = clip.startMs;
        entry.stopMs = clip.startMs + clip.durationMs;
        entry.path = clip.path;
        entry.name = clip.camera + QLatin1Char('_')
            + QDateTime::fromMSecsSinceEpoch(clip.startMs).toString(QStringLiteral("yyyyMMdd_HHmmss"));
        entry.recordType = clip.recordType;
        entry.recordSubType = clip.recordSubType;
        channel.longestMs = std::max(channel.longestMs, clip.durationMs);
        channel.entries.push_back(entry);
    }
}

std::vector<__tagVxChannelParam> FolderSource::channels() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_result.channels;
}

QStringList FolderSource::errors() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_result.errors;
}

QStringList FolderSource::skipped() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_result.skipped;
}

QDateTime FolderSource::latestStart() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    qint64 latest = -1;
    for (const auto &channel : m_result.clips) {
        if (!channel.second.entries.empty())
            latest = std::max(latest, channel.second.entries.back().startMs);
    }
    return latest < 0 ? QDateTime() : QDateTime::fromMSecsSinceEpoch(latest);
}

qint64 FolderSource::nextSettleMs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_result.nextSettleMs;
}

QStringList FolderSource::watchedFolders() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_result.folders;
}

int FolderSource::probedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_result.probed;
}

std::vector<VxRecordElementParam> FolderSource::recordings(const __tagVxChannelParam &channel,
                                                           const QDateTime &dayStart,
                                                           __enumVxRecordMode mode)
{
    std::vector<VxRecordElementParam> result;
    if (!dayStart.isValid())
        return result;
    const qint64 from = dayStart.toMSecsSinceEpoch();
    const qint64 to = SearchDay::nextDayStart(dayStart).toMSecsSinceEpoch();
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_result.clips.find(channel.key);
    if (found == m_result.clips.end())
        return result;
    const std::vector<Entry> &entries = found->second.entries;
    // Clips are sorted by start and none is longer than longestMs: the day's begin there.
    auto it = std::lower_bound(entries.begin(), entries.end(), from - found->second.longestMs,
                               [](const Entry &e, qint64 ms) { return e.startMs < ms; });
    for (; it != entries.end() && it->startMs < to; ++it) {
        if (it->stopMs > from && modeAccepts(mode, it->recordType))
            // In UTC: the same instants, without a local time conversion for each.
            result.emplace_back(it->name, QDateTime::fromMSecsSinceEpoch(it->startMs, Qt::UTC),
                                QDateTime::fromMSecsSinceEpoch(it->stopMs, Qt::UTC), it->recordType,
                                it->recordSubType);
    }
    return result;
}

std::vector<FolderSource::ClipSpan> FolderSource::clipsOf(const QByteArray &channelKey) const
{
    std::vector<ClipSpan> spans;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_result.clips.find(channelKey);
    if (found == m_result.clips.end())
        return spans;
    for (const Entry &entry : found->second.entries)
        spans.push_back({entry.path, entry.startMs, entry.stopMs, entry.recordType, entry.recordSubType});
    return spans;
}

std::vector<RecordSource::Clip> FolderSource::clipsBetween(const QByteArray &channelKey, const QDateTime &from,
                                                           const QDateTime &to)
{
    std::vector<Clip> clips;
    const qint64 fromMs = from.toMSecsSinceEpoch();
    const qint64 toMs = to.toMSecsSinceEpoch();
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_result.clips.find(channelKey);
    if (found == m_result.clips.end())
        return clips;
    const std::vector<Entry> &entries = found->second.entries;
    auto it = std::lower_bound(entries.begin(), entries.end(), fromMs - found->second.longestMs,
                               [](const Entry &e, qint64 ms) { return e.startMs < ms; });
    for (; it != entries.end() && it->startMs <= toMs; ++it) {
        if (it->stopMs > fromMs)
            clips.push_back({it->path, QDateTime::fromMSecsSinceEpoch(it->startMs, Qt::UTC),
                             QDateTime::fromMSecsSinceEpoch(it->stopMs, Qt::UTC)});
    }
    return clips;
}

bool FolderSource::hasRecordingsOn(const QByteArray &channelKey, const QDate &day)
{
    const qint64 dayStart = day.startOfDay().toMSecsSinceEpoch();
    const qint64 dayEnd = day.addDays(1).startOfDay().toMSecsSinceEpoch();
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_result.clips.find(channelKey);
    if (found == m_result.clips.end())
        return false;
    const std::vector<Entry> &entries = found->second.entries;
    // Only clips that began at most the longest clip before the day can reach into it.
    auto it = std::lower_bound(entries.begin(), entries.end(), dayStart - found->second.longestMs,
                               [](const Entry &e, qint64 ms) { return e.startMs < ms; });
    for (; it != entries.end() && it->startMs < dayEnd; ++it) {
        if (it->stopMs > dayStart)
            return true;
    }
    return false;
}

PlayItem FolderSource::itemOf(const Entry &entry)
{
    PlayItem item;
    item.kind = PlayItem::Uri;
    item.uri = QUrl::fromLocalFile(entry.path).toString();
    item.start = QDateTime::fromMSecsSinceEpoch(entry.startMs);
    item.stop = QDateTime::fromMSecsSinceEpoch(entry.stopMs);
    return item;
}

const FolderSource::Entry *FolderSource::holding(const Channel &channel, qint64 at)
{
    const std::vector<Entry> &entries = channel.entries;
    const auto after = std::upper_bound(entries.begin(), entries.end(), at,
                                        [](qint64 ms, const Entry &e) { return ms < e.startMs; });
    for (auto it = after; it != entries.begin();) {
        --it;
        if (it->startMs < at - channel.longestMs)
            break;
        if (it->stopMs > at)
            return &*it;
    }
    return nullptr;
}

PlayItem FolderSource::playItem(const QByteArray &channelKey, const QDateTime &time)
{
    if (!time.isValid())
        return PlayItem();
    const qint64 at = time.toMSecsSinceEpoch();
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_result.clips.find(channelKey);
    if (found == m_result.clips.end())
        return PlayItem();
    if (const Entry *chosen = holding(found->second, at))
        return itemOf(*chosen);
    // Else the next that begins on the same day.
    const std::vector<Entry> &entries = found->second.entries;
    const auto after = std::upper_bound(entries.begin(), entries.end(), at,
                                        [](qint64 ms, const Entry &e) { return ms < e.startMs; });
    if (after != entries.end()
        && QDateTime::fromMSecsSinceEpoch(after->startMs).date() == time.toLocalTime().date())
        return itemOf(*after);
    return PlayItem();
}

PlayItem FolderSource::previousPlayItem(const QByteArray &channelKey, const QDateTime &time)
{
    if (!time.isValid())
        return PlayItem();
    const qint64 at = time.toMSecsSinceEpoch();
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_result.clips.find(channelKey);
    if (found == m_result.clips.end())
        return PlayItem();
    if (const Entry *chosen = holding(found->second, at))
        return itemOf(*chosen);
    // Else the one that ends last before the time; none that began more than the longest
    // clip before the best so far can end after it.
    const std::vector<Entry> &entries = found->second.entries;
    const auto after = std::upper_bound(entries.begin(), entries.end(), at,
                                        [](qint64 ms, const Entry &e) { return ms < e.startMs; });
    const Entry *best = nullptr;
    for (auto it = after; it != entries.begin();) {
        --it;
        if (best && it->startMs < best->stopMs - found->second.longestMs)
            break;
        if (!best || it->stopMs > best->stopMs)
            best = &*it;
    }
    if (best && QDateTime::fromMSecsSinceEpoch(best->startMs).date() == time.toLocalTime().date())
        return itemOf(*best);
    return PlayItem();
}

QStringList FolderSource::mediaFiles(const VxRecordElementParam &record, __tagVxChannelParam *channel)
{
    const qint64 startMs = qint64(record.startSecs) * 1000;
    const QByteArray wanted = channel ? channel->key : QByteArray();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Two cameras may well hold clips of one name and start: only the channel tells them
    // apart, and a recording of no known channel is taken only where it is the one.
    const Entry *match = nullptr;
    QByteArray matchKey;
    for (const auto &found : m_result.clips) {
        if (!wanted.isEmpty() && found.first != wanted)
            continue;
        const std::vector<Entry> &entries = found.second.entries;
        auto it = std::lower_bound(entries.begin(), entries.end(), startMs,
                                   [](const Entry &e, qint64 ms) { return e.startMs < ms; });
        for (; it != entries.end() && it->startMs < startMs + 1000; ++it) {
            if (it->name != record.recordName())
                continue;
            if (match)
                return QStringList();
            match = &*it;
            matchKey = found.first;
            break;
        }
    }
    if (!match)
        return QStringList();
    for (const __tagVxChannelParam &c : m_result.channels) {
        if (c.key == matchKey && channel)
            *channel = c;
    }
    return QStringList{match->path};
}
