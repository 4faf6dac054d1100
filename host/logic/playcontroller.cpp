#include "playcontroller.h"

#include <QCoreApplication>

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
    if (!owner)
        owner = QCoreApplication::instance();
    if (!owner) {
        static PlayController *orphan = new PlayController(nullptr);
        return orphan;
    }
    if (auto *controller = owner->findChild<PlayController *>(QString(), Qt::FindDirectChildrenOnly))
        return controller;
    return new PlayController(owner);
}
