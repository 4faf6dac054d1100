#include "videoplayerfactory.h"

#include "fileplayer.h"
#include "playitem.h"
#include "replayplayer.h"

VideoPlayer *VideoPlayerFactory::create(const PlayItem &item, qint64 wallMs, QObject *parent)
{
    if (item.kind == PlayItem::Replay)
        return new ReplayPlayer(item, wallMs, parent);
    return new FilePlayer(item, wallMs, parent);
}

bool VideoPlayerFactory::playsBackward(const PlayItem &item)
{
    return item.kind == PlayItem::Uri || (item.kind == PlayItem::Replay && item.reversePlayback);
}
