#include "sourcerecordmgr.h"

#include "platformlog.h"
#include "playspeed.h"
#include "playview.h"
#include "recordsearchworker.h"
#include "searchday.h"
#include "simulatednvr.h"

#include <QEventLoop>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

const double kPassOverSecs = 3.0;

} // namespace

SourceRecordMgr::SourceRecordMgr(QObject *owner)
    : RecordMgr(owner)
    , m_source(std::make_shared<SimulatedNvr>())
    , m_worker(new RecordSearchWorker(
          [this](quint64 generation, RecordMap &result) { return publish(generation, result); }, this))
{
    // Lets queued connections and signal spies carry the signal's arguments.
    qRegisterMetaType<const QDateTime *>();
    connect(m_worker, SIGNAL(searched(quint64, bool)), this, SLOT(onSearched(quint64, bool)));
}

SourceRecordMgr::~SourceRecordMgr()
{
    // Before the map and the locks the worker publishes into go.
    delete m_worker;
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
    const QDateTime dayStart = day->date().startOfDay();
    m_askedDay = dayStart;
    m_askedMode = mode;
    m_searchDays[generation] = dayStart;
    m_searching = true;
    m_worker->search(generation, m_channels, dayStart, mode, m_source);
    return true;
}

bool SourceRecordMgr::searchAgain()
{
    if (!m_askedDay.isValid())
        return false;
    const QDateTime day = m_askedDay;
    return searchNvrRecord(&day, m_askedMode);
}

bool SourceRecordMgr::publish(quint64 generation, RecordMap &result)
{
    std::lock_guard<std::mutex> state(m_stateMutex);
    if (generation != m_latestWanted)
        return false;
    std::lock_guard<std::mutex> map(m_mapMutex);
    recordMap.swap(result);
    return true;
}

void SourceRecordMgr::onSearched(quint64 generation, bool published)
{
    const auto day = m_searchDays.find(generation);
    if (day == m_searchDays.end())
        return;
    const QDateTime dayStart = day->second;
    m_searchDays.erase(m_searchDays.begin(), std::next(day));
    // A newer search may have started after this one swapped its map in; it will be
    // announced itself, so only the newest search is.
    if (generation != m_generation)
        return;
    m_searching = false;
    if (published) {
        m_searchStart = dayStart;
        m_searchEnd = SearchDay::lastMsOf(dayStart);
        emit recordDataChangeded(&m_searchStart, &m_searchEnd);
    }
    if (m_waitLoop)
        m_waitLoop->quit();
}

bool SourceRecordMgr::waitForSearch(int msecs)
{
    if (!m_searching)
        return true;
    QEventLoop loop;
    QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    QEventLoop *outer = m_waitLoop;
    m_waitLoop = &loop;
    loop.exec();
    m_waitLoop = outer;
    return !m_searching;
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
    // The owner is a play view; it is asked through its interface alone.
    PlayView *view = qobject_cast<PlayView *>(parent());
    if (!view)
        return QDateTime();
    const auto *selected =
        static_cast<const VideoWndInfo *>(view->getVideoWndInfo(view->getSelectedWndIndex()));
    if (!selected || !selected->channelKey)
        return QDateTime();
    // Windows in step go to a recording together: the nearest among all their cameras.
    QSet<QString> keys{QString::fromUtf8(selected->channelKey)};
    if (view->syncControl) {
        for (int i = 0; i < 16; ++i) {
            const auto *info = static_cast<const VideoWndInfo *>(view->getVideoWndInfo(i));
            if (info && info->channelKey)
                keys.insert(QString::fromUtf8(info->channelKey));
        }
    }
    const qint64 fromSecs = from.isValid() ? from.toSecsSinceEpoch() : 0;
    // A press this soon after a start (in recording time, which runs faster at high speeds)
    // means the recording before: repeated presses walk back.
    const qint64 passOverSecs =
        qint64(std::ceil(kPassOverSecs * std::max(1.0, ZEL::playSpeedFactor(selected->playSpeed))));

    bool found = false;
    quint32 best = 0;
    std::lock_guard<std::mutex> lock(m_mapMutex);
    for (const QString &key : keys) {
        const auto it = recordMap.find(key);
        if (it == recordMap.end())
            continue;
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
    }
    return found ? QDateTime::fromSecsSinceEpoch(best) : QDateTime();
}

RecordMgr *zelRecordMgr(QObject *owner)
{
    if (!owner) {
        // A shared stand-in would mix the searches of unrelated callers; the caller has lost
        // its play view and must hear of it.
        static std::once_flag warned;
        std::call_once(warned, [] { qCWarning(lcPlatform, "zelRecordMgr: no owner given; no manager"); });
        return nullptr;
    }
    if (auto *mgr = owner->findChild<SourceRecordMgr *>(QString(), Qt::FindDirectChildrenOnly))
        return mgr;
    return new SourceRecordMgr(owner);
}

void SourceRecordMgr::setBookmarkLookup(BookmarkLookup lookup)
{
    m_bookmarkLookup = std::move(lookup);
    refreshBookmarks();
}

QVector<qint64> SourceRecordMgr::bookmarkTimes(const QString &channelKey, const QDate &day)
{
    if (!m_bookmarkLookup || !day.isValid())
        return QVector<qint64>();
    if (day != m_bookmarkDay) {
        m_bookmarkTimes.clear();
        m_bookmarkDay = day;
    }
    auto found = m_bookmarkTimes.find(channelKey);
    if (found == m_bookmarkTimes.end()) {
        found = m_bookmarkTimes.insert(channelKey, m_bookmarkLookup(channelKey, day.startOfDay().toMSecsSinceEpoch(),
                                                                    day.addDays(1).startOfDay().toMSecsSinceEpoch()));
    }
    return found.value();
}

void SourceRecordMgr::clearMotionHits(const QString &channelKey)
{
    if (m_motionHits.remove(channelKey) > 0)
        emit motionHitsChanged();
}

void SourceRecordMgr::addMotionHit(const QString &channelKey, qint64 startMs, qint64 endMs)
{
    QVector<qint64> &spans = m_motionHits[channelKey];
    spans << startMs << endMs;
    emit motionHitsChanged();
}

QVector<qint64> SourceRecordMgr::motionHits(const QString &channelKey, const QDate &day)
{
    const auto found = m_motionHits.constFind(channelKey);
    if (found == m_motionHits.constEnd() || !day.isValid())
        return QVector<qint64>();
    const qint64 dayStartMs = day.startOfDay().toMSecsSinceEpoch();
    const qint64 dayEndMs = day.addDays(1).startOfDay().toMSecsSinceEpoch();
    const QVector<qint64> &spans = found.value();
    QVector<qint64> onDay;
    for (int i = 0; i + 1 < spans.size(); i += 2) {
        if (spans[i + 1] > dayStartMs && spans[i] < dayEndMs)
            onDay << spans[i] << spans[i + 1];
    }
    return onDay;
}

void SourceRecordMgr::refreshBookmarks()
{
    m_bookmarkTimes.clear();
    emit bookmarksChanged();
}

SourceRecordMgr *SourceRecordMgr::of(QObject *owner)
{
    return owner ? static_cast<SourceRecordMgr *>(zelRecordMgr(owner)) : nullptr;
}
