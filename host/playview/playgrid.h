#pragma once

#include "playview.h"
#include "channelspans.h"
#include "wndplayback.h"
#include "videowndrecord.h"
#include "wndregions.h"
#include "wndzoom.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QDragMoveEvent;
class QDropEvent;
class QMenu;
class QMouseEvent;
class QPaintEvent;
class QPainter;
class QTimer;
class QWheelEvent;
class VideoPlayer;

// The windows of a play view, what each one plays and how they are laid out and painted.
// A window that shows a channel plays the video its record source offers (one GStreamer
// pipeline per window) with an OSD of title, clock, state and speed over the picture.
// Where the source has no video, the window shows its OSD alone and its clock runs with
// the play speed. The view forwards its events here; host code reaches it through of().
class PlayGrid : public QObject
{
    Q_OBJECT

public:
    static const int MaxWnds = 16;
    // Monotonic milliseconds; replaceable so tests control how playback advances.
    using Clock = WndPlayback::Clock;

    explicit PlayGrid(PlayView *view);
    ~PlayGrid() override;

    // The grid of view.
    static PlayGrid *of(const PlayView *view);

    void init();
    void unInit();
    void setNotify(const ZEL::_NOTIFY_PARAM *notify);
    QMenu *menu();

    void setLayoutType(__enumVxViewLayoutType layout);
    __enumVxViewLayoutType layoutType() const { return m_layout; }
    int wndCount() const;
    int selectedWndIndex() const { return m_selected; }
    void setSelectedWndIndex(int index);
    const VideoWndInfo *videoWndInfo(int index);

    bool openChannel(int wndIndex, const QByteArray &channelKey, const QString &title = QString());
    // The host's frame back, for the windows that next frame steps.
    void frameBack();

    void setClock(Clock clock);
    // What a window shows: its newest decoded frame (null without video) and any error.
    QImage wndFrame(int index) const { return inGrid(index) ? m_wnds[index]->frame() : QImage(); }
    // The wall-clock time of that frame, ms since 1970.
    qint64 wndFrameMs(int index) const { return inGrid(index) ? m_wnds[index]->frameMs() : 0; }
    QString wndTitle(int index) const { return inGrid(index) ? m_wnds[index]->title() : QString(); }
    QString wndMessage(int index) const { return inGrid(index) ? m_wnds[index]->message() : QString(); }
    // The play time of a window to the millisecond (getVideoWndInfo has whole seconds).
    qint64 wndPlayTimeMs(int index) const { return inGrid(index) ? m_wnds[index]->positionMs() : 0; }
    bool isWndPaused(int index) const { return inGrid(index) && m_wnds[index]->isPaused(); }
    bool isWndBackward(int index) const { return inGrid(index) && m_wnds[index]->isBackward(); }
    // Decoded frames painted in the window so far.
    quint64 wndFramesShown(int index) const { return inGrid(index) ? m_wnds[index]->framesShown() : 0; }
    // The window plays video that is due on screen but has no frame there yet.
    bool wndAwaitsFrame(int index) const { return inGrid(index) && m_wnds[index]->awaitsFrame(); }
    // What part of its frame a window shows.
    WndZoom wndZoom(int index) const { return inGrid(index) ? m_zooms[index] : WndZoom(); }
    // The window's player, or null; for benchmarks and tests.
    const VideoPlayer *wndVideo(int index) const { return inGrid(index) ? m_wnds[index]->video() : nullptr; }
    // The player started ahead for the recording that follows, or null.
    const VideoPlayer *wndNextVideo(int index) const
    {
        return inGrid(index) ? m_wnds[index]->nextVideo() : nullptr;
    }

    // A window in region mode: a drag on its picture draws a rectangle for a motion search
    // (shown as an outline) instead of panning it. One window at a time; -1 for none.
    void beginRegions(int index);
    void endRegions();
    int regionWnd() const { return m_regions.wnd(); }
    // In 0..1 of the window's frame.
    QVector<QRectF> regions() const { return m_regions.regions(); }
    void clearRegions();

    void paint(QPaintEvent *event);
    void mousePress(QMouseEvent *event);
    void mouseDoubleClick(QMouseEvent *event);
    void resized();
    // True where a drop at the event's position would open cameras.
    bool acceptsDrop(const QDropEvent *event) const;
    bool drop(QDropEvent *event);

public slots:
    // The host's reverse play, for the windows that play commands reach: at the speed each
    // one has, from its time (in step: from the leading window's, all together).
    void playBackward();

protected:
    // The view's wheel and mouse moves: a window's digital zoom.
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // The layout changed, however it was chosen (a command, the view's menu, a double-click).
    void wndCountChanged(int count);
    // After every notification has been carried out; lets the client and tests follow them.
    void notified(int code);
    // A rectangle was drawn or the rectangles cleared.
    void regionsChanged();

private slots:
    void onRepaintTimer();
    void onRecordDataChangeded();

private:
    static bool inGrid(int index) { return index >= 0 && index < MaxWnds; }
    using Anchor = WndPlayback::Anchor;

    void applyToTargets(const std::function<void(int)> &action);
    qint64 selectedPositionMs();
    // The window whose time the windows in step follow: the selected one where it shows a
    // camera, else the first shown window playing one; -1 for none.
    int leadingWnd() const;
    // A window opened while others play in step joins them at their time and speed.
    void joinInStep(int index);
    qint64 startMs() const;
    Anchor syncAnchor(qint64 wallMs) const;
    void followSearchedDay();
    void skipSharedGap();
    void onWndChanged(int index);
    bool isShown(int index) const;
    // Windows the layout hides decode nothing; those it shows again go on at their time.
    void applyLayoutToWnds();
    QRect wndRect(int index) const;
    QSize pictureSize(int index) const;
    int wndAt(const QPoint &pos) const;
    int dropWndAt(const QDropEvent *event) const;
    void paintWnd(QPainter &painter, int index);
    // Where the window's frame is drawn; empty without a frame.
    QRect framePictureRect(int index) const;
    bool zoomWheel(QWheelEvent *event);
    // The region mode's share of the view's mouse moves and releases; true where it took it.
    bool regionMouse(QMouseEvent *event);

    PlayView *m_view;
    std::array<WndPlayback *, MaxWnds> m_wnds{};
    __enumVxViewLayoutType m_layout = VxViewLayout2x2;
    int m_selected = 0;
    Clock m_clock;
    QTimer *m_repaintTimer = nullptr;
    QMenu *m_menu = nullptr;
    // The layout a double-click on a window left, to come back to.
    __enumVxViewLayoutType m_unzoomedLayout = VxViewLayout2x2;
    // Renewed when the recordings change, announced by the manager or notification 32.
    ChannelSpans m_spans;
    std::array<WndZoom, MaxWnds> m_zooms{};
    // A drag of a zoomed picture: its window and the last pointer position.
    int m_panWnd = -1;
    QPoint m_panFrom;
    WndRegions m_regions;
};
