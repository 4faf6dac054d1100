#include "playgrid.h"

#include "cclient.h"
#include "ctreenodeinfo.h"
#include "osdpainter.h"
#include "playcontrollerstate.h"
#include "datetext.h"
#include "playspeed.h"
#include "recordmaplock.h"
#include "recordsource.h"
#include "devicetreemodel.h"
#include "sourcerecordmgr.h"
#include "videopipeline.h"
#include "vxchannelparam.h"
#include "videowndrecord.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace {

const qint64 kFrameMs = 40;
// Windows started in step begin this long after the command, time for their pipelines
// to seek and decode the first frame.
const qint64 kSyncLeadNs = 150 * 1000000LL;

int columnsFor(__enumVxViewLayoutType layout)
{
    switch (layout) {
    case VxViewLayout1x1:
        return 1;
    case VxViewLayout2x2:
        return 2;
    case VxViewLayout4x4:
        return 4;
    }
    return 2;
}

} // namespace

PlayGrid::PlayGrid(PlayView *view)
    : QObject(view)
    , m_view(view)
    , m_repaintTimer(new QTimer(this))
{
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    m_clock = [elapsed] { return elapsed->elapsed(); };

    for (int i = 0; i < MaxWnds; ++i)
        m_wnds[i].info.wndId = i;

    m_repaintTimer->setInterval(250);
    connect(m_repaintTimer, SIGNAL(timeout()), this, SLOT(onRepaintTimer()));
}

PlayGrid::~PlayGrid() = default;

PlayGrid *PlayGrid::of(const PlayView *view)
{
    return view ? view->findChild<PlayGrid *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}


void PlayGrid::VideoDeleter::operator()(VideoPipeline *video) const
{
    video->disconnect();
    video->stop();
    video->deleteLater();
}

void PlayGrid::init()
{
    m_repaintTimer->start();
    // Not before: whoever sets the view up may give it a manager of its own until then.
    connect(zelRecordMgr(m_view), SIGNAL(recordDataChangeded(const QDateTime *, const QDateTime *)),
            this, SLOT(onRecordDataChangeded()), Qt::UniqueConnection);
    m_intervalsStale = true;
}

void PlayGrid::unInit()
{
    m_repaintTimer->stop();
}

QMenu *PlayGrid::menu()
{
    if (!m_menu) {
        m_menu = new QMenu(m_view);
        const struct {
            const char *text;
            __enumVxViewLayoutType layout;
        } entries[] = {{QT_TRANSLATE_NOOP("PlayView", "1 Window"), VxViewLayout1x1},
                       {QT_TRANSLATE_NOOP("PlayView", "4 Windows"), VxViewLayout2x2},
                       {QT_TRANSLATE_NOOP("PlayView", "16 Windows"), VxViewLayout4x4}};
        for (const auto &entry : entries) {
            const __enumVxViewLayoutType layout = entry.layout;
            connect(m_menu->addAction(PlayView::tr(entry.text)), &QAction::triggered, this,
                    [this, layout] { setLayoutType(layout); });
        }
    }
    return m_menu;
}

void PlayGrid::setNotify(const ZEL::_NOTIFY_PARAM *notify)
{
    if (!notify)
        return;
    switch (notify->code) {
    case ZEL::NotifyPlayCommand:
        if (notify->param) {
            const qint32 command = *static_cast<const qint32 *>(notify->param);
            // One anchor for all: windows in step start at the same moment.
            const Anchor anchor = syncAnchor(selectedPositionMs());
            applyToTargets([this, command, anchor](int index) { playCommand(index, command, anchor); });
        }
        break;
    case ZEL::NotifyPlaySpeed:
        if (notify->param) {
            const qint32 speed = *static_cast<const qint32 *>(notify->param);
            if (speed >= ZEL::PlaySpeed1_8 && speed <= ZEL::PlaySpeed16) {
                const Anchor anchor = syncAnchor(selectedPositionMs());
                applyToTargets([this, speed, anchor](int index) { changeSpeed(index, speed, anchor); });
            }
        }
        break;
    case ZEL::NotifyPlayFromTime:
        if (notify->param) {
            const QDateTime time = *static_cast<const QDateTime *>(notify->param);
            if (time.isValid()) {
                const Anchor anchor = syncAnchor(time.toMSecsSinceEpoch());
                applyToTargets([this, anchor](int index) { playFrom(index, anchor.wallMs, anchor); });
            }
        }
        break;
    case ZEL::NotifySelectedChannel:
        if (notify->param) {
            const auto *channel = static_cast<const __tagVxChannelParam *>(notify->param);
            // The host names the selected window's camera on every selection; a window that
            // already shows it plays on.
            if (m_wnds[m_selected].key != channel->key)
                openChannel(m_selected, channel->key, channel->name);
        }
        break;
    case ZEL::NotifyRecordsChanged:
        m_intervalsStale = true;
        followSearchedDay();
        break;
    default:
        break;
    }
    m_view->update();
    emit notified(notify->code);
}

void PlayGrid::setLayoutType(__enumVxViewLayoutType layout)
{
    if (layout != VxViewLayout1x1 && layout != VxViewLayout2x2 && layout != VxViewLayout4x4)
        return;
    const bool changed = layout != m_layout;
    m_layout = layout;
    // The one-window layout shows the selected window; a larger one keeps it if it can.
    if (m_selected >= wndCount() && layout != VxViewLayout1x1) {
        m_selected = 0;
        emit m_view->selectedWndIndexChanged(m_selected);
    }
    resized();
    m_view->update();
    if (changed)
        emit wndCountChanged(wndCount());
}

int PlayGrid::wndCount() const
{
    const int columns = columnsFor(m_layout);
    return columns * columns;
}

bool PlayGrid::isShown(int index) const
{
    if (m_layout == VxViewLayout1x1)
        return index == m_selected;
    return index >= 0 && index < wndCount();
}

const VideoWndInfo *PlayGrid::videoWndInfo(int index)
{
    if (!isShown(index))
        return nullptr;
    Wnd &wnd = m_wnds[index];
    wnd.info.channelKey = wnd.key.isEmpty() ? nullptr : wnd.key.constData();
    wnd.info.playing = wnd.open;
    const qint64 secs = positionMs(wnd) / 1000;
    wnd.info.playTime = secs < 0 ? 0 : quint32(qMin<qint64>(secs, 0xffffffffLL));
    wnd.info.playSpeed = wnd.speed;
    return &wnd.info;
}

bool PlayGrid::openChannel(int wndIndex, const QByteArray &channelKey, const QString &title)
{
    if (wndIndex < 0 || wndIndex >= MaxWnds || channelKey.isEmpty())
        return false;
    Wnd &wnd = m_wnds[wndIndex];
    const int id = wnd.info.wndId;
    wnd = Wnd();
    wnd.info.wndId = id;
    wnd.key = channelKey;
    wnd.title = title.isEmpty() ? QString::fromUtf8(channelKey) : title;
    const QDateTime start = PlayControllerState::of(m_view)->playTime();
    wnd.posMs = start.isValid() ? start.toMSecsSinceEpoch() : 0;
    wnd.clockAt = m_clock();
    m_view->update();
    return true;
}

void PlayGrid::setClock(Clock clock)
{
    if (!clock)
        return;
    for (Wnd &wnd : m_wnds)
        settle(wnd);
    m_clock = std::move(clock);
    for (Wnd &wnd : m_wnds)
        wnd.clockAt = m_clock();
}

QImage PlayGrid::wndFrame(int index) const
{
    return index >= 0 && index < MaxWnds ? m_wnds[index].frame : QImage();
}

qint64 PlayGrid::wndPlayTimeMs(int index) const
{
    return index >= 0 && index < MaxWnds ? positionMs(m_wnds[index]) : 0;
}

quint64 PlayGrid::wndFramesShown(int index) const
{
    return index >= 0 && index < MaxWnds ? m_wnds[index].framesShown : 0;
}

bool PlayGrid::isWndPaused(int index) const
{
    return index >= 0 && index < MaxWnds && m_wnds[index].open && m_wnds[index].paused;
}

bool PlayGrid::wndAwaitsFrame(int index) const
{
    if (index < 0 || index >= MaxWnds)
        return false;
    const Wnd &wnd = m_wnds[index];
    return wnd.open && wnd.video && !wnd.video->hasFailed() && wnd.joinAtMs < 0
        && wnd.frame.isNull();
}

QString PlayGrid::wndMessage(int index) const
{
    return index >= 0 && index < MaxWnds ? m_wnds[index].message : QString();
}

const VideoPipeline *PlayGrid::wndVideo(int index) const
{
    return index >= 0 && index < MaxWnds ? m_wnds[index].video.get() : nullptr;
}

const VideoPipeline *PlayGrid::wndNextVideo(int index) const
{
    return index >= 0 && index < MaxWnds ? m_wnds[index].nextVideo.get() : nullptr;
}

void PlayGrid::setSelectedWndIndex(int index)
{
    if (index == m_selected || index < 0 || index >= MaxWnds)
        return;
    if (m_layout != VxViewLayout1x1 && index >= wndCount())
        return;
    m_selected = index;
    if (m_layout == VxViewLayout1x1)
        resized();
    m_view->update();
}

qint64 PlayGrid::positionMs(const Wnd &wnd) const
{
    if (!wnd.open)
        return wnd.posMs;
    if (wnd.video) {
        const bool joining = wnd.joinAtMs >= 0;
        if (!joining && !wnd.frame.isNull())
            return wnd.frameMs;
        if (wnd.paused || wnd.anchor.clockNs < 0)
            return wnd.posMs;
        // Waiting in step for its next recording: the clock runs with the others.
        const double ns = double(VideoPipeline::clockTimeNs() - wnd.anchor.clockNs)
            * ZEL::playSpeedFactor(wnd.speed);
        return wnd.anchor.wallMs + qint64(std::floor(std::max(0.0, ns) / 1e6));
    }
    if (wnd.paused)
        return wnd.posMs;
    const double advanced = double(m_clock() - wnd.clockAt) * ZEL::playSpeedFactor(wnd.speed);
    return wnd.posMs + qint64(std::floor(advanced));
}

void PlayGrid::settle(Wnd &wnd)
{
    wnd.posMs = positionMs(wnd);
    wnd.clockAt = m_clock();
}

void PlayGrid::applyToTargets(const std::function<void(int)> &action)
{
    if (!m_view->syncControl) {
        if (!m_wnds[m_selected].key.isEmpty())
            action(m_selected);
        return;
    }
    for (int i = 0; i < MaxWnds; ++i) {
        if (isShown(i) && !m_wnds[i].key.isEmpty())
            action(i);
    }
}

PlayGrid::Anchor PlayGrid::syncAnchor(qint64 wallMs) const
{
    // In step, every window puts the frame of wallMs on screen at the same moment.
    Anchor anchor;
    anchor.wallMs = wallMs;
    if (m_view->syncControl)
        anchor.clockNs = VideoPipeline::clockTimeNs() + kSyncLeadNs;
    return anchor;
}

qint64 PlayGrid::selectedPositionMs()
{
    const qint64 at = positionMs(m_wnds[m_selected]);
    if (at > 0)
        return at;
    const QDateTime start = PlayControllerState::of(m_view)->playTime();
    return start.isValid() ? start.toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
}

void PlayGrid::playCommand(int index, int command, const Anchor &shared)
{
    Wnd &wnd = m_wnds[index];
    // Every command changes when the next recording is due.
    dropNextVideo(wnd);
    const qint64 now = positionMs(wnd);
    settle(wnd);
    switch (command) {
    case ZEL::PlayStop:
        stopVideo(wnd);
        wnd.open = false;
        wnd.paused = false;
        wnd.posMs = now;
        break;
    case ZEL::PlayPause:
        if (!wnd.open)
            break;
        wnd.paused = true;
        if (wnd.video)
            wnd.video->pause();
        break;
    case ZEL::PlayForward: {
        if (wnd.open && !wnd.paused && !m_view->syncControl)
            break;
        if (m_view->syncControl) {
            playFrom(index, shared.wallMs, shared);
            break;
        }
        qint64 from = now;
        if (from <= 0) {
            const QDateTime start = PlayControllerState::of(m_view)->playTime();
            from = start.isValid() ? start.toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
        }
        if (wnd.video && wnd.open && wnd.joinAtMs < 0 && !wnd.video->hasEnded()
            && !wnd.video->hasFailed()) {
            wnd.paused = false;
            wnd.anchor = Anchor();
            wnd.video->play(-1, from, ZEL::playSpeedFactor(wnd.speed));
            break;
        }
        playFrom(index, from, Anchor{-1, from});
        break;
    }
    case ZEL::PlayNextFrame:
        if (!wnd.open)
            break;
        wnd.paused = true;
        if (wnd.video) {
            wnd.video->pause();
            wnd.video->step();
        } else {
            wnd.posMs += kFrameMs;
        }
        break;
    default:
        break;
    }
}

void PlayGrid::changeSpeed(int index, int speed, const Anchor &shared)
{
    Wnd &wnd = m_wnds[index];
    dropNextVideo(wnd);
    settle(wnd);
    wnd.speed = speed;
    if (!wnd.video || !wnd.open || wnd.paused)
        return;
    if (m_view->syncControl) {
        playFrom(index, shared.wallMs, shared);
        return;
    }
    wnd.video->play(-1, wnd.posMs, ZEL::playSpeedFactor(speed));
}

void PlayGrid::playFrom(int index, qint64 wallMs, const Anchor &anchor)
{
    Wnd &wnd = m_wnds[index];
    wnd.posMs = wallMs;
    wnd.clockAt = m_clock();
    wnd.open = true;
    wnd.paused = false;
    wnd.message.clear();
    if (!startVideo(index, wallMs, anchor))
        stopVideo(wnd);
}

bool PlayGrid::startVideo(int index, qint64 wallMs, const Anchor &anchor)
{
    Wnd &wnd = m_wnds[index];
    dropNextVideo(wnd);
    const std::shared_ptr<RecordSource> source = SourceRecordMgr::of(m_view)->recordSource();
    const PlayItem item =
        source ? source->playItem(wnd.key, QDateTime::fromMSecsSinceEpoch(wallMs)) : PlayItem();
    if (item.isNull())
        return false;
    const qint64 itemStart = item.start.toMSecsSinceEpoch();
    const qint64 target = std::max(wallMs, itemStart);
    const double rate = ZEL::playSpeedFactor(wnd.speed);
    wnd.anchor = anchor;
    wnd.joinAtMs = -1;
    if (target > wallMs) {
        if (anchor.clockNs >= 0) {
            // In step: wait for the others to reach the recording.
            wnd.joinAtMs = target;
        } else {
            // Alone: the gap is skipped.
            wnd.posMs = target;
            wnd.anchor.wallMs = target;
        }
    }

    const bool sameItem = wnd.video && !wnd.video->hasFailed()
        && wnd.video->item().kind == item.kind && wnd.video->item().uri == item.uri
        && wnd.video->item().start == item.start && wnd.video->item().stop == item.stop;
    if (sameItem) {
        wnd.video->seekTo(target, rate);
    } else {
        wnd.frame = QImage();
        wnd.video.reset(new VideoPipeline(item, target, this));
        wnd.video->setTargetSize(pictureSize(index));
        connectVideo(index);
    }
    wnd.video->play(wnd.anchor.clockNs, wnd.anchor.clockNs >= 0 ? wnd.anchor.wallMs : target, rate);
    return true;
}

void PlayGrid::connectVideo(int index)
{
    VideoPipeline *video = m_wnds[index].video.get();
    connect(video, &VideoPipeline::frameReady, this, [this, index] { onVideoFrame(index); });
    connect(video, &VideoPipeline::finished, this, [this, index] { onVideoFinished(index); });
    connect(video, &VideoPipeline::failed, this,
            [this, index](const QString &message) { onVideoFailed(index, message); });
}

void PlayGrid::prepareNextVideo(int index)
{
    Wnd &wnd = m_wnds[index];
    const PlayItem &item = wnd.video->item();
    const double rate = ZEL::playSpeedFactor(wnd.speed);
    // About a second of real time ahead, time for the next file to open and decode.
    if (wnd.nextLookedFor || wnd.paused
        || item.stop.toMSecsSinceEpoch() - wnd.frameMs > qint64(1000 * rate))
        return;
    wnd.nextLookedFor = true;
    const std::shared_ptr<RecordSource> source = SourceRecordMgr::of(m_view)->recordSource();
    const PlayItem next = source ? source->playItem(wnd.key, item.stop) : PlayItem();
    // Only a recording that touches this one (or overlaps it) follows without a pause.
    if (next.isNull() || next.start > item.stop || next.stop <= item.stop)
        return;
    // In step the shared anchor; alone the frame just shown, which is on screen now.
    const Anchor anchor =
        wnd.anchor.clockNs >= 0 ? wnd.anchor : Anchor{VideoPipeline::clockTimeNs(), wnd.frameMs};
    const qint64 from = item.stop.toMSecsSinceEpoch();
    wnd.nextVideo.reset(new VideoPipeline(next, from, this));
    wnd.nextVideo->setTargetSize(pictureSize(index));
    wnd.nextVideo->play(anchor.clockNs, anchor.wallMs, rate);
}

void PlayGrid::dropNextVideo(Wnd &wnd)
{
    wnd.nextVideo.reset();
    wnd.nextLookedFor = false;
}

void PlayGrid::stopVideo(Wnd &wnd)
{
    dropNextVideo(wnd);
    wnd.video.reset();
    wnd.frame = QImage();
    wnd.joinAtMs = -1;
    wnd.anchor = Anchor();
}

void PlayGrid::onVideoFrame(int index)
{
    Wnd &wnd = m_wnds[index];
    VideoPipeline::Frame frame;
    if (!wnd.video || !wnd.video->takeFrame(&frame))
        return;
    // A window waiting in step shows nothing before its recording starts.
    if (wnd.joinAtMs >= 0) {
        if (wnd.paused || positionMs(wnd) < wnd.joinAtMs)
            return;
        wnd.joinAtMs = -1;
    }
    wnd.frame = frame.image;
    wnd.frameMs = frame.wallMs;
    if (!wnd.paused)
        prepareNextVideo(index);
    if (isShown(index))
        m_view->update(wndRect(index));
}

void PlayGrid::onVideoFinished(int index)
{
    Wnd &wnd = m_wnds[index];
    if (!wnd.video)
        return;
    if (wnd.nextVideo && !wnd.nextVideo->hasFailed()) {
        // Its first frame is due now; it may be waiting in its slot already.
        wnd.video = std::move(wnd.nextVideo);
        wnd.nextLookedFor = false;
        connectVideo(index);
        onVideoFrame(index);
        return;
    }
    dropNextVideo(wnd);
    const qint64 end = wnd.video->item().stop.toMSecsSinceEpoch();
    const std::shared_ptr<RecordSource> source = SourceRecordMgr::of(m_view)->recordSource();
    const PlayItem next =
        source ? source->playItem(wnd.key, QDateTime::fromMSecsSinceEpoch(end)) : PlayItem();
    // A next clip may begin a little before this one ended: it goes on from the end.
    if (next.isNull() || next.stop.toMSecsSinceEpoch() <= end) {
        // The day's last recording: keep its last frame.
        settle(wnd);
        wnd.paused = true;
        m_view->update(wndRect(index));
        return;
    }
    // In step the window keeps its anchor and joins the others at the next recording;
    // alone it skips the gap.
    wnd.posMs = end;
    startVideo(index, end, wnd.anchor);
}

void PlayGrid::onVideoFailed(int index, const QString &message)
{
    Wnd &wnd = m_wnds[index];
    settle(wnd);
    stopVideo(wnd);
    wnd.open = false;
    wnd.paused = false;
    wnd.message = message;
    m_view->update(wndRect(index));
}

void PlayGrid::followSearchedDay()
{
    SourceRecordMgr *mgr = SourceRecordMgr::of(m_view);
    const QDateTime start = mgr->searchedDayStart();
    const QDateTime end = mgr->searchedDayEnd();
    if (!start.isValid() || !end.isValid())
        return;
    const qint64 first = start.toMSecsSinceEpoch();
    const qint64 last = end.toMSecsSinceEpoch();
    for (Wnd &wnd : m_wnds) {
        if (wnd.key.isEmpty())
            continue;
        const qint64 at = positionMs(wnd);
        if (at >= first && at <= last)
            continue;
        stopVideo(wnd);
        wnd.open = false;
        wnd.paused = false;
        wnd.posMs = first;
        wnd.clockAt = m_clock();
    }
}

void PlayGrid::onRecordDataChangeded()
{
    m_intervalsStale = true;
}

void PlayGrid::onRepaintTimer()
{
    // Windows with video repaint with their frames; the others (and the clocks of windows
    // waiting in step) with this timer.
    for (int i = 0; i < MaxWnds; ++i) {
        const Wnd &wnd = m_wnds[i];
        if (isShown(i) && wnd.open && !wnd.paused && (!wnd.video || wnd.joinAtMs >= 0))
            m_view->update(wndRect(i));
    }
}

QSize PlayGrid::pictureSize(int index) const
{
    // Inside the window's one-pixel border.
    return wndRect(index).adjusted(1, 1, -1, -1).size();
}

QRect PlayGrid::wndRect(int index) const
{
    const int columns = columnsFor(m_layout);
    const QRect area = m_view->contentsRect();
    if (m_layout == VxViewLayout1x1)
        return index == m_selected ? area : QRect();
    const int w = area.width() / columns;
    const int h = area.height() / columns;
    return QRect(area.x() + (index % columns) * w, area.y() + (index / columns) * h, w, h);
}

int PlayGrid::wndAt(const QPoint &pos) const
{
    for (int i = 0; i < MaxWnds; ++i) {
        if (isShown(i) && wndRect(i).contains(pos))
            return i;
    }
    return -1;
}

void PlayGrid::resized()
{
    for (int i = 0; i < MaxWnds; ++i) {
        if (m_wnds[i].video && isShown(i))
            m_wnds[i].video->setTargetSize(pictureSize(i));
    }
}

void PlayGrid::mousePress(QMouseEvent *event)
{
    const int index = wndAt(event->pos());
    if (index < 0)
        return;
    if (index != m_selected) {
        m_selected = index;
        m_view->update();
    }
    emit m_view->selectedWndIndexChanged(index);
}

void PlayGrid::mouseDoubleClick(QMouseEvent *event)
{
    const int index = wndAt(event->pos());
    if (index < 0)
        return;
    if (index != m_selected) {
        m_selected = index;
        emit m_view->selectedWndIndexChanged(index);
    }
    // Between the grid and this window alone.
    if (m_layout == VxViewLayout1x1) {
        setLayoutType(m_unzoomedLayout);
    } else {
        m_unzoomedLayout = m_layout;
        setLayoutType(VxViewLayout1x1);
    }
}

int PlayGrid::dropWndAt(const QDropEvent *event) const
{
    if (!event->mimeData() || !event->mimeData()->hasFormat(DeviceTreeModel::channelKeyMimeType()))
        return -1;
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return wndAt(event->position().toPoint());
#else
    return wndAt(event->pos());
#endif
}

bool PlayGrid::acceptsDrop(const QDropEvent *event) const
{
    return dropWndAt(event) >= 0;
}

bool PlayGrid::drop(QDropEvent *event)
{
    const int target = dropWndAt(event);
    const QByteArrayList keys = DeviceTreeModel::channelKeys(event->mimeData());
    if (target < 0 || keys.isEmpty())
        return false;
    // Several cameras fill the windows from the one they were dropped on.
    CClient *client = CClient::GetInstence();
    int wnd = target;
    for (const QByteArray &key : keys) {
        if (wnd >= wndCount())
            break;
        const CTreeNodeInfo *node =
            client ? client->GetDeviceTree()->findChannel(key) : nullptr;
        openChannel(wnd++, key, node ? node->name() : QString());
    }
    return true;
}

void PlayGrid::paint(QPaintEvent *event)
{
    QPainter painter(m_view);
    painter.fillRect(event->rect(), QColor(16, 16, 16));
    // A new frame repaints its own window only.
    for (int i = 0; i < MaxWnds; ++i) {
        if (isShown(i) && event->region().intersects(wndRect(i)))
            paintWnd(painter, i);
    }
}

bool PlayGrid::inRecording(const Wnd &wnd, quint32 secs)
{
    if (m_intervalsStale) {
        m_intervals.clear();
        m_intervalsStale = false;
    }
    auto it = m_intervals.find(wnd.key);
    if (it == m_intervals.end()) {
        RecordMgr *mgr = zelRecordMgr(m_view);
        const RecordMapLock lock(mgr);
        const auto records = mgr->recordMap.find(QString::fromUtf8(wnd.key));
        it = m_intervals
                 .emplace(wnd.key, records == mgr->recordMap.end() ? RecordIntervals()
                                                                   : RecordIntervals(records->second))
                 .first;
    }
    return it->second.contains(secs);
}

void PlayGrid::paintWnd(QPainter &painter, int index)
{
    Wnd &wnd = m_wnds[index];
    const QRect cell = wndRect(index).adjusted(1, 1, -1, -1);
    painter.fillRect(cell, QColor(32, 34, 38));
    if (!wnd.frame.isNull()) {
        // The picture keeps its aspect ratio, centred in the window; one made for the window's
        // size (give or take the rounding to even sizes) is drawn as it is.
        QSize size = wnd.frame.size();
        const QSize room = cell.size() - size;
        if (room.width() < 0 || room.height() < 0 || (room.width() > 2 && room.height() > 2))
            size.scale(cell.size(), Qt::KeepAspectRatio);
        QRect target(QPoint(0, 0), size);
        target.moveCenter(cell.center());
        painter.drawImage(target, wnd.frame);
        if (wnd.frame.cacheKey() != wnd.paintedKey) {
            wnd.paintedKey = wnd.frame.cacheKey();
            ++wnd.framesShown;
        }
    }
    painter.setPen(index == m_selected ? QColor(80, 170, 255) : QColor(70, 70, 70));
    painter.drawRect(cell.adjusted(0, 0, -1, -1));

    OsdPainter::Texts texts;
    if (wnd.key.isEmpty()) {
        texts.notice = PlayView::tr("No camera");
        OsdPainter::paint(painter, cell, texts);
        return;
    }
    texts.title = wnd.title;
    const qint64 ms = positionMs(wnd);
    if (ms > 0) {
        texts.clock = ZEL::dateTimeText(QDateTime::fromMSecsSinceEpoch(ms));
        if (wnd.open && !inRecording(wnd, quint32(ms / 1000)))
            texts.notice = PlayView::tr("No recording");
    }
    if (!wnd.message.isEmpty())
        texts.notice = wnd.message;
    QString state = PlayView::tr("Stopped");
    if (wnd.open)
        state = wnd.paused ? PlayView::tr("Paused") : PlayView::tr("Playing");
    texts.state = state + QLatin1Char(' ') + ZEL::playSpeedText(wnd.speed);
    OsdPainter::paint(painter, cell, texts);
}
