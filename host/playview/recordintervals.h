#pragma once

#include "vxrecordelementparam.h"

#include <QtGlobal>

#include <vector>

// The seconds that a channel's recordings cover, as sorted disjoint spans: whether a
// second lies in a recording is then a binary search, whatever the number of recordings.
// A copy of what the recordings were when it was built; whoever keeps one renews it when
// they change.
class RecordIntervals
{
public:
    RecordIntervals() = default;
    explicit RecordIntervals(const std::vector<VxRecordElementParam> &records);

    // Some recording has startSecs <= secs < stopSecs.
    bool contains(quint32 secs) const;

private:
    struct Span
    {
        quint32 start;
        quint32 stop;
    };
    std::vector<Span> m_spans;
};
