#include "nvrtimeline.h"

#include "playview.h"
#include "recordmgr.h"

#include <QDateTime>
#include <QTimer>

NvrTimeline::NvrTimeline(QWidget *parent)
    : QWidget(parent)
    , playTimer(new QTimer(this))
{
    setFixedHeight(132);
    setMouseTracking(true);
    connect(playTimer, SIGNAL(timeout()), this, SLOT(onTimerPlay()));
}

NvrTimeline::~NvrTimeline() = default;

void NvrTimeline::init(ZEL::TabType tab, ZEL::StateType state, void *context)
{
    setTab(tab);
    setState(state);
    playView = static_cast<PlayView *>(context);
    connect(zelRecordMgr(playView),
            SIGNAL(recordDataChangeded(const QDateTime *, const QDateTime *)), this,
            SLOT(onRecordDataChangeded(const QDateTime *, const QDateTime *)));
    recordMgr = zelRecordMgr(playView);
    update();
    playTimer->start(1000);
}

void NvrTimeline::unInit(void *)
{
    playTimer->stop();
    if (recordMgr) {
        disconnect(recordMgr, SIGNAL(recordDataChangeded(const QDateTime *, const QDateTime *)),
                   this, SLOT(onRecordDataChangeded(const QDateTime *, const QDateTime *)));
    }
}

void NvrTimeline::setNotify(const ZEL::_NOTIFY_PARAM *) {}

void NvrTimeline::setEvent(const __tagVxEventInfo *, int, int) {}

void NvrTimeline::setWndCount(int count)
{
    m_wndCount = count;
    update();
}

void NvrTimeline::setSyncControl(bool on)
{
    m_syncControl = on;
    update();
}

unsigned int NvrTimeline::visibleStartTime() const
{
    return unsigned(QDate::currentDate().startOfDay().toSecsSinceEpoch());
}

void NvrTimeline::setSelectedWndIndex(int index)
{
    if (index < 0 || index > 15 || index == m_selectedWndIndex)
        return;
    m_selectedWndIndex = index;
    update();
}

void NvrTimeline::onTimerPlay()
{
    update();
}

void NvrTimeline::onRecordDataChangeded(const QDateTime *, const QDateTime *)
{
    update();
}
