#pragma once

#include "playview.h"
#include "recordintervals.h"
#include "videowndrecord.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <map>
#include <memory>

class QDragMoveEvent;
class QDropEvent;
class QMenu;
class QMouseEvent;
class QPaintEvent;
class QPainter;
class QTimer;
class VideoPipeline;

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
    using Clock = std::function<qint64()>;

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

    void setClock(Clock clock);
    // What a window shows: its newest decoded frame (null without video) and any error.
    QImage wndFrame(int index) const;
    QString wndMessage(int index) const;
    // The play time of a window to the millisecond (getVideoWndInfo has whole seconds).
    qint64 wndPlayTimeMs(int index) const;
    bool isWndPaused(int index) const;
    // Decoded frames painted in the window so far.
    quint64 wndFramesShown(int index) const;
    // The window plays video that is due on screen but has no frame there yet.
    bool wndAwaitsFrame(int index) const;
    // The window's pipeline, or null; for benchmarks and tests.
    const VideoPipeline *wndVideo(int index) const;
    // The pipeline started ahead for the recording that follows, or null.
    const VideoPipeline *wndNextVideo(int index) const;

    void paint(QPaintEvent *event);
    void mousePress(QMouseEvent *event);
    void mouseDoubleClick(QMouseEvent *event);
    void resized();
    // True where a drop at the event's position would open cameras.
    bool acceptsDrop(const QDropEvent *event) const;
    bool drop(QDropEvent *event);

signals:
    // The layout changed, however it was chosen (a command, the view's menu, a double-click).
    void wndCountChanged(int count);
    // After every notification has been carried out; lets the client and tests follow them.
    void notified(int code);

private slots:
    void onRepaintTimer();
    void onRecordDataChangeded();

private:
    // Where a playing window's frames belong in time: the frame of wall time wallMs is on
    // screen at clock time clockNs (the pipelines' clock); windows in step share one.
    // A negative clockNs means "as soon as the frame is ready".
    struct Anchor
    {
        qint64 clockNs = -1;
        qint64 wallMs = 0;
    };

    // A pipeline may be replaced from inside its own signals, so it is stopped at once and
    // deleted once control is back in the event loop.
    struct VideoDeleter
    {
        void operator()(VideoPipeline *video) const;
    };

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

        std::unique_ptr<VideoPipeline, VideoDeleter> video;
        // The recording that touches the playing one, started ahead so that its first frame
        // follows the last one without a pause.
        std::unique_ptr<VideoPipeline, VideoDeleter> nextVideo;
        bool nextLookedFor = false;
        Anchor anchor;
        QImage frame;
        qint64 frameMs = 0;   // wall-clock time of frame
        qint64 joinAtMs = -1; // in step, but its video starts only then
        QString message;      // why the video stopped
        qint64 paintedKey = 0; // the frame painted last
        quint64 framesShown = 0;
    };

    qint64 positionMs(const Wnd &wnd) const;
    void settle(Wnd &wnd);
    void applyToTargets(const std::function<void(int)> &action);
    qint64 selectedPositionMs();
    void playCommand(int index, int command, const Anchor &shared);
    void playFrom(int index, qint64 wallMs, const Anchor &anchor);
    void changeSpeed(int index, int speed, const Anchor &shared);
    Anchor syncAnchor(qint64 wallMs) const;
    bool startVideo(int index, qint64 wallMs, const Anchor &anchor);
    void stopVideo(Wnd &wnd);
    void connectVideo(int index);
    void prepareNextVideo(int index);
    void dropNextVideo(Wnd &wnd);
    void onVideoFrame(int index);
    void onVideoFinished(int index);
    void onVideoFailed(int index, const QString &message);
    void followSearchedDay();
    bool isShown(int index) const;
    QRect wndRect(int index) const;
    QSize pictureSize(int index) const;
    int wndAt(const QPoint &pos) const;
    int dropWndAt(const QDropEvent *event) const;
    void paintWnd(QPainter &painter, int index);
    bool inRecording(const Wnd &wnd, quint32 secs);

    PlayView *m_view;
    std::array<Wnd, MaxWnds> m_wnds;
    __enumVxViewLayoutType m_layout = VxViewLayout2x2;
    int m_selected = 0;
    Clock m_clock;
    QTimer *m_repaintTimer = nullptr;
    QMenu *m_menu = nullptr;
    // The layout a double-click on a window left, to come back to.
    __enumVxViewLayoutType m_unzoomedLayout = VxViewLayout2x2;
    // Which seconds each channel's recordings cover, built from the record map when a
    // window first asks after the recordings changed.
    std::map<QByteArray, RecordIntervals> m_intervals;
    bool m_intervalsStale = true;
};
