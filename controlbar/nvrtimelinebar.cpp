#include "nvrtimelinebar.h"

#include "myslider.h"
#include "nvrtimeline.h"
#include "pageplatform.h"
#include "pagewidgets.h"
#include "playcontroller.h"
#include "playview.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// "1/8x" ... "16x" for the speeds 0 to 7; empty for anything else. Not translated.
QString playSpeedText(int speed)
{
    static const char *const texts[] = {"1/8x", "1/4x", "1/2x", "1x", "2x", "4x", "8x", "16x"};
    if (speed < ZEL::PlaySpeed1_8 || speed > ZEL::PlaySpeed16)
        return QString();
    return QString::fromLatin1(texts[speed]);
}

const int kEventKindSeek = 12; // an event of the client that asks playback to seek to its time

QDateTime fromSecs(quint32 secs)
{
    return QDateTime::fromSecsSinceEpoch(qint64(secs));
}

} // namespace

NvrTimelineBar::NvrTimelineBar(QWidget *parent)
    : QFrame(parent)
{
    m_timeline = new NvrTimeline;
    m_timeline->setObjectName(QStringLiteral("nvrTimeline"));

    syncControlCheckBox = new QCheckBox(tr("Sync Control"));
    syncControlCheckBox->setChecked(false);

    playSpeedSlider = new MySlider(Qt::Horizontal);
    playSpeedSlider->setRange(ZEL::PlaySpeed1_8, ZEL::PlaySpeed8);
    playSpeedSlider->setValue(ZEL::PlaySpeed1);
    playSpeedSlider->setFixedWidth(140);
    playSpeedSlider->setSingleStep(1);

    playSpeedLabel = new QLabel(playSpeedText(ZEL::PlaySpeed1));
    playSpeedLabel->setFixedWidth(30);

    // Files holding two pictures are strips of 24 x 24 tiles; index picks the tile.
    const QSize tile(24, 24);
    const QSize playIcon(24, 24);
    const QSize layoutIcon(14, 14);
    const QString playRight = QStringLiteral("play-right.png");
    const QString preImage = QStringLiteral("pre-image.png");
    const QString nextImage = QStringLiteral("next-image.png");
    forwardPlayBtn = createToolButton(tr("Forward"), playRight, tile, 0, 0, playIcon);
    pauseBtn = createToolButton(tr("Pause"), QStringLiteral("pause.png"), QSize(), -1, -1,
                                playIcon);
    stopBtn = createToolButton(tr("Stop"), QStringLiteral("stop.png"), QSize(), -1, -1, playIcon);
    nextImageBtn = createToolButton(tr("Next frame"), playRight, tile, 1, 0, playIcon);
    firstRecordBtn = createToolButton(tr("First record"), preImage, tile, 0, 0, playIcon);
    preRecordBtn = createToolButton(tr("Pre record"), preImage, tile, 1, 0, playIcon);
    nextRecordBtn = createToolButton(tr("Next record"), nextImage, tile, 0, 0, playIcon);
    lastRecordBtn = createToolButton(tr("Last record"), nextImage, tile, 1, 0, playIcon);
    layout1X1Btn = createToolButton(tr("View 1x1"), QStringLiteral("camView_1.png"), QSize(),
                                    -1, -1, layoutIcon);
    layout2X2Btn = createToolButton(tr("View 2x2"), QStringLiteral("camView_2x2.png"), QSize(),
                                    -1, -1, layoutIcon);
    layout4X4Btn = createToolButton(tr("View 4x4"), QStringLiteral("camView_4x4.png"), QSize(),
                                    -1, -1, layoutIcon);

    connect(syncControlCheckBox, SIGNAL(clicked()), this, SLOT(onSyncControlCheckBoxClicked()));
    connect(playSpeedSlider, SIGNAL(myValueChanged(int)), this, SLOT(onPlaySpeedChanged(int)));
    connect(forwardPlayBtn, SIGNAL(clicked()), this, SLOT(onForwardPlayBtnClicked()));
    connect(pauseBtn, SIGNAL(clicked()), this, SLOT(onPauseBtnClicked()));
    connect(stopBtn, SIGNAL(clicked()), this, SLOT(onStopBtnClicked()));
    connect(nextImageBtn, SIGNAL(clicked()), this, SLOT(onNextImageBtnClicked()));
    connect(firstRecordBtn, SIGNAL(clicked()), this, SLOT(onFirstRecordBtnClicked()));
    connect(preRecordBtn, SIGNAL(clicked()), this, SLOT(onPreRecordBtnClicked()));
    connect(nextRecordBtn, SIGNAL(clicked()), this, SLOT(onNextRecordBtnClicked()));
    connect(lastRecordBtn, SIGNAL(clicked()), this, SLOT(onLastRecordBtnClicked()));
    connect(layout1X1Btn, SIGNAL(clicked()), this, SLOT(onLayout1X1BtnClicked()));
    connect(layout2X2Btn, SIGNAL(clicked()), this, SLOT(onLayout2X2BtnClicked()));
    connect(layout4X4Btn, SIGNAL(clicked()), this, SLOT(onLayout4X4BtnClicked()));

    // The three stretches share the free width, so the speed controls and the play
    // buttons float between the check box and the layout buttons.
    auto *controlRow = new QHBoxLayout;
    controlRow->setSpacing(2);
    controlRow->setContentsMargins(5, 0, 5, 0);
    controlRow->addWidget(syncControlCheckBox);
    controlRow->addStretch(0);
    controlRow->addWidget(playSpeedLabel);
    controlRow->addWidget(playSpeedSlider);
    controlRow->addStretch(0);
    for (QPushButton *button : {forwardPlayBtn, pauseBtn, stopBtn, nextImageBtn, firstRecordBtn,
                                preRecordBtn, nextRecordBtn, lastRecordBtn})
        controlRow->addWidget(button);
    controlRow->addStretch(0);
    controlRow->addWidget(layout1X1Btn);
    controlRow->addWidget(layout2X2Btn);
    controlRow->addWidget(layout4X4Btn);

    auto *barLayout = new QVBoxLayout;
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(0);
    barLayout->addLayout(controlRow);
    barLayout->addStretch(0);
    barLayout->addWidget(m_timeline);
    setLayout(barLayout);

    setFixedHeight(160);
    setObjectName(QStringLiteral("nvrTimelineBar"));
}

NvrTimelineBar::~NvrTimelineBar() = default;

QPushButton *NvrTimelineBar::createToolButton(const QString &toolTip, const QString &file,
                                              const QSize &size, int index, int last,
                                              const QSize &iconSize)
{
    return PageWidgets::toolButton(toolTip, PageWidgets::skinIcon(file, size, index, last),
                                   QSize(27, 27), iconSize);
}

void NvrTimelineBar::init(ZEL::TabType tab, ZEL::StateType state, void *context)
{
    setTab(tab);
    setState(state);
    playView = static_cast<PlayView *>(context);
    m_timeline->init(tab, state, context);
    // A new play view takes the setting the box shows.
    setSyncControl(syncControlCheckBox->isChecked());
}

void NvrTimelineBar::unInit(void *)
{
    m_timeline->unInit(nullptr);
    playView = nullptr;
}

void NvrTimelineBar::setNotify(const ZEL::_NOTIFY_PARAM *notify)
{
    // A host may send the event code without a record; there is nothing to read then.
    if (!notify || notify->code != ZEL::NotifyEvent || !notify->param)
        return;
    const auto *event = static_cast<const __tagVxEventInfo *>(notify->param);
    if (event->kind != kEventKindSeek || !event->time)
        return;

    QDateTime time = *event->time;
    const QDateTime edge = fromSecs(m_timeline->visibleStartTime());
    if (time.date() != edge.date())
        return;
    PagePlatform::notify(playView, ZEL::NotifyPlayFromTime, &time);
}

void NvrTimelineBar::setEvent(const __tagVxEventInfo *, int, int) {}

void NvrTimelineBar::updatePlayControls()
{
    bool enabled = true;
    if (!syncControlCheckBox->isChecked()) {
        const VideoWndInfo *info = PagePlatform::selectedWndInfo(playView);
        enabled = info != nullptr;
        if (info) {
            playSpeedSlider->setValue(info->playSpeed);
            // setValue() is no operator change, so the label has to be told here.
            playSpeedLabel->setText(playSpeedText(playSpeedSlider->value()));
        }
    }
    setPlayButtonsEnabled(enabled);
    m_timeline->update();
}

void NvrTimelineBar::setPlayButtonsEnabled(bool enabled)
{
    for (QPushButton *button : {forwardPlayBtn, pauseBtn, stopBtn, nextImageBtn, firstRecordBtn,
                                preRecordBtn, nextRecordBtn, lastRecordBtn})
        button->setEnabled(enabled);
}

void NvrTimelineBar::sendPlayCommand(int command)
{
    qint32 value = command;
    PagePlatform::notify(playView, ZEL::NotifyPlayCommand, &value);
}

void NvrTimelineBar::jumpToRecord(RecordMgr::FindType type)
{
    const VideoWndInfo *info = PagePlatform::selectedWndInfo(playView);
    if (!info)
        return;

    const QDateTime from = fromSecs(info->playTime);
    QDateTime target = zelRecordMgr(playView)->findRecordTime(from, type);
    if (type == RecordMgr::FindFirst) {
        // The first recording may have begun before the day shown; play from its start then.
        const QDateTime edge = fromSecs(m_timeline->visibleStartTime());
        if (target < edge)
            target = edge;
    }
    PagePlatform::notify(playView, ZEL::NotifyPlayFromTime, &target);
}

void NvrTimelineBar::setSyncControl(bool on)
{
    syncControlCheckBox->setChecked(on);
    m_timeline->setSyncControl(on);
    if (playView)
        playView->syncControl = on;
    updatePlayControls();
}

void NvrTimelineBar::onSyncControlCheckBoxClicked()
{
    setSyncControl(syncControlCheckBox->isChecked());
}

void NvrTimelineBar::onPlaySpeedChanged(int speed)
{
    playSpeedLabel->setText(playSpeedText(speed));
    if (!playView)
        return;
    zelPlayController(playView)->setPlaySpeed(static_cast<ZEL::PlaySpeed>(speed));
    qint32 value = speed;
    PagePlatform::notify(playView, ZEL::NotifyPlaySpeed, &value);
}

void NvrTimelineBar::onForwardPlayBtnClicked()
{
    sendPlayCommand(ZEL::PlayForward);
}

void NvrTimelineBar::onPauseBtnClicked()
{
    sendPlayCommand(ZEL::PlayPause);
}

void NvrTimelineBar::onStopBtnClicked()
{
    sendPlayCommand(ZEL::PlayStop);
}

void NvrTimelineBar::onNextImageBtnClicked()
{
    // Step from a still picture: pause first, then one frame.
    sendPlayCommand(ZEL::PlayPause);
    sendPlayCommand(ZEL::PlayNextFrame);
}

void NvrTimelineBar::onFirstRecordBtnClicked()
{
    jumpToRecord(RecordMgr::FindFirst);
}

void NvrTimelineBar::onPreRecordBtnClicked()
{
    jumpToRecord(RecordMgr::FindPrevious);
}

void NvrTimelineBar::onNextRecordBtnClicked()
{
    jumpToRecord(RecordMgr::FindNext);
}

void NvrTimelineBar::onLastRecordBtnClicked()
{
    jumpToRecord(RecordMgr::FindLast);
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
