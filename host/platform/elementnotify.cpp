#include "elementnotify.h"

#include "iclientuielement.h"

void ZEL::notify(IClientUiElement *element, qint32 code, void *param)
{
    if (!element)
        return;
    _NOTIFY_PARAM record;
    record.code = code;
    record.param = param;
    element->setNotify(&record);
}
