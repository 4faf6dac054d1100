#pragma once

#include "vxchannelparam.h"

#include <vector>

// The demo site the host application shows: two NVRs of eight channels each.
std::vector<__tagVxChannelParam> sampleSiteChannels();
