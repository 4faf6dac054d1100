#pragma once

class PlayView;
struct VideoWndInfo;

// The record of a window of view, typed; null for a null view or a window it does not show.
const VideoWndInfo *videoWndInfo(PlayView *view, int index);
// The same for view's selected window.
const VideoWndInfo *selectedVideoWndInfo(PlayView *view);
