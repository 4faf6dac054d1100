#include "channelspans.h"

#include "recordmaplock.h"
#include "recordmgr.h"

bool ChannelSpans::contains(RecordMgr *mgr, const QByteArray &key, quint32 secs)
{
    if (m_stale) {
        m_spans.clear();
        m_stale = false;
    }
    auto it = m_spans.find(key);
    if (it == m_spans.end()) {
        const RecordMapLock lock(mgr);
        const auto records = mgr->recordMap.find(QString::fromUtf8(key));
        it = m_spans
                 .emplace(key, records == mgr->recordMap.end() ? RecordIntervals()
                                                               : RecordIntervals(records->second))
                 .first;
    }
    return it->second.contains(secs);
}
