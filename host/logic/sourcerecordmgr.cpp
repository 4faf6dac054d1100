#include "sourcerecordmgr.h"

#include "playspeed.h"
#include "playview.h"
#include "simulatednvr.h"
#include "videowndrecord.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace {

const double kPassOverSecs = 3.0;

} // namespace

SourceRecordMgr::SourceRecordMgr(QObject *owner)
    : RecordMgr(owner)
    , m_source(std::make_shared<SimulatedNvr>())
    , m_collectTimer(new QTimer(this))
{
    // Lets queued connections and signal spies carry the signal's arguments.
    qRegisterMetaType<const QDateTime *>();
    m_collectTimer->setInterval(5);
    connect(m_collectTimer, SIGNAL(timeout()), this, SLOT(collectFinishedSearches()));
}

SourceRecordMgr::~SourceRecordMgr()
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_latestWanted = std::numeric_limits<quint64>::max(); // every running search gives up
    }
    for (auto &worker : m_workers)
        worker.second.join();
}

void SourceRecordMgr::setChannelPtrVector(std::vector<__tagVxChannelParam *> *channels)
{
    m_channels.clear();
    if (!channels)
        return;
    for (const __tagVxChannelParam *channel : *channels) {
        if (channel)
            m_channels.push_back(*channel);
    }
}

void SourceRecordMgr::setSelectedChannel(__tagVxChannelParam *channel)
{
    m_hasSelectedChannel = channel != nullptr;
    m_selectedChannel = channel ? *channel : __tagVxChannelParam();
}

void SourceRecordMgr::setRecordSource(std::shared_ptr<RecordSource> source)
{
    if (source)
        m_source = std::move(source);
}

bool SourceRecordMgr::searchNvrRecord(const QDateTime *day, __enumVxRecordMode mode)
{
    if (!day || !day->isValid())
        return false;

    const quint64 generation = ++m_generation;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_latestWanted = generation;
    }
    m_workers.emplace(generation, std::thread(&SourceRecordMgr::runSearch, this, generation, m_channels,
                                              day->date().startOfDay(), mode, m_source));
    m_collectTimer->start();
    return true;
}

bool SourceRecordMgr::superseded(quint64 generation)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return generation != m_latestWanted;
}

void SourceRecordMgr::runSearch(quint64 generation, std::vector<__tagVxChannelParam> channels,
                          QDateTime dayStart, __enumVxRecordMode mode,
                          std::shared_ptr<RecordSource> source)
{
    // The result is built without the map lock so that painters are never held up by a
    // search.
    RecordMap result;
    for (const __tagVxChannelParam &channel : channels) {
        if (superseded(generation))
            break;
        result[QString::fromUtf8(channel.key)] = source->recordings(channel, dayStart, mode);
    }

    bool publish = false;
    {
        std::lock_guard<std::mutex> state(m_stateMutex);
        publish = generation == m_latestWanted;
        if (publish) {
            std::lock_guard<std::mutex> map(m_mapMutex);
            recordMap.swap(result);
        }
    }
    // The replaced map goes here, before the search counts as finished: the GUI thread
    // joins a worker only once it is, and so never waits for millions of frees.
    result.clear();
    std::lock_guard<std::mutex> state(m_stateMutex);
    m_finished.push_back({generation, publish, dayStart});
}

void SourceRecordMgr::collectFinishedSearches()
{
    std::vector<Finished> finished;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        finished.swap(m_finished);
    }
    for (const Finished &search : finished) {
        const auto worker = m_workers.find(search.generation);
        worker->second.join();
        m_workers.erase(worker);
        // A newer search may have started after this one swapped its map in; it will be
        // announced itself, so only the newest search is.
        if (search.published && search.generation == m_generation) {
            m_searchStart = search.dayStart;
            // The next day's first instant, not 24 hours on: days differ where clocks change.
            m_searchEnd = search.dayStart.date().addDays(1).startOfDay().addMSecs(-1);
            emit recordDataChangeded(&m_searchStart, &m_searchEnd);
        }
    }
    if (m_workers.empty()) {
        m_collectTimer->stop();
        if (m_waitLoop)
            m_waitLoop->quit();
    }
}

bool SourceRecordMgr::waitForSearch(int msecs)
{
    if (m_workers.empty())
        return true;
    QEventLoop loop;
    QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    QEventLoop *outer = m_waitLoop;
    m_waitLoop = &loop;
    loop.exec();
    m_waitLoop = outer;
    return m_workers.empty();
}

void SourceRecordMgr::lockRecordMap()
{
    m_mapMutex.lock();
}

void SourceRecordMgr::unlockRecordMap()
{
    m_mapMutex.unlock();
}

QDateTime SourceRecordMgr::findRecordTime(const QDateTime &from, RecordMgr::FindType type)
{
    PlayView *view = qobject_cast<PlayView *>(parent());
    if (!view)
        return QDateTime();
    const VideoWndInfo *info = selectedVideoWndInfo(view);
    if (!info || !info->channelKey)
        return QDateTime();
    const QString key = QString::fromUtf8(info->channelKey);
    const qint64 fromSecs = from.isValid() ? from.toSecsSinceEpoch() : 0;
    // A press this soon after a start (in recording time, which runs faster at high speeds)
    // means the recording before: repeated presses walk back.
    const qint64 passOverSecs =
        qint64(std::ceil(kPassOverSecs * std::max(1.0, ZEL::playSpeedFactor(info->playSpeed))));

    bool found = false;
    quint32 best = 0;
    std::lock_guard<std::mutex> lock(m_mapMutex);
    const auto it = recordMap.find(key);
    if (it == recordMap.end())
        return QDateTime();
    for (const VxRecordElementParam &record : it->second) {
        const quint32 start = record.startSecs;
        bool better = false;
        switch (type) {
        case FindFirst:
            better = !found || start < best;
            break;
        case FindLast:
            better = !found || start > best;
            break;
        case FindNext:
            better = start > fromSecs && (!found || start < best);
            break;
        case FindPrevious:
            better = start < fromSecs - passOverSecs && (!found || start > best);
            break;
        }
        if (better) {
            best = start;
            found = true;
        }
    }
    return found ? QDateTime::fromSecsSinceEpoch(best) : QDateTime();
}

RecordMgr *zelRecordMgr(QObject *owner)
{
    if (!owner) {
        // A shared stand-in would mix the searches of unrelated callers; the caller has lost
        // its play view and must hear of it.
        static std::once_flag warned;
        std::call_once(warned, [] { qWarning("zelRecordMgr: no owner given; no manager"); });
        return nullptr;
    }
    if (auto *mgr = owner->findChild<SourceRecordMgr *>(QString(), Qt::FindDirectChildrenOnly))
        return mgr;
    return new SourceRecordMgr(owner);
}

SourceRecordMgr *SourceRecordMgr::of(QObject *owner)
{
    return owner ? static_cast<SourceRecordMgr *>(zelRecordMgr(owner)) : nullptr;
}
