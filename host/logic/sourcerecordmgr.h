#pragma once

#include "recordmgr.h"
#include "recordsource.h"

#include <QDateTime>

#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QEventLoop;
class QTimer;

// The record manager that searches a RecordSource. Each search runs on a worker thread of
// its own; the result replaces recordMap under the map lock and is announced on the GUI
// thread. Only the newest search is announced; older ones still running give up early.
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
    bool isSearching() const { return !m_workers.empty(); }

    std::vector<__tagVxChannelParam> channels() const { return m_channels; }
    __tagVxChannelParam selectedChannel() const { return m_selectedChannel; }
    bool hasSelectedChannel() const { return m_hasSelectedChannel; }
    // The day of the last announced search (invalid before the first one).
    QDateTime searchedDayStart() const { return m_searchStart; }
    QDateTime searchedDayEnd() const { return m_searchEnd; }

private slots:
    void collectFinishedSearches();

private:
    using RecordMap = std::map<QString, std::vector<VxRecordElementParam>>;

    struct Finished
    {
        quint64 generation;
        bool published;
        QDateTime dayStart;
    };

    void runSearch(quint64 generation, std::vector<__tagVxChannelParam> channels,
                   QDateTime dayStart, __enumVxRecordMode mode,
                   std::shared_ptr<RecordSource> source);
    bool superseded(quint64 generation);

    // Plain standard threads and mutexes: the hand-over between the GUI thread and the
    // workers is then fully visible to thread sanitizers.
    std::mutex m_mapMutex;   // guards recordMap
    std::mutex m_stateMutex; // guards m_latestWanted and m_finished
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
