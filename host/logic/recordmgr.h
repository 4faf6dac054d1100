#pragma once

#include "recordcoverage.h"
#include "recordsource.h"
#include "recordstartindex.h"
#include "vxchannelparam.h"
#include "vxrecordelementparam.h"
#include "zeltypes.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QEventLoop;
class QTimer;

// The recording search manager of one play view. Each search runs on a worker thread of
// its own; the result replaces recordMap under the map lock and is announced on the GUI
// thread. Only the newest search is announced; older ones still running give up early.
class RecordMgr : public QObject
{
    Q_OBJECT

public:
    enum FindType { FindPrevious = 1, FindNext = 2, FindFirst = 3, FindLast = 4 };
    Q_ENUM(FindType)

    explicit RecordMgr(QObject *owner);
    ~RecordMgr() override;

    void setChannelPtrVector(std::vector<__tagVxChannelParam *> *channels);
    void setSelectedChannel(__tagVxChannelParam *channel);
    bool searchNvrRecord(const QDateTime *day, __enumVxRecordMode mode);
    QDateTime findRecordTime(const QDateTime &from, RecordMgr::FindType type);

    virtual void lockRecordMap();
    virtual void unlockRecordMap();

    void setRecordSource(std::shared_ptr<RecordSource> source);
    std::shared_ptr<RecordSource> recordSource() const { return m_source; }
    bool waitForSearch(int msecs = 30000);
    bool isSearching() const { return !m_workers.empty(); }

    std::vector<__tagVxChannelParam> channels() const { return m_channels; }
    __tagVxChannelParam selectedChannel() const { return m_selectedChannel; }
    bool hasSelectedChannel() const { return m_hasSelectedChannel; }
    // The day of the last announced search (invalid before the first one).
    QDateTime searchedDayStart() const { return m_searchStart; }
    QDateTime searchedDayEnd() const { return m_searchEnd; }

    // Channel key to that channel's recordings of the last search; read only between
    // lockRecordMap() and unlockRecordMap().
    std::map<QString, std::vector<VxRecordElementParam>> recordMap;
    // Each channel's recordings in start order, built with recordMap and swapped in with it
    // under the same lock; an entry serves only the vector it was built from.
    std::map<QString, RecordStartIndex> recordStartIndex;
    // Each busy channel's last recording at every second, built and published the same way;
    // channels where it does not pay have no entry.
    std::map<QString, RecordCoverage> recordCoverage;
    // For whoever writes recordMap other than a search (tests): the indexes anew, under the lock.
    void indexRecordMap();
    // Changes with every new map or new indexes, and is never the same for two of them in
    // this process: what was worked out from one stays right while it holds. Read it under
    // the lock.
    quint64 recordMapGeneration() const { return m_mapGeneration; }

signals:
    void recordDataChangeded(const QDateTime *st, const QDateTime *et);

private slots:
    void collectFinishedSearches();

private:
    using RecordMap = std::map<QString, std::vector<VxRecordElementParam>>;
    using IndexMap = std::map<QString, RecordStartIndex>;
    using CoverageMap = std::map<QString, RecordCoverage>;

    struct Finished
    {
        quint64 generation;
        bool published;
        QDateTime dayStart;
    };

    static void indexChannel(const RecordMap::value_type &channel, IndexMap &index,
                             CoverageMap &coverage);
    void runSearch(quint64 generation, std::vector<__tagVxChannelParam> channels,
                   QDateTime dayStart, __enumVxRecordMode mode,
                   std::shared_ptr<RecordSource> source);
    bool superseded(quint64 generation);

    // Plain standard threads and mutexes: the hand-over between the GUI thread and the
    // workers is then fully visible to thread sanitizers.
    std::mutex m_mapMutex;   // guards recordMap and its indexes
    std::mutex m_stateMutex; // guards m_latestWanted and m_finished
    quint64 m_mapGeneration = 0; // guarded by m_mapMutex
    quint64 m_latestWanted = 0;
    std::vector<Finished> m_finished;

    // GUI thread only.
    std::vector<__tagVxChannelParam> m_channels;
    __tagVxChannelParam m_selectedChannel;
    bool m_hasSelectedChannel = false;
    std::shared_ptr<RecordSource> m_source;
    std::map<quint64, std::thread> m_workers;
    quint64 m_generation = 0;
    QTimer *m_collectTimer = nullptr;
    QEventLoop *m_waitLoop = nullptr;
    QDateTime m_searchStart;
    QDateTime m_searchEnd;
};

Q_DECLARE_METATYPE(const QDateTime *)

// The manager of owner (in practice the page's play view); created on first use and
// deleted with owner. Null, with a warning the first time, for a null owner.
RecordMgr *zelRecordMgr(QObject *owner);
