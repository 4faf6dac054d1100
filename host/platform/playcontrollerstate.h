#pragma once

#include "playcontroller.h"

#include <QDateTime>

// The controller that zelPlayController() hands out: it remembers the speed and play time
// the page's controls chose, for the play view to start from.
class PlayControllerState : public PlayController
{
    Q_OBJECT

public:
    explicit PlayControllerState(QObject *owner);

    // The controller of owner, as zelPlayController() gives it; null for a null owner.
    static PlayControllerState *of(QObject *owner);

    void setPlaySpeed(ZEL::PlaySpeed speed) override;
    ZEL::PlaySpeed playSpeed() const { return m_playSpeed; }
    void setPlayTime(const QDateTime &time) override;
    QDateTime playTime() const { return m_playTime; }

private:
    ZEL::PlaySpeed m_playSpeed = ZEL::PlaySpeed1;
    QDateTime m_playTime;
};
