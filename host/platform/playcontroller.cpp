#include "playcontroller.h"

PlayController::PlayController(QObject *owner)
    : QObject(owner)
{
}
