#pragma once

#include <QtGlobal>

class IClientUiElement;

namespace ZEL {

// Hands element a notification record of code with param; the record lives for the call.
void notify(IClientUiElement *element, qint32 code, void *param = nullptr);

} // namespace ZEL
