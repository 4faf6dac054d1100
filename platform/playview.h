#pragma once

#include "iclientuielement.h"

#include <QFrame>
#include <QtGlobal>

class PlayGrid;

enum __enumVxViewLayoutType { VxViewLayout1x1 = 0, VxViewLayout2x2 = 1, VxViewLayout4x4 = 8 };
enum __enumVxViewLayoutTypeProperty { VxViewLayoutPropertyDefault = 4 };

// What the play view reports about one of its windows. Owned by the play view; read it
// at once and keep no pointer.
struct VideoWndInfo
{
    const char *channelKey = nullptr; // key into RecordMgr::recordMap; null: no channel
    qint32 wndId = 0;
    bool playing = false;             // a playback is open, playing or paused
    quint32 playTime = 0;             // seconds since 1970
    qint32 playSpeed = 3;             // ZEL::PlaySpeed
};

// The grid of video windows.
class PlayView : public QFrame, public IClientUiElement
{
    Q_OBJECT
    Q_INTERFACES(IClientUiElement)

public:
    explicit PlayView(QWidget *parent = nullptr);
    ~PlayView() override;

    void preSetTab() override;
    void setTab(ZEL::TabType tab) override;
    void setState(ZEL::StateType state) override;
    void setMode(ZEL::ModeType mode) override;
    void init(ZEL::TabType tab, ZEL::StateType state, void *context) override;
    void unInit(void *context) override;
    void setNotify(const ZEL::_NOTIFY_PARAM *notify) override;
    void setEvent(const __tagVxEventInfo *event, int, int) override;
    void *menu() override;

    void setLayoutType(__enumVxViewLayoutType layout, __enumVxViewLayoutTypeProperty property);
    int getSelectedWndIndex();
    // The window's VideoWndInfo, or null for a window the layout does not show.
    const void *getVideoWndInfo(int index);

    bool syncControl = false;

signals:
    void selectedWndIndexChanged(int index);

public slots:
    void setSelectedWndIndex(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The windows, their playback and how they are laid out and painted.
    PlayGrid *m_grid;
};
