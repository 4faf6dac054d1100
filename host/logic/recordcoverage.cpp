#include "recordcoverage.h"

#include "vxrecordelementparam.h"

#include <algorithm>

namespace {

bool isAlarmOrNormal(int recordType)
{
    return recordType == 1 || recordType == 2 || recordType == 5;
}

// Painting from the last recording back, each second is written once, by the first
// recording to reach it, which is the last in stored order. next leads from a second to
// the first one at or after it still unwritten, so that recordings lying over written
// seconds cost next to nothing; halving its paths keeps the walks short.
class BackwardPainter
{
public:
    BackwardPainter(std::vector<quint16> &codes, int shift)
        : m_codes(codes)
        , m_shift(shift)
        , m_next(codes.size())
    {
        for (size_t s = 0; s < m_next.size(); ++s)
            m_next[s] = quint32(s);
    }

    void paint(quint32 from, quint32 to, quint8 code)
    {
        for (quint32 s = unwritten(from); s < to; s = unwritten(s + 1)) {
            m_codes[s] = quint16(m_codes[s] | code << m_shift);
            m_next[s] = s + 1;
        }
    }

private:
    quint32 unwritten(quint32 s)
    {
        while (m_next[s] != s) {
            m_next[s] = m_next[m_next[s]];
            s = m_next[s];
        }
        return s;
    }

    std::vector<quint16> &m_codes;
    const int m_shift;
    std::vector<quint32> m_next;
};

} // namespace

RecordCoverage::RecordCoverage(const std::vector<VxRecordElementParam> &records)
    : m_data(records.data())
    , m_size(records.size())
{
    qint64 first = 0;
    qint64 last = 0;
    bool any = false;
    for (const VxRecordElementParam &record : records) {
        if (!isAlarmOrNormal(record.recordType) || record.stopSecs <= record.startSecs)
            continue;
        first = any ? std::min<qint64>(first, record.startSecs) : record.startSecs;
        last = any ? std::max<qint64>(last, record.stopSecs) : record.stopSecs;
        any = true;
    }
    const qint64 seconds = last - first;
    if (!any || seconds > maxSeconds || qint64(records.size()) * 16 < seconds)
        return;

    m_first = first;
    m_seconds = size_t(seconds);
    m_codes.assign(m_seconds + 1, 0);
    BackwardPainter alarm(m_codes, 0);
    BackwardPainter alarmOrNormal(m_codes, 8);
    for (size_t i = records.size(); i-- > 0;) {
        const VxRecordElementParam &record = records[i];
        if (!isAlarmOrNormal(record.recordType) || record.stopSecs <= record.startSecs)
            continue;
        const quint32 from = quint32(record.startSecs - first);
        const quint32 to = quint32(record.stopSecs - first);
        const quint8 code = codeOf(record.recordType, record.recordSubType);
        alarmOrNormal.paint(from, to, code);
        if (record.recordType == 1)
            alarm.paint(from, to, code);
    }
    m_built = true;
}
