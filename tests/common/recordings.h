#pragma once

#include "vxrecordelementparam.h"

#include <QRandomGenerator>

#include <algorithm>
#include <vector>

// Recordings made up for tests.
namespace Recordings {

inline VxRecordElementParam record(quint32 start, quint32 stop, int type, int subType = 0)
{
    VxRecordElementParam r;
    r.recordType = type;
    r.recordSubType = subType;
    r.startSecs = start;
    r.stopSecs = stop;
    return r;
}

// The orders a search may deliver them in: by start (ties as they came), shuffled, or by
// start backwards.
enum Order { StartOrder, Shuffled, Reversed };

inline void arrange(std::vector<VxRecordElementParam> &records, int order, QRandomGenerator &random)
{
    std::stable_sort(records.begin(), records.end(),
                     [](const VxRecordElementParam &a, const VxRecordElementParam &b) {
                         return a.startSecs < b.startSecs;
                     });
    if (order == Reversed)
        std::reverse(records.begin(), records.end());
    if (order == Shuffled) {
        for (size_t i = records.size(); i > 1; --i)
            std::swap(records[i - 1], records[size_t(random.bounded(quint32(i)))]);
    }
}

} // namespace Recordings
