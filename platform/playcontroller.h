#pragma once

#include "zeltypes.h"

#include <QObject>

class QDateTime;

// The playback controller of one play view: told the speed and play time the page's
// controls chose.
class PlayController : public QObject
{
    Q_OBJECT

public:
    enum PlayMode { LocalPlayback = 0, RemotePlayback = 1 };

    explicit PlayController(QObject *owner);

    virtual void setPlaySpeed(ZEL::PlaySpeed speed) = 0;
    virtual void setPlayTime(const QDateTime &time) = 0;

    qint32 playMode = LocalPlayback;
};

// The controller of owner (in practice the page's play view): the same one at every call.
PlayController *zelPlayController(QObject *owner);
