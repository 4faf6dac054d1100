#pragma once

#include "zeltypes.h"

#include <QDateTime>
#include <QObject>

// The playback controller of one play view: remembers the speed and play time the
// page's controls chose.
class PlayController : public QObject
{
    Q_OBJECT

public:
    enum PlayMode { LocalPlayback = 0, RemotePlayback = 1 };

    explicit PlayController(QObject *owner);

    void setPlaySpeed(ZEL::PlaySpeed speed);
    ZEL::PlaySpeed playSpeed() const { return m_playSpeed; }
    void setPlayTime(const QDateTime &time);
    QDateTime playTime() const { return m_playTime; }

    qint32 playMode = LocalPlayback;

private:
    ZEL::PlaySpeed m_playSpeed = ZEL::PlaySpeed1;
    QDateTime m_playTime;
};

// The controller of owner (in practice the page's play view); created on first use and
// deleted with owner. Null, with a warning the first time, for a null owner.
PlayController *zelPlayController(QObject *owner);
