#include "playcontrollerstate.h"

#include "platformlog.h"

#include <QtGlobal>

#include <mutex>

PlayControllerState::PlayControllerState(QObject *owner)
    : PlayController(owner)
{
}

PlayControllerState *PlayControllerState::of(QObject *owner)
{
    return owner ? static_cast<PlayControllerState *>(zelPlayController(owner)) : nullptr;
}

void PlayControllerState::setPlaySpeed(ZEL::PlaySpeed speed)
{
    m_playSpeed = speed;
}

void PlayControllerState::setPlayTime(const QDateTime &time)
{
    m_playTime = time;
}

PlayController *zelPlayController(QObject *owner)
{
    if (!owner) {
        static std::once_flag warned;
        std::call_once(warned, [] { qCWarning(lcPlatform, "zelPlayController: no owner given; no controller"); });
        return nullptr;
    }
    if (auto *controller =
            owner->findChild<PlayControllerState *>(QString(), Qt::FindDirectChildrenOnly))
        return controller;
    return new PlayControllerState(owner);
}
