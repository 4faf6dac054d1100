#pragma once

#include "elementnotify.h"
#include "iclientuielement.h"
#include "playview.h"
#include "videowndrecord.h"
#include "zeltypes.h"

// Talking to a play view as the page does: notifications and the window records.
namespace PlayViewNotify {

inline const VideoWndInfo *info(PlayView &view, int index)
{
    return videoWndInfo(&view, index);
}

inline void notify(PlayView &view, int code, void *param)
{
    ZEL::notify(&view, code, param);
}

inline void command(PlayView &view, qint32 value)
{
    notify(view, ZEL::NotifyPlayCommand, &value);
}

} // namespace PlayViewNotify
