#pragma once

#include <QtGlobal>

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

class PlayView;

// The record of a window of view, typed; null for a null view or a window it does not show.
const VideoWndInfo *videoWndInfo(PlayView *view, int index);
// The same for view's selected window.
const VideoWndInfo *selectedVideoWndInfo(PlayView *view);
