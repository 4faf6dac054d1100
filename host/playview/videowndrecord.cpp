#include "videowndrecord.h"

#include "playview.h"

const VideoWndInfo *videoWndInfo(PlayView *view, int index)
{
    return view ? static_cast<const VideoWndInfo *>(view->getVideoWndInfo(index)) : nullptr;
}

const VideoWndInfo *selectedVideoWndInfo(PlayView *view)
{
    return view ? videoWndInfo(view, view->getSelectedWndIndex()) : nullptr;
}
