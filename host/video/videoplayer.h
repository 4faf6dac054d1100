#pragma once

#include <QImage>
#include <QObject>
#include <QString>

struct PlayItem;
class QSize;

// What a video window plays its item through: a file player or a recorder's replay (see
// VideoPlayerFactory). Used on the GUI thread alone; failures arrive as failed().
//
// Players that play "in step" share one anchor on the clock all players run on: the frame
// of wall time anchorWallMs is on screen at clock time anchorClockNs, and every other frame
// at its distance from it divided by the rate.
class VideoPlayer : public QObject
{
    Q_OBJECT

public:
    struct Frame
    {
        QImage image;
        qint64 wallMs = 0; // wall-clock time of the frame, ms since 1970
    };

    struct Counters
    {
        quint64 decoded = 0; // frames that reached the sink
        quint64 taken = 0;   // frames the GUI thread took
    };

    virtual const PlayItem &item() const = 0;
    virtual bool hasFailed() const = 0;
    virtual bool hasEnded() const = 0;
    // A seek is under way; the frame it asked for has not arrived yet.
    virtual bool isSeeking() const = 0;
    // Why it failed, or why it ended before its item's end; empty otherwise.
    virtual QString errorString() const = 0;
    // Paused with the frame of the last command on screen: no seek, pause or step is under
    // way and no frame waits for the GUI thread.
    virtual bool isSettled() const = 0;

    // Shows the frame at wallMs, paused. Seeks asked for while one runs are merged.
    virtual void seekTo(qint64 wallMs, double rate) = 0;
    virtual void play(qint64 anchorClockNs, qint64 anchorWallMs, double rate) = 0;
    virtual void pause() = 0;
    // Paused: exactly one frame forward.
    virtual void step() = 0;
    // A seek to just before the frame on screen shows the one before it: an accurate seek in
    // a file. A recorder's replay starts from a key frame and cannot.
    virtual bool seeksToAnyFrame() const = 0;
    // Where the newest frame's span begins in wall time (ns), also where a seek cut the
    // frame's start off (its time is then the seek's); false without a frame or where the
    // player cannot seek to any frame.
    virtual bool newestFrameStartNs(qint64 *wallNs) const = 0;
    virtual void setTargetSize(const QSize &size) = 0;
    // Ends playback; nothing is signalled afterwards.
    virtual void stop() = 0;
    // Plays item instead, prerolled at wallMs, through what it has built for the one before;
    // false where it cannot, and then it is unchanged.
    virtual bool reopen(const PlayItem &item, qint64 wallMs);
    // Kept for a later reopen(): lets go of the decoders, and signals nothing until then.
    virtual void park();

    // The newest frame since the last call, if there is one.
    virtual bool takeFrame(Frame *frame) = 0;
    virtual Counters counters() const = 0;

    // The clock every player runs on, in nanoseconds.
    static qint64 clockTimeNs();

signals:
    void frameReady();
    void finished();
    void failed(const QString &message);

protected:
    explicit VideoPlayer(QObject *parent = nullptr);
};
