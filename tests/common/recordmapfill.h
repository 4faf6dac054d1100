#pragma once

#include "recordmgr.h"

#include <QString>

#include <vector>

// Recordings put into a manager's result map as the platform may: under the map lock,
// with no word to anyone.
namespace RecordMapFill {

inline void setRecords(RecordMgr *mgr, const QString &key, std::vector<VxRecordElementParam> records)
{
    mgr->lockRecordMap();
    mgr->recordMap[key] = std::move(records);
    mgr->unlockRecordMap();
}

// The same, with that channel's the only recordings in the map.
inline void setOnlyRecords(RecordMgr *mgr, const QString &key, std::vector<VxRecordElementParam> records)
{
    mgr->lockRecordMap();
    mgr->recordMap.clear();
    mgr->recordMap[key] = std::move(records);
    mgr->unlockRecordMap();
}

} // namespace RecordMapFill
