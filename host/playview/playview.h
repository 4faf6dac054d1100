#pragma once

#include "iclientuielement.h"
#include "videowndinfo.h"

#include <QByteArray>
#include <QFrame>
#include <QString>

#include <array>
#include <functional>

class QMenu;
class QTimer;

enum __enumVxViewLayoutType { VxViewLayout1x1 = 0, VxViewLayout2x2 = 1, VxViewLayout4x4 = 8 };
enum __enumVxViewLayoutTypeProperty { VxViewLayoutPropertyDefault = 4 };

// The grid of video windows. It decodes nothing: each window shows its channel, its
// play state and an OSD clock that runs with the play speed.
class PlayView : public QFrame, public IClientUiElement
{
    Q_OBJECT
    Q_INTERFACES(IClientUiElement)

public:
    static const int MaxWnds = 16;
    // Monotonic milliseconds; replaceable so tests control how playback advances.
    using Clock = std::function<qint64()>;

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
    __enumVxViewLayoutType layoutType() const { return m_layout; }
    int wndCount() const;

    int getSelectedWndIndex();
    const void *getVideoWndInfo(int index);
    bool openChannel(int wndIndex, const QByteArray &channelKey, const QString &title = QString());

    void setClock(Clock clock);

    bool syncControl = false;

signals:
    void selectedWndIndexChanged(int index);
    // After every notification has been carried out; lets the client and tests follow them.
    void notified(int code);

public slots:
    void setSelectedWndIndex(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private slots:
    void onRepaintTimer();

private:
    struct Wnd
    {
        QByteArray key;
        QString title;
        bool open = false;    // a playback is open (playing or paused)
        bool paused = false;
        qint64 posMs = 0;     // play position when clockAt was read, ms since 1970
        qint64 clockAt = 0;
        int speed = 3;
        VideoWndInfo info;
    };

    qint64 positionMs(const Wnd &wnd) const;
    void settle(Wnd &wnd);
    void applyToTargets(const std::function<void(Wnd &)> &action);
    void playCommand(Wnd &wnd, int command);
    void playFrom(Wnd &wnd, const QDateTime &time);
    QRect wndRect(int index) const;
    int wndAt(const QPoint &pos) const;
    int dropWndAt(const QDropEvent *event) const;
    void paintWnd(QPainter &painter, int index);
    bool inRecording(const Wnd &wnd, quint32 secs);

    std::array<Wnd, MaxWnds> m_wnds;
    __enumVxViewLayoutType m_layout = VxViewLayout2x2;
    int m_selected = 0;
    Clock m_clock;
    QTimer *m_repaintTimer = nullptr;
    QMenu *m_menu = nullptr;
};
