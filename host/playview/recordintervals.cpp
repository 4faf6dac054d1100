#include "recordintervals.h"

#include <algorithm>

RecordIntervals::RecordIntervals(const std::vector<VxRecordElementParam> &records)
{
    std::vector<Span> spans;
    spans.reserve(records.size());
    for (const VxRecordElementParam &record : records) {
        if (record.startSecs < record.stopSecs)
            spans.push_back({record.startSecs, record.stopSecs});
    }
    const auto byStart = [](const Span &a, const Span &b) { return a.start < b.start; };
    // Searches deliver their recordings in start order as a rule.
    if (!std::is_sorted(spans.begin(), spans.end(), byStart))
        std::sort(spans.begin(), spans.end(), byStart);
    for (const Span &span : spans) {
        if (!m_spans.empty() && span.start <= m_spans.back().stop)
            m_spans.back().stop = std::max(m_spans.back().stop, span.stop);
        else
            m_spans.push_back(span);
    }
    m_spans.shrink_to_fit();
}

bool RecordIntervals::contains(quint32 secs) const
{
    // The last span starting at or before secs is the only one that can hold it.
    const auto after = std::upper_bound(m_spans.begin(), m_spans.end(), secs,
                                        [](quint32 value, const Span &span) { return value < span.start; });
    return after != m_spans.begin() && secs < std::prev(after)->stop;
}
