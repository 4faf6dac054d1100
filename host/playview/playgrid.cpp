#include "playgrid.h"

#include "cclient.h"
#include "ctreenodeinfo.h"
#include "devicetreemodel.h"
#include "playcontrollerstate.h"
#include "playspeed.h"
#include "recordsource.h"
#include "sourcerecordmgr.h"
#include "videoplayer.h"
#include "videowndrecord.h"
#include "vxchannelparam.h"
#include "wndpainter.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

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

    for (int i = 0; i < MaxWnds; ++i) {
        m_wnds[i] = new WndPlayback(
            i, m_clock, [this] { return SourceRecordMgr::of(m_view)->recordSource(); },
            [this] { return startMs(); }, this);
        connect(m_wnds[i], &WndPlayback::changed, this, [this, i] { onWndChanged(i); });
    }
    applyLayoutToWnds();

    m_repaintTimer->setInterval(250);
    connect(m_repaintTimer, SIGNAL(timeout()), this, SLOT(onRepaintTimer()));
    view->installEventFilter(this);
}

PlayGrid::~PlayGrid() = default;

PlayGrid *PlayGrid::of(const PlayView *view)
{
    return view ? view->findChild<PlayGrid *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void PlayGrid::init()
{
    m_repaintTimer->start();
    // Not before: whoever sets the view up may give it a manager of its own until then.
    connect(zelRecordMgr(m_view), SIGNAL(recordDataChangeded(const QDateTime *, const QDateTime *)),
            this, SLOT(onRecordDataChangeded()), Qt::UniqueConnection);
    m_spans.recordingsChanged();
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
        connect(m_menu->addAction(PlayView::tr("Play backwards")), SIGNAL(triggered()), this, SLOT(playBackward()));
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
            const bool inStep = m_view->syncControl;
            applyToTargets([this, command, anchor, inStep](int index) {
                m_wnds[index]->playCommand(command, anchor, inStep);
            });
        }
        break;
    case ZEL::NotifyPlaySpeed:
        if (notify->param) {
            const qint32 speed = *static_cast<const qint32 *>(notify->param);
            if (speed >= ZEL::PlaySpeed1_8 && speed <= ZEL::PlaySpeed16) {
                const Anchor anchor = syncAnchor(selectedPositionMs());
                const bool inStep = m_view->syncControl;
                applyToTargets([this, speed, anchor, inStep](int index) {
                    m_wnds[index]->changeSpeed(speed, anchor, inStep);
                });
            }
        }
        break;
    case ZEL::NotifyPlayFromTime:
        if (notify->param) {
            const QDateTime time = *static_cast<const QDateTime *>(notify->param);
            if (time.isValid()) {
                const Anchor anchor = syncAnchor(time.toMSecsSinceEpoch());
                applyToTargets([this, anchor](int index) { m_wnds[index]->playFrom(anchor.wallMs, anchor); });
            }
        }
        break;
    case ZEL::NotifySelectedChannel:
        if (notify->param) {
            const auto *channel = static_cast<const __tagVxChannelParam *>(notify->param);
            // The host names the selected window's camera on every selection; a window that
            // already shows it plays on.
            if (m_wnds[m_selected]->key() != channel->key)
                openChannel(m_selected, channel->key, channel->name);
        }
        break;
    case ZEL::NotifyRecordsChanged:
        m_spans.recordingsChanged();
        followSearchedDay();
        break;
    default:
        break;
    }
    skipSharedGap();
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
    applyLayoutToWnds();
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

void PlayGrid::applyLayoutToWnds()
{
    std::vector<int> shownAgain;
    for (int i = 0; i < MaxWnds; ++i) {
        if (!isShown(i))
            m_wnds[i]->setHidden(true);
        else if (m_wnds[i]->isHidden())
            shownAgain.push_back(i);
    }
    // In step they join the windows that stayed on screen (while all of them are still
    // hidden, so that none joins another's stale time); without those, each goes on by the
    // anchor it shares or its own clock.
    for (int i : shownAgain) {
        if (m_view->syncControl && m_wnds[i]->isOpen() && !m_wnds[i]->isPaused())
            joinInStep(i);
    }
    for (int i : shownAgain)
        m_wnds[i]->setHidden(false);
}

const VideoWndInfo *PlayGrid::videoWndInfo(int index)
{
    return isShown(index) ? m_wnds[index]->info() : nullptr;
}

bool PlayGrid::openChannel(int wndIndex, const QByteArray &channelKey, const QString &title)
{
    if (wndIndex < 0 || wndIndex >= MaxWnds || channelKey.isEmpty())
        return false;
    m_wnds[wndIndex]->open(channelKey, title);
    m_wnds[wndIndex]->setPictureSize(pictureSize(wndIndex));
    joinInStep(wndIndex);
    m_view->update();
    return true;
}

void PlayGrid::frameBack()
{
    applyToTargets([this](int index) { m_wnds[index]->frameBack(); });
    m_view->update();
}

void PlayGrid::playBackward()
{
    const Anchor anchor = syncAnchor(selectedPositionMs());
    const bool inStep = m_view->syncControl;
    applyToTargets([this, anchor, inStep](int index) { m_wnds[index]->playBackward(anchor, inStep); });
    skipSharedGap();
    m_view->update();
}

void PlayGrid::setClock(Clock clock)
{
    if (!clock)
        return;
    m_clock = clock;
    for (WndPlayback *wnd : m_wnds)
        wnd->setClock(clock);
}

void PlayGrid::setSelectedWndIndex(int index)
{
    if (index == m_selected || index < 0 || index >= MaxWnds)
        return;
    if (m_layout != VxViewLayout1x1 && index >= wndCount())
        return;
    m_selected = index;
    if (m_layout == VxViewLayout1x1) {
        resized();
        applyLayoutToWnds();
    }
    m_view->update();
}

void PlayGrid::applyToTargets(const std::function<void(int)> &action)
{
    if (!m_view->syncControl) {
        if (!m_wnds[m_selected]->key().isEmpty())
            action(m_selected);
        return;
    }
    for (int i = 0; i < MaxWnds; ++i) {
        if (isShown(i) && !m_wnds[i]->key().isEmpty())
            action(i);
    }
}

PlayGrid::Anchor PlayGrid::syncAnchor(qint64 wallMs) const
{
    // In step, every window puts the frame of wallMs on screen at the same moment.
    Anchor anchor;
    anchor.wallMs = wallMs;
    if (m_view->syncControl)
        anchor.clockNs = VideoPlayer::clockTimeNs() + kSyncLeadNs;
    return anchor;
}

int PlayGrid::leadingWnd() const
{
    if (!m_wnds[m_selected]->key().isEmpty())
        return m_selected;
    for (int i = 0; i < MaxWnds; ++i) {
        if (isShown(i) && !m_wnds[i]->key().isEmpty() && m_wnds[i]->isOpen())
            return i;
    }
    return -1;
}

void PlayGrid::joinInStep(int index)
{
    if (!m_view->syncControl)
        return;
    for (int i = 0; i < MaxWnds; ++i) {
        const WndPlayback *other = m_wnds[i];
        if (i == index || !isShown(i) || other->isHidden() || other->key().isEmpty() || !other->isOpen()
            || other->isPaused())
            continue;
        WndPlayback *wnd = m_wnds[index];
        wnd->changeSpeed(other->speed(), Anchor(), false);
        wnd->setBackward(other->isBackward());
        // The others' anchor where they have one: the new window's frames then fall in
        // with theirs to the frame. Else one for the time they will have reached by then.
        const qint64 at = other->positionMs();
        const bool shared = other->anchor().clockNs >= 0;
        const qint64 leadMs = qint64(double(kSyncLeadNs) / 1e6 * other->rate());
        const Anchor anchor = shared ? other->anchor() : syncAnchor(at + leadMs);
        wnd->playFrom(shared ? at : anchor.wallMs, anchor);
        // Without video the window's clock starts now, not at the anchor.
        if (wnd->runsWithoutVideo())
            wnd->playFrom(at, Anchor{-1, at});
        return;
    }
}

qint64 PlayGrid::selectedPositionMs()
{
    const int lead = leadingWnd();
    const qint64 at = lead >= 0 ? m_wnds[lead]->positionMs() : 0;
    if (at > 0)
        return at;
    const qint64 start = startMs();
    return start > 0 ? start : QDateTime::currentMSecsSinceEpoch();
}

qint64 PlayGrid::startMs() const
{
    const QDateTime start = PlayControllerState::of(m_view)->playTime();
    return start.isValid() ? start.toMSecsSinceEpoch() : 0;
}

void PlayGrid::followSearchedDay()
{
    SourceRecordMgr *mgr = SourceRecordMgr::of(m_view);
    const QDateTime start = mgr->searchedDayStart();
    const QDateTime end = mgr->searchedDayEnd();
    if (!start.isValid() || !end.isValid())
        return;
    for (WndPlayback *wnd : m_wnds)
        wnd->followDay(start.toMSecsSinceEpoch(), end.toMSecsSinceEpoch());
}

void PlayGrid::onWndChanged(int index)
{
    if (isShown(index))
        m_view->update(wndRect(index));
    skipSharedGap();
}

// Windows in step that all wait for their next recording would sit through the gap in real
// time: they go on together from the earliest of those recordings at once.
void PlayGrid::skipSharedGap()
{
    if (!m_view->syncControl)
        return;
    // Backwards the nearest recording is the latest to end.
    qint64 earliest = -1;
    qint64 nowMs = 0;
    bool backward = false;
    for (int i = 0; i < MaxWnds; ++i) {
        const WndPlayback *wnd = m_wnds[i];
        if (!isShown(i) || wnd->key().isEmpty() || !wnd->isOpen() || wnd->runsWithoutVideo())
            continue;
        const qint64 at = wnd->waitingForMs();
        if (at < 0)
            return;
        nowMs = wnd->positionMs();
        backward = wnd->isBackward();
        earliest = earliest < 0 ? at : backward ? std::max(earliest, at) : std::min(earliest, at);
    }
    // Half a second ahead or less, the recording comes before a jump would settle.
    if (earliest < 0 || (backward ? nowMs - earliest : earliest - nowMs) <= 500)
        return;
    const Anchor anchor = syncAnchor(earliest);
    for (int i = 0; i < MaxWnds; ++i) {
        WndPlayback *wnd = m_wnds[i];
        if (isShown(i) && !wnd->key().isEmpty() && wnd->waitingForMs() >= 0)
            wnd->playFrom(earliest, anchor);
    }
    m_view->update();
}

void PlayGrid::onRecordDataChangeded()
{
    m_spans.recordingsChanged();
}

void PlayGrid::onRepaintTimer()
{
    // Windows with video repaint with their frames; the others (and the clocks of windows
    // waiting in step) with this timer.
    for (int i = 0; i < MaxWnds; ++i) {
        if (isShown(i) && m_wnds[i]->needsClockRepaint())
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
        if (isShown(i))
            m_wnds[i]->setPictureSize(pictureSize(i));
    }
}

void PlayGrid::mousePress(QMouseEvent *event)
{
    const int index = wndAt(event->pos());
    if (index < 0)
        return;
    const bool drawing = index == m_regions.wnd() && event->button() == Qt::LeftButton
        && m_regions.press(QRectF(framePictureRect(index)), m_zooms[index], QPointF(event->pos()));
    if (!drawing && event->button() == Qt::LeftButton && m_zooms[index].isActive()) {
        m_panWnd = index;
        m_panFrom = event->pos();
    }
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
    // Quick drags one after the other draw rectangles; they neither zoom nor change layouts.
    if (index == m_regions.wnd()) {
        mousePress(event);
        return;
    }
    if (index != m_selected) {
        m_selected = index;
        emit m_view->selectedWndIndexChanged(index);
    }
    // A zoomed picture goes back to the whole frame first.
    if (m_zooms[index].isActive()) {
        m_zooms[index].reset();
        m_panWnd = -1;
        m_view->update();
        return;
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

void PlayGrid::paintWnd(QPainter &painter, int index)
{
    WndPlayback &wnd = *m_wnds[index];
    const qint64 ms = wnd.positionMs();
    // Asked only where the answer shows: an open window with a time.
    const bool inRecording = !wnd.isOpen() || ms <= 0 || wnd.key().isEmpty()
        || m_spans.contains(zelRecordMgr(m_view), wnd.key(), quint32(ms / 1000));
    WndPainter::paint(painter, wndRect(index).adjusted(1, 1, -1, -1), wnd, m_zooms[index], index == m_selected,
                      inRecording);
    if (index == m_regions.wnd()) {
        QVector<QRectF> regions = m_regions.regions();
        if (m_regions.isDragging())
            regions.append(m_regions.dragged());
        WndPainter::paintRegions(painter, framePictureRect(index), m_zooms[index], regions);
    }
}

void PlayGrid::beginRegions(int index)
{
    if (m_regions.wnd() >= 0)
        m_view->update(wndRect(m_regions.wnd()));
    m_regions.begin(inGrid(index) ? index : -1);
    m_panWnd = -1;
    m_view->update(wndRect(index));
    emit regionsChanged();
}

void PlayGrid::endRegions()
{
    if (m_regions.wnd() < 0)
        return;
    m_view->update(wndRect(m_regions.wnd()));
    m_regions.end();
    emit regionsChanged();
}

void PlayGrid::clearRegions()
{
    m_regions.clear();
    if (m_regions.wnd() >= 0)
        m_view->update(wndRect(m_regions.wnd()));
    emit regionsChanged();
}

bool PlayGrid::regionMouse(QMouseEvent *event)
{
    const int index = m_regions.wnd();
    if (index < 0 || !m_regions.isDragging())
        return false;
    const QRectF picture(framePictureRect(index));
    if (event->type() == QEvent::MouseMove) {
        m_regions.move(picture, m_zooms[index], QPointF(event->pos()));
    } else if (m_regions.release(picture, m_zooms[index], QPointF(event->pos()))) {
        emit regionsChanged();
    }
    m_view->update(wndRect(index));
    return true;
}

QRect PlayGrid::framePictureRect(int index) const
{
    const QImage frame = wndFrame(index);
    if (frame.isNull() || !isShown(index))
        return QRect();
    return WndPainter::pictureRect(wndRect(index).adjusted(1, 1, -1, -1), frame.size());
}

bool PlayGrid::zoomWheel(QWheelEvent *event)
{
    const QPointF pos = event->position();
    const int index = wndAt(pos.toPoint());
    const QRect picture = index < 0 ? QRect() : framePictureRect(index);
    if (!picture.contains(pos.toPoint()) || event->angleDelta().y() == 0)
        return false;
    m_zooms[index].zoomAt(QRectF(picture), pos, event->angleDelta().y() / 120.0);
    m_view->update(wndRect(index));
    return true;
}

bool PlayGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view)
        return false;
    switch (event->type()) {
    case QEvent::Wheel:
        return zoomWheel(static_cast<QWheelEvent *>(event));
    case QEvent::MouseMove: {
        auto *move = static_cast<QMouseEvent *>(event);
        if (regionMouse(move))
            return true;
        if (m_panWnd < 0 || !(move->buttons() & Qt::LeftButton))
            return false;
        m_zooms[m_panWnd].pan(QRectF(framePictureRect(m_panWnd)), QPointF(move->pos() - m_panFrom));
        m_panFrom = move->pos();
        m_view->update(wndRect(m_panWnd));
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_panWnd = -1;
        return regionMouse(static_cast<QMouseEvent *>(event));
    default:
        return false;
    }
}

