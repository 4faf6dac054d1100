#pragma once

#include "vxchannelparam.h"

#include <vector>

class CClient;

// Filling a client's device tree, and reading it back as channels.
namespace SiteTree {

// Builds the tree from channels, one device per device name in order of appearance.
void setChannels(CClient &client, const std::vector<__tagVxChannelParam> &channels);
// Two NVRs of eight channels each.
void loadSample(CClient &client);
std::vector<__tagVxChannelParam> sampleChannels();
// Every channel of the client's tree, in tree order.
std::vector<__tagVxChannelParam> channels(CClient &client);

} // namespace SiteTree
