#pragma once

#include "recordmgr.h"
#include "recordsource.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QVector>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class QEventLoop;
class RecordSearchWorker;

// The record manager that searches a RecordSource. Searches run on one worker thread; the
// result replaces recordMap under the map lock and is announced on the GUI thread. Only
// the newest search is announced; an older one still running gives up early.
class SourceRecordMgr : public RecordMgr
{
    Q_OBJECT

public:
    explicit SourceRecordMgr(QObject *owner);
    ~SourceRecordMgr() override;

    // The manager of owner, as zelRecordMgr() gives it; null for a null owner.
    static SourceRecordMgr *of(QObject *owner);

    void setChannelPtrVector(std::vector<__tagVxChannelParam *> *channels) override;
    void setSelectedChannel(__tagVxChannelParam *channel) override;
    bool searchNvrRecord(const QDateTime *day, __enumVxRecordMode mode) override;
    QDateTime findRecordTime(const QDateTime &from, RecordMgr::FindType type) override;
    void lockRecordMap() override;
    void unlockRecordMap() override;

    void setRecordSource(std::shared_ptr<RecordSource> source);
    std::shared_ptr<RecordSource> recordSource() const { return m_source; }
    // Processes events until no search is running and its result has been published;
    // false on time-out.
    bool waitForSearch(int msecs = 30000);
    // The last search once more, for recordings that came since; false before the first.
    bool searchAgain();
    bool isSearching() const { return m_searching; }

    std::vector<__tagVxChannelParam> channels() const { return m_channels; }
    __tagVxChannelParam selectedChannel() const { return m_selectedChannel; }
    bool hasSelectedChannel() const { return m_hasSelectedChannel; }
    // The day of the last announced search (invalid before the first one).
    QDateTime searchedDayStart() const { return m_searchStart; }
    QDateTime searchedDayEnd() const { return m_searchEnd; }

    // The start times (ms since 1970) of a channel's bookmarks touching [fromMs, toMs).
    using BookmarkLookup = std::function<QVector<qint64>(const QString &channelKey, qint64 fromMs, qint64 toMs)>;
    // Where bookmarkTimes finds them; none without one.
    void setBookmarkLookup(BookmarkLookup lookup);
    // The times of the channel's bookmarks on day, for the timeline's marks. The timeline
    // finds this by name at every row's paint: kept per channel for the last day asked.
    Q_INVOKABLE QVector<qint64> bookmarkTimes(const QString &channelKey, const QDate &day);

    // Motion found in a channel's recordings, for the timeline's marks: spans of ms since
    // 1970. Kept until the channel's next search clears them.
    void clearMotionHits(const QString &channelKey);
    void addMotionHit(const QString &channelKey, qint64 startMs, qint64 endMs);
    // The start and end of each of the channel's hits that touch day, one after the other.
    // Found by name, like bookmarkTimes.
    Q_INVOKABLE QVector<qint64> motionHits(const QString &channelKey, const QDate &day);

public slots:
    // The bookmarks changed: their times are looked up anew and bookmarksChanged says so.
    void refreshBookmarks();

signals:
    void bookmarksChanged();
    void motionHitsChanged();

private slots:
    void onSearched(quint64 generation, bool published);

private:
    using RecordMap = std::map<QString, std::vector<VxRecordElementParam>>;

    // On the worker's thread: swaps result in if it is still the newest search's.
    bool publish(quint64 generation, RecordMap &result);

    // Standard mutexes: the hand-over of the map is then fully visible to thread sanitizers.
    std::mutex m_mapMutex;   // guards recordMap
    std::mutex m_stateMutex; // guards m_latestWanted
    quint64 m_latestWanted = 0;

    // GUI thread only.
    std::vector<__tagVxChannelParam> m_channels;
    __tagVxChannelParam m_selectedChannel;
    bool m_hasSelectedChannel = false;
    std::shared_ptr<RecordSource> m_source;
    RecordSearchWorker *m_worker = nullptr;
    quint64 m_generation = 0;
    bool m_searching = false;
    // The day of each search not yet over, by generation.
    std::map<quint64, QDateTime> m_searchDays;
    QEventLoop *m_waitLoop = nullptr;
    QDateTime m_searchStart;
    QDateTime m_searchEnd;
    QDateTime m_askedDay;
    __enumVxRecordMode m_askedMode = VxRecordAll;
    BookmarkLookup m_bookmarkLookup;
    QDate m_bookmarkDay;
    QHash<QString, QVector<qint64>> m_bookmarkTimes;
    QHash<QString, QVector<qint64>> m_motionHits; // start, end, start, end ...
};

Q_DECLARE_METATYPE(const QDateTime *)
