#include "zelnvrplaypage.h"

#include "nvrleftbar.h"
#include "nvrtimeline.h"
#include "nvrtimelinebar.h"
#include "playcontroller.h"
#include "playview.h"
#include "recordmgr.h"

#include <QDateTime>
#include <QSplitter>
#include <QVBoxLayout>

ZelNvrPlayPage::ZelNvrPlayPage(QWidget *parent)
    : PageWidget(parent)
{
    leftBar = new NvrLeftBar(nullptr);
    connect(leftBar, SIGNAL(refleshRecordBtnClicked()), this,
            SLOT(onNvrLeftBarRefleshRecordBtnClicked()));
    connect(leftBar, SIGNAL(showRecordListBtnClicked()), this,
            SLOT(onNvrLeftBarShowRecordBtnClicked()));

    playView = new PlayView(nullptr);

    timelineBar = new NvrTimelineBar(this);
    connect(timelineBar, SIGNAL(layoutBtnClicked(int)), this,
            SLOT(onNvrTimelineBarLayoutBtnClicked(int)));

    // Selecting a window in either one selects it in the other; neither slot emits back.
    NvrTimeline *timeline = timelineBar->timeline();
    connect(timeline, SIGNAL(selectedWndIndexChanged(int)), playView,
            SLOT(setSelectedWndIndex(int)));
    connect(playView, SIGNAL(selectedWndIndexChanged(int)), timeline,
            SLOT(setSelectedWndIndex(int)));
    // The grid owns its layout; the timeline's rows follow it, also when the grid's own menu
    // or a double-click on a window chose it.
    connect(playView, &PlayView::wndCountChanged, timeline, &NvrTimeline::setWndCount);

    auto *rightLayout = new QVBoxLayout;
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    rightLayout->addWidget(playView);
    rightLayout->addWidget(timelineBar);

    auto *rightPane = new QWidget;
    rightPane->setLayout(rightLayout);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    splitter->addWidget(leftBar);
    splitter->addWidget(rightPane);

    auto *pageLayout = new QVBoxLayout;
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    pageLayout->addWidget(splitter);
    setLayout(pageLayout);
}

ZelNvrPlayPage::~ZelNvrPlayPage() = default;

void ZelNvrPlayPage::init(ZEL::TabType tab, ZEL::StateType state, void *)
{
    setTab(tab);
    setState(state);
    playView->init(tab, state, playView);
    timelineBar->init(tab, state, playView);
    leftBar->init(tab, state, playView);
    playView->setLayoutType(VxViewLayout2x2, VxViewLayoutPropertyDefault);
    timelineBar->timeline()->setWndCount(4);
    playView->syncControl = false;
    zelPlayController(playView)->playMode = PlayController::RemotePlayback;
    connect(zelRecordMgr(playView), SIGNAL(recordDataChangeded(const QDateTime *, const QDateTime *)),
            this, SLOT(onRecordDataChangeded(const QDateTime *, const QDateTime *)));
}

void ZelNvrPlayPage::unInit(void *)
{
    timelineBar->unInit(nullptr);
    playView->unInit(nullptr);
    leftBar->unInit(nullptr);
    disconnect(zelRecordMgr(playView),
               SIGNAL(recordDataChangeded(const QDateTime *, const QDateTime *)), this,
               SLOT(onRecordDataChangeded(const QDateTime *, const QDateTime *)));
}

bool ZelNvrPlayPage::isActive() const
{
    return tab() == ZEL::TabPlayback;
}

void ZelNvrPlayPage::setNotify(const ZEL::_NOTIFY_PARAM *notify)
{
    if (!notify)
        return;

    // The manager takes a null list as an empty one and a null channel as no selection.
    if (notify->code == ZEL::NotifyChannelList) {
        zelRecordMgr(playView)->setChannelPtrVector(
            static_cast<std::vector<__tagVxChannelParam *> *>(notify->param));
        if (isActive())
            onNvrLeftBarRefleshRecordBtnClicked();
    } else if (notify->code == ZEL::NotifySelectedChannel) {
        zelRecordMgr(playView)->setSelectedChannel(static_cast<__tagVxChannelParam *>(notify->param));
        if (isActive())
            timelineBar->updatePlayControls();
    }

    playView->setNotify(notify);
    timelineBar->setNotify(notify);
    leftBar->setNotify(notify);
}

void ZelNvrPlayPage::setEvent(const __tagVxEventInfo *, int, int) {}

void *ZelNvrPlayPage::menu()
{
    return playView ? playView->menu() : nullptr;
}

ZEL::_PageData ZelNvrPlayPage::pageData() const
{
    ZEL::_PageData data;
    data.type = 5;
    data.title = tr("Modality Video");
    return data;
}

void ZelNvrPlayPage::onNvrTimelineBarLayoutBtnClicked(int layoutType)
{
    playView->setLayoutType(static_cast<__enumVxViewLayoutType>(layoutType),
                            VxViewLayoutPropertyDefault);
}

void ZelNvrPlayPage::onRecordDataChangeded(const QDateTime *, const QDateTime *)
{
    ZEL::_NOTIFY_PARAM changed;
    changed.code = ZEL::NotifyRecordsChanged;
    playView->setNotify(&changed);
    timelineBar->timeline()->update();
}

void ZelNvrPlayPage::onNvrLeftBarRefleshRecordBtnClicked()
{
    const QDateTime date = leftBar->selectedDate();
    const __enumVxRecordMode mode = leftBar->selectedRecordMode();
    zelRecordMgr(playView)->searchNvrRecord(&date, mode);
}

void ZelNvrPlayPage::onNvrLeftBarShowRecordBtnClicked() {}
