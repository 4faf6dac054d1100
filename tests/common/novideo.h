#pragma once

#include "recordmgr.h"
#include "simulatednvr.h"

#include <memory>

// The simulated NVR's recordings without its video: for tests that move play times with a
// clock of their own, which real video would not follow.
inline void useRecordingsWithoutVideo(QObject *playView)
{
    zelRecordMgr(playView)->setRecordSource(
        std::make_shared<SimulatedNvr>(SimulatedNvr::RecordingsOnly));
}
