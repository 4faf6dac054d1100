#pragma once

#include "folderscanner.h"
#include "recordsource.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

class ClipIndex;
class ScanReport;

// Recordings from folders of clip files as recorders write them (see FolderScanner for the
// layouts). Each root becomes a device named after its folder, each camera folder one of its
// channels, each clip one recording. index() reads the folders once and keeps what it found
// in memory; searches and playItem() answer from there, from any thread.
//
// Durations come from the files, or from a Frigate recorder's database (frigate.db in the
// root or beside it) where there is one, and are kept in a ClipIndex so that a later start
// opens no unchanged file.
class FolderSource : public RecordSource
{
public:
    struct Options
    {
        FolderScanner::Layout layout = FolderScanner::AutoLayout;
        QString indexPath;    // empty: ClipIndex::defaultPath()
        int probeThreads = 0; // 0: as many as the machine has cores, at least 4
        // While clips are read the index is saved at most this often, and at the end, so
        // that an interrupted start loses little and the next one goes on from there. Each
        // save writes the whole index: by count, 10^5 clips would write it hundreds of times.
        qint64 saveIntervalMs = 2000;
        // A clip changed less than this long ago may still be written: nextSettleMs() says
        // when to read it again, and with setLeaveOutUnsettled() it is left out until then.
        qint64 settleMs = 2000;
    };

    explicit FolderSource(const QStringList &roots);
    FolderSource(const QStringList &roots, const Options &options);

    // Reads the folders, which can take minutes the first time: call it off the GUI thread.
    // progress(done, total) tells of the clips whose duration is being read; it is called
    // from worker threads. A later call reads the folders again.
    void index(const std::function<void(int, int)> &progress = std::function<void(int, int)>());
    // From any thread: index() reads no further clip and keeps what it has; the clips it did
    // not read are skipped (and read at the next start).
    void cancel();

    std::vector<__tagVxChannelParam> channels() const;
    // Per root: one that does not exist, cannot be read or holds no recording.
    QStringList errors() const;
    // What was skipped, one line per folder and cause.
    QStringList skipped() const;
    // The start of the newest recording; invalid where there is none.
    QDateTime latestStart() const;
    // Files whose duration the last index() had to read from the file itself.
    int probedCount() const;
    // When the clips the last index() found still being written will have settled (ms since
    // 1970); -1 where it found none.
    qint64 nextSettleMs() const;
    // From any thread: the next index() leaves clips still being written out, for a later one
    // to take whole. The first reading of the folders takes everything that is there.
    void setLeaveOutUnsettled(bool leaveOut) { m_leaveOutUnsettled = leaveOut; }
    // The folders the last index() read clips from, the roots included: where new clips
    // and cameras appear.
    QStringList watchedFolders() const;

    struct ClipSpan
    {
        QString path;
        qint64 startMs = 0;
        qint64 stopMs = 0;
        int recordType = 2;
        int recordSubType = 0;
    };
    // Every clip of the channel, by start.
    std::vector<ClipSpan> clipsOf(const QByteArray &channelKey) const;

    std::vector<VxRecordElementParam> recordings(const __tagVxChannelParam &channel,
                                                 const QDateTime &dayStart,
                                                 __enumVxRecordMode mode) override;
    PlayItem playItem(const QByteArray &channelKey, const QDateTime &time) override;
    PlayItem previousPlayItem(const QByteArray &channelKey, const QDateTime &time) override;
    std::vector<Clip> clipsBetween(const QByteArray &channelKey, const QDateTime &from, const QDateTime &to) override;
    bool hasRecordingsOn(const QByteArray &channelKey, const QDate &day) override;
    // The clip of the recording's name and start in the channel of channel's key; where the
    // key is empty, in the one channel that holds such a clip (none where several do).
    QStringList mediaFiles(const VxRecordElementParam &record, __tagVxChannelParam *channel) override;

private:
    struct Entry
    {
        qint64 startMs = 0;
        qint64 stopMs = 0;
        QString path;
        QString name;
        int recordType = 2;
        int recordSubType = 0;
    };
    struct Channel
    {
        std::vector<Entry> entries; // by start
        qint64 longestMs = 0;
    };
    struct Result
    {
        std::vector<__tagVxChannelParam> channels;
        std::map<QByteArray, Channel> clips;
        QStringList errors;
        QStringList skipped;
        QStringList folders;
        int probed = 0;
        qint64 nextSettleMs = -1;
    };

    static PlayItem itemOf(const Entry &entry);
    // Under m_mutex: the latest clip of channel that has begun by at and still runs then.
    static const Entry *holding(const Channel &channel, qint64 at);
    void indexRoot(const QString &root, ClipIndex *cache, ScanReport *report,
                   const std::function<void(int, int)> &progress, Result *result);
    void readDurations(std::vector<FolderScanner::Clip> *clips, ClipIndex *cache,
                       ScanReport *report, const std::function<void(int, int)> &progress,
                       Result *result);
    static void addFolders(const QString &root, FolderScanner::Layout layout, Result *result);
    void leaveOutUnsettled(std::vector<FolderScanner::Clip> *clips, Result *result) const;
    static void useFrigateDatabase(const QString &root, std::vector<FolderScanner::Clip> *clips,
                                   ScanReport *report);
    static void resolveRepeatedTimes(std::vector<FolderScanner::Clip> *clips, ScanReport *report);
    static void addChannels(const QString &device, std::vector<FolderScanner::Clip> clips,
                            ScanReport *report, Result *result);

    QStringList m_roots;
    Options m_options;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_leaveOutUnsettled{false};

    mutable std::mutex m_mutex; // guards what follows
    Result m_result;
};
