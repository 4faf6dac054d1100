#pragma once

#include "recordsource.h"

// A stand-in NVR that makes up a plausible day of recordings for any channel. The same
// channel and day always give the same recordings, so a search can be repeated.
class SimulatedNvr : public RecordSource
{
public:
    std::vector<VxRecordElementParam> recordings(const __tagVxChannelParam &channel,
                                                 const QDateTime &dayStart,
                                                 __enumVxRecordMode mode) override;
};
