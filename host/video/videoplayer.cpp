#include "videoplayer.h"

#include "gststartup.h"

VideoPlayer::VideoPlayer(QObject *parent)
    : QObject(parent)
{
}

qint64 VideoPlayer::clockTimeNs()
{
    return GstStartup::clockTimeNs();
}

bool VideoPlayer::reopen(const PlayItem &, qint64)
{
    return false;
}

void VideoPlayer::park()
{
    stop();
}
