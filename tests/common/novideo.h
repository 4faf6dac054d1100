#pragma once

#include "recordmgr.h"
#include "simulatednvr.h"
#include "sourcerecordmgr.h"

#include <QDateTime>

#include <memory>

// A simulated recorder's now that lies after every day a test searches, so that the
// recordings a test sees never depend on the real time of day.
inline QDateTime afterEveryTestedDay()
{
    return QDateTime(QDate(2100, 1, 1), QTime(0, 0));
}

// The simulated NVR's recordings without its video: for tests that move play times with a
// clock of their own, which real video would not follow.
inline void useRecordingsWithoutVideo(QObject *playView,
                                      SimulatedNvr::Clock clock = afterEveryTestedDay)
{
    SourceRecordMgr::of(playView)->setRecordSource(
        std::make_shared<SimulatedNvr>(SimulatedNvr::RecordingsOnly, std::move(clock)));
}
