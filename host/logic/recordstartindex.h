#pragma once

#include <QtGlobal>

#include <cstddef>
#include <utility>
#include <vector>

class VxRecordElementParam;

// The recordings of one channel in start order, with the length of the longest: the
// recordings that can reach a span are then one run of that order, found by two binary
// searches. Built by the record manager off the GUI thread, once per search, and
// published with the map; valid only for the very vector it was built from.
class RecordStartIndex
{
public:
    RecordStartIndex() = default;
    explicit RecordStartIndex(const std::vector<VxRecordElementParam> &records);

    bool isFor(const std::vector<VxRecordElementParam> &records) const
    {
        return records.data() == m_data && records.size() == m_size;
    }
    // The recordings were stored in start order: position and index are then the same.
    bool inStartOrder() const { return m_order.empty(); }
    // Index in the vector of the recording at a position of the start order.
    quint32 at(size_t position) const
    {
        return m_order.empty() ? quint32(position) : m_order[position];
    }
    const quint32 *order() const { return m_order.data(); }
    qint64 longest() const { return m_longest; }

    // Positions from first to one past last of the recordings that may cover anything of
    // t0 to t1 (seconds): those starting before t1 and no longer ago than the longest.
    std::pair<size_t, size_t> reaching(const std::vector<VxRecordElementParam> &records,
                                       qint64 t0, qint64 t1) const;

private:
    size_t firstStartingAt(const std::vector<VxRecordElementParam> &records, qint64 secs) const;

    const VxRecordElementParam *m_data = nullptr;
    size_t m_size = 0;
    qint64 m_longest = 0;
    std::vector<quint32> m_order; // empty while the stored order is the start order
};
