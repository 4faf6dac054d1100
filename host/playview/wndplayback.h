#pragma once

#include "playview.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class RecordSource;
class VideoPlayer;
struct PlayItem;

// What one video window plays: its camera, its play state and clock, the player that
// decodes its recording and the one started ahead for the recording after it. Players are
// reused from clip to clip; a spare one waits, parked, for the next recording. It paints
// nothing; changed() tells whoever shows it that its picture or state moved on.
class WndPlayback : public QObject
{
    Q_OBJECT

public:
    // Where a playing window's frames belong in time: the frame of wall time wallMs is on
    // screen at clock time clockNs (the players' clock); windows in step share one.
    // A negative clockNs means "as soon as the frame is ready".
    struct Anchor
    {
        qint64 clockNs = -1;
        qint64 wallMs = 0;
    };
    // Monotonic milliseconds.
    using Clock = std::function<qint64()>;
    // What the window needs of its surroundings: the source to ask for what to play, and
    // the time to start from where it has none of its own (ms since 1970, 0 for none).
    using SourceOf = std::function<std::shared_ptr<RecordSource>()>;
    using StartMs = std::function<qint64()>;

    WndPlayback(int wndId, Clock clock, SourceOf source, StartMs startMs, QObject *parent = nullptr);
    ~WndPlayback() override;

    // Shows channel from the start time, stopped; what played before is gone.
    void open(const QByteArray &channelKey, const QString &title);
    QByteArray key() const { return m_key; }
    QString title() const { return m_title; }

    // ZEL::PlayCommand; inStep: the window plays in step with others from shared.
    void playCommand(int command, const Anchor &shared, bool inStep);
    // Plays backwards at the window's speed, from the recording before at each recording's
    // start, resting at the day's first frame; forward play turns it round again. A source
    // whose video runs forwards only keeps what it does and says so.
    void playBackward(const Anchor &shared, bool inStep);
    void changeSpeed(int speed, const Anchor &shared, bool inStep);
    void playFrom(qint64 wallMs, const Anchor &anchor);
    // Paused, the frame before the one on screen: in the recording before at its first frame
    // where that one touches it. Presses that come while one is on its way follow in turn.
    void frameBack();
    // A window whose time lies outside the day first to last (ms) stops at first.
    void followDay(qint64 firstMs, qint64 lastMs);

    void setClock(Clock clock);
    void setPictureSize(const QSize &size);
    // A hidden window decodes nothing: its player is paused and no next one is started,
    // while its clock, or the anchor it shares with windows in step, runs on. Shown again,
    // a playing window goes on from the time that clock has reached; a paused one keeps
    // its frame.
    void setHidden(bool hidden);
    bool isHidden() const { return m_hidden; }

    // The play position to the millisecond.
    qint64 positionMs() const;
    bool isOpen() const { return m_open; }
    // Where its frames belong in time; a clock time of -1 where it plays alone.
    Anchor anchor() const { return m_anchor; }
    bool isPaused() const { return m_open && m_paused; }
    int speed() const { return m_speed; }
    bool isBackward() const { return m_backward; }
    // The way a window joining others in step goes; the next play takes it.
    void setBackward(bool backward) { m_backward = backward; }
    // The speed's factor, negative backwards.
    double rate() const;
    // The window's record as the play view hands it out, brought up to date.
    const VideoWndInfo *info();
    // The newest decoded frame (null without video) and why the video stopped, if it did.
    QImage frame() const { return m_frame; }
    qint64 frameMs() const { return m_frameMs; }
    QString message() const { return m_message.isEmpty() ? m_notice : m_message; }
    // Video is due on screen but has no frame there yet.
    bool awaitsFrame() const;
    // Its clock runs without frames to show it (no video, or waiting in step).
    bool needsClockRepaint() const;
    // Playing in step but in a gap: the wall time (ms) its next recording starts at; -1
    // where it is not waiting.
    qint64 waitingForMs() const { return m_open && !m_paused && m_video ? m_joinAtMs : -1; }
    // Open and running without video: it has nothing to show at any time ahead.
    bool runsWithoutVideo() const { return m_open && !m_paused && !m_video; }
    // Counts the frame on screen as shown once.
    void framePainted();
    quint64 framesShown() const { return m_framesShown; }
    const VideoPlayer *video() const { return m_video.get(); }
    const VideoPlayer *nextVideo() const { return m_nextVideo.get(); }

signals:
    void changed();

private:
    // A player may be replaced from inside its own signals, so it is stopped at once and
    // deleted once control is back in the event loop.
    struct VideoDeleter
    {
        void operator()(VideoPlayer *video) const;
    };
    using VideoPtr = std::unique_ptr<VideoPlayer, VideoDeleter>;

    void settle();
    // Plays on its own clock from now, or from the day's start when nothing has played yet.
    void playAlone(qint64 now);
    // Of the next and previous recordings, the one play reaches after item.
    PlayItem itemAfter(const PlayItem &item) const;
    // Whether the play position at has not yet reached target in the direction of play.
    bool before(qint64 at, qint64 target) const { return m_backward ? at > target : at < target; }
    // The time the shared anchor's clock has reached.
    qint64 anchoredMs() const;
    // Shown again at atMs, past the end of its player's recording, the day's last: it
    // rests on that recording's last frame as it would have on screen.
    bool restsAfterLastRecording(qint64 atMs);
    bool startVideo(qint64 wallMs, const Anchor &anchor);
    // The window's player shows item from target, paused.
    void openItem(const PlayItem &item, qint64 target);
    // The frame before the first one of the playing recording.
    void backIntoPreviousRecording();
    // What the last command left to say; the next one clears it.
    void clearNotice();
    // Why a window cannot play its item backwards.
    static QString reverseRefused(const PlayItem &item);
    void stopVideo();
    void connectVideo();
    void prepareNextVideo();
    void dropNextVideo();
    // Keeps video, parked, for the next clip (one that failed is put down).
    void keepAsSpare(VideoPtr video);
    void onVideoFrame();
    void onVideoFinished();
    void onVideoFailed(const QString &message);

    Clock m_clock;
    SourceOf m_sourceOf;
    StartMs m_startMs;
    VideoWndInfo m_info;
    QSize m_pictureSize;

    QByteArray m_key;
    QString m_title;
    bool m_open = false; // a playback is open (playing or paused)
    bool m_paused = false;
    bool m_hidden = false;
    int m_framesWhileHidden = 0;
    qint64 m_posMs = 0;  // play position when m_clockAt was read, ms since 1970
    qint64 m_clockAt = 0;
    int m_speed = ZEL::PlaySpeed1;
    bool m_backward = false;

    VideoPtr m_video;
    // The recording that touches the playing one, started ahead so that its first frame
    // follows the last one without a pause.
    VideoPtr m_nextVideo;
    VideoPtr m_spareVideo;
    bool m_nextLookedFor = false;
    Anchor m_anchor;
    QImage m_frame;
    qint64 m_frameMs = 0;   // wall-clock time of m_frame
    qint64 m_joinAtMs = -1; // in step, but its video starts only then
    QString m_message;
    QString m_notice;
    int m_backsPending = 0; // frame backs asked for while one was on its way
    qint64 m_paintedKey = 0; // the frame counted last
    quint64 m_framesShown = 0;
};
