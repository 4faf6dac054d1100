#include "recordstartindex.h"

#include "vxrecordelementparam.h"

#include <algorithm>

RecordStartIndex::RecordStartIndex(const std::vector<VxRecordElementParam> &records)
    : m_data(records.data())
    , m_size(records.size())
{
    bool sorted = true;
    quint32 previous = 0;
    for (const VxRecordElementParam &record : records) {
        if (record.stopSecs > record.startSecs)
            m_longest = std::max<qint64>(m_longest, qint64(record.stopSecs) - record.startSecs);
        sorted = sorted && record.startSecs >= previous;
        previous = record.startSecs;
    }
    if (sorted)
        return;
    if (records.size() > size_t(0xffffffffu)) {
        // Positions would not fit: an index for no vector, so painters read them all.
        m_data = nullptr;
        m_size = 0;
        return;
    }
    // Start and index in one key: a sort of plain integers, ties kept in stored order.
    std::vector<quint64> keys(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        keys[i] = (quint64(records[i].startSecs) << 32) | quint64(i);
    std::sort(keys.begin(), keys.end());
    m_order.resize(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        m_order[i] = quint32(keys[i]);
}

size_t RecordStartIndex::firstStartingAt(const std::vector<VxRecordElementParam> &records,
                                         qint64 secs) const
{
    size_t low = 0;
    size_t high = m_size;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (qint64(records[at(middle)].startSecs) < secs)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

std::pair<size_t, size_t> RecordStartIndex::reaching(
    const std::vector<VxRecordElementParam> &records, qint64 t0, qint64 t1) const
{
    if (!isFor(records) || t1 <= t0)
        return {0, 0};
    // A recording that reaches t0 started after t0 - longest.
    const size_t first = firstStartingAt(records, t0 - m_longest + 1);
    const size_t last = firstStartingAt(records, t1);
    return {first, std::max(first, last)};
}
