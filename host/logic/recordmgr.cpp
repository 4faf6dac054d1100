#include "recordmgr.h"

#include "playview.h"
#include "simulatednvr.h"
#include "videowndinfo.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutexLocker>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

RecordMgr::RecordMgr(QObject *owner)
    : QObject(owner)
    , m_source(std::make_shared<SimulatedNvr>())
    , m_pool(new QThreadPool(this))
{
    m_pool->setMaxThreadCount(2);
    // Lets queued connections and signal spies carry the signal's arguments.
    qRegisterMetaType<const QDateTime *>();
}

RecordMgr::~RecordMgr()
{
    // Workers capture this; none may outlive the manager.
    m_pool->waitForDone();
}

void RecordMgr::setChannelPtrVector(std::vector<__tagVxChannelParam *> *channels)
{
    m_channels.clear();
    if (!channels)
        return;
    for (const __tagVxChannelParam *channel : *channels) {
        if (channel)
            m_channels.push_back(*channel);
    }
}

void RecordMgr::setSelectedChannel(__tagVxChannelParam *channel)
{
    m_hasSelectedChannel = channel != nullptr;
    m_selectedChannel = channel ? *channel : __tagVxChannelParam();
}

void RecordMgr::setRecordSource(std::shared_ptr<RecordSource> source)
{
    if (source)
        m_source = std::move(source);
}

bool RecordMgr::searchNvrRecord(const QDateTime *day, __enumVxRecordMode mode)
{
    if (!day || !day->isValid())
        return false;

    const quint64 generation = ++m_generation;
    {
        QMutexLocker locker(&m_mapMutex);
        m_latestWanted = generation;
    }
    ++m_running;
    const QDateTime dayStart = day->date().startOfDay();
    std::vector<__tagVxChannelParam> channels = m_channels;
    std::shared_ptr<RecordSource> source = m_source;
    m_pool->start([this, generation, channels, dayStart, mode, source]() {
        runSearch(generation, channels, dayStart, mode, source);
    });
    return true;
}

void RecordMgr::runSearch(quint64 generation, std::vector<__tagVxChannelParam> channels,
                          QDateTime dayStart, __enumVxRecordMode mode,
                          std::shared_ptr<RecordSource> source)
{
    // The result is built without the lock so that painters are never held up by a search.
    RecordMap result;
    for (const __tagVxChannelParam &channel : channels)
        result[QString::fromUtf8(channel.key)] = source->recordings(channel, dayStart, mode);

    bool published = false;
    {
        QMutexLocker locker(&m_mapMutex);
        if (generation == m_latestWanted) {
            recordMap.swap(result);
            published = true;
        }
    }
    // The old map is freed here, outside the lock.
    result.clear();

    QMetaObject::invokeMethod(this, [this, generation, published, dayStart]() {
        finishSearch(generation, published, dayStart);
    }, Qt::QueuedConnection);
}

void RecordMgr::finishSearch(quint64 generation, bool published, const QDateTime &dayStart)
{
    --m_running;
    // A newer search may have started after this one swapped its map in; the newer one
    // publishes, so the signal is sent only for the newest search.
    if (published && generation == m_generation) {
        m_searchStart = dayStart;
        m_searchEnd = dayStart.addDays(1).addMSecs(-1);
        emit recordDataChangeded(&m_searchStart, &m_searchEnd);
    }
    if (m_running == 0 && m_waitLoop)
        m_waitLoop->quit();
}

bool RecordMgr::waitForSearch(int msecs)
{
    if (m_running == 0)
        return true;
    QEventLoop loop;
    QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    m_waitLoop = &loop;
    loop.exec();
    m_waitLoop = nullptr;
    return m_running == 0;
}

void RecordMgr::lockRecordMap()
{
    m_mapMutex.lock();
}

void RecordMgr::unlockRecordMap()
{
    m_mapMutex.unlock();
}

QDateTime RecordMgr::findRecordTime(const QDateTime &from, RecordMgr::FindType type)
{
    PlayView *view = qobject_cast<PlayView *>(parent());
    if (!view)
        return QDateTime();
    const auto *info =
        static_cast<const VideoWndInfo *>(view->getVideoWndInfo(view->getSelectedWndIndex()));
    if (!info || !info->channelKey)
        return QDateTime();
    const QString key = QString::fromUtf8(info->channelKey);
    const qint64 fromSecs = from.isValid() ? from.toSecsSinceEpoch() : 0;

    bool found = false;
    quint32 best = 0;
    QMutexLocker locker(&m_mapMutex);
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
            better = start < fromSecs && (!found || start > best);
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
    if (!owner)
        owner = QCoreApplication::instance();
    if (!owner) {
        // Without an application object there is nothing to tie the manager's life to.
        static RecordMgr *orphan = new RecordMgr(nullptr);
        return orphan;
    }
    if (auto *mgr = owner->findChild<RecordMgr *>(QString(), Qt::FindDirectChildrenOnly))
        return mgr;
    return new RecordMgr(owner);
}
