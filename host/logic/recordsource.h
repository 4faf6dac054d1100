#pragma once

#include "vxchannelparam.h"
#include "vxrecordelementparam.h"
#include "zeltypes.h"

#include <vector>

class QDateTime;

// Where recordings come from: "the NVRs". Called off the GUI thread, so an
// implementation must not touch widgets and must be safe to call concurrently.
class RecordSource
{
public:
    virtual ~RecordSource();
    virtual std::vector<VxRecordElementParam> recordings(const __tagVxChannelParam &channel,
                                                         const QDateTime &dayStart,
                                                         __enumVxRecordMode mode) = 0;

    // Normal recordings are types 2 and 5, alarm recordings type 1.
    static bool modeAccepts(__enumVxRecordMode mode, int recordType);
};
