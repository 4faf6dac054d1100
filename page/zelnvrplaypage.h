#pragma once

#include "pagewidget.h"
#include "zelnvrplaypageglobal.h"

class NvrLeftBar;
class NvrTimelineBar;
class PlayView;
class QDateTime;

// The recording playback page: camera list and search on the left, the video windows
// above the playback control bar on the right.
class ZELNVRPLAYPAGE_EXPORT ZelNvrPlayPage : public PageWidget
{
    Q_OBJECT

public:
    explicit ZelNvrPlayPage(QWidget *parent = nullptr);
    ~ZelNvrPlayPage() override;

    void init(ZEL::TabType tab, ZEL::StateType state, void *context) override;
    void unInit(void *context) override;
    void setNotify(const ZEL::_NOTIFY_PARAM *notify) override;
    void setEvent(const __tagVxEventInfo *event, int, int) override;
    void *menu() override;
    ZEL::_PageData pageData() const override;

    // The page's video window grid and control bar, for a host that drives them directly.
    PlayView *playView() const { return m_playView; }
    NvrTimelineBar *timelineBar() const { return m_timelineBar; }

protected slots:
    void onNvrTimelineBarLayoutBtnClicked(int layoutType);
    void onRecordDataChangeded(const QDateTime *st = nullptr, const QDateTime *et = nullptr);
    void onNvrLeftBarRefleshRecordBtnClicked();
    void onNvrLeftBarShowRecordBtnClicked();

private:
    bool isActive() const;

    NvrLeftBar *leftBar;
    PlayView *m_playView;
    NvrTimelineBar *m_timelineBar;
};
