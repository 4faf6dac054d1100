#pragma once

#include "recordmaplock.h"
#include "recordmgr.h"

#include <QString>

#include <vector>

// Recordings put into a manager's result map as a search would leave them: under the map
// lock and with their start index.
namespace RecordMapFill {

inline void setRecords(RecordMgr *mgr, const QString &key, std::vector<VxRecordElementParam> records)
{
    const RecordMapLock lock(mgr);
    mgr->recordMap[key] = std::move(records);
    mgr->indexRecordMap();
}

// The same, with that channel's the only recordings in the map.
inline void setOnlyRecords(RecordMgr *mgr, const QString &key, std::vector<VxRecordElementParam> records)
{
    const RecordMapLock lock(mgr);
    mgr->recordMap.clear();
    mgr->recordMap[key] = std::move(records);
    mgr->indexRecordMap();
}

} // namespace RecordMapFill
