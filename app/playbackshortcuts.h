#pragma once

#include <QObject>

class NvrTimelineBar;
class PlayView;
class QAbstractButton;
class QWidget;

// The keys of a video player on the host window. Each key works through the control bar's
// own button or slider, so it does exactly what the operator's click would do; frame back and
// reverse play, which the bar has no buttons for, go to the play view's windows.
class PlaybackShortcuts : public QObject
{
    Q_OBJECT

public:
    PlaybackShortcuts(QWidget *window, NvrTimelineBar *bar, PlayView *playView);

    // "Key: action" lines for the help text.
    static QString help();

private slots:
    void playOrPause();
    void nextFrame();
    void frameBack();
    void playBackward();
    void firstRecord();
    void lastRecord();
    void previousRecord();
    void nextRecord();
    void faster();
    void slower();

private:
    void click(const char *toolTip);
    void stepSpeed(int key);

    NvrTimelineBar *m_bar;
    PlayView *m_playView;
};
