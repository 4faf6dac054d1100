#include "playview.h"

#include "cclient.h"
#include "ctreenodeinfo.h"
#include "playcontroller.h"
#include "playspeed.h"
#include "recordmgr.h"
#include "videomodel.h"
#include "vxchannelparam.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace {

const qint64 kFrameMs = 40;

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

PlayView::PlayView(QWidget *parent)
    : QFrame(parent)
    , m_repaintTimer(new QTimer(this))
{
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    m_clock = [elapsed] { return elapsed->elapsed(); };

    setMinimumSize(320, 240);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAcceptDrops(true);
    for (int i = 0; i < MaxWnds; ++i)
        m_wnds[i].info.wndId = i;

    m_repaintTimer->setInterval(250);
    connect(m_repaintTimer, SIGNAL(timeout()), this, SLOT(onRepaintTimer()));
}

PlayView::~PlayView() = default;

void PlayView::preSetTab()
{
    IClientUiElement::preSetTab();
}

void PlayView::setTab(ZEL::TabType tab)
{
    IClientUiElement::setTab(tab);
}

void PlayView::setState(ZEL::StateType state)
{
    IClientUiElement::setState(state);
}

void PlayView::setMode(ZEL::ModeType mode)
{
    IClientUiElement::setMode(mode);
}

void PlayView::init(ZEL::TabType tab, ZEL::StateType state, void *)
{
    setTab(tab);
    setState(state);
    m_repaintTimer->start();
}

void PlayView::unInit(void *)
{
    m_repaintTimer->stop();
}

void PlayView::setEvent(const __tagVxEventInfo *, int, int) {}

void *PlayView::menu()
{
    if (!m_menu) {
        m_menu = new QMenu(this);
        const struct {
            const char *text;
            __enumVxViewLayoutType layout;
        } entries[] = {{QT_TR_NOOP("1 Window"), VxViewLayout1x1},
                       {QT_TR_NOOP("4 Windows"), VxViewLayout2x2},
                       {QT_TR_NOOP("16 Windows"), VxViewLayout4x4}};
        for (const auto &entry : entries) {
            const __enumVxViewLayoutType layout = entry.layout;
            connect(m_menu->addAction(tr(entry.text)), &QAction::triggered, this,
                    [this, layout] { setLayoutType(layout, VxViewLayoutPropertyDefault); });
        }
    }
    return m_menu;
}

void PlayView::setNotify(const ZEL::_NOTIFY_PARAM *notify)
{
    if (!notify)
        return;
    switch (notify->code) {
    case ZEL::NotifyPlayCommand:
        if (notify->param) {
            const qint32 command = *static_cast<const qint32 *>(notify->param);
            applyToTargets([this, command](Wnd &wnd) { playCommand(wnd, command); });
        }
        break;
    case ZEL::NotifyPlaySpeed:
        if (notify->param) {
            const qint32 speed = *static_cast<const qint32 *>(notify->param);
            if (speed >= ZEL::PlaySpeed1_8 && speed <= ZEL::PlaySpeed16) {
                applyToTargets([this, speed](Wnd &wnd) {
                    settle(wnd);
                    wnd.speed = speed;
                });
            }
        }
        break;
    case ZEL::NotifyPlayFromTime:
        if (notify->param) {
            const QDateTime time = *static_cast<const QDateTime *>(notify->param);
            if (time.isValid())
                applyToTargets([this, time](Wnd &wnd) { playFrom(wnd, time); });
        }
        break;
    case ZEL::NotifySelectedChannel:
        if (notify->param) {
            const auto *channel = static_cast<const __tagVxChannelParam *>(notify->param);
            openChannel(m_selected, channel->key, channel->name);
        }
        break;
    default:
        break;
    }
    update();
    emit notified(notify->code);
}

void PlayView::setLayoutType(__enumVxViewLayoutType layout, __enumVxViewLayoutTypeProperty)
{
    if (layout != VxViewLayout1x1 && layout != VxViewLayout2x2 && layout != VxViewLayout4x4)
        return;
    m_layout = layout;
    if (m_selected >= wndCount()) {
        m_selected = 0;
        emit selectedWndIndexChanged(m_selected);
    }
    update();
}

int PlayView::wndCount() const
{
    const int columns = columnsFor(m_layout);
    return columns * columns;
}

int PlayView::getSelectedWndIndex()
{
    return m_selected;
}

const void *PlayView::getVideoWndInfo(int index)
{
    if (index < 0 || index >= wndCount())
        return nullptr;
    Wnd &wnd = m_wnds[index];
    wnd.info.channelKey = wnd.key.isEmpty() ? nullptr : wnd.key.constData();
    wnd.info.playing = wnd.open;
    const qint64 secs = positionMs(wnd) / 1000;
    wnd.info.playTime = secs < 0 ? 0 : quint32(qMin<qint64>(secs, 0xffffffffLL));
    wnd.info.playSpeed = wnd.speed;
    return &wnd.info;
}

bool PlayView::openChannel(int wndIndex, const QByteArray &channelKey, const QString &title)
{
    if (wndIndex < 0 || wndIndex >= MaxWnds || channelKey.isEmpty())
        return false;
    Wnd &wnd = m_wnds[wndIndex];
    const int id = wnd.info.wndId;
    wnd = Wnd();
    wnd.info.wndId = id;
    wnd.key = channelKey;
    wnd.title = title.isEmpty() ? QString::fromUtf8(channelKey) : title;
    const QDateTime start = zelPlayController(this)->playTime();
    wnd.posMs = start.isValid() ? start.toMSecsSinceEpoch() : 0;
    wnd.clockAt = m_clock();
    update();
    return true;
}

void PlayView::setClock(Clock clock)
{
    if (!clock)
        return;
    for (Wnd &wnd : m_wnds)
        settle(wnd);
    m_clock = std::move(clock);
    for (Wnd &wnd : m_wnds)
        wnd.clockAt = m_clock();
}

void PlayView::setSelectedWndIndex(int index)
{
    if (index < 0 || index >= wndCount() || index == m_selected)
        return;
    m_selected = index;
    update();
}

qint64 PlayView::positionMs(const Wnd &wnd) const
{
    if (!wnd.open || wnd.paused)
        return wnd.posMs;
    const double advanced = double(m_clock() - wnd.clockAt) * ZEL::playSpeedFactor(wnd.speed);
    return wnd.posMs + qint64(std::floor(advanced));
}

void PlayView::settle(Wnd &wnd)
{
    wnd.posMs = positionMs(wnd);
    wnd.clockAt = m_clock();
}

void PlayView::applyToTargets(const std::function<void(Wnd &)> &action)
{
    if (!syncControl) {
        if (!m_wnds[m_selected].key.isEmpty())
            action(m_wnds[m_selected]);
        return;
    }
    for (int i = 0; i < wndCount(); ++i) {
        if (!m_wnds[i].key.isEmpty())
            action(m_wnds[i]);
    }
}

void PlayView::playCommand(Wnd &wnd, int command)
{
    settle(wnd);
    switch (command) {
    case ZEL::PlayStop:
        wnd.open = false;
        wnd.paused = false;
        break;
    case ZEL::PlayPause:
        if (wnd.open)
            wnd.paused = true;
        break;
    case ZEL::PlayForward:
        if (wnd.posMs == 0) {
            const QDateTime start = zelPlayController(this)->playTime();
            wnd.posMs = start.isValid() ? start.toMSecsSinceEpoch()
                                        : QDateTime::currentMSecsSinceEpoch();
        }
        wnd.open = true;
        wnd.paused = false;
        break;
    case ZEL::PlayNextFrame:
        if (wnd.open) {
            wnd.paused = true;
            wnd.posMs += kFrameMs;
        }
        break;
    default:
        break;
    }
}

void PlayView::playFrom(Wnd &wnd, const QDateTime &time)
{
    wnd.posMs = time.toMSecsSinceEpoch();
    wnd.clockAt = m_clock();
    wnd.open = true;
    wnd.paused = false;
}

void PlayView::onRepaintTimer()
{
    for (int i = 0; i < wndCount(); ++i) {
        if (m_wnds[i].open && !m_wnds[i].paused) {
            update();
            return;
        }
    }
}

QRect PlayView::wndRect(int index) const
{
    const int columns = columnsFor(m_layout);
    const QRect area = contentsRect();
    const int w = area.width() / columns;
    const int h = area.height() / columns;
    return QRect(area.x() + (index % columns) * w, area.y() + (index / columns) * h, w, h);
}

int PlayView::wndAt(const QPoint &pos) const
{
    for (int i = 0; i < wndCount(); ++i) {
        if (wndRect(i).contains(pos))
            return i;
    }
    return -1;
}

void PlayView::mousePressEvent(QMouseEvent *event)
{
    const int index = wndAt(event->pos());
    if (index < 0)
        return;
    if (index != m_selected) {
        m_selected = index;
        update();
    }
    emit selectedWndIndexChanged(index);
}

int PlayView::dropWndAt(const QDropEvent *event) const
{
    if (!event->mimeData() || !event->mimeData()->hasFormat(VideoModel::channelKeyMimeType()))
        return -1;
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return wndAt(event->position().toPoint());
#else
    return wndAt(event->pos());
#endif
}

void PlayView::dragEnterEvent(QDragEnterEvent *event)
{
    if (dropWndAt(event) >= 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

void PlayView::dragMoveEvent(QDragMoveEvent *event)
{
    if (dropWndAt(event) >= 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

void PlayView::dropEvent(QDropEvent *event)
{
    const int target = dropWndAt(event);
    const QByteArrayList keys = VideoModel::channelKeys(event->mimeData());
    if (target < 0 || keys.isEmpty()) {
        event->ignore();
        return;
    }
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
    event->acceptProposedAction();
}

void PlayView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(16, 16, 16));
    for (int i = 0; i < wndCount(); ++i)
        paintWnd(painter, i);
}

bool PlayView::inRecording(const Wnd &wnd, quint32 secs)
{
    RecordMgr *mgr = zelRecordMgr(this);
    bool found = false;
    mgr->lockRecordMap();
    const auto it = mgr->recordMap.find(QString::fromUtf8(wnd.key));
    if (it != mgr->recordMap.end()) {
        for (const VxRecordElementParam &record : it->second) {
            if (secs >= record.startSecs && secs < record.stopSecs) {
                found = true;
                break;
            }
        }
    }
    mgr->unlockRecordMap();
    return found;
}

void PlayView::paintWnd(QPainter &painter, int index)
{
    const Wnd &wnd = m_wnds[index];
    const QRect cell = wndRect(index).adjusted(1, 1, -1, -1);
    painter.fillRect(cell, QColor(32, 34, 38));
    painter.setPen(index == m_selected ? QColor(80, 170, 255) : QColor(70, 70, 70));
    painter.drawRect(cell.adjusted(0, 0, -1, -1));

    const QRect text = cell.adjusted(6, 4, -6, -4);
    painter.setPen(QColor(220, 220, 220));
    if (wnd.key.isEmpty()) {
        painter.drawText(cell, Qt::AlignCenter, tr("No camera"));
        return;
    }
    painter.drawText(text, Qt::AlignLeft | Qt::AlignTop, wnd.title);

    const qint64 ms = positionMs(wnd);
    if (ms > 0) {
        const QDateTime time = QDateTime::fromMSecsSinceEpoch(ms);
        painter.drawText(text, Qt::AlignRight | Qt::AlignTop,
                         time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        if (wnd.open && !inRecording(wnd, quint32(ms / 1000)))
            painter.drawText(cell, Qt::AlignCenter, tr("No recording"));
    }

    QString state = tr("Stopped");
    if (wnd.open)
        state = wnd.paused ? tr("Paused") : tr("Playing");
    painter.drawText(text, Qt::AlignLeft | Qt::AlignBottom,
                     state + QLatin1Char(' ') + ZEL::playSpeedText(wnd.speed));
}
