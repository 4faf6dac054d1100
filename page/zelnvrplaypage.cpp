#include "zelnvrplaypage.h"

#include "nvrleftbar.h"
#include "nvrtimeline.h"
#include "nvrtimelinebar.h"
#include "pageplatform.h"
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

    m_playView = new PlayView(nullptr);

    m_timelineBar = new NvrTimelineBar(this);
    connect(m_timelineBar, SIGNAL(layoutBtnClicked(int)), this,
            SLOT(onNvrTimelineBarLayoutBtnClicked(int)));

    // Selecting a window in either one selects it in the other; neither slot emits back.
    NvrTimeline *timeline = m_timelineBar->timeline();
    connect(timeline, SIGNAL(selectedWndIndexChanged(int)), m_playView,
            SLOT(setSelectedWndIndex(int)));
    connect(m_playView, SIGNAL(selectedWndIndexChanged(int)), timeline,
            SLOT(setSelectedWndIndex(int)));
    // A grid that changes its layout itself (its own menu, a double-click on a window) and
    // says so keeps the timeline's rows with it.
    PagePlatform::connectOffered(m_playView, "wndCountChanged(int)", timeline,
                                 [timeline](int count) { timeline->setWndCount(count); });

    auto *rightLayout = new QVBoxLayout;
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    rightLayout->addWidget(m_playView);
    rightLayout->addWidget(m_timelineBar);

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
    m_playView->init(tab, state, m_playView);
    m_timelineBar->init(tab, state, m_playView);
    leftBar->init(tab, state, m_playView);
    m_playView->setLayoutType(VxViewLayout2x2, VxViewLayoutPropertyDefault);
    m_timelineBar->timeline()->setWndCount(4);
    // Through the control bar, so that its check box and the timeline agree with the grid.
    m_timelineBar->setSyncControl(false);
    zelPlayController(m_playView)->playMode = PlayController::RemotePlayback;
    connect(zelRecordMgr(m_playView), SIGNAL(recordDataChangeded(const QDateTime *, const QDateTime *)),
            this, SLOT(onRecordDataChangeded(const QDateTime *, const QDateTime *)));
}

void ZelNvrPlayPage::unInit(void *)
{
    m_timelineBar->unInit(nullptr);
    m_playView->unInit(nullptr);
    leftBar->unInit(nullptr);
    disconnect(zelRecordMgr(m_playView),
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
        zelRecordMgr(m_playView)->setChannelPtrVector(
            static_cast<std::vector<__tagVxChannelParam *> *>(notify->param));
        if (isActive())
            onNvrLeftBarRefleshRecordBtnClicked();
    } else if (notify->code == ZEL::NotifySelectedChannel) {
        zelRecordMgr(m_playView)->setSelectedChannel(static_cast<__tagVxChannelParam *>(notify->param));
        if (isActive())
            m_timelineBar->updatePlayControls();
    }

    m_playView->setNotify(notify);
    m_timelineBar->setNotify(notify);
    leftBar->setNotify(notify);
}

void ZelNvrPlayPage::setEvent(const __tagVxEventInfo *, int, int) {}

void *ZelNvrPlayPage::menu()
{
    return m_playView ? m_playView->menu() : nullptr;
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
    m_playView->setLayoutType(static_cast<__enumVxViewLayoutType>(layoutType),
                            VxViewLayoutPropertyDefault);
}

void ZelNvrPlayPage::onRecordDataChangeded(const QDateTime *, const QDateTime *)
{
    PagePlatform::notify(m_playView, ZEL::NotifyRecordsChanged);
    m_timelineBar->timeline()->update();
}

void ZelNvrPlayPage::onNvrLeftBarRefleshRecordBtnClicked()
{
    const QDateTime date = leftBar->selectedDate();
    const __enumVxRecordMode mode = leftBar->selectedRecordMode();
    zelRecordMgr(m_playView)->searchNvrRecord(&date, mode);
}

void ZelNvrPlayPage::onNvrLeftBarShowRecordBtnClicked() {}
