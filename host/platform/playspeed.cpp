#include "playspeed.h"

#include "zeltypes.h"

#include <cmath>

namespace ZEL {

QString playSpeedText(int speed)
{
    static const char *const texts[] = {"1/8x", "1/4x", "1/2x", "1x", "2x", "4x", "8x", "16x"};
    if (speed < PlaySpeed1_8 || speed > PlaySpeed16)
        return QString();
    return QString::fromLatin1(texts[speed]);
}

double playSpeedFactor(int speed)
{
    if (speed < PlaySpeed1_8 || speed > PlaySpeed16)
        return 1.0;
    return std::ldexp(1.0, speed - PlaySpeed1);
}

} // namespace ZEL
