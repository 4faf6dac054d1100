#pragma once

#include <QtGlobal>

#include <cstddef>
#include <vector>

class VxRecordElementParam;

// For every second of a channel's recordings, the type and subtype of the last one (in
// stored order) that covers it: among alarm recordings (type 1), and among alarm and
// normal recordings (types 1, 2 and 5). A painter of a busy channel then reads one second
// per pixel column instead of every recording. Built by the record manager off the GUI
// thread, once per search, and published with the map; valid only for the very vector it
// was built from. Built only where it pays: the recordings span at most a few days and
// there are enough of them that two bytes a second cost no more than the recordings do.
class RecordCoverage
{
public:
    // Over this many seconds the recordings are left to be read one by one.
    static constexpr qint64 maxSeconds = 3 * 86400;

    RecordCoverage() = default;
    explicit RecordCoverage(const std::vector<VxRecordElementParam> &records);

    bool isFor(const std::vector<VxRecordElementParam> &records) const
    {
        return m_built && records.data() == m_data && records.size() == m_size;
    }
    // The covered seconds run from first() to first() + seconds() - 1; none outside them.
    qint64 first() const { return m_first; }
    size_t seconds() const { return m_seconds; }
    // Per second from first(), both layers side by side, as a painter reads them together:
    // in the low byte the alarm layer, in the high byte the other, each 0 where nothing
    // covers the second, else codeOf() of the last recording of the layer that does. One
    // more second, which nothing covers, follows the last.
    const quint16 *codes() const { return m_codes.data(); }

    static quint8 codeOf(int recordType, int recordSubType)
    {
        return quint8(recordType << 4 | int(qMin(unsigned(recordSubType), 15u)));
    }
    static int typeOf(quint8 code) { return code >> 4; }
    static int subTypeOf(quint8 code) { return code & 15; }

private:
    const VxRecordElementParam *m_data = nullptr;
    size_t m_size = 0;
    bool m_built = false;
    qint64 m_first = 0;
    size_t m_seconds = 0;
    std::vector<quint16> m_codes;
};
