#pragma once

#include "iclientuielement.h"

#include <QFrame>

class NvrTimeline;
class PlayView;
class QPushButton;

// The playback control row above the timeline; creates and owns the timeline.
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

    void updatePlayControls();

signals:
    void layoutBtnClicked(int layoutType);

protected slots:
    void onLayout1X1BtnClicked();
    void onLayout2X2BtnClicked();
    void onLayout4X4BtnClicked();

private:
    PlayView *playView = nullptr;
    NvrTimeline *m_timeline = nullptr;
    QPushButton *layout1X1Btn = nullptr;
    QPushButton *layout2X2Btn = nullptr;
    QPushButton *layout4X4Btn = nullptr;
};
