#pragma once

#include "iclientuielement.h"
#include "recordmgr.h"

#include <QFrame>

class MySlider;
class NvrTimeline;
class PlayView;
class QCheckBox;
class QLabel;
class QPushButton;

// The playback control row above the timeline: synchronous control, play speed, play and
// record-jump buttons and window layouts. It creates and owns the timeline.
class NvrTimelineBar : public QFrame, public IClientUiElement
{
    Q_OBJECT
    Q_INTERFACES(IClientUiElement)

public:
    explicit NvrTimelineBar(QWidget *parent);
    ~NvrTimelineBar() override;

    NvrTimeline *timeline() const { return m_timeline; }

    void init(ZEL::TabType tab, ZEL::StateType state, void *context) override;
    void unInit(void *context) override;
    void setNotify(const ZEL::_NOTIFY_PARAM *notify) override;
    void setEvent(const __tagVxEventInfo *event, int, int) override;

    // The check box holds the setting; the timeline and the play view follow it from here.
    void setSyncControl(bool on);
    void updatePlayControls();
    void sendPlayCommand(int command);
    void jumpToRecord(RecordMgr::FindType type);

signals:
    void layoutBtnClicked(int layoutType);

protected slots:
    void onSyncControlCheckBoxClicked();
    void onPlaySpeedChanged(int speed);
    void onForwardPlayBtnClicked();
    void onPauseBtnClicked();
    void onStopBtnClicked();
    void onNextImageBtnClicked();
    void onFirstRecordBtnClicked();
    void onPreRecordBtnClicked();
    void onNextRecordBtnClicked();
    void onLastRecordBtnClicked();
    void onLayout1X1BtnClicked();
    void onLayout2X2BtnClicked();
    void onLayout4X4BtnClicked();

private:
    QPushButton *createToolButton(const QString &toolTip, const QString &file, const QSize &size,
                                  int index, int last, const QSize &iconSize);
    void setPlayButtonsEnabled(bool enabled);

    PlayView *playView = nullptr;
    NvrTimeline *m_timeline = nullptr;
    QCheckBox *syncControlCheckBox = nullptr;
    MySlider *playSpeedSlider = nullptr;
    QLabel *playSpeedLabel = nullptr;
    QPushButton *forwardPlayBtn = nullptr;
    QPushButton *pauseBtn = nullptr;
    QPushButton *stopBtn = nullptr;
    QPushButton *nextImageBtn = nullptr;
    QPushButton *firstRecordBtn = nullptr;
    QPushButton *preRecordBtn = nullptr;
    QPushButton *nextRecordBtn = nullptr;
    QPushButton *lastRecordBtn = nullptr;
    QPushButton *layout1X1Btn = nullptr;
    QPushButton *layout2X2Btn = nullptr;
    QPushButton *layout4X4Btn = nullptr;
};
