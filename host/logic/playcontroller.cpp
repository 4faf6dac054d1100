#include "playcontroller.h"

#include <QtGlobal>

#include <mutex>

PlayController::PlayController(QObject *owner)
    : QObject(owner)
{
}

void PlayController::setPlaySpeed(ZEL::PlaySpeed speed)
{
    m_playSpeed = speed;
}

void PlayController::setPlayTime(const QDateTime &time)
{
    m_playTime = time;
}

PlayController *zelPlayController(QObject *owner)
{
    if (!owner) {
        static std::once_flag warned;
        std::call_once(warned, [] { qWarning("zelPlayController: no owner given; no controller"); });
        return nullptr;
    }
    if (auto *controller = owner->findChild<PlayController *>(QString(), Qt::FindDirectChildrenOnly))
        return controller;
    return new PlayController(owner);
}
