#pragma once

#include "iclientuielement.h"

#include <QWidget>

class PlayView;
class RecordMgr;
class QDateTime;
class QTimer;

// The day-long time axis under the control row: one row per video window.
class NvrTimeline : public QWidget, public IClientUiElement
{
    Q_OBJECT
    Q_INTERFACES(IClientUiElement)

public:
    explicit NvrTimeline(QWidget *parent = nullptr);
    ~NvrTimeline() override;

    void init(ZEL::TabType tab, ZEL::StateType state, void *context) override;
    void unInit(void *context) override;
    void setNotify(const ZEL::_NOTIFY_PARAM *notify) override;
    void setEvent(const __tagVxEventInfo *event, int, int) override;

    void setWndCount(int count);
    void setSyncControl(bool on);
    unsigned int visibleStartTime() const;
    int wndCount() const { return m_wndCount; }
    int selectedWndIndex() const { return m_selectedWndIndex; }

signals:
    void selectedWndIndexChanged(int index);

public slots:
    void setSelectedWndIndex(int index);

protected slots:
    void onTimerPlay();
    void onRecordDataChangeded(const QDateTime *st = nullptr, const QDateTime *et = nullptr);

private:
    PlayView *playView = nullptr;
    RecordMgr *recordMgr = nullptr;
    QTimer *playTimer = nullptr;
    int m_selectedWndIndex = -1;
    int m_wndCount = 4;
    bool m_syncControl = false;
};
