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
