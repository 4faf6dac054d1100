#pragma once

#include "recordsource.h"
#include "vxchannelparam.h"
#include "vxrecordelementparam.h"
#include "zeltypes.h"

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <vector>

class QEventLoop;
class QThreadPool;

// The recording search manager of one play view. Searches run on a worker thread; the
// result replaces recordMap under the map lock and is announced on the GUI thread.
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
    bool waitForSearch(int msecs = 30000);
    bool isSearching() const { return m_running > 0; }

    std::vector<__tagVxChannelParam> channels() const { return m_channels; }
    __tagVxChannelParam selectedChannel() const { return m_selectedChannel; }
    bool hasSelectedChannel() const { return m_hasSelectedChannel; }

    // Channel key to that channel's recordings of the last search; read only between
    // lockRecordMap() and unlockRecordMap().
    std::map<QString, std::vector<VxRecordElementParam>> recordMap;

signals:
    void recordDataChangeded(const QDateTime *st, const QDateTime *et);

private:
    using RecordMap = std::map<QString, std::vector<VxRecordElementParam>>;

    void runSearch(quint64 generation, std::vector<__tagVxChannelParam> channels,
                   QDateTime dayStart, __enumVxRecordMode mode,
                   std::shared_ptr<RecordSource> source);
    void finishSearch(quint64 generation, bool published, const QDateTime &dayStart);

    QMutex m_mapMutex;
    std::vector<__tagVxChannelParam> m_channels;
    __tagVxChannelParam m_selectedChannel;
    bool m_hasSelectedChannel = false;
    std::shared_ptr<RecordSource> m_source;
    QThreadPool *m_pool = nullptr;
    quint64 m_generation = 0;    // of the newest search; GUI thread only
    quint64 m_latestWanted = 0;  // the same, for the workers; guarded by m_mapMutex
    int m_running = 0;           // searches not yet finished on the GUI thread
    QEventLoop *m_waitLoop = nullptr;
    QDateTime m_searchStart;
    QDateTime m_searchEnd;
};

Q_DECLARE_METATYPE(const QDateTime *)

// The manager of owner (in practice the page's play view); created on first use and
// deleted with owner. Never null.
RecordMgr *zelRecordMgr(QObject *owner);
