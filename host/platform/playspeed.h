#pragma once

#include <QString>

namespace ZEL {

// "1/8x" ... "16x" for the speeds 0 to 7; empty for anything else. Not translated.
QString playSpeedText(int speed);
// How many times real time a speed plays; 1 for an unknown speed.
double playSpeedFactor(int speed);

} // namespace ZEL
