#pragma once

#include "playview.h"
#include "videowndinfo.h"
#include "zeltypes.h"

// Talking to a play view as the page does: notifications and the window records.
namespace PlayViewNotify {

inline const VideoWndInfo *info(PlayView &view, int index)
{
    return static_cast<const VideoWndInfo *>(view.getVideoWndInfo(index));
}

inline void notify(PlayView &view, int code, void *param)
{
    ZEL::_NOTIFY_PARAM record;
    record.code = code;
    record.param = param;
    view.setNotify(&record);
}

inline void command(PlayView &view, qint32 value)
{
    notify(view, ZEL::NotifyPlayCommand, &value);
}

} // namespace PlayViewNotify
