#include "nvrtimelinebar.h"

#include "nvrtimeline.h"
#include "playview.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

NvrTimelineBar::NvrTimelineBar(QWidget *parent)
    : QFrame(parent)
{
    m_timeline = new NvrTimeline;
    m_timeline->setObjectName(QStringLiteral("nvrTimeline"));

    layout1X1Btn = new QPushButton(tr("1x1"));
    layout2X2Btn = new QPushButton(tr("2x2"));
    layout4X4Btn = new QPushButton(tr("4x4"));
    connect(layout1X1Btn, SIGNAL(clicked()), this, SLOT(onLayout1X1BtnClicked()));
    connect(layout2X2Btn, SIGNAL(clicked()), this, SLOT(onLayout2X2BtnClicked()));
    connect(layout4X4Btn, SIGNAL(clicked()), this, SLOT(onLayout4X4BtnClicked()));

    auto *controls = new QHBoxLayout;
    controls->setContentsMargins(5, 0, 5, 0);
    controls->setSpacing(2);
    controls->addStretch(0);
    controls->addWidget(layout1X1Btn);
    controls->addWidget(layout2X2Btn);
    controls->addWidget(layout4X4Btn);

    auto *barLayout = new QVBoxLayout;
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(0);
    barLayout->addLayout(controls);
    barLayout->addStretch(0);
    barLayout->addWidget(m_timeline);
    setLayout(barLayout);

    setFixedHeight(160);
    setObjectName(QStringLiteral("nvrTimelineBar"));
}

NvrTimelineBar::~NvrTimelineBar() = default;

void NvrTimelineBar::init(ZEL::TabType tab, ZEL::StateType state, void *context)
{
    setTab(tab);
    setState(state);
    playView = static_cast<PlayView *>(context);
    m_timeline->init(tab, state, context);
    updatePlayControls();
}

void NvrTimelineBar::unInit(void *)
{
    m_timeline->unInit(nullptr);
    playView = nullptr;
}

void NvrTimelineBar::setNotify(const ZEL::_NOTIFY_PARAM *) {}

void NvrTimelineBar::setEvent(const __tagVxEventInfo *, int, int) {}

void NvrTimelineBar::updatePlayControls()
{
    m_timeline->update();
}

void NvrTimelineBar::onLayout1X1BtnClicked()
{
    emit layoutBtnClicked(VxViewLayout1x1);
    m_timeline->setWndCount(1);
}

void NvrTimelineBar::onLayout2X2BtnClicked()
{
    emit layoutBtnClicked(VxViewLayout2x2);
    m_timeline->setWndCount(4);
}

void NvrTimelineBar::onLayout4X4BtnClicked()
{
    emit layoutBtnClicked(VxViewLayout4x4);
    m_timeline->setWndCount(16);
}
